// The lighting model of the generated shaders: the light constants and the
// HLSL functions the lighting emitters append to the declaration sections.
// Point-light params hold (specular a, specular b, near-far c.z, near-far
// c.w) with c.z = -1/(Far^2-Near^2) and c.w = Far/(Far^2-Near^2): callers pass
// the squared distance. Spot params add the cone term in x and y.
#include "engine/rendering/shaders/detail/SHD_Emit.h"

// Holds HLSL source text as string constants, so nothing here runs on the CPU and an error only
// shows when a generated shader is compiled. The text falls into layers: register declarations,
// attenuation helpers, then functions that read those registers and call those helpers, so it must
// be emitted in that order. One group of functions loops over the lights and merges them into a
// single direction and colour; another evaluates each light in full; the rest shade from a
// direction and colour passed in. CustomDotProductCurve, CustomDotProductCurveSpec, gv_AmbientCube
// and the NUMBER_OF_ limits must also be declared before the functions that use them.
const char* const SHD_k_szVertexLightConstants =
    "int4 g_mNbPointLights : register(i0);\n"
    "int4 g_mNbSpotLights : register(i5);\n"
    "float4 gav_PointLightPositions[15] : register(c10);\n"
    "float4 gav_PointLightParams   [15] : register(c25);\n"
    "float4 gav_PointLightColors   [15] : register(c40);\n"
    "float4 gav_SpotLightPositions[7] : register(c55);\n"
    "float4 gav_SpotLightDirections[7] : register(c62);\n"
    "float4 gav_SpotLightParams   [7] : register(c69);\n"
    "float4 gav_SpotLightColors   [7] : register(c76);\n";

// The three arrays are packed end to end: 8 positions fill c36 to c43, params start at c44,
// colours at c52 and end at c59. Changing the array size means moving each later register. The
// names match the vertex block, so the same function text compiles against either, but the limit
// here is 8 point lights rather than 15.
const char* const SHD_k_szPixelPointLightConstants =
    "int4 g_mNbPointLights : register(i0);\n"
    "float4 gav_PointLightPositions[8] : register(c36);\n"
    "float4 gav_PointLightParams   [8] : register(c44);\n"
    "float4 gav_PointLightColors   [8] : register(c52);\n";

// Starts at c60, right after the last pixel point-light register, so both pixel blocks can be
// declared in one shader. The count sits in i8 here but in i5 for the vertex block.
const char* const SHD_k_szPixelSpotLightConstants =
    "int4   g_mNbSpotLights : register(i8);\n"
    "float4 gav_SpotLightPositions[5] : register(c60);\n"
    "float4 gav_SpotLightDirections[5] : register(c65);\n"
    "float4 gav_SpotLightParams   [5] : register(c70);\n"
    "float4 gav_SpotLightColors   [5] : register(c75);\n";

// Both attenuation helpers are a clamped linear ramp. With z = -0.01 and w = 1, a squared distance
// of 25 gives 0.75, and 100 or more gives 0. The cone helper expects a vector from the light to
// the point, so callers holding the opposite vector negate it. ComputeSpecularLitFactors also
// clamps the caller's N.L to zero, and saturates N.H because pow is undefined for a negative base.
const char* const SHD_k_szAttenuationLibrary =
    "float fComputeThetaPhiAttenuation(float3 _vLightToPoint, float3 _vSpotDir, float4 _vAttenuationCoefs)\n"
    "{\n"
    "    return saturate(dot(_vLightToPoint, _vSpotDir) * _vAttenuationCoefs.x + _vAttenuationCoefs.y);\n"
    "}\n"
    "float fComputeNearFarAttenuation(float _fDist, float4 _vAttenuationCoefs)\n"
    "{\n"
    "    return saturate(_fDist * _vAttenuationCoefs.z + _vAttenuationCoefs.w);\n"
    "}\n"
    "void ComputeSpecularLitFactors(out float _fSpecEffect, inout float _fNdotL, in float _fNdotH, in float "
    "_fShininess)\n"
    "{\n"
    "    if (_fNdotL < 0.0)\n"
    "    {\n"
    "        _fNdotL = 0.0;\n"
    "        _fSpecEffect = 0.0;\n"
    "    }\n"
    "    else\n"
    "    {\n"
    "        _fSpecEffect = pow(saturate(_fNdotH), _fShininess);\n"
    "    }\n"
    "}\n";

