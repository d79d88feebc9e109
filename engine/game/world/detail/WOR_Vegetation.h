#pragma once
// The world side of the two vegetation frame tasks: the pre-update and the
// vertex update of every field of the world's merged vegetation set. A world
// without a set makes both do nothing.
struct WOR_cl_World;

void WOR_fn_vVegetationPreUpdate(WOR_cl_World* world);
void WOR_fn_vVegetationVertexUpdate(WOR_cl_World* world);
// Releases the world's merged set (world release).
void WOR_fn_vReleaseVegetation(WOR_cl_World* world);
