// The world's merged set and the per-frame selection of cells, detail levels
// and interactors.
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

// Cells range from the camera's column and row plus and minus the radius,
// clamped to the grid; false when the range misses the grid.
struct VgtUpdateRange {
    // Both ends are inclusive, so a zeroed range still names cell 0. The bool from
    // VgtUpdateCellRange, not these fields, tells whether there is anything to visit.
    uint32_t firstColumn, lastColumn, firstRow, lastRow;
};

// The ends come in as signed 64-bit values, so that a camera left of the grid or a large radius
// cannot wrap. With 10 columns, camera column 1 and radius 3 give -2 to 4, clamped to 0 to 4.
// Camera column -5 gives -8 to -2, where the first end, raised to 0, passes the last and the range
// is refused. The outputs are written only on success.
bool VgtUpdateClampRange(int64_t first, int64_t last, uint32_t count, uint32_t* outFirst, uint32_t* outLast) {
    if (count == 0) return false;
    if (first < 0) first = 0;
    if (last > int64_t(count) - 1) last = int64_t(count) - 1;
    if (first > last) return false;
    *outFirst = uint32_t(first);
    *outLast = uint32_t(last);
    return true;
}

// Rows are worked out only if the columns hit the grid, so after false the range may be half
// filled and must not be used.
bool VgtUpdateCellRange(const VGT_st_Field* f, VgtUpdateRange* r) {
    const int64_t radius = f->m_lVisibleRadius;
    return VgtUpdateClampRange(int64_t(f->m_lCameraColumn) - radius, int64_t(f->m_lCameraColumn) + radius,
                               f->m_ulColumns, &r->firstColumn, &r->lastColumn) &&
           VgtUpdateClampRange(int64_t(f->m_lCameraRow) - radius, int64_t(f->m_lCameraRow) + radius, f->m_ulRows,
                               &r->firstRow, &r->lastRow);
}

