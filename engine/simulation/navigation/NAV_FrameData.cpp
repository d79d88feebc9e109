#include "engine/simulation/navigation/detail/NAV_FrameData.h"

// Navigation keeps no per-frame data yet.
void NAV_fn_vClearFrameData() {}
