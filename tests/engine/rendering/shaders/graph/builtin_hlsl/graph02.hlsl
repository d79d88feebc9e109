// ==== variant 0, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);
int4 g_mNbPointLights : register(i0);
int4 g_mNbSpotLights : register(i5);
float4 gav_PointLightPositions[15] : register(c10);
float4 gav_PointLightParams   [15] : register(c25);
float4 gav_PointLightColors   [15] : register(c40);
float4 gav_SpotLightPositions[7] : register(c55);
float4 gav_SpotLightDirections[7] : register(c62);
float4 gav_SpotLightParams   [7] : register(c69);
float4 gav_SpotLightColors   [7] : register(c76);
float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)
{
    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);
}
float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)
{
    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);
}
void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float _fShininess)
{
    if (_fNdotL < 0.0)
    {
        _fNdotL = 0.0;
        _fSpecEffect = 0.0;
    }
    else
    {
        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);
    }
}
void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 vColor)
{
    vDirection = float3(0.0, 0.000001, 0.0);
    vColor = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < g_mNbPointLights.x; i++)
    {
        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;
        float fDist2 = dot(vLight, vLight);
        vLight = normalize(vLight);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, vViewNormal));
        vDirection += vLight * fAtt;
        vColor += gav_PointLightColors[i].xyz * fAtt;
    }
}
void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, in float3 _vNormal)
{
    _vAvgColor = float3(0.0, 0.0, 0.0);
    _vAvgLightDir = float3(0.0, 0.000001, 0.0);
    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)
    {
        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;
        float fDist2 = dot(vL, vL);
        vL /= sqrt(fDist2);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])
                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])
                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;
        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;
        _vAvgLightDir += fAtt * vL;
    }
}

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float3 v3Normal : COLOR0;
	float2 MainInterpolator00 : TEXCOORD0;
	float3 MainInterpolator01 : TEXCOORD1;
	float3 MainInterpolator02 : TEXCOORD2;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;
	Output.v3Normal = /*normalize*/(vViewNormal.xyz);


    float3 Out_LightVector;
    float3 Out_LightColor;
    MergeLightsForDiffuse(vViewPosition.xyz, vViewNormal, Out_LightVector, Out_LightColor);
    float3 vOutSpotColor, vOutSpotDir;
    CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); 
    float3 vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);
    float3 vDiffuseLightColor_Temp = Out_LightColor + vOutSpotColor;
	Output.MainInterpolator01.x = (vDiffuseLightColor_Temp).x;
	Output.MainInterpolator01.y = (vDiffuseLightColor_Temp).y;
	Output.MainInterpolator01.z = (vDiffuseLightColor_Temp).z;
	Output.MainInterpolator02.x = (vDiffuseLightVector_Temp).x;
	Output.MainInterpolator02.y = (vDiffuseLightVector_Temp).y;
	Output.MainInterpolator02.z = (vDiffuseLightVector_Temp).z;

}
// ==== variant 0, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
#define NUMBER_OF_LIGHTS 0
float4	gv_AmbientCube : register(c3);

