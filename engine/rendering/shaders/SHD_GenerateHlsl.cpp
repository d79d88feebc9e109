/*
 * Builds the HLSL text of a vertex and a pixel shader from a tree of shader nodes.
 * SHD_fn_bGenerateTreeHlsl sets up a context, marks what the start node uses and calls
 * SHD_fn_bAssembleHlsl, and does so twice: the free interpolator components counted after the
 * first run are an input of the second, whose texts remain. The assembler and the emit functions
 * append to text sections in the context, in an order that matters, because later text names
 * variables that earlier text declares. The sections are joined at the end. A batch keeps the
 * context and the text pool alive between runs.
 */
#include "engine/rendering/shaders/detail/SHD_GenerateHlsl.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/foundation/memory/MEM.h"

// Both messages begin with a newline, so they stand on a line of their own even where the text
// before them was cut in mid-line.
const char* const SHD_k_szInterpolatorError = "\nError too many interpolators\n\n";
const char* const SHD_k_szOverflowError = "\nError shader text too long\n\n";

namespace {

char* hlslgen_sz(SHD_st_HlslContext* pstCtx, uint32_t eSection) { return SHD_fn_szSection(pstCtx, eSection); }

// A missing root, input or source yields null, so callers treat an unconnected input as absent and
// skip its part.
SHD_cl_ShaderNode* hlslgen_poRootSource(SHD_st_HlslContext* pstCtx, uint32_t ulInput) {
    if (!pstCtx->m_poRoot) return nullptr;
    SHD_st_InputLink* link = pstCtx->m_poRoot->pstGetInput(ulInput);
    return link ? link->poSource : nullptr;
}

SHD_st_InputLink* hlslgen_pstRootLink(SHD_cl_ShaderNode* poRoot, uint32_t ulInput) {
    return poRoot ? poRoot->pstGetInput(ulInput) : nullptr;
}

// Ends a text with an error line that the compiler refuses, cutting the
// text where the line would not fit: the line must be there whole.
void hlslgen_vEndWithError(char* szText, const char* szLine) {
    const size_t line = strlen(szLine);
    // The buffer must be SHD_k_HlslSectionSize bytes long. The overflow message has 29 characters:
    // in a full buffer of N bytes the text is cut to N - 30 characters, and the message with its
    // terminator fills the other 30.
    size_t length = strnlen(szText, SHD_k_HlslSectionSize - 1);
    if (length + line >= SHD_k_HlslSectionSize) length = SHD_k_HlslSectionSize - 1 - line;
    memcpy(szText + length, szLine, line + 1);
}

// The last parameter loses its comma.
void hlslgen_vDropLastComma(char* szParameters) {
    // Expects the text to end in a comma and a newline. Parameters are appended with a comma each
    // because an emitter cannot know whether another one follows, and HLSL takes none before the
    // closing bracket.
    const size_t length = strlen(szParameters);
    if (length > 2 && szParameters[length - 2] == ',') {
        szParameters[length - 2] = '\n';
        szParameters[length - 1] = '\0';
    }
}

// Turns a clip-space position into texture space ahead of the division by w, with the vector on
// the left of mul: x becomes 0.5x + 0.5w, y becomes -0.5y + 0.5w, z and w stay. After the division
// (-1, 1) is (0, 0) and (1, -1) is (1, 1). The matrix name is a parameter because several blocks
// can put a copy into the same vertex body.
const char hlslgen_szMr3[] =
    "\tfloat4x4 %s = { 0.5f, 0.0f, 0.0f, 0.0f,\n"
    "\t                0.0f, -0.5f, 0.0f, 0.0f,\n"
    "\t                0.0f, 0.0f, 1.0f, 0.0f,\n"
    "\t                0.5f, 0.5f, 0.0f, 1.0f };\n";

}  // namespace

// The list holds its count first and the input codes after it; a count above 16 is read as 16. The
// assembler declares v3Normal, vBiNormal and vViewNormal on this answer, and the tangent-frame and
// instancing blocks ask it before they use them.
bool SHD_fn_bHasNormalFrame(const SHD_st_HlslContext* pstCtx) {
    const uint32_t* list = pstCtx->m_pulVertexInputs;
    if (!list) return false;
    const uint32_t count = list[0] > 16 ? 16 : list[0];
    for (uint32_t i = 0; i < count; ++i)
        if (list[1 + i] == SHD_k_VertexInputNormalFrame) return true;
    return false;
}

// ---- fixed blocks ---------------------------------------------------------------

void SHD_fn_vEmitVsDeclarations(SHD_st_HlslContext* pstCtx) {
    char* s = hlslgen_sz(pstCtx, SHD_e_VsDeclarations);
    const uint32_t a = pstCtx->m_ulFlagsA;
    const uint32_t b = pstCtx->m_ulFlagsB;
    // Starts the section anew, so this has to run before the morph and velocity blocks, which
    // append their own constants to it.
    SHD_fn_vSetFormat(s, "// Declarations VS\n\n");
    // The previous bone matrices take 90 registers from c20, that is c20 to c109, which covers the
    // shadow constants at c87 to c99.
    if ((b & SHD_k_CtxBVelocity) && (b & SHD_k_CtxBDoubleSkinning)) {
        SHD_fn_vAppendString(s, "// c20 to c109 hold the previous frame's bone matrices: no shadow constants\n");
    } else {
        SHD_fn_vAppendString(s,
                             "float4\tgaf_SunLightShadowCoef : register(c87);\n"
                             "float4\tgav_ShadowMatrices[12] : register(c88);\n"
                             "float4\tgmViewToWorldMatrix[3] : register(c87);\n");
    }
    SHD_fn_vAppendString(s,
                         "float4\tg_mObjectToView[3]          : register(c0);\n"
                         "float4\tMaterialDiffuse             : register(c3);\n"
                         "float4\tg_mProjection[4]            : register(c4);\n"
                         "float4\tg_AverageColor              : register(c8);\n"
                         "float4\tgv_CSPreMultiplier          : register(c84);\n"
                         "float4\tgv_CSSpeeds                 : register(c85);\n"
                         "float4\tgv_CSAmplitudes             : register(c86);\n"
                         "float4\tgv_Wind                     : register(c100);\n"
                         "float4\tgm_ObjectToWorld[3]         : register(c110);\n"
                         "float4\tMaterialSpecular            : register(c115);\n"
                         "float4\tMaterialEmissive            : register(c116);\n"
                         "float4\tg_vTimeAndInflate           : register(c117);\n"
                         "float4\tgaf_UnpackPosInfos          : register(c118);\n");
    // A bone takes three registers, one for each matrix row: 90 registers hold 30 bones in each of
    // the two sets, 120 hold 40 in the single set.
    if (b & SHD_k_CtxBDoubleSkinning) {
        SHD_fn_vAppendString(s,
                             "float4\tgam_BlendMatrices[90]               : register(c119);\n"
                             "float4\tgam_BlendMatrices_Previous[90]      : register(c20);\n");
    } else if (a & SHD_k_CtxASkinned) {
        SHD_fn_vAppendString(s, "float4\tgam_BlendMatrices[120]      : register(c119);\n");
    }
    if (a & (SHD_k_CtxAInstancing2 | SHD_k_CtxAInstancing3))
        SHD_fn_vAppendString(s,
                             "float4\tg_vVgtCompressionData       : register(c119);\n"
                             "float4\tg_vVgtIndexXenon            : register(c120);\n"
                             "float4\tg_vVgtAtlasInfo             : register(c121);\n");
    if (a & SHD_k_CtxASkinned)
        SHD_fn_vAppendString(s,
                             "struct st_TransformIn\n{\n\tfloat4 vPos : POSITION;\n\tfloat3 vNorm : NORMAL;\n"
                             "\tfloat3 vTangent : TANGENT0;\n\tfloat3 vBinormal : BINORMAL0;\n};\n");
}

