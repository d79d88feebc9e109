/*
 * Turns box-shaped collision primitives into holes in the navigation contours of nearby networks.
 * Switching an object on builds its footprint once, searches its overlaps for network anchors,
 * files an entry with each network that passes and queues a rebuild; switching it off works back
 * through the networks noted then. The cut is a separate step: it places a footprint with a
 * matrix, walks its edges, follows the set's boundary where an edge leaves the outline, and adds
 * the closed walk to the set as one more contour.
 */
#include "engine/simulation/navigation/detail/NAV_Obstacles.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

constexpr float k_ObstacleHalfRoot = 0.70710678f;
// A crossing this close (in x and y) to the point before it makes the cut fail.
constexpr float k_ObstacleCutNear = 0.01f;
// Scales the corner normals for the second and last attempt at a cut.
constexpr float k_ObstacleRetryPush = 0.02f;

MATH_st_Vector ObstacleApply(const MATH_st_Matrix& m, const MATH_st_Vector& p) {
    return {p.x * m.X.x + p.y * m.Y.x + p.z * m.Z.x + m.T.x, p.x * m.X.y + p.y * m.Y.y + p.z * m.Z.y + m.T.y,
            p.x * m.X.z + p.y * m.Y.z + p.z * m.Z.z + m.T.z};
}

// Directions take no translation. The length is not restored, so a scale in the matrix carries
// over into the normal.
MATH_st_Vector ObstacleRotate2D(const MATH_st_Matrix& m, const MATH_st_Vector& v) {
    return {v.x * m.X.x + v.y * m.Y.x, v.x * m.X.y + v.y * m.Y.y, 0.0f};
}

float ObstacleSq2D(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

bool ObstacleInBox(const OBJ_cl_GameObject* anchor, const MATH_st_Vector& p, float grow) {
    if (!(anchor->m_ulIdentity & OBJ_k_Id_WorldBox) || !anchor->m_pstBoundingVolume) return true;
    const GEO_st_Box& b = anchor->m_pstBoundingVolume->stWorldBox;
    return p.x >= b.stMin.x - grow && p.y >= b.stMin.y - grow && p.z >= b.stMin.z - grow && p.x <= b.stMax.x + grow &&
           p.y <= b.stMax.y + grow && p.z <= b.stMax.z + grow;
}

const COL_st_Primitive* ObstaclePrimitiveOf(OBJ_cl_GameObject* o, uint32_t index) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended || !o->m_pstExtended->pstShapeSet) return nullptr;
    return PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, index);
}

}  // namespace

// Takes the largest extent over three axes. A plain box stores two opposite corners, so one from
// (0, 0, 0) to (4, 2, 1) gives 4. Null and kinds other than the two boxes give 0, which leaves the
// anchor test unwidened.
float NAV_fn_fGetObstacleRadius(const COL_st_Primitive* p) {
    if (!p) return 0.0f;
    const float* g = p->m_afGeometry;
    float a = g[0], b = g[1], c = g[2];
    if (p->m_ucKind == COL_k_PrimBox) {
        a = g[3] - g[0];
        b = g[4] - g[1];
        c = g[5] - g[2];
    } else if (p->m_ucKind != COL_k_PrimOrientedBox) {
        return 0.0f;
    }
    return std::fmax(std::fabs(a), std::fmax(std::fabs(b), std::fabs(c)));
}

