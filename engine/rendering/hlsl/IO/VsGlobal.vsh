// Vertex-stage constants: the shader model 2 and 3 layout, or the smaller
// one of shader model 1, by VS_VERSION.
#ifndef VSGLOBAL
#define VSGLOBAL

#if VS_VERSION >= HLSL_k_VsVersion_2_0
#include "../IO/VsGlobal_2_0.vsh"
#else
#include "../IO/VsGlobal_1_1.vsh"
#endif

#endif // VSGLOBAL
