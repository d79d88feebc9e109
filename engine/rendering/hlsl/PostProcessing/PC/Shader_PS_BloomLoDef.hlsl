// Low-detail bloom: eight of the fifteen weighted taps.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 sum = 0.0f;
    sum += g_avSampleWeights[14] * tex2D(s0, In.uv0 + g_avSampleOffsets[14].xy);
    sum += g_avSampleWeights[10] * tex2D(s0, In.uv0 + g_avSampleOffsets[10].xy);
    sum += g_avSampleWeights[6] * tex2D(s0, In.uv0 + g_avSampleOffsets[6].xy);
    sum += g_avSampleWeights[2] * tex2D(s0, In.uv0 + g_avSampleOffsets[2].xy);
    sum += g_avSampleWeights[1] * tex2D(s0, In.uv0 + g_avSampleOffsets[1].xy);
    sum += g_avSampleWeights[5] * tex2D(s0, In.uv0 + g_avSampleOffsets[5].xy);
    sum += g_avSampleWeights[9] * tex2D(s0, In.uv0 + g_avSampleOffsets[9].xy);
    sum += g_avSampleWeights[13] * tex2D(s0, In.uv0 + g_avSampleOffsets[13].xy);
    return sum;
}