// Each light is weighted by distance and by a wrapped N.L: 1 when facing, 0.5 at a right angle, 0
// directly behind. The squared distance has to be taken before vLight is normalized. The direction
// is a weighted sum, not a unit vector, and its tiny starting y keeps it from being zero when no
// light contributes, so it can still be normalized.
const char* const SHD_k_szMergeLightsForDiffuse =
    "void MergeLightsForDiffuse(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 "
    "vColor)\n"
    "{\n"
    "    vDirection = float3(0.0, 0.000001, 0.0);\n"
    "    vColor = float3(0.0, 0.0, 0.0);\n"
    "    for (int i = 0; i < g_mNbPointLights.x; i++)\n"
    "    {\n"
    "        float3 vLight = gav_PointLightPositions[i].xyz - vViewPosition;\n"
    "        float fDist2 = dot(vLight, vLight);\n"
    "        vLight = normalize(vLight);\n"
    "        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]) * (0.5f + 0.5f * dot(vLight, "
    "vViewNormal));\n"
    "        vDirection += vLight * fAtt;\n"
    "        vColor += gav_PointLightColors[i].xyz * fAtt;\n"
    "    }\n"
    "}\n";

// Spot version of the same wrapped weighting, with the cone term and a per-light scale from the
// direction's w added. Colour is the first output and direction the second, the reverse of
// MergeLightsForDiffuse; both are float3, so swapped arguments would still compile.
const char* const SHD_k_szDiffuseSpotApprox =
    "void CalculateDiffuseSpotLightingApprox(out float3 _vAvgColor, out float3 _vAvgLightDir, in float3 _vPosition, "
    "in float3 _vNormal)\n"
    "{\n"
    "    _vAvgColor = float3(0.0, 0.0, 0.0);\n"
    "    _vAvgLightDir = float3(0.0, 0.000001, 0.0);\n"
    "    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)\n"
    "    {\n"
    "        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;\n"
    "        float fDist2 = dot(vL, vL);\n"
    "        vL /= sqrt(fDist2);\n"
    "        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])\n"
    "                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])\n"
    "                   * (dot(vL, _vNormal) * 0.5 + 0.5) * gav_SpotLightDirections[iL].w;\n"
    "        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;\n"
    "        _vAvgLightDir += fAtt * vL;\n"
    "    }\n"
    "}\n";

// Sums half vectors, not light directions. The view vector is -vViewPosition, which requires
// positions in a space with the camera at the origin. Distance falloff uses params x and y, the
// specular pair, and the colour's w scales specular strength. The step term removes lights behind
// the surface, whose half vector could still face the normal.
const char* const SHD_k_szMergeLightsForSpecular =
    "void MergeLightsForSpecular(in float3 vViewPosition, in float3 vViewNormal, out float3 vDirection, out float3 "
    "vColor)\n"
    "{\n"
    "    vDirection = float3(0, 0.0000001, 0);\n"
    "    vColor = float3(0, 0, 0);\n"
    "    for (int i = 0; i < g_mNbPointLights.x; i++)\n"
    "    {\n"
    "        float3 vP = gav_PointLightPositions[i].xyz - vViewPosition;\n"
    "        float fDist2 = dot(vP, vP);\n"
    "        vP /= sqrt(fDist2);\n"
    "        float fAtt = saturate(fDist2 * gav_PointLightParams[i].x + gav_PointLightParams[i].y);\n"
    "        float3 vC = normalize(-vViewPosition);\n"
    "        float fS = step(0.0f, dot(vP, vViewNormal));\n"
    "        float3 vR = normalize(vP + vC);\n"
    "        fAtt *= fS * saturate(dot(vR, vViewNormal)) * gav_PointLightColors[i].w;\n"
    "        vDirection += vR * fAtt;\n"
    "        vColor += gav_PointLightColors[i].xyz * fAtt;\n"
    "    }\n"
    "}\n";

