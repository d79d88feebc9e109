#pragma once
// The safe-data snapshot: what drawing reads of the frame's world, views,
// lights and visible objects, copied once per frame into one linear arena so
// that the drawing thread never reads a record while the frame's other tasks
// change it.
//
// The arena is 1 MiB from the C run-time heap. A handle names a place in it:
// bits 0-19 the byte offset, bits 20-30 the generation, bit 31 clear. Each
// reset advances the generation and starts again at offset 0. Every game
// object carries a handle, SAF_k_NoEntry when it has no copy this frame; a
// handle of another generation is stale and counts as none.
//
// The store is bounded: an object or light that does not fit the arena, the
// 2048-entry stored-object list or the 256 light slots keeps SAF_k_NoEntry
// and is left out of this frame's drawing, with one message per frame.
//
// While a thread's SAF_g_lThreadReadsSafeData is set, the accessors below
// return the copies; elsewhere, and for an object without a copy, the live
// records.
#include <cstddef>
#include <cstdint>

#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct GFX_st_Visual;
struct GFX_st_EffectSet;
struct GFX_st_View;
struct LIG_st_Light;
struct MAT_st_Material;
struct WOR_cl_World;
struct GFX_st_Camera;

constexpr uint32_t SAF_k_NoEntry = 0xFFFFFFFFu;
constexpr uint32_t SAF_k_EntryOffsetMask = GFX_k_PackedOffsetMask;
constexpr uint32_t SAF_k_GenerationShift = 20;
constexpr uint32_t SAF_k_GenerationMask = 0x7FF00000u;
constexpr uint32_t SAF_k_GenerationCount = 2048;
constexpr uint32_t SAF_k_ArenaBytes = 1u << 20;
constexpr uint32_t SAF_k_LightSlotCapacity = 256;
constexpr uint32_t SAF_k_StoredObjectCapacity = 2048;
constexpr uint32_t SAF_k_MaterialSlotCapacity = 256;
constexpr uint32_t SAF_k_CommandBytes = 8192;

// Entry tags and parts.
constexpr uint16_t SAF_k_TagObject = 0x4741;
constexpr uint16_t SAF_k_TagLight = 0x4C49;
constexpr uint16_t SAF_k_TagView = 0x5649;
constexpr uint16_t SAF_k_PartMatrix = 0x1;
constexpr uint16_t SAF_k_PartBox = 0x2;
constexpr uint16_t SAF_k_PartVisual = 0x4;
constexpr uint16_t SAF_k_PartEffectSet = 0x8;
// Not a part: the effect set's restarted bit when it was stored, so that the
// write-back after the drawing tells what the drawing changed.
constexpr uint16_t SAF_k_PartFxRestarted = 0x10;

// A stored object or light. The visual copy (part 0x4) follows the entry,
// then the effect-set copy (part 0x8); a light's copy follows the entry. The
// box space is always there. The distance word is written by the world's
// class-distance test on the drawing thread.
struct SAF_st_Entry {
    uint16_t uwTag;
    uint16_t uwParts;
    MATH_st_Matrix stMatrix;
    GEO_st_Box stBox;
    uint32_t ulDistance;
};
static_assert(offsetof(SAF_st_Entry, stMatrix) == 4, "the matrix follows the entry's first word");

// A queued change of one material slot of one element of an object's model;
// the record holds one reference on the material.
struct SAF_st_MaterialSlotChange {
    OBJ_cl_GameObject* poObject;
    uint32_t ulElement;
    uint32_t ulSlot;
    MAT_st_Material* pstMaterial;
};

struct SAF_st_CommandStream {
    uint32_t ulUsed;
    uint32_t ulCapacity;
    uint8_t* pucData;   // C run-time heap
};

struct SAF_st_Buffer {
    GFX_st_PackedBuffer stArena;   // base (C run-time heap) and cursor
    uint32_t ulFrameStart;
    uint32_t ulPeak;               // largest offset seen at the end of a Draw
    struct {
        uint32_t ulCount;
        uint32_t ulCapacity;
        uint32_t* pulSlots;        // in the arena
    } stLights;
    struct {
        uint32_t ulCount;
        uint32_t ulCapacity;
        OBJ_cl_GameObject** ppoObjects;   // in the arena
    } stObjects;
    struct {
        uint32_t ulCount;
        uint32_t ulCapacity;
        SAF_st_MaterialSlotChange astChanges[SAF_k_MaterialSlotCapacity];
    } stMaterialSlots;
    SAF_st_CommandStream stCommands;
    // The most objects stored in one frame (statistics).
    uint32_t ulMostObjects;
    // Set when this frame's store left something out (one message a frame).
    uint8_t ucOverflowReported;
};

// Null before the object module starts and after it stops.
extern SAF_st_Buffer* SAF_g_pstBuffer;
// What the run's snapshots took, kept past the module's stop for the run
// report: the largest arena offset at the end of a Draw, the most objects
// stored in one frame and the material commands queued over the run.
struct SAF_st_RunStatistics {
    uint32_t ulPeakBytes;
    uint32_t ulMostObjects;
    uint32_t ulMaterialCommands;
};
extern SAF_st_RunStatistics SAF_g_stRunStatistics;
// Handle of this frame's copy of the current world; SAF_k_NoEntry before any.
extern uint32_t SAF_g_ulWorldCopyHandle;

