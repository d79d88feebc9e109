// The driver's simple shaders: screen-space quads, primitives and static
// geometry, impact effects, and the copy and texture-modulate pixel shaders
// the interface and the full-screen pictures draw with. Compiled at start-up
// for every profile the device may choose, so the vertex constants stay
// within shader model 1's 96 registers and the pixel constants within its
// eight. Nothing is included: the file stands alone.

// ---- Vertex-stage constants ----------------------------------------------------------------------------------
float4x4 gm_SimpleWorldViewProj     : register(c0);
float4x4 gm_SimpleWorld             : register(c4);
float4   gv_SimpleColor             : register(c8);     // primitive colour, interface tint
float4   gv_ScreenToClip            : register(c9);     // xy scale, zw offset: pixels to clip space
float4   gv_SimpleTexCoordParams    : register(c10);    // xy scale, zw offset of the impact coordinates
float4   gv_SimpleEyePosition       : register(c11);
float4   gv_SimpleFogParams         : register(c12);    // x start, y 1 / (end - start)
float4   gv_SimpleLightDirection    : register(c13);    // world space, towards the light
float4   gv_SimpleAmbient           : register(c14);

// ---- Pixel-stage constants and samplers ----------------------------------------------------------------------------
float4   gv_SimpleConstantColor     : register(c0);
float4   gv_SimpleFogColor          : register(c1);
float4   gv_SimpleGodRayColor       : register(c2);
float4   gv_SimpleImpactParams      : register(c3);     // x bump strength, y alpha scale
float4   gv_SimpleBackgroundLerp    : register(c4);     // x weight of the background

sampler2D gs_SimpleTexture0         : register(s0);
sampler2D gs_SimpleTexture1         : register(s1);     // the bump map of the impacts, the background

// ---- Structures ---------------------------------------------------------------------------------------------------------
struct st_SimpleOutput
{
    float4 v_Position   : POSITION;
    float4 v_Color0     : COLOR0;
    float4 v_Color1     : COLOR1;
    float4 v_TexCoord0  : TEXCOORD0;
    float4 v_TexCoord1  : TEXCOORD1;
};

struct st_ImpactOutput
{
    float4 v_Position   : POSITION;
    float4 v_Color      : COLOR0;
    float4 v_TexCoord0  : TEXCOORD0;    // xy the impact's coordinates
    float4 v_TexCoord1  : TEXCOORD1;    // x fog factor
    float4 v_TexCoord2  : TEXCOORD2;    // the light direction in tangent space, 0..1
};

struct st_SimplePixel
{
    float4 v_Color0     : COLOR0;
    float4 v_Color1     : COLOR1;
    float4 v_TexCoord0  : TEXCOORD0;
    float4 v_TexCoord1  : TEXCOORD1;
};

struct st_ImpactPixel
{
    float4 v_Color      : COLOR0;
    float4 v_TexCoord0  : TEXCOORD0;
    float4 v_TexCoord1  : TEXCOORD1;
    float4 v_TexCoord2  : TEXCOORD2;
};

// ---- Helpers ----------------------------------------------------------------------------------------------------------------
float4 ScreenToClip(float4 v_Position)
{
    return float4(v_Position.xy * gv_ScreenToClip.xy + gv_ScreenToClip.zw, v_Position.z, 1.0f);
}

st_SimpleOutput EmptyOutput(float4 v_Position)
{
    st_SimpleOutput st_Out;
    st_Out.v_Position = v_Position;
    st_Out.v_Color0 = float4(1.0f, 1.0f, 1.0f, 1.0f);
    st_Out.v_Color1 = float4(0.0f, 0.0f, 0.0f, 0.0f);
    st_Out.v_TexCoord0 = float4(0.0f, 0.0f, 0.0f, 1.0f);
    st_Out.v_TexCoord1 = float4(0.0f, 0.0f, 0.0f, 1.0f);
    return st_Out;
}

