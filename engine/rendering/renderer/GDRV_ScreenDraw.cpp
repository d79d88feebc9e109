#include "engine/rendering/renderer/detail/GDRV_ScreenDraw.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"

namespace {

namespace gdd = gdrv_draw;

// Vertex layouts: the sprite's pre-transformed corner with its three texture
// rectangles, the same with seven offset pairs, and the 56-byte particle
// vertex of the picture.
constexpr uint32_t kSpriteDeclaration = 62;
constexpr uint32_t kSpriteOffsetDeclaration = 64;
constexpr uint32_t kPictureDeclaration = 72;
// The box register takes the view-projection (transposed); the driver's
// projection entry the identity, the sprites being already in pixels.
constexpr uint32_t kBoxRegister = 0;
constexpr uint32_t kProjectionEntry = 0;
// The sprites' draw-state key word (bits 31 and 0), and its flag byte in the
// depth pre-pass.
constexpr uint32_t kSpriteKeyWord = 0x80000001u;
constexpr uint8_t kSpriteDepthPassFlags = 2;
// A sprite with this flag-byte bit is in view-height units on both axes.
constexpr uint8_t kSpriteHeightUnits = 0x01;
// A layer with this flag-byte bit takes the offset pairs of the material's
// vertex parameters, when it has some.
constexpr uint8_t kLayerOffsetPairs = 0x01;
constexpr uint32_t kOffsetPairs = 7;
// The picture's pixel constant 3, cleared before the material's set-up.
constexpr uint32_t kPicturePixelRegister = 3;
// Material flag-word bit of the inverse-colour blend (as for the particles).
constexpr uint32_t kMaterialInverseColour = 1u << 6;
// A render texture laid out as an atlas of its viewport.
constexpr uint8_t kTextureAtlas = MAT_C_TextureRenderTexture;
// The overlay cells' post shader: the texture's colour with its alpha
// scaled by the first component of pixel constant 0.
constexpr uint32_t kOverlayPostShader = 30;

struct SpriteVertex {
    float m_afPosition[4];
    float m_afTex01[4];
    float m_afTex2[2];
};
static_assert(sizeof(SpriteVertex) == 40);

struct SpriteOffsetVertex {
    float m_afPosition[4];
    float m_afTex[kOffsetPairs][2];
};
static_assert(sizeof(SpriteOffsetVertex) == 72);

struct PictureVertex {
    float m_afPosition[3];
    float m_afNormal[3];
    float m_afColour[4];
    float m_afTex[4];
};
static_assert(sizeof(PictureVertex) == 56);

GDRV_cl_Driver* screenDriver() {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    return d && d->m_pstDevice ? d : nullptr;
}

// The texture rectangle (u0, v0, u1, v1) of a slot's texture: the split of an
// atlas's viewport, else the whole texture.
bool slotRect(MAT_st_TextureSlot* slot, float rect[4]) {
    MAT_cl_Texture* texture = slot ? MAT_fn_pGetSlotTexture(slot) : nullptr;
    if (!texture) return false;
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    if (texture->m_ucRecordFlags & kTextureAtlas) {
        const auto* atlas = reinterpret_cast<const GDRV_st_RenderTexture*>(texture);
        if (const GDRV_st_RenderTargetEntry* s = atlas->m_pstSurfaces) {
            const uint16_t values[4] = {s->m_uwX, s->m_uwY, s->m_uwWidth, s->m_uwHeight};
            GDRV_fn_vGetSplitRatios(values, rect);
        }
    }
    return true;
}

// The rectangles of a layer's texture slots 0, 1 and 2; a slot without a
// texture takes the one before it.
void layerRects(MAT_st_Layer* layer, float rects[3][4]) {
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        MAT_st_TextureSlot* s = slot < layer->m_ucStageCount ? &layer->m_pstStages[slot].m_stSlot : nullptr;
        if (!slotRect(s, rects[slot])) std::memcpy(rects[slot], slot ? rects[slot - 1] : whole, sizeof whole);
    }
}

