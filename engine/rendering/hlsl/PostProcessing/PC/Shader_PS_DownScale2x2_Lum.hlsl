// First luminance reduction: twelve taps, clipped to the displayable range.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float3 sum = 0.0f;
    for (int i = 0; i < 12; i++)
    {
        float3 v = min(tex2D(s0, In.uv0 + g_avSampleOffsets[i].xy).rgb, 1.0f);
        sum += max(0.0f, v - 1.0f / 255.0f);
    }
    float a = dot(sum, LUMINANCE_VECTOR / 12.0f);
    return RGB_LUMINANCE_MULTIPLIER * EncodeRGBE8(float3(a, a, a));
}
