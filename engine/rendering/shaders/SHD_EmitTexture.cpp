// Emitters of the nodes that sample textures: 2D fetches, normal maps,
// offset and relief mapping, the projective reflection and the cube maps.
// A node's sampler register is its texture stage; each register is declared
// once per run, whichever node asks first.
#include <algorithm>
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

namespace {

// Turns texture-sampling nodes into HLSL text. The table at the end pairs a node type with an
// emitter, which asks SHD_cl_Emitter for its output name and input expressions, then appends
// declarations to one section and statements to the pixel shader body. Shader text is read in the
// order it is appended, so shared vectors such as the view normal must be written before the lines
// that use them. Flags and sampler marks in the run's context keep shared declarations from being
// written twice. The specular, diffuse and simple cube emitters write zero in a luminance pass
// instead of sampling.
constexpr uint32_t kTexPs = SHD_e_PsBody;
constexpr uint32_t kTexPsDecl = SHD_e_PsDeclarations;

// A negative stage falls back to register 0, so such a node shares the sampler of stage 0. The
// sign test has to come before the cast, which would turn -1 into 4294967295.
uint32_t TexStage(const SHD_cl_Emitter& e) {
    int32_t stage = e.m_poNode->lGetTextureStage();
    return stage < 0 ? 0u : static_cast<uint32_t>(stage);
}

void TexTangentSpace(SHD_cl_Emitter& e) { SHD_fn_vEmitTangentSpace(e.m_pstCtx, e.m_poNode); }
// Emitters here that need both helpers call this one before TexTangentSpace, and call both before
// appending text that reads v3Normal or vTangentSpaceToView0.
void TexViewNormal(SHD_cl_Emitter& e) { SHD_fn_vEmitViewNormal(e.m_pstCtx, e.m_poNode); }

const char* TexUV(SHD_cl_Emitter& e) { return e.In2(0, 0.5f, 0.5f); }

bool TexTex2D(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    e.DeclareSampler(n);
    const char* o = e.Out();
    SHD_fn_vAppendFormat(e.Sec(kTexPs), "\tfloat4 %s = tex2D(s%d, %s);\n", o, n, TexUV(e));
    if (e.m_poNode->ulGetTypeId() == eSID_Tex2DYUV) {
        SHD_fn_vAppendFormat(e.Sec(kTexPs), "\t%s.g -= 0.5;\n", o);
        // The factor is 1.13, so a sample of 0 becomes -0.515 and a sample of 1 becomes 0.615. Red
        // and alpha stay as sampled, and no conversion to RGB happens here.
        SHD_fn_vAppendFormat(e.Sec(kTexPs), "\t%s.b = (%s.b *(0.615f+0.515f) ) - 0.515f;\n", o, o);
    }
    return true;
}

// The texel-offset fetch uses the console's fetch instruction where the
// compiler has it; elsewhere the offset is taken in pixel footprints.
const char* const kTexOffsetFunction =
    "float4 tex2DOffset(sampler2D ss, float2 uv, float2 offset)\n"
    "{\n"
    "    float4 vResult;\n"
    "#if defined(_XBOX)\n"
    "    asm { tfetch2D vResult, uv, ss, OffsetX = offset.x, OffsetY = offset.y };\n"
    "#else\n"
    "    vResult = tex2D(ss, uv + offset * fwidth(uv));\n"
    "#endif\n"
    "    return vResult;\n"
    "}\n";

bool TexMultiTap(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    e.DeclareSampler(n);
    SHD_fn_vAppendFormat(e.Sec(kTexPsDecl), "%s", kTexOffsetFunction);
    const char* uv = TexUV(e);
    // The five taps are averaged and multiplied by 256, so an average of 1/256 already saturates
    // to 1 and 1/512 gives 0.5. Blue above 0.96 after that is forced to 0, so it survives only
    // where its average is at most 0.00375.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "\tfloat4 vTempTruc = saturate((tex2DOffset(s%d, %s, float2(0,0)) +  tex2DOffset(s%d, %s, "
                         "float2(-1,-1)) + tex2DOffset(s%d, %s, float2(-1, 1)) + tex2DOffset(s%d, %s, float2( 1,-1)) + "
                         "tex2DOffset(s%d, %s, float2( 1, 1)) ) * (256.0f / 5.0f)); \n\tif (vTempTruc.b > 0.96f) \n\t{ "
                         "\n\t\t vTempTruc.b = 0.0f;\n\t} \n\tfloat4 %s = vTempTruc; \n",
                         n, uv, n, uv, n, uv, n, uv, n, uv, e.Out());
    return true;
}

