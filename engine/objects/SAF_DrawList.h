#pragma once
// The safe-data draw list: what the drawing threads draw from the frame's
// snapshot. Emptied after a world change.

void SAF_fn_vClearDrawList();