// Returns null for anything but the two box kinds. Otherwise the caller owns the new set, whose
// points stay in the space of the primitive until the cut applies a matrix.
NAV_st_ContourSet* NAV_fn_bMakeObstacleFootprint(const COL_st_Primitive* p) {
    if (!p || (p->m_ucKind != COL_k_PrimBox && p->m_ucKind != COL_k_PrimOrientedBox)) return nullptr;
    const float* g = p->m_afGeometry;
    // Clockwise seen from above: the footprint is a hole in the walkable area.
    const float sx[4] = {-1, -1, 1, 1}, sy[4] = {-1, 1, 1, -1};
    MATH_st_Vector points[4], normals[4];
    float top;
    if (p->m_ucKind == COL_k_PrimBox) {
        // A box from (2, 0) to (6, 2) has centre (4, 1) and half sizes 2 and 1, so its first
        // corner is (2, 0).
        const float cx = 0.5f * (g[0] + g[3]), cy = 0.5f * (g[1] + g[4]);
        const float hx = 0.5f * (g[3] - g[0]), hy = 0.5f * (g[4] - g[1]);
        for (int i = 0; i < 4; ++i) {
            points[i] = {cx + sx[i] * hx, cy + sy[i] * hy, g[5]};
            normals[i] = {sx[i] * k_ObstacleHalfRoot, sy[i] * k_ObstacleHalfRoot, 0.0f};
        }
        top = g[5];
    } else {
        MATH_st_Matrix m;
        std::memcpy(&m, g + 3, sizeof m);
        top = -1e30f;
        for (int i = 0; i < 4; ++i) {
            points[i] = ObstacleApply(m, {sx[i] * g[0], sy[i] * g[1], g[2]});
            normals[i] = ObstacleRotate2D(m, {sx[i] * k_ObstacleHalfRoot, sy[i] * k_ObstacleHalfRoot, 0.0f});
            // A tilted box has corners at different heights, and the band has to reach the
            // highest.
            top = std::fmax(top, points[i].z);
        }
    }
    auto* set = static_cast<NAV_st_ContourSet*>(MEM_fn_pvAlloc(sizeof(NAV_st_ContourSet)));
    NAV_fn_vInitContourSet(set, 4, 1);
    NAV_fn_vAddContour(set, points, nullptr, 4);
    for (uint32_t i = 0; i < 4; ++i) *BAS_fn_pGetElement(&set->stNormals, i) = normals[i];
    set->fBandLow = -0.5f;
    // The floor of 0.1 keeps the band from turning over: a top of 1.8 gives -0.5 to 1.8, a top of
    // -2 gives -0.5 to 0.1.
    set->fBandHigh = std::fmax(top, 0.1f);
    return set;
}

// Tries only once per nav object. A failure, a null object included, is remembered in
// m_ucNoFootprint, and a later call with another primitive changes nothing.
void NAV_fn_vCreateObstacle(NAV_st_NavObject* nav, OBJ_cl_GameObject* o, uint32_t primitive) {
    if (!nav || nav->m_pstFootprint || nav->m_ucNoFootprint) return;
    nav->m_pstFootprint = o ? NAV_fn_bMakeObstacleFootprint(ObstaclePrimitiveOf(o, primitive)) : nullptr;
    if (!nav->m_pstFootprint) nav->m_ucNoFootprint = 1;
}

