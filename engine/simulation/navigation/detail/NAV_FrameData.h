#pragma once
// Navigation's per-frame data, cleared after a world change.

void NAV_fn_vClearFrameData();