float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)
{
    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;
    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb
                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;
    return float4(vRgb, 1.0f);
}
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float3 v3Normal_packed : COLOR0,
	in float2 MainInterpolator00 : TEXCOORD0,
	in float3 MainInterpolator01 : TEXCOORD1,
	in float3 MainInterpolator02 : TEXCOORD2
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_Normal ----

	// ---- eSID_Normal ----
	float3 v3Normal = normalize(v3Normal_packed);

	// ---- eSID_DiffuseLighting ----
	float4 var_DiffuseLighting_2_00 = float4(0,0,0,0);
	float3 vDiffuseLightColor = float3(MainInterpolator01.x,MainInterpolator01.y,MainInterpolator01.z);
	float3 vDiffuseLightVector = float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z);
	var_DiffuseLighting_2_00 += CalculateDiffuseLighting(v3Normal, float4(1.000000,1.000000,1.000000,1.000000), float4(1.000000,1.000000,1.000000,1.000000), float4(0.000000,0.000000,0.000000,0.000000), vDiffuseLightVector, vDiffuseLightColor, (float3)0.0, fAmbientOcclusion);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_4_00 = (var_DiffuseLighting_2_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_5_00 = (float4(0.000000,0.000000,0.000000,0.000000))+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_6_00 = (var_ADD_5_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_7_00 = (var_MUL_4_00)+(var_ADD_6_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_7_00.x, var_ADD_7_00.y, var_ADD_7_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 1, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);
float4 gm_ViewportMatrix[2]      : register(c104);
int4 g_mNbPointLights : register(i0);
int4 g_mNbSpotLights : register(i5);
float4 gav_PointLightPositions[15] : register(c10);
float4 gav_PointLightParams   [15] : register(c25);
float4 gav_PointLightColors   [15] : register(c40);
float4 gav_SpotLightPositions[7] : register(c55);
float4 gav_SpotLightDirections[7] : register(c62);
float4 gav_SpotLightParams   [7] : register(c69);
float4 gav_SpotLightColors   [7] : register(c76);
float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)
{
    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);
}
float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)
{
    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);
}
void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float _fShininess)
{
    if (_fNdotL < 0.0)
    {
        _fNdotL = 0.0;
        _fSpecEffect = 0.0;
    }
    else
    {
        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);
    }
}
void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 vColor)
{
    vDirection = float3(0.0, 0.000001, 0.0);
    vColor = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < g_mNbPointLights.x; i++)
    {
        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;
        float fDist2 = dot(vLight, vLight);
        vLight = normalize(vLight);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, vViewNormal));
        vDirection += vLight * fAtt;
        vColor += gav_PointLightColors[i].xyz * fAtt;
    }
}
void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, in float3 _vNormal)
{
    _vAvgColor = float3(0.0, 0.0, 0.0);
    _vAvgLightDir = float3(0.0, 0.000001, 0.0);
    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)
    {
        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;
        float fDist2 = dot(vL, vL);
        vL /= sqrt(fDist2);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])
                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])
                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;
        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;
        _vAvgLightDir += fAtt * vL;
    }
}

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float3 v3Normal : COLOR0;
	float2 MainInterpolator00 : TEXCOORD0;
	float4 MainInterpolator01 : TEXCOORD1;
	float3 MainInterpolator02 : TEXCOORD2;
	float3 MainInterpolator03 : TEXCOORD3;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;
	Output.v3Normal = /*normalize*/(vViewNormal.xyz);
	Output.MainInterpolator01.x = (vViewPosition).x;
	Output.MainInterpolator01.y = (vViewPosition).y;
	Output.MainInterpolator01.z = (vViewPosition).z;
	Output.MainInterpolator01.w = (vViewPosition).w;


    float3 Out_LightVector;
    float3 Out_LightColor;
    MergeLightsForDiffuse(vViewPosition.xyz, vViewNormal, Out_LightVector, Out_LightColor);
    float3 vOutSpotColor, vOutSpotDir;
    CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); 
    float3 vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);
    float3 vDiffuseLightColor_Temp = Out_LightColor + vOutSpotColor;
	Output.MainInterpolator02.x = (vDiffuseLightColor_Temp).x;
	Output.MainInterpolator02.y = (vDiffuseLightColor_Temp).y;
	Output.MainInterpolator02.z = (vDiffuseLightColor_Temp).z;
	Output.MainInterpolator03.x = (vDiffuseLightVector_Temp).x;
	Output.MainInterpolator03.y = (vDiffuseLightVector_Temp).y;
	Output.MainInterpolator03.z = (vDiffuseLightVector_Temp).z;

}
// ==== variant 1, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
float4 CalculateDiffuseSunLighting(float3 _vNormal, float3 _vLightNegDir, float4 _vLightColor, float4 _vDiffuseCoef)
{
    return saturate(CustomDotProductCurve(dot(_vNormal, _vLightNegDir))) * _vLightColor * _vDiffuseCoef;
}
sampler2D gs_ShadowMap : register(s15);
#define NO_PCF  0
#define PCF4    1
#define PCF9    2
#define PCF4HW  3
float fFetchShadowSample(float2 _vTC)
{
    return tex2D(gs_ShadowMap, _vTC).x;
}
#if (PCF_TYPE == PCF4) || (PCF_TYPE == PCF4HW)
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_SLShadowMapSize  gaf_ShadowParams.x
#define kf_SL2TexelSize     gaf_ShadowParams.y
float fComputeShadowPCF4(float4 _vCoefs1, float4 _vCoefs2, float2 _vShadowTC, float _fDepth)
{
    float2 r0 = _vCoefs1.xy * kf_2TexelSize + _vShadowTC;
    float2 r1 = _vCoefs1.zw * kf_2TexelSize + _vShadowTC;
    float2 r2 = _vCoefs2.xy * kf_2TexelSize + _vShadowTC;
    float2 r3 = _vCoefs2.zw * kf_2TexelSize + _vShadowTC;
#if PCF_TYPE == PCF4HW
    return 0.25 * tex2Dproj(gs_ShadowMap, float4(r0, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r1, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r2, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r3, _fDepth, 1)).x;
#else
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
#endif
}
#endif
#if PCF_TYPE == PCF9
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_4TexelSize       gaf_ShadowParams.z
float fComputeShadowBilinear4(float2 r0, float2 r1, float2 r2, float2 r3, float _fDepth)
{
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
}
float fComputeShadowPCF9(float4 _vCoefs1, float4 _vCoefs2, float4 _vCoefs3, float4 _vCoefs4, float2 _vCoefs5, float2 _vShadowTC, float _fDepth)
{
    float fSum = fComputeShadowBilinear4(_vCoefs1.xy * kf_4TexelSize + _vShadowTC, _vCoefs1.zw * kf_4TexelSize + _vShadowTC,
                                         _vCoefs2.xy * kf_4TexelSize + _vShadowTC, _vCoefs2.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += fComputeShadowBilinear4(_vCoefs3.xy * kf_4TexelSize + _vShadowTC, _vCoefs3.zw * kf_4TexelSize + _vShadowTC,
                                    _vCoefs4.xy * kf_4TexelSize + _vShadowTC, _vCoefs4.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += (_fDepth < fFetchShadowSample(_vCoefs5 * kf_4TexelSize + _vShadowTC)) ? 1.0 : 0.0;
    return fSum * 0.25f;
}
#endif
float4 gv_SunLightDirection    : register(c11);
float4 gv_SunLightColor        : register(c12);
float4 gaf_SunLightShadowCoef  : register(c14);
float4 gav_ShadowMatrices[12]  : register(c15);    // use c15 to c26
float fFilterShadowPosition(float3 _vPos, float2 _vScreenPos)
{
#if PCF_TYPE == PCF9
    return fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),
                              float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),
                              float2(-0.125, -0.125), _vPos.xy, _vPos.z);
#elif PCF_TYPE == PCF4
    float4 vJitter = frac(_vScreenPos.xyxy);
    return fComputeShadowPCF4(vJitter + float4(-0.5, -0.5, 0.0, -0.5), vJitter + float4(-0.5, 0.0, 0.0, 0.0), _vPos.xy, _vPos.z);
#elif PCF_TYPE == PCF4HW
    float4 vJitter = frac(_vScreenPos.xyxy);
    return fComputeShadowPCF4(vJitter + float4(-0.75, 0.25, 0.25, 0.25), vJitter + float4(-0.75, -0.75, 0.25, -0.75), _vPos.xy, _vPos.z);
#else
    return (_vPos.z < fFetchShadowSample(_vPos.xy)) ? 1.0 : 0.0;
#endif
}
float3 vComputeLightAmount(float4 _vViewPos, float2 _vScreenPos)
{
    float3 p0, p1, p2, p3;
    p0.x = dot(_vViewPos, gav_ShadowMatrices[0]);
    p0.y = dot(_vViewPos, gav_ShadowMatrices[1]);
    p0.z = dot(_vViewPos, gav_ShadowMatrices[2]);
    p1.x = dot(_vViewPos, gav_ShadowMatrices[3]);
    p1.y = dot(_vViewPos, gav_ShadowMatrices[4]);
    p1.z = dot(_vViewPos, gav_ShadowMatrices[5]);
    p2.x = dot(_vViewPos, gav_ShadowMatrices[6]);
    p2.y = dot(_vViewPos, gav_ShadowMatrices[7]);
    p2.z = dot(_vViewPos, gav_ShadowMatrices[8]);
    p3.x = dot(_vViewPos, gav_ShadowMatrices[9]);
    p3.y = dot(_vViewPos, gav_ShadowMatrices[10]);
    p3.z = dot(_vViewPos, gav_ShadowMatrices[11]);
    float4 vCoef = gaf_SunLightShadowCoef;
    float4 r0 = saturate(p0.xyxy * vCoef.xxyy + vCoef.zzww);
    float4 r1 = saturate(p1.xyxy * vCoef.xxyy + vCoef.zzww);
    float4 r2 = saturate(p2.xyxy * vCoef.xxyy + vCoef.zzww);
    float w0 = r0.x * r0.y * r0.z * r0.w;
    float w1 = r1.x * r1.y * r1.z * r1.w;
    float w2 = r2.x * r2.y * r2.z * r2.w;
    p1.xy += float2(0.5, 0.0);
    p2.xy += float2(0.0, 0.5);
    float3 vSource = (w0 > 0.0) ? p0 : ((w1 > 0.0) ? p1 : ((w2 > 0.0) ? p2 : p3));
    float3 vDestination = (w0 > 0.0) ? p1 : ((w1 > 0.0) ? p2 : p3);
    float fWeight = (w0 > 0.0) ? w0 : ((w1 > 0.0) ? w1 : ((w2 > 0.0) ? w2 : 1.0f));
    float fSource = fFilterShadowPosition(vSource, _vScreenPos);
    float fDestination = fFilterShadowPosition(vDestination, _vScreenPos);
    return (float3)lerp(fDestination, fSource, fWeight);
}
#define NUMBER_OF_LIGHTS 0
float4	gv_AmbientCube : register(c3);

