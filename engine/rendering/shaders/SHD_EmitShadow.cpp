// Emitters of the shadow terms, the shadow-map passes, the shadow-term
// multiplier and the depth offset, with the shadow filtering library.
// PCF_TYPE (percentage-closer filtering) and PARALLEL_SHADOW select branches
// of the library at compile time; an undefined macro reads as 0, which is no
// filtering and a projected shadow.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

// Builds the HLSL for shadowing: sampling a shadow map, filling one, multiplying a shadow term
// into a colour, and shifting depth. For a shadow term, the vertex shader passes on what the pixel
// shader cannot work out itself; the pixel declarations then receive the sampler, this library and
// one version of vComputeLightAmount, and the pixel body calls it. That order matters, because
// HLSL needs a name declared before its use. The multiplier comes in two halves: the prologue
// opens a block before the second factor is emitted, and the table's emitter closes it.
const char* const SHD_k_szPcfLibrary =
    "#define NO_PCF  0\n"
    "#define PCF4    1\n"
    "#define PCF9    2\n"
    "#define PCF4HW  3\n"
    "float fFetchShadowSample(float2 _vTC)\n"
    "{\n"
    "    return tex2D(gs_ShadowMap, _vTC).x;\n"
    "}\n"
    "#if (PCF_TYPE == PCF4) || (PCF_TYPE == PCF4HW)\n"
    "float4  gaf_ShadowParams : register(c13);\n"
    "#define kf_ShadowMapSize    gaf_ShadowParams.x\n"
    "#define kf_2TexelSize       gaf_ShadowParams.y\n"
    "#define kf_SLShadowMapSize  gaf_ShadowParams.x\n"
    "#define kf_SL2TexelSize     gaf_ShadowParams.y\n"
    "float fComputeShadowPCF4(float4 _vCoefs1, float4 _vCoefs2, float2 _vShadowTC, float _fDepth)\n"
    "{\n"
    "    float2 r0 = _vCoefs1.xy * kf_2TexelSize + _vShadowTC;\n"
    "    float2 r1 = _vCoefs1.zw * kf_2TexelSize + _vShadowTC;\n"
    "    float2 r2 = _vCoefs2.xy * kf_2TexelSize + _vShadowTC;\n"
    "    float2 r3 = _vCoefs2.zw * kf_2TexelSize + _vShadowTC;\n"
    "#if PCF_TYPE == PCF4HW\n"
    "    return 0.25 * tex2Dproj(gs_ShadowMap, float4(r0, _fDepth, 1)).x\n"
    "         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r1, _fDepth, 1)).x\n"
    "         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r2, _fDepth, 1)).x\n"
    "         + 0.25 * tex2Dproj(gs_ShadowMap, float4(r3, _fDepth, 1)).x;\n"
    "#else\n"
    "    float4 vLit;\n"
    "    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;\n"
    "    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;\n"
    "    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;\n"
    "    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;\n"
    "    float4 w;\n"
    "    w.xy = frac(r0 * kf_ShadowMapSize);\n"
    "    w.zw = 1.0 - w.xy;\n"
    "    w = w.wwyy * w.zxzx;\n"
    "    return dot(w, vLit);\n"
    "#endif\n"
    "}\n"
    "#endif\n"
    "#if PCF_TYPE == PCF9\n"
    "float4  gaf_ShadowParams : register(c13);\n"
    "#define kf_ShadowMapSize    gaf_ShadowParams.x\n"
    "#define kf_2TexelSize       gaf_ShadowParams.y\n"
    "#define kf_4TexelSize       gaf_ShadowParams.z\n"
    "float fComputeShadowBilinear4(float2 r0, float2 r1, float2 r2, float2 r3, float _fDepth)\n"
    "{\n"
    "    float4 vLit;\n"
    "    vLit.x = (_fDepth < fFetchShadowSample(r0)) ? 1.0 : 0.0;\n"
    "    vLit.y = (_fDepth < fFetchShadowSample(r1)) ? 1.0 : 0.0;\n"
    "    vLit.z = (_fDepth < fFetchShadowSample(r2)) ? 1.0 : 0.0;\n"
    "    vLit.w = (_fDepth < fFetchShadowSample(r3)) ? 1.0 : 0.0;\n"
    "    float4 w;\n"
    "    w.xy = frac(r0 * kf_ShadowMapSize);\n"
    "    w.zw = 1.0 - w.xy;\n"
    "    w = w.wwyy * w.zxzx;\n"
    "    return dot(w, vLit);\n"
    "}\n"
    "float fComputeShadowPCF9(float4 _vCoefs1, float4 _vCoefs2, float4 _vCoefs3, float4 _vCoefs4, float2 _vCoefs5, "
    "float2 _vShadowTC, float _fDepth)\n"
    "{\n"
    "    float fSum = fComputeShadowBilinear4(_vCoefs1.xy * kf_4TexelSize + _vShadowTC, _vCoefs1.zw * kf_4TexelSize + "
    "_vShadowTC,\n"
    "                                         _vCoefs2.xy * kf_4TexelSize + _vShadowTC, _vCoefs2.zw * kf_4TexelSize + "
    "_vShadowTC, _fDepth);\n"
    "    fSum += fComputeShadowBilinear4(_vCoefs3.xy * kf_4TexelSize + _vShadowTC, _vCoefs3.zw * kf_4TexelSize + "
    "_vShadowTC,\n"
    "                                    _vCoefs4.xy * kf_4TexelSize + _vShadowTC, _vCoefs4.zw * kf_4TexelSize + "
    "_vShadowTC, _fDepth);\n"
    "    fSum += (_fDepth < fFetchShadowSample(_vCoefs5 * kf_4TexelSize + _vShadowTC)) ? 1.0 : 0.0;\n"
    "    return fSum * 0.25f;\n"
    "}\n"
    "#endif\n";