bool TexBump(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    TexViewNormal(e);
    e.DeclareSampler(n);
    TexTangentSpace(e);
    const char* o = e.Out();
    char* ps = e.Sec(kTexPs);
    SHD_fn_vAppendFormat(ps, "    half4 tempbump_%s = 2 * tex2D(s%d, %s) - 1;\n", o, n, TexUV(e));
    // When gab_CompressedNM_n is set at run time, x is taken from alpha. The line above already
    // expanded alpha to -1..1, so a plain copy is enough. Below level 11 the branch is left out
    // and red is used as sampled.
    if (SHD_fn_lPixelShaderLevel() >= 11)
        SHD_fn_vAppendFormat(ps, "    if ( gab_CompressedNM_%d )\n    {\n        tempbump_%s.r = tempbump_%s.a;\n    }\n", n,
                             o, o);
    // With the matrix on the left, this goes from tangent to view space; TexOffsetBump puts the
    // vector first to go the other way. Filtered texels are rarely of unit length, hence the
    // normalize.
    SHD_fn_vAppendFormat(ps,
                         "    float4 %s = float4(normalize((half3)mul(vTangentSpaceToView0, tempbump_%s.xyz)), 0.0f); \n",
                         o, o);
    return true;
}

// Stops in tangent space: the expanded texel is the result, neither rotated nor normalized, and w
// is the expanded alpha. It therefore asks for no view normal or tangent space.
bool TexBumpTangent(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    e.DeclareSampler(n);
    const char* o = e.Out();
    char* ps = e.Sec(kTexPs);
    SHD_fn_vAppendFormat(ps, "    float4 %s = 2 * tex2D(s%d, %s) - 1;\n", o, n, TexUV(e));
    if (SHD_fn_lPixelShaderLevel() >= 11)
        SHD_fn_vAppendFormat(ps, "    if ( gab_CompressedNM_%d )\n    {\n        %s.r = %s.a;\n    }\n", n, o, o);
    return true;
}

bool TexParticleNormalMap(SHD_cl_Emitter& e) {
    // If the flag is already taken, v3Normal is expected to exist under this name, and writing it
    // again would not compile.
    if (SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxAViewNormal)) {
        SHD_fn_vAppendFormat(e.Sec(SHD_e_VsOutputStruct), "\tfloat3 v3Normal : COLOR0;\n");
        SHD_fn_vAppendFormat(e.Sec(SHD_e_PsParameters), "\tin float3 v3Normal_packed : COLOR0,\n");
        // Packs -1..1 into 0..1, because a COLOR0 value may be clamped to that range. The pixel
        // side undoes it with 2 * packed - 1, so the two lines must change together.
        SHD_fn_vAppendFormat(e.Sec(SHD_e_VsBody),
                             "\tOutput.v3Normal = (v3Normal.xyz) * 0.5f + float3(0.5f,0.5f,0.5f);\n");
        SHD_fn_vAppendFormat(e.Sec(kTexPs), "\tfloat3 v3Normal = (2.0f * v3Normal_packed - (float3)1.0f);\n");
    }
    const uint32_t n = TexStage(e);
    e.DeclareSampler(n);
    const char* o = e.Out();
    // Turns the map's x and y in the plane by v3Normal.xy. For (1, 0) the result is (x, -z, -y)
    // before normalizing. The map's z lands on negative y, so a flat texel (0, 0, 1) gives (0, -1,
    // 0) whatever v3Normal holds.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "    float4 tempbump_%s = (2 * tex2D(s%d, %s) - 1);\n    if ( gab_CompressedNM_%d )\n    {\n   "
                         "     tempbump_%s.r = tempbump_%s.a;\n    }\n"
                         "    float fNormX2_%s = tempbump_%s.x * v3Normal.x + (-tempbump_%s.y) * v3Normal.y;\n"
                         "    float fNormY2_%s = -tempbump_%s.x * v3Normal.y + (-tempbump_%s.y) * v3Normal.x;\n"
                         "    float4 %s = float4(normalize(float3(fNormX2_%s, -tempbump_%s.z, fNormY2_%s)), 0.0f);\n",
                         o, n, TexUV(e), n, o, o, o, o, o, o, o, o, o, o, o, o);
    return true;
}

