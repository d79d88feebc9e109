#pragma once
// The math library: scalars and vectors, matrices, quaternions.
#include "engine/math/MATH_Vector.h"
#include "engine/math/MATH_Matrix.h"
#include "engine/math/MATH_Quaternion.h"