namespace {

// One light-space position (xy the map, z the depth) filtered as the
// compilation's PCF_TYPE says.
const char* const kShadowFilter =
    "float fFilterShadowPosition(float3 _vPos, float2 _vScreenPos)\n"
    "{\n"
    "#if PCF_TYPE == PCF9\n"
    "    return fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),\n"
    "                              float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),\n"
    "                              float2(-0.125, -0.125), _vPos.xy, _vPos.z);\n"
    "#elif PCF_TYPE == PCF4\n"
    "    float4 vJitter = frac(_vScreenPos.xyxy);\n"
    "    return fComputeShadowPCF4(vJitter + float4(-0.5, -0.5, 0.0, -0.5), vJitter + float4(-0.5, 0.0, 0.0, 0.0), "
    "_vPos.xy, _vPos.z);\n"
    "#elif PCF_TYPE == PCF4HW\n"
    "    float4 vJitter = frac(_vScreenPos.xyxy);\n"
    "    return fComputeShadowPCF4(vJitter + float4(-0.75, 0.25, 0.25, 0.25), vJitter + float4(-0.75, -0.75, 0.25, "
    "-0.75), _vPos.xy, _vPos.z);\n"
    "#else\n"
    "    return (_vPos.z < fFetchShadowSample(_vPos.xy)) ? 1.0 : 0.0;\n"
    "#endif\n"
    "}\n";

}  // namespace

