// Bright pass of the glare: what lies above the threshold (offsets[15].w),
// weighted by its brightness in alpha.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 c = saturate(tex2D(s0, In.uv0) - g_avSampleOffsets[15].w);
    float a = dot(g_avSampleOffsets[15].rgb * c.rgb, float3(0.2125f, 0.3154f, 0.0721f));
    return float4(c.rgb * 64.0f * a, a);
}
