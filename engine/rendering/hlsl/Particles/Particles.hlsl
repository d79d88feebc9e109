// Particle shaders of the effect emitters: point sprites and quads whose
// vertices the processor builds every frame. Position, velocity and age come
// from the vertex; the colour blends between the two keys of the particle's
// colour segment, the random acceleration is applied here, and the sprite is
// lit, fogged, faded against the scene depth and animated over a texture
// atlas as its variant asks.
//
// A variant is a word of feature bits; the code that compiles it defines
// each switch below to 0 or 1 (the cube maps 0 to 3):
//   PAR_RECEIVE_LINEARFOG, PAR_RECEIVE_EXP2FOG, PAR_USE_BLACKFOG
//   PAR_RECEIVE_AMBIENT, PAR_RECEIVE_CUBEMAPS, PAR_RECEIVE_LIGHTING
//   PAR_USE_LIGHTMASK, PAR_USE_ROTATION, PAR_USE_UVANIMATION, PAR_USE_UVBLEND
//   PAR_USE_DEPTH_ALPHA, PAR_USE_POINT_SPRITE, PAR_USE_WIREFRAME
#ifndef PARTICLES
#define PARTICLES

#ifndef KOLM_PC
#define KOLM_PC 1
#endif
#ifndef PAR_RECEIVE_LINEARFOG
#define PAR_RECEIVE_LINEARFOG 0
#endif
#ifndef PAR_RECEIVE_EXP2FOG
#define PAR_RECEIVE_EXP2FOG 0
#endif
#ifndef PAR_USE_BLACKFOG
#define PAR_USE_BLACKFOG 0
#endif
#ifndef PAR_RECEIVE_AMBIENT
#define PAR_RECEIVE_AMBIENT 0
#endif
#ifndef PAR_RECEIVE_CUBEMAPS
#define PAR_RECEIVE_CUBEMAPS 0
#endif
#ifndef PAR_RECEIVE_LIGHTING
#define PAR_RECEIVE_LIGHTING 0
#endif
#ifndef PAR_USE_LIGHTMASK
#define PAR_USE_LIGHTMASK 0
#endif
#ifndef PAR_USE_ROTATION
#define PAR_USE_ROTATION 0
#endif
#ifndef PAR_USE_UVANIMATION
#define PAR_USE_UVANIMATION 0
#endif
#ifndef PAR_USE_UVBLEND
#define PAR_USE_UVBLEND 0
#endif
#ifndef PAR_USE_DEPTH_ALPHA
#define PAR_USE_DEPTH_ALPHA 0
#endif
#ifndef PAR_USE_POINT_SPRITE
#define PAR_USE_POINT_SPRITE 0
#endif
#ifndef PAR_USE_WIREFRAME
#define PAR_USE_WIREFRAME 0
#endif

#define PAR_RECEIVE_FOG (PAR_RECEIVE_LINEARFOG || PAR_RECEIVE_EXP2FOG)
#define PAR_NEED_NORMAL (PAR_RECEIVE_LIGHTING || PAR_RECEIVE_CUBEMAPS)
// A second atlas frame is only blended where the atlas animates.
#define PAR_BLEND_FRAMES (PAR_USE_UVANIMATION && PAR_USE_UVBLEND && !PAR_USE_POINT_SPRITE)

#if PAR_RECEIVE_LIGHTING
#include "..\Lighting\BasicLighting.vsh"
#endif

// ---- Vertex constants ------------------------------------------------------------------------------------------
float4   gm_ToWorld[3]                  : register(c0);    // rows of the local-to-world matrix
float4x4 gm_ToProj                      : register(c4);
float4   gv_CameraPosAndScreenDist      : register(c8);
float4   gv_CameraDirAndScaleFactor     : register(c9);
float4   gv_XScale                      : register(c10);
float4   gv_YScale                      : register(c11);
float4   gv_VsParticlesParams           : register(c12);   // life time, HDR intensity, depth-alpha distance, opacity
float4   gv_GlobalAcceleration          : register(c13);
float4   gv_Wind                        : register(c17);
float4   gv_CubeMapPositions[2]         : register(c18);
float4   gv_VsUVAnimParams[2]           : register(c20);   // columns, lines, 1/columns, 1/lines; frequency, 1/frames, frames, last
float4   gv_DiffuseMultiplier           : register(c22);
bool     gb_UVAnimRepeatOnce            : register(b0);
bool     gb_UVAnimLoop                  : register(b1);