// Repeating the current state does nothing, so entries are not filed twice. The flag is set before
// the footprint is attempted: an object that gets none still counts as active, with no networks to
// leave later. Entry state 1 waits to be added, 2 to be taken out.
void NAV_fn_vSetNavObjectActive(NAV_st_NavObject* nav, OBJ_cl_GameObject* o, uint8_t on, uint32_t primitive,
                                uint16_t typeMask) {
    if (!nav || !o || nav->m_ucObstacleActive == on) return;
    nav->m_ucObstacleActive = on;
    if (!on) {
        // Uses the networks noted at activation, since the overlaps may have changed by now.
        for (uint32_t i = 0; i < nav->m_stObstacleNetworks.m_ulCount; ++i) {
            NAV_st_Network* n = *BAS_fn_pGetElement(&nav->m_stObstacleNetworks, i);
            if (!n) continue;
            for (uint32_t k = 0; k < n->m_stObstacles.m_ulCount; ++k) {
                NAV_st_ObstacleEntry* e = BAS_fn_pGetElement(&n->m_stObstacles, k);
                if (e->poObject != o) continue;
                // An addition not applied yet is simply forgotten.
                if (e->ulState == 1) {
                    BAS_fn_vSwapRemoveAt(&n->m_stObstacles, k);
                } else {
                    e->ulState = 2;
                    // Its contour stops counting at once, before the rebuild takes it out.
                    NAV_st_ContourSet* merged = n->m_pstMergedSet;
                    // The index k serves both the network's obstacles and the merged set's kinds.
                    // The bound leaves out an entry that has no kind there, and the network's own
                    // set is not marked.
                    if (merged && merged != &n->m_stOwnSet && k < merged->stObstacleKinds.m_ulCount)
                        BAS_fn_pGetElement(&merged->stObstacleKinds, k)->lKind = GEO_k_ContourKindIgnored;
                }
                break;
            }
            NAV_fn_bQueueNetworkRebuild(n);
        }
        BAS_fn_vClearArray(&nav->m_stObstacleNetworks);
        return;
    }
    NAV_fn_vCreateObstacle(nav, o, primitive);
    if (!nav->m_pstFootprint) return;
    const float r = NAV_fn_fGetObstacleRadius(ObstaclePrimitiveOf(o, primitive));
    const MATH_st_Vector p = NAV_fn_stObjectPosition(o);
    const OBJ_st_Extended* e = (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
    const uint32_t overlaps = e && e->ppoOverlaps ? e->uwOverlapCount : 0;
    for (uint32_t i = 0; i < overlaps; ++i) {
        OBJ_cl_GameObject* anchor = e->ppoOverlaps[i];
        if (!anchor || anchor->m_ucKind != OBJ_k_Kind_NetworkElement) continue;
        NAV_st_Navshape* s = NAV_fn_poGetObjectNavshape(anchor);
        // A navshape is accepted only through the object it names as its anchor, so another
        // element leading to it adds no second entry.
        if (!s || NAV_fn_poGetAnchorObject(s) != anchor || !(s->m_uwTypeMask & typeMask)) continue;
        NAV_st_Network* n = NAV_fn_pstGetNavshapeNetwork(s);
        if (!n || !ObstacleInBox(anchor, p, r)) continue;
        // The two pushes belong together: switching off finds the network through the second list
        // and the object through the first.
        NAV_fn_pPushValue<NAV_k_Bytes8>(&n->m_stObstacles, NAV_st_ObstacleEntry{1, o});
        NAV_fn_pPushValue<NAV_k_Bytes4>(&nav->m_stObstacleNetworks, n);
        NAV_fn_bQueueNetworkRebuild(n);
    }
}

// Gives identity without an object or transform, the full matrix when there is one, else a pure
// shift to the position.
MATH_st_Matrix NAV_fn_stFootprintTransform(OBJ_cl_GameObject* o) {
    MATH_st_Matrix m;
    MATH_fn_vSetIdentity(&m);
    if (!o || !o->m_pvTransform) return m;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return *OBJ_fn_pstMatrix(o);
    m.T = *OBJ_fn_pstPositionVector(o);
    return m;
}

// ---- The footprint cut ------------------------------------------------------------------------------

namespace {

// Working state of one cut. It owns nothing: the set, the placed corners and the output list
// belong to the caller.
struct ObstacleCut {
    const NAV_st_ContourSet* pstSet;
    GEO_st_Outline stView;
    const MATH_st_Vector* pstT;
    uint32_t ulCount;
    uint32_t ulCapacity;
    BAS_st_Array<MATH_st_Vector>* pstOut;
};

// The near test looks only at the last point and is requested for crossing and boundary points,
// not for footprint corners.
bool ObstacleCutAppend(ObstacleCut& c, const MATH_st_Vector& p, bool checkNear) {
    const uint32_t n = c.pstOut->m_ulCount;
    if (checkNear && n) {
        const MATH_st_Vector& last = *BAS_fn_pGetElement(c.pstOut, n - 1);
        if (ObstacleSq2D(p, last) < k_ObstacleCutNear * k_ObstacleCutNear) return false;
    }
    if (n >= c.ulCapacity) return false;
    NAV_fn_pPushValue<NAV_k_Bytes12>(c.pstOut, p);
    return true;
}

// The first crossing along from -> to with an edge of T other than `skip`;
// its edge, -1 when none.
int32_t ObstacleCrossT(const ObstacleCut& c, const MATH_st_Vector& from, const MATH_st_Vector& to, uint32_t skip,
                       MATH_st_Vector* at) {
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (uint32_t j = 0; j < c.ulCount; ++j) {
        // The walk has just left along this edge, and its crossing would be found again at
        // distance 0.
        if (j == skip) continue;
        MATH_st_Vector x;
        if (!GEO_fn_bSegmentsIntersect2D(&c.pstT[j], &c.pstT[(j + 1) % c.ulCount], &from, &to, &x)) continue;
        const float d = ObstacleSq2D(x, from);
        if (best < 0 || d < bestDistance) {
            best = int32_t(j);
            bestDistance = d;
            *at = x;
        }
    }
    return best;
}

// Starts at a footprint corner inside the set and replaces each stretch outside with boundary
// points. With corners 2 and 3 of four outside, 0 and 1 are kept, edge 1-2 hits the outline, and
// the boundary is followed until it crosses edge 3-0; the next corner is the start, so the loop
// closes. On false the output may be half filled and must not be used.
bool ObstacleCutOnce(ObstacleCut& c) {
    uint32_t start = c.ulCount;
    for (uint32_t i = 0; i < c.ulCount; ++i)
        if (GEO_fn_bPointInOutline2D(&c.stView, &c.pstT[i])) {
            start = i;
            break;
        }
    if (start == c.ulCount) return false;
    BAS_fn_vClearArray(c.pstOut);
    ObstacleCutAppend(c, c.pstT[start], false);
    uint32_t k = start;
    // Every T edge is walked once, and every boundary point is passed at most
    // once per crossing: the walk ends.
    for (uint32_t steps = 0; steps <= c.ulCount; ++steps) {
        const uint32_t next = (k + 1) % c.ulCount;
        const MATH_st_Vector& a = c.pstT[k];
        const MATH_st_Vector& b = c.pstT[next];
        MATH_st_Vector x;
        int32_t edgeStart = -1, edgeEnd = -1;
        if (!GEO_fn_bSegmentHitsOutline2D(&c.stView, &a, &b, &x, &edgeStart, &edgeEnd)) {
            // The start corner already heads the list; adding it again would double it.
            if (next == start) return true;
            if (!ObstacleCutAppend(c, b, false)) return false;
            k = next;
            continue;
        }
        const float len = std::sqrt(ObstacleSq2D(a, b));
        // Must precede the next step: 0.01 back from so near a crossing would pass behind corner
        // a, and a length of 0 would be divided by.
        if (ObstacleSq2D(x, a) < k_ObstacleCutNear * k_ObstacleCutNear || len <= 0.0f) return false;
        // Stops 0.01 short so that the hole does not touch the boundary: on (0, 0) to (4, 0) with
        // a crossing at x = 3, the point is (2.99, 0).
        const MATH_st_Vector back{x.x - k_ObstacleCutNear * (b.x - a.x) / len, x.y - k_ObstacleCutNear * (b.y - a.y) / len,
                                  x.z - k_ObstacleCutNear * (b.z - a.z) / len};
        if (!ObstacleCutAppend(c, back, true)) return false;
        // Along the boundary backwards from the crossing until it crosses T.
        const uint32_t points = c.pstSet->stPoints.m_ulCount;
        uint32_t at = uint32_t(edgeStart);
        MATH_st_Vector from = x;
        int32_t enter = -1;
        MATH_st_Vector y;
        for (uint32_t walked = 0; walked <= points && enter < 0; ++walked) {
            // Also catches an edgeStart still at -1, which becomes the largest unsigned value.
            if (at >= points) return false;
            const MATH_st_Vector& corner = *BAS_fn_pGetElement(&c.pstSet->stPoints, at);
            enter = ObstacleCrossT(c, from, corner, k, &y);
            if (enter >= 0) break;
            MATH_st_Vector normal = at < c.pstSet->stNormals.m_ulCount ? *BAS_fn_pGetElement(&c.pstSet->stNormals, at)
                                                                        : MATH_st_Vector{0, 0, 0};
            const float nl = std::sqrt(normal.x * normal.x + normal.y * normal.y);
            // Shifts the corner by 0.01: a normal of length 2 gets step 0.005. Below length 0.02
            // half the normal is taken, so a missing normal gives no shift.
            const float step = nl < 2.0f * k_ObstacleCutNear ? 0.5f : (nl > 0.0f ? k_ObstacleCutNear / nl : 0.0f);
            const MATH_st_Vector moved{corner.x + step * normal.x, corner.y + step * normal.y, corner.z};
            if (!ObstacleCutAppend(c, moved, true)) return false;
            from = corner;
            at = NAV_fn_ulPreviousInContour(c.pstSet, at);
            if (at == 0xFFFF) return false;
        }
        if (enter < 0) return false;
        // The re-entry, moved along the boundary back into the footprint.
        const float bl = std::sqrt(ObstacleSq2D(from, y));
        const MATH_st_Vector inside =
            bl > 0.0f ? MATH_st_Vector{y.x + k_ObstacleCutNear * (from.x - y.x) / bl,
                                       y.y + k_ObstacleCutNear * (from.y - y.y) / bl, y.z}
                      : y;
        if (!ObstacleCutAppend(c, inside, true)) return false;
        // Footprint corners between the edge left and the edge re-entered are passed over, as
        // boundary points have taken their place.
        const uint32_t after = (uint32_t(enter) + 1) % c.ulCount;
        if (after == start) return true;
        if (!ObstacleCutAppend(c, c.pstT[after], false)) return false;
        k = after;
    }
    return false;
}

}  // namespace

// Uses only the first contour of f and needs a valid m. True means a contour was added; on false s
// is unchanged, be it for bad input, a footprint already present or a failed cut.
bool NAV_fn_bCutFootprint(NAV_st_ContourSet* s, const NAV_st_ContourSet* f, const MATH_st_Matrix* m) {
    if (!s || !f || !f->stContourSizes.m_ulCount) return false;
    const uint32_t count = *BAS_fn_pGetElement(&f->stContourSizes, 0);
    if (count < 3 || count > f->stPoints.m_ulCount) return false;
    auto* t = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(count * uint32_t(sizeof(MATH_st_Vector))));
    auto* normals = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(count * uint32_t(sizeof(MATH_st_Vector))));
    for (uint32_t i = 0; i < count; ++i) {
        t[i] = ObstacleApply(*m, *BAS_fn_pGetElement(&f->stPoints, i));
        normals[i] = i < f->stNormals.m_ulCount ? ObstacleRotate2D(*m, *BAS_fn_pGetElement(&f->stNormals, i))
                                                : MATH_st_Vector{0, 0, 0};
    }
    bool ok = true;
    // Already there: every point has a point of the set within 0.01.
    if (s->stPoints.m_ulCount) {
        // Stops a repeated cut from adding the same hole twice. Height is not compared.
        bool all = true;
        for (uint32_t i = 0; i < count && all; ++i) {
            bool near = false;
            for (uint32_t k = 0; k < s->stPoints.m_ulCount && !near; ++k) {
                const MATH_st_Vector& q = *BAS_fn_pGetElement(&s->stPoints, k);
                near = std::fabs(q.x - t[i].x) <= k_ObstacleCutNear && std::fabs(q.y - t[i].y) <= k_ObstacleCutNear;
            }
            all = near;
        }
        ok = !all;
    }
    BAS_st_Array<MATH_st_Vector> out{};
    if (ok) {
        ObstacleCut c{s, NAV_fn_stContourSetView(s), t, count, s->stContourSizes.m_ulCount + 1 + count, &out};
        NAV_fn_vReserveArray<NAV_k_Bytes12>(&out, c.ulCapacity);
        ok = c.stView.uwContourCount && ObstacleCutOnce(c);
        if (!ok && c.stView.uwContourCount) {
            // Moving the corners shifts the crossings, which can clear one that fell too near a
            // corner. Only the scratch copy moves: (2, 0) with normal (-0.707, -0.707) becomes
            // about (1.986, -0.014).
            for (uint32_t i = 0; i < count; ++i) {
                t[i].x += k_ObstacleRetryPush * normals[i].x;
                t[i].y += k_ObstacleRetryPush * normals[i].y;
            }
            ok = ObstacleCutOnce(c);
        }
    }
    if (ok && out.m_ulCount >= 3) {
        // Has to be read before the contour is added, as that changes the counts.
        const bool withEntries = s->stEntries.m_ulCount == s->stPoints.m_ulCount;
        NAV_fn_vAddContour(s, BAS_fn_pGetData(&out), nullptr, out.m_ulCount);
        // The set's entries stay one per point only when it had them.
        if (!withEntries) BAS_fn_vSetCount(&s->stEntries, s->stEntries.m_ulCount - out.m_ulCount);
    } else {
        ok = false;
    }
    // Each path since the allocations comes through here; an early return above would leak them.
    BAS_fn_vFreeArray(&out);
    MEM_fn_vFree(t);
    MEM_fn_vFree(normals);
    return ok;
}
