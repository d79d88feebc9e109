// Colour of the second source, alpha from the first one's red.

float4 vConstantAlpha : register(c0);
sampler2D s0 : register(s0);
sampler2D s1 : register(s1);
sampler2D s2 : register(s2);
sampler2D s3 : register(s3);
sampler2D s4 : register(s4);

struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
};

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return float4(tex2D(s1, In.uv1).rgb, tex2D(s0, In.uv0).r * vConstantAlpha.x);
}
