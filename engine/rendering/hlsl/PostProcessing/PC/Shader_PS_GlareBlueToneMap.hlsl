// Glare with the tone map on blue only.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 sum = max(0.0f, WeightedTaps(In.uv0));
    sum.b = ToneMap(sum.bbb).b;
    return sum;
}
