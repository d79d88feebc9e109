// The vertex shader body that every generated vertex shader is built on.
// The code that compiles defines VS_VERSION (one of the numbers below) and
// the VS_* switches the material needs:
//   VS_BONES            0 to 4 bones per vertex
//   VS_MORPH            one morph target
//   VS_VEGETATION       the vegetation wave
//   VS_LIGHTS           0 to VS_k_LightCount per-vertex lights
//   VS_PIXEL_LIGHTING   pass light vectors to per-pixel lighting instead
//   VS_ENVMAP           environment-map coordinates in TEXCOORD2
//   VS_SHADOW           shadow-map coordinates in TEXCOORD3
//   VS_FOG              the linear fog factor
#ifndef MAIN_VS
#define MAIN_VS

#ifndef HLSL_k_VsVersion_1_1
#define HLSL_k_VsVersion_1_1    1
#define HLSL_k_VsVersion_Xbox   2
#define HLSL_k_VsVersion_2_0    3
#define HLSL_k_VsVersion_2_x    4
#define HLSL_k_VsVersion_3_0    5
#define HLSL_k_VsVersion_Xenon  6
#endif

// The classic material variants (KOLM_PC) name their switches by feature:
// USE_SKIN, HLSL_k_*LightsCount, USE_PSNORMAL... Map them onto the switches
// below; without KOLM_PC nothing here applies.
#ifdef KOLM_PC
#ifdef USE_SKIN
#ifdef USE_SKINNING_ONE_BONES
#define VS_BONES 1
#else
#define VS_BONES 4
#endif
#endif
#ifdef HLSL_k_MorphsCount
#define VS_MORPH 1
#endif
#ifdef USE_VEGETATION_INSTANCE
#define VS_VEGETATION 1
#endif
#ifndef HLSL_k_DirLightsCount
#define HLSL_k_DirLightsCount 0
#endif
#ifndef HLSL_k_PointLightsCount
#define HLSL_k_PointLightsCount 0
#endif
#ifndef HLSL_k_SpotLightsCount
#define HLSL_k_SpotLightsCount 0
#endif
#define VS_LIGHTS (HLSL_k_DirLightsCount + HLSL_k_PointLightsCount + HLSL_k_SpotLightsCount)
#ifdef USE_PSNORMAL
#define VS_PIXEL_LIGHTING 1
#endif
#ifdef USE_ENVTMAP
#define VS_ENVMAP 1
#endif
#ifdef APPLY_SHADOWMAP
#define VS_SHADOW 1
#endif
#ifdef USE_PSFOG
#define VS_FOG 1
#endif
#endif

#ifndef VS_VERSION
#define VS_VERSION HLSL_k_VsVersion_2_0
#endif
#ifndef VS_BONES
#define VS_BONES 0
#endif
#ifndef VS_MORPH
#define VS_MORPH 0
#endif
#ifndef VS_VEGETATION
#define VS_VEGETATION 0
#endif
#ifndef VS_LIGHTS
#define VS_LIGHTS 1
#endif
#ifndef VS_PIXEL_LIGHTING
#define VS_PIXEL_LIGHTING 0
#endif
#ifndef VS_ENVMAP
#define VS_ENVMAP 0
#endif
#ifndef VS_SHADOW
#define VS_SHADOW 0
#endif
#ifndef VS_FOG
#define VS_FOG 0
#endif

#include "../IO/ShaderIO.vsh"
#include "../IO/VsGlobal.vsh"
#if defined(KOLM_PC) && VS_LIGHTS > VS_k_LightCount
#undef VS_LIGHTS
#define VS_LIGHTS VS_k_LightCount
#endif
#include "../VS/Transform.vsh"
#include "../Lighting/VsLighting.vsh"

st_TransformIn ReadVertex(st_VsInput st_In)
{
    st_TransformIn st_Vertex = (st_TransformIn)0;
    st_Vertex.v_Position = UnpackPosition(st_In.v_Position);
    st_Vertex.v_Normal = UnpackNormal(st_In.v_Normal);
    st_Vertex.v_BlendWeights = st_In.v_BlendWeights;
    st_Vertex.v_BlendIndices = st_In.v_BlendIndices;
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    st_Vertex.v_Tangent = st_In.v_Tangent;
    st_Vertex.v_Binormal = st_In.v_Binormal;
    st_Vertex.v_MorphPosition = st_In.v_MorphPosition;
    st_Vertex.v_MorphNormal = st_In.v_MorphNormal;
#endif
#if VS_VEGETATION
    st_Vertex.v_Position = TransformPosition(st_Vertex.v_Position, st_In.v_Color.a);
#endif
    return st_Vertex;
}

st_VsOutput VertexShader_Main(st_VsInput st_In)
{
    st_VsOutput st_Out = (st_VsOutput)0;
    st_TransformOut st_Transformed = FullTransform(ReadVertex(st_In), VS_BONES, VS_MORPH != 0);
    st_Out.v_Position = st_Transformed.v_ClipPosition;

#if VS_PIXEL_LIGHTING && VS_VERSION >= HLSL_k_VsVersion_2_0
    st_LightOut st_Light = ComputePixelLightingInputs(st_Transformed.v_WorldPosition,
                                                      st_Transformed.v_WorldTangent,
                                                      st_Transformed.v_WorldBinormal,
                                                      st_Transformed.v_WorldNormal);
    st_Out.v_Diffuse = st_In.v_Color;
    st_Out.v_TexCoord4 = float4(st_Light.v_LightVector0, 0.0f);
    st_Out.v_TexCoord5 = float4(st_Light.v_LightVector1, 0.0f);
    st_Out.v_TexCoord6 = float4(st_Light.v_HalfVector, 0.0f);
#else
    st_LightOut st_Light = ComputeVertexLighting(st_Transformed.v_WorldPosition, st_Transformed.v_WorldNormal,
                                                 VS_LIGHTS);
#if defined(KOLM_PC) && !defined(USE_COLOR)
    st_Out.v_Diffuse = st_Light.v_Diffuse;
#else
    st_Out.v_Diffuse = st_Light.v_Diffuse * st_In.v_Color;
#endif
#if defined(KOLM_PC) && !defined(USE_VERTEXSPECULAR)
    st_Out.v_Specular = 0.0f;
#else
    st_Out.v_Specular = st_Light.v_Specular;
#endif
#endif

    float4 v_UV0 = float4(st_In.v_TexCoord0.xy, 1.0f, 1.0f);
    st_Out.v_TexCoord0 = float4(mul(v_UV0, gm_TexCoordMat0), 0.0f, 1.0f);
    st_Out.v_TexCoord1 = float4(st_In.v_TexCoord1.xy, 0.0f, 1.0f);
#if VS_ENVMAP
    st_Out.v_TexCoord2 = float4(EnvironmentMapCoordinates(st_Transformed.v_WorldPosition,
                                                          st_Transformed.v_WorldNormal), 1.0f);
#endif
#if VS_SHADOW
    st_Out.v_TexCoord3 = mul(float4(st_Transformed.v_WorldPosition, 1.0f), gm_ShadowMapProjMat);
#endif
#if VS_FOG && VS_VERSION >= HLSL_k_VsVersion_2_0
    float f_Depth = st_Transformed.v_ViewPosition.z;
    st_Out.v_FogDepth = float4(saturate((f_Depth - gv_FogParams.x) * gv_FogParams.y), f_Depth, 0.0f, 0.0f);
#endif
    return st_Out;
}

#endif // MAIN_VS
