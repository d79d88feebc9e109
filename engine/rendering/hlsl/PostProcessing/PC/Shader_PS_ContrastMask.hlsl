// Contrast mask of the grey level.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float g = saturate((Luminance(tex2D(s0, In.uv0).rgb) - 0.5f) * 5.0f + 0.5f);
    return float4(g, g, g, 1.0f);
}
