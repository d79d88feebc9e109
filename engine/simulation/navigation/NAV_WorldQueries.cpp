// Navigation steps that reach game objects and the current world's tables,
// and the network queries of the current world. The object and world
// modules sit above navigation: their operations come through
// NAV_st_WorldServices, their records through the bottom record headers.
#include "engine/simulation/navigation/detail/NAV_WorldQueries.h"

#include <cmath>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

// The longest step passed to a nav object: a frame delta of 0.5 is handed on as 0.2.
constexpr float kMaxNavTimeStep = 0.2f;

// The service pointer is called unchecked, so the table must be filled before any query. The
// callers test the world itself for null.
WOR_cl_World* CurrentWorld() {
    return NAV_g_stWorldServices.m_pfnCurrentWorld();
}

const GEO_st_Box* ObjectBox(OBJ_cl_GameObject* o, bool fromSafeData) {
    return NAV_g_stWorldServices.m_pfnGetObjectBox(o, fromSafeData);
}

bool IsLive(const void* entry) { return entry && !WOR_fn_bIsHole(entry); }

// fn cannot end the walk: a return inside it only skips that navshape, so a search that is done
// must say so itself on the later calls.
template <class Fn> void ForEachNavshape(WOR_cl_World* world, Fn fn) {
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i)
        if (IsLive(t->m_ppvData[i])) fn(static_cast<NAV_st_Navshape*>(t->m_ppvData[i]));
}

// The result points into the object's own data. The transform is tested first, and an object
// without one has no position.
const MATH_st_Vector* ObjectPosition(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return nullptr;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return &OBJ_fn_pstMatrix(o)->T;
    return OBJ_fn_pstPositionVector(o);
}

// At least one type bit must be shared with the mask, so a mask of 0 matches nothing.
bool NetworkOwner(const NAV_st_Navshape* n, uint16_t mask) {
    return (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && !(n->m_uwFlags & NAV_k_NavshapeRefersToOther) &&
           (n->m_uwTypeMask & mask) != 0;
}

}  // namespace

// ---- Navigation steps on objects -----------------------------------------------------------------

void NAV_fn_vActivateElementEndObjects(NAV_st_Navshape* navshape) {
    // The test for an empty list also protects the index count - 1 below, which would wrap round
    // at 0.
    if (!navshape || (navshape->m_uwFlags & 0x1) || navshape->m_stElements.m_ulCount == 0) return;
    const uint32_t count = navshape->m_stElements.m_ulCount;
    OBJ_cl_GameObject* ends[2] = {BAS_fn_pGetElement(&navshape->m_stElements, 0)->poAnchor,
                                  BAS_fn_pGetElement(&navshape->m_stElements, count - 1)->poAnchor};
    for (uint32_t i = 0; i < 2; ++i) {
        OBJ_cl_GameObject* o = ends[i];
        // Both ends can be the same object, as with a single element; it is then treated once.
        if (!o || (i == 1 && o == ends[0])) continue;
        // Read before the flags change, because the object table is told the status the object had
        // until now.
        const uint16_t previous = o->m_uwStatus;
        const NAV_st_WorldServices& s = NAV_g_stWorldServices;
        s.m_pfnChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_NavObject);
        // Clears the bits 0x80, 0x40, 0x20 and 0x08 and leaves the other status bits alone.
        s.m_pfnChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~0x00E8));
        WOR_cl_World* world = CurrentWorld();
        if (world) s.m_pfnChangeObjectTableState(world, o, previous, 0);
        s.m_pfnSetAutoDistanceClasses(o);
    }
}

void NAV_fn_vUpdateNavObjects(WOR_cl_World* world) {
    // The navigating group of the object-table update, which runs before this task.
    if (!world || !world->m_stCategoryBuckets.ppoBlock) return;
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    // Without a timer the step is 0, and the objects are still updated.
    float step = TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f;
    if (step > kMaxNavTimeStep) step = kMaxNavTimeStep;
    for (uint32_t i = 0; i < b.aulCount[WOR_k_CatNavigation]; ++i) {
        // A group is a run within one shared block: start 40 with count 3 covers entries 40 to 42.
        OBJ_cl_GameObject* o = b.ppoBlock[b.aulStart[WOR_k_CatNavigation] + i];
        // The nav object hangs off the extended record, so both identity bits and both pointers
        // are checked before it is reached.
        const OBJ_fl_Identity both = OBJ_k_Id_NavObject | OBJ_k_Id_Extended;
        if ((o->m_ulIdentity & both) != both || !o->m_pstExtended || !o->m_pstExtended->pstNavObject) continue;
        NAV_fn_vUpdateNavObject(o->m_pstExtended->pstNavObject, o, step);
    }
}

