// Glare of the blue channel alone.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 sum = max(0.0f, WeightedTaps(In.uv0));
    sum.r = 0.0f;
    sum.g = 0.0f;
    return sum;
}
