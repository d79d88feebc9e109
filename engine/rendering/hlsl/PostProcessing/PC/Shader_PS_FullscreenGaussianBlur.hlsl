// Fifteen weighted taps, opaque.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return float4(max(0.0f, WeightedTaps(In.uv0).rgb), 1.0f);
}
