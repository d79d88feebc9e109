// The per-draw set-up of the classic path: pixel and vertex keys built from
// the draw, the layer and the lights, the classic variants bound, and the
// lights loaded into their slots.
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/shaders/SHD.h"

namespace {

// This mask and the next share no bit, so OR-ing the layer's and the draw's parts cannot mix them
// up. The light counts in bits 2 to 9 come from the draw.
constexpr uint32_t kCdFromLayer = 0x000FC000u | 0x00400000u | 0x00003800u | 0x00300000u | 0x07000000u | 0x30000000u;
constexpr uint32_t kCdFromDraw = 0x000007FFu | 0x08000000u | 0xC0000000u;
constexpr uint32_t kCdScreenSpace = 0x80000000u;
constexpr uint32_t kCdLightsMask = 0xFCu;   // kinds 2 and 1
constexpr uint32_t kCdRenderStateAlphaTest = 15;
constexpr uint32_t kCdVertexBoolean = 0;   // the classic layout's vertex boolean register

struct CdCounts {
    uint32_t spot, point, directional;
};
// Spots sit in bits 2 to 4, points in bits 5 to 7, directionals in bits 8 and 9. For example 0x128
// reads as two spots, one point and one directional.
CdCounts cd_stCounts(uint32_t k0) { return {(k0 >> 2) & 7u, (k0 >> 5) & 7u, (k0 >> 8) & 3u}; }
// Replaces the three counts and keeps the other bits. A count too big for its field loses its high
// bits, so callers keep it in range.
uint32_t cd_ulWithCounts(uint32_t k0, const CdCounts& c) {
    return (k0 & ~0x3FCu) | (c.spot & 7u) << 2 | (c.point & 7u) << 5 | (c.directional & 3u) << 8;
}
// Stops at 0, because an unsigned 1 - 2 would wrap to a huge count.
uint32_t cd_ulLess(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

bool cd_bShadowedLight(const LIG_st_Light* light) {
    return light && light->m_ucKind == LIG_k_KindDirectional &&
           (light->m_uwFlags & MAT_k_LightShadowed) == MAT_k_LightShadowed;
}

// The record of the light's slot wins over the light's own matrix. With neither, the direction is
// (0, 0, -1) and the position is the origin.
MATH_st_Vector cd_stRow(const LIG_st_Light* light, bool direction) {
    const MATH_st_Matrix* record = LIG_fn_pstLightRecord(light->m_uwSlotId);
    if (!record) record = light->m_pstMatrix;
    if (!record) return direction ? MATH_st_Vector{0.0f, 0.0f, -1.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return direction ? record->Y : record->T;
}

// A slot whose cache already names the light is not written again; a slot
// past the cache is always written.
bool cd_bCached(uint16_t* cache, uint32_t cacheCount, uint32_t slot, const LIG_st_Light* light) {
    if (slot >= cacheCount) return false;
    // A miss stores the light's id before it returns false, so the caller must then write the
    // constants. Lights without a slot id never count as cached.
    if (cache[slot] == light->m_uwSlotId && light->m_uwSlotId != LIG_k_NoSlot) return true;
    cache[slot] = light->m_uwSlotId;
    return false;
}

void cd_vBlock(MAT_st_ParamBlock* block, const void** entries, uint32_t* count) {
    *entries = block ? MAT_fn_pstFirstParam(block) : nullptr;
    *count = block ? block->m_ucCount : 0;
}

}  // namespace

// Lights pass through three stages: the pixel variant takes what it handles, the vertex variant
// gets the remainder up to its own counts, and what is still left is folded into the ambient cube.
// The two shaders are therefore chosen before any light is loaded. A false return can come after
// device state has already changed.
bool MAT_fn_bPrepareDraw(MAT_st_Layer* pstLayer, GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw, float fTime) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice || !pstLayer || !pstDraw) return false;
    const GDRV_st_RenderGlobals& globals = GDRV_g_stRenderGlobals;
    const uint32_t lf = pstLayer->m_ulFlags;
    const uint32_t w0 = pstDraw->m_ulKeyWord;
    // A null light array counts as no lights, whatever the count field says.
    const uint32_t lightCount = pstDraw->m_ppstLights ? pstDraw->m_ucLightCount : 0;
    const bool hasLights = lightCount > 0;
    if (hasLights && !pstVisual) return false;

