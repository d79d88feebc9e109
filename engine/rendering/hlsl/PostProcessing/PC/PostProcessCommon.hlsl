// Shared by the large post-processing pixel shaders: the luminance and
// encoding constants, the sample registers every pass fills, the eight
// samplers and the encode and decode helpers of the reduction formats.

static const float3 LUMINANCE_VECTOR = float3(0.2125f, 0.7154f, 0.0721f);
static const float MIDDLE_GRAY = 0.72f;
static const float LUM_WHITE = 1.5f;
static const float BRIGHT_THRESHOLD = 0.5f;
static const float RGB_LUMINANCE_MULTIPLIER = 8.0f;
static const float RGB16_MAX = 1.0f;
static const float HDR_MAX_XENON_VALUE = 1.0f;

float4 g_avSampleOffsets[16]        : register(c0);
float4 g_avSampleWeights[16]        : register(c16);
float4 g_vBoxBlurParameters         : register(c32);
float4 g_vCompositingParameters     : register(c33);
float4 g_vQuadColor                 : register(c34);

sampler2D s0 : register(s0);
sampler2D s1 : register(s1);
sampler2D s2 : register(s2);
sampler2D s3 : register(s3);
sampler2D s4 : register(s4);
sampler2D s5 : register(s5);
sampler2D s6 : register(s6);
sampler2D s7 : register(s7);

// The three coordinate pairs of the screen quad.
struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
};

float3 DecodeRGB16(float4 c)
{
    return c.rgb * RGB16_MAX;
}

float4 EncodeRGB16(float3 rgb)
{
    return float4(rgb / RGB16_MAX, 1.0f);
}

// A luminance value is kept in two channels: red the high part, green the low.
float fDecodeLuminance(float4 t)
{
    return (t.x * 256.0f + t.y) / 256.0f;
}

float4 vEncodeLuminance(float L)
{
    float f = frac(256.0f * L);
    return float4(floor(256.0f * L) / 256.0f, f, f, f);
}

// Only red is carried: a double logarithm that keeps bright values apart.
float4 EncodeRGBE8(float3 rgb)
{
    float f = log2(log2(rgb.r / RGB16_MAX + 1.0f) + 1.0f);
    return float4(f, f, f, f);
}

float4 DecodeRGBE8(float4 t)
{
    float e = (exp2(exp2(t.r) - 1.0f) - 1.0f) * RGB16_MAX;
    return float4(e, e, e, e);
}

float4 EncodeRE8(float v)
{
    float f = log2(v / RGB16_MAX + 1.0f);
    return float4(f, f, f, f);
}

float DecodeRE8(float4 t)
{
    return (exp2(t.r) - 1.0f) * RGB16_MAX;
}

float4 EncodeR16(float v)
{
    float f = v / RGB16_MAX;
    return float4(f, f, f, f);
}

float DecodeR16(float4 t)
{
    return t.r * RGB16_MAX;
}

float Luminance(float3 c)
{
    return dot(c, LUMINANCE_VECTOR);
}

// The adapted luminance the tone map scales by, from the 1 x 1 reduction.
float AdaptedLuminance()
{
    return fDecodeLuminance(tex2D(s1, float2(0.5f, 0.5f))) / RGB_LUMINANCE_MULTIPLIER;
}

float3 ToneMap(float3 v)
{
    float m = min(MIDDLE_GRAY / (AdaptedLuminance() + 0.001f), LUM_WHITE);
    v *= m;
    v *= 1.0f + v / LUM_WHITE;
    v /= 1.0f + v;
    return v;
}

float4 WeightedTaps(float2 uv)
{
    float4 sum = 0.0f;
    for (int i = 0; i < 15; i++)
        sum += g_avSampleWeights[i] * tex2D(s0, uv + g_avSampleOffsets[i].xy);
    return sum;
}

float4 AverageTaps(float2 uv, int count)
{
    float4 sum = 0.0f;
    for (int i = 0; i < count; i++)
        sum += tex2D(s0, uv + g_avSampleOffsets[i].xy);
    return sum / count;
}
