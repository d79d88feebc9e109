#pragma once
// What the math natives' files share besides the natives' kit (which reads
// the vectors and matrices AI code passes by address and writes results into
// the caller's buffer): optional vector arguments, float words and the
// current object's frame.
//
// Math natives compute with whatever numbers they are given (NaN in, NaN
// out); only an address that names nothing readable is refused, read as the
// zero vector or matrix, and a result buffer that names nothing is left
// unwritten.
#include <cstdint>

#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;

namespace mathn {

// Whether a word names twelve readable bytes (an optional vector argument).
bool HasVector(AI_Word ulWord);

// The current object's full matrix, null when it has a position only.
const MATH_st_Matrix* CurrentMatrix();

}  // namespace mathn