float LinearFog(float4 v_ClipPosition)
{
    return saturate((v_ClipPosition.w - gv_SimpleFogParams.x) * gv_SimpleFogParams.y);
}

st_ImpactOutput ImpactOutput(float4 v_Position, float4 v_Color, float2 v_TexCoord)
{
    st_ImpactOutput st_Out;
    st_Out.v_Position = mul(v_Position, gm_SimpleWorldViewProj);
    st_Out.v_Color = v_Color;
    st_Out.v_TexCoord0 = float4(v_TexCoord * gv_SimpleTexCoordParams.xy + gv_SimpleTexCoordParams.zw, 0.0f, 1.0f);
    st_Out.v_TexCoord1 = float4(LinearFog(st_Out.v_Position), 0.0f, 0.0f, 1.0f);
    st_Out.v_TexCoord2 = float4(0.5f, 0.5f, 1.0f, 1.0f);
    return st_Out;
}

// ---- Vertex shaders ----------------------------------------------------------------------------------------------------------
// Lines, triangles and boxes of one colour, in world space.
st_SimpleOutput PrimitiveVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0)
{
    st_SimpleOutput st_Out = EmptyOutput(mul(v_Position, gm_SimpleWorldViewProj));
    st_Out.v_Color0 = v_Color * gv_SimpleColor;
    return st_Out;
}

// Static geometry without a material: one directional light and an ambient term.
st_SimpleOutput StaticGeometryVShader(float4 v_Position : POSITION, float3 v_Normal : NORMAL, float4 v_Color : COLOR0,
                                      float2 v_TexCoord : TEXCOORD0)
{
    st_SimpleOutput st_Out = EmptyOutput(mul(v_Position, gm_SimpleWorldViewProj));
    float3 v_WorldNormal = normalize(mul(float4(v_Normal, 0.0f), gm_SimpleWorld).xyz);
    float f_Light = saturate(dot(v_WorldNormal, gv_SimpleLightDirection.xyz));
    st_Out.v_Color0 = float4(v_Color.rgb * (gv_SimpleAmbient.rgb + f_Light), v_Color.a) * gv_SimpleColor;
    st_Out.v_TexCoord0 = float4(v_TexCoord, 0.0f, 1.0f);
    return st_Out;
}

// Interface quads: the vertex colour tinted by the interface's colour.
st_SimpleOutput ScreenSpaceColorQuarnVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_Color0 = v_Color * gv_SimpleColor;
    return st_Out;
}

st_SimpleOutput ScreenSpaceColor1TCVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0,
                                           float2 v_TexCoord : TEXCOORD0)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_Color0 = v_Color;
    st_Out.v_TexCoord0 = float4(v_TexCoord, 0.0f, 1.0f);
    return st_Out;
}

st_SimpleOutput ScreenSpaceColor1TCQuarnVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0,
                                                float2 v_TexCoord : TEXCOORD0)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_Color0 = v_Color * gv_SimpleColor;
    st_Out.v_TexCoord0 = float4(v_TexCoord, 0.0f, 1.0f);
    return st_Out;
}

st_SimpleOutput ScreenSpace2Color1TCVShader(float4 v_Position : POSITION, float4 v_Color0 : COLOR0,
                                            float4 v_Color1 : COLOR1, float2 v_TexCoord : TEXCOORD0)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_Color0 = v_Color0;
    st_Out.v_Color1 = v_Color1;
    st_Out.v_TexCoord0 = float4(v_TexCoord, 0.0f, 1.0f);
    return st_Out;
}

st_SimpleOutput ScreenSpaceColor2TCVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0,
                                           float2 v_TexCoord0 : TEXCOORD0, float2 v_TexCoord1 : TEXCOORD1)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_Color0 = v_Color;
    st_Out.v_TexCoord0 = float4(v_TexCoord0, 0.0f, 1.0f);
    st_Out.v_TexCoord1 = float4(v_TexCoord1, 0.0f, 1.0f);
    return st_Out;
}

