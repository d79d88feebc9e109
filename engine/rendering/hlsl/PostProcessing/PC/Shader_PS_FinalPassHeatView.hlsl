// Heat view with noise: the scene grained, the heat blur mapped through the
// colour ramp, fog and brightness from the weights of the chain.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 bloom = tex2D(s2, In.uv2);
    float4 noise = tex2D(s4, g_avSampleOffsets[0].xy + float2(10.0f * In.uv0.x, 6.0f * In.uv0.y));
    float4 colour = lerp(tex2D(s0, In.uv0), noise, g_avSampleOffsets[0].w);
    float heat = saturate(tex2D(s5, In.uv2).r - 0.1f) / 0.9f;
    heat = lerp(heat, colour.r, g_avSampleWeights[2].z);
    float fog = saturate(colour.g);
    float fog2 = saturate(2.0f * colour.g);
    colour.rgb = lerp(colour.rgb, tex2D(s6, In.uv2).rgb, fog2);
    float b = 1.0f - saturate(colour.b + bloom.b);
    b = saturate(g_avSampleWeights[2].x + (b - g_avSampleWeights[2].x) * g_avSampleWeights[2].y);
    float3 c = 0.7f * float3(b, b, b);
    c = lerp(c, 0.0f, fog);
    c += g_avSampleWeights[2].w;
    float3 hc = tex2D(s3, float2(heat, 0.5f)).rgb;
    hc = lerp(hc, noise.rgb, g_avSampleOffsets[0].z) + g_avSampleWeights[2].w;
    c = lerp(c, hc, saturate(10.0f * heat));
    return float4(c, 1.0f);
}