    // 1-2. The pixel key's first word.
    uint32_t p0 = (w0 & kCdFromDraw) | (lf & kCdFromLayer);
    // Draw flag 0x10 without 0x8 takes away bit 17, which came from the layer.
    if ((pstDraw->m_ulDrawFlags & 0x18) == 0x10) p0 &= ~0x20000u;
    if ((lf & 0x800000u) && hasLights) p0 |= 0x800000u;
    const BOOL off = 0;
    GDRV_fn_vSetPixelShaderConstantB(driver, 0, &off, 1);

    // 3. The shadowed light.
    const float d2 = pstVisual ? pstVisual->m_fLodMetric : 0.0f;
    const float f0 = globals.m_fShadowFadeStart, f1 = globals.m_fShadowFadeEnd;
    const uint32_t shadowSlots = GDRV_g_ulPixelRegisterCacheCount;
    const bool receives = (pstDraw->m_ulDrawFlags & MAT_k_DrawShadowed) == MAT_k_DrawShadowed;
    bool anyShadowed = false;
    for (uint32_t i = 0; i < lightCount; ++i) anyShadowed |= cd_bShadowedLight(pstDraw->m_ppstLights[i]);
    bool shadowed = false;
    // With pixel cache slots available, any lit draw asks for pixel lighting through bit 1.
    // Without them, the bit is set just for a shadowed light nearer than the fade end.
    if (hasLights && shadowSlots) {
        p0 |= 0x2u;
        shadowed = receives && anyShadowed;
    } else {
        p0 &= ~0x2u;
        if (receives && d2 < f1 && anyShadowed) {
            shadowed = true;
            p0 |= 0x2u;
        }
    }

