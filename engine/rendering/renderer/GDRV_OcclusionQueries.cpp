/*
 * Runs the occlusion queries of a view and lets their answers decide which visuals are drawn.
 * GDRV_fn_vIssueOcclusionQueries walks the pass lists, wraps a draw of the geometry or its box in
 * a query, and records the visuals it asked about in the current slot's list. The list draws read
 * whatever answers are in by then and carry on without the others.
 * GDRV_fn_ulCollectSlotQueryResults goes through the slot list, keeps a hidden bit per slot in the
 * visual and gives the query indices back. The visual's occlusion word and query index tie these
 * steps together.
 */
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionDraw.h"
#include "engine/rendering/renderer/detail/GDRV_PassLists.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// A mesh whose elements are never occlusion-tested.
constexpr uint32_t kQueryMeshNeverQueried = 1u << 21;
// A camera this close to a box (squared) is inside it: its box would be
// clipped away and answer "hidden".
constexpr float kInsideBoxSquared = 0.1f;
// The skinned list's near part ends where the squared distance passes
// (kSkinnedReach / fov^2)^2; it is looked for every count / 16 + 1 entries.
constexpr float kSkinnedReach = 246.74008f;
constexpr uint32_t kSkinnedSplitSteps = 16;
// An object being removed (its flag byte's bits 3 and 4) is recorded as null.
constexpr uint8_t kObjectBeingRemoved = 0x18;
// What a failed GetData leaves in the count: every pixel passed.
constexpr uint32_t kQueryFailed = 0xFFFFFFFFu;

// Null without a driver as well as without a device, so callers need a single test.
GDRV_cl_Driver* queryDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

GFX_st_Visual* listVisual(const BAS_st_Array<void*>& list, uint32_t i) {
    return static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&list)[i]);
}

// Issuing a query leaves this bit set. It is cleared when a list draw takes the answer in, or when
// the visual is marked visible without one.
bool isPending(const GFX_st_Visual* v) { return (v->m_ulOcclusionWord & GDRV_k_OcclusionPending) != 0; }
bool optsOut(const GFX_st_Visual* v) { return (v->m_ucRenderByte & GDRV_k_OcclusionOptOut) != 0; }
const float* visualBox(const GFX_st_Visual* v) { return static_cast<const float*>(v->m_pvBoundingVolume); }

// The answer of one query: not in yet, or the pixel count (a device error
// counts as every pixel).
enum class Answer { Waiting, Ready };
// Waiting is returned only for a valid index whose query has neither finished nor failed, and
// *pulPixels is then left untouched. A negative index, meaning no query was made, is Ready with
// kQueryFailed, so the visual counts as visible.
Answer readQuery(int32_t lIndex, uint32_t* pulPixels) {
    uint32_t pixels = 0;
    const bool ready = lIndex >= 0 && GDRV_fn_bGetQueryResult(static_cast<uint32_t>(lIndex), &pixels);
    if (!ready && pixels != kQueryFailed && lIndex >= 0) return Answer::Waiting;
    *pulPixels = ready ? pixels : kQueryFailed;
    return Answer::Ready;
}

// Object and query index go in as a pair, and collecting relies on both sitting at the same
// position. An index of -1 records that the visual was shown without a query. A null object still
// keeps its index, so the index can be given back later.
void recordEntry(GDRV_st_RendererContext* c, GFX_st_Visual* v, int32_t lIndex) {
    OBJ_cl_GameObject* object = v->m_poGameObject;
    if (object && (object->m_ucRuntimeFlags & kObjectBeingRemoved)) object = nullptr;
    // A slot index outside the lists falls back to the GDRV_C_NoSlot list, so the entry is
    // recorded all the same.
    const uint32_t slot = c->m_ucSlotIndex < GDRV_C_SlotListCount ? c->m_ucSlotIndex : GDRV_C_NoSlot;
    GDRV_fn_vPushSlotEntry(&c->m_astSlotLists[slot], object, lIndex);
}

// Marking also clears the pending bit, so a caller that tests isPending afterwards sees the visual
// as dealt with.
void markVisibleAndRecord(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    GDRV_fn_vMarkVisualVisibleInSlot(c, v);
    recordEntry(c, v, -1);
}

