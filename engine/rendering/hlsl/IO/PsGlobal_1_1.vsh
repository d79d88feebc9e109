// Pixel-stage constants and samplers of shader model 1 (eight registers).
#ifndef PSGLOBAL_1_1
#define PSGLOBAL_1_1

float4 gv_PSMaterialDiffuse     : register(c0);
float4 gv_PSMaterialSpecular    : register(c1);
float4 gv_PSShininessAndBump    : register(c2);    // x shininess, y bump scale
float4 gv_PSLightColor0         : register(c3);
float4 gv_PSLightColor1         : register(c4);
float4 gv_PSViewPosition        : register(c5);
float4 gv_PSViewDirection       : register(c6);
float4 gv_PSShadowMapInfo       : register(c7);    // x texel size, y bias, z shadow strength

sampler2D   gs_Texture0         : register(s0);
sampler2D   gs_Texture1         : register(s1);
sampler2D   gs_Lightmap         : register(s2);
sampler2D   gs_NormalMap        : register(s3);
samplerCUBE gs_NormalCube       : register(s4);
sampler2D   gs_Masks            : register(s5);
samplerCUBE gs_EnvtMap          : register(s6);
sampler2D   gs_SpecularMap      : register(s7);
sampler2D   gs_SpecPower        : register(s8);
sampler2D   gs_DiffuseMap       : register(s9);
sampler2D   gs_LitFactors       : register(s10);

#endif // PSGLOBAL_1_1