float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)
{
    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;
    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb
                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;
    return float4(vRgb, 1.0f);
}
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float3 v3Normal_packed : COLOR0,
	in float2 _v2DPos    : VPOS,
	in float2 MainInterpolator00 : TEXCOORD0,
	in float4 MainInterpolator01 : TEXCOORD1,
	in float3 MainInterpolator02 : TEXCOORD2,
	in float3 MainInterpolator03 : TEXCOORD3
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_Normal ----

	// ---- eSID_Normal ----
	float3 v3Normal = normalize(v3Normal_packed);

	// ---- eSID_DiffuseSunLighting ----
	float4 var_DiffuseSunLighting_8_00 = CalculateDiffuseSunLighting(v3Normal, -gv_SunLightDirection.xyz, gv_SunLightColor, float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_ShadowTermSunLight ----
	float4 vViewPosition = float4(MainInterpolator01.x,MainInterpolator01.y,MainInterpolator01.z,MainInterpolator01.w);
float3 v3LightAmount;
//if ( dot(float3(0.000000,0.000000,1.000000), gv_SunLightDirection) >= 0 )
//{
//    v3LightAmount = (float3)0.0f;
//}
//else
{
    v3LightAmount = vComputeLightAmount(vViewPosition, 0.5f * _v2DPos.xy);
}

	// ---- eSID_MUL ----
	float4 var_MUL_9_00 = (var_DiffuseSunLighting_8_00)*(float4(v3LightAmount.x,v3LightAmount.y,v3LightAmount.z,1.0f));

	// ---- eSID_DiffuseLighting ----
	float4 var_DiffuseLighting_10_00 = float4(0,0,0,0);
	float3 vDiffuseLightColor = float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z);
	float3 vDiffuseLightVector = float3(MainInterpolator03.x,MainInterpolator03.y,MainInterpolator03.z);
	var_DiffuseLighting_10_00 += CalculateDiffuseLighting(v3Normal, float4(1.000000,1.000000,1.000000,1.000000), float4(1.000000,1.000000,1.000000,1.000000), float4(0.000000,0.000000,0.000000,0.000000), vDiffuseLightVector, vDiffuseLightColor, (float3)0.0, fAmbientOcclusion);

	// ---- eSID_ADD ----
	float4 var_ADD_11_00 = (var_MUL_9_00)+(var_DiffuseLighting_10_00);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_12_00 = (var_ADD_11_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_13_00 = (float4(0.000000,0.000000,0.000000,0.000000))+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_14_00 = (var_ADD_13_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_15_00 = (var_MUL_12_00)+(var_ADD_14_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_15_00.x, var_ADD_15_00.y, var_ADD_15_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 2, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);
float4 gm_ViewportMatrix[2]      : register(c104);    // used by to compute the PCF
float4 gm_ShadowMapProjMatrix[4] : register(c106);
int4 g_mNbPointLights : register(i0);
int4 g_mNbSpotLights : register(i5);
float4 gav_PointLightPositions[15] : register(c10);
float4 gav_PointLightParams   [15] : register(c25);
float4 gav_PointLightColors   [15] : register(c40);
float4 gav_SpotLightPositions[7] : register(c55);
float4 gav_SpotLightDirections[7] : register(c62);
float4 gav_SpotLightParams   [7] : register(c69);
float4 gav_SpotLightColors   [7] : register(c76);
float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)
{
    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);
}
float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)
{
    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);
}
void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float _fShininess)
{
    if (_fNdotL < 0.0)
    {
        _fNdotL = 0.0;
        _fSpecEffect = 0.0;
    }
    else
    {
        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);
    }
}
void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 vColor)
{
    vDirection = float3(0.0, 0.000001, 0.0);
    vColor = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < g_mNbPointLights.x; i++)
    {
        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;
        float fDist2 = dot(vLight, vLight);
        vLight = normalize(vLight);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, vViewNormal));
        vDirection += vLight * fAtt;
        vColor += gav_PointLightColors[i].xyz * fAtt;
    }
}
void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, in float3 _vNormal)
{
    _vAvgColor = float3(0.0, 0.0, 0.0);
    _vAvgLightDir = float3(0.0, 0.000001, 0.0);
    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)
    {
        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;
        float fDist2 = dot(vL, vL);
        vL /= sqrt(fDist2);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])
                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])
                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;
        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;
        _vAvgLightDir += fAtt * vL;
    }
}

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float3 v3Normal : COLOR0;
	float2 MainInterpolator00 : TEXCOORD0;
	float4 MainInterpolator01 : TEXCOORD1;
	float3 MainInterpolator02 : TEXCOORD2;
	float3 MainInterpolator03 : TEXCOORD3;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;
    // Sunlight shadows perform this from the world pos in the pixel shader
	float4 vShadowInfos_Temp;
	vShadowInfos_Temp.x = dot(vViewPosition, gm_ShadowMapProjMatrix[0]);
	vShadowInfos_Temp.y = dot(vViewPosition, gm_ShadowMapProjMatrix[1]);
	vShadowInfos_Temp.z = dot(vViewPosition, gm_ShadowMapProjMatrix[2]);
	vShadowInfos_Temp.w = dot(vViewPosition, gm_ShadowMapProjMatrix[3]);
	Output.MainInterpolator01.x = (vShadowInfos_Temp).x;
	Output.MainInterpolator01.y = (vShadowInfos_Temp).y;
	Output.MainInterpolator01.z = (vShadowInfos_Temp).z;
	Output.MainInterpolator01.w = (vShadowInfos_Temp).w;
	Output.v3Normal = /*normalize*/(vViewNormal.xyz);


    float3 Out_LightVector;
    float3 Out_LightColor;
    MergeLightsForDiffuse(vViewPosition.xyz, vViewNormal, Out_LightVector, Out_LightColor);
    float3 vOutSpotColor, vOutSpotDir;
    CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); 
    float3 vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);
    float3 vDiffuseLightColor_Temp = Out_LightColor + vOutSpotColor;
	Output.MainInterpolator02.x = (vDiffuseLightColor_Temp).x;
	Output.MainInterpolator02.y = (vDiffuseLightColor_Temp).y;
	Output.MainInterpolator02.z = (vDiffuseLightColor_Temp).z;
	Output.MainInterpolator03.x = (vDiffuseLightVector_Temp).x;
	Output.MainInterpolator03.y = (vDiffuseLightVector_Temp).y;
	Output.MainInterpolator03.z = (vDiffuseLightVector_Temp).z;

}
// ==== variant 2, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
sampler2D gs_ShadowMap : register(s15);
#define NO_PCF  0
#define PCF4    1
#define PCF9    2
#define PCF4HW  3
float fFetchShadowSample(float2 _vTC)
{
    return tex2D(gs_ShadowMap, _vTC).x;
}
#if (PCF_TYPE == PCF4) || (PCF_TYPE == PCF4HW)
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_SLShadowMapSize  gaf_ShadowParams.x
#define kf_SL2TexelSize     gaf_ShadowParams.y
float fComputeShadowPCF4(float4 _vCoefs1, float4 _vCoefs2, float2 _vShadowTC, float _fDepth)
{
    float2 r0 = _vCoefs1.xy * kf_2TexelSize + _vShadowTC;
    float2 r1 = _vCoefs1.zw * kf_2TexelSize + _vShadowTC;
    float2 r2 = _vCoefs2.xy * kf_2TexelSize + _vShadowTC;
    float2 r3 = _vCoefs2.zw * kf_2TexelSize + _vShadowTC;
#if PCF_TYPE == PCF4HW
    return 0.25 * tex2Dproj(gs_ShadowMap, float4(r0, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r1, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r2, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r3, _fDepth, 1)).x;
#else
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
#endif
}
#endif
#if PCF_TYPE == PCF9
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_4TexelSize       gaf_ShadowParams.z
float fComputeShadowBilinear4(float2 r0, float2 r1, float2 r2, float2 r3, float _fDepth)
{
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
}
float fComputeShadowPCF9(float4 _vCoefs1, float4 _vCoefs2, float4 _vCoefs3, float4 _vCoefs4, float2 _vCoefs5, float2 _vShadowTC, float _fDepth)
{
    float fSum = fComputeShadowBilinear4(_vCoefs1.xy * kf_4TexelSize + _vShadowTC, _vCoefs1.zw * kf_4TexelSize + _vShadowTC,
                                         _vCoefs2.xy * kf_4TexelSize + _vShadowTC, _vCoefs2.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += fComputeShadowBilinear4(_vCoefs3.xy * kf_4TexelSize + _vShadowTC, _vCoefs3.zw * kf_4TexelSize + _vShadowTC,
                                    _vCoefs4.xy * kf_4TexelSize + _vShadowTC, _vCoefs4.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += (_fDepth < fFetchShadowSample(_vCoefs5 * kf_4TexelSize + _vShadowTC)) ? 1.0 : 0.0;
    return fSum * 0.25f;
}
#endif
float3 vComputeLightAmount(float4 _vShadowInfos, float2 _vScreenPos)
{
#if PARALLEL_SHADOW > 0
    float fDepth = _vShadowInfos.z;
    float2 vTC = _vShadowInfos.xy;
#else
    float fDepth = _vShadowInfos.z / _vShadowInfos.w;
    float2 vTC = _vShadowInfos.xy / _vShadowInfos.w;
#endif
    float2 vJitter = frac(_vScreenPos.xy + _vScreenPos.yx * 0.5f);
#if PCF_TYPE == PCF4
    return (float3)fComputeShadowPCF4(vJitter.xyxy - float4(1.0f, 1.0f, 0.5f, 1.0f), vJitter.xyxy - float4(1.0f, 0.5f, 0.5f, 0.5f), vTC, fDepth);
#elif PCF_TYPE == PCF4HW
    float4 vProj = float4(saturate(_vShadowInfos.xyz / _vShadowInfos.w), 1.0f);
    vProj.xy += (vJitter - 0.5f) * kf_2TexelSize;
    return tex2Dproj(gs_ShadowMap, vProj).xyz;
#elif PCF_TYPE == PCF9
    return (float3)fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),
                                      float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),
                                      float2(-0.125, -0.125), vTC, fDepth);
