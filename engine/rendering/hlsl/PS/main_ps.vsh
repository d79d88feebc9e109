// The pixel shader body that every generated pixel shader is built on, and
// the screen filters (convolution, high pass, desaturation). The code that
// compiles defines PS_VERSION (one of the numbers below) and the PS_*
// switches the material needs:
//   PS_TEXTURES         0 to 2 modulated texture layers
//   PS_LIGHTMAP         the light map on the second coordinate set
//   PS_PIXEL_LIGHTING   0 to PS_k_LightCount per-pixel lights (model 2 and 3)
//   PS_NORMALMAP        per-pixel normals from gs_NormalMap
//   PS_SHADOW_FILTER    the shadow filter (PS_k_Shadow*), -1 for no shadow
//   PS_ENVMAP           the environment cube map
//   PS_FOG              linear fog
#ifndef MAIN_PS
#define MAIN_PS

#ifndef HLSL_k_PsVersion_1_1
#define HLSL_k_PsVersion_1_1    1
#define HLSL_k_PsVersion_Xbox   2
#define HLSL_k_PsVersion_1_4    3
#define HLSL_k_PsVersion_2_0    4
#define HLSL_k_PsVersion_2_a    5
#define HLSL_k_PsVersion_2_b    6
#define HLSL_k_PsVersion_3_0    7
#define HLSL_k_PsVersion_Xenon  8
#endif

// The classic material variants (KOLM_PC) name their switches by feature:
// USE_TEXCOORD, HLSL_k_PsLightsCount, APPLY_SHADOWMAP... Map them onto the
// switches below; without KOLM_PC nothing here applies.
#ifdef KOLM_PC
#ifdef USE_TEXCOORD
#if USE_TEXCOORD > 2
#define PS_TEXTURES 2
#else
#define PS_TEXTURES USE_TEXCOORD
#endif
#else
#define PS_TEXTURES 0
#endif
#ifdef HLSL_k_PsLightsCount
#define PS_PIXEL_LIGHTING HLSL_k_PsLightsCount
#endif
#ifdef APPLY_SHADOWMAP
#ifdef PCF_TYPE
#define PS_SHADOW_FILTER PCF_TYPE
#else
#define PS_SHADOW_FILTER 0
#endif
#endif
#ifdef USE_ENVTMAP
#define PS_ENVMAP 1
#endif
#ifdef USE_PSFOG
#define PS_FOG 1
#endif
#endif

#ifndef PS_VERSION
#define PS_VERSION HLSL_k_PsVersion_2_0
#endif
#ifndef PS_TEXTURES
#define PS_TEXTURES 1
#endif
#ifndef PS_LIGHTMAP
#define PS_LIGHTMAP 0
#endif
#ifndef PS_PIXEL_LIGHTING
#define PS_PIXEL_LIGHTING 0
#endif
#ifndef PS_NORMALMAP
#define PS_NORMALMAP 0
#endif
#ifndef PS_SHADOW_FILTER
#define PS_SHADOW_FILTER -1
#endif
#ifndef PS_ENVMAP
#define PS_ENVMAP 0
#endif
#ifndef PS_FOG
#define PS_FOG 0
#endif

#include "../IO/ShaderIO.vsh"
#include "../IO/PsGlobal.vsh"
#include "../Lighting/PsLighting.vsh"

// ---- Filters -------------------------------------------------------------------------------------------------
#if PS_VERSION >= HLSL_k_PsVersion_2_0
// Weighted sum of four taps; the offsets came from the vertex shader in the
// first four coordinate sets.
float4 Convolution(st_PsInput st_In)
{
    float4 v_Sum = tex2D(gs_Texture0, st_In.v_TexCoord0.xy) * gaf_ConvolutionWeights[0];
    v_Sum += tex2D(gs_Texture0, st_In.v_TexCoord1.xy) * gaf_ConvolutionWeights[1];
    v_Sum += tex2D(gs_Texture0, st_In.v_TexCoord2.xy) * gaf_ConvolutionWeights[2];
    v_Sum += tex2D(gs_Texture0, st_In.v_TexCoord3.xy) * gaf_ConvolutionWeights[3];
    return v_Sum;
}

// What lies above the threshold, scaled: the bright parts that bloom.
float4 HighPass(float4 v_Color)
{
    return float4(max(v_Color.rgb - gv_PSFilterParams.x, 0.0f) * gv_PSFilterParams.y, v_Color.a);
}

float4 Desaturate(float4 v_Color)
{
    float f_Luminance = dot(v_Color.rgb, gv_PSDesaturation.rgb);
    return float4(lerp(v_Color.rgb, float3(f_Luminance, f_Luminance, f_Luminance), gv_PSDesaturation.w), v_Color.a);
}
#endif

// ---- Texture colour ------------------------------------------------------------------------------------------------------
float4 TextureColor(st_PsInput st_In)
{
    float4 v_Color = st_In.v_Diffuse;
#if PS_TEXTURES >= 1
    v_Color *= tex2D(gs_Texture0, st_In.v_TexCoord0.xy);
#endif
#if PS_TEXTURES >= 2
    v_Color *= tex2D(gs_Texture1, st_In.v_TexCoord1.xy);
#endif
#if PS_LIGHTMAP
    v_Color.rgb *= tex2D(gs_Lightmap, st_In.v_TexCoord1.xy).rgb * 2.0f;
#endif
    return v_Color;
}

float4 PixelShader_Main(st_PsInput st_In) : COLOR0
{
    float4 v_Color = TextureColor(st_In);
    v_Color *= gv_PSMaterialDiffuse;

#if PS_PIXEL_LIGHTING && PS_VERSION >= HLSL_k_PsVersion_2_0
    float3 v_Normal = float3(0.0f, 0.0f, 1.0f);
#if PS_NORMALMAP
    v_Normal = normalize(tex2D(gs_NormalMap, st_In.v_TexCoord0.xy).xyz * 2.0f - 1.0f);
    v_Normal.xy *= gv_PSShininessAndBump.y;
    v_Normal = normalize(v_Normal);
#endif
    st_ComputeLighting st_Light = ComputePixelLighting(st_In.v_TexCoord4.xyz, v_Normal, st_In.v_TexCoord3,
                                                       PS_PIXEL_LIGHTING, PS_SHADOW_FILTER);
    v_Color.rgb = v_Color.rgb * st_Light.v_Diffuse + st_Light.v_Specular * gv_PSMaterialSpecular.rgb;
#elif !defined(KOLM_PC) || defined(USE_VERTEXSPECULAR)
    v_Color.rgb += st_In.v_Specular.rgb;
#endif

#if PS_ENVMAP
    v_Color.rgb += texCUBE(gs_EnvtMap, st_In.v_TexCoord2.xyz).rgb * gv_PSMaterialSpecular.a;
#endif

#if PS_FOG && PS_VERSION >= HLSL_k_PsVersion_2_0
    v_Color.rgb = lerp(v_Color.rgb, gv_PSFogColor.rgb, st_In.v_FogDepth.x);
#endif
    return v_Color;
}

#endif // MAIN_PS
