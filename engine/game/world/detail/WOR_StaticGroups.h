#pragma once
// The "ResetStaticObjectGroup" work: once per frame each static object group
// that a visible object is drawn with is refreshed (GRO_fn_vRefreshStaticGroup).
#include <cstdint>

struct WOR_cl_World;

// The groups' frame count (WOR_g_ulStaticGroupStamp) advances, then the
// group of every visual of the world's visible section 0 is refreshed (once
// per group). Nothing without a world.
void WOR_fn_vResetStaticObjectGroups(WOR_cl_World* pstWorld);