void SHD_fn_vEmitPsDeclarations(SHD_st_HlslContext* pstCtx) {
    char* s = hlslgen_sz(pstCtx, SHD_e_PsDeclarations);
    // Both branches start the section anew, so samplers and curve functions have to be appended
    // after this call.
    if (SHD_fn_lPixelShaderLevel() > 10) {
        SHD_fn_vSetFormat(s,
                          "// Declarations PS\n#define HALF   float\n#define HALF2  float2\n#define HALF3  float3\n"
                          "#define HALF4  float4\n"
                          "bool gab_CompressedNM_0 : register(b5);\nbool gab_CompressedNM_1 : register(b6);\n"
                          "bool gab_CompressedNM_2 : register(b7);\nbool gab_CompressedNM_3 : register(b8);\n"
                          "bool gab_CompressedNM_4 : register(b9);\nbool gab_CompressedNM_5 : register(b10);\n"
                          "bool gb_VertexAmbientOcclusion : register(b13);\n");
    } else {
        SHD_fn_vSetFormat(s,
                          "// Declarations PS\n#define HALF   float\n#define HALF2  float2\n#define HALF3  float3\n"
                          "#define HALF4  float4\n");
    }
    SHD_fn_vAppendString(s,
                         "float4\tMaterialDiffuse                      : register(c0);\n"
                         "float4\tMaterialSpecular                     : register(c1);\n"
                         "float4\tMaterialEmissive                     : register(c2);\n"
                         "float4\tv4CubeAmbiant_LODDelta               : register(c7);\n"
                         "float4\tgav_CubeMapColor1                    : register(c8);\n"
                         "float4\tgav_CubeMapColor2                    : register(c9);\n"
                         "float4\tg_vTimeVector                        : register(c10);\n"
                         "float4\tgaf_AdditionnalFogParameters         : register(c30);\n"
                         "float4\tgaf_FogParameters                    : register(c31);\n"
                         "float4\tgaf_AlphaTestBlendAndBloomParameters : register(c32);\n"
                         "float4\tgav_OtherFlags                       : register(c34);\n"
                         "float4\tg_AverageColor                       : register(c35);\n"
                         "float4\tgv_SfxParticleColor                  : register(c100);\n"
                         "float4\tgaf_ZNearFarParameters               : register(c101);\n"
                         "float3  fBackLightingCoefficient;\n\n"
                         "float4 Blend(float4 v1, float4 v2, float _alphav1)\n{\n\treturn lerp(v1, v2, _alphav1);\n}\n");
    // The number prints as 1.000000, so the two Encode functions divide by one and return the
    // colour unchanged.
    SHD_fn_vAppendFormat(s, "static const float  RGB16_MAX = %f;\n", 1.0);
    // myexp maps 0 to 0 and 1 to 90: exp2(1) - 1 is 1, the outer step gives 1 again, and that is
    // multiplied by 90. DecodeRGBE8 reads just the red channel and repeats it in all four
    // components.
    SHD_fn_vAppendString(s,
                         "float3 EncodeRGB16(float3 rgb)\n{\n\treturn rgb / RGB16_MAX;\n}\n"
                         "float3 EncodeRGB16NoTest(float3 rgb)\n{\n\treturn rgb / RGB16_MAX;\n}\n"
                         "half myexp(half f)\n{\n\treturn (exp2(exp2(f) - 1.0f) - 1.0f) * 90.0f;\n}\n"
                         "half4 DecodeRGBE8(float4 rgbe)\n{\n\thalf v = myexp(rgbe.r);\n\treturn half4(v, v, v, v);\n}\n");
}

void SHD_fn_vEmitPositionUnpack(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsA & SHD_k_CtxACompressedPos)) return;
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // The packed w is a scale for this vertex. Once used it is replaced by 1, because the
    // four-component dot products further on take w as the factor of the matrix translation.
    SHD_fn_vAppendString(s,
                         "\tfloat vDBy32k = vPosition.w * gaf_UnpackPosInfos.w;\n"
                         "\tvPosition.xyz = vPosition.xyz * vDBy32k + gaf_UnpackPosInfos.xyz;\n"
                         "\tvPosition.w   = 1.0f;\n");
    // Only declared channels are named, since the others are not parameters of the shader. A
    // packed coordinate of 512 becomes 0.5.
    for (uint32_t n = 0; n < SHD_k_UVChannelCount; ++n)
        if (pstCtx->aucUVDeclared[n]) SHD_fn_vAppendFormat(s, "\tvUV%u /= 1024;\n", n);
}

void SHD_fn_vEmitMorph(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsA & SHD_k_CtxAMorph)) return;
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_VsDeclarations),
                         "float4\tg_vNbMorphValues            : register(c113);\n"
                         "float4\tgaf_MorphBlendCoef          : register(c114);\n");
    char* p = hlslgen_sz(pstCtx, SHD_e_VsParameters);
    // The four pairs take TEXCOORD3 to TEXCOORD10: for k = 3 the numbers are 3 + 6 = 9 and 4 + 6 =
    // 10.
    for (uint32_t k = 0; k < 4; ++k) {
        SHD_fn_vAppendFormat(p, "\tfloat3 vMorphSrc%u : TEXCOORD%u,\n", k, 3 + 2 * k);
        SHD_fn_vAppendFormat(p, "\tfloat3 vMorphDst%u : TEXCOORD%u,\n", k, 4 + 2 * k);
    }
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    SHD_fn_vAppendString(s, "\tfloat4 vOneMinusBlend = 1.0f - gaf_MorphBlendCoef;\n\tfloat3 vTemp;\n");
    static const char components[] = "xyzw";
    // Component k of both constants belongs to pair k. With a blend of 0.25 the offset is 0.75 *
    // Src + 0.25 * Dst, weighted by g_vNbMorphValues. The offsets are added to the unpacked
    // position, so this block must follow SHD_fn_vEmitPositionUnpack.
    for (uint32_t k = 0; k < 4; ++k)
        SHD_fn_vAppendFormat(s,
                             "\tvTemp = vOneMinusBlend.%c * vMorphSrc%u + gaf_MorphBlendCoef.%c * vMorphDst%u;\n"
                             "\tvPosition.xyz += vTemp * g_vNbMorphValues.%c;\n",
                             components[k], k, components[k], k, components[k]);
}

void SHD_fn_vEmitDeformation(SHD_st_HlslContext* pstCtx) {
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // Written even without a deformation node: a copy of the position after unpacking and
    // morphing, before the later steps change it.
    SHD_fn_vAppendString(s, "\tfloat4 vUntransPosition = float4(vPosition.xyz, 1.0f); \n");
    SHD_cl_ShaderNode* node = pstCtx->m_poDeformation;
    if (!node) return;
    // The type of the node decides the extra arguments of TransformPosition: the x of a UV
    // channel, a constant 1, or the vertex colour. Where v4Color0 is named,
    // SHD_fn_vEmitVertexColorInput is called first. The calls also name v3Normal, so a deformation
    // needs the normal frame among the vertex inputs.
    switch (node->ulGetTypeId()) {
    case eSID_Wind_UV1:
        SHD_fn_vAppendString(s, "\tvPosition.xyz = TransformPosition(v3Normal, vPosition.xyz, vUV0.xxxx); \n");
        break;
    case eSID_SinusFX_UV2:
        SHD_fn_vAppendString(s, "\tvPosition.xyz = TransformPosition(v3Normal, vPosition.xyz, vUV1.xxxx); \n");
        break;
    case eSID_ParticleSinusFXNoNormal:
        SHD_fn_vAppendString(s, "\tvPosition.xyz = TransformPosition(v3Normal, vPosition.xyz, (float4)1.0f); \n");
        break;
    case eSID_InflateForFurDirection:
        SHD_fn_vEmitVertexColorInput(pstCtx, node);
        // With the fur flag the displacement itself is added to the normal, which is why the
        // position from before the call is saved. Without the flag the vertex is not moved.
        if (pstCtx->m_ulFlagsB & SHD_k_CtxBFur) {
            SHD_fn_vAppendString(s,
                                 "\tfloat3 vPositionBackup = vPosition.xyz;\n"
                                 "\tvPosition.xyz = TransformPosition(v3Normal, vPosition.xyz, v4Color0, vBiNormal, vTangent0.xyz);\n"
                                 "\tv3Normal = normalize(v3Normal + (vPosition.xyz - vPositionBackup));\n");
        } else {
            SHD_fn_vAppendString(s, "\t//Lowest fur layer!\n");
        }
        break;
    default:
        SHD_fn_vEmitVertexColorInput(pstCtx, node);
        SHD_fn_vAppendString(s, "\tvPosition.xyz = TransformPosition(v3Normal, vPosition.xyz, v4Color0); \n");
        break;
    }
}

