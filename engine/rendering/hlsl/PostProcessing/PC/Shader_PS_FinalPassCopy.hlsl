// Final pass without glare: the scene as it is.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return EncodeRGB16(DecodeRGB16(tex2D(s0, In.uv0)));
}