// ---- Queries ---------------------------------------------------------------------------------------

namespace {

// Looks for the network owner whose shape contains the point. The first element's object supplies
// a box that rejects far navshapes before the shape test; a navshape without that object or box is
// passed over.
NAV_st_Navshape* FindAt(const MATH_st_Vector* p, uint16_t mask, bool exact, uint8_t firstMatch) {
    WOR_cl_World* world = CurrentWorld();
    if (!world || !p) return nullptr;
    NAV_st_Navshape* result = nullptr;
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        if (!IsLive(t->m_ppvData[i])) continue;
        NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(t->m_ppvData[i]);
        if (!NetworkOwner(n, mask)) continue;
        OBJ_cl_GameObject* anchor = NAV_fn_poFirstElementObject(n);
        if (!anchor) continue;
        const GEO_st_Box* box = ObjectBox(anchor, false);
        if (!box || p->x < box->stMin.x || p->y < box->stMin.y || p->z < box->stMin.z || p->x > box->stMax.x ||
            p->y > box->stMax.y || p->z > box->stMax.z)
            continue;
        const bool in = exact ? NAV_fn_bInShapeExact(n, p, firstMatch) : NAV_fn_bInShape(n, p);
        if (!in) continue;
        // The early end applies to the exact test alone; the other one goes through the whole
        // table.
        if (exact && firstMatch) return n;
        if (!result) {
            result = n;
            continue;
        }
        // Several shapes can contain the point. If A was found first, B replaces it only when B's
        // anchor object lies in the band of A's network; otherwise, or when B's anchor has no
        // position, A stays.
        const MATH_st_Vector* at = ObjectPosition(anchor);
        if (at && NAV_fn_bIsPointInBand(NAV_fn_pstGetNavshapeNetwork(result), at)) result = n;
    }
    return result;
}

}  // namespace

NAV_st_Navshape* NAV_fn_poFindNetworkAtPosition(const MATH_st_Vector* position, uint16_t mask, uint8_t firstMatch) {
    return FindAt(position, mask, true, firstMatch);
}

NAV_st_Navshape* NAV_fn_poFindNetworkContaining(const MATH_st_Vector* position, uint16_t mask) {
    return FindAt(position, mask, false, 0);
}