void SHD_fn_vEmitSkinning(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsA & SHD_k_CtxASkinned)) return;
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_VsParameters),
                         "\tfloat4  af_Weight   : BLENDWEIGHT0,\n\tint4    ai_Indices  : BLENDINDICES0,\n");
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // The rows of a bone lie in three neighbouring registers, so its index is multiplied by three:
    // bone 5 reads rows 15, 16 and 17. The tangent frame uses mAccSkin again and the velocity pass
    // uses vInPos, so both must come after this block.
    SHD_fn_vAppendString(s, "\tai_Indices *= 3;\n\tfloat4 mAccSkin[3];\n");
    // With double skinning a vertex follows one bone, ai_Indices.x, at full weight, and the
    // weights are not read. The velocity pass relies on the same index for the previous matrices.
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBDoubleSkinning) {
        for (uint32_t k = 0; k < 3; ++k)
            SHD_fn_vAppendFormat(s, "\tmAccSkin[%u] = gam_BlendMatrices[ai_Indices.x + %u];\n", k, k);
    } else {
        // The weights arrive in the other byte order; the fourth is not used.
        SHD_fn_vAppendString(s, "\taf_Weight.rgba = af_Weight.bgra;\n");
        for (uint32_t k = 0; k < 3; ++k)
            SHD_fn_vAppendFormat(s,
                                 "\tmAccSkin[%u] = af_Weight.x * gam_BlendMatrices[ai_Indices.x + %u]"
                                 " + af_Weight.y * gam_BlendMatrices[ai_Indices.y + %u]"
                                 " + af_Weight.z * gam_BlendMatrices[ai_Indices.z + %u];\n",
                                 k, k, k, k);
    }
    // The copy is needed because x is overwritten before y and z are computed from the old
    // position. vPosition.w is left as it was.
    SHD_fn_vAppendString(s,
                         "\tfloat4 vInPos = vPosition;\n"
                         "\tvPosition.x = dot(vInPos, mAccSkin[0]);\n"
                         "\tvPosition.y = dot(vInPos, mAccSkin[1]);\n"
                         "\tvPosition.z = dot(vInPos, mAccSkin[2]);\n");
}

void SHD_fn_vEmitVegetationInstancing(SHD_st_HlslContext* pstCtx) {
    const uint32_t a = pstCtx->m_ulFlagsA;
    if (!(a & (SHD_k_CtxAInstancing2 | SHD_k_CtxAInstancing3))) return;
    const bool normals = SHD_fn_bHasNormalFrame(pstCtx);
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // Places the instance in the middle of its cell: with origin 0, cell size 2 and cell index 3
    // the coordinate is 0 + 1 + 6 = 7. The offset of the single instance comes in thousandths, so
    // 250 adds 0.25.
    SHD_fn_vAppendString(s,
                         "\tfloat fCellSize = g_vVgtCompressionData.w;\n"
                         "\tfloat3 vInstancePos;\n"
                         "\tvInstancePos.xy = g_vVgtCompressionData.xy + fCellSize * 0.5f"
                         " + fCellSize * float2(vInstanceDataPackAndScale.x, vInstanceDataPackAndScale.y);\n"
                         "\tvInstancePos.z = g_vVgtCompressionData.z;\n"
                         "\tvInstancePos += vInstanceDataPosAndRot.xyz * 0.001f;\n"
                         "\tfloat3 vInstPosition = vPosition.xyz;\n");
    if (normals) SHD_fn_vAppendString(s, "\tfloat3 vInstNormal = v3Normal;\n\tfloat3 vInstTangent = vTangent0.xyz;\n");
    // The vegetation bits are shifted down from bit 14 to a small number. For 2 and 3 the instance
    // is scaled but not turned, so its normal and tangent stay as they are.
    const uint32_t field = (pstCtx->m_ulFlagsB & SHD_k_CtxBVegetation) >> 14;
    if (field == 2 || field == 3) {
        SHD_fn_vAppendString(s, "\tfloat fScale = vInstanceDataPackAndScale.w * 0.01f;\n\tvInstPosition *= fScale;\n");
    } else {
        // The scale comes in hundredths, so 150 means 1.5. The angle comes in degrees, and the
        // factor is pi / 180. The turn is about the z axis, which leaves z to the scale alone.
        SHD_fn_vAppendString(s,
                             "\tfloat fScale = vInstanceDataPackAndScale.w * 0.01f;\n"
                             "\tfloat fAngle = vInstanceDataPosAndRot.w * 0.017453292519943295769f;\n"
                             "\tfloat fSin = sin(fAngle);\n\tfloat fCos = cos(fAngle);\n"
                             "\tvInstPosition = float3(vInstPosition.x * fCos - vInstPosition.y * fSin,"
                             " vInstPosition.x * fSin + vInstPosition.y * fCos, vInstPosition.z) * fScale;\n");
        if (normals)
            SHD_fn_vAppendString(s,
                                 "\tvInstNormal = float3(vInstNormal.x * fCos - vInstNormal.y * fSin,"
                                 " vInstNormal.x * fSin + vInstNormal.y * fCos, vInstNormal.z);\n"
                                 "\tvInstTangent = float3(vInstTangent.x * fCos - vInstTangent.y * fSin,"
                                 " vInstTangent.x * fSin + vInstTangent.y * fCos, vInstTangent.z);\n");
    }
    SHD_fn_vAppendString(s, "\tvPosition.xyz = vInstPosition;\n");
    if (normals) SHD_fn_vAppendString(s, "\tv3Normal = vInstNormal;\n\tvTangent0.xyz = vInstTangent;\n");
    // Added last, because scaling and turning work about the origin of the mesh and would
    // otherwise move the instance itself.
    SHD_fn_vAppendString(s, "\tvPosition.xyz += vInstancePos;\n");
    // Shifts the coordinate into one part of the atlas: an offset of 2, a coordinate of 0.5 and a
    // divisor of 4 give 2.5 / 4 = 0.625. This names vUV0, so UV channel 0 must be declared.
    if (a & SHD_k_CtxAInstancing3)
        SHD_fn_vAppendString(s,
                             "\tvUV0.x = (vInstanceDataAtlasInfo.x + vUV0.x) * (1.0f / g_vVgtAtlasInfo.x);\n"
                             "\tvUV0.y = (vInstanceDataAtlasInfo.y + vUV0.y) * (1.0f / g_vVgtAtlasInfo.y);\n");
}

void SHD_fn_vEmitVertexTangentFrame(SHD_st_HlslContext* pstCtx) {
    if (!SHD_fn_bHasNormalFrame(pstCtx)) return;
    const bool frame = !(pstCtx->m_ulFlagsA & SHD_k_CtxANoTangentFrame);
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // The sign is taken before skinning changes the vectors, and it travels on in the w of the
    // view-space tangent.
    SHD_fn_vAppendString(s,
                         "\tfloat fTangentHandiness = sign(dot(cross(v3Normal.xyz, vTangent0.xyz), vBiNormal.xyz));\n"
                         "\tvTangent0 = normalize(vTangent0);\n");
    // Uses the xyz part of the bone rows, because directions take no translation. The rows were
    // declared by SHD_fn_vEmitSkinning under the same flag.
    if (pstCtx->m_ulFlagsA & SHD_k_CtxASkinned) {
        SHD_fn_vAppendString(s,
                             "\tv3Normal = float3(dot(v3Normal, mAccSkin[0].xyz), dot(v3Normal, mAccSkin[1].xyz),"
                             " dot(v3Normal, mAccSkin[2].xyz));\n");
        if (frame)
            SHD_fn_vAppendString(s,
                                 "\tvTangent0 = float3(dot(vTangent0, mAccSkin[0].xyz), dot(vTangent0, mAccSkin[1].xyz),"
                                 " dot(vTangent0, mAccSkin[2].xyz));\n"
                                 "\tvBiNormal = float3(dot(vBiNormal, mAccSkin[0].xyz), dot(vBiNormal, mAccSkin[1].xyz),"
                                 " dot(vBiNormal, mAccSkin[2].xyz));\n");
    }
    SHD_fn_vAppendString(s,
                         "\tvViewNormal = normalize(float3(dot(v3Normal, g_mObjectToView[0].xyz),"
                         " dot(v3Normal, g_mObjectToView[1].xyz), dot(v3Normal, g_mObjectToView[2].xyz)));\n");
    // Without this part both outputs keep the zeros the assembler gave them. The binormal goes out
    // with its sign reversed.
    if (frame)
        SHD_fn_vAppendString(s,
                             "\tvObjectTangentView0 = float4(dot(vTangent0, g_mObjectToView[0].xyz),"
                             " dot(vTangent0, g_mObjectToView[1].xyz), dot(vTangent0, g_mObjectToView[2].xyz),"
                             " fTangentHandiness);\n"
                             "\tvObjectBinormalView0 = float4(-dot(vBiNormal, g_mObjectToView[0].xyz),"
                             " -dot(vBiNormal, g_mObjectToView[1].xyz), -dot(vBiNormal, g_mObjectToView[2].xyz),"
                             " 0.0f);\n");
}

