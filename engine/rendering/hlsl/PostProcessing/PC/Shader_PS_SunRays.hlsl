// Sun rays: eight samples marching towards the sun's position on screen.

float4 vConstantAlpha  : register(c0);
float4 vSun2DPosition  : register(c1);
float4 vAmount         : register(c2);
float4 vLimit          : register(c3);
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
    float2 dir = normalize(vSun2DPosition.xy - In.uv0) * vAmount.x;
    float2 uv = In.uv0;
    float3 sum = 0.0f;
    for (int i = 0; i < 8; i++)
    {
        uv += dir;
        sum += tex2D(s0, uv).rgb;
    }
    return float4(sum / 8.0f, vConstantAlpha.x);
}