// Distance falloff uses z and w here, unlike the point-light version, because x and y hold the
// cone term for spots. Direction comes before colour in the outputs, opposite to the diffuse spot
// function.
const char* const SHD_k_szSpecularSpotApprox =
    "void CalculateSpecularSpotLightingApprox(out float3 _vAvgLightDir, out float3 _vAvgColor, in float3 _vPosition, "
    "in float3 _vNormal)\n"
    "{\n"
    "    _vAvgLightDir = float3(0.0, 0.0, 0.0);\n"
    "    _vAvgColor = float3(0.0, 0.0, 0.0);\n"
    "    for (int iL = 0; iL < g_mNbSpotLights.x; iL++)\n"
    "    {\n"
    "        float3 vL = gav_SpotLightPositions[iL].xyz - _vPosition;\n"
    "        float fDist2 = dot(vL, vL);\n"
    "        vL /= sqrt(fDist2);\n"
    "        float3 vH = normalize(normalize(-_vPosition) + vL);\n"
    "        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[iL])\n"
    "                   * fComputeThetaPhiAttenuation(-vL, gav_SpotLightDirections[iL].xyz, gav_SpotLightParams[iL])\n"
    "                   * saturate(dot(vH, _vNormal)) * step(0.0f, dot(vL, _vNormal)) * gav_SpotLightColors[iL].a;\n"
    "        _vAvgColor += fAtt * gav_SpotLightColors[iL].rgb;\n"
    "        _vAvgLightDir += fAtt * vH;\n"
    "    }\n"
    "}\n";

// Evaluates each light against the per-pixel normal instead of a merged direction. The loop bound
// is NUMBER_OF_LIGHTS, not the count register, and must not exceed the size of the declared
// point-light arrays. The result is direct light only, scaled by DiffuseCoeff in all four
// channels.
const char* const SHD_k_szDiffusePixelLight =
    "float4 CalculateDiffuseLightingPixelLight(float4 vViewPosition, float3 vNormalIn, float4 AmbientCoeff, float4 "
    "DiffuseCoeff, float4 SelfIllum)\n"
    "{\n"
    "    float4 vColor = float4(0.0, 0.0, 0.0, 0.0);\n"
    "    for (int i = 0; i < NUMBER_OF_LIGHTS; i++)\n"
    "    {\n"
    "        float3 vL = gav_PointLightPositions[i].xyz - vViewPosition.xyz;\n"
    "        float fDist2 = dot(vL, vL);\n"
    "        vL = normalize(vL);\n"
    "        float fAtt = fComputeNearFarAttenuation(fDist2, gav_PointLightParams[i]);\n"
    "        vColor += gav_PointLightColors[i] * saturate(CustomDotProductCurve(dot(vL, vNormalIn))) * fAtt;\n"
    "    }\n"
    "    return vColor * DiffuseCoeff;\n"
    "}\n";

// vDelta runs from the light to the point, opposite to the point-light loop. That is why vL goes
// into the cone helper unchanged and is negated for the dot with the normal.
const char* const SHD_k_szDiffuseSpotLight =
    "float4 CalculateDiffuseLightingSpotLight(float4 vViewPosition, float3 vNormalIn, float4 AmbientCoeff, float4 "
    "DiffuseCoeff, float4 SelfIllum)\n"
    "{\n"
    "    float4 vColor = float4(0.0, 0.0, 0.0, 0.0);\n"
    "    for (int i = 0; i < NUMBER_OF_SPOT_LIGHTS; i++)\n"
    "    {\n"
    "        float3 vDelta = vViewPosition.xyz - gav_SpotLightPositions[i].xyz;\n"
    "        float fDist2 = dot(vDelta, vDelta);\n"
    "        float3 vL = normalize(vDelta);\n"
    "        float fAtt = fComputeNearFarAttenuation(fDist2, gav_SpotLightParams[i])\n"
    "                   * fComputeThetaPhiAttenuation(vL, gav_SpotLightDirections[i].xyz, gav_SpotLightParams[i])\n"
    "                   * saturate(CustomDotProductCurve(dot(-vL, vNormalIn))).x;\n"
    "        vColor += gav_SpotLightColors[i] * fAtt;\n"
    "    }\n"
    "    return vColor * DiffuseCoeff;\n"
    "}\n";

