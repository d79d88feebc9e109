#pragma once
// Resetting the rotation part of a matrix in place.
#include "engine/foundation/math/detail/MATH_Matrix.h"

// The 3x3 rotation part becomes the identity and the last element 1; the
// translation stays.
inline void MATH_fn_vSetRotationIdentity(MATH_st_Matrix* M) {
    M->X = {1.0f, 0.0f, 0.0f};
    M->Y = {0.0f, 1.0f, 0.0f};
    M->Z = {0.0f, 0.0f, 1.0f};
    M->Tw = 1.0f;
}