    // 4-7. The pixel variant.
    uint32_t word2 = pstDraw->m_ulDrawFlags;
    bool dropped = false;
    SHD_st_ClassicKey pv{};
    // Starts at 1, so if the query leaves it untouched the draw takes the full variant and not the
    // default shader.
    DWORD alphaTest = 1;
    driver->m_pstDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(kCdRenderStateAlphaTest), &alphaTest);
    // The default pixel shader leaves pv at zero, so it handles no lights and the later steps
    // offer them to the vertex side.
    if ((pstDraw->m_ucFlags & 0x1) && alphaTest == 0) {
        driver->m_pstDevice->SetPixelShader(globals.m_poDefaultPixelShader);
    } else {
        // At or beyond the fade end the shadowed sun leaves the pixel key: its shadow flags are
        // cleared and one directional is taken off. Step 8 then adds it to the vertex count.
        if (shadowed && d2 >= f1) {
            word2 &= ~0x1001u;
            CdCounts c = cd_stCounts(p0);
            c.directional = cd_ulLess(c.directional, 1);
            p0 = cd_ulWithCounts(p0, c);
            dropped = true;
        }
        // Bit 30 needs at least one spot or point light in the key; directional lights alone do
        // not set it.
        if ((p0 & 0x2u) && shadowSlots && (p0 & kCdLightsMask)) p0 |= 0x40000000u;
        const SHD_st_ClassicKey key{{p0, pstDraw->m_ulSecondWord, word2, pstDraw->m_ulDrawMode}};
        if (!SHD_g_pstClassicPixelSet) return false;
        const void* entries;
        uint32_t count;
        cd_vBlock(pstLayer->m_pstPixelParams, &entries, &count);
        // pv returns the key words of the variant, and its counts are read below as the lights the
        // pixel shader handles.
        if (!SHD_fn_bSetPixelVariant(&key, &pv, entries, count, fTime)) return false;
    }

    // 8-9. The vertex variant.
    const CdCounts pc = cd_stCounts(p0), handled = cd_stCounts(pv.m_aulWords[0]);
    // What the pixel variant does not handle goes to the vertex key. Three spots in the key with
    // two handled leave one here.
    CdCounts vc{cd_ulLess(pc.spot, handled.spot), cd_ulLess(pc.point, handled.point),
                cd_ulLess(pc.directional, handled.directional)};
    // From the fade start on the sun also needs a vertex slot. The limit of 3 protects the two-bit
    // field, where 4 would be stored as 0.
    if (shadowed && d2 > f0 && vc.directional < 3) ++vc.directional;
    const bool screen = w0 & kCdScreenSpace;
    // Screen-space draws bind no vertex variant, so vv stays zero and offers no vertex lights.
    SHD_st_ClassicKey vv{};
    if (!screen) {
        const SHD_st_ClassicKey key{{cd_ulWithCounts(p0, vc), pstDraw->m_ulSecondWord,
                                     dropped ? pstDraw->m_ulDrawFlags & ~0x1001u : pstDraw->m_ulDrawFlags,
                                     pstDraw->m_ulDrawMode}};
        if (!SHD_g_pstClassicVertexSet) return false;
        const void* entries;
        uint32_t count;
        cd_vBlock(pstLayer->m_pstVertexParams, &entries, &count);
        if (!SHD_fn_bSetVertexVariant(&key, &vv, entries, count, fTime)) return false;
        const BOOL vertexFlag = (vv.m_aulWords[2] >> 9) & 1u;
        GDRV_fn_vSetVertexShaderConstantB(driver, kCdVertexBoolean, &vertexFlag, 1);
    }

    // 10. Texture-coordinate animations.
    if (pstLayer->m_ucFlags & (MAT_C_LayerChannel0 | MAT_C_LayerChannel1)) MAT_fn_vApplyTexCoordAnimations(pstLayer, fTime);

    // 11. Light slots: pixel slots first, as the pixel variant handles them.
    bool taken[256] = {};
    uint32_t left = lightCount;
    uint32_t pixelSlot = 0, vertexSlot = 0;
    CdCounts pixelLeft = cd_stCounts(pv.m_aulWords[0]);
    CdCounts vertexLeft = cd_stCounts(vv.m_aulWords[0]);
    if (pv.m_aulWords[0] & 0x2u) {
        for (uint32_t i = 0; i < lightCount; ++i) {
            const LIG_st_Light* light = pstDraw->m_ppstLights[i];
            if (!light) continue;
            const MATH_st_Vector dir = cd_stRow(light, true), pos = cd_stRow(light, false);
            const float direction[4] = {dir.x, dir.y, dir.z, 0.0f}, position[4] = {pos.x, pos.y, pos.z, 1.0f};
            // A light whose kind has no pixel count left falls through to the final else and stays
            // free for the vertex pass.
            if (light->m_ucKind == LIG_k_KindDirectional && pixelLeft.directional) {
                const bool sun = shadowed && cd_bShadowedLight(light);
                if (sun && dropped) continue;   // lit per vertex only
                // The dropped case has already left the loop, so d2 lies between f0 and f1 and the
                // divisor is positive. With f0 = 100, f1 = 200 and d2 = 175, f is 0.25: a quarter
                // of the colour goes to the pixel light and three quarters to the vertex light.
                if (sun && d2 > f0) {
                    // The sun fades from the shadowed pixel lighting into the vertex lighting.
                    const float f = (f1 - d2) / (f1 - f0);
                    float pixelColour[4], vertexColour[4];
                    for (int k = 0; k < 4; ++k) {
                        pixelColour[k] = light->m_afColor[k] * f;
                        vertexColour[k] = light->m_afColor[k] * (1.0f - f);
                    }
                    SHD_fn_vSetPixelDirLight(pixelSlot, direction, pixelColour);
                    if (!screen) SHD_fn_vSetVertexDirLight(0, direction, vertexColour);
                    // The registers now hold scaled colours. Forgetting the light here keeps a
                    // later draw from taking them for its full colour and skipping the write.
                    if (pixelSlot < GDRV_g_ulPixelRegisterCacheCount) GDRV_g_auwPixelRegisterCache[pixelSlot] = LIG_k_NoSlot;
                    if (GDRV_g_ulVertexRegisterCacheCount) GDRV_g_auwVertexRegisterCache[0] = LIG_k_NoSlot;
                    vertexLeft.directional = cd_ulLess(vertexLeft.directional, 1);
                    // The sun's share occupies vertex slot 0, so the remaining vertex lights start
                    // at 1.
                    vertexSlot = 1;
                } else if (!cd_bCached(GDRV_g_auwPixelRegisterCache, GDRV_g_ulPixelRegisterCacheCount, pixelSlot, light)) {
                    SHD_fn_vSetPixelDirLight(pixelSlot, direction, light->m_afColor);
                }
                --pixelLeft.directional;
            } else if (light->m_ucKind == LIG_k_KindSpot && pixelLeft.spot) {
                if (!cd_bCached(GDRV_g_auwPixelRegisterCache, GDRV_g_ulPixelRegisterCacheCount, pixelSlot, light))
                    SHD_fn_vSetPixelSpotLight(pixelSlot, direction, position, light->m_afColor, light->m_afParams);
                --pixelLeft.spot;
            } else if (light->m_ucKind == LIG_k_KindPoint && pixelLeft.point) {
                if (!cd_bCached(GDRV_g_auwPixelRegisterCache, GDRV_g_ulPixelRegisterCacheCount, pixelSlot, light))
                    SHD_fn_vSetPixelPointLight(pixelSlot, position, light->m_afColor, light->m_afParams);
                --pixelLeft.point;
            } else {
                continue;
            }
            // A fading sun is marked too, although part of it is in the vertex slots; otherwise
            // the vertex pass could add it again.
            taken[i] = true;
            ++pixelSlot;
            --left;
        }
    }
    if (!screen) {
        for (uint32_t i = 0; i < lightCount && left; ++i) {
            const LIG_st_Light* light = pstDraw->m_ppstLights[i];
            if (!light || taken[i]) continue;
            const MATH_st_Vector dir = cd_stRow(light, true), pos = cd_stRow(light, false);
            const float direction[4] = {dir.x, dir.y, dir.z, 0.0f}, position[4] = {pos.x, pos.y, pos.z, 1.0f};
            // Other kinds have no budget; they stay untaken and reach the ambient cube below.
            uint32_t* budget = light->m_ucKind == LIG_k_KindDirectional ? &vertexLeft.directional
                               : light->m_ucKind == LIG_k_KindSpot      ? &vertexLeft.spot
                               : light->m_ucKind == LIG_k_KindPoint     ? &vertexLeft.point
                                                                        : nullptr;
            if (!budget || !*budget) continue;
            if (!cd_bCached(GDRV_g_auwVertexRegisterCache, GDRV_g_ulVertexRegisterCacheCount, vertexSlot, light)) {
                if (light->m_ucKind == LIG_k_KindDirectional)
                    SHD_fn_vSetVertexDirLight(vertexSlot, direction, light->m_afColor);
                else if (light->m_ucKind == LIG_k_KindSpot)
                    SHD_fn_vSetVertexSpotLight(vertexSlot, direction, position, light->m_afColor, light->m_afParams);
                else
                    SHD_fn_vSetVertexPointLight(vertexSlot, position, light->m_afColor, light->m_afParams);
            }
            --*budget;
            taken[i] = true;
            ++vertexSlot;
            --left;
        }
    }
    if (!screen && !(w0 & 0x1u)) {
        GDRV_st_AmbientCube ambient{};
        if (pstDraw->m_pstEnvironment) GDRV_fn_vCopyAmbientCube(&ambient, &pstDraw->m_pstEnvironment->stAmbient);
        if (left && pstVisual) {
            // The position is set before lights are added, since the adding call receives just the
            // cube and the light.
            ambient.m_stPosition = GFX_fn_stVisualPosition(pstVisual);
            for (uint32_t i = 0; i < lightCount; ++i)
                if (!taken[i]) GDRV_fn_vAddLightToCube(&ambient, pstDraw->m_ppstLights[i]);
        }
        SHD_fn_vSetVertexAmbientCube(&ambient.m_aafColors[0][0]);
    }

    // 12. Render states and stages.
    uint32_t unused = 0;
    MAT_fn_bApplyRenderStates(pstLayer, &unused, pstDraw);
    return true;
}
