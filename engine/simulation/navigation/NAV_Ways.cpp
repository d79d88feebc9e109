/*
 * Turns a path search into a list of way points, and describes way points and outline edges to
 * callers. The builder follows parent links from the end node back to the start and writes the way
 * from front to back. The queries decode what it stored: a corner way point holds an index into
 * the network's merged contour set, which is split into a contour and a point within it. Edge
 * normals are horizontal unit vectors, taken in contour order.
 */
#include "engine/simulation/navigation/detail/NAV_Ways.h"

#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"

namespace {
constexpr uint32_t kWayPointBytes = 32;
// The single record behind NAV_fn_vGetWayPointInfo. Each call overwrites it, so a caller must copy
// what it wants to keep.
NAV_st_WayPointInfo g_stInfo;

NAV_st_WayPoint* Push(BAS_st_Array<NAV_st_WayPoint>* list) {
    NAV_st_WayPoint* w = NAV_fn_pPushRecord<kWayPointBytes>(list);
    *w = NAV_st_WayPoint{};
    return w;
}
}  // namespace

// Appends to out without clearing it. Nothing is added when the search has neither a found node
// nor an open one.
void NAV_fn_vBuildWayPoints(const NAV_st_PathSearch* s, BAS_st_Array<NAV_st_WayPoint>* out) {
    if (!s || !out) return;
    uint32_t end = s->uwFoundNode;
    // Without a found node the last open node serves as the end, which gives a way that leads only
    // part of the distance.
    if (end == NAV_k_NoNode && s->stOpen.m_ulCount) end = *BAS_fn_pGetElement(&s->stOpen, s->stOpen.m_ulCount - 1);
    if (end == NAV_k_NoNode || end >= s->stNodes.m_ulCount) return;
    uint32_t length = 0;
    // With 5 nodes a chain without a loop counts 5 at most; the bound lets the count reach 6,
    // which is how a loop is told apart.
    for (uint32_t i = end; i != NAV_k_NoNode && length <= s->stNodes.m_ulCount; i = BAS_fn_pGetElement(&s->stNodes, i)->uwParent)
        ++length;
    // A chain longer than the node list would be a loop: no way.
    if (length > s->stNodes.m_ulCount) return;
    BAS_st_Array<NAV_st_Place> places{};
    BAS_fn_vSetCount(&places, length);
    // The chain runs from end to start, so the places are filled from the back: at length 3 the
    // end goes to 2 and the start to 0.
    uint32_t k = length;
    for (uint32_t i = end; i != NAV_k_NoNode; i = BAS_fn_pGetElement(&s->stNodes, i)->uwParent)
        *BAS_fn_pGetElement(&places, --k) = BAS_fn_pGetElement(&s->stNodes, i)->stPlace;
    // A corner index that no contour contains cannot be looked up later, so the place is kept as a
    // plain point at its position. The start is left out because it is written as a plain point
    // anyway.
    for (uint32_t i = 1; i < length; ++i) {
        NAV_st_Place* p = BAS_fn_pGetElement(&places, i);
        if (p->ulKind == NAV_k_PlaceWayPoint && p->pstNetwork &&
            NAV_fn_stLocateIndexInGroups(p->pstNetwork->m_pstMergedSet, p->ulCorner).ulContour == 0xFFFF)
            p->ulKind = NAV_k_PlacePoint;
    }
    // The end node was checked above, so the length is at least 1 and this place exists.
    const NAV_st_Place* first = BAS_fn_pGetElement(&places, 0);
    NAV_st_WayPoint* w = Push(out);
    w->ulKind = NAV_k_PlacePoint;
    w->stPosition = first->stPosition;
    w->pstNavshape = NAV_fn_poFirstListedNavshape(first->pstNetwork);
    for (uint32_t i = 1; i < length; ++i) {
        const NAV_st_Place* p = BAS_fn_pGetElement(&places, i);
        if (p->ulKind == NAV_k_PlacePoint) {
            w = Push(out);
            w->ulKind = NAV_k_PlacePoint;
            w->stPosition = p->stPosition;
        } else if (p->ulKind == NAV_k_PlaceWayPoint) {
            w = Push(out);
            w->ulKind = NAV_k_PlaceWayPoint;
            w->stPosition = p->stPosition;
            w->ulCorner = p->ulCorner;
            w->pstNavshape = NAV_fn_poFirstListedNavshape(p->pstNetwork);
        } else if (p->ulKind == NAV_k_PlaceConnector) {
            NAV_st_Navshape* c = NAV_fn_poGetObjectNavshape(p->poConnector);
            if (!c) continue;
            const uint32_t count = c->m_stElements.m_ulCount & 0xFFFF;
            // The way enters the connector at the place's object. If that is the anchor object,
            // four corners are written as 0, 1, 2, 3, otherwise as 3, 2, 1, 0. The stored number
            // stays the navshape's own, so that the direction can be read from two neighbours.
            const bool forwards = NAV_fn_poGetAnchorObject(c) == p->poConnector;
            for (uint32_t j = 0; j < count; ++j) {
                const uint32_t number = forwards ? j : count - 1 - j;
                NAV_st_NavshapeCorner* corner = BAS_fn_pGetElement(&c->m_stElements, number);
                w = Push(out);
                w->ulKind = NAV_k_PlaceConnector;
                w->stPosition = NAV_fn_stCornerPosition(corner);
                // Here the field holds the corner's address, not an index, and
                // NAV_fn_vGetWayPointInfo casts it back. The navshape's corner array must not move
                // while the way is in use.
                w->ulCorner = reinterpret_cast<uintptr_t>(corner);
                w->uwCornerNumber = static_cast<uint16_t>(number);
            }
        }
    }
    BAS_fn_vFreeArray(&places);
}