#else
    return (float3)((fDepth < fFetchShadowSample(vTC)) ? 1.0 : 0.0);
#endif
}
static const float4 var_ConstantColor_16_00 = float4(0.000000,0.000000,0.000000,0.000000);
#define NUMBER_OF_LIGHTS 0
float4	gv_AmbientCube : register(c3);

float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)
{
    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;
    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb
                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;
    return float4(vRgb, 1.0f);
}
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float2 _v2DPos   : VPOS,
	in float3 v3Normal_packed : COLOR0,
	in float2 MainInterpolator00 : TEXCOORD0,
	in float4 MainInterpolator01 : TEXCOORD1,
	in float3 MainInterpolator02 : TEXCOORD2,
	in float3 MainInterpolator03 : TEXCOORD3
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_ShadowTermParallel ----
float4 _vShadowInfos = float4(MainInterpolator01.x,MainInterpolator01.y,MainInterpolator01.z,MainInterpolator01.w);
	float3 v3LightAmount = vComputeLightAmount(_vShadowInfos, 0.5f * _v2DPos.xy);

	// ---- eSID_Normal ----

	// ---- eSID_Normal ----
	float3 v3Normal = normalize(v3Normal_packed);

	// ---- eSID_ConstantColor ----

	// ---- eSID_DiffuseLighting ----
	float4 var_DiffuseLighting_17_00 = float4(0,0,0,0);
	float3 vDiffuseLightColor = float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z);
	float3 vDiffuseLightVector = float3(MainInterpolator03.x,MainInterpolator03.y,MainInterpolator03.z);
	var_DiffuseLighting_17_00 += CalculateDiffuseLighting(v3Normal, var_ConstantColor_16_00, float4(1.000000,1.000000,1.000000,1.000000), var_ConstantColor_16_00, vDiffuseLightVector, vDiffuseLightColor, (float3)0.0, fAmbientOcclusion);

	// ---- eSID_MUL ----
	float4 var_MUL_18_00 = (float4(v3LightAmount.x,v3LightAmount.y,v3LightAmount.z,1.0f))*(var_DiffuseLighting_17_00);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_19_00 = (var_MUL_18_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_20_00 = (var_MUL_19_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_20_00.x, var_ADD_20_00.y, var_ADD_20_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 3, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);
float4 gm_ViewportMatrix[2]      : register(c104);    // used by to compute the PCF
float4 gm_ShadowMapProjMatrix[4] : register(c106);
int4 g_mNbPointLights : register(i0);
int4 g_mNbSpotLights : register(i5);
float4 gav_PointLightPositions[15] : register(c10);
float4 gav_PointLightParams   [15] : register(c25);
float4 gav_PointLightColors   [15] : register(c40);
float4 gav_SpotLightPositions[7] : register(c55);
float4 gav_SpotLightDirections[7] : register(c62);
float4 gav_SpotLightParams   [7] : register(c69);
float4 gav_SpotLightColors   [7] : register(c76);
float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)
{
    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);
}
float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)
{
    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);
}
void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float _fShininess)
{
    if (_fNdotL < 0.0)
    {
        _fNdotL = 0.0;
        _fSpecEffect = 0.0;
    }
    else
    {
        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);
    }
}
void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 vColor)
{
    vDirection = float3(0.0, 0.000001, 0.0);
    vColor = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < g_mNbPointLights.x; i++)
    {
        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;
        float fDist2 = dot(vLight, vLight);
        vLight = normalize(vLight);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, vViewNormal));
        vDirection += vLight * fAtt;
        vColor += gav_PointLightColors[i].xyz * fAtt;
    }
}
void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, in float3 _vNormal)
{
    _vAvgColor = float3(0.0, 0.0, 0.0);
    _vAvgLightDir = float3(0.0, 0.000001, 0.0);
    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)
    {
        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;
        float fDist2 = dot(vL, vL);
        vL /= sqrt(fDist2);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])
                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])
                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;
        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;
        _vAvgLightDir += fAtt * vL;
    }
}

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float3 v3Normal : COLOR0;
	float2 MainInterpolator00 : TEXCOORD0;
	float4 MainInterpolator01 : TEXCOORD1;
	float3 MainInterpolator02 : TEXCOORD2;
	float3 MainInterpolator03 : TEXCOORD3;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;
	Output.v3Normal = /*normalize*/(vViewNormal.xyz);
    // Sunlight shadows perform this from the world pos in the pixel shader
	float4 vShadowInfos_Temp;
	vShadowInfos_Temp.x = dot(vViewPosition, gm_ShadowMapProjMatrix[0]);
	vShadowInfos_Temp.y = dot(vViewPosition, gm_ShadowMapProjMatrix[1]);
	vShadowInfos_Temp.z = dot(vViewPosition, gm_ShadowMapProjMatrix[2]);
	vShadowInfos_Temp.w = dot(vViewPosition, gm_ShadowMapProjMatrix[3]);
	Output.MainInterpolator01.x = (vShadowInfos_Temp).x;
	Output.MainInterpolator01.y = (vShadowInfos_Temp).y;
	Output.MainInterpolator01.z = (vShadowInfos_Temp).z;
	Output.MainInterpolator01.w = (vShadowInfos_Temp).w;


    float3 Out_LightVector;
    float3 Out_LightColor;
    MergeLightsForDiffuse(vViewPosition.xyz, vViewNormal, Out_LightVector, Out_LightColor);
    float3 vOutSpotColor, vOutSpotDir;
    CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); 
    float3 vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);
    float3 vDiffuseLightColor_Temp = Out_LightColor + vOutSpotColor;
	Output.MainInterpolator02.x = (vDiffuseLightColor_Temp).x;
	Output.MainInterpolator02.y = (vDiffuseLightColor_Temp).y;
	Output.MainInterpolator02.z = (vDiffuseLightColor_Temp).z;
	Output.MainInterpolator03.x = (vDiffuseLightVector_Temp).x;
	Output.MainInterpolator03.y = (vDiffuseLightVector_Temp).y;
	Output.MainInterpolator03.z = (vDiffuseLightVector_Temp).z;

}
// ==== variant 3, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
static const float4 var_ConstantColor_21_00 = float4(1.000000,1.000000,1.000000,1.000000);
static const float4 var_ConstantColor_16_00 = float4(0.000000,0.000000,0.000000,0.000000);
sampler2D gs_ShadowMap : register(s15);
#define NO_PCF  0
#define PCF4    1
#define PCF9    2
#define PCF4HW  3
float fFetchShadowSample(float2 _vTC)
{
    return tex2D(gs_ShadowMap, _vTC).x;
}
#if (PCF_TYPE == PCF4) || (PCF_TYPE == PCF4HW)
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_SLShadowMapSize  gaf_ShadowParams.x
#define kf_SL2TexelSize     gaf_ShadowParams.y
float fComputeShadowPCF4(float4 _vCoefs1, float4 _vCoefs2, float2 _vShadowTC, float _fDepth)
{
    float2 r0 = _vCoefs1.xy * kf_2TexelSize + _vShadowTC;
    float2 r1 = _vCoefs1.zw * kf_2TexelSize + _vShadowTC;
    float2 r2 = _vCoefs2.xy * kf_2TexelSize + _vShadowTC;
    float2 r3 = _vCoefs2.zw * kf_2TexelSize + _vShadowTC;
#if PCF_TYPE == PCF4HW
    return 0.25 * tex2Dproj(gs_ShadowMap, float4(r0, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r1, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r2, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r3, _fDepth, 1)).x;
#else
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
#endif
}
#endif
#if PCF_TYPE == PCF9
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_4TexelSize       gaf_ShadowParams.z
float fComputeShadowBilinear4(float2 r0, float2 r1, float2 r2, float2 r3, float _fDepth)
{
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
}
float fComputeShadowPCF9(float4 _vCoefs1, float4 _vCoefs2, float4 _vCoefs3, float4 _vCoefs4, float2 _vCoefs5, float2 _vShadowTC, float _fDepth)
{
    float fSum = fComputeShadowBilinear4(_vCoefs1.xy * kf_4TexelSize + _vShadowTC, _vCoefs1.zw * kf_4TexelSize + _vShadowTC,
                                         _vCoefs2.xy * kf_4TexelSize + _vShadowTC, _vCoefs2.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += fComputeShadowBilinear4(_vCoefs3.xy * kf_4TexelSize + _vShadowTC, _vCoefs3.zw * kf_4TexelSize + _vShadowTC,
                                    _vCoefs4.xy * kf_4TexelSize + _vShadowTC, _vCoefs4.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += (_fDepth < fFetchShadowSample(_vCoefs5 * kf_4TexelSize + _vShadowTC)) ? 1.0 : 0.0;
    return fSum * 0.25f;
}
#endif
float3 vComputeLightAmount(float4 _vShadowInfos, float2 _vScreenPos)
{
#if PARALLEL_SHADOW > 0
    float fDepth = _vShadowInfos.z;
    float2 vTC = _vShadowInfos.xy;
#else
    float fDepth = _vShadowInfos.z / _vShadowInfos.w;
    float2 vTC = _vShadowInfos.xy / _vShadowInfos.w;
#endif
    float2 vJitter = frac(_vScreenPos.xy + _vScreenPos.yx * 0.5f);
#if PCF_TYPE == PCF4
    return (float3)fComputeShadowPCF4(vJitter.xyxy - float4(1.0f, 1.0f, 0.5f, 1.0f), vJitter.xyxy - float4(1.0f, 0.5f, 0.5f, 0.5f), vTC, fDepth);
#elif PCF_TYPE == PCF4HW
    float4 vProj = float4(saturate(_vShadowInfos.xyz / _vShadowInfos.w), 1.0f);
    vProj.xy += (vJitter - 0.5f) * kf_2TexelSize;
    return tex2Dproj(gs_ShadowMap, vProj).xyz;
#elif PCF_TYPE == PCF9
    return (float3)fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),
                                      float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),
                                      float2(-0.125, -0.125), vTC, fDepth);