// Offset mapping: the three variants share the text but for the height,
// the view vector in tangent space and the scale.
bool TexOffsetBump(SHD_cl_Emitter& e) {
    // The id also decides what input 1 means: a height for eSID_OffsetBumpExt, a scale for
    // eSID_OffsetBumpWithInput, and nothing for eSID_OffsetBump, which does not read it.
    const uint32_t id = e.m_poNode->ulGetTypeId();
    const uint32_t n = TexStage(e);
    TexViewNormal(e);
    // eSID_OffsetBumpExt gets its height from an input and samples nothing, so it needs no
    // register.
    if (id != eSID_OffsetBumpExt) e.DeclareSampler(n);
    const char* vp = e.ViewPosition();
    TexTangentSpace(e);
    const char* o = e.Out();
    char* ps = e.Sec(kTexPs);
    SHD_fn_vAppendFormat(ps, "\t// Offset Bump mapping \n");
    if (id == eSID_OffsetBumpExt)
        SHD_fn_vAppendFormat(ps, "\tfloat fHeight_%s = %s *2.0f - 1.0f;    \n", o, e.In1(1, 0.5f));
    else
        SHD_fn_vAppendFormat(ps, "\tfloat fHeight_%s = tex2D(s%d, %s).x *2.0f - 1.0f;    \n", o, n, TexUV(e));
    SHD_fn_vAppendFormat(ps, "\tfloat3 OBV_%s; \n", o);
    // The negated view position points from the surface to the eye, the origin of view space. One
    // variant projects it on the three axes one by one; the others multiply from the left, which
    // for an orthonormal matrix undoes the tangent-to-view rotation.
    if (id == eSID_OffsetBumpWithInput)
        SHD_fn_vAppendFormat(ps,
                             "\tOBV_%s.x = dot(-%s.xyz, vTangent0.xyz); \n\tOBV_%s.y = dot(-%s.xyz, vBinormal0.xyz); "
                             "\n\tOBV_%s.z = dot(-%s.xyz, v3Normal.xyz); \n",
                             o, vp, o, vp, o, vp);
    else
        SHD_fn_vAppendFormat(ps, "\tOBV_%s.xyz = mul(-%s.xyz, vTangentSpaceToView0); \n", o, vp);
    SHD_fn_vAppendFormat(ps, "\tfloat3 vOVTrs_%s = normalize(OBV_%s.xyz); \n", o, o);
    // The scale is built as text so that one format serves all variants: two constants, a negated
    // input expression or one constant. Only the input form flips the sign, so a positive value
    // there shifts the opposite way.
    const char* scale = id == eSID_OffsetBumpExt       ? e.Fmt("float2(%f,%f)", e.F("fX", 0.1f), e.F("fY", 0.1f))
                        : id == eSID_OffsetBumpWithInput ? e.Fmt("(-(%s))", e.In1(1, 0.02f))
                                                         : e.Fmt("(%f)", e.F("m_fIntensity", 0.1f));
    // The output is a coordinate, not a colour. A height of 0.5 was mapped to 0 and shifts
    // nothing; a height of 1 with a view x of 0.6 and an intensity of 0.1 moves x by 0.06. Input 0
    // keeps its z and w.
    SHD_fn_vAppendFormat(ps,
                         "\tfloat2 offset_%s =  float2(vOVTrs_%s.x, vOVTrs_%s.y) * fHeight_%s * %s; \n\tfloat4 %s = "
                         "float4(offset_%s, 0.0f, 0.0f) + %s;\n\n",
                         o, o, o, o, scale, o, o, e.In4(0, 0, 0, 0, 0));
    return true;
}