namespace {

// Gives the zero vector when both components are below 1e-9, so that coinciding points do not lead
// to a division by zero.
MATH_st_Vector HorizontalUnit(float x, float y) {
    if (std::fabs(x) < 1e-9f && std::fabs(y) < 1e-9f) return {0.0f, 0.0f, 0.0f};
    const float l = std::sqrt(x * x + y * y);
    return {x / l, y / l, 0.0f};
}

}  // namespace

// Describes way point i and, where the next one has the same kind, the edge between them. The
// result is never null: a null object or an index past the end leaves ucValid at 0.
const NAV_st_WayPointInfo* NAV_fn_vGetWayPointInfo(const NAV_st_NavObject* n, uint32_t i) {
    g_stInfo = NAV_st_WayPointInfo{};
    if (!n || i >= n->m_stWayPoints.m_ulCount) return &g_stInfo;
    const NAV_st_WayPoint* w = BAS_fn_pGetElement(&n->m_stWayPoints, i);
    g_stInfo.ucValid = 1;
    g_stInfo.ucCornerWayPoint = w->ulKind == NAV_k_PlaceWayPoint;
    const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(w->pstNavshape);
    if (w->ulKind == NAV_k_PlaceWayPoint) {
        g_stInfo.pstNavshape = w->pstNavshape;
        const NAV_st_ContourSet* merged = network ? network->m_pstMergedSet : nullptr;
        const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(merged, static_cast<uint32_t>(w->ulCorner));
        const uint32_t listed = network ? network->m_stListedNavshapes.m_ulCount : 0;
        if (g.ulContour != 0xFFFF) {
            // The index becomes relative to its contour: 17 in a contour that starts at 12 is
            // point 5.
            g_stInfo.uwPoint = static_cast<uint16_t>(w->ulCorner - g.ulFirst);
            // Contours of the listed navshapes come first and the obstacles' follow: with 3
            // listed, contour 2 is navshape 2 and contour 4 is obstacle 1. Contour 0 takes this
            // branch even when nothing is listed and then ends at the null test.
            if (g.ulContour == 0 || g.ulContour < listed) {
                g_stInfo.ulElement = g.ulContour;
                const NAV_st_Navshape* e =
                    g.ulContour < listed ? *BAS_fn_pGetElement(&network->m_stListedNavshapes, g.ulContour) : nullptr;
                if (!e) {
                    g_stInfo.ucCornerWayPoint = 0;
                    return &g_stInfo;
                }
                g_stInfo.uwElementTag = e->m_uwTag;
            } else {
                const uint32_t k = g.ulContour - listed;
                if (k < network->m_stObstacles.m_ulCount) {
                    OBJ_cl_GameObject* o = BAS_fn_pGetElement(&network->m_stObstacles, k)->poObject;
                    // For an obstacle the element is the object's address, where a listed navshape
                    // gives its contour number.
                    g_stInfo.ulElement = reinterpret_cast<uintptr_t>(o);
                    if (const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(o)) g_stInfo.uwElementTag = nav->m_ucByte;
                }
            }
        }
    }
    if (i + 1 >= n->m_stWayPoints.m_ulCount) return &g_stInfo;
    const NAV_st_WayPoint* next = BAS_fn_pGetElement(&n->m_stWayPoints, i + 1);
    if (next->ulKind != w->ulKind) return &g_stInfo;
    if (w->ulKind == NAV_k_PlaceConnector) {
        const auto* a = reinterpret_cast<const NAV_st_NavshapeCorner*>(w->ulCorner);
        const auto* b = reinterpret_cast<const NAV_st_NavshapeCorner*>(next->ulCorner);
        const NAV_st_Navshape* ca = a && a->poAnchor ? NAV_fn_poGetObjectNavshape(a->poAnchor) : nullptr;
        const NAV_st_Navshape* cb = b && b->poAnchor ? NAV_fn_poGetObjectNavshape(b->poAnchor) : nullptr;
        if (ca && ca == cb) {
            g_stInfo.ucJoined = 1;
            // An edge's value sits on its lower-numbered corner, so going from 3 to 2 reads corner
            // 2, the same as going from 2 to 3.
            g_stInfo.uwJoinedValue = (w->uwCornerNumber < next->uwCornerNumber ? a : b)->uwState;
        }
    } else if (w->ulKind == NAV_k_PlaceWayPoint && network) {
        const NAV_st_ContourSet* merged = network->m_pstMergedSet;
        const uint32_t here = static_cast<uint32_t>(w->ulCorner), there = static_cast<uint32_t>(next->ulCorner);
        const bool forwards = NAV_fn_ulNextInContour(merged, here) == there;
        const bool backwards = NAV_fn_ulPreviousInContour(merged, here) == there;
        if ((forwards || backwards) && here < merged->stPoints.m_ulCount && there < merged->stPoints.m_ulCount) {
            // The two points are put in contour order whichever way the path runs, so the normal
            // points to the same side in both directions.
            const MATH_st_Vector& p = *BAS_fn_pGetElement(&merged->stPoints, forwards ? here : there);
            const MATH_st_Vector& q = *BAS_fn_pGetElement(&merged->stPoints, forwards ? there : here);
            // The normal lies to the right of the edge: from (0, 0) to (2, 0) it is (0, -1).
            g_stInfo.stNormal = HorizontalUnit(q.y - p.y, -(q.x - p.x));
            if (const NAV_st_NavshapeCorner* c = NAV_fn_pGetElementByIndex(network, here)) {
                g_stInfo.ucJoined = 1;
                g_stInfo.uwJoinedValue = c->uwState;
            }
        }
    }
    return &g_stInfo;
}