#else
    return (float3)((fDepth < fFetchShadowSample(vTC)) ? 1.0 : 0.0);
#endif
}
#define NUMBER_OF_LIGHTS 0
float4	gv_AmbientCube : register(c3);

float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)
{
    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;
    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb
                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;
    return float4(vRgb, 1.0f);
}
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float3 v3Normal_packed : COLOR0,
	in float2 _v2DPos       : VPOS,
	in float2 MainInterpolator00 : TEXCOORD0,
	in float4 MainInterpolator01 : TEXCOORD1,
	in float3 MainInterpolator02 : TEXCOORD2,
	in float3 MainInterpolator03 : TEXCOORD3
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_ConstantColor ----

	// ---- eSID_Normal ----

	// ---- eSID_Normal ----
	float3 v3Normal = normalize(v3Normal_packed);

	// ---- eSID_ConstantColor ----

	// ---- eSID_ShadowTermLocal ----
float4 _vShadowInfos = float4(MainInterpolator01.x,MainInterpolator01.y,MainInterpolator01.z,MainInterpolator01.w);
	float3 v3LightAmount = vComputeLightAmount(_vShadowInfos, 0.5f * _v2DPos.xy);

	// ---- eSID_DiffuseLighting ----
	float4 var_DiffuseLighting_17_00 = float4(0,0,0,0);
	float3 vDiffuseLightColor = float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z);
	float3 vDiffuseLightVector = float3(MainInterpolator03.x,MainInterpolator03.y,MainInterpolator03.z);
	var_DiffuseLighting_17_00 += CalculateDiffuseLighting(v3Normal, var_ConstantColor_16_00, float4(1.000000,1.000000,1.000000,1.000000), var_ConstantColor_16_00, vDiffuseLightVector, vDiffuseLightColor, (float3)0.0, fAmbientOcclusion);

	// ---- eSID_MUL ----
	float4 var_MUL_18_00 = (float4(var_ConstantColor_21_00.x,var_ConstantColor_21_00.y,var_ConstantColor_21_00.z,1.0f))*(var_DiffuseLighting_17_00);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_19_00 = (var_MUL_18_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_20_00 = (var_MUL_19_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_20_00.x, var_ADD_20_00.y, var_ADD_20_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 4, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);

}
// ==== variant 4, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(1.000000,1.000000,1.000000), g_vTimeVector.w); 
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 5, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);

}
// ==== variant 5, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(1.000000,1.000000,1.000000), g_vTimeVector.w); 
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 6, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float2 MainInterpolator00 : TEXCOORD0;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;

}
// ==== variant 6, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
float4 gv_AmbientCube : register(c3);
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float2 MainInterpolator00 : TEXCOORD0
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_AmbientSelfIllum ----
	float4 var_AmbientSelfIllum_22_00 = fAmbientOcclusion * gv_AmbientCube * float4(1.000000,1.000000,1.000000,0.000000) + float4(0.000000,0.000000,0.000000,0.000000);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_23_00 = (var_AmbientSelfIllum_22_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_24_00 = (float4(0.000000,0.000000,0.000000,0.000000))+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_25_00 = (var_ADD_24_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_26_00 = (var_MUL_23_00)+(var_ADD_25_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_26_00.x, var_ADD_26_00.y, var_ADD_26_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
// ==== variant 7, vertex shader ====
// Declarations VS

float4	gaf_SunLightShadowCoef : register(c87);
float4	gav_ShadowMatrices[12] : register(c88);
float4	gmViewToWorldMatrix[3] : register(c87);
float4	g_mObjectToView[3]          : register(c0);
float4	MaterialDiffuse             : register(c3);
float4	g_mProjection[4]            : register(c4);
float4	g_AverageColor              : register(c8);
float4	gv_CSPreMultiplier          : register(c84);
float4	gv_CSSpeeds                 : register(c85);
float4	gv_CSAmplitudes             : register(c86);
float4	gv_Wind                     : register(c100);
float4	gm_ObjectToWorld[3]         : register(c110);
float4	MaterialSpecular            : register(c115);
float4	MaterialEmissive            : register(c116);
float4	g_vTimeAndInflate           : register(c117);
float4	gaf_UnpackPosInfos          : register(c118);
float4 gm_ViewportMatrix[2]      : register(c104);
int4 g_mNbPointLights : register(i0);
int4 g_mNbSpotLights : register(i5);
float4 gav_PointLightPositions[15] : register(c10);
float4 gav_PointLightParams   [15] : register(c25);
float4 gav_PointLightColors   [15] : register(c40);
float4 gav_SpotLightPositions[7] : register(c55);
float4 gav_SpotLightDirections[7] : register(c62);
float4 gav_SpotLightParams   [7] : register(c69);
float4 gav_SpotLightColors   [7] : register(c76);
float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)
{
    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);
}
float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)
{
    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);
}
void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float _fShininess)
{
    if (_fNdotL < 0.0)
    {
        _fNdotL = 0.0;
        _fSpecEffect = 0.0;
    }
    else
    {
        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);
    }
}
void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 vColor)
{
    vDirection = float3(0.0, 0.000001, 0.0);
    vColor = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < g_mNbPointLights.x; i++)
    {
        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;
        float fDist2 = dot(vLight, vLight);
        vLight = normalize(vLight);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, vViewNormal));
        vDirection += vLight * fAtt;
        vColor += gav_PointLightColors[i].xyz * fAtt;
    }
}
void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, in float3 _vNormal)
{
    _vAvgColor = float3(0.0, 0.0, 0.0);
    _vAvgLightDir = float3(0.0, 0.000001, 0.0);
    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)
    {
        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;
        float fDist2 = dot(vL, vL);
        vL /= sqrt(fDist2);
        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])
                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])
                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;
        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;
        _vAvgLightDir += fAtt * vL;
    }
}