// Output 0 is a colour and output 1 a normal. They start as inputs 1 and 3 and are overwritten
// only where the height is not 0, so texels at exactly 0 keep the incoming surface.
bool TexExtrusionMap(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    const uint32_t r = e.U("m_uiTextureStageReplacement", 0);
    TexViewNormal(e);
    e.DeclareSampler(n);
    e.DeclareSampler(r);
    TexTangentSpace(e);
    const char* vp = e.ViewPosition();
    const char* o0 = e.Out(0);
    const char* o1 = e.Out(1);
    // The height is negated: a texel of 0.5 gives -0.5, and with a view x of 0.6 and an intensity
    // of 0.1 the coordinate moves by -0.03. The shifted coordinate serves the replacement texture
    // only. The long argument list follows the text strictly in order, so an edited line needs its
    // arguments moved with it.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "\tfloat fHeight_%s = tex2D(s%d, %s).x * (-1.0f);\n"
                         "\tfloat3 OBV_%s;\n"
                         "\tOBV_%s.x = dot(-%s.xyz, vTangent0.xyz);\n"
                         "\tOBV_%s.y = dot(-%s.xyz, vBinormal0.xyz);\n"
                         "\tOBV_%s.z = dot(-%s.xyz, v3Normal.xyz);\n"
                         "\tfloat2 offset_%s = normalize(OBV_%s).xy * fHeight_%s * (%f);\n"
                         "\tfloat4 %s_UVs = float4(offset_%s, 0.0f, 0.0f) + %s;\n"
                         "\tfloat4 %s = %s;\n"
                         "\tfloat4 %s = %s;\n"
                         "\tif (fHeight_%s != 0.0f) \n\t{ \n"
                         "\t\t%s = float4(tex2D(s%d, %s_UVs.xy).xyz, 0.0f);\n"
                         "\t\tfloat fHeightX_%s = tex2D(s%d, %s.xy + float2(-0.02f, 0.0f)).x;\n"
                         "\t\tfloat fHeightY_%s = tex2D(s%d, %s.xy + float2(0.0f, -0.02f)).x;\n"
                         "\t\tfloat4 vNewNormal_%s = float4(fHeightX_%s + fHeight_%s, fHeightY_%s + fHeight_%s, 1.0f, "
                         "0.0f);\n"
                         "\t\t%s = float4(normalize(mul(vTangentSpaceToView0, vNewNormal_%s.xyz)), 0.0f);\n"
                         "\t} \n",
                         o0, n, TexUV(e), o0, o0, vp, o0, vp, o0, vp, o0, o0, o0, e.F("m_fIntensity", 0.1f), o0, o0,
                         e.In4(0, 0, 0, 0, 0), o0, e.In4(1, 0, 0, 0, 0), o1, e.In4(3, 0, 0, 0, 0), o0, o0, r, o0, o0, n,
                         o1, o0, n, o1, o0, o0, o0, o0, o0, o1, o0);
    return true;
}

bool TexReliefBump(SHD_cl_Emitter& e) {
    const uint32_t n = TexStage(e);
    TexViewNormal(e);
    e.DeclareSampler(n);
    const char* vp = e.ViewPosition();
    TexTangentSpace(e);
    // Depth runs from 0 to 1, and a texel is hit when depth >= 1 - red. A best_depth of 1.0 means
    // nothing found yet, so the 0.996 test keeps the first hit. With 3 steps the linear loop tries
    // 1/3 and 2/3; depth 1.0 needs no try, being a hit for any red from 0 up. Each binary pass
    // halves size, then steps back by size on a hit and forward on a miss: from a hit at 1/3 it
    // goes to 1/6. Five passes bring size down to 1/96.
    SHD_fn_vAppendFormat(e.Sec(kTexPsDecl),
                         "float ray_intersect_rm(in float2 dp, in float2 ds)\n"
                         "{\n"
                         "    const int linear_search_steps=%d;\n"
                         "    const int binary_search_steps=%d;\n"
                         "    float size = 1.0 / linear_search_steps;\n"
                         "    float depth = 0.0;\n"
                         "    float best_depth = 1.0;\n"
                         "    for (int iLinear = 0; iLinear < linear_search_steps - 1; iLinear++)\n"
                         "    {\n"
                         "        depth += size;\n"
                         "        float4 t = tex2D(s%d, dp + ds * depth);\n"
                         "        if (best_depth > 0.996)\n"
                         "            if (depth >= (1.0 - t.r))\n"
                         "                best_depth = depth;\n"
                         "    }\n"
                         "    depth = best_depth;\n"
                         "    for (int iBinary = 0; iBinary < binary_search_steps; iBinary++)\n"
                         "    {\n"
                         "        size *= 0.5;\n"
                         "        float4 t = tex2D(s%d, dp + ds * depth);\n"
                         "        if (depth >= (1.0 - t.r))\n"
                         "        {\n"
                         "            best_depth = depth;\n"
                         "            depth -= 2 * size;\n"
                         "        }\n"
                         "        depth += size;\n"
                         "    }\n"
                         "    return best_depth;\n"
                         "}\n",
                         e.I("m_iNbSteps", 3), e.I("m_iNbRecurse", 5), n, n);
    // m_fIntensityU scales the ray, while m_fIntensityV multiplies the incoming coordinate, so 50
    // at the default 0.01 starts the march at 0.5. Dividing by a lengthens the ray at flat viewing
    // angles. viewfactor is 0 for a normal y of 0 or more and full from -1/3 down; at 0 the ray
    // has no length and the result is dp.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "\tfloat4 p = %s;\n"
                         "\tfloat3 v = normalize(p.xyz);\n"
                         "\tfloat a = dot(v3Normal.xyz, -v);\n"
                         "\tfloat3 s = normalize(float3(dot(v, vTangent0.xyz), dot(v, vBinormal0.xyz), a));\n"
                         "\tfloat viewfactor = saturate(-v3Normal.y * 3.0f);\n"
                         "\ts *= viewfactor * %f / a;\n"
                         "\tfloat2 ds = s.xy;\n"
                         "\tfloat2 dp = %s * %f;\n"
                         "\tfloat d = ray_intersect_rm(dp, ds);\n"
                         "\tfloat2 uv = dp + ds * d;\n"
                         "\tfloat4 %s = float4(uv.x, uv.y, 0,0); \n",
                         vp, e.F("m_fIntensityU", 0.01f), TexUV(e), e.F("m_fIntensityV", 0.01f), e.Out());
    return true;
}

