// Blur of the velocity and distortion map: eight taps, each velocity weighted
// down by how far it is from rest (c100).
#include "PostProcessCommon.hlsl"

float4 vTweakParams : register(c100);

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 t = tex2D(s0, In.uv0);
    float4 sum = t;
    float4 total = 1.0f;
    for (int i = 3; i <= 10; i++)
    {
        float4 u = tex2D(s0, In.uv0 + g_avSampleOffsets[i].xy);
        float2 w = 1.0f - saturate(vTweakParams.x * abs(u.zw - 128.0f / 255.0f));
        float4 weight = float4(vTweakParams.w, vTweakParams.w, w.x, w.y);
        sum += weight * u;
        total += weight;
    }
    return sum / total;
}