st_SimpleOutput ScreenSpace1TCVShader(float4 v_Position : POSITION, float2 v_TexCoord : TEXCOORD0)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_TexCoord0 = float4(v_TexCoord, 0.0f, 1.0f);
    return st_Out;
}

st_SimpleOutput ScreenSpace2TCVShader(float4 v_Position : POSITION, float2 v_TexCoord0 : TEXCOORD0,
                                      float2 v_TexCoord1 : TEXCOORD1)
{
    st_SimpleOutput st_Out = EmptyOutput(ScreenToClip(v_Position));
    st_Out.v_TexCoord0 = float4(v_TexCoord0, 0.0f, 1.0f);
    st_Out.v_TexCoord1 = float4(v_TexCoord1, 0.0f, 1.0f);
    return st_Out;
}

// Impacts: decals of hits on surfaces, with the linear fog factor.
st_ImpactOutput ImpactVShader(float4 v_Position : POSITION, float4 v_Color : COLOR0, float2 v_TexCoord : TEXCOORD0)
{
    return ImpactOutput(v_Position, v_Color, v_TexCoord);
}

// The same with the light direction in the decal's tangent frame for its bump map.
st_ImpactOutput ImpactWithBumpVShader(float4 v_Position : POSITION, float3 v_Normal : NORMAL, float4 v_Color : COLOR0,
                                      float2 v_TexCoord : TEXCOORD0, float3 v_Tangent : TANGENT)
{
    st_ImpactOutput st_Out = ImpactOutput(v_Position, v_Color, v_TexCoord);
    float3 v_WorldNormal = normalize(mul(float4(v_Normal, 0.0f), gm_SimpleWorld).xyz);
    float3 v_WorldTangent = normalize(mul(float4(v_Tangent, 0.0f), gm_SimpleWorld).xyz);
    float3 v_WorldBinormal = cross(v_WorldNormal, v_WorldTangent);
    float3 v_Light = gv_SimpleLightDirection.xyz;
    float3 v_TangentLight = float3(dot(v_Light, v_WorldTangent), dot(v_Light, v_WorldBinormal),
                                   dot(v_Light, v_WorldNormal));
    st_Out.v_TexCoord2 = float4(v_TangentLight * 0.5f + 0.5f, 1.0f);
    return st_Out;
}

// ---- Pixel shaders -----------------------------------------------------------------------------------------------------------------
float4 TexModColor(st_SimplePixel st_In)
{
    return tex2D(gs_SimpleTexture0, st_In.v_TexCoord0.xy) * st_In.v_Color0;
}

float4 TexModColorPShader(st_SimplePixel st_In) : COLOR0
{
    return TexModColor(st_In);
}

// Interface text and pictures: the texture gives coverage, the vertex the colour.
float4 TexModColorPShaderQuarn(st_SimplePixel st_In) : COLOR0
{
    float4 v_Texel = tex2D(gs_SimpleTexture0, st_In.v_TexCoord0.xy);
    return float4(st_In.v_Color0.rgb * v_Texel.rgb, st_In.v_Color0.a * v_Texel.a);
}

float4 CopyColorPShader(st_SimplePixel st_In) : COLOR0
{
    return st_In.v_Color0;
}

float4 CopyVtxColorModulateAlphaPShader(st_SimplePixel st_In) : COLOR0
{
    return float4(st_In.v_Color0.rgb, st_In.v_Color0.a * gv_SimpleConstantColor.a);
}

// The texture over the background of the second stage, by the vertex alpha.
float4 TexModColorLrpBackgPShader(st_SimplePixel st_In) : COLOR0
{
    float4 v_Front = TexModColor(st_In);
    float4 v_Back = tex2D(gs_SimpleTexture1, st_In.v_TexCoord1.xy);
    float f_Weight = saturate(st_In.v_Color0.a + gv_SimpleBackgroundLerp.x);
    return float4(lerp(v_Back.rgb, v_Front.rgb, f_Weight), v_Front.a);
}

