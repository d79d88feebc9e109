// Particle shaders: point sprites and camera-facing quads, animated by the
// GPU from their birth time or already placed by the CPU, lit by the
// particle system's point, spot and directional lights, fogged, faded near
// the depth of what lies behind them, with animated texture coordinates.
// The code that compiles defines VS_VERSION or PS_VERSION and the PART_*
// switches of the variant:
//   PART_QUADS          quads from four corners (else point sprites)
//   PART_CPU_ANIMATED   positions and sizes come ready from the CPU
//   PART_LIGHTS         0 to 4 lights
//   PART_FOG            linear fog
//   PART_DEPTH_ALPHA    fade against the scene depth (shader model 3 pixels)
//   PART_UV_ANIMATION   frames of a texture atlas
#ifndef PARTICLES
#define PARTICLES

#ifndef PART_QUADS
#define PART_QUADS 0
#endif
#ifndef PART_CPU_ANIMATED
#define PART_CPU_ANIMATED 0
#endif
#ifndef PART_LIGHTS
#define PART_LIGHTS 0
#endif
#ifndef PART_FOG
#define PART_FOG 0
#endif
#ifndef PART_DEPTH_ALPHA
#define PART_DEPTH_ALPHA 0
#endif
#ifndef PART_UV_ANIMATION
#define PART_UV_ANIMATION 0
#endif

#include "../Lighting/BasicLighting.vsh"

#define PART_k_LightCount 4

// ---- Vertex-stage constants ----------------------------------------------------------------------------------
float4x4 gm_PartViewProj                        : register(c0);
float4x4 gm_PartView                            : register(c4);
float4   gv_PartCameraRight                     : register(c8);
float4   gv_PartCameraUp                        : register(c9);
float4   gv_PartTime                            : register(c10);   // x now, y 1 / life time
float4   gv_PartGravity                         : register(c11);   // xyz acceleration
float4   gv_PartSizes                           : register(c12);   // x at birth, y at death, z screen scale
float4   gv_PartColorBirth                      : register(c13);
float4   gv_PartColorDeath                      : register(c14);
float4   gv_PartUVAnimation                     : register(c15);   // x columns, y rows, z frames, w frames per second
float4   gv_PartFogParams                       : register(c16);   // x start, y 1 / (end - start)
float4   gv_PartAmbient                         : register(c17);
float4   gav_PartLightPositions[PART_k_LightCount]     : register(c18);   // w kind: 0 directional, 1 point, 2 spot
float4   gav_PartLightDirections[PART_k_LightCount]    : register(c22);
float4   gav_PartLightColors[PART_k_LightCount]        : register(c26);
float4   gav_PartLightAttenuations[PART_k_LightCount]  : register(c30);
float4   gav_PartLightSpots[PART_k_LightCount]         : register(c34);

// ---- Pixel-stage constants and samplers -------------------------------------------------------------------------------
float4   gv_PartFogColor                        : register(c0);
float4   gv_PartDepthParams                     : register(c1);    // x 1 / fade distance, y near, z far

sampler2D gs_PartTexture                        : register(s0);
sampler2D gs_PartSceneDepth                     : register(s1);

// ---- Structures -----------------------------------------------------------------------------------------------------------
struct st_PartInput
{
    float4 v_Position   : POSITION;     // xyz birth position (CPU: current), w birth time
    float4 v_Velocity   : NORMAL;       // xyz velocity, w seed (CPU: size)
    float4 v_Color      : COLOR0;
    float2 v_Corner     : TEXCOORD0;    // quads: the corner, -1 or 1 on each axis
};

struct st_PartOutput
{
    float4 v_Position   : POSITION;
    float4 v_Color      : COLOR0;
    float4 v_TexCoord0  : TEXCOORD0;    // xy texture, z fog, w view depth
    float4 v_TexCoord1  : TEXCOORD1;    // xy screen position for the depth fade
#if !PART_QUADS
    float  f_Size       : PSIZE;
#endif
};

struct st_PartPixel
{
    float4 v_Color      : COLOR0;
    float4 v_TexCoord0  : TEXCOORD0;
    float4 v_TexCoord1  : TEXCOORD1;
};