// The sun's four cascades share one map, one viewport each; a pixel near a
// cascade's border blends into the next cascade.
const char* const SHD_k_szCascadeLightAmount =
    "float4 gv_SunLightDirection    : register(c11);\n"
    "float4 gv_SunLightColor        : register(c12);\n"
    "float4 gaf_SunLightShadowCoef  : register(c14);\n"
    "float4 gav_ShadowMatrices[12]  : register(c15);    // use c15 to c26\n"
    "%s"
    "float3 vComputeLightAmount(float4 _vViewPos, float2 _vScreenPos)\n"
    "{\n"
    "    float3 p0, p1, p2, p3;\n"
    "    p0.x = dot(_vViewPos, gav_ShadowMatrices[0]);\n"
    "    p0.y = dot(_vViewPos, gav_ShadowMatrices[1]);\n"
    "    p0.z = dot(_vViewPos, gav_ShadowMatrices[2]);\n"
    "    p1.x = dot(_vViewPos, gav_ShadowMatrices[3]);\n"
    "    p1.y = dot(_vViewPos, gav_ShadowMatrices[4]);\n"
    "    p1.z = dot(_vViewPos, gav_ShadowMatrices[5]);\n"
    "    p2.x = dot(_vViewPos, gav_ShadowMatrices[6]);\n"
    "    p2.y = dot(_vViewPos, gav_ShadowMatrices[7]);\n"
    "    p2.z = dot(_vViewPos, gav_ShadowMatrices[8]);\n"
    "    p3.x = dot(_vViewPos, gav_ShadowMatrices[9]);\n"
    "    p3.y = dot(_vViewPos, gav_ShadowMatrices[10]);\n"
    "    p3.z = dot(_vViewPos, gav_ShadowMatrices[11]);\n"
    "    float4 vCoef = gaf_SunLightShadowCoef;\n"
    "    float4 r0 = saturate(p0.xyxy * vCoef.xxyy + vCoef.zzww);\n"
    "    float4 r1 = saturate(p1.xyxy * vCoef.xxyy + vCoef.zzww);\n"
    "    float4 r2 = saturate(p2.xyxy * vCoef.xxyy + vCoef.zzww);\n"
    "    float w0 = r0.x * r0.y * r0.z * r0.w;\n"
    "    float w1 = r1.x * r1.y * r1.z * r1.w;\n"
    "    float w2 = r2.x * r2.y * r2.z * r2.w;\n"
    "    p1.xy += float2(0.5, 0.0);\n"
    "    p2.xy += float2(0.0, 0.5);\n"
    "    float3 vSource = (w0 > 0.0) ? p0 : ((w1 > 0.0) ? p1 : ((w2 > 0.0) ? p2 : p3));\n"
    "    float3 vDestination = (w0 > 0.0) ? p1 : ((w1 > 0.0) ? p2 : p3);\n"
    "    float fWeight = (w0 > 0.0) ? w0 : ((w1 > 0.0) ? w1 : ((w2 > 0.0) ? w2 : 1.0f));\n"
    "    float fSource = fFilterShadowPosition(vSource, _vScreenPos);\n"
    "    float fDestination = fFilterShadowPosition(vDestination, _vScreenPos);\n"
    "    return (float3)lerp(fDestination, fSource, fWeight);\n"
    "}\n";

// Reads rows 9 to 11 of the matrix array, the ones the cascade version uses for its last cascade,
// so they sit in c24 to c26 in both versions. There is no blending, as there is just one map area
// to read. This is a format string: its %s takes the filter function, and a literal percent sign
// would have to be doubled.
const char* const SHD_k_szOneMapLightAmount =
    "float4 gv_SunLightDirection    : register(c11);\n"
    "float4 gv_SunLightColor        : register(c12);\n"
    "float4 gav_ShadowMatrices[12]  : register(c15);    // use c15 to c26\n"
    "%s"
    "float3 vComputeLightAmount(float4 _vViewPos, float2 _vScreenPos)\n"
    "{\n"
    "    float3 p;\n"
    "    p.x = dot(_vViewPos, gav_ShadowMatrices[9]);\n"
    "    p.y = dot(_vViewPos, gav_ShadowMatrices[10]);\n"
    "    p.z = dot(_vViewPos, gav_ShadowMatrices[11]);\n"
    "    return (float3)fFilterShadowPosition(p, _vScreenPos);\n"
    "}\n";

