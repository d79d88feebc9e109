/*
 * Keeps a set of closed contours as flat parallel arrays: points, normals, tags and entries run on
 * from contour to contour, and a list of sizes tells where each contour ends. Adding a contour
 * appends to all of these and then rebuilds the bounds. Geometry code reads the set through a view
 * that borrows the arrays, and index lookups walk the sizes to find the contour of a point.
 * Because contours are found by summing sizes, the order of sizes must match the order of points.
 */
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"

// Zeroing makes every array empty without freeing anything, so a set that still holds arrays must
// be released first. The two counts only reserve room; the set starts with no points and no
// contours.
void NAV_fn_vInitContourSet(NAV_st_ContourSet* s, uint32_t points, uint32_t contours) {
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->fBandLow = -0.5f;
    s->fBandHigh = 2.0f;
    if (points) {
        NAV_fn_vReserveArray<NAV_k_Bytes12>(&s->stPoints, points);
        NAV_fn_vReserveArray<NAV_k_Bytes12>(&s->stNormals, points);
        NAV_fn_vReserveArray<NAV_k_Bytes2>(&s->stPointTags, points);
        NAV_fn_vReserveArray<NAV_k_Bytes8>(&s->stEntries, points);
    }
    if (contours) {
        NAV_fn_vReserveArray<NAV_k_Bytes2>(&s->stContourSizes, contours);
        NAV_fn_vReserveArray<NAV_k_Bytes12>(&s->stBounds, contours);
    }
}

// Frees the arrays but neither the set record itself nor the obstacle view it points to.
void NAV_fn_vReleaseContourSet(NAV_st_ContourSet* s) {
    if (!s) return;
    BAS_fn_vFreeArray(&s->stPoints);
    BAS_fn_vFreeArray(&s->stContourSizes);
    BAS_fn_vFreeArray(&s->stContourTags);
    BAS_fn_vFreeArray(&s->stNormals);
    BAS_fn_vFreeArray(&s->stPointTags);
    BAS_fn_vFreeArray(&s->stBounds);
    BAS_fn_vFreeArray(&s->stEntries);
    BAS_fn_vFreeArray(&s->stObstacleKinds);
}

namespace {
// The direction from a to b turned a quarter turn counter-clockwise, at unit length: (0,0) to
// (2,0) gives (0,1). Coincident points give a zero vector instead of a division by zero.
MATH_st_Vector UnitNormal(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    return l > 0.0f ? MATH_st_Vector{-dy / l, dx / l, 0.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}
}  // namespace

void NAV_fn_vAddContour(NAV_st_ContourSet* s, const MATH_st_Vector* points, const NAV_st_OutlineEntry* entries,
                        uint32_t count) {
    // Sizes are stored in 16 bits, so a longer contour is refused whole, before anything is
    // pushed.
    if (count == 0 || count > 0xFFFF) return;
    for (uint32_t i = 0; i < count; ++i) {
        NAV_fn_pPushValue<NAV_k_Bytes12>(&s->stPoints, points[i]);
        // Without entries from the caller, each point gets value 0 and the crossing kind, which
        // the link jobs skip.
        NAV_fn_pPushValue<NAV_k_Bytes8>(&s->stEntries, entries ? entries[i] : NAV_st_OutlineEntry{0, NAV_k_EntryCrossing});
        // The point's normal: the blend of the normals of its two edges.
        const MATH_st_Vector& p = points[(i + count - 1) % count];
        const MATH_st_Vector& n = points[(i + 1) % count];
        const MATH_st_Vector a = UnitNormal(p, points[i]);
        const MATH_st_Vector b = UnitNormal(points[i], n);
        MATH_st_Vector m{a.x + b.x, a.y + b.y, 0.0f};
        const float l = std::sqrt(m.x * m.x + m.y * m.y);
        // An edge along +x followed by one along +y has normals (0,1) and (-1,0), which sum to
        // (-1,1) and scale to about (-0.71,0.71). Opposite normals cancel, as in a contour of two
        // points, and the zero vector is kept.
        if (l > 0.0f) m = {m.x / l, m.y / l, 0.0f};
        NAV_fn_pPushValue<NAV_k_Bytes12>(&s->stNormals, m);
        NAV_fn_pPushValue<NAV_k_Bytes2>(&s->stPointTags, uint16_t{0});
    }
    NAV_fn_pPushValue<NAV_k_Bytes2>(&s->stContourSizes, static_cast<uint16_t>(count));
    // Bounds are rebuilt for the whole set, not just for the new contour, so the cost of each add
    // grows with the points already held.
    NAV_fn_vComputeContourBounds(s);
}

// Each bound holds the centre of the contour's box in x and y and the squared half diagonal in z.
// A box from (0,0) to (4,2) gives (2,1,5).
void NAV_fn_vComputeContourBounds(NAV_st_ContourSet* s) {
    BAS_fn_vClearArray(&s->stBounds);
    const uint32_t contours = s->stContourSizes.m_ulCount;
    if (contours == 0) {
        // An empty set still gets one zero bound, so the bounds array has an item even without
        // contours.
        NAV_fn_pPushValue<NAV_k_Bytes12>(&s->stBounds, MATH_st_Vector{0.0f, 0.0f, 0.0f});
        return;
    }
    uint32_t first = 0;
    for (uint32_t c = 0; c < contours; ++c) {
        const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, c);
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (uint32_t i = 0; i < size && first + i < s->stPoints.m_ulCount; ++i) {
            const MATH_st_Vector& p = *BAS_fn_pGetElement(&s->stPoints, first + i);
            // The first point seeds all four extents; otherwise the zero start values would pull
            // the box towards the origin.
            if (i == 0 || p.x < minX) minX = p.x;
            if (i == 0 || p.y < minY) minY = p.y;
            if (i == 0 || p.x > maxX) maxX = p.x;
            if (i == 0 || p.y > maxY) maxY = p.y;
        }
        const float cx = minX + 0.5f * (maxX - minX), cy = minY + 0.5f * (maxY - minY);
        NAV_fn_pPushValue<NAV_k_Bytes12>(&s->stBounds,
                                         MATH_st_Vector{cx, cy, (cx - minX) * (cx - minX) + (cy - minY) * (cy - minY)});
        first += size;
    }
}

