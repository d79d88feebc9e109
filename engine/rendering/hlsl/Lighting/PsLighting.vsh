// Per-pixel lighting with the pixel-stage lights and shadow-map sampling:
// no filtering, 4 and 9 sample percentage-closer filtering, and the
// hardware's own 4-sample comparison.
#ifndef PSLIGHTING
#define PSLIGHTING

#include "../Lighting/BasicLighting.vsh"

#define PS_k_ShadowNoFilter   0
#define PS_k_ShadowPCF4       1
#define PS_k_ShadowPCF9       2
#define PS_k_ShadowHardware4  3

// What per-pixel lighting adds up.
struct st_ComputeLighting
{
    float3 v_Diffuse;
    float3 v_Specular;
    float  f_Shadow;     // 1 lit, 0 in shadow
};

// The shadow maps and the pixel-stage lights are shader model 2 and 3 only.
#if PS_VERSION >= HLSL_k_PsVersion_2_0

// ---- Shadow maps ----------------------------------------------------------------------------------------
// The map holds depths; lit where the pixel's depth (z) is not behind it.
float ShadowTest(float2 v_UV, float f_Depth)
{
    return tex2D(gs_ShadowMap, v_UV).r + gv_PSShadowMapInfo.y >= f_Depth ? 1.0f : 0.0f;
}

float ShadowNoFilter(float4 v_ShadowUV)
{
    return ShadowTest(v_ShadowUV.xy / v_ShadowUV.w, v_ShadowUV.z / v_ShadowUV.w);
}

float ShadowPCF4(float4 v_ShadowUV)
{
    float2 v_UV = v_ShadowUV.xy / v_ShadowUV.w;
    float f_Depth = v_ShadowUV.z / v_ShadowUV.w;
    float f_Texel = gv_PSShadowMapInfo.x;
    float f_Sum = ShadowTest(v_UV + float2(-0.5f, -0.5f) * f_Texel, f_Depth);
    f_Sum += ShadowTest(v_UV + float2(0.5f, -0.5f) * f_Texel, f_Depth);
    f_Sum += ShadowTest(v_UV + float2(-0.5f, 0.5f) * f_Texel, f_Depth);
    f_Sum += ShadowTest(v_UV + float2(0.5f, 0.5f) * f_Texel, f_Depth);
    return f_Sum * 0.25f;
}

float ShadowPCF9(float4 v_ShadowUV)
{
    float2 v_UV = v_ShadowUV.xy / v_ShadowUV.w;
    float f_Depth = v_ShadowUV.z / v_ShadowUV.w;
    float f_Texel = gv_PSShadowMapInfo.x;
    float f_Sum = 0.0f;
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            f_Sum += ShadowTest(v_UV + float2(x, y) * f_Texel, f_Depth);
    return f_Sum / 9.0f;
}

// Depth textures compare in the sampler and filter the four samples.
float ShadowHardware4(float4 v_ShadowUV)
{
    return tex2Dproj(gs_ShadowMap, v_ShadowUV).r;
}

// The shadow term by filter, faded out towards the shadow map's border.
float ShadowTerm(float4 v_ShadowUV, int i_Filter)
{
    float f_Shadow;
    if (i_Filter == PS_k_ShadowPCF4)
        f_Shadow = ShadowPCF4(v_ShadowUV);
    else if (i_Filter == PS_k_ShadowPCF9)
        f_Shadow = ShadowPCF9(v_ShadowUV);
    else if (i_Filter == PS_k_ShadowHardware4)
        f_Shadow = ShadowHardware4(v_ShadowUV);
    else
        f_Shadow = ShadowNoFilter(v_ShadowUV);
    float f_Border = tex2D(gs_ShadowMapBorder, v_ShadowUV.xy / v_ShadowUV.w).a;
    return lerp(1.0f, f_Shadow, f_Border * gv_PSShadowMapInfo.z);
}

// ---- Lights -------------------------------------------------------------------------------------------------------
// The pixel-stage lights on a pixel (light kind in the position's w: 0
// directional, otherwise point), with the shadow term on the first light.
st_ComputeLighting ComputePixelLighting(float3 v_Position, float3 v_Normal, float4 v_ShadowUV, int i_Lights,
                                        int i_Filter)
{
    st_ComputeLighting st_Out;
    float3 v_ToEye = normalize(gv_PSViewPosition.xyz - v_Position);
    float f_Shininess = gv_PSShininessAndBump.x;
    st_Out.v_Diffuse = AmbientCube(v_Normal, gaf_AmbientXNeg, gaf_AmbientXPos, gaf_AmbientYNeg, gaf_AmbientYPos,
                                   gaf_AmbientZNeg, gaf_AmbientZPos);
    st_Out.v_Specular = float3(0.0f, 0.0f, 0.0f);
    st_Out.f_Shadow = i_Lights > 0 ? ShadowTerm(v_ShadowUV, i_Filter) : 1.0f;
    for (int i = 0; i < PS_k_LightCount; i++)
    {
        if (i < i_Lights)
        {
            st_LightTerms st_Terms;
            if (gav_PSLightPositions[i].w < 0.5f)
                st_Terms = DirectionalLight(v_Normal, v_ToEye, gav_PSLightDirections[i].xyz,
                                            gaf_PSLightColors[i].rgb, f_Shininess);
            else
                st_Terms = PointLight(v_Position, v_Normal, v_ToEye, gav_PSLightPositions[i].xyz,
                                      gav_PSLightAttenuations[i], gaf_PSLightColors[i].rgb, f_Shininess);
            float f_Shadow = i == 0 ? st_Out.f_Shadow : 1.0f;
            st_Out.v_Diffuse += st_Terms.v_Diffuse * f_Shadow;
            st_Out.v_Specular += st_Terms.v_Specular * f_Shadow;
        }
    }
    return st_Out;
}

#endif // PS_VERSION >= HLSL_k_PsVersion_2_0

#endif // PSLIGHTING