float4   gv_PointColors[4]              : register(c30);
float4   gv_PointPositions[4]           : register(c34);
float4   gv_PointAttenuations[4]        : register(c38);
float4   gv_SpotColors[4]               : register(c42);
float4   gv_SpotPositions[4]            : register(c46);
float4   gv_SpotAttenuations[4]         : register(c50);
float4   gv_SpotDirections[4]           : register(c54);
float4   gv_DirColors[2]                : register(c58);
float4   gv_DirDirections[2]            : register(c60);
int4     gi_PointCount                  : register(i0);
int4     gi_SpotCount                   : register(i1);
int4     gi_DirCount                    : register(i2);

// ---- Pixel constants and samplers ------------------------------------------------------------------------------
sampler2D   gs_Texture                  : register(s0);
sampler2D   gs_Mask                     : register(s1);
sampler2D   gs_Depth                    : register(s7);
samplerCUBE gs_GlobalCube               : register(s8);
samplerCUBE gs_LocalCube                : register(s9);
float4   gv_PsWireframeColor            : register(c2);
float4   gv_PsUVAnimCoefs               : register(c28);
float4   gv_PsUnused                    : register(c29);
float4   gv_FogParams[2]                : register(c30);   // x linear start, y density by range; colour, squared density
float4   gv_PsParticlesParams           : register(c35);   // z depth-alpha distance
float4   gv_PsBaseAmbient               : register(c36);
float4   gv_HDRCoef                     : register(c37);

// ---- Vertex stage ---------------------------------------------------------------------------------------------
struct st_VertexIn
{
    float4 v_PositionAge    : POSITION;     // w age
    float4 v_StartColor     : COLOR0;
    float4 v_EndColor       : COLOR1;
    float4 v_AccelLife      : TEXCOORD0;    // xyz acceleration bytes, w life delta
#if PAR_USE_POINT_SPRITE
    float4 v_LifeScale      : TEXCOORD1;    // x, y scale bytes, z life start, w life range
#elif PAR_USE_ROTATION
    float4 v_UVLife         : TEXCOORD1;    // u, v, life start, life range
    float4 v_NormalOffset   : TEXCOORD2;    // w animation offset
#else
    float4 v_UVCorner       : TEXCOORD1;    // u, v, corner x, corner y
    float4 v_Life           : TEXCOORD2;    // x start, y range, z animation offset
    float4 v_Scale          : TEXCOORD3;
#endif
};

struct st_VertexOut
{
    float4 v_Position       : POSITION;
    float4 v_Color          : COLOR0;
    float4 v_UV             : TEXCOORD0;    // xy frame, zw next frame
    float4 v_Light          : TEXCOORD1;    // rgb vertex lighting, w fog depth
    float4 v_Screen         : TEXCOORD2;    // projective screen position
    float4 v_DepthOffset    : TEXCOORD3;    // x w w', y |z w' - w z'|, z frame blend
    float4 v_Normal         : TEXCOORD4;    // xyz normal, w cube-map blend
#if PAR_USE_POINT_SPRITE
    float  f_Size           : PSIZE;
#endif
};

float3 ToWorld(float3 v_Position)
{
    float4 v_P = float4(v_Position, 1.0f);
    return float3(dot(gm_ToWorld[0], v_P), dot(gm_ToWorld[1], v_P), dot(gm_ToWorld[2], v_P));
}

// The atlas coordinates of a frame.
float2 AtlasUV(float2 v_UV, float f_Frame)
{
    float f_Line = floor(f_Frame / gv_VsUVAnimParams[0].x);
    float f_Column = f_Frame - f_Line * gv_VsUVAnimParams[0].x;
    f_Line = gv_VsUVAnimParams[0].y - 1.0f - f_Line;
    return (v_UV + float2(f_Column, f_Line)) * gv_VsUVAnimParams[0].zw;
}

