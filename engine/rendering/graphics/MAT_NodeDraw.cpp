// The per-draw set-up of the node-shader path and the choice of a
// material's shader-tree set.
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"

namespace {

// Registers of the generated shaders.
constexpr uint32_t kNdPsMaterialDiffuse = 0, kNdPsMaterialSpecular = 1, kNdPsMaterialEmissive = 2;
constexpr uint32_t kNdPsAmbientCube = 3, kNdPsCubeAmbientLod = 7, kNdPsCubeColour1 = 8, kNdPsCubeColour2 = 9;
constexpr uint32_t kNdPsTimeVector = 10, kNdPsFogExtra = 30, kNdPsAlphaBloom = 32, kNdPsOtherFlags = 34;
constexpr uint32_t kNdVsMaterialDiffuse = 3, kNdVsMaterialSpecular = 115, kNdVsMaterialEmissive = 116;
constexpr uint32_t kNdVsTimeInflate = 117;
constexpr uint32_t kNdPsBoolCompressedNormals = 5, kNdPsBoolVertexOcclusion = 13;
// The layout's register of the object extra constants (c84, or c12 for 1.x models).
constexpr uint32_t kNdVsLayoutExtraConstants = 3;
constexpr uint32_t kNdVisualTextureSampler = 5;
// An index into GDRV_g_aulSamplerMap, unlike the two sampler numbers around it, which are used
// directly.
constexpr uint32_t kNdProjectiveSamplerSlot = 10;
constexpr uint32_t kNdEnvironmentSampler = 7;

constexpr uint32_t kNdRenderStateAlphaBlend = 27;
constexpr uint32_t kNdSamplerAddressU = 1, kNdSamplerAddressV = 2, kNdAddressClamp = 3;
constexpr uint32_t kNdFilterBilinearNearestMip = 2, kNdFilterTrilinear = 3;

// Returns null without a device as well, so the constant helpers below quietly do nothing before
// the device exists.
GDRV_cl_Driver* nd_pstDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

void nd_vPixel(uint32_t reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    if (GDRV_cl_Driver* d = nd_pstDriver()) GDRV_fn_vSetPixelShaderConstantF(d, reg, v, 1);
}

void nd_vVertex(uint32_t reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    if (GDRV_cl_Driver* d = nd_pstDriver()) GDRV_fn_vSetVertexShaderConstantF(d, reg, v, 1);
}

void nd_vClampSampler(GDRV_cl_Driver* driver, uint32_t sampler) {
    GDRV_fn_vSetSamplerState(driver, sampler, kNdSamplerAddressU, kNdAddressClamp);
    GDRV_fn_vSetSamplerState(driver, sampler, kNdSamplerAddressV, kNdAddressClamp);
}

bool nd_bSpecialPass() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    return context && context->m_pvSpecialPass;
}

// A material colour from a vertex parameter entry: curves give (x, y, z, 1)
// from their first three values at 0, arrays their first four values.
bool nd_bEntryColour(MAT_st_Layer* layer, uint8_t key, float out[4]) {
    // Missing curves are filled in: an entry with two curves gives (x, y, 0, 1).
    MAT_st_ParamEntry* entry = MAT_fn_pstFindVsParam(layer, key);
    if (!entry) return false;
    const uint32_t curves = MAT_fn_ulParamCurveCount(entry->m_ucTag);
    if (curves) {
        const CRV_st_Value* values = MAT_fn_pstParamCurves(entry);
        for (uint32_t i = 0; i < 3; ++i) out[i] = i < curves ? CRV_fn_fValueAt(&values[i], 0.0f) : 0.0f;
        out[3] = 1.0f;
        return true;
    }
    // Four floats are copied whatever the count says, so an accepted array entry must hold at
    // least four.
    if ((entry->m_ucTag & MAT_C_ParamElementMask) != 0 || entry->m_ucCount == 0) return false;
    std::memcpy(out, MAT_fn_pvParamData(entry), 4 * sizeof(float));
    return true;
}

