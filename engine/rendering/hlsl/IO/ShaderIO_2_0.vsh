// Stage inputs and outputs for shader models 2 and 3: compressed or full
// positions, the tangent frame, morph targets, instancing, eight texture
// coordinate sets of which the last carries fog and depth.
#ifndef SHADERIO_2_0
#define SHADERIO_2_0

// What the transform reads of a vertex (after unpacking).
struct st_TransformIn
{
    float4 v_Position;
    float3 v_Normal;
    float3 v_Tangent;
    float3 v_Binormal;
    float4 v_BlendWeights;
    float4 v_BlendIndices;
    float3 v_MorphPosition;
    float3 v_MorphNormal;
    float  f_InstanceIndex;
};

// Where the transform put the vertex, in clip, world and view space.
struct st_TransformOut
{
    float4 v_ClipPosition;
    float3 v_WorldPosition;
    float3 v_ViewPosition;
    float3 v_WorldNormal;
    float3 v_WorldTangent;
    float3 v_WorldBinormal;
};

// Per-vertex lighting results and what per-pixel lighting needs of them.
struct st_LightOut
{
    float4 v_Diffuse;
    float4 v_Specular;
    float3 v_LightVector0;
    float3 v_LightVector1;
    float3 v_HalfVector;
};

struct st_VsInput
{
    float4 v_Position      : POSITION0;
    float3 v_Normal        : NORMAL0;
    float4 v_Color         : COLOR0;
    float4 v_TexCoord0     : TEXCOORD0;
    float4 v_TexCoord1     : TEXCOORD1;
    float4 v_TexCoord2     : TEXCOORD2;
    float3 v_Tangent       : TANGENT0;
    float3 v_Binormal      : BINORMAL0;
    float4 v_BlendWeights  : BLENDWEIGHT0;
    float4 v_BlendIndices  : BLENDINDICES0;
    float3 v_MorphPosition : POSITION1;
    float3 v_MorphNormal   : NORMAL1;
};

struct st_VsOutput
{
    float4 v_Position      : POSITION;
    float4 v_Diffuse       : COLOR0;
    float4 v_Specular      : COLOR1;
    float4 v_TexCoord0     : TEXCOORD0;
    float4 v_TexCoord1     : TEXCOORD1;
    float4 v_TexCoord2     : TEXCOORD2;
    float4 v_TexCoord3     : TEXCOORD3;
    float4 v_TexCoord4     : TEXCOORD4;
    float4 v_TexCoord5     : TEXCOORD5;
    float4 v_TexCoord6     : TEXCOORD6;
    float4 v_FogDepth      : TEXCOORD7;   // x fog factor, y view depth, zw shadow-map depth
};

// What a pixel shader of model 2 or 3 receives of st_VsOutput.
struct st_PsInput
{
    float4 v_Diffuse       : COLOR0;
    float4 v_Specular      : COLOR1;
    float4 v_TexCoord0     : TEXCOORD0;
    float4 v_TexCoord1     : TEXCOORD1;
    float4 v_TexCoord2     : TEXCOORD2;
    float4 v_TexCoord3     : TEXCOORD3;
    float4 v_TexCoord4     : TEXCOORD4;
    float4 v_TexCoord5     : TEXCOORD5;
    float4 v_TexCoord6     : TEXCOORD6;
    float4 v_FogDepth      : TEXCOORD7;
};

#endif // SHADERIO_2_0