// Occlusion dims only the ambient term, and the vertex light is added without a normal test. For
// one channel with fDot 0.5, light 0.8, vertex light 0.1 and diffuse 0.5, the direct part is 0.25;
// occlusion 0.5, ambient 0.4 and cube 0.5 add 0.1, giving 0.35. The light vector is not normalized
// here, so its length scales the dot product.
const char* const SHD_k_szDiffuseLighting =
    "float4 CalculateDiffuseLighting(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 SelfIllum, "
    "float3 vDiffuseLightVector, float3 vDiffuseLightColor, float3 _vDiffuseVertexLight, float fAmbientOcclusion)\n"
    "{\n"
    "    float fDot = saturate(CustomDotProductCurve(dot(vNormalIn, vDiffuseLightVector))).x;\n"
    "    float3 vRgb = (fDot * vDiffuseLightColor + _vDiffuseVertexLight) * DiffuseCoeff.rgb\n"
    "                + fAmbientOcclusion * AmbientCoeff.rgb * gv_AmbientCube.xyz + SelfIllum.xyz;\n"
    "    return float4(vRgb, 1.0f);\n"
    "}\n";

// The light and ambient terms carry 0 in w, so the returned alpha is exactly SelfIllum.w. Unlike
// CalculateDiffuseLighting, this normalizes the light vector itself.
const char* const SHD_k_szDiffuseLightingParticles =
    "float4 CalculateDiffuseLightingParticles(float3 vNormalIn, float4 AmbientCoeff, float4 DiffuseCoeff, float4 "
    "SelfIllum, float3 vDiffuseLightVector, float3 vDiffuseLightColor)\n"
    "{\n"
    "    float4 fDot = saturate(CustomDotProductCurve(dot(vNormalIn, normalize(vDiffuseLightVector))));\n"
    "    return fDot * float4(vDiffuseLightColor, 0.0f) * float4(DiffuseCoeff.rgb, 0.0f)\n"
    "         + float4(AmbientCoeff.rgb, 0.0f) * gv_AmbientCube + SelfIllum;\n"
    "}\n";

// A run of statements rather than a function: it must be pasted into a body where vViewPosition is
// in scope, and it leaves its results in the two _Temp variables. Y is forced downward and then
// biased, so a horizontal (1, 0, 0) becomes about (0.98, -0.20, 0). Falloff uses plain distance,
// with params x as the start and position w as the range: start 2, range 8 and distance 6 leave
// half the colour.
const char* const SHD_k_szParticleSingleLight =
    "\tfloat3 vParticleLightDelta = gav_PointLightPositions[0].xyz - vViewPosition.xyz;\n"
    "\tfloat3 vDiffuseLightVector_Temp = normalize(vParticleLightDelta);\n"
    "\tvDiffuseLightVector_Temp.y = -abs(vDiffuseLightVector_Temp.y);\n"
    "\tvDiffuseLightVector_Temp.y += -0.20f;\n"
    "\tvDiffuseLightVector_Temp = normalize(vDiffuseLightVector_Temp);\n"
    "\tfloat fParticleLightAtt = saturate((length(vParticleLightDelta) - gav_PointLightParams[0].x) / "
    "gav_PointLightPositions[0].w);\n"
    "\tfloat3 vDiffuseLightColor_Temp = gav_PointLightColors[0].xyz * (1.0f - fParticleLightAtt);\n";