// Ties one tree colour to its sources and targets: treeFlag gates the upload, materialBit makes
// the material's parameter replace the tree's default, and key finds that parameter in layer 0.
struct NdColourRule {
    uint32_t treeFlag;
    uint32_t materialBit;
    uint8_t key;
    uint32_t pixelRegister;
    uint32_t vertexRegister;
};
// Diffuse, emissive, specular (the order of MAT_fn_vGetTreeColours).
constexpr NdColourRule kNdColourRules[3] = {
    {SHD_k_TreeDiffuseColor, 0x2, 0, kNdPsMaterialDiffuse, kNdVsMaterialDiffuse},
    {SHD_k_TreeEmissiveColor, 0x1, 2, kNdPsMaterialEmissive, kNdVsMaterialEmissive},
    {SHD_k_TreeSpecularColor, 0x4, 1, kNdPsMaterialSpecular, kNdVsMaterialSpecular},
};

// Whether colour i applies and its value.
bool nd_bTreeColour(MAT_st_Material* material, const SHD_st_ShaderTree* tree, uint32_t i, float out[4]) {
    const NdColourRule& rule = kNdColourRules[i];
    // Once the material claims the colour, the tree's default is no longer considered: a missing
    // layer or entry makes the result false. MAT_fn_vGetTreeColours turns that into zeros, while
    // MAT_fn_vSetTreeColourConstants leaves the registers as they are.
    if (material && (material->m_ulFlags & rule.materialBit)) {
        if (!material->m_ucLayerCount) return false;
        return nd_bEntryColour(MAT_fn_pstGetLayer(material, 0), rule.key, out);
    }
    const float* defaults = i == 0 ? tree->m_afDiffuse : i == 1 ? tree->m_afEmissive : tree->m_afSpecular;
    std::memcpy(out, defaults, 4 * sizeof(float));
    return true;
}

}  // namespace

// The material's own set comes first. The context's default set is a fallback that needs the
// global switch, at least one layer, and layer 0 without either of the 0x1800 flags; otherwise the
// result is null.
SHD_st_ShaderTreeSet* MAT_fn_pGetShaderTreeSet(MAT_st_Material* pstMaterial) {
    if (!pstMaterial) return nullptr;
    if (pstMaterial->m_pstTreeSet) return pstMaterial->m_pstTreeSet;
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context || !GDRV_g_stRenderGlobals.m_ucDefaultTrees || !pstMaterial->m_ucLayerCount) return nullptr;
    if (MAT_fn_pstGetLayer(pstMaterial, 0)->m_ulFlags & 0x1800) return nullptr;
    return context->m_pstDefaultSet;
}

// The tree is not checked here and must be valid, because its defaults are read for colours the
// material does not claim.
void MAT_fn_vGetTreeColours(MAT_st_Material* pstMaterial, const SHD_st_ShaderTree* pstTree, float aafOut[3][4]) {
    for (uint32_t i = 0; i < 3; ++i)
        if (!nd_bTreeColour(pstMaterial, pstTree, i, aafOut[i])) std::memset(aafOut[i], 0, sizeof aafOut[i]);
}

void MAT_fn_vSetTreeColourConstants(MAT_st_Material* pstMaterial, const SHD_st_ShaderTree* pstTree) {
    GDRV_cl_Driver* driver = nd_pstDriver();
    if (!driver || !pstTree) return;
    for (uint32_t i = 0; i < 3; ++i) {
        if (!(pstTree->m_uiFlags & kNdColourRules[i].treeFlag)) continue;
        float colour[4];
        if (!nd_bTreeColour(pstMaterial, pstTree, i, colour)) continue;
        // The same colour goes to both stages, under a different register number in each.
        GDRV_fn_vSetPixelShaderConstantF(driver, kNdColourRules[i].pixelRegister, colour, 1);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNdColourRules[i].vertexRegister, colour, 1);
    }
}