// A query around one draw; the index becomes the visual's query in flight.
template <class Draw>
void queryWith(GDRV_st_RendererContext* c, GFX_st_Visual* v, Draw draw) {
    // The index is negative when no query could be had. The draw then runs without a query, and
    // the entry recorded with -1 makes collecting treat the visual as visible.
    const int32_t index = GDRV_fn_lTakeQueryIndex();
    v->m_lQueryIndex = index;
    if (index >= 0) GDRV_fn_vBeginOcclusionQuery(static_cast<uint32_t>(index));
    draw();
    if (index >= 0) GDRV_fn_vEndOcclusionQuery(static_cast<uint32_t>(index));
    recordEntry(c, v, index);
    ++GDRV_g_stViewPassCounts.m_ulOcclusionQueries;
}

void queryBox(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    queryWith(c, v, [v] { GDRV_fn_vDrawOcclusionBox(visualBox(v)); });
}

// Elements of the current level of detail whose mesh is never queried.
bool hasNeverQueriedElement(GFX_st_Visual* v) {
    // The model's entries form rows of m_ucElementCount, one row per level of detail. With 6
    // entries and 2 elements there are 3 rows: level 1 reads row 1, while level 5 is out of range
    // and falls back to row 0.
    GRO_st_Model* model = v->m_pstModel;
    if (!model || !model->m_ucElementCount) return false;
    const uint32_t rows = model->m_ucEntryCount / model->m_ucElementCount;
    const uint32_t row = v->m_ucLod < rows ? v->m_ucLod : 0;
    for (uint32_t e = 0; e < model->m_ucElementCount; ++e) {
        const GRO_st_ModelElement* element = GRO_fn_pstModelElement(model, e, row);
        if (element && element->m_pstMesh && (element->m_pstMesh->m_ulFlags & kQueryMeshNeverQueried)) return true;
    }
    return false;
}

// The far skinned visuals, the box-only list and the transparent skinned
// list: a box query where one can be made, else visible without one.
void queryByBox(GDRV_st_RendererContext* c, const BAS_st_Array<void*>& list, uint32_t ulFirst) {
    for (uint32_t i = ulFirst; i < list.m_ulCount; ++i) {
        GFX_st_Visual* v = listVisual(list, i);
        // Visuals that are not pending get no box and no slot entry, and neither does any visual
        // in a depth-only pass.
        if (!isPending(v) || GDRV_g_bDepthOnly) continue;
        if (visualBox(v) && v->m_fLodMetric > kInsideBoxSquared && !optsOut(v))
            queryBox(c, v);
        else
            markVisibleAndRecord(c, v);
    }
}

// The last answer a list draw goes by, taken in when it has come.
void takeSameFrameAnswer(GDRV_st_RendererContext* c, GFX_st_Visual* v, bool bActive, bool bTransparent) {
    // Without an active occlusion test or a pending query there is nothing to go by: -1 means "no
    // answer", and the visual is drawn.
    if (!bActive || !isPending(v)) {
        v->m_lLastQueryResult = -1;
        v->m_ucVisible = 0xFF;
        return;
    }
    uint32_t pixels = 0;
    if (readQuery(v->m_lQueryIndex, &pixels) == Answer::Ready) {
        const int32_t counted = static_cast<int32_t>(pixels);
        // The result is 0 only for a real count below the threshold, and 0 is the one value that
        // hides. A failed query's 0xFFFFFFFF becomes -1 in the cast, which is not 0, so the visual
        // is drawn.
        v->m_lLastQueryResult = (pixels != kQueryFailed && pixels < GDRV_k_OcclusionVisiblePixels) ? 0 : counted;
        // The answer is used up here, but the query index stays in the visual and in the slot
        // list; collecting gives it back.
        v->m_ulOcclusionWord &= ~GDRV_k_OcclusionPending;
        if (v->m_lLastQueryResult != 0) v->m_ucVisible = 0xFF;
        return;
    }
    // Still waiting: an opaque visual is drawn; a transparent one keeps what
    // the last collected answer said for this slot.
    const uint32_t bit = GDRV_fn_ulSlotBit(c->m_ucSlotIndex);
    // A slot without a bit of its own (bit is 0) can't have a remembered answer, so the visual is
    // drawn.
    const bool hiddenHere = bTransparent && bit && (v->m_ulOcclusionWord & bit);
    v->m_lLastQueryResult = hiddenHere ? 0 : -1;
}

