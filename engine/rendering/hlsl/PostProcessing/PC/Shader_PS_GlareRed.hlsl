// Glare of the red channel: fifteen weighted taps, grey out.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 sum = WeightedTaps(In.uv0);
    return float4(sum.r, sum.r, sum.r, 1.0f);
}