// Output structure
struct VertexOutput
{
	float4 vPosition     : POSITION;   // clip space
	float3 v3Normal : COLOR0;
	float2 MainInterpolator00 : TEXCOORD0;
	float4 MainInterpolator01 : TEXCOORD1;
	float3 MainInterpolator02 : TEXCOORD2;
	float3 MainInterpolator03 : TEXCOORD3;
};

// Main function for the Vertex Shader
void VertexShader_Main(out VertexOutput Output,            
	float4 vPosition : POSITION,
	float3 vNormalIn : NORMAL,
	float3 vTangent0 : TANGENT0,
	float4 vUV0 : TEXCOORD0
	)
{
	float4 vViewPosition;
	float4 vProjPosition;
	float3 vViewNormal;
	float4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float3 v3Normal = vNormalIn.xyz;
	float3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));
	float4 vUntransPosition = float4(vPosition.xyz, 1.0f); 
	vViewPosition.x = dot(vPosition, g_mObjectToView[0]);
	vViewPosition.y = dot(vPosition, g_mObjectToView[1]);
	vViewPosition.z = dot(vPosition, g_mObjectToView[2]);
	vViewPosition.w = vPosition.w;
	vProjPosition.x = dot(vViewPosition, g_mProjection[0]);
	vProjPosition.y = dot(vViewPosition, g_mProjection[1]);
	vProjPosition.z = dot(vViewPosition, g_mProjection[2]);
	vProjPosition.w = dot(vViewPosition, g_mProjection[3]);
	Output.vPosition  = vProjPosition;

	float fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));
	vTangent0 = normalize(vTangent0);
	vViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz), dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));
	vObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz), dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz), fTangentHandiness);
	vObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz), -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz), 0.0f);
	Output.MainInterpolator00.x = ( float2(vUV0.x, vUV0.y)).x;
	Output.MainInterpolator00.y = ( float2(vUV0.x, vUV0.y)).y;
	Output.v3Normal = /*normalize*/(vViewNormal.xyz);
	Output.MainInterpolator01.x = (vViewPosition).x;
	Output.MainInterpolator01.y = (vViewPosition).y;
	Output.MainInterpolator01.z = (vViewPosition).z;
	Output.MainInterpolator01.w = (vViewPosition).w;


    float3 Out_LightVector;
    float3 Out_LightColor;
    MergeLightsForDiffuse(vViewPosition.xyz, vViewNormal, Out_LightVector, Out_LightColor);
    float3 vOutSpotColor, vOutSpotDir;
    CalculateDiffuseSpotLightingApprox(vOutSpotColor, vOutSpotDir, vViewPosition.xyz, vViewNormal); 
    float3 vDiffuseLightVector_Temp = normalize(Out_LightVector + vOutSpotDir);
    float3 vDiffuseLightColor_Temp = Out_LightColor + vOutSpotColor;
	Output.MainInterpolator02.x = (vDiffuseLightColor_Temp).x;
	Output.MainInterpolator02.y = (vDiffuseLightColor_Temp).y;
	Output.MainInterpolator02.z = (vDiffuseLightColor_Temp).z;
	Output.MainInterpolator03.x = (vDiffuseLightVector_Temp).x;
	Output.MainInterpolator03.y = (vDiffuseLightVector_Temp).y;
	Output.MainInterpolator03.z = (vDiffuseLightVector_Temp).z;

}
// ==== variant 7, pixel shader ====
// Declarations PS
#define HALF   float
#define HALF2  float2
#define HALF3  float3
#define HALF4  float4
bool gab_CompressedNM_0 : register(b5);
bool gab_CompressedNM_1 : register(b6);
bool gab_CompressedNM_2 : register(b7);
bool gab_CompressedNM_3 : register(b8);
bool gab_CompressedNM_4 : register(b9);
bool gab_CompressedNM_5 : register(b10);
bool gb_VertexAmbientOcclusion : register(b13);
float4	MaterialDiffuse                      : register(c0);
float4	MaterialSpecular                     : register(c1);
float4	MaterialEmissive                     : register(c2);
float4	v4CubeAmbiant_LODDelta               : register(c7);
float4	gav_CubeMapColor1                    : register(c8);
float4	gav_CubeMapColor2                    : register(c9);
float4	g_vTimeVector                        : register(c10);
float4	gaf_AdditionnalFogParameters         : register(c30);
float4	gaf_FogParameters                    : register(c31);
float4	gaf_AlphaTestBlendAndBloomParameters : register(c32);
float4	gav_OtherFlags                       : register(c34);
float4	g_AverageColor                       : register(c35);
float4	gv_SfxParticleColor                  : register(c100);
float4	gaf_ZNearFarParameters               : register(c101);
float3  fBackLightingCoefficient;