// The result is not normalized, so an input that is not of unit length stays that way through a
// pure rotation.
bool TexTangent2Screen(SHD_cl_Emitter& e) {
    TexViewNormal(e);
    TexTangentSpace(e);
    SHD_fn_vAppendFormat(e.Sec(kTexPs), "\tfloat4 %s = float4(mul(vTangentSpaceToView0, %s.xyz), 0.0f); \n", e.Out(),
                         e.In4(0, 0, 0, 1, 0));
    return true;
}

bool TexWorld2Screen(SHD_cl_Emitter& e) {
    TexViewNormal(e);
    TexTangentSpace(e);
    SHD_fn_vAppendFormat(e.Sec(kTexPsDecl), "\tfloat4x4 gm_WorldToViewMat : register(c27);\n");
    SHD_fn_vAppendFormat(e.Sec(kTexPs), "\tfloat4 %s = normalize( mul(gm_WorldToViewMat, %s.xyz) ); \n", e.Out(),
                         e.In4(0, 0, 0, 1, 0));
    return true;
}

bool TexProjective(SHD_cl_Emitter& e) {
    // Register 10 is fixed and its sampler carries a name of its own, so it is declared by hand
    // under the once-per-register test instead of through DeclareSampler.
    if (SHD_fn_bFirstSampler(e.m_pstCtx, 10))
        SHD_fn_vAppendFormat(e.Sec(kTexPsDecl), "sampler s%d_Reflection : register(s%d);\n", 10, 10);
    const char* o = e.Out();
    // Only rgb is multiplied; alpha stays as sampled. The coordinate is used as it arrives, with
    // no perspective divide here.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "    float4 %s = tex2D(s%d_Reflection, %s);\n    {\n        %s.rgb *= RGB16_MAX;\n    }\n", o, 10,
                         e.In2(0, 0.0f, 0.0f), o);
    return true;
}

// ---- cube maps ---------------------------------------------------------------------

uint32_t TexCubeCount(const SHD_cl_Emitter& e) { return std::min<uint32_t>(e.PassWord() & 0x3F, 2); }

// Declares the output as well as clearing it, so a caller that later adds to the name must not
// declare it again.
void TexZero(SHD_cl_Emitter& e) { SHD_fn_vAppendFormat(e.Sec(kTexPs), "\tfloat4 %s = float4(0,0,0,0); \n", e.Out()); }

// Cube maps sit at registers 8 and 9. The test is per register, so a simple cube node that took 8
// does not stop a later node from declaring 9.
void TexCubeSamplers(SHD_cl_Emitter& e, uint32_t c) {
    for (uint32_t i = 0; i < c; ++i)
        if (SHD_fn_bFirstSampler(e.m_pstCtx, 8 + i))
            SHD_fn_vAppendFormat(e.Sec(kTexPsDecl), "\tsamplerCUBE s%d : register(s%d);\n", 8 + i, 8 + i);
}

