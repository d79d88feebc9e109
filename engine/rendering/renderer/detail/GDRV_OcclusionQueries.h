#pragma once
// Hardware occlusion queries of the views that ask for them: the query pass
// after the known-visible opaque depth is laid down, the four list draws
// that use a result already answered in the same view, and the per-slot
// collection that the next frame makes of the rest. A visual's occlusion word
// is its one record of results: bit s set means "hidden in view slot s" at
// the last collected answer, bit 31 that a new answer is wanted.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_Visual;
struct OBJ_cl_GameObject;

// Occlusion word bit 31: a query result is wanted (set by the view gather).
constexpr uint32_t GDRV_k_OcclusionPending = 0x80000000u;
// Fewer pixels than this passing a query count as none.
constexpr uint32_t GDRV_k_OcclusionVisiblePixels = 5;
// Render byte bits 2-3: the visual is never queried.
constexpr uint8_t GDRV_k_OcclusionOptOut = 0x0C;

// The bit of slot s in the occlusion word; 0 for slot 15 (no slot), which
// never keeps a result.
constexpr uint32_t GDRV_fn_ulSlotBit(uint32_t ulSlot) { return ulSlot < 15 ? 1u << ulSlot : 0u; }

// The query pass of the current view: pending visuals of the opaque rigid
// list and of the near part of the opaque skinned list are queried with
// their geometry, after the non-pending ones were drawn depth only; the far
// skinned ones, the box-only list and the transparent lists with their
// boxes (a camera within 0.1 squared of a box gets a geometry query
// instead, or none). Visuals that cannot be queried are marked visible.
// Every query issued is recorded in the current slot's list. Colour writes
// are off throughout and back as they were after.
void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext* pstContext);
// Pass lists 0 to 3 drawn with the answers that are already in: a visual
// whose last answer was fewer than 5 pixels is not drawn (unless hidden
// visuals are drawn), one without an answer yet is. A transparent visual
// still waiting stays hidden when the last collected answer hid it in this
// slot. The opaque lists in a light pass keep only the visuals the light
// reaches.
void GDRV_fn_vDrawOpaqueRigidList(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawOpaqueSkinnedList(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawTransparentRigidList(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawTransparentSkinnedList(GDRV_st_RendererContext* pstContext);

// Reads the answers of the current slot's list in order, never waiting:
// each answered entry updates its object's visual (with bUseSnapshot the
// frame's safe-data copy when the object has one) and gives its query back;
// an entry recorded without a query marks its visual visible. Returns the
// number of entries handled: the index of the first whose answer is not in
// yet, or the list's length. The caller drops that many from the front.
uint32_t GDRV_fn_ulCollectSlotQueryResults(bool bUseSnapshot);
// Nulls, in all 16 slot lists, the objects that are being removed, and
// clears the re-appearance counters of slots 0 to 14.
void GDRV_fn_vPurgeSlotObjects();
// The slot-list reset's work on one object (GDRV_st_SlotServices): its live
// visual forgets its result for the slot (none for slot 15), counts as seen
// and has no query in flight any more.
void GDRV_fn_vReleaseSlotObject(OBJ_cl_GameObject* poObject, uint32_t ulSlot);

// The visual counts as visible in the current view's slot without a query
// (an element that is never occlusion-tested): no answer wanted, the slot's
// bit cleared, no query in flight, no answer yet.
void GDRV_fn_vMarkVisualVisibleInSlot(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
// The object's visual for the slot lists: with bUseSnapshot its copy of the
// frame's safe data when it has one, else the live visual; null without.
GFX_st_Visual* GDRV_fn_pstSlotObjectVisual(OBJ_cl_GameObject* poObject, bool bUseSnapshot);
