/*
 * Defines the shared camera matrix pointer, which starts out null.
 */
#include "engine/rendering/particles/detail/PAR_Camera.h"

MATH_st_Matrix* PAR_g_pstCameraMatrix = nullptr;
