/*
 * Steps the static groups' frame count, which starts at 0, unlike a new group's stamp of -1.
 */
#include "engine/rendering/models/static/detail/WOR_StaticGroupStamp.h"

uint32_t WOR_g_ulStaticGroupStamp = 0;

void WOR_fn_vAdvanceStaticGroupStamp() { ++WOR_g_ulStaticGroupStamp; }
