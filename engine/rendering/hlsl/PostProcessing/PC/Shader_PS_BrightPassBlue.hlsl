// Bright pass of the blue channel over nine taps.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 avg = AverageTaps(In.uv0, 9);
    float t = max(5.0f, 5.0f * AdaptedLuminance());
    avg.b = max(0.0f, avg.b - t);
    return avg;
}