// Per-light specular with the half vector built from a camera at the origin. The small addition to
// the exponent avoids pow(0, 0), which is undefined. The step passes a light when its dot with the
// normal is zero or more.
const char* const SHD_k_szSpecularLightingUPL =
    "float4 CalculateSpecularLightingUPL(float4 vViewPosition, float3 vNormalIn, float4 SpecularCoeff, float "
    "fPhongExponent)\n"
    "{\n"
    "    float4 vColor = float4(0.0, 0.0, 0.0, 0.0);\n"
    "    fPhongExponent += 0.000001;\n"
    "    for (int i = 0; i < NUMBER_OF_LIGHTS; i++)\n"
    "    {\n"
    "        float3 vP = gav_PointLightPositions[i].xyz - vViewPosition.xyz;\n"
    "        float fDist2 = dot(vP, vP);\n"
    "        vP = normalize(vP);\n"
    "        float fAtt = saturate(fDist2 * gav_PointLightParams[i].x + gav_PointLightParams[i].y);\n"
    "        float fPass = step(-dot(vNormalIn, vP), 0.0);\n"
    "        float3 vR = normalize(vP + normalize(-vViewPosition.xyz));\n"
    "        vColor += fPass * gav_PointLightColors[i] * fAtt * pow(saturate(dot(vR, vNormalIn)), fPhongExponent)\n"
    "                * SpecularCoeff * gav_PointLightColors[i].w;\n"
    "    }\n"
    "    return vColor;\n"
    "}\n";

// Takes no view vector, so the incoming vector is compared with the normal directly and should
// already be a half vector, as MergeLightsForSpecular produces. It is normalized here because a
// weighted sum can have any length.
const char* const SHD_k_szSpecularLighting =
    "float4 CalculateSpecularLighting(float3 vNormalIn, float4 SpecularCoeff, float fPhongExponent, float3 "
    "vSpecularLightVector, float3 vSpecularLightColor)\n"
    "{\n"
    "    float fPhong = saturate(CustomDotProductCurveSpec(dot(normalize(vSpecularLightVector), vNormalIn)));\n"
    "    return float4(pow(fPhong, fPhongExponent) * vSpecularLightColor.rgb * SpecularCoeff.rgb, 1.0f);\n"
    "}\n";

// A directional light has no position, so no attenuation applies. The direction points from the
// surface toward the light, and its length is used as given.
const char* const SHD_k_szDiffuseSunLighting =
    "float4 CalculateDiffuseSunLighting(float3 _vNormal, float3 _vLightNegDir, float4 _vLightColor, float4 "
    "_vDiffuseCoef)\n"
    "{\n"
    "    return saturate(CustomDotProductCurve(dot(_vNormal, _vLightNegDir))) * _vLightColor * _vDiffuseCoef;\n"
    "}\n";

// The cutoff tests the curved dot product while the highlight uses the plain one, so changing
// CustomDotProductCurveSpec moves where the highlight stops but not its shape. _vVertexToCam
// should be unit length like the light direction, or the half vector leans toward the longer of
// the two.
const char* const SHD_k_szSpecularSunLighting =
    "float4 CalculateSpecularSunLighting(float3 _vNormal, float3 _vVertexToCam, float3 _vSpecularLightNegDir, float4 "
    "_vSpecularLightColor, float4 _vSpecularCoeff, float _fSpecularPower)\n"
    "{\n"
    "    float fPass = step(-CustomDotProductCurveSpec(dot(_vNormal, _vSpecularLightNegDir)), 0.0);\n"
    "    float3 vHalf = normalize(_vVertexToCam + _vSpecularLightNegDir);\n"
    "    return fPass * pow(saturate(dot(_vNormal, vHalf)), _fSpecularPower + 0.000001) * _vSpecularLightColor * "
    "_vSpecularCoeff;\n"
    "}\n";