// Collects the draw's features in a key word and a copied draw state, picks a tree and its level,
// has the shaders compiled for them, then uploads the constants. Steps that change the key or the
// copy must stay ahead of SHD_fn_bCompileShaderTree. A false return can leave render states and
// textures already changed.
bool MAT_fn_bPrepareLayerDraw(uint32_t ulLayer, MAT_st_Material* pstMaterial, GFX_st_Visual* pstVisual,
                              GFX_st_DrawState* pstDraw, const MATH_st_Matrix* pstWorld, float fTime,
                              SHD_st_ShaderTreeSet* pstOverride, const uint32_t* pulAlpha, int32_t lLod,
                              uint8_t ucSplitRequest) {
    GDRV_cl_Driver* driver = nd_pstDriver();
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!driver || !context || !pstMaterial || !pstVisual || !pstDraw || ulLayer >= pstMaterial->m_ucLayerCount)
        return false;
    const GDRV_st_RenderGlobals& globals = GDRV_g_stRenderGlobals;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(pstMaterial, ulLayer);
    const bool special = nd_bSpecialPass();
    const GDRV_st_Environment* environment = pstDraw->m_pstEnvironment;

    // 1-2. Render states and texture bits; the key's switches.
    uint32_t key = 0;
    MAT_fn_bApplyRenderStates(layer, &key, pstDraw);
    if (globals.m_ucUnlit) key |= 0x40;
    if (!(pstDraw->m_ucFlags & 0x20) && !special) key |= 0x80;
    if (pstDraw->m_ucFlags & 0x4) key |= 0x4000;
    // Mode and flag changes from here on go to this copy. Several later tests read pstDraw on
    // purpose different from it, so the two are not interchangeable.
    GFX_st_DrawState draw = *pstDraw;

    // 3. Bloom materials draw in their own mode.
    if ((pstMaterial->m_ulFlags & MAT_k_MaterialWordBloom) && !(draw.m_ulDrawFlags & 0x10008000) &&
        !(pstDraw->m_ucFlags & 0x23) && !(draw.m_ulDrawMode & 0x800))
        draw.m_ulDrawMode |= 0x400;

    // 4. The tree set, forced or the special pass's.
    SHD_st_ShaderTreeSet* set = MAT_fn_pGetShaderTreeSet(pstMaterial);
    bool overridden = false;
    // Forcing replaces a set that was found; it does not supply one to a material without. It also
    // takes precedence over the special pass.
    if (set && globals.m_uwForceOverride) {
        set = context->m_pstForcedSet;
        // Clears bits 1, 3, 4 and 5 and sets bits 0 and 2, so the low six bits always end up as 5.
        draw.m_ulDrawMode = (draw.m_ulDrawMode & ~0x3Au) | 0x5u;
        overridden = true;
    } else if (special) {
        // Alpha-tested materials get a set and a draw mode of their own, 8 against 9. Blending is
        // switched off for both.
        const bool alphaTested = pstMaterial->m_ucFlags & MAT_C_MaterialAlphaTested;
        set = alphaTested ? context->m_pstAlphaSpecialSet : context->m_pstSpecialSet;
        draw.m_ulDrawMode = (draw.m_ulDrawMode & ~0x3Fu) | (alphaTested ? 8u : 9u);
        GDRV_fn_vSetRenderState(driver, kNdRenderStateAlphaBlend, 0);
        overridden = true;
    }

    // 5. The level of detail.
    uint32_t lod = 0;
    float fraction = 0.0f;
    // The caller's set wins over the choices above and uses level 0 with fraction 0, but mode bits
    // already changed in step 4 stay changed.
    if (pstOverride) {
        set = pstOverride;
    } else if (!set) {
        return false;
    } else if (lLod != -1) {
        // An explicit level counts if it is in range and its tree has more than one node;
        // otherwise level 0 is used. The value -1 asks for a choice by distance.
        lod = (lLod >= 0 && lLod < static_cast<int32_t>(SHD_k_TreeLevels) &&
               set->m_astTrees[lLod].m_uiNbNodes > 1)
                  ? static_cast<uint32_t>(lLod)
                  : 0u;
    } else {
        // The metric is a squared distance here: 400 gives 20. Values of 0 or less give 0 and
        // never reach the square root.
        const float distance = pstVisual->m_fLodMetric > 0.0f ? std::sqrt(pstVisual->m_fLodMetric) : 0.0f;
        lod = SHD_fn_ulSelectTreeLodAtDistance(set, distance, &fraction);
        if (lod >= SHD_k_TreeLevels) lod = 0;
    }
    SHD_st_ShaderTree* tree = &set->m_astTrees[lod];

    // 6. Lights.
    MAT_fn_vSetUpNodeLights(pstVisual, &draw, pstWorld, &key);

    // 7-8. Fog.
    if (!overridden && (pstDraw->m_ulKeyWord & 0x8000000)) {
        // The fog choice lives in bits 21 to 23. It stays 0 if the fog constants were not set, is
        // 2 when the low two environment fog flags equal 1, and 1 otherwise; a 2 is stored as
        // 0x400000.
        uint32_t fog = 0;
        if (GDRV_fn_vSetFogConstants(environment, pstMaterial->m_ucFlags, 1))
            fog = environment && (environment->ucFogFlags & 3u) == 1 ? 2u : 1u;
        key = (key & ~0xE00000u) | (fog << 21);
    } else {
        key &= ~0xE00000u;
        if ((pstMaterial->m_ulFlags & MAT_k_MaterialWordFogC30) && !(pstDraw->m_ucFlags & 0x20)) {
            // The sign of the inflate value is dropped, and the uploaded result never falls below
            // 0.2.
            const float inflate = std::fabs(globals.m_fInflate) * globals.m_fInflateFactor;
            nd_vPixel(kNdPsFogExtra, 0.0f, 0.0f, inflate > 0.2f ? inflate : 0.2f, 0.0f);
        }
    }
    // The key words travel as a pair, the generation's pass words: the
    // second starts at 0 and the special pass clears both.
    uint32_t secondKey = 0;
    if (special) key = secondKey = 0;
    // Unlit draws replace whatever fog choice was made with 1. The special pass has just cleared
    // the unlit bit, so it is not affected.
    if (key & 0x40) key = (key & ~0xE00000u) | (1u << 21);

    // 9. The shadow split.
    if ((draw.m_ulDrawFlags & MAT_k_DrawShadowed) == MAT_k_DrawShadowed) {
        // From the fade end on, the draw loses its shadow bit and no split is chosen.
        if (pstVisual->m_fLodMetric >= globals.m_fShadowFadeEnd) {
            draw.m_ulDrawFlags &= ~MAT_k_DrawShadowBit12;
        } else {
            uint32_t use = ucSplitRequest;
            uint32_t split = 0;
            // The top four state bits name the candidate splits. A single bit settles it at once:
            // 0x8000 is split 0, 0x4000 is 3, 0x2000 is 2 and 0x1000 is 1. No bit or several bits
            // go to the depth test.
            uint32_t n = pstVisual->m_uwState & 0xF000u;
            switch (n) {
            case 0x8000: split = 0; use = 1; break;
            case 0x4000: split = 3; use = 1; break;
            case 0x2000: split = 2; use = 1; break;
            case 0x1000: split = 1; use = 1; break;
            default: {
                GEO_st_Plane plane{{context->m_afDepthRow[0], context->m_afDepthRow[1], context->m_afDepthRow[2]},
                                   context->m_afDepthRow[3]};
                // Stays 0 for a visual without a bounding volume, which is then treated as having
                // no depth.
                float depth = 0.0f;
                if (pstVisual->m_pvBoundingVolume)
                    depth = GEO_fn_fMaxPlaneDistanceBox(&plane, static_cast<const GEO_st_Box*>(pstVisual->m_pvBoundingVolume));
                bool fired = false;
                // Each test that passes removes its candidate. With n = 0xC000, depth 5 and first
                // two distances of 10 and 3, the 0x8000 bit goes and 0x4000 remains, which gives
                // split 3.
                if ((n & 0x8000) && depth < globals.m_afSplitDistances[0]) {
                    n &= ~0x8000u;
                    fired = true;
                }
                if ((n & 0x4000) && depth < globals.m_afSplitDistances[1]) {
                    n &= ~0x4000u;
                    split = 3;
                    fired = true;
                }
                if ((n & 0x2000) && depth < globals.m_afSplitDistances[2]) {
                    n &= ~0x2000u;
                    split = 2;
                    fired = true;
                }
                // The split counts as used when the tests leave one candidate or none. With more
                // left, or if no test passed, the caller's ucSplitRequest decides.
                if (fired) {
                    if (n == 0) use = 1;
                    else if (n == 0x4000) split = 3, use = 1;
                    else if (n == 0x2000) split = 2, use = 1;
                    else if (n == 0x1000) split = 1, use = 1;
                }
                break;
            }
            }
            // The driver is called just when the split differs from the one the context holds.
            if (split != context->m_ucShadowSplit) GDRV_fn_vSetShadowSplit(split);
            if (use) draw.m_ulDrawFlags |= MAT_k_DrawSplitUsed;
        }
    }

    // 10. Unlit.
    if (key & 0x40) {
        // Has to follow the light and shadow steps, since it takes back key bits 8 to 13 and 16 to
        // 20 and the shadow bit they may have left set.
        key &= ~(0x3F00u | 0x1F0000u);
        draw.m_ulDrawFlags &= ~MAT_k_DrawShadowBit12;
        draw.m_ucUnlit = 1;
    }

    // 11-12. The visual's texture, or its vertex occlusion.
    if (pstVisual->m_ulSettingsWord & 0x800) {
        // Bits 15 and 31 tell three cases apart: both set for vertex occlusion, bit 15 alone for a
        // texture, neither for a visual with no such data.
        key |= 0x8000u | 0x80000000u;
    } else if (pstVisual->m_pvTexture) {
        GDRV_fn_vSetTexture(driver, kNdVisualTextureSampler, pstVisual->m_pvTexture);
        GDRV_fn_vSetTextureFilter(kNdFilterTrilinear, kNdVisualTextureSampler, 0);
        nd_vClampSampler(driver, kNdVisualTextureSampler);
        key = (key & ~0x80000000u) | 0x8000u;
    } else {
        key &= ~(0x8000u | 0x80000000u);
    }
    // Can set bit 15 even when no texture was bound above.
    if (pstVisual->m_ulFlags & 0x80) key |= 0x8000u;
    // Bit 31 also goes to the shader as a boolean, so this must come after the three cases above.
    const BOOL occlusion = (key >> 31) & 1u;
    GDRV_fn_vSetPixelShaderConstantB(driver, kNdPsBoolVertexOcclusion, &occlusion, 1);

    // 13. The projected texture.
    if ((pstVisual->m_ulFlags & GFX_k_VisualExtra) && (tree->m_uiFlags & SHD_k_TreeProjectiveTex)) {
        // Needs both the visual's flag and a tree that uses a projected texture. A visual without
        // a texture of its own gets the default one, so the sampler does not keep a texture from
        // an earlier draw.
        const uint32_t sampler = GDRV_g_aulSamplerMap[kNdProjectiveSamplerSlot];
        if (pstVisual->m_pstExtra && pstVisual->m_pstExtra->m_pvTexture)
            GDRV_fn_vSetTexture(driver, sampler, pstVisual->m_pstExtra->m_pvTexture);
        else
            driver->m_pstDevice->SetTexture(sampler, globals.m_poDefaultProjectedTexture);
        nd_vClampSampler(driver, sampler);
        GDRV_fn_vSetTextureFilter(kNdFilterBilinearNearestMip, sampler, 0);
    }

    // 14. Compressed normal maps.
    BOOL compressed[6];
    // Key bits 24 to 29 become six consecutive booleans, in registers 5 to 10.
    for (uint32_t i = 0; i < 6; ++i) compressed[i] = (key >> (24 + i)) & 1u;
    GDRV_fn_vSetPixelShaderConstantB(driver, kNdPsBoolCompressedNormals, compressed, 6);

    // 15-16. The shaders.
    draw.m_ulDrawFlags &= ~0x1800000u;
    // A tree marked as failed is given up here, without another attempt to compile it.
    if (tree->m_ucCompileFailed) return false;
    uint32_t passWords[2] = {key, secondKey};
    if (!SHD_fn_bCompileShaderTree(tree, &draw, passWords, true)) return false;

    // 17. Vertex sine deformation.
    if (tree->m_uiFlags & SHD_k_TreeSineDeformation) {
        float extra[3][4];
        GDRV_fn_vGetObjectExtraConstants(fTime, extra);
        const int32_t reg = GDRV_g_alVertexRegisters[kNdVsLayoutExtraConstants];
        // A negative entry means there is no register to write, so the upload is skipped; the cast
        // would otherwise turn it into a huge number.
        if (reg >= 0) GDRV_fn_vSetVertexShaderConstantF(driver, static_cast<uint32_t>(reg), &extra[0][0], 3);
    }

    // 18. Time, day time and opacity.
    nd_vPixel(kNdPsTimeVector, fTime, globals.m_afTimes[0], globals.m_afTimes[1] / 24.0f, globals.m_fOpacity);

    // 19. Alpha test, blend and bloom.
    if ((pstDraw->m_ucFlags & 0x3) || (pstDraw->m_ulDrawFlags & MAT_k_DrawAlphaRuleA)) {
        // The caller's alpha comes first, scaled from 0-255: 128 gives about 0.502. Without it the
        // value is 1, unless the material follows the alpha rule and its visual is fully faded in.
        float a = 1.0f;
        if (pulAlpha) {
            a = static_cast<float>(*pulAlpha) / 255.0f;
        } else if ((pstMaterial->m_ucFlags & MAT_C_MaterialAlphaRule) &&
                   static_cast<float>(pstVisual->m_uwFadeProduct) * (1.0f / 65025.0f) >= 1.0f) {
            // 65025 is 255 * 255, the product of two full byte-sized fades. In that case the first
            // alpha reference in layer 0 is used, or 0 if the layer has none.
            a = 0.0f;
            const MAT_st_Layer* first = MAT_fn_pstGetLayer(pstMaterial, 0);
            for (uint32_t i = 0; i < first->m_ucRenderStateCount; ++i)
                if (first->m_pstRenderStates[i].m_ulState == MAT_C_StateAlphaRef) {
                    a = static_cast<float>(first->m_pstRenderStates[i].m_ulValue) / 255.0f;
                    break;
                }
        }
        nd_vPixel(kNdPsAlphaBloom, a, 0.0f, 0.0f, 0.0f);
    } else if (pstMaterial->m_ulFlags & MAT_k_MaterialWordBloom) {
        // Shares its register with the alpha value above, so bloom is written just when the alpha
        // branch does not apply.
        nd_vPixel(kNdPsAlphaBloom, 1.0f, 0.0f, 0.0f, globals.m_fBloomClamp * 0.24f);
    }

    // 20-21. Environment values.
    const float e = environment ? environment->afCurrentF[0] : 0.0f;
    const float k = environment ? environment->afCurrentF[1] : 0.0f;
    if (GDRV_g_ulPixelShaderProfile >= MAT_k_PixelClassPerPixel)
        nd_vPixel(kNdPsOtherFlags, 0.0f, e, 1.0f - e, k * pstVisual->m_fSecondSetting);
    const float* cube = environment ? environment->stAmbient.m_aafColors[2] : nullptr;
    // Both colours are the same ambient row under two factors. A factor of 0.02 gives a scale of 1
    // and passes the row unchanged.
    const float ca = 50.0f * context->m_afCubeFactors[0], cb = 50.0f * context->m_afCubeFactors[1];
    nd_vPixel(kNdPsCubeColour1, cube ? ca * cube[0] : 0.0f, cube ? ca * cube[1] : 0.0f, cube ? ca * cube[2] : 0.0f, 1.0f);
    nd_vPixel(kNdPsCubeColour2, cube ? cb * cube[0] : 0.0f, cube ? cb * cube[1] : 0.0f, cube ? cb * cube[2] : 0.0f, 1.0f);

    // 22-24. Time and inflate; material colours; lights.
    nd_vVertex(kNdVsTimeInflate, fTime, globals.m_fInflate, globals.m_afTimes[1] / 24.0f, pstVisual->m_fFirstSetting);
    // A quick test for the group; the called function still checks the flag of each colour.
    if (tree->m_uiFlags & 0x1C00) MAT_fn_vSetTreeColourConstants(pstMaterial, tree);
    // Takes no arguments and so depends on shared light state; keep it after
    // MAT_fn_vSetUpNodeLights in step 6.
    MAT_fn_vUploadNodeLights();

    // 25. Ambient.
    if (pstDraw->m_ulDrawMode & 0x800)
        nd_vPixel(kNdPsAmbientCube, 1.0f, 1.0f, 1.0f, 1.0f);
    else if (environment)
        nd_vPixel(kNdPsAmbientCube, environment->stAmbient.m_aafColors[0][0], environment->stAmbient.m_aafColors[0][1], environment->stAmbient.m_aafColors[0][2],
                  environment->stAmbient.m_aafColors[0][3]);
    else
        nd_vPixel(kNdPsAmbientCube, 0.0f, 0.0f, 0.0f, 0.0f);
    // The special pass leaves this sampler as it is.
    if (!special) driver->m_pstDevice->SetTexture(kNdEnvironmentSampler, context->m_poSampler7Texture);
    // The last component carries the level-of-detail fraction, which stays 0 when an override or
    // an explicit level was used.
    nd_vPixel(kNdPsCubeAmbientLod, environment ? environment->stAmbient.m_aafColors[1][0] : 0.0f,
              environment ? environment->stAmbient.m_aafColors[1][1] : 0.0f, environment ? environment->stAmbient.m_aafColors[1][2] : 0.0f, fraction);

    // 26. The classic light-slot caches are stale now.
    GDRV_fn_vClearPixelRegisterCache();
    GDRV_fn_vClearVertexRegisterCache();
    return true;
}