// The exit edge is the merged-set index of its start point. Values from 0xFFFD up are not taken as
// edges; they give the zero vector, as does any lookup that fails. The normal lies to the right of
// the contour's direction.
MATH_st_Vector NAV_fn_stGetExitNormal(const NAV_st_NavObject* n) {
    if (!n || !n->m_pstPreviousNavshape || n->m_uwExitEdge >= 0xFFFD) return {0.0f, 0.0f, 0.0f};
    const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n->m_pstPreviousNavshape);
    if (!network || !network->m_pstMergedSet) return {0.0f, 0.0f, 0.0f};
    const NAV_st_ContourSet* s = network->m_pstMergedSet;
    const uint32_t a = n->m_uwExitEdge, b = NAV_fn_ulNextInContour(s, a);
    if (b == 0xFFFF || a >= s->stPoints.m_ulCount || b >= s->stPoints.m_ulCount) return {0.0f, 0.0f, 0.0f};
    const MATH_st_Vector& p = *BAS_fn_pGetElement(&s->stPoints, a);
    const MATH_st_Vector& q = *BAS_fn_pGetElement(&s->stPoints, b);
    return HorizontalUnit(q.y - p.y, -(q.x - p.x));
}

// Describes the edge between two points of one element, where elements are numbered like the
// merged set's contours. The output is reset first and filled only after the last check, so a
// false return leaves ucValid unset.
bool WAY_cl_Way::GetSubnavshapeEdgeInfo(WAY_st_SubnavshapeEdgeInfo* out, NAV_st_Navshape* navshape, uint32_t element,
                                        uint32_t firstPoint, uint32_t secondPoint) {
    if (!out) return false;
    *out = WAY_st_SubnavshapeEdgeInfo{};
    const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(navshape);
    if (!network || !network->m_pstMergedSet) return false;
    const NAV_st_ContourSet* merged = network->m_pstMergedSet;
    const uint32_t listed = network->m_stListedNavshapes.m_ulCount;
    const NAV_st_Navshape* shape = nullptr;
    uintptr_t elementValue = element;
    uint16_t tag = 0;
    if (element == 0 || element < listed) {
        shape = listed ? *BAS_fn_pGetElement(&network->m_stListedNavshapes, element) : nullptr;
        if (!shape) shape = navshape;
        tag = shape->m_uwTag;
    } else {
        // An obstacle leaves shape null, so no corner is looked up for it below and the result
        // carries none.
        const uint32_t k = element - listed;
        if (k >= network->m_stObstacles.m_ulCount) return false;
        OBJ_cl_GameObject* o = BAS_fn_pGetElement(&network->m_stObstacles, k)->poObject;
        const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(o);
        if (!nav) return false;
        elementValue = reinterpret_cast<uintptr_t>(o);
        tag = nav->m_ucByte;
    }
    // The element's contour in the merged set; both points must lie in it.
    if (element >= merged->stContourSizes.m_ulCount) return false;
    // The contour starts after all earlier ones: with sizes 4, 6 and 5, element 2 starts at 10 and
    // its point 3 is index 13.
    uint32_t base = 0;
    for (uint32_t c = 0; c < element; ++c) base += *BAS_fn_pGetElement(&merged->stContourSizes, c);
    const uint32_t size = *BAS_fn_pGetElement(&merged->stContourSizes, element);
    if (firstPoint >= size || secondPoint >= size || base + size > merged->stPoints.m_ulCount) return false;
    const uint32_t first = base + firstPoint, second = base + secondPoint;
    // Points that are not neighbours are only traced; the call then goes on as for a backward
    // edge.
    bool forwards = NAV_fn_ulNextInContour(merged, first) == second;
    if (!forwards && NAV_fn_ulPreviousInContour(merged, first) != second)
        DBG_fn_vTrace("WAY_cl_Way::GetSubnavshapeEdgeInfo(%ld, %ld, %ld): positions don't form an edge\n",
                      long(element), long(firstPoint), long(secondPoint));
    // The corner at the edge's start: an index past the navshape's corners names none.
    const uint32_t start = forwards ? firstPoint : secondPoint;
    const NAV_st_NavshapeCorner* corner = shape ? NAV_fn_pstGetCorner(shape, start) : nullptr;
    if (shape && !corner) return false;
    const MATH_st_Vector& a = *BAS_fn_pGetElement(&merged->stPoints, first);
    const MATH_st_Vector& b = *BAS_fn_pGetElement(&merged->stPoints, second);
    const float dx = forwards ? b.x - a.x : a.x - b.x, dy = forwards ? b.y - a.y : a.y - b.y;
    out->ucValid = 1;
    out->pstNavshape = navshape;
    out->ulElement = elementValue;
    out->uwFirstPoint = static_cast<uint16_t>(firstPoint);
    out->uwElementTag = tag;
    // This is the first point as the caller named it, even when the contour runs from the second
    // to the first.
    out->stPoint = a;
    // The normal lies to the left of the contour's direction, opposite to NAV_fn_stGetExitNormal:
    // from (0, 0) to (2, 0) it is (0, 1).
    out->stNormal = HorizontalUnit(-dy, dx);
    if (corner) {
        out->ucHasCorner = 1;
        out->uwCornerValue = corner->uwState;
    }
    return true;
}
