// Composite: the picture displaced by the distortion and velocity map,
// blurred along the motion and the zoom, mixed with the depth-of-field blur.

bool   g_bEnableZoomOrMotionBlur  : register(b0);
bool   g_bEnableDof               : register(b2);
float4 g_vMotionBlurAndDuDvParams : register(c0);
float4 g_vZoomBlurParams          : register(c1);

sampler2D s0 : register(s0);
sampler2D s1 : register(s1);
sampler2D s2 : register(s2);
sampler2D s3 : register(s3);
sampler2D s4 : register(s4);

struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
};

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 o = g_vMotionBlurAndDuDvParams * (tex2D(s0, In.uv0) - 128.0f / 255.0f);
    float2 uv = In.uv0 + o.xy;
    float4 picture = tex2D(s1, uv);
    float4 result = picture;
    if (g_bEnableZoomOrMotionBlur)
    {
        float2 v = g_vZoomBlurParams.z * (g_vZoomBlurParams.xy * 0.01f - uv);
        float4 sum = picture;
        for (int i = 1; i <= 7; i++)
        {
            float f = i / 7.0f;
            sum += float4(tex2D(s1, uv + f * (o.zw + v)).rgb, 1.0f);
        }
        float4 colour = sum / sum.a;
        result = 0.8f * colour + 0.2f * picture;
    }
    if (g_bEnableDof)
    {
        float4 bl = tex2D(s3, uv);
        result = lerp(bl, result, bl.a * bl.a);
    }
    return result;
}
