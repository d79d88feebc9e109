#pragma once
// The global wind vector: written by the frame tasks that own the weather,
// read by whatever drifts with the wind (effect particles). Zero when no
// task writes it.
#include "engine/foundation/math/MATH.h"

inline MATH_st_Vector WOR_g_stWindVector{0.0f, 0.0f, 0.0f};