float4 Blend(float4 v1, float4 v2, float _alphav1)
{
	return lerp(v1, v2, _alphav1);
}
static const float  RGB16_MAX = 1.000000;
float3 EncodeRGB16(float3 rgb)
{
	return rgb / RGB16_MAX;
}
float3 EncodeRGB16NoTest(float3 rgb)
{
	return rgb / RGB16_MAX;
}
half myexp(half f)
{
	return (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;
}
half4 DecodeRGBE8(float4 rgbe)
{
	half v = myexp(rgbe.r);
	return half4(v, v, v, v);
}
float4 CustomDotProductCurve(float _originalDot)
{
    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);
    return fDotValue;
}
float CustomDotProductCurveSpec(float _originalDot)
{
    float fDotValue = _originalDot;
    return fDotValue;
}
float4 CalculateDiffuseSunLighting(float3 _vNormal, float3 _vLightNegDir, float4 _vLightColor, float4 _vDiffuseCoef)
{
    return saturate(CustomDotProductCurve(dot(_vNormal, _vLightNegDir))) * _vLightColor * _vDiffuseCoef;
}
sampler2D gs_ShadowMap : register(s15);
#define NO_PCF  0
#define PCF4    1
#define PCF9    2
#define PCF4HW  3
float fFetchShadowSample(float2 _vTC)
{
    return tex2D(gs_ShadowMap, _vTC).x;
}
#if (PCF_TYPE == PCF4) || (PCF_TYPE == PCF4HW)
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_SLShadowMapSize  gaf_ShadowParams.x
#define kf_SL2TexelSize     gaf_ShadowParams.y
float fComputeShadowPCF4(float4 _vCoefs1, float4 _vCoefs2, float2 _vShadowTC, float _fDepth)
{
    float2 r0 = _vCoefs1.xy * kf_2TexelSize + _vShadowTC;
    float2 r1 = _vCoefs1.zw * kf_2TexelSize + _vShadowTC;
    float2 r2 = _vCoefs2.xy * kf_2TexelSize + _vShadowTC;
    float2 r3 = _vCoefs2.zw * kf_2TexelSize + _vShadowTC;
#if PCF_TYPE == PCF4HW
    return 0.25 * tex2Dproj(gs_ShadowMap, float4(r0, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r1, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r2, _fDepth, 1)).x
         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r3, _fDepth, 1)).x;