// Finds the network with the outline edge nearest in plan and, if projected is given, a point for
// it. outFlag becomes 0 only when that point was moved off the edge by the clearance; in every
// other outcome it is 1, including when no network is found.
NAV_st_Navshape* NAV_fn_poFindNearestNetwork(const MATH_st_Vector* position, MATH_st_Vector* projected, uint16_t mask,
                                             float clearance, uint8_t* outFlag) {
    WOR_cl_World* world = CurrentWorld();
    if (outFlag) *outFlag = 1;
    if (!world || !position) return nullptr;
    GEO_st_NearestEdge nearest{};
    nearest.ulIdentifier = 0;
    // One record is carried through all networks, so that each is measured against the best edge
    // so far. The start value equals a distance of 1e8.
    nearest.fSqDistance = 1e16f;
    nearest.lEdgeStart = -1;
    nearest.lEdgeEnd = -1;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!NetworkOwner(n, mask)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network || !network->m_pstMergedSet) return;
        const GEO_st_Outline view = NAV_fn_stContourSetView(network->m_pstMergedSet);
        if (view.uwContourCount == 0 || !view.pstPoints) return;
        GEO_fn_vNearestOutlineEdge2D(&view, position, &nearest, reinterpret_cast<uintptr_t>(n));
    });
    NAV_st_Navshape* result = reinterpret_cast<NAV_st_Navshape*>(nearest.ulIdentifier);
    if (!projected || !result || nearest.lEdgeStart < 0 || nearest.lEdgeEnd < 0) return result;

    const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(result);
    const NAV_st_ContourSet* set = network->m_pstMergedSet;
    const GEO_st_Outline outline = NAV_fn_stContourSetView(set);
    const MATH_st_Vector a = outline.pstPoints[nearest.lEdgeStart];
    const MATH_st_Vector b = outline.pstPoints[nearest.lEdgeEnd];
    MATH_st_Vector q;
    GEO_fn_vClosestPointOnSegment(&a, &b, position, &q);
    *projected = q;
    // The closest point on the edge is already stored, so this return and the later early ones
    // leave projected on the outline, with outFlag at 1.
    if (!outline.pstVertexDirections) return result;
    const float qa = (q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y);
    const float ba = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    // Both terms are squared, hence the root: 1 along an edge of length 4 gives 1/16 and so 0.25.
    // An edge of no length counts as its start.
    const float t = ba > 0.0f ? std::sqrt(qa / ba) : 0.0f;
    const MATH_st_Vector& da = outline.pstVertexDirections[nearest.lEdgeStart];
    const MATH_st_Vector& db = outline.pstVertexDirections[nearest.lEdgeEnd];
    // The direction away from the edge is blended from those of its two end points, in proportion
    // to where the closest point lies.
    float nx = da.x + t * (db.x - da.x);
    float ny = da.y + t * (db.y - da.y);
    const float length = std::sqrt(nx * nx + ny * ny);
    // Opposite directions can cancel out between the end points; there is then no way to move and
    // the point stays on the edge.
    if (length <= 0.0f) return result;
    nx /= length;
    ny /= length;
    // Starts 0.01 off the edge, so that the edge being left does not itself count as a hit.
    const MATH_st_Vector from{q.x + 0.01f * nx, q.y + 0.01f * ny, q.z};
    const MATH_st_Vector to{q.x + clearance * nx, q.y + clearance * ny, q.z};
    MATH_st_Vector hit;
    int32_t s = 0, e = 0;
    // Another part of the outline lies within the clearance, so the moved point is dropped.
    if (GEO_fn_bSegmentHitsOutline2D(&outline, &from, &to, &hit, &s, &e)) return result;
    // The height comes from the asked position, held within the band: 5 in a band from 0 to 3
    // becomes 3.
    float z = position->z;
    if (z < set->fBandLow) z = set->fBandLow;
    if (z > set->fBandHigh) z = set->fBandHigh;
    *projected = {to.x, to.y, z};
    if (outFlag) *outFlag = 0;
    return result;
}

// Appends to out the merged-outline points that each matching network's range query returns for
// the position. Results already in out are kept.
void NAV_fn_vCollectNetworkPoints(const MATH_st_Vector* position, BAS_st_Array<NAV_st_NetworkPoint>* out,
                                  uint16_t mask) {
    WOR_cl_World* world = CurrentWorld();
    if (!world || !position || !out) return;
    BAS_st_Array<uint32_t> indices;
    BAS_fn_vInitArray(&indices);
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!NetworkOwner(n, mask)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        // The index array is shared by all networks; only its count is reset, and it is freed once
        // after the walk.
        indices.m_ulCount = 0;
        NAV_fn_ulRangeQuery(network, position, &indices);
        const NAV_st_ContourSet* set = network->m_pstMergedSet;
        for (uint32_t i = 0; i < indices.m_ulCount; ++i) {
            const uint32_t index = *BAS_fn_pGetElement(&indices, i);
            const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(set, index);
            if (g.ulContour == 0xFFFF) continue;
            // The point number is relative to its contour: index 14 in a contour that starts at 10
            // is point 4.
            NAV_st_NetworkPoint point{n, g.ulContour, index - g.ulFirst, *BAS_fn_pGetElement(&set->stPoints, index)};
            BAS_fn_ulPushValue(out, &point);
        }
    });
    BAS_fn_vFreeArray(&indices);
}

