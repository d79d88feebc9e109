// Weighted luminance reduction over twelve taps of the encoded form.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 sum = 0.0f;
    for (int i = 0; i < 12; i++)
        sum += g_avSampleWeights[i].x * DecodeRGBE8(tex2D(s0, In.uv0 + g_avSampleOffsets[i].xy)) / RGB_LUMINANCE_MULTIPLIER;
    return RGB_LUMINANCE_MULTIPLIER * EncodeRGBE8(sum.rgb);
}