// Receives coordinates already projected by the vertex shader and divides by w unless
// PARALLEL_SHADOW is above 0. The jitter mixes both axes: pixel (3, 0) arrives as (1.5, 0) and
// gives frac(1.5, 0.75) = (0.5, 0.75). For PCF4 the first offset is then (-0.5, -0.25) and the
// second (0, -0.25), so the samples lie half a kf_2TexelSize apart. The PCF4HW branch instead
// takes one jittered sample, with the coordinates clamped to 0..1 before the jitter is added.
const char* const SHD_k_szProjectedLightAmount =
    "float3 vComputeLightAmount(float4 _vShadowInfos, float2 _vScreenPos)\n"
    "{\n"
    "#if PARALLEL_SHADOW > 0\n"
    "    float fDepth = _vShadowInfos.z;\n"
    "    float2 vTC = _vShadowInfos.xy;\n"
    "#else\n"
    "    float fDepth = _vShadowInfos.z / _vShadowInfos.w;\n"
    "    float2 vTC = _vShadowInfos.xy / _vShadowInfos.w;\n"
    "#endif\n"
    "    float2 vJitter = frac(_vScreenPos.xy + _vScreenPos.yx * 0.5f);\n"
    "#if PCF_TYPE == PCF4\n"
    "    return (float3)fComputeShadowPCF4(vJitter.xyxy - float4(1.0f, 1.0f, 0.5f, 1.0f), vJitter.xyxy - float4(1.0f, "
    "0.5f, 0.5f, 0.5f), vTC, fDepth);\n"
    "#elif PCF_TYPE == PCF4HW\n"
    "    float4 vProj = float4(saturate(_vShadowInfos.xyz / _vShadowInfos.w), 1.0f);\n"
    "    vProj.xy += (vJitter - 0.5f) * kf_2TexelSize;\n"
    "    return tex2Dproj(gs_ShadowMap, vProj).xyz;\n"
    "#elif PCF_TYPE == PCF9\n"
    "    return (float3)fComputeShadowPCF9(float4(-0.375, -0.375, 0.125, -0.375), float4(-0.375, 0.125, 0.125, 0.125),\n"
    "                                      float4(-0.125, -0.375, -0.125, 0.125), float4(-0.375, -0.125, 0.125, -0.125),\n"
    "                                      float2(-0.125, -0.125), vTC, fDepth);\n"
    "#else\n"
    "    return (float3)((fDepth < fFetchShadowSample(vTC)) ? 1.0 : 0.0);\n"
    "#endif\n"
    "}\n";

