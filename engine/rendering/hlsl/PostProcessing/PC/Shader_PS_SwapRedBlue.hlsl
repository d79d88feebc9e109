// Red and blue exchanged.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 c = tex2D(s0, In.uv0);
    return float4(c.b, c.g, c.r, 1.0f);
}
