// Main final pass: heat distortion, radial blur, bloom and glare, god rays,
// the colour curve, then saturation overall and per channel.
#include "PostProcessCommon.hlsl"

bool   gb_UseHeatEffect        : register(b0);
bool   bUseGodRay              : register(b1);
bool   bUseRadialBlur          : register(b2);
bool   bUseFullscreenBlur      : register(b3);
float4 vColorSaturation        : register(c35);

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float2 uv = In.uv0;
    if (gb_UseHeatEffect)
        uv = In.uv0 + (tex2D(s6, In.uv0).xy - 0.5f) * 0.08f;
    float3 colour = DecodeRGB16(tex2D(s0, uv));
    float4 bloom = tex2D(s2, uv);
    if (bUseRadialBlur)
    {
        float3 blurred = tex2D(s7, In.uv2).rgb;
        blurred = 0.5f * (blurred + Luminance(blurred));
        float2 p = In.uv0 - 0.5f;
        p.x *= g_avSampleOffsets[1].z;
        float d = p.x * p.x + p.y * p.y;
        if (d > g_avSampleOffsets[1].x)
            colour = blurred;
        else if (d > g_avSampleOffsets[0].w)
            colour = lerp(colour, blurred, saturate((d - g_avSampleOffsets[0].w) / g_avSampleOffsets[1].y));
    }
    colour += 0.3f * bloom.rgb + 0.75f * bloom.a;
    if (bUseGodRay)
        colour += g_avSampleOffsets[0].z * tex2D(s5, uv).rgb;
    colour = saturate(colour);
    colour = float3(tex2D(s3, float2(colour.r, 0.5f)).r, tex2D(s3, float2(colour.g, 0.5f)).g,
                    tex2D(s3, float2(colour.b, 0.5f)).b);
    float g = Luminance(colour);
    colour = g + (colour - g) * g_avSampleOffsets[0].x;
    colour = lerp(float3(g, g, g), colour, vColorSaturation.rgb);
    return float4(colour, 1.0f);
}