namespace {

constexpr uint32_t kShadowPs = SHD_e_PsBody;
constexpr uint32_t kShadowVs = SHD_e_VsBody;

// Reads vProjPosition, so it has to follow the code that computes it. The result is not yet
// divided by w; the text appended after it does that.
const char* const kShadowClipPos =
    "\n\n\tfloat2 vClipPos;\n\tvClipPos.x = dot(vProjPosition, gm_ViewportMatrix[0]);\n\tvClipPos.y = "
    "dot(vProjPosition, gm_ViewportMatrix[1]);\n";

// Takes the view position into shadow-map space, one dot product per matrix row. Only the parallel
// and local terms use it; the sun terms project in the pixel shader from the view position.
const char* const kShadowProjection =
    "\tfloat4 vShadowInfos_Temp;\n\tvShadowInfos_Temp.x = dot(vViewPosition, gm_ShadowMapProjMatrix[0]);\n"
    "\tvShadowInfos_Temp.y = dot(vViewPosition, gm_ShadowMapProjMatrix[1]);\n"
    "\tvShadowInfos_Temp.z = dot(vViewPosition, gm_ShadowMapProjMatrix[2]);\n"
    "\tvShadowInfos_Temp.w = dot(vViewPosition, gm_ShadowMapProjMatrix[3]);\n";

void ShadowAlloc(SHD_cl_Emitter& e, uint32_t eSlot, uint32_t ulCount) {
    SHD_st_InterpolatorSlot* slot = e.Slot(eSlot);
    // A slot that already holds components is left alone, so asking again takes no further
    // interpolators.
    if (!slot->ucCount) SHD_fn_vAllocInterpolators(slot, e.m_pstCtx, ulCount);
}

// Serves four node types that differ in two ways: sun terms project per pixel while the others
// project per vertex, and the pixel's screen position comes either from VPOS or from an
// interpolator. The vertex text is written first, then the pixel declarations, and last the call
// whose result is v3LightAmount.
bool ShadowTerm(SHD_cl_Emitter& e) {
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const bool sun = id == eSID_ShadowTermSunLight || id == eSID_ShadowTermSunLightOneSM;
    // From this level on, the pixel shader reads its own position through the VPOS semantic. Below
    // it, the vertex shader computes the position and passes it in two interpolated components.
    const bool vpos = SHD_fn_lPixelShaderLevel() >= 13;
    // The projection matrix is declared just for the terms that project in the vertex shader. The
    // text goes through %s so that it is not itself read as a format.
    SHD_fn_vAppendFormat(e.Sec(SHD_e_VsDeclarations), "%s",
                         sun ? "float4 gm_ViewportMatrix[2]      : register(c104);\n"
                             : "float4 gm_ViewportMatrix[2]      : register(c104);    // used by to compute the "
                               "PCF\nfloat4 gm_ShadowMapProjMatrix[4] : register(c106);\n");
    char* vs = e.Sec(kShadowVs);
    SHD_st_InterpolatorSlot* projection = e.Slot(SHD_e_SlotShadowProjection);
    SHD_st_InterpolatorSlot* screen = e.Slot(SHD_e_SlotShadowScreenPosition);
    // The projection needs all four components, because the pixel shader may still have to divide
    // by w.
    if (!sun) ShadowAlloc(e, SHD_e_SlotShadowProjection, 4);
    if (!vpos) {
        ShadowAlloc(e, SHD_e_SlotShadowScreenPosition, 2);
        // A sun term needs only the screen position from the vertex shader. The other terms need
        // the shadow projection too, and both temporaries must be in the text before the
        // interpolator writes that name them.
        if (sun) {
            SHD_fn_vAppendFormat(vs, "%s\tfloat2 v2DPos_Temp = vClipPos.xy / vProjPosition.w;\n", kShadowClipPos);
            SHD_fn_vWriteInterpolators(screen, vs, "v2DPos_Temp");
        } else {
            SHD_fn_vAppendFormat(vs, "%s%s    float2 v2DPos_Temp = vClipPos.xy / vProjPosition.w;\n", kShadowProjection,
                                 kShadowClipPos);
            SHD_fn_vWriteInterpolators(projection, vs, "vShadowInfos_Temp");
            SHD_fn_vWriteInterpolators(screen, vs, "v2DPos_Temp");
        }
    } else if (!sun) {
        SHD_fn_vAppendFormat(vs, "    // Sunlight shadows perform this from the world pos in the pixel shader\n%s",
                             kShadowProjection);
        SHD_fn_vWriteInterpolators(projection, vs, "vShadowInfos_Temp");
    }
    // One shadow term per tree: a second one fails the generation.
    if (!SHD_fn_bFirstSampler(e.m_pstCtx, 15)) return false;
    // By this point the vertex sections already hold text, so after the failed return above they
    // are only partly filled.
    char* decl = e.Sec(SHD_e_PsDeclarations);
    // The sampler comes first because the library's fetch function reads it, and s15 must match
    // the sampler number claimed above. In the library's PCF4 branch, the weights follow the
    // position inside a texel: fractions (0.25, 0.5) give 0.375, 0.125, 0.375 and 0.125 for r0 to
    // r3, which add up to 1. The four samples must therefore stay in the order near, next in x,
    // next in y, diagonal.
    SHD_fn_vAppendFormat(decl, "sampler2D gs_ShadowMap : register(s15);\n%s", SHD_k_szPcfLibrary);
    // For each of the first three cascades the text multiplies four clamped ramps, so the weight
    // is zero as soon as the position is outside one edge. The first cascade with a weight above
    // zero becomes the source and the one after it the destination. A weight of 0.25 mixes a
    // quarter of the source with three quarters of the destination; past the third cascade, both
    // are the last one with weight 1. The weights are taken before the half-map offsets are added
    // to cascades 1 and 2, since the ramps apply to the coordinates without them.
    if (id == eSID_ShadowTermSunLight)
        SHD_fn_vAppendFormat(decl, SHD_k_szCascadeLightAmount, kShadowFilter);
    else if (id == eSID_ShadowTermSunLightOneSM)
        SHD_fn_vAppendFormat(decl, SHD_k_szOneMapLightAmount, kShadowFilter);
    else
        SHD_fn_vAppendFormat(decl, "%s", SHD_k_szProjectedLightAmount);
    // Set before Out() is read, so that the code below declares the variable under this name.
    e.Name(0, "v3LightAmount");
    const char* o = e.Out();
    char* ps = e.Sec(kShadowPs);
    if (sun) {
        const char* vp = e.ViewPosition();
        // Floor brings the interpolated position back to a whole pixel. Half of it then has a
        // fraction of 0 or 0.5: pixel 6 gives 3.0 and pixel 7 gives 3.5. The filter takes its
        // jitter from that fraction, so neighbouring pixels sample at different offsets in a 2x2
        // pattern.
        if (!vpos) {
            SHD_fn_vAppendFormat(ps, "\tfloat3 %s = vComputeLightAmount(%s, 0.5f * floor(%s));\n", o, vp,
                                 e.Read(screen));
        } else {
            SHD_fn_vAppendFormat(e.Sec(SHD_e_PsParameters), "\tin float2 _v2DPos    : VPOS,\n");
            // The result is declared ahead of the braces because a name declared inside them would
            // end there. The test against the light direction reaches the shader as comment text,
            // so the call runs for each pixel, yet its two placeholders still use up arguments:
            // the five must stay in the order output, normal, output, output, view position.
            if (id == eSID_ShadowTermSunLight)
                SHD_fn_vAppendFormat(ps,
                                     "float3 %s;\n//if ( dot(%s, gv_SunLightDirection) >= 0 )\n//{\n//    %s = "
                                     "(float3)0.0f;\n//}\n//else\n{\n    %s = vComputeLightAmount(%s, 0.5f * "
                                     "_v2DPos.xy);\n}\n",
                                     o, e.In3(2, 0, 0, 1), o, o, vp);
            else
                SHD_fn_vAppendFormat(ps, "\tfloat3 %s = vComputeLightAmount(%s, 0.5f * _v2DPos);\n", o, vp);
        }
        return true;
    }
    // The call further down takes this local by name, so it has to come first in the pixel body.
    SHD_fn_vAppendFormat(ps, "float4 _vShadowInfos = %s;\n", e.Read(projection));
    if (!vpos) {
        SHD_fn_vAppendFormat(ps, "\tfloat3 %s = vComputeLightAmount(_vShadowInfos, 0.5f * floor(%s));\n", o,
                             e.Read(screen));
    } else {
        // The two strings differ only in their spacing; both declare the same parameter.
        SHD_fn_vAppendFormat(e.Sec(SHD_e_PsParameters), id == eSID_ShadowTermParallel
                                                            ? "\tin float2 _v2DPos   : VPOS,\n"
                                                            : "\tin float2 _v2DPos       : VPOS,\n");
        SHD_fn_vAppendFormat(ps, "\tfloat3 %s = vComputeLightAmount(_vShadowInfos, 0.5f * _v2DPos.xy);\n", o);
    }
    return true;
}

// Writes depth as seen from the light. A lit pixel is one whose depth is less than the stored
// value, so a positive epsilon keeps a surface from shadowing itself: stored as 0.500 + 0.002, it
// passes the test at its own depth of 0.500.
bool ShadowMapPass(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(SHD_e_VsDeclarations),
                         "\nfloat4   gaf_ShadowParams       : register(c103);\n#define kf_ShadowMapEpsilon         "
                         "gaf_ShadowParams.x\n");
    // The local map divides by w, while the parallel one uses z directly. Assigning the scalar to
    // a float4 copies it into all four components, which is why the pixel shader can take the
    // depth from z.
    SHD_fn_vAppendFormat(e.Sec(kShadowVs), e.m_poNode->ulGetTypeId() == eSID_ComputeLocalShadowMap
                                               ? "\n\n\tfloat4 vShadowInfos_Temp = vProjPosition.z / vProjPosition.w + "
                                                 "kf_ShadowMapEpsilon;\n"
                                               : "\n\n\tfloat4 vShadowInfos_Temp = vProjPosition.z + "
                                                 "kf_ShadowMapEpsilon;\n");
    const char* read = e.Pass(e.Slot(SHD_e_SlotShadowProjection), 4, "vShadowInfos_Temp");
    SHD_fn_vAppendFormat(e.Sec(kShadowPs), "float4 _vShadowInfos = %s;\n", read);
    // Ends the pixel shader here, so text appended to the body after this line would not run.
    SHD_fn_vAppendFormat(e.Sec(kShadowPs), "\treturn _vShadowInfos.z;");
    return true;
}

