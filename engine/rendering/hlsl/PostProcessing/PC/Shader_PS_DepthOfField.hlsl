// Blur amount of the depth of field in alpha: the nearest of four depths
// around the pixel against the near and far bands (c0, c1).

float4 vDoFParams1 : register(c0);
float4 vDoFParams2 : register(c1);

sampler2D s0 : register(s0);
sampler2D s1 : register(s1);

struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
};

// An empty depth (0) lies at the far plane.
float Depth(float2 uv)
{
    float d = tex2D(s1, uv).r;
    return d == 0.0f ? 1.0f : d;
}

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 colour = tex2D(s0, In.uv0);
    float b = vDoFParams2.w;
    float d = min(min(Depth(In.uv0 + float2(0.0f, -1.33f * b)), Depth(In.uv0 + float2(-b, 0.0f))),
                  min(Depth(In.uv0 + float2(b, 0.0f)), Depth(In.uv0 + float2(0.0f, 1.33f * b))));
    float amount = lerp(1.0f, saturate(d * vDoFParams1.x + vDoFParams1.y), vDoFParams1.z) -
                   saturate(d * vDoFParams1.w + vDoFParams2.z);
    return float4(colour.rgb, sqrt(amount));
}
