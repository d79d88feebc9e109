// Scanline overlay: the pattern as it is; the blending multiplies the image by it.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return tex2D(s0, In.uv0);
}
