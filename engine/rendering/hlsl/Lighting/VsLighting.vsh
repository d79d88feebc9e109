// Per-vertex lighting with the vertex-stage lights, and the values that
// per-pixel lighting takes from the vertex shader (light vectors and the
// half vector, in tangent space when a tangent frame is given).
#ifndef VSLIGHTING
#define VSLIGHTING

#include "../Lighting/BasicLighting.vsh"

// Light kinds in the light's position w: 0 directional, 1 point, 2 spot.
st_LightTerms VertexLight(int i_Light, float3 v_Position, float3 v_Normal, float3 v_ToEye, float f_Shininess)
{
    float4 v_LightPosition = gav_LightPositions[i_Light];
    float3 v_Color = gaf_LightColors[i_Light].rgb;
    if (v_LightPosition.w < 0.5f)
        return DirectionalLight(v_Normal, v_ToEye, gav_LightDirections[i_Light].xyz, v_Color, f_Shininess);
    if (v_LightPosition.w < 1.5f)
        return PointLight(v_Position, v_Normal, v_ToEye, v_LightPosition.xyz, gav_LightAttenuations[i_Light],
                          v_Color, f_Shininess);
    return SpotLight(v_Position, v_Normal, v_ToEye, v_LightPosition.xyz, gav_LightDirections[i_Light].xyz,
                     gav_LightAttenuations[i_Light], gav_LightSpots[i_Light], v_Color, f_Shininess);
}

// Ambient, emissive and the first i_Lights lights, times the material.
st_LightOut ComputeVertexLighting(float3 v_Position, float3 v_Normal, int i_Lights)
{
    st_LightOut st_Out = (st_LightOut)0;
    float3 v_ToEye = normalize(gv_EyePosition.xyz - v_Position);
    float f_Shininess = gv_MaterialSpecular.w;
    float3 v_Diffuse = AmbientCube(v_Normal, gaf_AmbientXNeg, gaf_AmbientXPos, gaf_AmbientYNeg, gaf_AmbientYPos,
                                   gaf_AmbientZNeg, gaf_AmbientZPos) * gv_MaterialAmbient.rgb;
    float3 v_Specular = float3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < VS_k_LightCount; i++)
    {
        if (i < i_Lights)
        {
            st_LightTerms st_Terms = VertexLight(i, v_Position, v_Normal, v_ToEye, f_Shininess);
            v_Diffuse += st_Terms.v_Diffuse;
            v_Specular += st_Terms.v_Specular;
        }
    }
    st_Out.v_Diffuse = float4(v_Diffuse * gv_MaterialDiffuse.rgb + gv_MaterialEmissive.rgb, gv_MaterialDiffuse.a);
    st_Out.v_Specular = float4(v_Specular * gv_MaterialSpecular.rgb, 0.0f);
    return st_Out;
}

#if VS_VERSION >= HLSL_k_VsVersion_2_0
// For per-pixel lighting: the vectors to the first two lights and the half
// vector of the first, in the tangent frame given (world space when it is
// the identity).
st_LightOut ComputePixelLightingInputs(float3 v_Position, float3 v_Tangent, float3 v_Binormal, float3 v_Normal)
{
    st_LightOut st_Out = (st_LightOut)0;
    float3x3 m_ToTangent = float3x3(v_Tangent, v_Binormal, v_Normal);
    float3 v_ToEye = normalize(gv_EyePosition.xyz - v_Position);
    float3 v_ToLight0 = gav_LightPositions[0].w < 0.5f ? -gav_LightDirections[0].xyz
                                                         : gav_LightPositions[0].xyz - v_Position;
    float3 v_ToLight1 = gav_LightPositions[1].w < 0.5f ? -gav_LightDirections[1].xyz
                                                         : gav_LightPositions[1].xyz - v_Position;
    st_Out.v_LightVector0 = mul(m_ToTangent, v_ToLight0);
    st_Out.v_LightVector1 = mul(m_ToTangent, v_ToLight1);
    st_Out.v_HalfVector = mul(m_ToTangent, normalize(normalize(v_ToLight0) + v_ToEye));
    return st_Out;
}
#endif

#endif // VSLIGHTING
