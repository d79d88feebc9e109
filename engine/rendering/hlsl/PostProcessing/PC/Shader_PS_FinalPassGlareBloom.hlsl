// Final pass: the scene with the glare and the bloom added.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float3 c = DecodeRGB16(tex2D(s0, In.uv0)) + 0.12f * tex2D(s2, In.uv0).rgb + tex2D(s3, In.uv0).rgb;
    return EncodeRGB16(c);
}
