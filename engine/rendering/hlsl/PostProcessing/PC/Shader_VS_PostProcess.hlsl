// The vertex shader every post-processing slot shares. Screen quads are drawn
// pre-transformed without it; it passes the position and the three
// coordinate sets through.

float4x4 g_mObjectToView : register(c0);
float4x4 g_mProjection   : register(c4);

struct st_PostVertexIn
{
    float3 v_Position  : POSITION;
    float4 v_TexCoord0 : TEXCOORD0;
    float4 v_TexCoord1 : TEXCOORD1;
    float4 v_TexCoord2 : TEXCOORD2;
};

struct st_PostVertexOut
{
    float4 v_Position  : POSITION;
    float4 v_TexCoord0 : TEXCOORD0;
    float4 v_TexCoord1 : TEXCOORD1;
    float4 v_TexCoord2 : TEXCOORD2;
};

st_PostVertexOut VertexShader_Main(st_PostVertexIn st_In)
{
    st_PostVertexOut st_Out;
    st_Out.v_Position = float4(st_In.v_Position, 1.0f);
    st_Out.v_TexCoord0 = st_In.v_TexCoord0;
    st_Out.v_TexCoord1 = st_In.v_TexCoord1;
    st_Out.v_TexCoord2 = st_In.v_TexCoord2;
    return st_Out;
}
