#pragma once
// Networks: the run-time form of a navshape's walkable area. Its merged
// contour set (the own set as loaded, or a set rebuilt with obstacle
// contours) answers the point, band and segment tests; its element sets
// carry the corners' outline entries that the path search walks; its
// subnavshape edges join it to neighbouring networks.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"

struct NAV_st_NavObject;
struct OBJ_cl_GameObject;
struct NAV_st_Network;

struct NAV_st_SubnavshapeEdge {
    uint16_t uwPartnerStart;
    uint16_t uwPartnerEnd;
    uint16_t uwFirstCorner;    // the edge covers the cyclic range of running corner indices
    uint16_t uwLastCorner;
    MATH_st_Vector stFirstPoint;
    MATH_st_Vector stLastPoint;
    void* pvLinkA;
    void* pvLinkB;
    NAV_st_SubnavshapeEdge* pstPartner;
    uint16_t uwFlags;          // bit 0: the edge is its own partner
    NAV_st_Navshape* pstOtherNavshape;
    NAV_st_Network* pstNetwork;
};

// State: 1 to add, 2 to remove, 0 applied.
struct NAV_st_ObstacleEntry {
    uint32_t ulState;
    OBJ_cl_GameObject* poObject;
};

struct NAV_st_ObjectEvent {
    uint32_t ulKind;           // 0 present, 1 left, 2 entered
    OBJ_cl_GameObject* poObject;
    uint32_t ulEdge;
};

struct NAV_st_Network {
    BAS_st_Array<NAV_st_ContourSet> m_stElementSets;
    BAS_st_Array<NAV_st_ContourSet>* m_pstElementSetsInUse;   // the own list unless a separate one is lent
    uint8_t m_ucSeparate;
    BAS_st_Array<NAV_st_NavshapeCorner> m_stExtraCorners;
    BAS_st_Array<NAV_st_Navshape> m_stExtraNavshapes;
    uint8_t m_ucBroken;          // a subnavshape edge lacks its partner
    uint8_t m_ucPassStamp;       // the preparation stamp
    NAV_st_ContourSet m_stOwnSet;
    BAS_st_Array<NAV_st_SubnavshapeEdge> m_stSubnavshapeEdges;
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjectsInside;
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjectsLeft;
    BAS_st_Array<NAV_st_ObjectEvent> m_stObjectEvents;
    uint32_t m_ulTracking;       // object events are recorded while set
    uint16_t m_uwValue;          // the value its data begin with; 0xFFFF when made
    BAS_st_Array<NAV_st_Navshape*> m_stListedNavshapes;
    BAS_st_Array<NAV_st_ObstacleEntry> m_stObstacles;
    uint32_t m_ulRebuildQueued;
    uint8_t m_ucConnectorsDone;  // ways fixed: the world's way steps skip the network
    NAV_st_ContourSet* m_pstMergedSet;   // the own set, or a rebuilt set owned by the network
    uint32_t m_ulVisitMark;
    uint16_t m_uwType;           // matched by the world's search of networks by type
};

// ---- Records ----
// Every array empty, sets in use the own list, own set band -0.5 / 2.0,
// merged set the own set, value 0xFFFF.
void NAV_fn_vInitNetwork(NAV_st_Network* network);
NAV_st_Network* NAV_fn_pstNewNetwork();
// Forgets the objects inside and left, frees every list and set.
void NAV_fn_vClearNetwork(NAV_st_Network* network);
void NAV_fn_vReleaseNetwork(NAV_st_Network* network);
// The extra corners and navshapes that rebuilds made for obstacles, with
// their links and pieces.
void NAV_fn_vFreeNetworkExtras(NAV_st_Network* network);
// Frees the obstacle list; the links of the listed navshapes' corners are
// enabled and the temporary ones removed; tracking and rebuild queued cleared.
void NAV_fn_vResetNetworkWays(NAV_st_Network* network);
// Forgets the objects inside and left (their navigation objects update anew).
void NAV_fn_vDropNetworkWays(NAV_st_Network* network);
void NAV_fn_vRelocateNetworkRecord(NAV_st_Network* network);
// The navshape's own network (flag 0x2), its parent's (flag 0x4), else null.
NAV_st_Network* NAV_fn_pstGetNavshapeNetwork(const NAV_st_Navshape* navshape);
NAV_st_Network* NAV_fn_poGetNetworkOfElement(const NAV_st_Navshape* element);
// The network's element sets in use and one of them (null past the end).
BAS_st_Array<NAV_st_ContourSet>* NAV_fn_pstElementSets(const NAV_st_Network* network);
NAV_st_ContourSet* NAV_fn_pstElementSet(const NAV_st_Network* network, uint32_t index);
// Appends an element set (band -0.5 / 2.0, empty) to the own list.
NAV_st_ContourSet* NAV_fn_pstAddElementSet(NAV_st_Network* network);
// A separate, empty element-set list of capacity n is put in use (the
// network works on it while it is rebuilt); the own list is kept.
void NAV_fn_vUseSeparateContourSets(NAV_st_Network* network, uint32_t n);
// Releases a separate list in use and puts the own list back; true when
// there was one.
bool NAV_fn_vDropSeparateContourSets(NAV_st_Network* network);
// The first listed navshape; null when the network lists none.
NAV_st_Navshape* NAV_fn_poFirstListedNavshape(const NAV_st_Network* network);

// ---- Running corner indices: the listed navshapes' corners, then the extra corners ----
uint32_t NAV_fn_uwGetIndexOfElement(const NAV_st_Network* network, const NAV_st_NavshapeCorner* corner);
NAV_st_NavshapeCorner* NAV_fn_pGetElementByIndex(const NAV_st_Network* network, uint32_t index);

