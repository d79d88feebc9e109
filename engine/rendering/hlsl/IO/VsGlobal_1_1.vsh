// Vertex-stage constants of shader model 1 (96 registers). Four lights, six
// blend matrices, no vertex compression and no instancing.
#ifndef VSGLOBAL_1_1
#define VSGLOBAL_1_1

#define VS_k_LightCount          4
#define VS_k_BlendMatrixCount    6

float4x4 gm_WorldViewProjMat                        : register(c0);
float4x4 gm_WorldMat                                : register(c4);

// Material
float4   gv_MaterialDiffuse                         : register(c8);
float4   gv_MaterialSpecular                        : register(c9);
float4   gv_MaterialAmbient                         : register(c10);
float4   gv_MaterialEmissive                        : register(c11);

// Lights: colour, direction, position, attenuation (x constant, y linear,
// z quadratic, w range) and spot cone (x cos outer, y 1 / (cos inner - cos outer)).
float4   gaf_LightColors[VS_k_LightCount]           : register(c12);
float4   gv_EyePosition                             : register(c16);
float4   gv_FogParams                               : register(c17);    // x start, y 1 / (end - start)
float4   gav_LightDirections[VS_k_LightCount]       : register(c18);
float4   gav_LightPositions[VS_k_LightCount]        : register(c23);
float4   gav_LightAttenuations[VS_k_LightCount]     : register(c28);
float4   gav_LightSpots[VS_k_LightCount]            : register(c33);

// Ambient cube
float4   gaf_AmbientXNeg                            : register(c37);
float4   gaf_AmbientXPos                            : register(c38);
float4   gaf_AmbientYNeg                            : register(c39);
float4   gaf_AmbientYPos                            : register(c40);
float4   gaf_AmbientZNeg                            : register(c41);
float4   gaf_AmbientZPos                            : register(c42);

float4x4 gm_ViewProjMat                             : register(c43);
float4   gv_MorphBlendCoef                          : register(c47);
float4x2 gm_TexCoordMat0                            : register(c48);
float4x2 gm_TexCoordMat1                            : register(c50);
float4x4 gm_ModuleMat                               : register(c52);
float4x4 gm_ViewMat                                 : register(c56);
float4x4 gm_ViewToWorld                             : register(c60);
float4x4 gm_ShadowMapProjMat                        : register(c64);
float4x3 gam_BlendMatrices[VS_k_BlendMatrixCount]   : register(c68);    // 3 registers each, to c85

#endif // VSGLOBAL_1_1
