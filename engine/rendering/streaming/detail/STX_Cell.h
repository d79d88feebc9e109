#pragma once
// One cell of a RevudOdoruva grid: a patch of a world's ground, the keys of
// the textures its ground uses at full resolution, and the cell pack
// (bigfile type 21091) that holds those textures. While the cell is in use
// its pack is read and its textures stand in the shared texture table's
// entries of their keys; when it goes idle every material slot of those
// entries gets a copy at half the size instead.
//
// Cell block, read from the grid record: pack key (u32, -1 none), texture
// count N (u32), N texture keys (u32).
// Cell pack, after the record's key list: one item per texture of the cell,
// {texture key (u32), S (u32), S - 4 bytes of a texture body (type 20705)};
// the next item begins S + 4 bytes after the current one.
//
// A cell never owns a shared entry; it only points at entries of the table.
// Main thread (the frame tasks and the loader's step); no lock of its own.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct MAT_st_TextureTableEntry;
struct STX_st_RevudOdoruva;

typedef uint32_t BIG_Key;

constexpr uint16_t STX_k_CellPackType = 21091;
constexpr uint32_t STX_k_CellListReserve = 10;   // each list at initialisation (capacity 12)
constexpr int32_t STX_k_FreshLastUse = -500;     // long out of use: not requested before a view came near

enum STX_en_CellState : uint32_t {
    STX_k_CellUnloaded = 0,
    STX_k_CellRequested = 1,
    STX_k_CellLoaded = 2,
};

struct STX_st_Cell {
    GEO_st_Box stBounds;                                     // written by the grid
    BAS_st_Array<BIG_Key> stKeys;                            // the cell's texture keys, in pack order
    BAS_st_Array<MAT_st_TextureTableEntry*> stSlots;         // entry i for key i (null until read); registrations follow
    BIG_Key ulPackKey;                                       // -1 none
    uint32_t ulLastUse;                                      // frame number; -500 fresh, 0 released
    void* pvPackResult;                                      // the loader's address slot of each pack request
    uint32_t ulState;                                        // STX_en_CellState
};

// The reserves of the two lists (STX_Array4.h).
void STX_fn_vReserveArray4a(BAS_st_Array<BIG_Key>* keys, uint32_t count);
void STX_fn_vReserveArray4b(BAS_st_Array<MAT_st_TextureTableEntry*>* slots, uint32_t count);

// Both lists empty and reserved for 10 entries, pack key -1, last use -500,
// pack result null, unloaded.
void STX_fn_vInitCell(STX_st_Cell* cell);
// Frees both lists; pack key -1, last use 0, pack result null, unloaded.
// A request still on its way is made harmless first (it reads nothing and
// writes nowhere).
void STX_fn_vReleaseCell(STX_st_Cell* cell);
// Reads the cell's block: pack key, N, then each key appended to the key
// list with a null entry in the slot list. A block that does not fit leaves
// the reader failed (nothing read past it); the caller says so.
void STX_fn_vReadCell(STX_st_Cell* cell, ByteReader* in);
// Requested, then the pack asked for (flags 0, the cell as user value, its
// pack result as the address slot).
void STX_fn_vRequestCell(STX_st_Cell* cell);
// The same request without changing the state; false when refused.
bool STX_fn_bRequestCellPack(STX_st_Cell* cell);
// Loader of type 21091: reads the pack into the requested cell (the user
// value) and makes it loaded. A pack for a cell that is not requested (it
// was unloaded meanwhile, or it arrives twice), or for a cell that is no
// longer one of a live grid's, is not read. A texture the pack makes for a
// key that no shared entry holds serves nobody and is released at once; one
// loaded before is taken as it is. Always null: every later request reads
// the pack again.
void* STX_fn_lLoadCellPack(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Makes the cell loaded from the textures the loader holds already, without
// reading its pack.
void STX_fn_vCompleteCellFromLoaded(STX_st_Cell* cell);
// Unloaded; each entry that no other loaded cell of the grid lists gives its
// full texture up, and every slot of the entry gets a half-size copy.
void STX_fn_vUnloadCell(STX_st_Cell* cell, STX_st_RevudOdoruva* grid);
// Appends the entry to the slot list when the key list holds its key and
// the slot list does not hold the entry yet.
void STX_fn_vAddSharedTextureToCell(STX_st_Cell* cell, MAT_st_TextureTableEntry* entry);
// Relocation step: both lists' data and the entry pointers of the slot list.
// The entries' own fields are the shared table's, which translates them in
// its own step.
void STX_fn_vRelocateCell(STX_st_Cell* cell);

inline bool STX_fn_bIsCellRequested(const STX_st_Cell* cell) { return cell->ulState == STX_k_CellRequested; }
inline void STX_fn_vSetCellLastUse(STX_st_Cell* cell, uint32_t frame) { cell->ulLastUse = frame; }
inline void STX_fn_vSetCellPackResult(STX_st_Cell* cell, void* result) { cell->pvPackResult = result; }