// trunc(value) as an i32; values beyond its range (and NaN) end at its ends.
int32_t VgtUpdateTruncate(float value) {
    // Written as a negated test so that NaN, which fails every ordered comparison, enters this
    // branch too. There it is told apart by being unequal to itself and gives 0.
    if (!(value > -2147483520.0f)) return value != value ? 0 : INT32_MIN;
    // 2147483520 is the largest float below 2^31. Any float above it would make the cast below
    // undefined.
    if (value > 2147483520.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The count must not be 0, or count - 1 would wrap to a huge index; VGT_fn_vPreUpdateField checks
// the rows and columns before calling.
uint32_t VgtUpdateClampIndex(int32_t value, uint32_t count) {
    if (value < 0) return 0;
    if (uint32_t(value) >= count) return count - 1;
    return uint32_t(value);
}

// Null when the world has no viewport. Selection is made for the first viewport's view alone.
GFX_st_View* VgtUpdateFirstView(const WOR_cl_World* w) {
    if (w->mst_Viewports.m_ulCount == 0) return nullptr;
    return BAS_fn_pGetElement(&w->mst_Viewports, 0)->pstView;
}

// The identity bit is tested together with the pointer: an object without the bit or without a
// volume has no box, and callers must handle null.
const GEO_st_Box* VgtUpdateObjectBox(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume ? &o->m_pstBoundingVolume->stWorldBox
                                                                           : nullptr;
}

// Tries the most direct source first: the matrix's translation, then the position vector, then the
// middle of the world box, and last the origin. A box from 2 to 6 on an axis gives 4.
MATH_st_Vector VgtUpdateObjectPosition(OBJ_cl_GameObject* o) {
    if (o->m_pvTransform && (o->m_ulIdentity & OBJ_k_Id_Matrix)) return OBJ_fn_pstMatrix(o)->T;
    if (o->m_pvTransform && (o->m_ulIdentity & OBJ_k_Id_Position)) return *OBJ_fn_pstPositionVector(o);
    if (const GEO_st_Box* b = VgtUpdateObjectBox(o))
        return {(b->stMin.x + b->stMax.x) * 0.5f, (b->stMin.y + b->stMax.y) * 0.5f, (b->stMin.z + b->stMax.z) * 0.5f};
    return {0.0f, 0.0f, 0.0f};
}

// The channel's bit in a layer's mask; 0 for a channel outside 1 to 16.
uint16_t VgtUpdateChannelBit(const OBJ_cl_GameObject* o) {
    // Channel 1 maps to bit 0 and channel 16 to bit 15, so channel 5 gives 0x10. The range check
    // keeps the shift inside the 16-bit mask.
    const OBJ_st_InteractionRecord* r = OBJ_fn_pGetInteractionRecord(o);
    if (!r || r->ucChannel < 1 || r->ucChannel > 16) return 0;
    return static_cast<uint16_t>(1u << (r->ucChannel - 1));
}

// Runs before the cells are walked, so the overlap test below uses the field's box as an earlier
// update left it, not the one this frame may rebuild.
void VgtUpdateCollectCandidates(const WOR_cl_World* w, VGT_st_Field* f) {
    BAS_fn_vClearArray(&f->m_stCandidates);
    const WOR_st_Buckets& b = w->m_stVisibleBuckets;
    // The visible buckets as the frame before left them: "UpdateVisibleTables"
    // refills them only after this task.
    if (!b.ppoBlock) return;
    // The buckets share one block of pointers; the start and count of the visuals bucket cut its
    // slice out of it.
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisVisuals];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisVisuals]; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        // The buckets were filled before this frame's deletions: an object
        // that left the world since is passed over.
        if (!o || !o->m_ucWorldMember || o->m_uwReferenceCount == 0) continue;
        const OBJ_st_InteractionRecord* r = OBJ_fn_pGetInteractionRecord(o);
        if (!r || r->ucKind == VGT_k_InteractorNever) continue;
        // This filter comes before the kind is looked at, so it also drops objects of the always
        // kind that lack the flag.
        if (f->m_ucNeedsChannelFlag && !(r->ucFlags & OBJ_k_InteractionChannelFlag)) continue;
        // Objects of the always kind skip the overlap test and need no box. For the others a
        // missing box means they cannot be placed, so they are left out.
        if (r->ucKind != VGT_k_InteractorAlways) {
            const GEO_st_Box* box = VgtUpdateObjectBox(o);
            if (!box || !GEO_fn_bBoxesOverlap(box, &f->m_stBounds)) continue;
        }
        // No reference is taken on the object here. VGT_fn_vForgetInteractor is the way to take a
        // single object out of the lists before its pointer goes stale.
        BAS_fn_ulPushValue(&f->m_stCandidates, &o);
    }
}

// Gives an object to every layer that takes its channel; kind 3 objects
// always, others while the layer holds fewer than the field's limit.
void VgtUpdateHandOut(VGT_st_Field* f, OBJ_cl_GameObject* o, bool always) {
    const uint16_t bit = VgtUpdateChannelBit(o);
    if (!bit) return;
    for (uint32_t i = 0; i < f->m_stLayers.m_ulCount; ++i) {
        VGT_st_Layer* l = *BAS_fn_pGetElement(&f->m_stLayers, i);
        if (!(l->m_uwChannelMask & bit)) continue;
        // Objects handed out as always have already taken places by the time the sorted ones
        // arrive. With a limit of 4 and three always objects, one sorted object still fits; with
        // five always objects the layer holds five and no sorted one.
        if (!always && l->m_stInteractors.m_ulCount >= f->m_ulInteractorsPerLayer) continue;
        BAS_fn_ulPushValue(&l->m_stInteractors, &o);
    }
}

// Works in two passes: always objects go straight to the layers, the rest are gathered, sorted by
// distance and then handed out. Since the layer limit is applied in that order, the nearest
// objects get the free places. The layers' lists must have been emptied beforehand.
void VgtUpdateInteractors(VGT_st_Field* f, const GFX_st_View* view, const MATH_st_Vector* camera) {
    BAS_fn_vClearArray(&f->m_stSorted);
    for (uint32_t i = 0; i < f->m_stCandidates.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&f->m_stCandidates, i);
        const OBJ_st_InteractionRecord* r = OBJ_fn_pGetInteractionRecord(o);
        if (r && r->ucKind == VGT_k_InteractorAlways) {
            VgtUpdateHandOut(f, o, true);
            continue;
        }
        const GEO_st_Box* box = VgtUpdateObjectBox(o);
        // Being near the vegetation is not enough for these objects; their box must also be in the
        // view.
        if (!box || !GFX_fn_bViewFrustumTest(view, box)) continue;
        const MATH_st_Vector p = VgtUpdateObjectPosition(o);
        const float dx = p.x - camera->x, dy = p.y - camera->y, dz = p.z - camera->z;
        // The squared distance orders objects just as the distance does and saves the square root.
        VGT_st_SortedInteractor e{dx * dx + dy * dy + dz * dz, o};
        BAS_fn_ulPushValue(&f->m_stSorted, &e);
    }
    VGT_fn_vSortInteractors(BAS_fn_pGetData(&f->m_stSorted), f->m_stSorted.m_ulCount);
    for (uint32_t i = 0; i < f->m_stSorted.m_ulCount; ++i)
        VgtUpdateHandOut(f, BAS_fn_pGetElement(&f->m_stSorted, i)->poObject, false);
}

