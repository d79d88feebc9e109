#pragma once
// The renderer's per-slot occlusion lists: for each of the 16 view slots (15
// means "no slot"), the game objects whose visuals were queried in that slot,
// in issue order, with the occlusion-query index issued for each (-1 where
// none was). The object is null for a visual without an owner, or whose owner
// was being removed. Entries leave from the front once their result is read.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;
struct GDRV_st_RendererContext;

constexpr uint32_t GDRV_C_SlotListCount = 16;
// The slot of a view that has none; its list collects queries all the same,
// but no visual keeps a result for it.
constexpr uint8_t GDRV_C_NoSlot = 15;

struct GDRV_st_SlotList {
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjects;
    BAS_st_Array<int32_t> m_stQueryIndices;
};

// Per slot: +2 each time an object hidden in the slot is found visible again.
// Read by the frame's visibility statistics; slots 0 to 14 are cleared by the
// purge of the slot lists.
extern uint32_t GDRV_g_aulSlotReappearCount[GDRV_C_SlotListCount];

// What the reset needs of the visuals, which sit above the driver. The
// program fills the table at start-up (engine/program/exe) and clears it at
// shutdown; without it a reset still gives back every query and empties the
// lists, but leaves the visuals' slot results as they are.
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define GDRV_SLOT_SERVICES(X, T)                                                                                      \
    /* The object's visual forgets its result for the slot (none for slot                                             \
       15) and counts as seen. */                                                                                     \
    X(T, void, m_pfnReleaseSlotObject, (OBJ_cl_GameObject * poObject, uint32_t ulSlot))

struct GDRV_st_SlotServices {
#define GDRV_SLOT_SERVICE_FIELD(T, type, field, params) type(*field) params;
    GDRV_SLOT_SERVICES(GDRV_SLOT_SERVICE_FIELD, GDRV_st_SlotServices)
#undef GDRV_SLOT_SERVICE_FIELD
};
extern GDRV_st_SlotServices GDRV_g_stSlotServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const GDRV_st_SlotServices GDRV_k_stDefaultSlotServices;

// Appends one entry to both arrays.
void GDRV_fn_vPushSlotEntry(GDRV_st_SlotList* pstList, OBJ_cl_GameObject* poObject, int32_t lQueryIndex);
// Removes the first n entries of both arrays; the entries behind them move to
// the front in order. n is limited to the entries there are.
void GDRV_fn_vDropLeadingEntries(GDRV_st_SlotList* pstList, uint32_t ulCount);
// Empties one slot's list: every object's visual forgets its result for the
// slot, every query index is given back, and both arrays are emptied (their
// blocks kept). Nothing without a context or for a slot past the last.
void GDRV_fn_vResetSlotObjectList(GDRV_st_RendererContext* pstContext, uint32_t ulSlot);
// The same for all 16 lists of the renderer's context; called when a world,
// the renderer or the device's state is reset, so that no query stays in
// flight for an object that may be gone.
void GDRV_fn_vResetSlotObjectLists();
// Frees both arrays (the objects are not the list's; the queries must have
// been given back).
void GDRV_fn_vFreeSlotList(GDRV_st_SlotList* pstList);
// Relocation step of the two arrays and of the object pointers they hold.
void GDRV_fn_vRelocateSlotList(GDRV_st_SlotList* pstList);
