#include "ui/binding/detail/GUI_RectShape.h"

#include <cmath>

#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

namespace {

// Places points of the shape: rotated about the centre when the angle is
// not exactly 0, then offset by the translation.
struct Placement {
    float tx, ty, cx, cy, c, s;
    bool rotated;

    void Place(UIVertex* v, float x, float y) const {
        if (rotated) {
            const float dx = x - cx;
            const float dy = y - cy;
            v->m_sX = TruncToShort(tx + cx + dx * c - dy * s);
            v->m_sY = TruncToShort(ty + cy + dx * s + dy * c);
        } else {
            v->m_sX = TruncToShort(tx + x);
            v->m_sY = TruncToShort(ty + y);
        }
    }
};

void WriteBar(UIVertex* v, const Placement& at, const float (&corners)[4][2], int16_t depth, uint32_t color) {
    for (int i = 0; i < 4; ++i) {
        at.Place(&v[i], corners[i][0], corners[i][1]);
        v[i].m_sDepth = depth;
        v[i].m_sW = 1;
        v[i].m_ulColor = color;
    }
}

}  // namespace

void RectShapeZQV::Draw() {
    const State* state = GetCurrentState();
    if (!state || !state->CastTo(&RectShapeState::s_TypeInfo)) return;
    const auto* current = static_cast<const RectShapeState*>(state);
    // The draw works on a copy of what it reads of the state.
    const Rect rect = current->m_Rect;
    const float angle = current->m_fRotation;
    const Vector2D<short> origin = current->m_Origin;
    const ScreenColor fill = current->m_aColors[0];
    const ScreenColor border = current->m_OutlineColor;
    const uint8_t weight = current->m_ucOutlineWeight;

    const bool filled = m_bFilled;
    const bool outlined = m_bOutline;
    if (!((filled && (fill.m_uiColor >> 24)) || (outlined && (border.m_uiColor >> 24)))) return;

    DisplayStack* stack = DisplayStack::Get();
    int32_t maskMode = kNoMask;
    if (stack) {
        stack->m_iLastBlendingMode = 0;
        stack->m_ucLastAlphaBlendFirst = 0;
        stack->m_ucBlendingChanged = 0;
        maskMode = stack->GetMaskMode();
    }

    const MatrixStackEntry t = CurrentTransform();
    const float L = rect.m_sLeft * t.m_fScaleX;
    const float R = rect.m_sRight * t.m_fScaleX;
    const float T = rect.m_sTop * t.m_fScaleY;
    const float B = rect.m_sBottom * t.m_fScaleY;
    Placement at{t.m_fTranslationX, t.m_fTranslationY, 0, 0, 1, 0, angle != 0.0f};
    if (at.rotated) {
        // The scale applies to the scaled left and top a second time.
        const float a = angle * 3.14159265358979f / 180.0f;
        at.cx = (origin.x + L) * t.m_fScaleX;
        at.cy = (origin.y + T) * t.m_fScaleY;
        at.c = std::cos(a);
        at.s = std::sin(a);
    }
    const float depthValue = (1.0f - (stack ? stack->GetMaskDepth() : 1.0f)) * 16.0f;
    const int16_t depth = TruncToShort(depthValue * 32768.0f);

    FlushTexturedQuadBatches();
    SetColouredBatchState(maskMode, 0);
    const uint32_t quads = (filled ? 1u : 0u) + (outlined ? 4u : 0u);
    UIVertex* v = ReserveColouredQuads(quads);
    if (!v) return;
    auto modulated = [stack](ScreenColor c) {
        return ToDeviceColor(stack ? stack->GetModulatedColor(c).m_uiColor : c.m_uiColor);
    };
    // A set bit whose colour is transparent still writes its quads.
    if (filled) {
        const float corners[4][2] = {{L, T}, {L, B}, {R, B}, {R, T}};
        WriteBar(v, at, corners, depth, modulated(fill));
        v += 4;
    }
    if (outlined) {
        // The bar width is in UI pixels, not scaled.
        const float W = weight;
        const uint32_t color = modulated(border);
        const float bars[4][4][2] = {
            {{L, T}, {L, T - W}, {R, T - W}, {R, T}},          // top, outside
            {{L, T}, {L, B}, {L + W, B}, {L + W, T}},          // left, inside
            {{L, B + W}, {L, B}, {R, B}, {R, B + W}},          // bottom, outside
            {{R - W, T}, {R - W, B}, {R, B}, {R, T}},          // right, inside
        };
        for (const auto& bar : bars) {
            WriteBar(v, at, bar, depth, color);
            v += 4;
        }
    }
    CommitColouredQuads(quads);
}

}  // namespace quarn