// Removes every entry equal to the object, keeping the others' order.
template <class T, class Match>
void VgtUpdateRemoveAll(BAS_st_Array<T>* a, Match match) {
    // Compacts in place: the write index never passes the read index, so no unread entry is
    // overwritten. Removing A from A, B, A, C leaves B, C and a count of 2.
    uint32_t kept = 0;
    T* data = BAS_fn_pGetData(a);
    for (uint32_t i = 0; i < a->m_ulCount; ++i)
        if (!match(data[i])) data[kept++] = data[i];
    // Just the count shrinks; the array keeps its storage for the next frame.
    a->m_ulCount = kept;
}

// Turns a float into an unsigned key with the same order, which the radix sort needs to work byte
// by byte. 1.0 has the bits 0x3F800000 and becomes 0xBF800000; -1.0 has 0xBF800000 and becomes
// 0x407FFFFF, which is smaller.
uint32_t VgtUpdateSortKey(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Negative values (none are expected) order below the positive ones.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

}  // namespace

// ---- The world's merged set ----------------------------------------------------------------

void VGT_fn_vMergeFieldSet(WOR_cl_World* pstWorld, VGT_st_FieldSet* pstSet) {
    if (!pstWorld || !pstSet) return;
    if (!pstWorld->m_pstVegetationSet) {
        // The merged set is made on first use, and the world's pointer counts as its first
        // reference.
        pstWorld->m_pstVegetationSet = VGT_fn_pstNewFieldSet(0, 1);
        pstWorld->m_pstVegetationSet->m_uwReferenceCount = 1;
    }
    VGT_st_FieldSet* merged = pstWorld->m_pstVegetationSet;
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i) {
        VGT_st_Field* f = *BAS_fn_pGetElement(&pstSet->m_stFields, i);
        if (!f) continue;
        // The merged set's entry holds a reference of its own, so the field outlives the set it
        // came from. VGT_fn_vRemoveField gives it back.
        ++f->m_uwReferenceCount;
        BAS_fn_ulPushValue(&merged->m_stFields, &f);
        if (merged->m_pstGraphicList) GRO_fn_vAddVegetationObject(merged->m_pstGraphicList, f->m_pstGraphicObject);
        f->m_ucMerged = 1;
        // Forces the next VGT_fn_vPreUpdateField to rebuild the field's box and register its
        // cells, even if the camera has not changed cell.
        f->m_ucBoundsDirty = 1;
    }
}

// Gives the radius in cells that the farthest-reaching layer needs. The stored distances are
// squared, hence the root. With a level 3 distance of 10000, a size factor of 1.5 and cells of 40,
// the reach is 150, which is 3.75 cells and is cut to 3.
int32_t VGT_fn_lComputeVisibleRadius(const VGT_st_Field* pstField) {
    // With no layers there is nothing to measure, and a cell size of 0 would divide by zero, so
    // the present radius is kept.
    if (pstField->m_stLayers.m_ulCount == 0 || pstField->m_ulCellSize == 0) return pstField->m_lVisibleRadius;
    float reach = 0.0f;
    for (uint32_t i = 0; i < pstField->m_stLayers.m_ulCount; ++i) {
        const VGT_st_Layer* l = *BAS_fn_pGetElement(&pstField->m_stLayers, i);
        // A negative distance counts as 0, because its root would be NaN.
        const float d3 = pstField->m_afDistances[3] > 0.0f ? pstField->m_afDistances[3] : 0.0f;
        const float r = l->m_fSizeFactor * std::sqrt(d3);
        if (r > reach) reach = r;
    }
    return VgtUpdateTruncate(reach / float(pstField->m_ulCellSize));
}

