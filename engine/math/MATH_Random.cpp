#include "engine/math/MATH_Random.h"

float MATH_g_afRandom[MATH_k_RandomCount];
