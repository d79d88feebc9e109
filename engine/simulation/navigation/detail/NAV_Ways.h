#pragma once
// Ways: the way points of a found path, from the start to the target, and
// the queries that the AI's natives make on them.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_PathSearch;
struct NAV_st_NavObject;
struct NAV_st_Navshape;
struct NAV_st_WayPoint;

// Appends the way of a finished search (the found node, else the end of the
// open list) through its chain of parents.
void NAV_fn_vBuildWayPoints(const NAV_st_PathSearch* search, BAS_st_Array<NAV_st_WayPoint>* wayPoints);

struct NAV_st_WayPointInfo {
    uint8_t ucValid;
    uint8_t ucCornerWayPoint;
    NAV_st_Navshape* pstNavshape;
    uintptr_t ulElement;
    uint16_t uwPoint;
    uint16_t uwElementTag;
    MATH_st_Vector stNormal;
    uint8_t ucJoined;
    uint16_t uwJoinedValue;
    uint8_t ucHasCorner;
    uint8_t ucForwards;
    uint16_t uwLinkValue;
};
// Fills the module's record for way point i and returns it.
const NAV_st_WayPointInfo* NAV_fn_vGetWayPointInfo(const NAV_st_NavObject* navObject, uint32_t index);
// The horizontal unit normal of the edge through which the object left its
// previous navshape; zero when it left through the band or never left.
MATH_st_Vector NAV_fn_stGetExitNormal(const NAV_st_NavObject* navObject);

// One edge of the contour set that a network keeps for its elements, as the
// natives describe it.
struct WAY_st_SubnavshapeEdgeInfo {
    uint8_t ucValid;
    NAV_st_Navshape* pstNavshape;
    uintptr_t ulElement;          // the element index, or the obstacle's game object
    uint16_t uwFirstPoint;
    uint16_t uwElementTag;
    MATH_st_Vector stPoint;
    MATH_st_Vector stNormal;
    uint8_t ucHasCorner;
    uint16_t uwCornerValue;
    uint8_t ucReserved;
    float fReserved;
};

struct WAY_cl_Way {
    // The edge from the first point to the second (offsets within the
    // element's contour); false when the element, a point or the corner at
    // the edge's start is not there.
    static bool GetSubnavshapeEdgeInfo(WAY_st_SubnavshapeEdgeInfo* out, NAV_st_Navshape* navshape, uint32_t element,
                                       uint32_t firstPoint, uint32_t secondPoint);
};
