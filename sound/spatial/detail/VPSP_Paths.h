#pragma once
// How a propagated object's sound reaches the micro: the shortest path and,
// where another way is nearly as short, a second path with a blend weight.
// Paths run in the plane; heights come from stacked extern zones (blending
// near their common boundary) and from the last portal's vertical extent.
#include <cstdint>

#include "sound/zones/SNDzone.h"

// A second route counts while the first is longer than this share of it.
constexpr float VPSP_k_fSecondRouteRatio = 0.8f;
// Scales the second route's weight so that it reaches 0.5 at equal lengths.
constexpr float VPSP_k_fSecondRouteScale = 2.5000002f;

// What the search reads besides the object: the micro snapshot and the
// portal path table of the manager's portals.
struct VPSP_tdstSearchContext {
    SoundMicroDesc* pMicro = nullptr;
    SNDPortalPathTable* pTable = nullptr;
};

// Weight of the second of two routes: 0 unless the first is longer than
// 0.8 x the second, then rising to 0.5 as the two become equal.
float VPSP_fn_fSecondRouteWeight(float fFirst, float fSecond);

// Places a node standing for a portal crossing with ends e1-e2, between the
// path nodes a (before) and b (after); its zone becomes the portal zone.
void VPSP_fn_vPlaceCrossing(const SNDNode& e1, const SNDNode& e2, const SNDNode& a, const SNDNode& b, SNDNode* pNode);

// The height the sound seems to come from on a route through the portal,
// for the path's crossing node k, the object height, the path length and the
// micro height.
float VPSP_fn_fApparentHeight(const SNDPortal& oPortal, SNDNode* const* ppNodes, uint32_t ulCount, uint32_t ulCrossing,
                              float fObjectHeight, float fLength, float fMicroHeight);

// One opening met by a point-to-point route: the game's word and the state.
struct VPSP_tdstPointOpening {
    uint32_t ulUserWord;
    float fState;
};

// The route between two points of two zones, for callers that are not sound
// objects: 1 with its length, obstruction and up to ulCapacity openings met;
// 0 with the length 1e30 and every entry's word 0 when there is none.
int32_t VPSP_fn_lFindPointToPointPath(const VPSP_tdstSearchContext& oContext, const CPointerVector<SNDZone*>& oZones,
                                      float fScale, float fX1, float fY1, SNDZone* pZone1, float fX2, float fY2,
                                      SNDZone* pZone2, float* pfLength, float* pfObstruction,
                                      VPSP_tdstPointOpening* pOpenings, uint32_t ulCapacity);

// Fills the object's paths, blend weight and portal-route fields. The object
// is within its range and, in the micro's zone, has no line of sight to it.
// 1 when a first path of finite length was found.
int32_t VPSP_fn_lSearchObjectPaths(const VPSP_tdstSearchContext& oContext, SoundObjectDesc* pObject);
