// Pixel-stage constants and samplers: the shader model 2 and 3 layout, or
// the smaller one of shader model 1, by PS_VERSION.
#ifndef PSGLOBAL
#define PSGLOBAL

#if PS_VERSION >= HLSL_k_PsVersion_2_0
#include "../IO/PsGlobal_2_0.vsh"
#else
#include "../IO/PsGlobal_1_1.vsh"
#endif

#endif // PSGLOBAL
