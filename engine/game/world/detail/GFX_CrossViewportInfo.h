#pragma once
// The visual layer's per-frame step of a world's visuals. It reads the world
// record, which sits above the visual layer, so it lives with the world.
struct WOR_cl_World;

// Unless the world is suspended (its freeze mode), every visual of its
// visual list takes one step (GFX_fn_vStepVisual) of the frame time,
// clamped to 0.2 s (a negative time counts as none).
void GFX_fn_vUpdateCrossViewportInfo(WOR_cl_World* world, float frameTime);