float AnimationFrame(float f_Frame)
{
    float f_Count = gv_VsUVAnimParams[1].z;
    float f_Last = gv_VsUVAnimParams[1].w;
    float f_Wrapped = f_Frame - floor(f_Frame / f_Count) * f_Count;
    if (gb_UVAnimLoop)
        return f_Wrapped;
    if (gb_UVAnimRepeatOnce)
        return f_Frame < 2.0f * f_Count ? f_Wrapped : f_Last;
    return min(f_Frame, f_Last);
}

#if PAR_RECEIVE_LIGHTING
// Linear attenuation a + b d and cone factors s, t of a light, as the
// renderer packs them in one register.
float LinearAttenuation(float f_Distance, float4 v_Terms)
{
    return saturate(v_Terms.x + v_Terms.y * f_Distance);
}

// Light reaching the particle from every side: no facing, only distance and cone.
float3 ParticleLighting(float3 v_Position)
{
    float3 v_Sum = float3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < gi_PointCount.x; i++)
    {
        float f_Distance = length(gv_PointPositions[i].xyz - v_Position);
        v_Sum += gv_PointColors[i].rgb * LinearAttenuation(f_Distance, gv_PointAttenuations[i]);
    }
    for (int j = 0; j < gi_SpotCount.x; j++)
    {
        float3 v_ToLight = gv_SpotPositions[j].xyz - v_Position;
        float f_Distance = length(v_ToLight);
        float f_Cos = dot(-v_ToLight / max(f_Distance, 0.0001f), gv_SpotDirections[j].xyz);
        float f_Spot = saturate(f_Cos * gv_SpotAttenuations[j].z + gv_SpotAttenuations[j].w);
        v_Sum += gv_SpotColors[j].rgb * LinearAttenuation(f_Distance, gv_SpotAttenuations[j]) * f_Spot;
    }
    for (int k = 0; k < gi_DirCount.x; k++)
        v_Sum += gv_DirColors[k].rgb;
    return v_Sum * gv_DiffuseMultiplier.w;
}
#endif