// Closes the block the prologue opened around the second factor's code.
bool ShadowMul(SHD_cl_Emitter& e) {
    // Needs the prologue to have declared the output with the first factor and opened the block.
    // The multiplication comes before the closing brace because the second factor may name
    // variables that exist only inside it. An unconnected second input is (1, 1, 1, 1) and leaves
    // the first factor unchanged.
    SHD_fn_vAppendFormat(e.Sec(kShadowPs), "\t%s *= (%s);\n\t} \n", e.Out(), e.In4(1, 1, 1, 1, 1));
    return true;
}

// Measures how much the depth changes when the vertex moves one unit along the y axis of view
// space, and lets the input scale that change in the pixel shader. The difference travels in the x
// component of a copy of the projected position, where the pixel shader has no need of the real x.
bool ShadowZOffset(SHD_cl_Emitter& e) {
    SHD_fn_vAppendFormat(e.Sec(kShadowVs),
                         "\tfloat4 vViewPositionZOffset = vViewPosition;\n\tvViewPositionZOffset.y += 1.0f;\n"
                         "\tfloat4 ZOffsetParam2;\n"
                         "\tZOffsetParam2.x = dot(vViewPositionZOffset, g_mProjection[0]);\n"
                         "\tZOffsetParam2.y = dot(vViewPositionZOffset, g_mProjection[1]);\n"
                         "\tZOffsetParam2.z = dot(vViewPositionZOffset, g_mProjection[2]);\n"
                         "\tZOffsetParam2.w = dot(vViewPositionZOffset, g_mProjection[3]);\n"
                         "\tZOffsetParam2.x = (ZOffsetParam2.z / ZOffsetParam2.w) - (vProjPosition.z / "
                         "vProjPosition.w);\n"
                         "   float4 v4ProjPosition_Tmp = float4(ZOffsetParam2.x, vProjPosition.y, vProjPosition.z, "
                         "vProjPosition.w);\t\t\t\t\t\t\t\t\t\t\n");
    // All four components are passed because z and w are divided per pixel; x carries the depth
    // difference.
    const char* read = e.Pass(e.Slot(SHD_e_SlotZOffset), 4, "v4ProjPosition_Tmp");
    // Declares the depth output that the body fills in; the pixel's depth then comes from the
    // shader instead of the rasteriser.
    SHD_fn_vAppendFormat(e.Sec(SHD_e_PsOutputStruct), "\tfloat NewZ : DEPTH0;\n");
    // With a depth of 0.5, a difference of 0.02 and an input of 0.5, the result is 0.5 + 0.5 *
    // 0.02 = 0.51. An unconnected input counts as 0 and leaves the depth as projected.
    SHD_fn_vAppendFormat(e.Sec(kShadowPs),
                         "\tfloat4 v4ProjPosition_Temp = %s;\n\tfloat ScreenZ = v4ProjPosition_Temp.z / "
                         "v4ProjPosition_Temp.w;\n\tOutput.NewZ = ScreenZ + %s*v4ProjPosition_Temp.x;\n",
                         read, e.In1(0, 0.0f));
    return true;
}

