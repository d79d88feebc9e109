#pragma once
// The table of random values that math's module start draws.
#include <cstdint>

constexpr uint32_t MATH_k_RandomCount = 2048;

// 2,048 floats from the C run-time generator scaled to 0.0 .. 1.0 inclusive,
// drawn again at each start from a time seed.
extern float MATH_g_afRandom[MATH_k_RandomCount];
