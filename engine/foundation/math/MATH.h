#pragma once
// The math library: scalars and vectors, matrices, quaternions.
#include "engine/foundation/math/detail/MATH_Matrix.h"
#include "engine/foundation/math/detail/MATH_Quaternion.h"
#include "engine/foundation/math/detail/MATH_Vector.h"
#include "engine/foundation/math/detail/MATH_Numeric.h"
#include "engine/foundation/math/detail/MATH_Random.h"
#include "engine/foundation/math/detail/MATH_Rotation.h"
#include "engine/foundation/math/detail/MATH_SseMatrix.h"
#include "engine/foundation/math/detail/MATH_UFloat16.h"
