#include "ui/binding/detail/GUI_Image.h"

#include <cmath>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// A load on its way: the loader writes the record here, and the callback
// after the delivery hands it to the texture, or gives it back when the
// texture went first.
struct PendingTextureLoad {
    MAT_cl_Texture* m_pstRecord = nullptr;
    TextureKOLM* m_pOwner = nullptr;
};

namespace {

void OnTextureDelivered(uintptr_t pending, uintptr_t, uintptr_t, uintptr_t) {
    auto* cell = reinterpret_cast<PendingTextureLoad*>(pending);
    if (cell->m_pOwner) {
        cell->m_pOwner->m_pEngineTexture = cell->m_pstRecord;
        cell->m_pOwner->m_pPendingLoad = nullptr;
    } else if (cell->m_pstRecord) {
        MAT_fn_vReleaseTexture(cell->m_pstRecord);
    }
    delete cell;
}

bool AnyVisibleCorner(const ScreenColor colors[4]) {
    for (int i = 0; i < 4; ++i)
        if (colors[i].m_uiColor >> 24) return true;
    return false;
}

MAT_cl_Texture* OwnTextureRecord(const Material* material) {
    const auto* texture = dynamic_cast<const TextureKOLM*>(material->GetTexture());
    return texture ? texture->m_pEngineTexture : nullptr;
}

// The last layer's texture of the material's engine material, when it names one.
MAT_cl_Texture* EngineLayerTexture(const Material* material) {
    const auto* bound = dynamic_cast<const MaterialZQV*>(material);
    MAT_st_Material* engine = bound ? bound->m_pEngineMaterial : nullptr;
    if (!engine || engine->m_ucLayerCount == 0) return nullptr;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(engine, engine->m_ucLayerCount - 1u);
    if (layer->m_ucStageCount == 0 || !layer->m_pstStages) return nullptr;
    return MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot);
}

}  // namespace

// ---- Engine textures -----------------------------------------------------------------------

TextureKOLM::~TextureKOLM() {
    // A record still on its way is given back when it arrives.
    if (m_pPendingLoad) m_pPendingLoad->m_pOwner = nullptr;
    if (m_pEngineTexture) MAT_fn_vReleaseTexture(m_pEngineTexture);
    m_pEngineTexture = nullptr;
}

bool TextureKOLM::Load(const FileName* name) {
    const auto* file = dynamic_cast<const FileNameKOLM*>(name);
    if (!file || !LOA_g_pstLoader) return false;
    // A second load replaces the first: its reference goes back.
    if (m_pPendingLoad) m_pPendingLoad->m_pOwner = nullptr;
    m_pPendingLoad = nullptr;
    if (m_pEngineTexture) MAT_fn_vReleaseTexture(m_pEngineTexture);
    m_pEngineTexture = nullptr;
    auto* cell = new PendingTextureLoad{nullptr, this};
    m_pPendingLoad = cell;
    LOA_fn_vPushLoadCallback(OnTextureDelivered, reinterpret_cast<uintptr_t>(cell));
    // The record is drawn and released as a texture: a key naming a record
    // of another type (damaged data) leaves the texture invalid, as a missing
    // key does.
    return LOA_fn_bRequestLoadAs(file->GetKey(), LOA_k_TypeTexture, LOA_k_AddReference, 0,
                                 reinterpret_cast<void**>(&cell->m_pstRecord));
}

uint16_t TextureKOLM::GetWidth() const { return m_pEngineTexture ? m_pEngineTexture->m_uwWidth : 0; }

uint16_t TextureKOLM::GetHeight() const { return m_pEngineTexture ? m_pEngineTexture->m_uwHeight : 0; }

MAT_cl_Texture* GUI_fn_pstMaterialEngineTexture(const Material* material) {
    MAT_cl_Texture* own = material ? OwnTextureRecord(material) : nullptr;
    if (!own) return nullptr;
    MAT_cl_Texture* layer = EngineLayerTexture(material);
    return layer ? layer : own;
}

// ---- Images --------------------------------------------------------------------------------