// The multiplier's row covers just its closing half. Whoever walks the graph must call
// SHD_fn_bEmitShadowMulPrologue for that node before emitting its second input, or the closing
// brace has no partner.
constexpr SHD_st_EmitterRow kShadowEmitters[] = {
    {eSID_ShadowTermSunLight, ShadowTerm},
    {eSID_ShadowTermSunLightOneSM, ShadowTerm},
    {eSID_ShadowTermParallel, ShadowTerm},
    {eSID_ShadowTermLocal, ShadowTerm},
    {eSID_ComputeParallelShadowMap, ShadowMapPass},
    {eSID_ComputeLocalShadowMap, ShadowMapPass},
    {eSID_SLShadowTermMUL, ShadowMul},
    {eSID_ZOffset, ShadowZOffset},
};

}  // namespace

// Runs once the first input has been emitted and before the second. The view normal is requested
// ahead of the opening brace, so what it declares in the pixel body stays visible after the block
// closes.
bool SHD_fn_bEmitShadowMulPrologue(SHD_cl_Emitter& e) {
    SHD_fn_vEmitViewNormal(e.m_pstCtx, e.m_poNode);
    // The output is declared outside the block too, since later nodes read it. An unconnected
    // first input gives black with alpha 1, and the product then stays black.
    SHD_fn_vAppendFormat(e.Sec(kShadowPs), "\tfloat4 %s = %s;\n\t{ \n", e.Out(), e.In4(0, 0, 0, 0, 1));
    return true;
}

// Writes the count without a null check, so a valid pointer is required; the table itself is
// static and needs no release.
const SHD_st_EmitterRow* SHD_fn_pstShadowEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kShadowEmitters / sizeof kShadowEmitters[0];
    return kShadowEmitters;
}
