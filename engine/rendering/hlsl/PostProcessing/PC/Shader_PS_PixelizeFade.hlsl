// Pixelised fade: the second picture where the mask passes the threshold.
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    if (tex2D(s2, In.uv2).x > g_avSampleOffsets[0].x)
        return tex2D(s0, In.uv1);
    return tex2D(s1, In.uv0);
}