uint32_t VGT_fn_ulLayerInstanceCount(const VGT_st_Field* pstField, uint32_t ulLayer) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < pstField->m_stCells.m_ulCount; ++i) {
        const VGT_st_Cell* cell = *BAS_fn_pGetElement(&pstField->m_stCells, i);
        // A cell may have fewer slots than the field has layers, so the layer index is checked
        // against each cell.
        if (cell && ulLayer < cell->m_ulLayerCount) total += cell->pstSlots()[ulLayer].stInstances.m_ulCount;
    }
    // The sum is kept in 64 bits and capped, so that a huge field gives the largest count instead
    // of a wrapped small one.
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

void VGT_fn_vAttachFieldSet(VGT_st_FieldSet* pstSet) {
    if (!pstSet) return;
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i) {
        VGT_st_Field* f = *BAS_fn_pGetElement(&pstSet->m_stFields, i);
        if (!f) continue;
        // A field can belong to both a loaded set and the merged one. The flag makes sure its
        // layers are attached once, while the list below is filled for whichever set is passed.
        if (!f->m_ucAttached) {
            for (uint32_t k = 0; k < f->m_stLayers.m_ulCount; ++k)
                VGT_fn_vAttachLayer(*BAS_fn_pGetElement(&f->m_stLayers, k), f->m_pstGraphicObject,
                                    VGT_fn_ulLayerInstanceCount(f, k));
            f->m_ucAttached = 1;
            f->m_lVisibleRadius = VGT_fn_lComputeVisibleRadius(f);
        }
        if (pstSet->m_pstGraphicList) GRO_fn_vAddVegetationObject(pstSet->m_pstGraphicList, f->m_pstGraphicObject);
    }
    // The merged set's list is the one the renderer draws.
    if (!pstSet->m_ucLoaded && pstSet->m_pstGraphicList)
        if (GDRV_st_RendererContext* c = GDRV_g_pstRenderer) c->m_pstVegetationList = pstSet->m_pstGraphicList;
}

void VGT_fn_vRemoveField(VGT_st_FieldSet* pstMerged, VGT_st_Field* pstField) {
    if (!pstMerged || !pstField) return;
    uint32_t index = 0;
    // A field that is not in the merged set is left alone, since the set then holds no reference
    // to give back.
    if (!BAS_fn_bFindValue(&pstMerged->m_stFields, &pstField, &index)) return;
    // The last entry moves into the gap, so the order of the fields and their indices are not
    // stable.
    BAS_fn_vSwapRemoveAt(&pstMerged->m_stFields, index);
    if (pstMerged->m_pstGraphicList) GRO_fn_vRemoveVegetationObject(pstMerged->m_pstGraphicList, pstField->m_pstGraphicObject);
    // Released last, because the line above still reads the field's graphic object.
    VGT_fn_vReleaseField(pstField);
}

// The two sets must be different ones. The loop walks pstSet by index, and removing from the same
// array would move entries past that index.
void VGT_fn_vRemoveFieldSet(VGT_st_FieldSet* pstMerged, VGT_st_FieldSet* pstSet) {
    if (!pstMerged || !pstSet) return;
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i)
        VGT_fn_vRemoveField(pstMerged, *BAS_fn_pGetElement(&pstSet->m_stFields, i));
}

// Clears the object from all three places that hold its bare pointer: the candidates, the sorted
// list and each layer's interactors. The world's merged set has to be passed to reach the fields
// merged into it.
void VGT_fn_vForgetInteractor(VGT_st_FieldSet* pstSet, OBJ_cl_GameObject* poObject) {
    if (!pstSet || !poObject) return;
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i) {
        VGT_st_Field* f = *BAS_fn_pGetElement(&pstSet->m_stFields, i);
        if (!f) continue;
        VgtUpdateRemoveAll(&f->m_stCandidates, [&](OBJ_cl_GameObject* o) { return o == poObject; });
        VgtUpdateRemoveAll(&f->m_stSorted, [&](const VGT_st_SortedInteractor& e) { return e.poObject == poObject; });
        for (uint32_t k = 0; k < f->m_stLayers.m_ulCount; ++k)
            VgtUpdateRemoveAll(&(*BAS_fn_pGetElement(&f->m_stLayers, k))->m_stInteractors,
                               [&](OBJ_cl_GameObject* o) { return o == poObject; });
    }
}

