// Luminance view: the reduction shown in blue tints.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float v = 0.25f * DecodeR16(tex2D(s0, In.uv0));
    return float4(v, v, 3.0f * v, 1.0f);
}
