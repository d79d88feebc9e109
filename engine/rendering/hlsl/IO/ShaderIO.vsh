// Vertex and pixel stage inputs and outputs: the shader model 1 forms for
// vertex shaders before 2.0 and pixel shaders before 2.0, the shader model
// 2 and 3 forms otherwise. VS_VERSION (or, in a pixel shader, PS_VERSION) is
// defined by the code that compiles.
#ifndef SHADERIO
#define SHADERIO

#if defined(VS_VERSION)
#if VS_VERSION >= HLSL_k_VsVersion_2_0
#include "../IO/ShaderIO_2_0.vsh"
#else
#include "../IO/ShaderIO_1_1.vsh"
#endif
#elif defined(PS_VERSION)
#if PS_VERSION >= HLSL_k_PsVersion_2_0
#include "../IO/ShaderIO_2_0.vsh"
#else
#include "../IO/ShaderIO_1_1.vsh"
#endif
#else
#include "../IO/ShaderIO_2_0.vsh"
#endif

#endif // SHADERIO
