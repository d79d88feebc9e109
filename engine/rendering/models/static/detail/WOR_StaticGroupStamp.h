#pragma once
// The world's frame count of the static groups. It lies here, under the
// world's prefix, because the group refresh below the world layer reads it.
#include <cstdint>

// Raised once per frame by "ResetStaticObjectGroup", never lowered.
extern uint32_t WOR_g_ulStaticGroupStamp;

void WOR_fn_vAdvanceStaticGroupStamp();