// bWide changes only the padding inside the text, and the first caller in the run settles which
// form is written.
void TexCubeConstants(SHD_cl_Emitter& e, bool bWide) {
    if (!SHD_fn_bFirstFlagA(e.m_pstCtx, SHD_k_CtxACubeView)) return;
    char* decl = e.Sec(kTexPsDecl);
    SHD_fn_vAppendFormat(decl, bWide ? "float4\tgvViewCubeCenter[2]     : register(c4);\n"
                                     : "float4\tgvViewCubeCenter[2]    : register(c4);\n");
    // TexFakeCube declares the same matrix, and a second declaration would not compile. Whichever
    // comes first writes it, and the other sees its flag.
    if (!(e.FlagsB() & SHD_k_CtxBFakeCube))
        SHD_fn_vAppendFormat(decl, bWide ? "float3 gmViewToWorldMatrix[3]  : register(c27);\n"
                                         : "float3 gmViewToWorldMatrix[3] : register(c27);\n");
}

// A view vector turned to world space with the three matrix rows.
void TexToWorld(char* szSection, const char* szIndent, const char* szTarget, const char* szSource) {
    // One dot product per row means rotation without translation. szTarget is declared here, so it
    // must be new in its scope: callers add the output name, open a block or guard the call with a
    // flag.
    SHD_fn_vAppendFormat(szSection,
                         "%sfloat3 %s;\n%s%s.x = dot(%s, gmViewToWorldMatrix[0].xyz);\n%s%s.y = dot(%s, "
                         "gmViewToWorldMatrix[1].xyz);\n%s%s.z = dot(%s, gmViewToWorldMatrix[2].xyz);\n",
                         szIndent, szTarget, szIndent, szTarget, szSource, szIndent, szTarget, szSource, szIndent,
                         szTarget, szSource);
}

bool TexSpecularCube(SHD_cl_Emitter& e) {
    const uint32_t c = TexCubeCount(e);
    if (e.LuminancePass() || c == 0) {
        TexZero(e);
        return true;
    }
    TexCubeSamplers(e, c);
    const char* o = e.Out();
    const char* bias = e.In1(1, 0.0f);
    char* ps = e.Sec(kTexPs);
    const SHD_st_InputLink* normal = e.Link(0);
    // Reflecting per vertex suits only a plain vertex normal, so input 0 must come straight from
    // an eSID_Normal node. It also takes the second run and more than 3 free components: with
    // exactly 3 left the pixel path is used, although the vector itself needs only 3.
    const bool perVertex = e.m_pstCtx->m_ucSecondRun && e.m_pstCtx->m_ulFreeComponents > 3 && normal &&
                           normal->poSource && normal->poSource->ulGetTypeId() == eSID_Normal;
    if (perVertex) {
        if (SHD_fn_bFirstFlagB(e.m_pstCtx, SHD_k_CtxBReflectionVector)) {
            char* vs = e.Sec(SHD_e_VsBody);
            SHD_fn_vAppendFormat(vs, "\tfloat3 vTempNormalSpec = reflect(vViewPosition.xyz ,vViewNormal.xyz); \n");
            TexToWorld(vs, "\t", "WorldSpecularVector", "vTempNormalSpec");
            const char* read = e.Pass(e.Slot(SHD_e_SlotSpecularReflection), 3, "WorldSpecularVector");
            SHD_fn_vAppendFormat(ps, "\tfloat3 WorldSpecularVector = %s;\n\tfloat4 %s = float4(0,0,0,0); \n", read, o);
        }
        // Cube i reads register 7 + i, so cubes 1 and 2 match the samplers at 8 and 9. The lookup
        // swaps y and z, and the fourth component carries the mip bias.
        for (uint32_t i = 1; i <= c; ++i)
            SHD_fn_vAppendFormat(ps,
                                 "float4 fvCubeMapResult%s%d = texCUBEbias(s%d, "
                                 "float4(WorldSpecularVector.x,WorldSpecularVector.z,WorldSpecularVector.y, %s)) * "
                                 "gav_CubeMapColor%d ; \n\t%s += fvCubeMapResult%s%d;\n",
                                 o, i, 7 + i, bias, i, o, o, i);
        return true;
    }
    const char* vp = e.ViewPosition();
    TexCubeConstants(e, false);
    // The view vector needs no normalizing, because a cube lookup depends on direction alone and
    // reflect scales with its input.
    SHD_fn_vAppendFormat(ps, "\tfloat3 vViewVec_%s = %s.xyz;\n\tfloat3 vWorldNrm_%s = %s;\n", o, vp, o,
                         e.In3(0, 0, 0, 1));
    SHD_fn_vAppendFormat(ps, "\tfloat3 vReflect_%s = reflect(vViewVec_%s, vWorldNrm_%s);\n", o, o, o);
    TexToWorld(ps, "\t", e.Fmt("WorldSpecularVector_%s", o), e.Fmt("vReflect_%s", o));
    TexZero(e);
    const bool fourTaps = e.m_poNode->ulGetTypeId() == eSID_SpecularCubeMap4X;
    for (uint32_t i = 1; i <= c; ++i) {
        if (!fourTaps) {
            SHD_fn_vAppendFormat(ps,
                                 "float4 fvCubeMapResult%s%d = texCUBEbias(s%d, float4(WorldSpecularVector_%s.xzy, %s)) * "
                                 "gav_CubeMapColor%d ; \n\t%s += fvCubeMapResult%s%d;\n",
                                 o, i, 7 + i, o, bias, i, o, o, i);
            continue;
        }
        // The straight sample weighs 0.3 and the four jittered ones 0.175 each, 1.0 together, so
        // brightness matches a single tap. Uneven scaling of the components bends the direction.
        // The cube's colour is applied once, after the sum.
        SHD_fn_vAppendFormat(ps, "float4 fvCubeMapResult%s%d = 0.3 * texCUBEbias(s%d, float4(WorldSpecularVector_%s.xzy, %s));\n",
                             o, i, 7 + i, o, bias);
        for (const char* jitter : {"float3(1.1, 0.9, 1.05)", "float3(0.95, 1.05, 1.1)", "float3(1.05, 0.1, 0.9)",
                                   "float3(0.9, 0.95, 0.95)"})
            SHD_fn_vAppendFormat(ps,
                                 "fvCubeMapResult%s%d += 0.175 * texCUBEbias(s%d, float4(WorldSpecularVector_%s.xzy * %s, "
                                 "%s));\n",
                                 o, i, 7 + i, o, jitter, bias);
        SHD_fn_vAppendFormat(ps, "fvCubeMapResult%s%d *= gav_CubeMapColor%d;\n\t%s += fvCubeMapResult%s%d;\n", o, i, i, o,
                             o, i);
    }
    return true;
}

