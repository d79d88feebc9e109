// Glare with the tone map, the bloom of s2 added.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float3 sum = max(0.0f, WeightedTaps(In.uv0).rgb);
    return float4(ToneMap(sum) + g_avSampleOffsets[15].w * tex2D(s2, In.uv0).rgb, 1.0f);
}
