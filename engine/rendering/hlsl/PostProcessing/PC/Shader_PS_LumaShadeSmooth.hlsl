// Luminance smoothing against the previous value, kept within a range.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 f = 0.85f * tex2D(s1, float2(0.5f, 0.5f)) + 0.15f * tex2D(s0, In.uv0);
    f = max(f, 0.005f);
    return min(float4(f.xyz, 1.0f), float4(0.5f, 0.5f, 0.5f, 1.0f));
}