float4 WhiteColorPShader() : COLOR0
{
    return float4(1.0f, 1.0f, 1.0f, 1.0f);
}

float4 ConstantColorPShader() : COLOR0
{
    return gv_SimpleConstantColor;
}

float4 TexModColor2XPShader(st_SimplePixel st_In) : COLOR0
{
    float4 v_Color = TexModColor(st_In);
    return float4(saturate(v_Color.rgb * 2.0f), v_Color.a);
}

float4 TexModColor4XPShader(st_SimplePixel st_In) : COLOR0
{
    float4 v_Color = TexModColor(st_In);
    return float4(saturate(v_Color.rgb * 4.0f), v_Color.a);
}

float4 TexModColorNegativePShader(st_SimplePixel st_In) : COLOR0
{
    float4 v_Color = TexModColor(st_In);
    return float4(1.0f - v_Color.rgb, v_Color.a);
}

// The colour from the texture, the alpha from the vertex alone.
float4 TexModColorPlainAlphaPShader(st_SimplePixel st_In) : COLOR0
{
    float4 v_Texel = tex2D(gs_SimpleTexture0, st_In.v_TexCoord0.xy);
    return float4(v_Texel.rgb * st_In.v_Color0.rgb, st_In.v_Color0.a);
}

// Impacts: the decal's texture; with bump, lit by its normal map; god-ray
// variants draw into the god-ray buffer in its colour; fog variants fade to
// the fog colour.
float4 Impact(st_ImpactPixel st_In, bool b_Bump)
{
    float4 v_Color = tex2D(gs_SimpleTexture0, st_In.v_TexCoord0.xy) * st_In.v_Color;
    if (b_Bump)
    {
        float3 v_Normal = tex2D(gs_SimpleTexture1, st_In.v_TexCoord0.xy).xyz * 2.0f - 1.0f;
        float3 v_Light = st_In.v_TexCoord2.xyz * 2.0f - 1.0f;
        float f_Shade = saturate(dot(v_Normal, v_Light));
        v_Color.rgb *= lerp(1.0f, f_Shade, gv_SimpleImpactParams.x);
    }
    v_Color.a *= gv_SimpleImpactParams.y;
    return v_Color;
}

float4 GodRay(float4 v_Color)
{
    return float4(gv_SimpleGodRayColor.rgb, v_Color.a * gv_SimpleGodRayColor.a);
}

float4 Fog(float4 v_Color, st_ImpactPixel st_In)
{
    return float4(lerp(v_Color.rgb, gv_SimpleFogColor.rgb, st_In.v_TexCoord1.x), v_Color.a);
}

float4 ImpactPShader(st_ImpactPixel st_In) : COLOR0
{
    return Impact(st_In, false);
}

float4 ImpactWithBumpPShader(st_ImpactPixel st_In) : COLOR0
{
    return Impact(st_In, true);
}

float4 ImpactGodRayPShader(st_ImpactPixel st_In) : COLOR0
{
    return GodRay(Impact(st_In, false));
}

float4 ImpactWithBumpGodRayPShader(st_ImpactPixel st_In) : COLOR0
{
    return GodRay(Impact(st_In, true));
}

float4 ImpactLinearFogPShader(st_ImpactPixel st_In) : COLOR0
{
    return Fog(Impact(st_In, false), st_In);
}

float4 ImpactWithBumpLinearFogPShader(st_ImpactPixel st_In) : COLOR0
{
    return Fog(Impact(st_In, true), st_In);
}

float4 ImpactLinearFogGodRayPShader(st_ImpactPixel st_In) : COLOR0
{
    return GodRay(Fog(Impact(st_In, false), st_In));
}

float4 ImpactWithBumpLinearFogGodRayPShader(st_ImpactPixel st_In) : COLOR0
{
    return GodRay(Fog(Impact(st_In, true), st_In));
}