void VGT_fn_vResetInteractors(VGT_st_Field* pstField) {
    if (!pstField) return;
    BAS_fn_vClearArray(&pstField->m_stCandidates);
    BAS_fn_vClearArray(&pstField->m_stSorted);
    for (uint32_t k = 0; k < pstField->m_stLayers.m_ulCount; ++k) {
        VGT_st_Layer* l = *BAS_fn_pGetElement(&pstField->m_stLayers, k);
        BAS_fn_vClearArray(&l->m_stInteractors);
        BAS_fn_vClearArray(&l->m_stDrawList);
    }
    GRO_fn_vClearCells(pstField->m_pstGraphicObject);
    // No cell has the index -1, so the next VGT_fn_vPreUpdateField sees a change of cell, marks
    // the box dirty and registers again the cells cleared here.
    pstField->m_lPreviousCameraCell = -1;
}

// ---- Per frame ------------------------------------------------------------------------------

void VGT_fn_vLayerDistances(const VGT_st_Field* pstField, const VGT_st_Layer* pstLayer, float afOut[4]) {
    // The size factor scales lengths: the squared distances by its square.
    const float s = pstLayer->m_fSizeFactor * pstLayer->m_fSizeFactor;
    // A size factor of 2 gives a scale of 4: a distance of 10, stored as 100, becomes 400, which
    // is 20 squared. Level 0 has a floor, so even tiny layers show full detail close up.
    const float t0 = pstField->m_afDistances[0] * s;
    afOut[0] = t0 > VGT_k_MinLevel0Distance ? t0 : VGT_k_MinLevel0Distance;
    afOut[1] = pstField->m_afDistances[1] * s;
    afOut[2] = pstField->m_afDistances[2] * s;
    // Only the last distance is capped, and large layers get a cap of their own.
    // VGT_fn_lComputeVisibleRadius does not apply this cap.
    const float limit = VGT_fn_bIsLayerLarge(pstLayer) ? VGT_k_MaxLevel3DistanceLarge : VGT_k_MaxLevel3Distance;
    const float t3 = pstField->m_afDistances[3] * s;
    afOut[3] = t3 < limit ? t3 : limit;
}

// The first limit that holds wins, and limits are inclusive. With 100, 400, 900 and 1600, a
// squared distance of 500 gives level 2, 1600 gives 3 and 1601 gives no level. If the floor lifts
// level 0 above level 1, level 1 is never chosen.
uint8_t VGT_fn_ucDetailLevel(const float afDistances[4], float fSquaredDistance) {
    for (uint8_t level = 0; level < 4; ++level)
        if (fSquaredDistance <= afDistances[level]) return level;
    return VGT_k_NoLevel;
}

// Sorts nearest first. Short lists are sorted in place without an allocation; there, entries at
// equal distance may change order, while the radix sort keeps it.
void VGT_fn_vSortInteractors(VGT_st_SortedInteractor* pstEntries, uint32_t ulCount) {
    if (ulCount < 2) return;
    if (ulCount < VGT_k_ExchangeSortLimit) {
        for (uint32_t i = 0; i + 1 < ulCount; ++i)
            for (uint32_t j = i + 1; j < ulCount; ++j)
                if (VgtUpdateSortKey(pstEntries[j].fSquaredDistance) < VgtUpdateSortKey(pstEntries[i].fSquaredDistance)) {
                    const VGT_st_SortedInteractor t = pstEntries[i];
                    pstEntries[i] = pstEntries[j];
                    pstEntries[j] = t;
                }
        return;
    }
    // Byte radix sort, least significant byte first (stable).
    auto* scratch = static_cast<VGT_st_SortedInteractor*>(MEM_fn_pvAlloc(sizeof(VGT_st_SortedInteractor) * ulCount));
    VGT_st_SortedInteractor* from = pstEntries;
    VGT_st_SortedInteractor* to = scratch;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        // Each byte is counted one slot higher, so that after the running sum counts[b] is the
        // first place for byte b. For the bytes 3, 1, 3, byte 1 starts at 0 and byte 3 at 1; the
        // increment below then moves the place on.
        uint32_t counts[257] = {};
        for (uint32_t i = 0; i < ulCount; ++i) ++counts[((VgtUpdateSortKey(from[i].fSquaredDistance) >> shift) & 0xFF) + 1];
        for (uint32_t b = 1; b < 257; ++b) counts[b] += counts[b - 1];
        for (uint32_t i = 0; i < ulCount; ++i)
            to[counts[(VgtUpdateSortKey(from[i].fSquaredDistance) >> shift) & 0xFF]++] = from[i];
        VGT_st_SortedInteractor* t = from;
        from = to;
        to = t;
    }
    // Four passes: the result is back in the caller's array.
    MEM_fn_vFree(scratch);
}

