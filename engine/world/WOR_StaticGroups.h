#pragma once
// The "ResetStaticObjectGroup" work: once per frame each static object group
// that a visible object is drawn with is refreshed, so that its state bit 5
// says whether some member's visual has flag bit 8.
#include <cstdint>

struct WOR_cl_World;
struct GRO_st_StaticGroup;

// Frame stamp of the groups; advanced once per frame, never lowered.
extern uint32_t WOR_g_ulStaticGroupStamp;

void WOR_fn_vAdvanceStaticGroupStamp();
// The group takes the current stamp and its bit 5 from its members.
void WOR_fn_vRefreshStaticGroup(GRO_st_StaticGroup* pstGroup);
// The stamp advances, then every group of a visual of the world's visible
// section 0 whose stamp differs is refreshed. Nothing without a world.
void WOR_fn_vResetStaticObjectGroups(WOR_cl_World* pstWorld);