void drawListWithAnswers(GDRV_st_RendererContext* c, uint32_t ulList, bool bTransparent, bool bSkinned) {
    const BAS_st_Array<void*>& list = c->m_astPassLists[ulList];
    // All three must agree: a normal pass, a renderer that allows occlusion and a view that asks
    // for it. Otherwise every visual that reaches the test is drawn.
    const bool active = !GDRV_g_bDepthOnly && !(c->m_ulFlags & GDRV_C_RendererNoOcclusion) &&
                        (c->m_ulViewRenderFlags & GDRV_k_ViewRenderOcclusion);
    const bool lightPass = !bTransparent && (c->m_ulFlags & GDRV_C_RendererLightCurrent);
    for (uint32_t i = 0; i < list.m_ulCount; ++i) {
        GFX_st_Visual* v = listVisual(list, i);
        // The light test comes first, so a visual outside the light pass keeps its pending bit and
        // its answer for a later draw.
        if (lightPass && !GDRV_fn_bVisualInLightPass(c, v)) continue;
        takeSameFrameAnswer(c, v, active, bTransparent);
        // GDRV_g_bDrawHidden overrides the answers but not their bookkeeping, which has already
        // been done.
        if (!GDRV_g_bDrawHidden && v->m_lLastQueryResult == 0) continue;
        if (bSkinned)
            GDRV_fn_vDrawSkinnedVisual(c, v);
        else
            GDRV_fn_vDrawRigidVisual(c, v);
    }
}

}  // namespace

// ---- Query pass ----------------------------------------------------------------------------------

void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = queryDriver();
    if (!driver || !c) return;
    // The boolean pixel shader constant is touched only where the device reports static flow
    // control.
    if (driver->m_pstCaps && driver->m_pstCaps->PS20Caps.StaticFlowControlDepth > 0) {
        const BOOL off = FALSE;
        GDRV_fn_vSetPixelShaderConstantB(driver, 0, &off, 1);
    }
    GDRV_fn_vEnterQueryState(driver);
    const bool depthOnly = GDRV_g_bDepthOnly != 0;

    // Opaque rigid: the known-visible ones lay the depth the later queries
    // are tested against.
    const BAS_st_Array<void*>& rigid = c->m_astPassLists[GDRV_k_ListOpaqueRigid];
    for (uint32_t i = 0; i < rigid.m_ulCount; ++i) {
        GFX_st_Visual* v = listVisual(rigid, i);
        if (!depthOnly && isPending(v)) {
            // Marking such a visual visible clears its pending bit, so the next line issues no
            // query for it.
            if (hasNeverQueriedElement(v)) markVisibleAndRecord(c, v);
            if (isPending(v)) queryWith(c, v, [c, v] { GDRV_fn_vDrawRigidVisualPass(c, v, GDRV_k_PassQuery, false); });
        } else if (v->m_uwFadeProduct > GDRV_k_OpaqueAbove) {
            GDRV_fn_vDrawRigidVisualPass(c, v, GDRV_k_PassDepth, false);
        }
    }

    // Opaque skinned, near to far: geometry up to the split, boxes beyond.
    const BAS_st_Array<void*>& skinned = c->m_astPassLists[GDRV_k_ListOpaqueSkinned];
    // Without a camera, or with a zero field of view, the limit is 0 and the near part ends at the
    // first tested entry with a distance above 0. With a field of view of 1 the limit is 246.74
    // squared, about 60,881.
    const float fov = c->m_pstCurrentCamera ? c->m_pstCurrentCamera->m_fFieldOfView : 0.0f;
    const float reach = fov > 0.0f ? kSkinnedReach / (fov * fov) : 0.0f;
    const float farLimit = reach * reach;
    // With 40 entries the step is 40 / 16 + 1 = 3, so only entries 0, 3, 6 and so on are tested.
    // If entry 4 is the first one too far, the split lands on 6, and entries 4 and 5 are still
    // drawn as geometry. This relies on the list being sorted near to far.
    const uint32_t step = skinned.m_ulCount / kSkinnedSplitSteps + 1;
    uint32_t split = 0;
    while (split < skinned.m_ulCount && !(split % step == 0 && farLimit < listVisual(skinned, split)->m_fLodMetric))
        ++split;
    for (uint32_t i = 0; i < split; ++i) {
        GFX_st_Visual* v = listVisual(skinned, i);
        if (!isPending(v) || depthOnly) {
            GDRV_fn_vDrawSkinnedVisualPass(c, v, GDRV_k_PassDepth, false);
        } else if (optsOut(v)) {
            // An opted-out visual skips the query but is still drawn into the depth, so it can
            // hide others.
            GDRV_fn_vMarkVisualVisibleInSlot(c, v);
            GDRV_fn_vDrawSkinnedVisualPass(c, v, GDRV_k_PassDepth, false);
            recordEntry(c, v, -1);
        } else {
            queryWith(c, v, [c, v] { GDRV_fn_vDrawSkinnedVisualPass(c, v, GDRV_k_PassQuery, false); });
        }
    }

    // Set once for the box queries that follow, which is why the geometry draws above come first.
    GDRV_fn_vSetOcclusionBoxState();
    queryByBox(c, skinned, split);
    queryByBox(c, c->m_astPassLists[GDRV_k_ListBoxOnly], 0);

    // Transparent rigid: a box, or the geometry when the camera is inside it.
    const BAS_st_Array<void*>& transparent = c->m_astPassLists[GDRV_k_ListTransparentRigid];
    for (uint32_t i = 0; i < transparent.m_ulCount; ++i) {
        GFX_st_Visual* v = listVisual(transparent, i);
        if (!isPending(v) || depthOnly) continue;
        if (!visualBox(v)) {
            markVisibleAndRecord(c, v);
        } else if (v->m_fLodMetric > kInsideBoxSquared) {
            queryBox(c, v);
        } else {
            queryWith(c, v, [c, v] { GDRV_fn_vDrawRigidVisualPass(c, v, GDRV_k_PassQuery, false); });
            // The geometry draw just made replaces the box state, so it is set again for the next
            // box.
            GDRV_fn_vSetOcclusionBoxState();
        }
    }
    queryByBox(c, c->m_astPassLists[GDRV_k_ListTransparentSkinned], 0);

    GDRV_fn_vSetZWriteEnable(driver, 1);
    GDRV_fn_vLeaveQueryState(driver);
}