#else
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
#endif
}
#endif
#if PCF_TYPE == PCF9
float4  gaf_ShadowParams : register(c13);
#define kf_ShadowMapSize    gaf_ShadowParams.x
#define kf_2TexelSize       gaf_ShadowParams.y
#define kf_4TexelSize       gaf_ShadowParams.z
float fComputeShadowBilinear4(float2 r0, float2 r1, float2 r2, float2 r3, float _fDepth)
{
    float4 vLit;
    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;
    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;
    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;
    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;
    float4 w;
    w.xy = frac(r0 * kf_ShadowMapSize);
    w.zw = 1.0 - w.xy;
    w = w.wwyy * w.zxzx;
    return dot(w, vLit);
}
float fComputeShadowPCF9(float4 _vCoefs1, float4 _vCoefs2, float4 _vCoefs3, float4 _vCoefs4, float2 _vCoefs5, float2 _vShadowTC, float _fDepth)
{
    float fSum = fComputeShadowBilinear4(_vCoefs1.xy * kf_4TexelSize + _vShadowTC, _vCoefs1.zw * kf_4TexelSize + _vShadowTC,
                                         _vCoefs2.xy * kf_4TexelSize + _vShadowTC, _vCoefs2.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += fComputeShadowBilinear4(_vCoefs3.xy * kf_4TexelSize + _vShadowTC, _vCoefs3.zw * kf_4TexelSize + _vShadowTC,
                                    _vCoefs4.xy * kf_4TexelSize + _vShadowTC, _vCoefs4.zw * kf_4TexelSize + _vShadowTC, _fDepth);
    fSum += (_fDepth < fFetchShadowSample(_vCoefs5 * kf_4TexelSize + _vShadowTC)) ? 1.0 : 0.0;
    return fSum * 0.25f;
}
#endif
float4 gv_SunLightDirection    : register(c11);
float4 gv_SunLightColor        : register(c12);
float4 gav_ShadowMatrices[12]  : register(c15);    // use c15 to c26
float fFilterShadowPosition(float3 _vPos, float2 _vScreenPos)
{
#if PCF_TYPE == PCF9
    return fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),
                              float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),
                              float2(-0.125, -0.125), _vPos.xy, _vPos.z);
#elif PCF_TYPE == PCF4
    float4 vJitter = frac(_vScreenPos.xyxy);
    return fComputeShadowPCF4(vJitter + float4(-0.5, -0.5, 0.0, -0.5), vJitter + float4(-0.5, 0.0, 0.0, 0.0), _vPos.xy, _vPos.z);
#elif PCF_TYPE == PCF4HW
    float4 vJitter = frac(_vScreenPos.xyxy);
    return fComputeShadowPCF4(vJitter + float4(-0.75, 0.25, 0.25, 0.25), vJitter + float4(-0.75, -0.75, 0.25, -0.75), _vPos.xy, _vPos.z);
#else
    return (_vPos.z < fFetchShadowSample(_vPos.xy)) ? 1.0 : 0.0;
#endif
}
float3 vComputeLightAmount(float4 _vViewPos, float2 _vScreenPos)
{
    float3 p;
    p.x = dot(_vViewPos, gav_ShadowMatrices[9]);
    p.y = dot(_vViewPos, gav_ShadowMatrices[10]);
    p.z = dot(_vViewPos, gav_ShadowMatrices[11]);
    return (float3)fFilterShadowPosition(p, _vScreenPos);
}
#define NUMBER_OF_LIGHTS 0
float4	gv_AmbientCube : register(c3);

float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)
{
    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;
    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb
                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;
    return float4(vRgb, 1.0f);
}
	sampler s0 : register(s0);

struct PS_OUTPUT
{
	float4 Color : COLOR0;

};
PS_OUTPUT PixelShader_Main(
	in float3 v3Normal_packed : COLOR0,
	in float2 _v2DPos    : VPOS,
	in float2 MainInterpolator00 : TEXCOORD0,
	in float4 MainInterpolator01 : TEXCOORD1,
	in float3 MainInterpolator02 : TEXCOORD2,
	in float3 MainInterpolator03 : TEXCOORD3
	)
{
	PS_OUTPUT Output;
	fBackLightingCoefficient = float3(0,0,0);
	float fAmbientOcclusion = 1.0f;
	float fAmbientOcclusionDiffuseMultiplier = 1.0f;

	// ---- eSID_UVSource ----
	float2 var_UVSource_1_00_tmp = float2(MainInterpolator00.x,MainInterpolator00.y);
	float4 var_UVSource_1_00 = float4(var_UVSource_1_00_tmp.x, var_UVSource_1_00_tmp.y, 0.0f, 0.0f); 

	// ---- eSID_Normal ----

	// ---- eSID_Normal ----
	float3 v3Normal = normalize(v3Normal_packed);

	// ---- eSID_DiffuseSunLighting ----
	float4 var_DiffuseSunLighting_8_00 = CalculateDiffuseSunLighting(v3Normal, -gv_SunLightDirection.xyz, gv_SunLightColor, float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_ShadowTermSunLightOneSM ----
	float4 vViewPosition = float4(MainInterpolator01.x,MainInterpolator01.y,MainInterpolator01.z,MainInterpolator01.w);
	float3 v3LightAmount = vComputeLightAmount(vViewPosition, 0.5f * _v2DPos);

	// ---- eSID_MUL ----
	float4 var_MUL_9_00 = (var_DiffuseSunLighting_8_00)*(float4(v3LightAmount.x,v3LightAmount.y,v3LightAmount.z,1.0f));

	// ---- eSID_DiffuseLighting ----
	float4 var_DiffuseLighting_10_00 = float4(0,0,0,0);
	float3 vDiffuseLightColor = float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z);
	float3 vDiffuseLightVector = float3(MainInterpolator03.x,MainInterpolator03.y,MainInterpolator03.z);
	var_DiffuseLighting_10_00 += CalculateDiffuseLighting(v3Normal, float4(1.000000,1.000000,1.000000,1.000000), float4(1.000000,1.000000,1.000000,1.000000), float4(0.000000,0.000000,0.000000,0.000000), vDiffuseLightVector, vDiffuseLightColor, (float3)0.0, fAmbientOcclusion);

	// ---- eSID_ADD ----
	float4 var_ADD_11_00 = (var_MUL_9_00)+(var_DiffuseLighting_10_00);

	// ---- eSID_Tex2D ----
	float4 var_Tex2D_3_00 = tex2D(s0, float2(var_UVSource_1_00.x, var_UVSource_1_00.y));

	// ---- eSID_MUL ----
	float4 var_MUL_12_00 = (var_ADD_11_00)*(float4(var_Tex2D_3_00.x,var_Tex2D_3_00.y,var_Tex2D_3_00.z,1.0f));

	// ---- eSID_ADD ----
	float4 var_ADD_13_00 = (float4(0.000000,0.000000,0.000000,0.000000))+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_14_00 = (var_ADD_13_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_15_00 = (var_MUL_12_00)+(var_ADD_14_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_15_00.x, var_ADD_15_00.y, var_ADD_15_00.z), saturate(1.000000)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
