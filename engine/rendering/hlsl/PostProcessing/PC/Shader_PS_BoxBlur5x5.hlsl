// Box blur of 5 taps along the direction g_vBoxBlurParameters.xy.

float4 g_vBoxBlurParameters : register(c32);

sampler2D s0 : register(s0);

struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
};

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float3 sum = 0.0f;
    sum += tex2D(s0, In.uv0).rgb;
    sum += tex2D(s0, In.uv0 - 0.5f * g_vBoxBlurParameters.xy).rgb;
    sum += tex2D(s0, In.uv0 + 0.5f * g_vBoxBlurParameters.xy).rgb;
    sum += tex2D(s0, In.uv0 - 1.0f * g_vBoxBlurParameters.xy).rgb;
    sum += tex2D(s0, In.uv0 + 1.0f * g_vBoxBlurParameters.xy).rgb;
    return float4(sum * 0.2f, 1.0f);
}
