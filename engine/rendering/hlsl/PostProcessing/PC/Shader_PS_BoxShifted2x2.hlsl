// The 2 x 2 box below and right of the texel one step (uv1) away.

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
    float2 d = In.uv1;
    float2 uv = In.uv0 + d;
    return 0.25f * (tex2D(s0, uv) + tex2D(s0, uv + float2(d.x, 0.0f)) + tex2D(s0, uv + float2(0.0f, d.y)) +
                    tex2D(s0, In.uv0 + 2.0f * d));
}
