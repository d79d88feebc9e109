// Lighting terms shared by the vertex, pixel and particle shaders: the
// ambient cube, the lit factors, diffuse and specular for directional, point
// and spot lights, distance attenuation and the spot cone.
#ifndef BASICLIGHTING
#define BASICLIGHTING

// The ambient cube: six colours weighted by the squared normal.
float3 AmbientCube(float3 v_Normal, float4 v_XNeg, float4 v_XPos, float4 v_YNeg, float4 v_YPos, float4 v_ZNeg,
                   float4 v_ZPos)
{
    float3 v_Squared = v_Normal * v_Normal;
    float3 v_X = v_Normal.x < 0.0f ? v_XNeg.rgb : v_XPos.rgb;
    float3 v_Y = v_Normal.y < 0.0f ? v_YNeg.rgb : v_YPos.rgb;
    float3 v_Z = v_Normal.z < 0.0f ? v_ZNeg.rgb : v_ZPos.rgb;
    return v_Squared.x * v_X + v_Squared.y * v_Y + v_Squared.z * v_Z;
}

// x diffuse (N.L clamped), y specular (Blinn, N.H to the power), z 1.
float3 LitFactors(float3 v_Normal, float3 v_ToLight, float3 v_ToEye, float f_Shininess)
{
    float f_NdotL = dot(v_Normal, v_ToLight);
    float3 v_Half = normalize(v_ToLight + v_ToEye);
    float f_NdotH = dot(v_Normal, v_Half);
    float4 v_Lit = lit(f_NdotL, f_NdotH, f_Shininess);
    return v_Lit.yzw;
}

// 1 / (constant + linear d + quadratic d^2), 0 beyond the range (w).
float Attenuation(float f_Distance, float4 v_Attenuation)
{
    float f_Factor = 1.0f / max(v_Attenuation.x + v_Attenuation.y * f_Distance +
                                v_Attenuation.z * f_Distance * f_Distance, 0.0001f);
    return f_Distance < v_Attenuation.w ? f_Factor : 0.0f;
}

// 0 outside the outer cone, 1 inside the inner one, smooth between.
float SpotEffect(float3 v_ToLight, float3 v_SpotDirection, float4 v_Spot)
{
    float f_Cos = dot(-v_ToLight, v_SpotDirection);
    return saturate((f_Cos - v_Spot.x) * v_Spot.y);
}

struct st_LightTerms
{
    float3 v_Diffuse;
    float3 v_Specular;
};

st_LightTerms DirectionalLight(float3 v_Normal, float3 v_ToEye, float3 v_Direction, float3 v_Color,
                               float f_Shininess)
{
    st_LightTerms st_Terms;
    float3 v_Factors = LitFactors(v_Normal, -v_Direction, v_ToEye, f_Shininess);
    st_Terms.v_Diffuse = v_Color * v_Factors.x;
    st_Terms.v_Specular = v_Color * v_Factors.y;
    return st_Terms;
}

st_LightTerms PointLight(float3 v_Position, float3 v_Normal, float3 v_ToEye, float3 v_LightPosition,
                         float4 v_Attenuation, float3 v_Color, float f_Shininess)
{
    st_LightTerms st_Terms;
    float3 v_ToLight = v_LightPosition - v_Position;
    float f_Distance = length(v_ToLight);
    v_ToLight /= max(f_Distance, 0.0001f);
    float3 v_Factors = LitFactors(v_Normal, v_ToLight, v_ToEye, f_Shininess);
    float f_Attenuation = Attenuation(f_Distance, v_Attenuation);
    st_Terms.v_Diffuse = v_Color * v_Factors.x * f_Attenuation;
    st_Terms.v_Specular = v_Color * v_Factors.y * f_Attenuation;
    return st_Terms;
}

st_LightTerms SpotLight(float3 v_Position, float3 v_Normal, float3 v_ToEye, float3 v_LightPosition,
                        float3 v_SpotDirection, float4 v_Attenuation, float4 v_Spot, float3 v_Color,
                        float f_Shininess)
{
    st_LightTerms st_Terms = PointLight(v_Position, v_Normal, v_ToEye, v_LightPosition, v_Attenuation, v_Color,
                                        f_Shininess);
    float f_Spot = SpotEffect(normalize(v_LightPosition - v_Position), v_SpotDirection, v_Spot);
    st_Terms.v_Diffuse *= f_Spot;
    st_Terms.v_Specular *= f_Spot;
    return st_Terms;
}

#endif // BASICLIGHTING