// Up to seven offset pairs from an array entry of floats; missing ones are 0.
void offsetPairs(MAT_st_ParamEntry* entry, float pairs[kOffsetPairs][2]) {
    std::memset(pairs, 0, sizeof(float) * 2 * kOffsetPairs);
    if ((entry->m_ucTag & MAT_C_ParamTypeMask) != MAT_C_ParamArray ||
        (entry->m_ucTag & MAT_C_ParamElementMask) != 0)
        return;
    const uint32_t floats = entry->m_ucCount * 4u;
    const uint32_t n = floats < 2 * kOffsetPairs ? floats : 2 * kOffsetPairs;
    std::memcpy(pairs, MAT_fn_pvParamData(entry), n * sizeof(float));
}

// The four corners of a sprite in pixels, in strip order: (x, y), (x + w,
// y), (x, y + h), (x + w, y + h) of the doubled rectangle through the
// viewport matrix, half a pixel up and left.
void spriteCorners(const GDRV_st_RendererContext* c, const GDRV_st_ScreenSprite& s, float corners[4][2]) {
    float x = s.m_fX, w = s.m_fWidth;
    if (!(s.m_ucFlags & kSpriteHeightUnits) && c->m_fAspect > 0.0f) {
        x /= c->m_fAspect;
        w /= c->m_fAspect;
    }
    const float x0 = 2.0f * x, x1 = 2.0f * (x + w);
    const float y0 = 2.0f * s.m_fY, y1 = 2.0f * (s.m_fY + s.m_fHeight);
    const float points[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    const MATH_st_Matrix& v = c->m_stViewportMatrix;
    for (uint32_t i = 0; i < 4; ++i) {
        const float px = points[i][0], py = points[i][1];
        corners[i][0] = px * v.X.x + py * v.Y.x + v.T.x - 0.5f;
        corners[i][1] = px * v.X.y + py * v.Y.y + v.T.y - 0.5f;
    }
}

// The corner's u or v of a rectangle, in strip order.
float cornerU(const float rect[4], uint32_t corner) { return (corner & 1) ? rect[2] : rect[0]; }
float cornerV(const float rect[4], uint32_t corner) { return (corner & 2) ? rect[3] : rect[1]; }

// One layer of a sprite, after its set-up.
void drawSpriteLayer(GDRV_st_RendererContext* c, GDRV_cl_Driver* d, const GDRV_st_ScreenSprite& s,
                     MAT_st_Layer* layer) {
    float rects[3][4];
    layerRects(layer, rects);
    float corners[4][2];
    spriteCorners(c, s, corners);
    MAT_st_ParamEntry* offsets = layer->m_pstVertexParams ? MAT_fn_pstFirstParamOf(layer->m_pstVertexParams) : nullptr;
    if (offsets && (layer->m_ucFlags & kLayerOffsetPairs)) {
        float pairs[kOffsetPairs][2];
        offsetPairs(offsets, pairs);
        SpriteOffsetVertex quad[4];
        for (uint32_t i = 0; i < 4; ++i) {
            quad[i] = {{corners[i][0], corners[i][1], 0.0f, 1.0f}, {}};
            for (uint32_t p = 0; p < kOffsetPairs; ++p) {
                quad[i].m_afTex[p][0] = cornerU(rects[0], i) + pairs[p][0];
                quad[i].m_afTex[p][1] = cornerV(rects[0], i) + pairs[p][1];
            }
        }
        GDRV_fn_vSetVertexDeclarationByIndex(kSpriteOffsetDeclaration);
        GDRV_fn_vDrawPrimitiveUP(d, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteOffsetVertex));
        return;
    }
    SpriteVertex quad[4];
    for (uint32_t i = 0; i < 4; ++i)
        quad[i] = {{corners[i][0], corners[i][1], 0.0f, 1.0f},
                   {cornerU(rects[0], i), cornerV(rects[0], i), cornerU(rects[1], i), cornerV(rects[1], i)},
                   {cornerU(rects[2], i), cornerV(rects[2], i)}};
    GDRV_fn_vSetVertexDeclarationByIndex(kSpriteDeclaration);
    GDRV_fn_vDrawPrimitiveUP(d, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteVertex));
}

