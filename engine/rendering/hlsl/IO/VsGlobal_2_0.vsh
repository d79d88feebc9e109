// Vertex-stage constants of shader models 2 and 3 (256 registers). The
// register numbers are the ones the renderer's register table binds for
// these models.
#ifndef VSGLOBAL_2_0
#define VSGLOBAL_2_0

#define VS_k_LightCount          6
#define VS_k_BlendMatrixCount    6
#define VS_k_InstanceCount       32
#define VS_k_ConvolutionTaps     8

float4x4 gm_WorldViewProjMat                            : register(c0);
float4x4 gm_WorldMat                                    : register(c4);

// Material
float4   gv_MaterialDiffuse                             : register(c8);
float4   gv_MaterialSpecular                            : register(c9);
float4   gv_MaterialAmbient                             : register(c10);
float4   gv_MaterialEmissive                            : register(c11);

// Lights: colour, direction, position, attenuation (x constant, y linear,
// z quadratic, w range) and spot cone (x cos outer, y 1 / (cos inner - cos outer)).
float4   gaf_LightColors[VS_k_LightCount]               : register(c12);
float4   gav_LightDirections[VS_k_LightCount]           : register(c18);
float4   gav_LightPositions[VS_k_LightCount]            : register(c24);
float4   gav_LightAttenuations[VS_k_LightCount]         : register(c30);
float4   gav_LightSpots[VS_k_LightCount]                : register(c36);

// Ambient cube
float4   gaf_AmbientXNeg                                : register(c42);
float4   gaf_AmbientXPos                                : register(c43);
float4   gaf_AmbientYNeg                                : register(c44);
float4   gaf_AmbientYPos                                : register(c45);
float4   gaf_AmbientZNeg                                : register(c46);
float4   gaf_AmbientZPos                                : register(c47);

float4x4 gm_ViewProjMat                                 : register(c48);
float4x2 gm_TexCoordMat0                                : register(c52);
float4x2 gm_TexCoordMat1                                : register(c54);
float4x4 gm_ViewToWorld                                 : register(c56);
float4x4 gm_ViewMat                                     : register(c60);
float4x4 gm_ShadowMapProjMat                            : register(c64);
float4x4 gm_ViewportMatrix                              : register(c68);

// Vegetation wave: x, y, z and w of four overlapping waves.
float4   gv_CSPreMultiplier                             : register(c72);
float4   gv_CSSpeeds                                    : register(c73);
float4   gv_CSAmplitudes                                : register(c74);
float4   gv_Time                                        : register(c75);    // x seconds

float4   gav_ConvolutionOffsets[VS_k_ConvolutionTaps]   : register(c76);
float4x3 gam_BlendMatrices[VS_k_BlendMatrixCount]       : register(c84);    // 3 registers each, to c101

float4   gv_EyePosition                                 : register(c103);
float4   gv_FogParams                                   : register(c104);   // x start, y 1 / (end - start)
float4x4 gm_ModuleMat                                   : register(c106);
float4   gv_InstanceInfo                                : register(c113);   // x first instance
float4   gv_MorphBlendCoef                              : register(c114);
float4   gv_PositionUnpackInfos                         : register(c118);   // xyz scale, w unused
float4   gv_PositionUnpackOffset                        : register(c119);   // xyz offset
float4x3 gm_InstanceModelViewMatrices[VS_k_InstanceCount] : register(c120); // 3 registers each, to c215

bool     gb_UseVertexCompression                        : register(b0);

#endif // VSGLOBAL_2_0
