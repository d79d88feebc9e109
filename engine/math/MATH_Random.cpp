/*
 * Defines the random table and its shared counter, which starts at entry 0.
 */
#include "engine/math/MATH_Random.h"

float MATH_g_afRandom[MATH_k_RandomCount];
std::atomic<uint32_t> MATH_g_ulRandomCounter{0};