void SHD_fn_vEmitVelocityPass(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsB & SHD_k_CtxBVelocity)) return;
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_PsDeclarations),
                         "// velocity pass\nsampler s0 : register(s0); // depth texture\n");
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_VsDeclarations),
                         "float4\tg_mObjectToView_Previous[3]  : register(c9);\n"
                         "float4\tg_mProjection_Previous[4]    : register(c12);\n"
                         "float4\tg_vMotionBlurVertexParams    : register(c240);\n");
    SHD_st_InterpolatorSlot* velocity = SHD_fn_pstContextSlot(pstCtx, SHD_e_SlotVelocity);
    SHD_fn_vAllocInterpolators(velocity, pstCtx, 4);
    // Unlike the velocity slot, which belongs to the context, this one is a global made on first
    // use and released by hlslgen_RunState at the end of the run. calloc delivers it zeroed, that
    // is with no components yet.
    if (!SHD_g_pstVelocityScreenSlot)
        SHD_g_pstVelocityScreenSlot = static_cast<SHD_st_InterpolatorSlot*>(calloc(1, sizeof(SHD_st_InterpolatorSlot)));
    SHD_fn_vAllocInterpolators(SHD_g_pstVelocityScreenSlot, pstCtx, 4);
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // P holds the view-space position here and is set to the projected one further down. vPrevPos
    // starts as the current position, so without a second set of bones the motion comes from the
    // previous object and projection matrices alone.
    SHD_fn_vAppendString(s, "\tfloat4 P = vViewPosition;\n\tfloat4 vPrevPos = vPosition;\n");
    if ((pstCtx->m_ulFlagsA & SHD_k_CtxASkinned) && (pstCtx->m_ulFlagsB & SHD_k_CtxBDoubleSkinning))
        SHD_fn_vAppendString(s,
                             "\tvPrevPos.x = dot(vInPos, gam_BlendMatrices_Previous[ai_Indices.x + 0]);\n"
                             "\tvPrevPos.y = dot(vInPos, gam_BlendMatrices_Previous[ai_Indices.x + 1]);\n"
                             "\tvPrevPos.z = dot(vInPos, gam_BlendMatrices_Previous[ai_Indices.x + 2]);\n");
    // g_vMotionBlurVertexParams.x blends from the current position (0) to the previous one (1). A
    // vertex whose normal points along the motion stays where it is and the others go back to
    // their previous place, which stretches the mesh along its path. Without motion the value is
    // 0.5 + 0.5 / 255 = 128 / 255. Output.vPosition is replaced, so this must follow the
    // assembler's own writes to it.
    SHD_fn_vAppendString(s,
                         "\tvPrevPos.xyz = vPosition.xyz + (vPrevPos.xyz - vPosition.xyz) * g_vMotionBlurVertexParams.x;\n"
                         "\tfloat4 vPrevViewPos;\n"
                         "\tvPrevViewPos.x = dot(vPrevPos, g_mObjectToView_Previous[0]);\n"
                         "\tvPrevViewPos.y = dot(vPrevPos, g_mObjectToView_Previous[1]);\n"
                         "\tvPrevViewPos.z = dot(vPrevPos, g_mObjectToView_Previous[2]);\n"
                         "\tvPrevViewPos.w = 1.0f;\n"
                         "\tfloat3 motionVector = P.xyz - vPrevViewPos.xyz;\n"
                         "\tP = vProjPosition;\n"
                         "\tfloat4 Pprev;\n"
                         "\tPprev.x = dot(vPrevViewPos, g_mProjection_Previous[0]);\n"
                         "\tPprev.y = dot(vPrevViewPos, g_mProjection_Previous[1]);\n"
                         "\tPprev.z = dot(vPrevViewPos, g_mProjection_Previous[2]);\n"
                         "\tPprev.w = dot(vPrevViewPos, g_mProjection_Previous[3]);\n"
                         "\tfloat4 Pstretch = (dot(motionVector, vViewNormal) > 0) ? P : Pprev;\n"
                         "\tOutput.vPosition = Pstretch;\n"
                         "\tfloat2 diff = P.xy / P.w - Pprev.xy / Pprev.w;\n"
                         "\tfloat4 vVelocity = float4(0.0f, 0.0f, 0.5f + g_vMotionBlurVertexParams.y * float2(diff.x, -diff.y))"
                         " + float4(0.0f, 0.0f, 0.5f / 255.0f, 0.5f / 255.0f);\n");
    SHD_fn_vWriteInterpolators(velocity, s, "vVelocity");
    // The screen position is taken from Pstretch, the position that is really drawn, so the pixel
    // shader compares depths at the right place.
    SHD_fn_vAppendFormat(s, hlslgen_szMr3, "Mr");
    SHD_fn_vAppendString(s, "\tfloat4 vTempScreenPos = mul(Pstretch, Mr);\n");
    SHD_fn_vWriteInterpolators(SHD_g_pstVelocityScreenSlot, s, "vTempScreenPos");
}

// ---- the two runs ---------------------------------------------------------------

namespace {

void hlslgen_vSecondPrePass(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsB & SHD_k_CtxBPrePassDepth)) return;
    if (!SHD_g_pstPrePassDepthSlot)
        SHD_g_pstPrePassDepthSlot = static_cast<SHD_st_InterpolatorSlot*>(calloc(1, sizeof(SHD_st_InterpolatorSlot)));
    // One component is enough: the matrix leaves z and w alone, so the value is the projected
    // depth z / w.
    SHD_fn_vAllocInterpolators(SHD_g_pstPrePassDepthSlot, pstCtx, 1);
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    SHD_fn_vAppendFormat(s, hlslgen_szMr3, "Mr3");
    SHD_fn_vAppendString(s,
                         "\tfloat4 vScreenPos = mul(vProjPosition, Mr3);\n"
                         "\tfloat fSecondZPrepassDepth = vScreenPos.z / vScreenPos.w;\n");
    SHD_fn_vWriteInterpolators(SHD_g_pstPrePassDepthSlot, s, "fSecondZPrepassDepth");
}

void hlslgen_vDistortionSetup(SHD_st_HlslContext* pstCtx) {
    const uint32_t b = pstCtx->m_ulFlagsB;
    if (!(b & SHD_k_CtxBDistortion) || !(b & SHD_k_CtxBDistortionDepth)) return;
    // The sampler is declared by hand here, so the entry for stage 15 in the context's table is
    // set by hand as well.
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_PsDeclarations), "sampler s15 : register(s15); // depth texture\n");
    pstCtx->m_aucSamplerDeclared[15] = 1;
    // The four components are reserved now, ahead of the nodes. vDuDvPos is written to them later
    // by hlslgen_vDistortionOutput, so vertex code appended in between can still change it.
    SHD_fn_vAllocInterpolators(SHD_fn_pstContextSlot(pstCtx, SHD_e_SlotDistortion), pstCtx, 4);
    char* s = hlslgen_sz(pstCtx, SHD_e_VsBody);
    SHD_fn_vAppendFormat(s, hlslgen_szMr3, "Mr2");
    SHD_fn_vAppendString(s, "\tfloat4 vScreenPos2 = mul(vProjPosition, Mr2);\n\t float4 vDuDvPos = vScreenPos2; \n");
}