// The view points into the set's arrays and copies nothing, so it must not be used after they are
// grown, relocated or freed. A null set gives an empty view.
GEO_st_Outline NAV_fn_stContourSetView(const NAV_st_ContourSet* s, uint32_t contours) {
    GEO_st_Outline o{};
    if (!s) return o;
    uint32_t count = s->stContourSizes.m_ulCount < contours ? s->stContourSizes.m_ulCount : contours;
    // Only whole contours whose points are present.
    uint32_t points = 0, kept = 0;
    for (; kept < count && kept < 0xFFFF; ++kept) {
        const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, kept);
        if (points + size > s->stPoints.m_ulCount) break;
        points += size;
    }
    o.uwContourCount = static_cast<uint16_t>(kept);
    o.uwPointCount = static_cast<uint16_t>(points > 0xFFFF ? 0xFFFF : points);
    o.pstPoints = BAS_fn_pGetData(&s->stPoints);
    o.puwContourCounts = BAS_fn_pGetData(&s->stContourSizes);
    // Normals are handed out only when there is one for every kept point; otherwise the view
    // carries none.
    o.pstVertexDirections = s->stNormals.m_ulCount >= points ? BAS_fn_pGetData(&s->stNormals) : nullptr;
    if (s->stObstacleKinds.m_ulCount) {
        o.pstContourKinds = BAS_fn_pGetData(&s->stObstacleKinds);
        o.ulFirstKindedContour = s->ulObstacleViewCount;
    }
    return o;
}

// With sizes 4 and 3, index 5 lies past the first contour and gives contour 1, first 4, last 6,
// size 3. An index past the last contour gives 0xFFFF in all fields.
NAV_st_IndexGroup NAV_fn_stLocateIndexInGroups(const NAV_st_ContourSet* s, uint32_t index) {
    uint32_t first = 0;
    if (s)
        for (uint32_t c = 0; c < s->stContourSizes.m_ulCount; ++c) {
            const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, c);
            if (index < first + size) return {c, first, first + size - 1, size};
            first += size;
        }
    return {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
}

// Wraps within the contour: with sizes 4 and 3, the point after 6 is 4, not 7.
uint32_t NAV_fn_ulNextInContour(const NAV_st_ContourSet* s, uint32_t index) {
    const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(s, index);
    if (g.ulContour == 0xFFFF) return 0xFFFF;
    return index == g.ulLast ? g.ulFirst : index + 1;
}

// The mirror of the step forward: with sizes 4 and 3, the point before 4 is 6.
uint32_t NAV_fn_ulPreviousInContour(const NAV_st_ContourSet* s, uint32_t index) {
    const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(s, index);
    if (g.ulContour == 0xFFFF) return 0xFFFF;
    return index == g.ulFirst ? g.ulLast : index - 1;
}

void NAV_fn_vRelocateContourSet(NAV_st_ContourSet* s) {
    BAS_fn_vRelocateArrayData(&s->stPoints);
    BAS_fn_vRelocateArrayData(&s->stContourSizes);
    BAS_fn_vRelocateArrayData(&s->stContourTags);
    BAS_fn_vRelocateArrayData(&s->stNormals);
    BAS_fn_vRelocateArrayData(&s->stPointTags);
    BAS_fn_vRelocateArrayData(&s->stBounds);
    // This array's data pointer must be relocated before the loop below reads the entries through
    // it.
    BAS_fn_vRelocateArrayData(&s->stEntries);
    BAS_fn_vRelocateArrayData(&s->stObstacleKinds);
    // The entries' corner values point into the corner arrays of navshapes.
    for (uint32_t i = 0; i < s->stEntries.m_ulCount; ++i) {
        NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&s->stEntries, i);
        // Values up to 8192 are not treated as pointers and stay as they are. Larger ones go
        // through a local pointer, since the relocation call takes a pointer's address.
        if (e->ulValue > 8192u) {
            void* p = reinterpret_cast<void*>(e->ulValue);
            MEM_fn_vRelocatePointer(&p);
            e->ulValue = reinterpret_cast<uintptr_t>(p);
        }
    }
    if (reinterpret_cast<uintptr_t>(s->pstObstacleView) > 8192u) MEM_fn_vRelocate(s->pstObstacleView);
}
