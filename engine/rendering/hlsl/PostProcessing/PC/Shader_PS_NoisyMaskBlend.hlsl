// Two pictures blended by the difference of two masks, jittered by noise.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 n = tex2D(s4, In.uv2);
    float2 uv = In.uv0 + (n.xy - 0.5f) * 5.0f / 1280.0f;
    float3 mask = saturate(abs(tex2D(s1, In.uv0).rgb - tex2D(s2, In.uv0).rgb) - 0.3f);
    return float4(g_avSampleOffsets[0].rgb * lerp(tex2D(s0, uv).rgb, tex2D(s3, In.uv1).rgb, mask), 1.0f);
}
