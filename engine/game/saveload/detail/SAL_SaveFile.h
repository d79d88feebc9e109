#pragma once
// The save file: a header (the name's byte count N, the UTF-16 name with its
// terminator, the data size S) and a fixed data area of S = 573,442 bytes:
// the AI's game-state variables, their offsets and next free offset, and the
// snapshot of the saved AI variables of the current world's objects.
#include <cstdint>

struct WOR_cl_World;
namespace w32 {
class SAL_cl_SaveAndLoadManager;
}

constexpr uint32_t SAL_k_SaveDataSize = 573442;
constexpr uint32_t SAL_k_GameStateVariablesAt = 0;
constexpr uint32_t SAL_k_GameStateOffsetsAt = 32768;
constexpr uint32_t SAL_k_GameStateNextFreeAt = 49152;
constexpr uint32_t SAL_k_SnapshotAt = 49154;
constexpr uint32_t SAL_k_SnapshotBytes = 524288;
// Reading flags.
constexpr uint32_t SAL_k_RestoreGameState = 0x1;
constexpr uint32_t SAL_k_RestoreSnapshot = 0x2;
// Descriptor flag of a variable saved with the game.
constexpr uint16_t SAL_k_VarSaved = 0x1000;

// Writes the save of that name: the whole file goes to a temporary file in
// the save folder, flushed and renamed over the save's file; the name is then
// listed once. 0; -32 when the list was not enumerated; -69 when the name
// takes more than 128 bytes or is no safe file name; -1 when the snapshot
// does not fit its area or the file cannot be created, written, flushed or
// renamed (nothing is left on disk and nothing is listed).
int32_t SAL_fn_lWriteSave(w32::SAL_cl_SaveAndLoadManager* pManager, const char16_t* wszName);
// Reads the save of the listed name at that index: flags bit 0 restores the
// game-state block (its pointer map cleared), bit 1 the snapshot. 0; -48 for
// an index out of range; -1, with nothing restored, when the file cannot be
// opened or is not a whole save (N above 128 or without its terminator where
// the name ends, S other than 573,442, a size other than 8 + N + S, game-state
// offsets outside the variables, or a snapshot that passes its area).
int32_t SAL_fn_lReadSave(w32::SAL_cl_SaveAndLoadManager* pManager, int32_t lIndex, uint32_t ulFlags);

// What the run's saves did, for the program's closing report: the last save
// written whole (its file name without the extension, its path, and the
// file's size) and the last save read back whole. Kept past the manager's stop.
struct SAL_st_RunCounts {
    char m_szWritten[128];
    char m_szWrittenPath[260];  // as long as the longest save path
    uint32_t m_ulBytesWritten;
    char m_szRead[128];
    uint32_t m_ulBytesRead;
};
extern SAL_st_RunCounts SAL_g_stRunCounts;

// Writes the snapshot of the current world into the area (a new 524,288-byte
// area owned by the world when null) and returns it; *pulSize receives the
// bytes used. Null, with *pulSize 0 and no area left, when the snapshot would
// pass its 524,288 bytes, or when no area is given and there is no current
// world (with an area and no world the snapshot holds no object).
void* SAL_fn_vWriteWorldSnapshot(void* pvArea, uint32_t* pulSize);
// Restores a snapshot (the world's own area when null), then releases the
// world's snapshot state. A snapshot that passes its area restores nothing.
void SAL_fn_vReadWorldSnapshot(const void* pvArea);
// Frees the world's snapshot area when it owns it; clears pointer and flag.
void SAL_fn_vReleaseWorldSnapshot(WOR_cl_World* pstWorld);
// The bytes a snapshot takes, walked by its counts and sizes; 0 when a record
// passes the ulAreaBytes of the area.
uint32_t SAL_fn_ulGetSnapshotSize(const void* pvArea, uint32_t ulAreaBytes);
