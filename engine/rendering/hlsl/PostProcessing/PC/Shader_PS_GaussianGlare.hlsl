// Fifteen weighted taps in all four channels: the glare streaks and the
// Gaussian blurs of the chain.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return WeightedTaps(In.uv0);
}