// The sphere is tested against the anchor's box in three dimensions, but the vertices by plan
// distance only, so a vertex of a network that passes counts whatever its height.
void NAV_fn_vCollectVerticesInSphere(const MATH_st_Vector* centre, float radius,
                                     BAS_st_Array<NAV_st_NetworkPoint>* out, uint16_t mask) {
    WOR_cl_World* world = CurrentWorld();
    // Written as a negated comparison so that a radius that is not a number is refused along with
    // negative ones.
    if (!world || !centre || !out || !(radius >= 0.0f)) return;
    const float r2 = radius * radius;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!NetworkOwner(n, mask)) return;
        const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        const NAV_st_ContourSet* set = network ? network->m_pstMergedSet : nullptr;
        const NAV_st_Navshape* first = network ? NAV_fn_poFirstListedNavshape(network) : nullptr;
        OBJ_cl_GameObject* anchor = first ? NAV_fn_poFirstElementObject(first) : nullptr;
        const GEO_st_Box* box = anchor ? ObjectBox(anchor, false) : nullptr;
        if (!set || !box) return;
        // The sphere meets the box when the box's nearest point lies within it.
        float d2 = 0.0f;
        const float c[3] = {centre->x, centre->y, centre->z};
        const float lo[3] = {box->stMin.x, box->stMin.y, box->stMin.z};
        const float hi[3] = {box->stMax.x, box->stMax.y, box->stMax.z};
        for (int k = 0; k < 3; ++k) {
            // The distance to the box along one axis: for a box from 2 to 6, a centre at 9 gives 3
            // and one at 4 gives 0.
            const float e = c[k] < lo[k] ? lo[k] - c[k] : (c[k] > hi[k] ? c[k] - hi[k] : 0.0f);
            d2 += e * e;
        }
        if (d2 > r2) return;
        uint32_t firstIndex = 0;
        for (uint32_t contour = 0; contour < set->stContourSizes.m_ulCount; ++contour) {
            const uint32_t size = *BAS_fn_pGetElement(&set->stContourSizes, contour);
            // The second bound stops the walk at the last point, should the contour sizes add up
            // to more than the point list holds.
            for (uint32_t k = 0; k < size && firstIndex + k < set->stPoints.m_ulCount; ++k) {
                const MATH_st_Vector& p = *BAS_fn_pGetElement(&set->stPoints, firstIndex + k);
                const float dx = p.x - centre->x, dy = p.y - centre->y;
                if (dx * dx + dy * dy > r2) continue;
                const NAV_st_NetworkPoint point{n, contour, k, p};
                BAS_fn_ulPushValue(out, &point);
            }
            firstIndex += size;
        }
    });
}

// The pointer is only compared, never followed, so it may be asked about even when its navshape no
// longer exists.
bool NAV_fn_bIsCurrentWorldNavshape(const NAV_st_Navshape* navshape) {
    WOR_cl_World* world = navshape ? CurrentWorld() : nullptr;
    if (!world) return false;
    bool found = false;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        // The walk cannot be broken off, so the navshapes after a match are skipped here.
        if (found) return;
        if (n == navshape) {
            found = true;
            return;
        }
        if (!(n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) || (n->m_uwFlags & NAV_k_NavshapeRefersToOther)) return;
        const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        // These navshapes are stored by value inside their network, so the address of each element
        // is what gets compared.
        const BAS_st_Array<NAV_st_Navshape>& extra = network->m_stExtraNavshapes;
        for (uint32_t i = 0; i < extra.m_ulCount && !found; ++i) found = BAS_fn_pGetElement(&extra, i) == navshape;
    });
    return found;
}

// One matching pair of mask and value is enough: type 0x6 with mask 0x3 and value 0x2 passes. A
// pair of zeros passes every type, so an unused pair needs a value outside its mask, such as mask
// 0 with value 1.
GEO_st_PointerList* NAV_fn_poCollectNetworksByType(uint16_t mask0, uint16_t value0, uint16_t mask1, uint16_t value1,
                                                   uint16_t mask2, uint16_t value2) {
    WOR_cl_World* world = CurrentWorld();
    if (!world) return nullptr;
    GEO_st_PointerList* list = nullptr;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!(n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) || (n->m_uwFlags & NAV_k_NavshapeRefersToOther)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        // Tests the network's own type, not the navshape's type mask that the other queries filter
        // by.
        const uint16_t t = network->m_uwType;
        if ((t & mask0) != value0 && (t & mask1) != value1 && (t & mask2) != value2) return;
        // Created at the first match, so null means that nothing matched or that there is no
        // world. A list that is returned is the caller's to release.
        if (!list) list = GEO_fn_pNewPointerList();
        WOR_fn_ulPushPointer(list, n);
    });
    return list;
}