void setMaterialBlend(GDRV_cl_Driver* d, const MAT_st_Material* m) {
    if (m->m_ucFlags & gdd::kMaterialBlendInverse) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else if (m->m_ucFlags & gdd::kMaterialBlendOneSrc) GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_SRCALPHA);
    else if (m->m_ulFlags & kMaterialInverseColour) GDRV_fn_vSetBlendMode(d, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
    else GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
}

}  // namespace

// ---- Screen sprites ------------------------------------------------------------------------------

void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = screenDriver();
    if (!d || !c || !c->m_stScreenSprites.m_ulCount) return;
    for (uint32_t state : {uint32_t(D3DRS_ZENABLE), uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_ALPHABLENDENABLE)})
        GDRV_fn_vPushRenderState(d, state);
    GDRV_fn_vSetZEnable(d, 0);
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    draw.m_ulKeyWord = kSpriteKeyWord;
    draw.m_ucFlags = c->m_ulReserved0 ? kSpriteDepthPassFlags : 0;
    GDRV_fn_vSetVertexShaderConstantF(d, kBoxRegister, MATH_fn_pfMatrix(&c->m_stViewProjectionTransposed), 4);
    gdd::setVertexConstants(kProjectionEntry, &MATH_g_stIdentityMatrix.X.x, 4);
    gdd::setObjectParams(c, 1.0f);
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < c->m_stScreenSprites.m_ulCount; ++i) {
        const GDRV_st_ScreenSprite sprite = *BAS_fn_pGetElement(&c->m_stScreenSprites, i);
        MAT_st_Material* material = sprite.m_pstMaterial;
        if (!material) continue;
        bool any = false;
        for (uint32_t l = 0; l < material->m_ucLayerCount; ++l) {
            MAT_st_Layer* layer = MAT_fn_pstGetLayer(material, l);
            if (!MAT_fn_bPrepareDraw(layer, nullptr, &draw, c->m_fRealTime)) continue;
            drawSpriteLayer(c, d, sprite, layer);
            any = true;
        }
        drawn += any ? 1 : 0;
    }
    GDRV_g_stDrawReport.m_ulScreenSpritesDrawn.fetch_add(drawn, std::memory_order_relaxed);
    GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    for (uint32_t state : {uint32_t(D3DRS_ALPHABLENDENABLE), uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_ZENABLE)})
        GDRV_fn_vPopRenderState(d, state);
}

void GDRV_fn_vRelocateScreenSprite(GDRV_st_ScreenSprite* s) {
    MEM_fn_vRelocate(s->m_pstMaterial);
    MAT_fn_vRelocateMaterial(s->m_pstMaterial);
}

// ---- Screen picture ------------------------------------------------------------------------------

