// Nine-tap average with the tone map on blue: the first pass of the heat blur.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 avg = max(0.0f, AverageTaps(In.uv0, 9));
    avg.b = ToneMap(avg.bbb).b;
    return avg;
}
