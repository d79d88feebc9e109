// Final pass: the scene with the glare added.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return EncodeRGB16(DecodeRGB16(tex2D(s0, In.uv0)) + 0.12f * tex2D(s2, In.uv0).rgb);
}
