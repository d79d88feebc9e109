// Glare of the grey level, tone-mapped.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float grey = max(0.0f, Luminance(WeightedTaps(In.uv0).rgb));
    return float4(ToneMap(float3(grey, grey, grey)), 1.0f);
}
