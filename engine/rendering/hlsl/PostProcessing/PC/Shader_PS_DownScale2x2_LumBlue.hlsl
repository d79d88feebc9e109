// Reduction of the blue channel over twelve taps.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float b = 0.0f;
    for (int i = 0; i < 12; i++)
        b += tex2D(s0, In.uv0 + g_avSampleOffsets[i].xy).b;
    b /= 12.0f;
    return EncodeRGBE8(float3(b, b, b));
}
