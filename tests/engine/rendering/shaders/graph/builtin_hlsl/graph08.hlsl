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
static const float4 var_ConstantColor_1_00 = float4(0.000000,0.000000,0.000000,1.000000);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_MUL ----
	float4 var_MUL_2_00 = (var_ConstantColor_1_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_ADD ----
	float4 var_ADD_3_00 = (MaterialEmissive)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_4_00 = (var_ADD_3_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_5_00 = (var_MUL_2_00)+(var_ADD_4_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_5_00.x, var_ADD_5_00.y, var_ADD_5_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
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
static const float4 var_ConstantColor_1_00 = float4(0.000000,0.000000,0.000000,1.000000);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_MUL ----
	float4 var_MUL_6_00 = (var_ConstantColor_1_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_ADD ----
	float4 var_ADD_7_00 = (MaterialEmissive)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_8_00 = (var_ADD_7_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_9_00 = (var_MUL_6_00)+(var_ADD_8_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_9_00.x, var_ADD_9_00.y, var_ADD_9_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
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
static const float4 var_ConstantColor_10_00 = float4(0.000000,0.000000,0.000000,0.000000);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_MUL ----
	float4 var_MUL_11_00 = (var_ConstantColor_10_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_12_00 = (var_MUL_11_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_12_00.x, var_ADD_12_00.y, var_ADD_12_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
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
static const float4 var_ConstantColor_10_00 = float4(0.000000,0.000000,0.000000,0.000000);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_MUL ----
	float4 var_MUL_11_00 = (var_ConstantColor_10_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_12_00 = (var_MUL_11_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_12_00.x, var_ADD_12_00.y, var_ADD_12_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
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

	// ---- eSID_MaterialColor_Emissive ----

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

	// ---- eSID_MaterialColor_Emissive ----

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
static const float4 var_ConstantColor_1_00 = float4(0.000000,0.000000,0.000000,1.000000);
float4 gv_AmbientCube : register(c3);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_AmbientSelfIllum ----
	float4 var_AmbientSelfIllum_13_00 = fAmbientOcclusion * gv_AmbientCube * float4(1.000000,1.000000,1.000000,0.000000) + var_ConstantColor_1_00;

	// ---- eSID_MUL ----
	float4 var_MUL_14_00 = (var_AmbientSelfIllum_13_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_ADD ----
	float4 var_ADD_15_00 = (MaterialEmissive)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_16_00 = (var_ADD_15_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_17_00 = (var_MUL_14_00)+(var_ADD_16_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_17_00.x, var_ADD_17_00.y, var_ADD_17_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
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
static const float4 var_ConstantColor_1_00 = float4(0.000000,0.000000,0.000000,1.000000);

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

	// ---- eSID_ConstantColor ----

	// ---- eSID_MUL ----
	float4 var_MUL_6_00 = (var_ConstantColor_1_00)*(float4(1.000000,1.000000,1.000000,1.000000));

	// ---- eSID_MaterialColor_Emissive ----

	// ---- eSID_ADD ----
	float4 var_ADD_7_00 = (MaterialEmissive)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_8_00 = (var_ADD_7_00)+(float4(0.000000,0.000000,0.000000,0.000000));

	// ---- eSID_ADD ----
	float4 var_ADD_9_00 = (var_MUL_6_00)+(var_ADD_8_00);

	// ---- eSID_Output ----
	float4 FinalColor = float4(float3(var_ADD_9_00.x, var_ADD_9_00.y, var_ADD_9_00.z), saturate(MaterialEmissive.w)*g_vTimeVector.w);
	Output.Color = saturate(FinalColor); 

	return Output;
}
