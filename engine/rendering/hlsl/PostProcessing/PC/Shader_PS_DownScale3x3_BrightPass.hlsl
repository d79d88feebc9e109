// Bright pass over nine taps against the adapted luminance.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 avg = AverageTaps(In.uv0, 9);
    float g = Luminance(avg.rgb);
    float t = 4.0f * (0.98f * AdaptedLuminance() + 0.02f);
    float v = max(0.0f, g - t);
    return float4(v, v, v, 1.0f);
}