void ImageZQV::Draw() {
    State* current = GetCurrentState();
    if (!current || !current->CastTo(&ImageState::s_TypeInfo)) return;
    auto* state = static_cast<ImageState*>(current);
    if (!AnyVisibleCorner(state->m_aColors)) return;
    DisplayStack* stack = DisplayStack::Get();
    Material* replacement = stack ? stack->GetMaterialOverride() : nullptr;
    const Material* material = replacement ? replacement : m_pMaterial;
    MAT_cl_Texture* texture = GUI_fn_pstMaterialEngineTexture(material);
    if (!texture) return;

    QuadBatchState batch{};
    MakeBlendState(&batch, static_cast<int8_t>(m_BlendingMode), m_bAlphaBlendFirst);
    batch.m_cMaskMode = static_cast<int8_t>(stack ? stack->GetMaskMode() : kNoMask);
    MakeAddressingState(&batch, static_cast<int32_t>(m_AddressingU), static_cast<int32_t>(m_AddressingV));
    batch.m_pTexture = texture;

    const MatrixStackEntry t = CurrentTransform();
    const Region& region = material->GetRegionRect();
    Rect& rect = state->m_Rect;
    if (state->m_bActualSize) {
        // The region's right and bottom edges, not its width and height.
        // Only the low 16 bits are kept: each term truncates as the corners
        // do, so an edge past the 32-bit range (damaged data) adds nothing.
        rect.m_sRight = static_cast<int16_t>(rect.m_sLeft + TruncToShort(texture->m_uwWidth * region.m_fRight));
        rect.m_sBottom = static_cast<int16_t>(rect.m_sTop + TruncToShort(texture->m_uwHeight * region.m_fBottom));
    }

    // The engine calls' overrides change the state for good.
    const uint32_t pending = m_ulPendingOverrides;
    Region& scroll = state->m_TextureRegion;  // u offset, v offset, u scale, v scale
    if (pending & kUScale) scroll.m_fRight = m_fUScale;
    if (pending & kVScale) scroll.m_fBottom = m_fVScale;
    if (pending & kUOffset) scroll.m_fLeft = m_fUOffset;
    if (pending & kVOffset) scroll.m_fTop = m_fVOffset;
    if (pending & kPosition) {
        const int32_t width = rect.m_sRight - rect.m_sLeft;
        const int32_t height = rect.m_sBottom - rect.m_sTop;
        rect.m_sLeft = static_cast<int16_t>(m_lPositionX);
        rect.m_sTop = static_cast<int16_t>(m_lPositionY);
        rect.m_sRight = static_cast<int16_t>(m_lPositionX + width);
        rect.m_sBottom = static_cast<int16_t>(m_lPositionY + height);
    }
    if (pending & kRotation) state->m_fRotation = m_fRotation;
    if (pending & kWidth) rect.m_sRight = static_cast<int16_t>(rect.m_sLeft + m_lWidth);
    if (pending & kHeight) rect.m_sBottom = static_cast<int16_t>(rect.m_sTop + m_lHeight);
    m_ulPendingOverrides = 0;

    const float depthValue = (1.0f - (stack ? stack->GetMaskDepth() : 1.0f)) * 16.0f;
    if (ColouredQuadCount()) FlushQuadBatch();
    UIVertex* v = SetTexturedBatchState(0, batch);
    if (!v) return;

    // Corners in vertex order: top-left, bottom-left, bottom-right, top-right.
    static constexpr int kCornerColor[4] = {0, 3, 2, 1};
    uint32_t colors[4];
    for (int i = 0; i < 4; ++i) {
        const ScreenColor c = state->m_aColors[kCornerColor[i]];
        colors[i] = ToDeviceColor(stack ? stack->GetModulatedColor(c).m_uiColor : c.m_uiColor);
    }

    float uLeft = region.m_fLeft + scroll.m_fLeft;
    float du = region.GetWidth() * scroll.m_fRight;
    float vTop = region.m_fTop + scroll.m_fTop;
    float dv = region.GetHeight() * scroll.m_fBottom;
    if (state->m_bFlipX) {
        uLeft = region.m_fLeft + region.GetWidth();
        du = -region.GetWidth();
    }
    if (state->m_bFlipY) {
        vTop = region.m_fTop + region.GetHeight();
        dv = -region.GetHeight();
    }
    // The vertex keeps 16 bits of each coordinate: the terms truncate as the
    // corners do, so that a region past the 32-bit range or not a number
    // (damaged data) gives 0 rather than an undefined conversion.
    const int16_t u0 = TruncToShort(uLeft * 1024.0f);
    const int16_t v0 = TruncToShort(vTop * 1024.0f);
    const auto u1 = static_cast<int16_t>(u0 + TruncToShort(du * 1024.0f));
    const auto v1 = static_cast<int16_t>(v0 + TruncToShort(dv * 1024.0f));
    const int16_t us[4] = {u0, u0, u1, u1};
    const int16_t vs[4] = {v0, v1, v1, v0};

    int16_t xs[4];
    int16_t ys[4];
    if (state->m_fRotation == 0.0f) {
        const float l = rect.m_sLeft * t.m_fScaleX + t.m_fTranslationX;
        const float r = rect.m_sRight * t.m_fScaleX + t.m_fTranslationX;
        const float top = rect.m_sTop * t.m_fScaleY + t.m_fTranslationY;
        const float bottom = rect.m_sBottom * t.m_fScaleY + t.m_fTranslationY;
        const float cx[4] = {l, l, r, r};
        const float cy[4] = {top, bottom, bottom, top};
        for (int i = 0; i < 4; ++i) {
            xs[i] = TruncToShort(cx[i]);
            ys[i] = TruncToShort(cy[i]);
        }
    } else {
        // Each step truncates to 16 bits, as the corners are integers.
        const int16_t cornersX[4] = {rect.m_sLeft, rect.m_sLeft, rect.m_sRight, rect.m_sRight};
        const int16_t cornersY[4] = {rect.m_sTop, rect.m_sBottom, rect.m_sBottom, rect.m_sTop};
        const auto centreX = static_cast<int16_t>(rect.m_sLeft + state->m_Origin.x);
        const auto centreY = static_cast<int16_t>(rect.m_sTop + state->m_Origin.y);
        const float theta = -state->m_fRotation * 3.14159265358979f / 180.0f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        for (int i = 0; i < 4; ++i) {
            const auto x = static_cast<int16_t>(cornersX[i] - centreX);
            const auto y = static_cast<int16_t>(cornersY[i] - centreY);
            const int16_t rx = TruncToShort(x * c + y * s);
            const int16_t ry = TruncToShort(y * c - x * s);
            const auto px = static_cast<int16_t>(rx + centreX);
            const auto py = static_cast<int16_t>(ry + centreY);
            xs[i] = TruncToShort(TruncToShort(px * t.m_fScaleX) + t.m_fTranslationX);
            ys[i] = TruncToShort(TruncToShort(py * t.m_fScaleY) + t.m_fTranslationY);
        }
    }
    const int16_t depth = TruncToShort(depthValue * 32768.0f);
    for (int i = 0; i < 4; ++i) {
        v[i].m_sX = xs[i];
        v[i].m_sY = ys[i];
        v[i].m_sDepth = depth;
        v[i].m_sW = 1;
        v[i].m_ulColor = colors[i];
        v[i].m_sU = us[i];
        v[i].m_sV = vs[i];
    }
    CommitTexturedQuads(0, 1);
}

}  // namespace quarn
