#pragma once
// What the math natives' files share: reading the vectors and matrices that
// AI code passes by address, writing vector and matrix results into the
// caller's buffer, and the current object's frame.
//
// Math natives compute with whatever numbers they are given (NaN in, NaN
// out); only an address that names nothing readable is refused, read as the
// zero vector or matrix, and a result buffer that names nothing is left
// unwritten.
#include <cstdint>

#include "ai/runtime/AI_Engine.h"
#include "engine/math/MATH_Matrix.h"

struct OBJ_cl_GameObject;

namespace mathn {

// The vector or matrix an argument word points at; zero when the word names
// nothing readable.
MATH_st_Vector Vector(AI_Word ulWord);
MATH_st_Matrix Matrix(AI_Word ulWord);
// Whether a word names twelve readable bytes (an optional vector argument).
bool HasVector(AI_Word ulWord);
// Writes a result into the buffer a word names (nothing when it names
// none) and hands the word back.
AI_Word WriteVector(AI_Word ulOut, const MATH_st_Vector& stValue);
AI_Word WriteMatrix(AI_Word ulOut, const MATH_st_Matrix& stValue);
// The float of an argument word, and a float result.
inline float Float(AI_Word ulWord) { return AI_fn_fWordFloat(ulWord); }
inline AI_Word FloatWord(float f) { return AI_fn_ulFloatWord(f); }

// The current object, or null outside an AI run.
OBJ_cl_GameObject* CurrentObject();
// The current object's full matrix, null when it has a position only.
const MATH_st_Matrix* CurrentMatrix();

}  // namespace mathn
