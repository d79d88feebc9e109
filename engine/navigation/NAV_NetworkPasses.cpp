/*
 * Answers whether a position lies inside a navigation network and which outline points are near
 * it; the shape-building passes above these queries do nothing and leave their arguments
 * untouched. The in-shape tests form a chain: the exact variant calls the plain one, which looks
 * up the navshape's network and hands it to the band test. Positions are dereferenced without a
 * null check, so callers must supply one.
 */
#include "engine/navigation/NAV_NetworkPasses.h"

#include "engine/navigation/NAV_Navshape.h"

// The shape-building steps below have nothing to compute until navshapes
// carry their area and edge data; they are the points at which the world's
// passes hand each navshape to the navigation module.
void NAV_fn_vFirstUpdate(NAV_st_Navshape*) {}
void NAV_fn_vTryToAssign(NAV_st_Navshape*, GEO_st_PointerList*) {}
void NAV_fn_vBuildOffsetOutline(BAS_st_Array<MATH_st_Vector>*, BAS_st_Array<uint64_t>*, NAV_st_Navshape*) {}
void NAV_fn_vGrowArea(NAV_st_Navshape*, BAS_st_Array<MATH_st_Vector>*, BAS_st_Array<uint64_t>*) {}
void NAV_fn_vAssignSubnavshapesToNavshape(NAV_st_Navshape*, GEO_st_PointerList*) {}
void NAV_fn_vComputeNavshapeEdges(NAV_st_Navshape*) {}
void NAV_fn_vComputeNavshapeData(NAV_st_Navshape*) {}
void NAV_fn_vRebuildNetwork(NAV_st_Network*, NAV_st_Navshape*) {}
void NAV_fn_vBuildConnectorWays(NAV_st_Network*) {}
// The three bool passes report true without reading their arguments, so a null network gives true
// as well.
bool NAV_fn_bLoopWaypoints(NAV_st_Network*) { return true; }
bool NAV_fn_bLoopWaypoints2(NAV_st_Network*, uint32_t) { return true; }
bool NAV_fn_bAddConnectorWay(NAV_st_Network*, uint32_t) { return true; }
void NAV_fn_vRemoveUnidirectional(NAV_st_Navshape*) {}
// Navigation objects follow no path yet: nothing moves them.
void NAV_fn_vUpdateNavObject(NAV_st_NavObject*, float) {}

bool NAV_fn_bIsPointInBand(const NAV_st_Network* network, const MATH_st_Vector* position) {
    if (!network) return false;
    // Both height limits are inclusive. The comparison also spares the outline test for positions
    // above or below the band.
    if (position->z < network->m_stOutline.fMinHeight || position->z > network->m_stOutline.fMaxHeight) return false;
    return GEO_fn_bPointInOutline2D(&network->m_stOutline.stOutline, position);
}

bool NAV_fn_bInShape(const NAV_st_Navshape* navshape, const MATH_st_Vector* position) {
    // A null network from the lookup needs no check here, because the band test answers false for
    // it.
    return NAV_fn_bIsPointInBand(NAV_fn_pstGetNavshapeNetwork(navshape), position);
}

bool NAV_fn_bInShapeExact(const NAV_st_Navshape* navshape, const MATH_st_Vector* position, uint8_t) {
    return NAV_fn_bInShape(navshape, position);
}

uint32_t NAV_fn_ulRangeQuery(const NAV_st_Network* network, const MATH_st_Vector* position,
                             BAS_st_Array<uint32_t>* indices) {
    if (!network || !network->m_stOutline.stOutline.pstPoints) return 0;
    const GEO_st_Outline& outline = network->m_stOutline.stOutline;
    uint32_t added = 0;
    for (uint32_t i = 0; i < outline.uwPointCount; ++i) {
        const float dx = outline.pstPoints[i].x - position->x;
        const float dy = outline.pstPoints[i].y - position->y;
        // Squares are compared, so no root is needed, and the limit is inclusive: dx 6 and dy 8
        // give 100, which is kept. Height is ignored.
        if (dx * dx + dy * dy > NAV_k_RangeQueryRadius * NAV_k_RangeQueryRadius) continue;
        // Indices are appended after whatever the array already holds; only the return value tells
        // how many are new.
        BAS_fn_ulPushValue(indices, &i);
        ++added;
    }
    return added;
}

void NAV_fn_vLocateIndexInGroups(const NAV_st_Network* network, uint32_t index, uint32_t* group, uint32_t* base) {
    // A null network or a zero group size gives group 0 and base 0, which also avoids dividing by
    // zero. With size 32, index 70 gives group 2 and base 64.
    const uint32_t size = network ? network->m_ulGroupSize : 0;
    *group = size ? index / size : 0;
    *base = size ? *group * size : 0;
}
