#pragma once
// The fold of a light into an object's ambient cube, which the classic
// per-draw set-up uses for the lights it does not light one by one.

struct LIG_st_Light;

// Adds the light into the six ambient vectors (faces +x, -x, +y, -y, +z, -z)
// as seen from the object's position: its colour x intensity weighted by how
// much each face looks towards the light, and for point and spot lights by
// the fall-off between the near and the far range. Other kinds add nothing.
void GDRV_fn_vFoldLightIntoAmbient(const LIG_st_Light* pstLight, float aafAmbient[6][4], const float* pfPosition);
