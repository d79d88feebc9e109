// Two sources blended by two factors; the first one's alpha.

float4 fBlur : register(c0);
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
    float4 a = tex2D(s0, In.uv0);
    float4 b = tex2D(s1, In.uv0);
    return float4(saturate(a.rgb * fBlur.x + b.rgb * fBlur.y), a.a);
}