// The steps depend on their order: the camera's cell decides whether the box is dirty, the cell
// walk empties the layers' lists, and the interactors are then handed out into them.
void VGT_fn_vPreUpdateField(WOR_cl_World* pstWorld, VGT_st_Field* pstField) {
    if (!pstWorld || !pstField) return;
    VGT_st_Field* f = pstField;
    GFX_st_View* view = VgtUpdateFirstView(pstWorld);
    // Without a view or a camera matrix nothing is touched, so the last selection stays in place.
    if (!view || !view->m_pstCamera->m_pstMatrix) return;
    const MATH_st_Vector camera = view->m_pstCamera->m_pstMatrix->T;
    const float far = GFX_fn_fCameraClampedFar(view->m_pstCamera);
    if (GRO_st_VegetationObject* g = f->m_pstGraphicObject) {
        g->m_stCameraPosition = camera;
        g->m_stCameraAxis = view->m_pstCamera->m_pstMatrix->Y;
        g->m_fFarDistance = far;
        g->m_fViewValue = view->m_fPixelScale;
    }

    // 1. The camera's cell.
    if (f->m_ulCellSize != 0 && f->m_ulColumns != 0 && f->m_ulRows != 0) {
        const float size = float(f->m_ulCellSize);
        // Truncation rounds towards zero: with cells of 40, an offset of 130 gives column 3, and
        // an offset of -20 gives column 0, not -1.
        f->m_lCameraColumn = VgtUpdateTruncate((camera.x - f->m_stOrigin.x) / size);
        f->m_lCameraRow = VgtUpdateTruncate((camera.y - f->m_stOrigin.y) / size);
        // Only the index is clamped; the column and row keep their true values for the visible
        // range. Row 2 and column 3 in a grid of 10 columns give cell 23.
        f->m_ulCameraCell = VgtUpdateClampIndex(f->m_lCameraRow, f->m_ulRows) * f->m_ulColumns +
                            VgtUpdateClampIndex(f->m_lCameraColumn, f->m_ulColumns);
        f->m_pstCameraCell = f->m_ulCameraCell < f->m_stCells.m_ulCount
                                 ? *BAS_fn_pGetElement(&f->m_stCells, f->m_ulCameraCell)
                                 : nullptr;
        // The box covers just the cells around the camera, so it goes stale as soon as the camera
        // enters another cell.
        if (int64_t(f->m_ulCameraCell) != int64_t(f->m_lPreviousCameraCell)) f->m_ucBoundsDirty = 1;
        f->m_lPreviousCameraCell = int32_t(f->m_ulCameraCell);
    }

    // 2. The objects that may bend the vegetation.
    VgtUpdateCollectCandidates(pstWorld, f);

    // 3. The cells near the camera.
    VgtUpdateRange range{};
    // The walks below index the cells by row and column without a bounds check, so the array must
    // match the grid exactly. The product is taken in 64 bits so that it cannot wrap into a false
    // match.
    const bool any = f->m_stCells.m_ulCount == uint64_t(f->m_ulColumns) * f->m_ulRows && VgtUpdateCellRange(f, &range);
    // Kept in a local because both the cell walk and the registration further down must act on the
    // same answer.
    const bool dirty = f->m_ucBoundsDirty != 0;
    if (dirty) GEO_fn_vResetBox(&f->m_stBounds);
    for (uint32_t k = 0; k < f->m_stLayers.m_ulCount; ++k) {
        VGT_st_Layer* l = *BAS_fn_pGetElement(&f->m_stLayers, k);
        std::memset(l->m_auwCounters, 0, sizeof(l->m_auwCounters));
        BAS_fn_vClearArray(&l->m_stDrawList);
        BAS_fn_vClearArray(&l->m_stInteractors);
        GRO_fn_vClearBandCells(l->m_pstBatch);
    }
    const float farSquared = far * far;
    for (uint32_t row = range.firstRow; any && row <= range.lastRow; ++row) {
        for (uint32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            VGT_st_Cell* cell = *BAS_fn_pGetElement(&f->m_stCells, row * f->m_ulColumns + column);
            if (!cell || cell->m_ucDisabled) continue;
            // Merged before the view test, so the box covers the enabled cells in range whichever
            // way the camera faces, and stays valid when it merely turns.
            if (dirty) GEO_fn_vMergeBox(&f->m_stBounds, &cell->m_stBox);
            if (!GFX_fn_bViewFrustumTest(view, &cell->m_stBox)) continue;
            const float d = GEO_fn_fSqDistanceToBox(&camera, &cell->m_stBox);
            for (uint32_t k = 0; k < f->m_stLayers.m_ulCount; ++k) {
                VGT_st_Layer* l = *BAS_fn_pGetElement(&f->m_stLayers, k);
                // The far limit; the world's environment carries no fog values yet,
                // so the fog limit lets every distance through.
                const bool near = !f->m_ucFarLimit || d <= farSquared;
                // Large layers with graphic data are exempt from the far limit; their own level 3
                // cap still applies in VGT_fn_vLayerDistances.
                const bool considered = (l->m_pstGraphicData && VGT_fn_bIsLayerLarge(l)) || near;
                float distances[4];
                VGT_fn_vLayerDistances(f, l, distances);
                const uint8_t level = considered ? VGT_fn_ucDetailLevel(distances, d) : VGT_k_NoLevel;
                // Written even when there is no level, so that a cell in view does not keep an old
                // level after moving out of reach.
                if (k < cell->m_ulLayerCount) cell->pstSlots()[k].ucLevel = level;
                if (level == VGT_k_NoLevel) continue;
                ++l->m_auwCounters[level];
                BAS_fn_ulPushValue(&l->m_stDrawList, &cell);
                // The level is the batch's distance band.
                if (l->m_pstBatch) BAS_fn_ulPushValue(&l->m_pstBatch->m_astBandCells[level], &cell);
            }
        }
    }
    // While the camera stays in one cell and nothing else marks the box dirty, the earlier box and
    // registrations are reused. This second walk registers cells in range whether or not they are
    // in view.
    if (dirty && f->m_pstGraphicObject) {
        f->m_pstGraphicObject->m_stBounds = f->m_stBounds;
        GRO_fn_vClearCells(f->m_pstGraphicObject);
        for (uint32_t row = range.firstRow; any && row <= range.lastRow; ++row)
            for (uint32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
                VGT_st_Cell* cell = *BAS_fn_pGetElement(&f->m_stCells, row * f->m_ulColumns + column);
                if (cell && !cell->m_ucDisabled) GRO_fn_vRegisterCell(f->m_pstGraphicObject, cell);
            }
    }

    // 4. The interactors, nearest first.
    VgtUpdateInteractors(f, view, &camera);
    // Cleared only at the end, after the box and the registrations have been rebuilt.
    f->m_ucBoundsDirty = 0;
    f->m_ucBoundsChanged = 1;
    // The band lists changed: the copy task refills the instance buffers.
    if (f->m_pstGraphicObject) f->m_pstGraphicObject->m_ucUpdate = 1;
}

void VGT_fn_vUpdateFieldVertices(VGT_st_Field* pstField) {
    if (!pstField) return;
    GRO_st_VegetationObject* g = pstField->m_pstGraphicObject;
    // Either flag is enough to run. Both are cleared after the swap, so a second call does nothing
    // until one of them is set again.
    if (!pstField->m_ucBoundsChanged && !(g && g->m_ucUpdate)) return;
    GRO_fn_vSwapDynamicBuffers(g);
    if (g) g->m_ucUpdate = 0;
    pstField->m_ucBoundsChanged = 0;
}