st_VertexOut VertexShader_Main(st_VertexIn st_In)
{
    st_VertexOut st_Out = (st_VertexOut)0;
    float f_Age = st_In.v_PositionAge.w;

    // 1. Life: a byte biased by 127 gives +-60 s around the emitter's life time.
#if PAR_USE_POINT_SPRITE
    float2 v_LifeKeys = st_In.v_LifeScale.zw;
#elif PAR_USE_ROTATION
    float2 v_LifeKeys = st_In.v_UVLife.zw;
#else
    float2 v_LifeKeys = st_In.v_Life.xy;
#endif
    float f_Life = gv_VsParticlesParams.x + st_In.v_AccelLife.w * 255.0f * 60.0f / 127.0f - 60.0f;
    float f_T0 = v_LifeKeys.x * f_Life;
    float f_T01 = v_LifeKeys.y * f_Life;

    // 2. Colour within the segment.
    float f_Blend = f_T01 != 0.0f ? saturate((f_Age - f_T0) / f_T01) : 0.0f;
    float4 v_Color = lerp(st_In.v_StartColor, st_In.v_EndColor, f_Blend).zyxw;
    v_Color.rgb *= gv_VsParticlesParams.y;
    v_Color.a *= gv_VsParticlesParams.w;

    // 3. Position (and the normal lighting and cube maps read).
    float3 v_Normal = -gv_CameraDirAndScaleFactor.xyz;
#if PAR_USE_POINT_SPRITE || PAR_USE_ROTATION
    float3 v_Position = ToWorld(st_In.v_PositionAge.xyz);
#else
    float3 v_Centre = ToWorld(st_In.v_PositionAge.xyz);
    float2 v_Corner = -(st_In.v_UVCorner.zw * 2.0f - 1.0f) * gv_CameraDirAndScaleFactor.w;
    float3 v_Position = v_Centre + gv_XScale.xyz * st_In.v_Scale.x * v_Corner.x +
                        gv_YScale.xyz * st_In.v_Scale.y * v_Corner.y;
#if PAR_NEED_NORMAL
    float3 v_Offset = v_Position - v_Centre;
    v_Normal = dot(v_Offset, v_Offset) > 0.0f ? normalize(v_Offset) : v_Normal;
#endif
#endif

    // 4. Random acceleration: bytes centred on 127 for +-30 units per second squared.
    float3 v_Accel = gv_GlobalAcceleration.xyz + (st_In.v_AccelLife.xyz * 255.0f * 30.0f / 127.0f - 30.0f);
    v_Position += v_Accel * f_Age * f_Age;

    // 5. Texture coordinates.
#if PAR_USE_POINT_SPRITE
    float2 v_UV = float2(0.0f, 0.0f);
    float f_AnimOffset = 0.0f;
#elif PAR_USE_ROTATION
    float2 v_UV = st_In.v_UVLife.xy;
    float f_AnimOffset = st_In.v_NormalOffset.w;
#else
    float2 v_UV = float2(1.0f - st_In.v_UVCorner.x, st_In.v_UVCorner.y);
    float f_AnimOffset = st_In.v_Life.z;
#endif
    float2 v_NextUV = v_UV;
#if PAR_USE_UVANIMATION && !PAR_USE_POINT_SPRITE
    float f_Base = floor(f_AnimOffset * gv_VsUVAnimParams[1].w);
    float f_Frame = floor(gv_VsUVAnimParams[1].x * f_Age) + f_Base;
    v_NextUV = AtlasUV(v_UV, AnimationFrame(f_Frame + 1.0f));
    v_UV = AtlasUV(v_UV, AnimationFrame(f_Frame));
#if PAR_BLEND_FRAMES
    st_Out.v_DepthOffset.z = frac(gv_VsUVAnimParams[1].x * f_Age);
#endif
#endif
    st_Out.v_UV = float4(v_UV, v_NextUV);

    // 6. Lighting and the fog depth.
#if PAR_RECEIVE_LIGHTING
    st_Out.v_Light.rgb = ParticleLighting(v_Position);
#endif
    float3 v_FromCamera = v_Position - gv_CameraPosAndScreenDist.xyz;
    float f_Distance = length(v_FromCamera);
#if PAR_RECEIVE_EXP2FOG
    st_Out.v_Light.w = f_Distance * f_Distance;
#else
    st_Out.v_Light.w = f_Distance;
#endif
    st_Out.v_Normal = float4(v_Normal, 0.0f);

    // 7. Projection and the depth fade.
    float4 v_Projected = mul(float4(v_Position, 1.0f), gm_ToProj);
    st_Out.v_Position = v_Projected;
#if PAR_USE_DEPTH_ALPHA
#if !PAR_USE_ROTATION
    v_Color.a *= min(v_Projected.z / gv_VsParticlesParams.z, 1.0f);
#endif
#if !PAR_USE_POINT_SPRITE
    float4x4 m_ToScreen = float4x4(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                   0.5f, 0.5f, 0.0f, 1.0f);
    st_Out.v_Screen = mul(v_Projected, m_ToScreen);
    float4 v_Further = mul(float4(v_Position + gv_CameraDirAndScaleFactor.xyz, 1.0f), gm_ToProj);
    st_Out.v_DepthOffset.x = v_Projected.w * v_Further.w;
    st_Out.v_DepthOffset.y = abs(v_Projected.z * v_Further.w - v_Projected.w * v_Further.z);
#endif
#endif
    st_Out.v_Color = v_Color;

    // 8. Point size on screen.
#if PAR_USE_POINT_SPRITE
    float f_Scale = (st_In.v_LifeScale.x * 256.0f + st_In.v_LifeScale.y) * 255.0f;
    st_Out.f_Size = f_Scale * gv_CameraDirAndScaleFactor.w * gv_CameraPosAndScreenDist.w / max(f_Distance, 0.0001f);
#endif
    return st_Out;
}

// ---- Pixel stage ----------------------------------------------------------------------------------------------
struct st_PixelIn
{
    float4 v_Color          : COLOR0;
    float4 v_UV             : TEXCOORD0;
    float4 v_Light          : TEXCOORD1;
    float4 v_Screen         : TEXCOORD2;
    float4 v_DepthOffset    : TEXCOORD3;
    float4 v_Normal         : TEXCOORD4;
};

