// Heat view final pass, plain.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float h = tex2D(s0, In.uv0).r;
    float b = tex2D(s0, In.uv0).b;
    return float4(b + h, b, b, 1.0f);
}
