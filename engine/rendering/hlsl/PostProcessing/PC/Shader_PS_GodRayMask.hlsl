// The sky mask alone (alpha above 0.99).
#include "PostProcessCommon.hlsl"

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float v = saturate(100.0f * (tex2D(s0, In.uv0).a - 0.99f));
    return float4(v, v, v, 1.0f);
}