float3 ApplyFog(float3 v_Color, float f_Depth)
{
#if PAR_RECEIVE_LINEARFOG
    float f_Fog = saturate((f_Depth - gv_FogParams[0].x) * gv_FogParams[0].y);
#if PAR_USE_BLACKFOG
    v_Color *= 1.0f - f_Fog;
#else
    v_Color = lerp(v_Color, gv_FogParams[1].rgb, f_Fog);
#endif
#elif PAR_RECEIVE_EXP2FOG
    float f_Fog = 1.0f / exp(f_Depth * gv_FogParams[1].w);
#if PAR_USE_BLACKFOG
    v_Color *= f_Fog;
#else
    v_Color = lerp(gv_FogParams[1].rgb, v_Color, f_Fog);
#endif
#endif
    return v_Color;
}

float4 Modulation(st_PixelIn st_In, float2 v_UV)
{
    float4 v_Factor = float4(1.0f, 1.0f, 1.0f, 1.0f);
#if PAR_RECEIVE_AMBIENT
    v_Factor.rgb = gv_PsBaseAmbient.rgb;
#endif
#if PAR_RECEIVE_LIGHTING
#if !PAR_RECEIVE_AMBIENT
    v_Factor.rgb = float3(0.0f, 0.0f, 0.0f);
#endif
#if PAR_USE_LIGHTMASK
    v_Factor.rgb += st_In.v_Light.rgb * tex2D(gs_Mask, v_UV).r;
#else
    v_Factor.rgb += st_In.v_Light.rgb;
#endif
#endif
#if PAR_RECEIVE_CUBEMAPS && !PAR_USE_POINT_SPRITE
    float3 v_Cube = texCUBE(gs_GlobalCube, st_In.v_Normal.xzy).rgb;
#if PAR_RECEIVE_CUBEMAPS > 1
    v_Cube = lerp(v_Cube, texCUBE(gs_LocalCube, st_In.v_Normal.xzy).rgb, st_In.v_Normal.w);
#endif
    v_Factor.rgb += v_Cube;
#endif
    return st_In.v_Color * v_Factor;
}

#if PAR_USE_POINT_SPRITE
float4 PixelShader_Main(st_PixelIn st_In, float2 v_SpriteUV : TEXCOORD5) : COLOR0
{
    float2 v_UV = float2(v_SpriteUV.x, 1.0f - v_SpriteUV.y);
    float4 v_Color = tex2D(gs_Texture, v_UV) * Modulation(st_In, v_UV);
    v_Color.rgb = ApplyFog(v_Color.rgb, st_In.v_Light.w);
#if PAR_USE_WIREFRAME
    v_Color = gv_PsWireframeColor;
#endif
    v_Color.rgb *= gv_HDRCoef.x;
    return v_Color;
}
#else
float4 PixelShader_Main(st_PixelIn st_In) : COLOR0
{
    float4 v_Texel = tex2D(gs_Texture, st_In.v_UV.xy);
#if PAR_BLEND_FRAMES
    v_Texel = lerp(v_Texel, tex2D(gs_Texture, st_In.v_UV.zw), st_In.v_DepthOffset.z);
#endif
    float4 v_Color = v_Texel * Modulation(st_In, st_In.v_UV.xy);
    v_Color.rgb = ApplyFog(v_Color.rgb, st_In.v_Light.w);
#if PAR_USE_DEPTH_ALPHA
    float f_Distance = gv_PsParticlesParams.z;
    float f_Fragment = st_In.v_Screen.z / max(st_In.v_Screen.w, 0.0001f);
    float f_Scene = tex2Dproj(gs_Depth, st_In.v_Screen).r;
    v_Color.a *= saturate(abs(f_Scene - f_Fragment) * st_In.v_DepthOffset.x / max(st_In.v_DepthOffset.y, 0.0001f) /
                          f_Distance);
#if PAR_USE_ROTATION
    v_Color.a *= saturate(f_Fragment / f_Distance);
#endif
#endif
#if PAR_USE_WIREFRAME
    v_Color = gv_PsWireframeColor;
#endif
    v_Color.rgb *= gv_HDRCoef.x;
    return v_Color;
}
#endif

#endif // PARTICLES
