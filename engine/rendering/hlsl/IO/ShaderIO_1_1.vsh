// Stage inputs and outputs for shader model 1: one colour pair, four
// texture coordinates, no tangent frame in the output.
#ifndef SHADERIO_1_1
#define SHADERIO_1_1

// What the transform reads of a vertex.
struct st_TransformIn
{
    float4 v_Position;
    float3 v_Normal;
    float4 v_BlendWeights;
    float4 v_BlendIndices;
};

// Where the transform put the vertex.
struct st_TransformOut
{
    float4 v_ClipPosition;
    float3 v_WorldPosition;
    float3 v_WorldNormal;
};

// Per-vertex lighting results.
struct st_LightOut
{
    float4 v_Diffuse;
    float4 v_Specular;
};

struct st_VsInput
{
    float4 v_Position      : POSITION;
    float3 v_Normal        : NORMAL;
    float4 v_Color         : COLOR0;
    float2 v_TexCoord0     : TEXCOORD0;
    float2 v_TexCoord1     : TEXCOORD1;
    float4 v_BlendWeights  : BLENDWEIGHT;
    float4 v_BlendIndices  : BLENDINDICES;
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
};

// What a pixel shader of model 1 receives.
struct st_PsInput
{
    float4 v_Diffuse       : COLOR0;
    float4 v_Specular      : COLOR1;
    float4 v_TexCoord0     : TEXCOORD0;
    float4 v_TexCoord1     : TEXCOORD1;
    float4 v_TexCoord2     : TEXCOORD2;
    float4 v_TexCoord3     : TEXCOORD3;
};

#endif // SHADERIO_1_1
