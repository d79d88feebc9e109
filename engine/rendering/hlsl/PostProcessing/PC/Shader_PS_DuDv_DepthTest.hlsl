// Distortion map with the camera blur: the distortion faded by depth, the
// background moved by the camera since the last frame.

float4   vParams                                    : register(c0);
float4x4 mm_InvPreviousViewProjMatrixByViewProjMatrix : register(c28);

sampler2D s0 : register(s0);
sampler2D s1 : register(s1);

struct st_PostPixel
{
    float2 uv0 : TEXCOORD0;
};

float4 PixelShader_Main(st_PostPixel In) : COLOR0
{
    float4 t = tex2D(s0, In.uv0);
    float depth = tex2D(s1, In.uv0).r;
    depth = depth == 0.0f ? 1.0f : depth;
    float k = saturate(1.0f - ((1.0f - t.b) - vParams.x) / (vParams.y - vParams.x));
    float2 xy = lerp(128.0f / 255.0f, t.rg, k);
    float4 p = float4(In.uv0 - 0.5f, depth, 1.0f);
    float2 q = float2(dot(p, mm_InvPreviousViewProjMatrixByViewProjMatrix[0]),
                      dot(p, mm_InvPreviousViewProjMatrixByViewProjMatrix[1]));
    float2 bg = 128.0f / 255.0f + vParams.z * (p.xy - q) * float2(-1.0f, 1.0f);
    float2 zw = clamp(bg, (128.0f - vParams.w) / 255.0f, (128.0f + vParams.w) / 255.0f);
    return float4(xy, zw);
}