void hlslgen_vDistortionOutput(SHD_st_HlslContext* pstCtx) {
    const uint32_t b = pstCtx->m_ulFlagsB;
    if (!(b & SHD_k_CtxBDistortion)) return;
    char* ps = hlslgen_sz(pstCtx, SHD_e_PsBody);
    // Without the depth flag no interpolator was reserved by hlslgen_vDistortionSetup, so the
    // colour goes out directly, with 1 in blue.
    if (!(b & SHD_k_CtxBDistortionDepth)) {
        SHD_fn_vAppendString(ps, "\n\tOutput.Color = float4(FinalColor.rg, 1.0f, FinalColor.a);");
        return;
    }
    SHD_st_InterpolatorSlot* slot = SHD_fn_pstContextSlot(pstCtx, SHD_e_SlotDistortion);
    SHD_fn_vWriteInterpolators(slot, hlslgen_sz(pstCtx, SHD_e_VsBody), "vDuDvPos");
    // clip drops the pixel when its argument is negative. A stored depth of 0.5 is raised to
    // 0.5005, so a pixel at the same depth is kept in spite of rounding.
    SHD_fn_vAppendFormat(ps,
                         "\tfloat4 vScreenPos = %s;\n\tvScreenPos /= vScreenPos.w;\n"
                         "\tfloat vDepth = tex2D(s15, vScreenPos.xy) * 1.001f; \n\tclip(vDepth - vScreenPos.z);\n",
                         SHD_fn_szReadInterpolator(slot));
    // Takes the larger of two depths read at displaced positions. If it does not lie beyond the
    // pixel, fCorrection is 0 and red and green become 128 / 255; from a difference of 1 / 65336
    // on it is 1 and they keep their values. The factor itself goes out in blue.
    if (b & SHD_k_CtxBDistortionCorrection) {
        SHD_fn_vAppendString(ps,
                             "\tFinalColor.rgb = saturate(FinalColor.rgb);\n"
                             "\tfloat2 vDuDvOffset = (FinalColor.xy - 0.5f) * gaf_FogParameters.xy;\n"
                             "\tfloat vDepth2 = max(tex2D(s15, vScreenPos.xy + vDuDvOffset).x,"
                             " tex2D(s15, vScreenPos.xy + vDuDvOffset * gaf_FogParameters.z).x) * 1.0001f;\n"
                             "\tfloat fDiffZ = vDepth2 - vScreenPos.z - 0.0001f;\n"
                             "\tfloat fCorrection = saturate(fDiffZ * 65336.0f);\n"
                             "\tFinalColor.rg = lerp(float2(128.0f / 255.0f, 128.0f / 255.0f), FinalColor.rg, fCorrection);\n"
                             "\n\tOutput.Color = float4(FinalColor.rg, fCorrection, FinalColor.a);");
    } else {
        SHD_fn_vAppendString(ps, "\n\tOutput.Color = float4(FinalColor.rg, 1.0f,FinalColor.a);");
    }
}

void hlslgen_vVertexLightColor(SHD_st_HlslContext* pstCtx) {
    if (!(pstCtx->m_ulFlagsB & SHD_k_CtxBVertexLightColor)) return;
    SHD_fn_vAppendString(hlslgen_sz(pstCtx, SHD_e_VsParameters), "\tfloat4 _vVertexLightColor : COLOR1,\n");
    char* vs = hlslgen_sz(pstCtx, SHD_e_VsBody);
    // The two numbers make the factor a * 5 - 2, so an alpha of 0.4 gives 0 and an alpha of 1
    // gives 3.
    SHD_fn_vAppendFormat(vs,
                         "\tfloat3 vVertexLightColor = _vVertexLightColor.rgb * (_vVertexLightColor.a * %f + %f) * gv_Wind.w;\n",
                         5.0, -2.0);
    SHD_st_InterpolatorSlot* slot = SHD_fn_pstContextSlot(pstCtx, SHD_e_SlotVertexLightColor);
    // A slot that already has components is used as it stands; allocating it again would take
    // three more.
    if (slot->ucCount == 0) SHD_fn_vAllocInterpolators(slot, pstCtx, 3);
    SHD_fn_vWriteInterpolators(slot, vs, "vVertexLightColor");
    SHD_fn_vAppendFormat(hlslgen_sz(pstCtx, SHD_e_PsBody), "\thalf3 vVertexLightColor = %s;\n",
                         SHD_fn_szReadInterpolator(slot));
}

void hlslgen_vVelocityPixel(SHD_st_HlslContext* pstCtx) {
    // The screen slot exists only once SHD_fn_vEmitVelocityPass has run, so this call must come
    // after it.
    if (!(pstCtx->m_ulFlagsB & SHD_k_CtxBVelocity) || !SHD_g_pstVelocityScreenSlot) return;
    SHD_st_InterpolatorSlot* velocity = SHD_fn_pstContextSlot(pstCtx, SHD_e_SlotVelocity);
    char* ps = hlslgen_sz(pstCtx, SHD_e_PsBody);
    SHD_fn_vAppendFormat(ps,
                         "\tfloat4 vScreenPos = %s;\n\tvScreenPos /= vScreenPos.w;\n"
                         "\tfloat vDepth = tex2D(s0, vScreenPos.xy); \n"
                         "\tclip((vDepth * 1.0001 + 0.00001f) - vScreenPos.z );\n",
                         SHD_fn_szReadInterpolator(SHD_g_pstVelocityScreenSlot));
    // The assembler copies vFinalColor to Output.Color at the end of a velocity pass, so the name
    // must match there.
    SHD_fn_vAppendFormat(ps, "float4 vFinalColor =  %s;\n", SHD_fn_szReadInterpolator(velocity));
    // The velocity value is read once; its components stay taken.
    *velocity = SHD_st_InterpolatorSlot{};
}

void hlslgen_vAmbientOcclusion(SHD_st_HlslContext* pstCtx, SHD_st_InputLink* pstOcclusion) {
    char* ps = hlslgen_sz(pstCtx, SHD_e_PsBody);
    // Both branches declare the same two variables, so the text that follows can name them without
    // knowing whether there is a map. A value of 1 leaves a product unchanged.
    if (!(pstCtx->m_ulFlagsB & SHD_k_CtxBDistortion) && (pstCtx->m_ulFlagsA & SHD_k_CtxAOcclusionMap) && pstOcclusion &&
        pstOcclusion->poSource) {
        // This node is made for the text it emits and deleted straight away; it is not linked into
        // the tree.
        SHD_cl_ShaderNode* color = SHD_fn_poCreateShaderNode(eSID_VertexColor, nullptr);
        if (color) {
            color->vClearVisited();
            color->bEmit(pstCtx);
            SHD_fn_vDeleteShaderNode(color);
        }
        pstOcclusion->poSource->vClearVisited();
        pstOcclusion->poSource->bEmitEarly(pstCtx);
        pstOcclusion->poSource->bEmit(pstCtx);
        // For an occlusion of 0.25 the square root is 0.5 and the mix is 0.25 + 0.25 * (0.5 -
        // 0.25) = 0.3125, which is then scaled by gav_OtherFlags.y and shifted by
        // gav_OtherFlags.z.
        SHD_fn_vAppendFormat(ps,
                             "    float fAmbientOcclusion;\n    {\n         fAmbientOcclusion = %s;\n    }\n"
                             "    float fAmb2 = sqrt(fAmbientOcclusion);\n"
                             "    float fAmbientOcclusionDiffuseMultiplier = lerp(fAmbientOcclusion, fAmb2, fAmbientOcclusion)"
                             " * gav_OtherFlags.y + gav_OtherFlags.z;\n",
                             SHD_fn_szCastToFloat1(pstOcclusion, 1.0f));
    } else {
        SHD_fn_vAppendString(ps, "\tfloat fAmbientOcclusion = 1.0f;\n\tfloat fAmbientOcclusionDiffuseMultiplier = 1.0f;\n");
    }
}