// ---- Objects inside ----
void NAV_fn_vEnterNetwork(NAV_st_Network* network, OBJ_cl_GameObject* object, bool enter);
void NAV_fn_vEnterPreviousNetwork(NAV_st_Network* network, OBJ_cl_GameObject* object, bool enter);

// ---- Object events ----
constexpr uint32_t NAV_k_EventPresent = 0;
constexpr uint32_t NAV_k_EventLeft = 1;
constexpr uint32_t NAV_k_EventEntered = 2;
// Records the event for an object not in the list yet; "left" and "entered"
// only while the network tracks events.
void NAV_fn_vAddObjectEvent(NAV_st_Network* network, uint32_t kind, OBJ_cl_GameObject* object, uint32_t edge);

// The running indices (16-bit) of the merged set's points within the
// circle's radius of its centre in the plane, appended when the circle
// overlaps the box; the number appended.
struct GEO_st_Box;
uint32_t NAV_fn_ulPointsInCircle(const NAV_st_Network* network, const MATH_st_Vector* centre, float radius,
                                 const GEO_st_Box* box, BAS_st_Array<uint16_t>* out);

// ---- Tests ----
// Band low <= z <= band high and inside contour 0 of the merged set (holes ignored).
bool NAV_fn_bIsPointInBand(const NAV_st_Network* network, const MATH_st_Vector* point);
// Band, then the merged set with all its contours.
bool NAV_fn_bIsPointInShape(const NAV_st_Network* network, const MATH_st_Vector* point);
// Height at or above the point's z and inside some element set in use.
bool NAV_fn_bPointInNetworkContours(const NAV_st_Network* network, const MATH_st_Vector* point, float height);
// The point itself when it lies in the network at or above band low; else
// the nearest point of its outline moved 0.01 inwards, at the point's height.
MATH_st_Vector NAV_fn_stProjectPointOnShape(const NAV_st_Network* network, const MATH_st_Vector* point);
// The segment crosses a contour of an element set in use.
bool NAV_fn_bSegmentBlockedByContours(const NAV_st_Network* network, const MATH_st_Vector* from,
                                      const MATH_st_Vector* to);
// The segment crosses a piece of the list.
bool NAV_fn_bSegmentCrossesPieces(const BAS_st_Array<NAV_st_Outline>* pieces, const MATH_st_Vector* from,
                                  const MATH_st_Vector* to);
// Every enabled link of a corner of an element set in use (the list of the
// point's kind) whose segment from the point crosses an outline piece of
// one of the obstacle navshapes is disabled.
void NAV_fn_vCullBlockedLinks(NAV_st_Network* network, const NAV_st_Navshape* obstacles, uint32_t count);
// The segment test across networks: the merged set (set -1) or element set
// n; a crossing is let through only at a passable subnavshape edge.
bool NAV_fn_bIsSegmentBlocked(const NAV_st_Network* network, const MATH_st_Vector* from, const MATH_st_Vector* to,
                              int32_t set);
// Many segment tests from one point against one set of a network (as for
// NAV_fn_bIsSegmentBlocked) with the same answers: the set's edges are
// bucketed once by their directions from the point, and only a segment
// that crosses one goes on to the test of the subnavshape edges. The set
// must stay as it is while in use.
class NAV_cl_SegmentTests {
public:
    NAV_cl_SegmentTests(const NAV_st_Network* network, int32_t set, const MATH_st_Vector* from);
    bool Blocked(const MATH_st_Vector* to) const;

private:
    const NAV_st_Network* m_pstNetwork;
    int32_t m_lSet;
    const NAV_st_ContourSet* m_pstSet;
    MATH_st_Vector m_stFrom;
    GEO_cl_EdgeFan m_oFan;
};
// The first subnavshape edge whose cyclic range holds the running index.
NAV_st_SubnavshapeEdge* NAV_fn_pFindSubnavshapeEdge(const NAV_st_Network* network, uint32_t index);
// Connectivity, depth first; the caller raises NAV_g_ulRequestCounter first.
bool NAV_fn_bNetworksConnected(NAV_st_Network* from, NAV_st_Network* to);
extern uint32_t NAV_g_ulRequestCounter;

// ---- Subnavshape edges and routes ----
NAV_st_SubnavshapeEdge* NAV_fn_pResolvePartnerEdge(NAV_st_SubnavshapeEdge* edge);
NAV_st_SubnavshapeEdge* NAV_fn_pGetPartnerEdge(NAV_st_SubnavshapeEdge* edge);
struct NAV_st_EdgePair {
    NAV_st_SubnavshapeEdge* pstEdge;
    uint8_t ucFlag;
};
bool NAV_fn_bCollectPartnerEdges(BAS_st_Array<NAV_st_EdgePair>* out, const NAV_st_Network* target,
                                 const NAV_st_Network* network);
// The network-route query of the path search: an edge joins the two directly.
bool NAV_fn_bEdgesBetween(BAS_st_Array<NAV_st_EdgePair>* out, const NAV_st_Network* target,
                          const NAV_st_Network* network);
// The networks that the flagged edges join, each once, in order of first appearance.
void NAV_fn_vBuildBorders(BAS_st_Array<NAV_st_Network*>* borders, const BAS_st_Array<NAV_st_EdgePair>* edges);
// Resolves each edge's partner; broken when one side is missing.
void NAV_fn_vComputeNetworkRoutes(NAV_st_Network* network);
