#pragma once
// Path requests and the A* over places: points inside a network, way points
// beside the corners of network outlines, and connectors. The search is
// advanced a few steps per frame by the Pathfind task; an expansion that
// runs past 0.04 s of the frame stops and resumes in a later step.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_Network;
struct NAV_st_NavObject;
struct NAV_st_Navshape;
struct NAV_st_ObstacleCircle;
class NAV_cl_SightGrids;
struct OBJ_cl_GameObject;

constexpr uint32_t NAV_k_PlacePoint = 0;
constexpr uint32_t NAV_k_PlaceWayPoint = 1;
constexpr uint32_t NAV_k_PlaceConnector = 2;

struct NAV_st_Place {
    uint32_t ulKind;
    NAV_st_Network* pstNetwork;
    MATH_st_Vector stPosition;       // kind 2: the near end
    uint8_t ucSide;                  // kind 1: which of the corner's way points; kind 2: 1
    uint32_t ulCorner;               // kind 1: running corner index in the network
    MATH_st_Vector stFarEnd;         // kind 2: where the search goes on
    NAV_st_Network* pstFarNetwork;   // kind 2
    OBJ_cl_GameObject* poConnector;  // kind 2: the game object of the near end
    float fExtraCost;                // kind 2: the connector's length
};

struct NAV_st_SearchNode {
    NAV_st_Place stPlace;
    float fG;
    float fH;
    uint16_t uwParent;        // 0xFFFF for the start
    uint16_t uwOpenPosition;  // 0xFFFF when closed
};

struct NAV_st_Goal {
    MATH_st_Vector stProjectedTarget;
    MATH_st_Vector stTarget;
    NAV_st_Network* pstTargetNetwork;
};

constexpr uint16_t NAV_k_NoNode = 0xFFFF;
// A node as its data were designed: a place of 52 bytes, g, h and two indices.
constexpr uint32_t NAV_k_SearchNodeBytes = 64;
// Node indices are 16 bits: at most 65,535 nodes; a search needing more fails.
constexpr uint32_t NAV_k_MaxSearchNodes = 0xFFFF;
// An expansion stops once this much of the frame has passed.
constexpr double NAV_k_TimeSlice = 0.04;
// The same slice when the game runs in fixed steps: the way-point candidates
// one frame's searches may examine.
constexpr uint32_t NAV_k_FixedSliceWork = 20000;

struct NAV_st_PathSearch {
    NAV_st_Place stStart;
    NAV_st_Goal stGoal;
    NAV_st_PathSearch* pstOwner;
    uint16_t uwFoundNode;
    uint16_t uwCurrentNode;
    uint16_t uwExpandingNode;
    uint8_t ucInterrupted;
    uint8_t ucInterruptible;
    BAS_st_Array<uint16_t> stOpen;  // sorted by f, largest first: the best is last
    BAS_st_Array<NAV_st_SearchNode> stNodes;
    float fHalfRadius;
    BAS_st_Array<NAV_st_ObstacleCircle>* pstObstacleCircles;
    uint8_t ucResumePending;
    NAV_st_Place stSavedPlace;
    uint32_t ulResumeNetwork;
    uint32_t ulResumeSet;
    uint32_t ulResumeEntry;
    uint8_t ucOutOfNodes;  // a node was refused: the search ends failed
    // The nodes by place, so that a neighbour finds its node without a walk
    // over them all: open addressing, each slot a node index + 1 (0 free),
    // filled for the first ulIndexedNodes nodes.
    BAS_st_Array<uint16_t> stNodeTable;
    uint32_t ulIndexedNodes;
    // The way points (most nodes) are found first by corner and side, a
    // slot each (node index + 1, 0 free): a slot holds the first node made
    // with its corner and side, in whichever network; the table above
    // holds every other node.
    BAS_st_Array<uint16_t> stWayPointNodes;
    // Some node's f is not a number: the open list is no longer sorted
    // throughout, and a node is moved by neighbour swaps only.
    uint8_t ucUnorderedCosts;
    // The open list was reordered since the open nodes' positions were last
    // written (closed nodes always hold 0xFFFF); every call that returns
    // to the caller writes them.
    uint8_t ucOpenPositionsStale;
    // The f of each open entry, in the open list's order, while the list is
    // sorted: made at each call from outside, kept in step within it.
    BAS_st_Array<float> stOpenCosts;
    // Sight data of this search's own, for a run that finds the shared ones
    // in use; null until then.
    NAV_cl_SightGrids* pstSightGrids;
};

// Module values: the time-slicing switch (on).
extern uint8_t NAV_g_ucTimeSlicing;

// Position and network from which a place is expanded.
MATH_st_Vector NAV_fn_stPlacePosition(const NAV_st_Place* place);
NAV_st_Network* NAV_fn_pstPlaceNetwork(const NAV_st_Place* place);
bool NAV_fn_bSamePlace(const NAV_st_Place* a, const NAV_st_Place* b);
bool NAV_fn_bIsGoalPlace(const NAV_st_Place* place, const NAV_st_Goal* goal);
float NAV_fn_fHeuristic(const NAV_st_Place* place, const NAV_st_Goal* goal);

// 2 without a search, 1 when found, 0 while the open list or an expansion
// is unfinished, else 2.
uint32_t NAV_fn_ulGetSearchState(const NAV_st_NavObject* navObject);
void NAV_fn_vStoreSearchState(NAV_st_NavObject* navObject);

void NAV_fn_vRequestPath(NAV_st_NavObject* navObject, const MATH_st_Vector* start, const MATH_st_Vector* target);
void NAV_fn_vClearPath(NAV_st_NavObject* navObject);
void NAV_fn_vInitPathSearch(NAV_st_PathSearch* search, const NAV_st_Place* start, const NAV_st_Goal* goal);
// A fresh record (found and expanding node none, interruptible, half radius 0.05).
NAV_st_PathSearch* NAV_fn_pstNewPathSearch();
void NAV_fn_vFreePathSearch(NAV_st_PathSearch* search);
void NAV_fn_vStepPathSearch(NAV_st_PathSearch* search);
// Offers a neighbour of the current node: a new node, or a cheaper way to a
// known one (reopened when closed); the open list stays sorted by f, the
// node offered last first among equals. The parent's place is never offered.
void NAV_fn_vRelaxNeighbour(NAV_st_PathSearch* search, const NAV_st_Place* place);
// The Pathfind task's work for one object; the steps run while still searching.
uint32_t NAV_fn_ulRunPathSearch(NAV_st_NavObject* navObject);
// The connector place of a connector end object seen from a near point.
bool NAV_fn_bMakeConnectorPlace(OBJ_cl_GameObject* connector, const MATH_st_Vector* near, NAV_st_Place* place);
void NAV_fn_vRelocatePathSearch(NAV_st_PathSearch* search);
// Frees the sight data that searches keep of the sets they scan (made
// again when a search needs them).
void NAV_fn_vReleaseSightData();
