// Depth of field of the view: sharp and blurred pictures mixed by the distance
// from the focus (c0: focus, near and far band).
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float d = saturate((abs(tex2D(s1, In.uv0).r - g_avSampleOffsets[0].x) - g_avSampleOffsets[0].y) /
                       (g_avSampleOffsets[0].z - g_avSampleOffsets[0].y));
    return float4(lerp(tex2D(s0, In.uv0).rgb, tex2D(s2, In.uv0).rgb, d), 1.0f);
}