// ---- List draws with same-frame answers -------------------------------------------------------

void GDRV_fn_vDrawOpaqueRigidList(GDRV_st_RendererContext* c) {
    if (c) drawListWithAnswers(c, GDRV_k_ListOpaqueRigid, false, false);
}

void GDRV_fn_vDrawOpaqueSkinnedList(GDRV_st_RendererContext* c) {
    if (c) drawListWithAnswers(c, GDRV_k_ListOpaqueSkinned, false, true);
}

void GDRV_fn_vDrawTransparentRigidList(GDRV_st_RendererContext* c) {
    // Both the driver and the context are needed, since the states are set before the list is
    // walked. Depth writes stay off and blending stays on when this returns.
    GDRV_cl_Driver* driver = queryDriver();
    if (!c || !driver) return;
    GDRV_fn_vSetZWriteEnable(driver, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 1);
    drawListWithAnswers(c, GDRV_k_ListTransparentRigid, true, false);
}

void GDRV_fn_vDrawTransparentSkinnedList(GDRV_st_RendererContext* c) {
    if (c) drawListWithAnswers(c, GDRV_k_ListTransparentSkinned, true, true);
}

// ---- Slot lists -----------------------------------------------------------------------------------

GFX_st_Visual* GDRV_fn_pstSlotObjectVisual(OBJ_cl_GameObject* o, bool bUseSnapshot) {
    if (!o) return nullptr;
    if (bUseSnapshot)
        if (GFX_st_Visual* copy = GFX_g_stServices.m_pfnObjectVisualCopy(o)) return copy;
    // Also reached when a snapshot was asked for but the object has no copy. The identity bit is
    // tested before m_pstVisual is read.
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

// Takes in the answers of the current slot in the order they were recorded and returns how many
// entries are finished. Entries from that number on still have their queries in flight, and their
// indices have not been given back.
uint32_t GDRV_fn_ulCollectSlotQueryResults(bool bUseSnapshot) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || c->m_ucSlotIndex >= GDRV_C_SlotListCount) return 0;
    const uint32_t slot = c->m_ucSlotIndex;
    const uint32_t bit = GDRV_fn_ulSlotBit(slot);
    GDRV_st_SlotList* list = &c->m_astSlotLists[slot];
    uint32_t count = BAS_fn_ulGetCount(&list->m_stObjects);
    // The two arrays are read in step, so the shorter one sets the limit.
    if (BAS_fn_ulGetCount(&list->m_stQueryIndices) < count) count = BAS_fn_ulGetCount(&list->m_stQueryIndices);
    for (uint32_t k = 0; k < count; ++k) {
        OBJ_cl_GameObject* object = *BAS_fn_pGetElement(&list->m_stObjects, k);
        const int32_t index = *BAS_fn_pGetElement(&list->m_stQueryIndices, k);
        GFX_st_Visual* v = GDRV_fn_pstSlotObjectVisual(object, bUseSnapshot);
        // An entry without a query was shown outright, so its hidden bit for this slot goes.
        if (v && index < 0) {
            v->m_ucVisible = 0xFF;
            v->m_ulOcclusionWord &= ~bit;
            continue;
        }
        if (index < 0) continue;
        uint32_t pixels = 0;
        // Stops at the first unanswered query: if entry 5 is still waiting, 5 is returned, entries
        // 0 to 4 are done, and later ones are not looked at even if they are ready.
        if (readQuery(index, &pixels) == Answer::Waiting) return k;
        if (v) {
            if (pixels != kQueryFailed && pixels < GDRV_k_OcclusionVisiblePixels) {
                v->m_ulOcclusionWord |= bit;
            } else {
                if (v->m_ulOcclusionWord & bit) {
                    // Counts only a change from hidden to visible in this slot, not each visible
                    // answer.
                    GDRV_g_aulSlotReappearCount[slot] += 2;
                    v->m_ulOcclusionWord &= ~bit;
                }
                v->m_ucVisible = 0xFF;
            }
            // The index goes back: the visual has no query in flight any more
            // and may be asked for a new answer.
            if (v->m_lQueryIndex == index) v->m_lQueryIndex = -1;
        }
        // Reached for a null visual too, so the query of an object that has since been removed is
        // not lost.
        GDRV_fn_vGiveBackQueryIndex(index);
    }
    return count;
}

