// Heat view final pass with glare.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float h = tex2D(s0, In.uv0).r;
    float b = tex2D(s0, In.uv0).b + 0.12f * tex2D(s2, In.uv0).x;
    return float4(b + h, b, b, 1.0f);
}