bool TexDiffuseCube(SHD_cl_Emitter& e) {
    const uint32_t c = TexCubeCount(e);
    if (e.LuminancePass() || c == 0) {
        TexZero(e);
        return true;
    }
    TexCubeSamplers(e, c);
    TexCubeConstants(e, true);
    const char* o = e.Out();
    // A bias of 150 is far beyond the length of a mip chain, so by default the lookup lands on the
    // smallest mip.
    const char* bias = e.In1(1, 150.0f);
    char* ps = e.Sec(kTexPs);
    SHD_fn_vAppendFormat(ps, "\tfloat4 %s = float4(0,0,0,0); \n\tfloat3 vTmpNrm_%s = %s;\n", o, o, e.In3(0, 0, 0, 1));
    TexToWorld(ps, "\t", e.Fmt("v3WorldNormal_%s", o), e.Fmt("vTmpNrm_%s", o));
    const char* vp = e.ViewPosition();
    // Here i starts at 0: the centre is index i, the register 8 + i, and the names use i + 1,
    // which keeps them in step with TexSpecularCube.
    for (uint32_t i = 0; i < c; ++i) {
        SHD_fn_vAppendFormat(ps, "\tfloat3 v3CubeDir_%s_%d = gvViewCubeCenter[%d].xyz - %s.xyz;\n", o, i, i, vp);
        TexToWorld(ps, "\t", e.Fmt("v3WorldCubeDir_%s_%d", o, i), e.Fmt("v3CubeDir_%s_%d", o, i));
        // The perturbation has length 0.5, with z counted double in its direction. Taken from a
        // unit normal it turns the lookup by at most 30 degrees, as sin 30 = 0.5.
        SHD_fn_vAppendFormat(ps,
                             "\tfloat3 v3WorldPerturbation_%s_%d = 0.5f * normalize(float3(1.0,1.0,2.0f) * "
                             "v3WorldCubeDir_%s_%d);\n",
                             o, i, o, i);
        SHD_fn_vAppendFormat(ps,
                             "float4 v4WorldNormal_%s_%d = float4((v3WorldNormal_%s - v3WorldPerturbation_%s_%d).xzy, "
                             "%s); ",
                             o, i, o, o, i, bias);
        SHD_fn_vAppendFormat(ps,
                             "float4 fvCubeMapResult%s%d = texCUBEbias(s%d, v4WorldNormal_%s_%d) * gav_CubeMapColor%d; "
                             "\n\t%s += fvCubeMapResult%s%d;\n",
                             o, i + 1, 8 + i, o, i, i + 1, o, o, i + 1);
    }
    return true;
}