// Objects being removed become null in place. Taking their entries out instead would shift the
// objects against their query indices.
void GDRV_fn_vPurgeSlotObjects() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (c) {
        for (GDRV_st_SlotList& list : c->m_astSlotLists) {
            OBJ_cl_GameObject** objects = BAS_fn_pGetData(&list.m_stObjects);
            for (uint32_t i = 0; i < BAS_fn_ulGetCount(&list.m_stObjects); ++i)
                if (objects[i] && (objects[i]->m_ucRuntimeFlags & kObjectBeingRemoved)) objects[i] = nullptr;
        }
    }
    for (uint32_t slot = 0; slot < GDRV_C_NoSlot; ++slot) GDRV_g_aulSlotReappearCount[slot] = 0;
}

// Makes the object's visual visible and forgets its query. The index is not given back here: the
// slot list still holds it, and collecting returns it from there.
void GDRV_fn_vReleaseSlotObject(OBJ_cl_GameObject* poObject, uint32_t ulSlot) {
    GFX_st_Visual* v = GDRV_fn_pstSlotObjectVisual(poObject, false);
    if (!v) return;
    v->m_ulOcclusionWord &= ~GDRV_fn_ulSlotBit(ulSlot);
    v->m_ucVisible = 0xFF;
    v->m_lQueryIndex = -1;
}

// Settles a visual as visible without an answer: nothing pending, not hidden in this slot, and -1
// as the last result, which the list draws treat as "draw". Bits of other slots are kept. Without
// a context the bit of GDRV_C_NoSlot is used.
void GDRV_fn_vMarkVisualVisibleInSlot(GDRV_st_RendererContext* c, GFX_st_Visual* v) {
    if (!v) return;
    const uint32_t slot = c ? c->m_ucSlotIndex : GDRV_C_NoSlot;
    v->m_ulOcclusionWord &= ~(GDRV_k_OcclusionPending | GDRV_fn_ulSlotBit(slot));
    v->m_lQueryIndex = -1;
    v->m_lLastQueryResult = -1;
}