// The context and pool a batch keeps.
struct hlslgen_Batch {
    SHD_st_HlslContext* m_pstCtx = nullptr;
    // Counts the begin calls not yet matched by an end; the context lives while this is above 0.
    uint32_t m_ulDepth = 0;
    // False if a text pool existed before the batch began. Such a pool is used but not destroyed
    // by the batch.
    bool m_bOwnsPool = false;
};
hlslgen_Batch hlslgen_g_stBatch;

// Temporary nodes of a run, freed on every way out, with the run's context
// and pool unless a batch keeps them.
struct hlslgen_RunState {
    SHD_st_HlslContext* m_pstCtx = nullptr;
    SHD_cl_ShaderNode* m_poTex = nullptr;
    SHD_cl_ShaderNode* m_poUV = nullptr;
    bool m_bKept = false;
    hlslgen_RunState() {
        // Both parts must exist to be reused. If the pool is gone, the run makes a context and a
        // pool of its own and frees them itself.
        m_bKept = hlslgen_g_stBatch.m_pstCtx != nullptr && SHD_g_pstTextPool != nullptr;
        if (m_bKept) {
            m_pstCtx = hlslgen_g_stBatch.m_pstCtx;
            // Sets the pool back to empty without rebuilding it, so text taken from it in an
            // earlier run must no longer be used.
            SHD_fn_vSetTextUsed(SHD_g_pstTextPool, 0);
        } else {
            m_pstCtx = static_cast<SHD_st_HlslContext*>(MEM_fn_pvAlloc(sizeof(SHD_st_HlslContext)));
            SHD_fn_vCreateTextPool();
        }
        // Zero-filled but for the section buffers (400 KB, most of a run's
        // time to clear): a section is a text, and an empty one is its
        // terminator; the writers never read past it.
        constexpr size_t kSections = offsetof(SHD_st_HlslContext, m_aszSections);
        constexpr size_t kAfter = kSections + sizeof(SHD_st_HlslContext::m_aszSections);
        auto* bytes = reinterpret_cast<unsigned char*>(m_pstCtx);
        // In a batch the context still holds the data of the last run, and this clearing is what
        // separates the two. It is done in two pieces, before and after the section array.
        memset(bytes, 0, kSections);
        for (char* section : m_pstCtx->m_aszSections) section[0] = '\0';
        memset(bytes + kAfter, 0, sizeof(SHD_st_HlslContext) - kAfter);
    }
    // A copy would free the same nodes and the same context a second time.
    hlslgen_RunState(const hlslgen_RunState&) = delete;
    hlslgen_RunState& operator=(const hlslgen_RunState&) = delete;
    ~hlslgen_RunState() {
        SHD_fn_vDeleteShaderNode(m_poTex);
        SHD_fn_vDeleteShaderNode(m_poUV);
        if (!m_bKept) {
            SHD_fn_vDestroyTextPool();
            MEM_fn_vFree(m_pstCtx);
        }
        // These slots belong to one run, even in a batch. Left in place, they would be found
        // non-null by the next run, which would skip the calloc and start with components already
        // assigned.
        SHD_fn_vFreeGlobalSlot(&SHD_g_pstVelocityScreenSlot);
        SHD_fn_vFreeGlobalSlot(&SHD_g_pstPrePassDepthSlot);
    }
};

}  // namespace

// Begin and end calls may nest; the outermost pair allocates and frees. The context is not cleared
// here, because hlslgen_RunState does that at the start of each run.
void SHD_fn_vBeginGenerationBatch() {
    if (hlslgen_g_stBatch.m_ulDepth++ != 0) return;
    hlslgen_g_stBatch.m_pstCtx = static_cast<SHD_st_HlslContext*>(MEM_fn_pvAlloc(sizeof(SHD_st_HlslContext)));
    hlslgen_g_stBatch.m_bOwnsPool = SHD_g_pstTextPool == nullptr;
    if (hlslgen_g_stBatch.m_bOwnsPool) SHD_fn_vCreateTextPool();
}

void SHD_fn_vEndGenerationBatch() {
    // An end without a begin returns before the unsigned count could wrap below 0.
    if (hlslgen_g_stBatch.m_ulDepth == 0 || --hlslgen_g_stBatch.m_ulDepth != 0) return;
    if (hlslgen_g_stBatch.m_bOwnsPool) SHD_fn_vDestroyTextPool();
    MEM_fn_vFree(hlslgen_g_stBatch.m_pstCtx);
    hlslgen_g_stBatch.m_pstCtx = nullptr;
}

