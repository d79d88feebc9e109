// Sky pixels only (alpha above 0.99), less the threshold in offsets[0].x.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 c = tex2D(s0, In.uv0);
    return float4(c.rgb * saturate(100.0f * (c.a - 0.99f)) - g_avSampleOffsets[0].x, 1.0f);
}
