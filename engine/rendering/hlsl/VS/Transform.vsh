// Vertex transforms: unpacking of compressed positions, skinning, morphing
// (alone and with skinning), the vegetation wave, the full transform into
// clip, world and view space, and environment-map texture coordinates.
// Reads the vertex-stage constants of VsGlobal.
#ifndef TRANSFORM
#define TRANSFORM

// ---- Unpacking ----------------------------------------------------------------------------------------
// Compressed positions are 16-bit integers scaled and offset into the
// object's bounding box.
float4 UnpackPosition(float4 v_Packed)
{
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    if (gb_UseVertexCompression)
        return float4(v_Packed.xyz * gv_PositionUnpackInfos.xyz + gv_PositionUnpackOffset.xyz, 1.0f);
#endif
    return float4(v_Packed.xyz, 1.0f);
}

// Normals stored as unsigned bytes come in 0 to 1.
float3 UnpackNormal(float3 v_Packed)
{
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    if (gb_UseVertexCompression)
        return v_Packed * 2.0f - 1.0f;
#endif
    return v_Packed;
}

// ---- Skinning -----------------------------------------------------------------------------------------
// Blend indices come as D3DCOLOR bytes scaled to 0..1; 255.001953 turns them
// back into matrix numbers.
int BlendIndex(float f_Index)
{
    return (int)(f_Index * 255.001953f);
}

float3 SkinPosition(float4 v_Position, float4 v_Weights, float4 v_Indices, int i_Bones)
{
    float3 v_Result = mul(v_Position, gam_BlendMatrices[BlendIndex(v_Indices.x)]) * v_Weights.x;
    if (i_Bones > 1)
        v_Result += mul(v_Position, gam_BlendMatrices[BlendIndex(v_Indices.y)]) * v_Weights.y;
    if (i_Bones > 2)
        v_Result += mul(v_Position, gam_BlendMatrices[BlendIndex(v_Indices.z)]) * v_Weights.z;
    if (i_Bones > 3)
    {
        float f_Last = 1.0f - v_Weights.x - v_Weights.y - v_Weights.z;
        v_Result += mul(v_Position, gam_BlendMatrices[BlendIndex(v_Indices.w)]) * f_Last;
    }
    return v_Result;
}

float3 SkinNormal(float3 v_Normal, float4 v_Weights, float4 v_Indices, int i_Bones)
{
    float4 v_Direction = float4(v_Normal, 0.0f);
    float3 v_Result = mul(v_Direction, gam_BlendMatrices[BlendIndex(v_Indices.x)]) * v_Weights.x;
    if (i_Bones > 1)
        v_Result += mul(v_Direction, gam_BlendMatrices[BlendIndex(v_Indices.y)]) * v_Weights.y;
    if (i_Bones > 2)
        v_Result += mul(v_Direction, gam_BlendMatrices[BlendIndex(v_Indices.z)]) * v_Weights.z;
    return normalize(v_Result);
}

// ---- Morphing -----------------------------------------------------------------------------------------
// One morph target blended by the first coefficient.
float4 MorphPosition(float4 v_Position, float3 v_Target)
{
    return float4(lerp(v_Position.xyz, v_Target, gv_MorphBlendCoef.x), 1.0f);
}

float3 MorphNormal(float3 v_Normal, float3 v_Target)
{
    return normalize(lerp(v_Normal, v_Target, gv_MorphBlendCoef.x));
}

// Morph first, then skin the result.
float3 MorphAndSkinPosition(float4 v_Position, float3 v_Target, float4 v_Weights, float4 v_Indices, int i_Bones)
{
    return SkinPosition(MorphPosition(v_Position, v_Target), v_Weights, v_Indices, i_Bones);
}

// ---- Vegetation -----------------------------------------------------------------------------------------
// Four sine waves along the object, stronger with height (the vertex colour's
// alpha holds how much the vertex may move).
float4 TransformPosition(float4 v_Position, float f_Flexibility)
{
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    float4 v_Phase = gv_CSPreMultiplier * (v_Position.x + v_Position.y) + gv_CSSpeeds * gv_Time.x;
    float4 v_Wave = sin(v_Phase) * gv_CSAmplitudes;
    float f_Offset = dot(v_Wave, float4(1.0f, 1.0f, 1.0f, 1.0f)) * f_Flexibility * v_Position.z;
    return float4(v_Position.x + f_Offset, v_Position.y + f_Offset * 0.5f, v_Position.z, v_Position.w);
#else
    return v_Position;
#endif
}

// ---- The full transform -----------------------------------------------------------------------------------
// Bone count 0 means no skinning; morphing when b_Morph is set.
st_TransformOut FullTransform(st_TransformIn st_In, int i_Bones, bool b_Morph)
{
    st_TransformOut st_Out;
    float4 v_Local = st_In.v_Position;
    float3 v_Normal = st_In.v_Normal;
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    if (b_Morph)
    {
        v_Local = MorphPosition(v_Local, st_In.v_MorphPosition);
        v_Normal = MorphNormal(v_Normal, st_In.v_MorphNormal);
    }
#endif
    if (i_Bones > 0)
    {
        v_Local = float4(SkinPosition(v_Local, st_In.v_BlendWeights, st_In.v_BlendIndices, i_Bones), 1.0f);
        v_Normal = SkinNormal(v_Normal, st_In.v_BlendWeights, st_In.v_BlendIndices, i_Bones);
    }
    st_Out.v_ClipPosition = mul(v_Local, gm_WorldViewProjMat);
    st_Out.v_WorldPosition = mul(v_Local, gm_WorldMat).xyz;
    st_Out.v_WorldNormal = normalize(mul(float4(v_Normal, 0.0f), gm_WorldMat).xyz);
#if VS_VERSION >= HLSL_k_VsVersion_2_0
    st_Out.v_ViewPosition = mul(float4(st_Out.v_WorldPosition, 1.0f), gm_ViewMat).xyz;
    st_Out.v_WorldTangent = normalize(mul(float4(st_In.v_Tangent, 0.0f), gm_WorldMat).xyz);
    st_Out.v_WorldBinormal = cross(st_Out.v_WorldNormal, st_Out.v_WorldTangent);
#endif
    return st_Out;
}

// ---- Environment maps ---------------------------------------------------------------------------------------
// The view vector reflected about the normal, in world space, for a cube map.
float3 EnvironmentMapCoordinates(float3 v_WorldPosition, float3 v_WorldNormal)
{
    float3 v_Eye = normalize(v_WorldPosition - gv_EyePosition.xyz);
    return reflect(v_Eye, v_WorldNormal);
}

// Sphere-map coordinates from the view-space normal.
float2 SphereMapCoordinates(float3 v_WorldNormal)
{
    float3 v_ViewNormal = mul(float4(v_WorldNormal, 0.0f), gm_ViewMat).xyz;
    return v_ViewNormal.xy * 0.5f + 0.5f;
}

#endif // TRANSFORM
