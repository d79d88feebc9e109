// Copy of the source, opaque.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    return float4(tex2D(s0, In.uv0).rgb, 1.0f);
}
