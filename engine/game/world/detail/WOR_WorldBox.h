#pragma once
// The box of a main world, recomputed from its objects when they change
// outside the frame (a sub-world included or excluded, a world started).

struct WOR_cl_World;

// Nothing for a sub-world or a world without a physics scene. Otherwise the
// world's box becomes the union of its objects' boxes (from -1200 to 1200 on
// each axis when none has one).
void WOR_fn_vComputeWorldBox(WOR_cl_World* world);
