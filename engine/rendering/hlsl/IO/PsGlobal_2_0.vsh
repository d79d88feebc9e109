// Pixel-stage constants and samplers of shader models 2 and 3. Everything a
// shader model 2 pixel shader may use lies below c32; the shadow matrices
// above it are for shader model 3.
#ifndef PSGLOBAL_2_0
#define PSGLOBAL_2_0

#define PS_k_LightCount          2
#define PS_k_ConvolutionTaps     4
#define PS_k_ShadowMatrixCount   4

float4   gv_PSMaterialDiffuse                           : register(c0);
float4   gv_PSMaterialSpecular                          : register(c1);
float4   gv_PSShininessAndBump                          : register(c2);    // x shininess, y bump scale
float4   gv_PSViewPosition                              : register(c3);
float4   gv_PSViewDirection                             : register(c4);
float4   gv_PSShadowMapInfo                             : register(c5);    // x texel size, y bias, z shadow strength
float4   gv_PSFogColor                                  : register(c6);
float4   gv_PSFogParams                                 : register(c7);    // x start, y 1 / (end - start)
float4   gaf_PSLightColors[4]                           : register(c8);
float4   gaf_IntelMapParams                             : register(c12);
float4   gv_PSShadowParams                              : register(c13);   // x first split, y last split, z fade
float4   gv_PSFilterParams                              : register(c14);   // x high-pass threshold, y scale
float4   gv_PSDesaturation                              : register(c15);   // rgb luminance weights, w amount

// Ambient cube
float4   gaf_AmbientXNeg                                : register(c16);
float4   gaf_AmbientXPos                                : register(c17);
float4   gaf_AmbientYNeg                                : register(c18);
float4   gaf_AmbientYPos                                : register(c19);
float4   gaf_AmbientZNeg                                : register(c20);
float4   gaf_AmbientZPos                                : register(c21);

float4   gav_PSLightDirections[PS_k_LightCount]         : register(c22);
float4   gav_PSLightPositions[PS_k_LightCount]          : register(c24);
float4   gav_PSLightAttenuations[PS_k_LightCount]       : register(c26);
float4   gaf_ConvolutionWeights[PS_k_ConvolutionTaps]   : register(c28);
float4x4 gam_ShadowMatrices[PS_k_ShadowMatrixCount]     : register(c32);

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
sampler2D   gs_ShadowMap        : register(s11);
sampler2D   gs_ShadowMapBorder  : register(s12);
sampler2D   gs_Texture2         : register(s13);

#endif // PSGLOBAL_2_0