void GDRV_fn_vDrawScreenPicture(GDRV_st_RendererContext* c, const GDRV_st_ScreenPicture* p) {
    GDRV_cl_Driver* d = screenDriver();
    if (!p || !c || !d) return;
    c->m_fFrameValue = c->m_fTime;
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    const float zero[4] = {};
    GDRV_fn_vSetPixelShaderConstantF(d, kPicturePixelRegister, zero, 1);
    const float aspect = p->m_ucAspect ? c->m_fAspect : 1.0f;
    const float xs[4] = {p->m_fX1 * aspect, p->m_fX2 * aspect, p->m_fX2 * aspect, p->m_fX1 * aspect};
    const float ys[4] = {p->m_fY1, p->m_fY1, p->m_fY2, p->m_fY2};
    // The record's corners go round the rectangle; the strip takes them as
    // (x1, y1), (x2, y1), (x1, y2), (x2, y2).
    constexpr uint32_t kStrip[4] = {0, 1, 3, 2};
    PictureVertex quad[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t corner = kStrip[i];
        quad[i] = {{xs[corner], ys[corner], 0.0f},
                   {0.0f, 0.0f, -1.0f},
                   {p->m_afColour[0], p->m_afColour[1], p->m_afColour[2], p->m_afColour[3]},
                   {p->m_afTexCoords[2 * corner], p->m_afTexCoords[2 * corner + 1], 0.0f, 0.0f}};
    }
    for (uint32_t state : {uint32_t(D3DRS_CULLMODE), uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_ALPHABLENDENABLE)})
        GDRV_fn_vPushRenderState(d, state);
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetCullMode(d, D3DCULL_NONE);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    const uint8_t savedKind = c->m_ucProjectionKind;
    const MATH_st_Matrix savedView = c->m_stViewMatrix;
    c->m_ucProjectionKind = 1;
    GDRV_fn_vSetupViewProjection(c, &MATH_g_stIdentityMatrix);
    GDRV_fn_vSetWorldTransform(c, &MATH_g_stIdentityMatrix);
    MAT_st_Material* material = p->m_pstMaterial;
    if (material && MAT_fn_pGetShaderTreeSet(material) &&
        MAT_fn_bPrepareLayerDraw(0, material, c->m_pstDefaultVisual, &draw, &c->m_stViewMatrix, c->m_fFrameValue,
                                 nullptr, nullptr, -1, 0)) {
        setMaterialBlend(d, material);
        GDRV_fn_vSetVertexDeclarationByIndex(kPictureDeclaration);
        GDRV_fn_vDrawPrimitiveUP(d, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PictureVertex));
    }
    c->m_ucProjectionKind = savedKind;
    GDRV_fn_vSetupViewProjection(c, &savedView);
    for (uint32_t state : {uint32_t(D3DRS_ALPHABLENDENABLE), uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_CULLMODE)})
        GDRV_fn_vPopRenderState(d, state);
}

// ---- Overlay cells -------------------------------------------------------------------------------

void GDRV_fn_vOverlayCellRect(uint32_t ulCell, float afRect[4]) {
    static constexpr uint8_t kCells[GDRV_k_OverlayCellCount][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2},
                                                                   {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    const uint8_t* cell = kCells[ulCell < GDRV_k_OverlayCellCount ? ulCell : GDRV_k_OverlayCellCount - 1];
    afRect[0] = cell[0] / 3.0f;
    afRect[1] = cell[1] / 3.0f;
    afRect[2] = afRect[0] + 1.0f / 3.0f;
    afRect[3] = afRect[1] + 1.0f / 3.0f;
}

bool GDRV_fn_bDrawScreenOverlays(const GFX_st_ViewOverlaySlot* pstCells) {
    GDRV_cl_Driver* d = screenDriver();
    if (!d || !pstCells) return true;
    uint32_t drawn = 0;
    for (uint32_t k = 0; k < GDRV_k_OverlayCellCount; ++k) {
        const GFX_st_ViewOverlaySlot& cell = pstCells[k];
        MAT_st_Material* material = cell.m_pstMaterial;
        if (!(cell.m_fValue > GDRV_k_OverlayThreshold) || !material || !material->m_ucLayerCount) continue;
        MAT_st_Layer* layer = MAT_fn_pstGetLayer(material, 0);
        MAT_cl_Texture* texture =
            layer->m_ucStageCount ? MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot) : nullptr;
        GDRV_fn_vSetTexture(d, 0, texture);
        GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        GDRV_fn_vSetSamplerState(d, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        GDRV_fn_vSetPostShaderPair(kOverlayPostShader, &GDRV_g_stPostProcess);
        const float opacity[4] = {cell.m_fValue, 0.0f, 0.0f, 0.0f};
        GDRV_fn_vSetPixelShaderConstantF(d, GDRV_k_OverlayOpacityRegister, opacity, 1);
        GDRV_fn_vSetAlphaBlendEnable(d, 1);
        GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        float rect[4];
        GDRV_fn_vOverlayCellRect(k, rect);
        const GDRV_st_ScreenRect texture1{rect[0], rect[1], rect[2], rect[3]};
        GDRV_fn_vDrawScreenQuad(&GDRV_C_WholeScreen, &texture1);
        GDRV_fn_vSetAlphaBlendEnable(d, 0);
        ++drawn;
    }
    GDRV_g_stDrawReport.m_ulOverlayCellsDrawn.fetch_add(drawn, std::memory_order_relaxed);
    return true;
}
