// Luminance adaptation step towards the new frame's value.
#include "PostProcessCommon.hlsl"

float4 gv_LumParams : register(c0);
float4 gv_LumBoost  : register(c1);

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float L1 = tex2D(s0, In.uv0).x * gv_LumBoost.x;
    float L0 = fDecodeLuminance(tex2D(s1, float2(0.5f, 0.5f)));
    float L = L0 + (L1 - L0) * (1.0f - pow(gv_LumParams.x, gv_LumParams.y));
    return vEncodeLuminance(L);
}