// Expects a context that is already filled in, and two buffers of SHD_k_HlslSectionSize bytes
// each. False means a missing argument or a start node that failed to emit, and the buffers are
// then left as they were. Too many interpolators still give true, with an error line in the texts.
bool SHD_fn_bAssembleHlsl(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poStart, char* pszVs, char* pszPs,
                          SHD_cl_ShaderNode* poDiffuseCurve, SHD_cl_ShaderNode* poSpecularCurve,
                          SHD_st_InputLink* pstLink13, SHD_st_InputLink* pstLink14, SHD_st_InputLink* pstLink16,
                          SHD_st_InputLink* pstOcclusionLink) {
    SHD_cl_TextMarkScope mark;
    if (!pstCtx || !poStart || !pszVs || !pszPs) return false;
    const uint32_t a = pstCtx->m_ulFlagsA;
    const bool normals = SHD_fn_bHasNormalFrame(pstCtx);
    char* vsDecl = hlslgen_sz(pstCtx, SHD_e_VsDeclarations);
    char* vsOut = hlslgen_sz(pstCtx, SHD_e_VsOutputStruct);
    char* vsPar = hlslgen_sz(pstCtx, SHD_e_VsParameters);
    char* vs = hlslgen_sz(pstCtx, SHD_e_VsBody);
    char* psOut = hlslgen_sz(pstCtx, SHD_e_PsOutputStruct);
    char* psDecl = hlslgen_sz(pstCtx, SHD_e_PsDeclarations);
    char* psPar = hlslgen_sz(pstCtx, SHD_e_PsParameters);
    char* ps = hlslgen_sz(pstCtx, SHD_e_PsBody);

    SHD_fn_vEmitVsDeclarations(pstCtx);
    SHD_fn_vSetFormat(vsOut, "// Output structure\nstruct VertexOutput\n{\n\tfloat4 vPosition     : POSITION;   // clip space\n");
    SHD_fn_vSetFormat(vsPar, "// Main function for the Vertex Shader\nvoid VertexShader_Main(out VertexOutput Output,            \n");
    if (a & (SHD_k_CtxAInstancing2 | SHD_k_CtxAInstancing3))
        SHD_fn_vAppendString(vsPar,
                             "\tfloat4 vInstanceDataPosAndRot           : TEXCOORD3,\n"
                             "\tfloat4 vInstanceDataPackAndScale        : TEXCOORD4,\n");
    if (a & SHD_k_CtxAInstancing3) SHD_fn_vAppendString(vsPar, "\tfloat4 vInstanceDataAtlasInfo           : TEXCOORD5,\n");
    // Codes other than these two add no parameter here. UV channels are not taken from this list
    // but from aucUVDeclared below.
    if (const uint32_t* list = pstCtx->m_pulVertexInputs) {
        const uint32_t count = list[0] > 16 ? 16 : list[0];
        for (uint32_t i = 0; i < count; ++i) {
            if (list[1 + i] == SHD_k_VertexInputPosition) SHD_fn_vAppendString(vsPar, "\tfloat4 vPosition : POSITION,\n");
            else if (list[1 + i] == SHD_k_VertexInputNormalFrame)
                SHD_fn_vAppendString(vsPar, "\tfloat3 vNormalIn : NORMAL,\n\tfloat3 vTangent0 : TANGENT0,\n");
        }
    }
    for (uint32_t n = 0; n < SHD_k_UVChannelCount; ++n)
        if (pstCtx->aucUVDeclared[n]) SHD_fn_vAppendFormat(vsPar, "\tfloat4 vUV%u : TEXCOORD%u,\n", n, n);

    // The body begins with the bracket that closes the parameter list, so blocks can go on adding
    // parameters to vsPar until the texts are joined.
    SHD_fn_vSetFormat(vs, "\t)\n{\n");
    SHD_fn_vAppendString(vs, "\tfloat4 vViewPosition;\n\tfloat4 vProjPosition;\n");
    // The binormal is no vertex input but is rebuilt from tangent and normal. v3Normal is a copy
    // that the steps below may change. The two view-space vectors start at zero, because
    // SHD_fn_vEmitVertexTangentFrame can leave them out.
    if (normals)
        SHD_fn_vAppendString(vs,
                             "\tfloat3 vViewNormal;\n\tfloat4 vObjectTangentView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);\n"
                             "\tfloat4 vObjectBinormalView0 = float4(0.0f, 0.0f, 0.0f, 0.0f);\n"
                             "\tfloat3 v3Normal = vNormalIn.xyz;\n"
                             "\tfloat3 vBiNormal = normalize(cross(vTangent0.xyz, v3Normal));\n");
    // From here to the instancing block the text works on vPosition, each step on the result of
    // the one before: unpack, add the morph offsets, deform, skin, place the instance. Another
    // order would give another shape, for example a deformation along unskinned axes applied to a
    // skinned mesh.
    SHD_fn_vEmitPositionUnpack(pstCtx);
    SHD_fn_vEmitMorph(pstCtx);
    SHD_fn_vEmitDeformation(pstCtx);
    // The source at input 22 of the root is emitted here, so its vertex text finds the position
    // deformed but not yet skinned.
    if (SHD_cl_ShaderNode* post = hlslgen_poRootSource(pstCtx, 22)) {
        post->vClearVisited();
        post->bEmitInputsFirst(pstCtx, false);
    }
    SHD_fn_vEmitSkinning(pstCtx);
    SHD_fn_vEmitVegetationInstancing(pstCtx);
    // Three rows give the view-space x, y and z, w is carried over, and four rows then project.
    // Both results stay in variables of their own because the velocity, distortion and pre-pass
    // blocks read them.
    SHD_fn_vAppendString(vs,
                         "\tvViewPosition.x = dot(vPosition, g_mObjectToView[0]);\n"
                         "\tvViewPosition.y = dot(vPosition, g_mObjectToView[1]);\n"
                         "\tvViewPosition.z = dot(vPosition, g_mObjectToView[2]);\n"
                         "\tvViewPosition.w = vPosition.w;\n"
                         "\tvProjPosition.x = dot(vViewPosition, g_mProjection[0]);\n"
                         "\tvProjPosition.y = dot(vViewPosition, g_mProjection[1]);\n"
                         "\tvProjPosition.z = dot(vViewPosition, g_mProjection[2]);\n"
                         "\tvProjPosition.w = dot(vViewPosition, g_mProjection[3]);\n"
                         "\tOutput.vPosition  = vProjPosition;\n\n");
    SHD_fn_vEmitVertexTangentFrame(pstCtx);
    // Needs vViewNormal and so comes after the tangent frame. vProjPosition is updated along with
    // the output, because the blocks below derive their screen positions from it; w keeps its
    // value.
    if (pstCtx->m_poDeformation)
        SHD_fn_vAppendString(vs,
                             "\tvProjPosition.xyz = TransformOutputPosition(vViewNormal, vViewPosition, vProjPosition);\n"
                             "\tOutput.vPosition.xyz = vProjPosition.xyz;\n");

    SHD_fn_vEmitPsDeclarations(pstCtx);
    if (a & SHD_k_CtxATerrain) SHD_fn_vAppendString(psDecl, "// terrain pixel shader\n");
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBAlphaBlendTest) SHD_fn_vAppendString(psDecl, "// alpha test simulated with alpha blending\n");
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBPrePassAlphaTest) SHD_fn_vAppendString(psDecl, "// alpha test by texkill\n");
    hlslgen_vSecondPrePass(pstCtx);
    SHD_fn_vEmitVelocityPass(pstCtx);
    hlslgen_vDistortionSetup(pstCtx);

    SHD_fn_vSetFormat(psOut, "struct PS_OUTPUT\n{\n\tfloat4 Color : COLOR0;\n");
    SHD_fn_vSetFormat(psPar, "PS_OUTPUT PixelShader_Main(\n");
    // The coefficient is a global of the shader and is zeroed so that it has a value where no back
    // light is connected. The three calls below append to this body and must come after it has
    // been started.
    SHD_fn_vSetFormat(ps, "\t)\n{\n\tPS_OUTPUT Output;\n\tfBackLightingCoefficient = float3(0,0,0);\n");
    hlslgen_vVertexLightColor(pstCtx);
    hlslgen_vVelocityPixel(pstCtx);
    hlslgen_vAmbientOcclusion(pstCtx, pstOcclusionLink);

    // The curve nodes are emitted before the default curves below, which are written only where
    // m_aucCurveWritten is still clear.
    if (poDiffuseCurve) poDiffuseCurve->bEmit(pstCtx);
    if (poSpecularCurve) poSpecularCurve->bEmit(pstCtx);
    SHD_cl_ShaderNode* input13 = pstLink13 ? pstLink13->poSource : nullptr;
    if (input13) {
        input13->vClearVisited();
        input13->bEmitInputsFirst(pstCtx, false);
    }
    if (pstCtx->m_poDeformation) {
        pstCtx->m_poDeformation->vClearVisited();
        pstCtx->m_poDeformation->bEmitInputsFirst(pstCtx, false);
    }
    if (pstLink14 && pstLink14->poSource) pstLink14->poSource->vClearVisited();
    if (pstLink16 && pstLink16->poSource) pstLink16->poSource->vClearVisited();
    // The occlusion source may have been emitted above, so its visited marks are taken back before
    // the walk from the start node.
    if (pstOcclusionLink && pstOcclusionLink->poSource) pstOcclusionLink->poSource->vClearVisited();
    pstCtx->m_pstLink13 = pstLink13;
    pstCtx->m_pstLink14 = pstLink14;
    pstCtx->m_pstLink16 = pstLink16;

    // The default returns the dot product unchanged, 0.3 as (0.3, 0.3, 0.3, 0.3). With it the
    // function can be called in any pixel shader, and the flag keeps it from being defined twice.
    if (!pstCtx->m_aucCurveWritten[0]) {
        pstCtx->m_aucCurveWritten[0] = 1;
        SHD_fn_vAppendString(psDecl,
                             "float4 CustomDotProductCurve(float _originalDot)\n{\n"
                             "    float4 fDotValue = float4(_originalDot,_originalDot,_originalDot,_originalDot);\n"
                             "    return fDotValue;\n}\n");
    }
    if (!pstCtx->m_aucCurveWritten[1]) {
        pstCtx->m_aucCurveWritten[1] = 1;
        SHD_fn_vAppendString(psDecl,
                             "float CustomDotProductCurveSpec(float _originalDot)\n{\n"
                             "    float fDotValue = _originalDot;\n    return fDotValue;\n}\n");
    }

    poStart->vClearVisited();
    if (pstCtx->m_poPreNode) pstCtx->m_poPreNode->vClearVisited();
    SHD_cl_ShaderNode* backLight = hlslgen_poRootSource(pstCtx, 18);
    if (backLight) backLight->vClearVisited();
    // The early step of the start node comes before the back light and its inputs come after, so
    // fBackLightingCoefficient has its value by the time the text of those inputs follows. A
    // failure of the start node ends the assembly; results of the other nodes are not checked.
    if (!poStart->bEmitEarly(pstCtx)) return false;
    if (backLight) {
        backLight->bEmitEarly(pstCtx);
        backLight->bEmit(pstCtx);
        // A back light was found through the root, so the root and its input 18 are known to
        // exist.
        SHD_fn_vAppendFormat(ps, "\tfBackLightingCoefficient = %s;\n",
                             SHD_fn_szCastToFloat3(pstCtx->m_poRoot->pstGetInput(18), 0.0f, 0.0f, 0.0f));
    }
    if (pstCtx->m_poPreNode) pstCtx->m_poPreNode->bEmitInputsFirst(pstCtx, false);
    if (!poStart->bEmitInputsFirst(pstCtx, false)) return false;

    // The endings build on each other: a later write to Output.Color replaces an earlier one, and
    // the alpha step works on what is left at that point.
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBVelocity) SHD_fn_vAppendString(ps, "\n\tOutput.Color = vFinalColor;");
    hlslgen_vDistortionOutput(pstCtx);
    // Scales, shifts and clamps alpha: with x = 2 and y = -0.5, an alpha of 0.25 becomes 0, 0.5
    // stays 0.5 and 0.75 becomes 1.
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBAlphaBlendTest)
        SHD_fn_vAppendString(ps, "\n\tOutput.Color.a = saturate(Output.Color.a * gaf_AlphaTestBlendAndBloomParameters.x"
                                 " + gaf_AlphaTestBlendAndBloomParameters.y);");
    SHD_fn_vAppendString(ps, "\n\treturn Output;");

    // Waits until the emitters are done, since they may allocate interpolators to the end, and
    // runs before the commas are dropped and the sections joined.
    SHD_fn_vDeclareInterpolators(pstCtx);
    hlslgen_vDropLastComma(vsPar);
    hlslgen_vDropLastComma(psPar);
    // The output structures are closed here and not where they were begun, so members can be added
    // to them until now.
    SHD_fn_vSetFormat(pszVs, "%s\n%s};\n\n%s%s\n}\n", vsDecl, vsOut, vsPar, vs);
    SHD_fn_vSetFormat(pszPs, "%s\n%s\n};\n%s%s\n}\n", psDecl, psOut, psPar, ps);
    // Both texts get the line although the call succeeds; it is the compiler that then refuses
    // them.
    if (pstCtx->m_ucInterpolatorOverflow) {
        hlslgen_vEndWithError(pszVs, SHD_k_szInterpolatorError);
        hlslgen_vEndWithError(pszPs, SHD_k_szInterpolatorError);
    }
    return true;
}