// ---- Vertex shader --------------------------------------------------------------------------------------------------------
float3 PartLighting(float3 v_Position)
{
    float3 v_Color = gv_PartAmbient.rgb;
    float3 v_Normal = -gm_PartView[2].xyz;   // towards the camera
    float3 v_ToEye = v_Normal;
    for (int i = 0; i < PART_k_LightCount; i++)
    {
        if (i < PART_LIGHTS)
        {
            st_LightTerms st_Terms;
            if (gav_PartLightPositions[i].w < 0.5f)
                st_Terms = DirectionalLight(v_Normal, v_ToEye, gav_PartLightDirections[i].xyz,
                                            gav_PartLightColors[i].rgb, 1.0f);
            else if (gav_PartLightPositions[i].w < 1.5f)
                st_Terms = PointLight(v_Position, v_Normal, v_ToEye, gav_PartLightPositions[i].xyz,
                                      gav_PartLightAttenuations[i], gav_PartLightColors[i].rgb, 1.0f);
            else
                st_Terms = SpotLight(v_Position, v_Normal, v_ToEye, gav_PartLightPositions[i].xyz,
                                     gav_PartLightDirections[i].xyz, gav_PartLightAttenuations[i],
                                     gav_PartLightSpots[i], gav_PartLightColors[i].rgb, 1.0f);
            // Particles have no facing: light reaches them from every side.
            v_Color += st_Terms.v_Diffuse;
        }
    }
    return v_Color;
}

float2 PartUV(float2 v_Corner, float f_Age)
{
    float2 v_UV = v_Corner * float2(0.5f, -0.5f) + 0.5f;
#if PART_UV_ANIMATION
    float f_Frame = floor(fmod(f_Age * gv_PartUVAnimation.w, gv_PartUVAnimation.z));
    float f_Column = fmod(f_Frame, gv_PartUVAnimation.x);
    float f_Row = floor(f_Frame / gv_PartUVAnimation.x);
    v_UV = (v_UV + float2(f_Column, f_Row)) / gv_PartUVAnimation.xy;
#endif
    return v_UV;
}

st_PartOutput VertexShader_Main(st_PartInput st_In)
{
    st_PartOutput st_Out = (st_PartOutput)0;
#if PART_CPU_ANIMATED
    float3 v_Position = st_In.v_Position.xyz;
    float f_Size = st_In.v_Velocity.w;
    float f_Life = 0.0f;
    float f_Age = st_In.v_Position.w;
    float4 v_Color = st_In.v_Color;
#else
    float f_Age = max(gv_PartTime.x - st_In.v_Position.w, 0.0f);
    float f_Life = saturate(f_Age * gv_PartTime.y);
    float3 v_Position = st_In.v_Position.xyz + st_In.v_Velocity.xyz * f_Age + 0.5f * gv_PartGravity.xyz * f_Age * f_Age;
    float f_Size = lerp(gv_PartSizes.x, gv_PartSizes.y, f_Life);
    float4 v_Color = lerp(gv_PartColorBirth, gv_PartColorDeath, f_Life) * st_In.v_Color;
#endif
#if PART_QUADS
    v_Position += (gv_PartCameraRight.xyz * st_In.v_Corner.x + gv_PartCameraUp.xyz * st_In.v_Corner.y) * f_Size;
#endif
    st_Out.v_Position = mul(float4(v_Position, 1.0f), gm_PartViewProj);
    float f_Depth = mul(float4(v_Position, 1.0f), gm_PartView).z;
#if !PART_QUADS
    st_Out.f_Size = f_Size * gv_PartSizes.z / max(f_Depth, 0.001f);
#endif
#if PART_LIGHTS
    v_Color.rgb *= PartLighting(v_Position);
#endif
    st_Out.v_Color = v_Color;
    float f_Fog = 0.0f;
#if PART_FOG
    f_Fog = saturate((f_Depth - gv_PartFogParams.x) * gv_PartFogParams.y);
#endif
    st_Out.v_TexCoord0 = float4(PartUV(st_In.v_Corner, f_Age), f_Fog, f_Depth);
    st_Out.v_TexCoord1 = float4(st_Out.v_Position.xy / st_Out.v_Position.w * float2(0.5f, -0.5f) + 0.5f, f_Life, 0.0f);
    return st_Out;
}

// ---- Pixel shader ------------------------------------------------------------------------------------------------------------
float4 PixelShader_Main(st_PartPixel st_In) : COLOR0
{
    float4 v_Color = tex2D(gs_PartTexture, st_In.v_TexCoord0.xy) * st_In.v_Color;
#if PART_FOG
    v_Color.rgb = lerp(v_Color.rgb, gv_PartFogColor.rgb, st_In.v_TexCoord0.z);
#endif
#if PART_DEPTH_ALPHA
    float f_Scene = tex2D(gs_PartSceneDepth, st_In.v_TexCoord1.xy).r * gv_PartDepthParams.z;
    v_Color.a *= saturate((f_Scene - st_In.v_TexCoord0.w) * gv_PartDepthParams.x);
#endif
    return v_Color;
}

#endif // PARTICLES
