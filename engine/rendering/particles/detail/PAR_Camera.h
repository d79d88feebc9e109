#pragma once
// The camera the particle code orients and sorts by: the matrix of the
// camera of the world's first active view, set each frame by the world's
// special-effects step. Null until a frame has set it.
struct MATH_st_Matrix;

extern MATH_st_Matrix* PAR_g_pstCameraMatrix;
