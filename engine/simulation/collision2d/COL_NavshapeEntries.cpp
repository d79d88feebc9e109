#include "engine/simulation/collision2d/detail/COL_NavshapeEntries.h"

// Navshape elements keep no sweep-and-prune entries of their own yet: the
// broad phase holds game objects only, so there is nothing flagged to purge.
void COL_fn_vPurgeFlaggedSweepEntries(NAV_st_Element*, uint8_t) {}