// The second run overwrites the texts of the first, and its result is the one returned.
// pulPassWords may be null, which counts as a pass word of 0; otherwise its first word is used.
bool SHD_fn_bGenerateTreeHlsl(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, SHD_cl_ShaderNode* poStart,
                              const uint32_t* pulVertexInputs, char* pszVs, char* pszPs,
                              SHD_cl_ShaderNode* poDiffuseCurve, SHD_cl_ShaderNode* poSpecularCurve,
                              SHD_cl_ShaderNode* poPreNode, const uint32_t* pulPassWords) {
    if (!pszVs || !pszPs) return false;
    // Emptied before the other checks, so a missing tree or start node leaves empty texts and not
    // old contents.
    pszVs[0] = '\0';
    pszPs[0] = '\0';
    if (!pstTree || !poStart) return false;
    SHD_cl_ShaderNode* root = pstTree->m_poRoot;
    const uint32_t passWord = pulPassWords ? pulPassWords[0] : 0;
    // Lives outside the loop to carry the count from the first run into the second; the first run
    // itself sees 0.
    uint32_t freeComponents = 0;
    bool result = false;
    for (uint32_t run = 0; run < 2; ++run) {
        // Declared inside the loop so that its destructor ends one run before the next begins. ctx
        // is valid only within this pass.
        hlslgen_RunState state;
        SHD_st_HlslContext* ctx = state.m_pstCtx;
        // An overflow left over from earlier work would otherwise mark the texts of this run as
        // cut.
        SHD_fn_vClearTextOverflow();

        SHD_fn_vClearInterpolators(ctx);
        ctx->m_ulFlagsB &= ~SHD_k_CtxBShadowSplit;
        ctx->m_ucSecondRun = static_cast<uint8_t>(run == 1);
        ctx->m_ulFreeComponents = freeComponents;
        // The context starts out zeroed, and its flags are tested below and throughout the
        // assembler, so the draw configuration has to be copied in first.
        SHD_fn_vCopyDrawConfiguration(ctx, pstDraw, passWord);
        ctx->m_ulPassWord = passWord;
        SHD_st_InputLink* deformation = hlslgen_pstRootLink(root, SHD_k_RootDeformationInput);
        ctx->m_poDeformation = deformation ? deformation->poSource : nullptr;
        ctx->m_pulVertexInputs = pulVertexInputs;
        ctx->m_pstTree = pstTree;
        ctx->m_poPreNode = poPreNode;
        ctx->m_poRoot = root;

        // Branch marks, component masks and visited marks are kept in the nodes, which outlive the
        // run, so each kind is reset before it is set again. The mask 0xF asks for all four
        // components of the start node.
        poStart->m_ucBranchMask = 0;
        for (uint32_t i = 0; i < poStart->ulGetInputCount(); ++i) {
            SHD_st_InputLink* link = poStart->pstGetInput(i);
            if (link && link->poSource) link->poSource->vClearBranch();
        }
        poStart->vMarkBranch(1);
        poStart->vClearMasks();
        poStart->vPropagateMask(ctx, 0xF);
        poStart->vClearVisited();
        SHD_fn_vMarkUsedResources(ctx, poStart);
        // The occlusion map needs UV channel 1 even if no node of the tree has asked for it. In
        // the mask below, 3 sets the two bits for x and y.
        if (ctx->m_ulFlagsA & SHD_k_CtxAOcclusionMap) ctx->aucUVDeclared[1] = 1;
        ctx->aucUVMask[1] = static_cast<uint8_t>(ctx->aucUVMask[1] | 3);
        poStart->vClearVisited();
        for (uint32_t input : {13u, 15u}) {
            SHD_st_InputLink* link = hlslgen_pstRootLink(root, input);
            if (link && link->poSource) link->poSource->vClearVisited();
        }

        // The ambient-occlusion map is read on stage 5 through UV channel 1.
        state.m_poTex = SHD_fn_poCreateShaderNode(eSID_Tex2D, nullptr);
        state.m_poUV = SHD_fn_poCreateShaderNode(eSID_UVSource, nullptr);
        static_cast<SHD_cl_SN_Row*>(state.m_poTex)->vSetParamWord(0, 5);
        static_cast<SHD_cl_SN_Row*>(state.m_poUV)->vSetParamWord(0, 1);
        // If the tree already reads channel 1 through a node of its own, the texture node is
        // connected to that one. m_poUV then stays unconnected and is deleted with the state.
        SHD_cl_ShaderNode* channel1 = root ? root->poFindPixelUVChannelNode(1) : nullptr;
        state.m_poTex->bConnect(0, channel1 ? channel1 : state.m_poUV, SHD_e_SelXY, 0);
        SHD_st_InputLink occlusion = {};
        SHD_st_InputLink* occlusionLink = nullptr;
        // A source at input 17 of the root comes first. Otherwise a local link takes the y
        // component of the temporary texture node; it lives until the end of this loop pass and so
        // outlasts the call that uses it.
        if (ctx->m_ulFlagsA & SHD_k_CtxAOcclusionMap) {
            SHD_st_InputLink* link17 = hlslgen_pstRootLink(root, 17);
            if (link17 && link17->poSource) {
                occlusionLink = link17;
            } else {
                occlusion.poSource = state.m_poTex;
                occlusion.ulOutput = 0;
                occlusion.ulSelector = SHD_e_SelY;
                occlusion.ulType = SHD_e_TypeFloat;
                occlusionLink = &occlusion;
            }
        }
        result = SHD_fn_bAssembleHlsl(ctx, poStart, pszVs, pszPs, poDiffuseCurve, poSpecularCurve,
                                      hlslgen_pstRootLink(root, 13), hlslgen_pstRootLink(root, 14),
                                      hlslgen_pstRootLink(root, 16), occlusionLink);
        // A section or a text cut at its limit must not reach the compiler
        // as if it were whole.
        if (result && SHD_fn_bTextOverflowed()) {
            hlslgen_vEndWithError(pszVs, SHD_k_szOverflowError);
            hlslgen_vEndWithError(pszPs, SHD_k_szOverflowError);
        }
        // Read here because the state, and outside a batch the context with it, is gone after the
        // closing brace.
        freeComponents = SHD_fn_ulFreeComponentsAll(ctx);
    }
    return result;
}