// Uses register 8 without looking at the cube count, a cube colour or the world matrix. The input
// must already be a lookup direction, as y and z are not swapped either.
bool TexSimpleCube(SHD_cl_Emitter& e) {
    if (e.LuminancePass()) {
        TexZero(e);
        return true;
    }
    TexCubeSamplers(e, 1);
    const char* o = e.Out();
    const char* dir = e.In3(0, 0, 0, 1);
    // The multiplier covers alpha too, while TexProjective and TexFakeCube scale rgb only.
    SHD_fn_vAppendFormat(e.Sec(kTexPs),
                         "\tfloat fHDRMultiplier%s = RGB16_MAX; \nfloat4 fvCubeMapResult%s = texCUBEbias(s8, "
                         "float4(%s.x, %s.y, %s.z, 0.0f));\nfloat4 %s = fHDRMultiplier%s * fvCubeMapResult%s; \n",
                         o, o, dir, dir, dir, o, o, o);
    return true;
}

bool TexFakeCube(SHD_cl_Emitter& e) {
    // One per tree: a second writes only its header.
    if (!SHD_fn_bFirstFlagB(e.m_pstCtx, SHD_k_CtxBFakeCube)) return true;
    char* decl = e.Sec(kTexPsDecl);
    if (!(e.FlagsA() & SHD_k_CtxACubeView)) SHD_fn_vAppendFormat(decl, "float3 gmViewToWorldMatrix[3]  : register(c27);\n");
    SHD_fn_vAppendFormat(decl, "samplerCUBE gs_FakeCubeMap : register(s11);\n");
    const char* o = e.Out();
    char* ps = e.Sec(kTexPs);
    // The braces keep the fixed names inside local; only the output is declared outside, so later
    // text can read it.
    SHD_fn_vAppendFormat(ps, "    float4 %s;\n    {\n        float3 vFakeNormal = %s;\n", o, e.In3(0, 0, 1, 0));
    // The incoming direction is a constant +y, not the view vector. The normal (0, 1, 0) turns it
    // into (0, -1, 0).
    SHD_fn_vAppendFormat(ps, "        float3 vFakeReflect = reflect(float3(0, 1, 0), vFakeNormal);\n");
    TexToWorld(ps, "        ", "vWorldReflect", "vFakeReflect");
    SHD_fn_vAppendFormat(ps,
                         "        float3 vReflect = vWorldReflect.xzy;\n        float fHDRMultiplier = RGB16_MAX;\n      "
                         "  float4 vSpecColor = texCUBE(gs_FakeCubeMap, vReflect);\n        vSpecColor.rgb *= "
                         "fHDRMultiplier;\n        %s = vSpecColor;\n    }\n",
                         o);
    return true;
}

// Where ids share a function and need different text, the function reads the type id again. The
// count returned below follows the array size, so a new row needs no second edit.
constexpr SHD_st_EmitterRow kTexEmitters[] = {
    {eSID_Tex2D, TexTex2D},
    {eSID_Tex2DYUV, TexTex2D},
    {eSID_Tex2DMTap, TexMultiTap},
    {eSID_TexBump, TexBump},
    {eSID_TexBumpTangent, TexBumpTangent},
    {eSID_ParticleNormalMap, TexParticleNormalMap},
    {eSID_OffsetBump, TexOffsetBump},
    {eSID_OffsetBumpExt, TexOffsetBump},
    {eSID_OffsetBumpWithInput, TexOffsetBump},
    {eSID_ExtrusionMap, TexExtrusionMap},
    {eSID_ReliefBump, TexReliefBump},
    {eSID_Tangent2Screen, TexTangent2Screen},
    {eSID_World2Screen, TexWorld2Screen},
    {eSID_ProjectiveTex, TexProjective},
    {eSID_SpecularCubeMap, TexSpecularCube},
    {eSID_SpecularCubeMap4X, TexSpecularCube},
    {eSID_DiffuseCubeMap, TexDiffuseCube},
    {eSID_SimpleCubeMap, TexSimpleCube},
    {eSID_FakeCubeMap, TexFakeCube},
};

}  // namespace

const SHD_st_EmitterRow* SHD_fn_pstTextureEmitters(uint32_t* pulCount) {
    *pulCount = sizeof kTexEmitters / sizeof kTexEmitters[0];
    return kTexEmitters;
}