// Cursor 0, the arena and the command stream taken, counts and the material
// table cleared, the calling thread's word 0. False, with a message, when a
// block cannot be had (the record is then left without blocks: every store
// refuses).
bool SAF_fn_bInitBuffer(SAF_st_Buffer* pstBuffer);
void SAF_fn_vFreeBuffer(SAF_st_Buffer* pstBuffer);
// The module's start and stop: the one record in SAF_g_pstBuffer. The stop
// releases what the queues still hold.
void SAF_fn_vCreateBuffer();
void SAF_fn_vDestroyBuffer();
// The compaction step: the record and its blocks stay where they are; the
// engine-heap records its queues hold (materials, textures, objects) follow.
void SAF_fn_vRelocateBuffer();

// Copies byte count bytes into the arena; null when they do not fit.
void* SAF_fn_pvCopyArray(uint32_t ulBytes, const void* pvSource);
// Room for byte count bytes in the arena and its handle, for the records
// below this module that store into it (the light table's snapshot); null,
// with the frame's message, when they do not fit.
void* SAF_fn_pvReserve(uint32_t ulBytes, uint32_t* pulHandle);
// Stores one game object or light; SAF_k_NoEntry when it does not fit. The
// caller writes the handle into the object.
uint32_t SAF_fn_ulStoreObject(OBJ_cl_GameObject* poObject);
// Stores the object when it has no copy this frame; true when it has one.
bool SAF_fn_bStoreObjectOnce(OBJ_cl_GameObject* poObject);
uint32_t SAF_fn_ulStoreView(GFX_st_View* pstView);
uint32_t SAF_fn_ulStoreWorld(WOR_cl_World* pstWorld);
// The "StoreSafeData" work on the world the frame draws (the current one).
// It opens the engine heap's hold (MEM_fn_vBeginHold): the copies are
// shallow, so what any task frees from then on is freed when the drawing
// ends (SAF_fn_vEndDraw), or at the next reset or the module's stop.
void SAF_fn_vStoreSafeData(WOR_cl_World* pstWorld);
// Empties the arena for a new frame (and ends a hold a frame left open).
void SAF_fn_vResetBuffer();
// The effect set's restarted bit goes back only when the drawing changed it
// on the copy and the live set still has it as stored.
void SAF_fn_vWriteBackObject(OBJ_cl_GameObject* poObject, bool bUseCopy);
// After Draw, on the world the frame drew: what drawing computed on the
// copies goes back to the live records.
void SAF_fn_vWriteBackAfterDraw(WOR_cl_World* pstWorld);
// A drawn camera back into its live camera, with K the far-clip coefficient:
// the far limit becomes min(K x far, the copy's limit), the near plane the
// copy's, the far plane K x far when that is beyond the near plane, else
// 2100; the matrix and the field of view the copy's.
void SAF_fn_vCarryBackCamera(GFX_st_Camera* pstLive, const GFX_st_Camera* pstCopy, float fK);
// Every stored object loses its handle; the peak and the most objects grow;
// the engine heap's hold ends, and what the frame freed since the store goes.
void SAF_fn_vEndDraw();

// ---- Reading -------------------------------------------------------------------------
inline bool SAF_fn_bThreadReadsSafeData() { return SAF_g_lThreadReadsSafeData != 0; }
// The address a handle names when it belongs to this frame and the bytes lie
// inside what was stored; null otherwise.
void* SAF_fn_pvHandleAddress(uint32_t ulHandle, uint32_t ulBytes);
// The object's entry of this frame, or null, whatever the thread's word.
SAF_st_Entry* SAF_fn_pstGetObjectEntry(const OBJ_cl_GameObject* poObject);
// The copy of a light of this frame (by its slot id), or null.
LIG_st_Light* SAF_fn_pstGetLightCopy(const LIG_st_Light* pstLight);
// The copy of the current world while the thread reads safe data; else null.
WOR_cl_World* SAF_fn_poGetWorldCopy();
// Accessors that follow the thread's word; the live record without a copy.
MATH_st_Matrix* SAF_fn_pstGetObjectMatrix(OBJ_cl_GameObject* poObject);
MATH_st_Vector* SAF_fn_pstGetObjectPosition(OBJ_cl_GameObject* poObject);
GEO_st_Box* SAF_fn_pstGetObjectBox(OBJ_cl_GameObject* poObject);
GFX_st_Visual* SAF_fn_pstGetObjectVisual(OBJ_cl_GameObject* poObject);
GFX_st_EffectSet* SAF_fn_pstGetObjectEffectSet(OBJ_cl_GameObject* poObject);
// The frame's copy of the object's visual whatever the thread's word; null
// when it has none (no copy this frame, or no visual part).
GFX_st_Visual* SAF_fn_pstGetObjectVisualCopy(OBJ_cl_GameObject* poObject);

// The entry's visual and effect-set copies (null when the part is absent).
GFX_st_Visual* SAF_fn_pstEntryVisual(SAF_st_Entry* pstEntry);
GFX_st_EffectSet* SAF_fn_pstEntryEffectSet(SAF_st_Entry* pstEntry);
