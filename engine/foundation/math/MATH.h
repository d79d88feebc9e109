#pragma once
// The math library: scalars and vectors, matrices, quaternions.
#include "engine/foundation/math/MATH_Vector.h"
#include "engine/foundation/math/MATH_Matrix.h"
#include "engine/foundation/math/MATH_Quaternion.h"
