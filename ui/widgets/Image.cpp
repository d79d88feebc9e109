/*
 * Draws two kinds of widget as quads: Image shows a material, RectShape a plain rectangle that can
 * be filled, outlined or both. Rect, colours, rotation and shadow come from the current state,
 * while blending, addressing and the fill flags live on the widget and are reached through the
 * property tables. Both Draw methods cast the current state, leave if it is missing or of another
 * kind, and draw the shadow before the body. Mask mode, mask depth, tint and an overriding
 * material come from the display stack, so whatever encloses a widget can change its look. Each
 * PushTransform needs one matching Pop in the drawing method that called it.
 */
#include "ui/widgets/detail/Image.h"

#include <cmath>
#include <limits>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/State.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Image, Widget)
QUARN_DEFINE_TYPE_INFO(RectShape, Widget)
MemoryPool<Image> Image::s_Pool(1, 0, nullptr);
MemoryPool<RectShape> RectShape::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

const ObjectFieldProperty<Image, Material> kImageMaterial(P::MATERIAL_OBJECT, 0, &Image::m_pMaterial);
const TypedProperty<Image> kImageBlending(P::BLENDING_MODE, 1, &Image::GetBlendingModeValue,
                                          &Image::SetBlendingModeValue);
const TypedProperty<Image> kAddressingU(P::ADDRESSING_MODE_U, 1, &Image::GetAddressingUProperty,
                                        &Image::SetAddressingUProperty);
const TypedProperty<Image> kAddressingV(P::ADDRESSING_MODE_V, 1, &Image::GetAddressingVProperty,
                                        &Image::SetAddressingVProperty);
const FieldProperty<Image, bool> kImageAlphaFirst(P::ALPHA_BLEND_FIRST, 1, &Image::m_bAlphaBlendFirst);
// The count given to the set below includes the null first slot: five properties and the null make
// 6. A new property needs an entry here and a higher count.
const Property* const s_apImageWidget[] = {nullptr,       &kImageMaterial, &kImageBlending,
                                           &kAddressingU, &kAddressingV,   &kImageAlphaFirst};
MapPropertySet s_ImageWidgetSet(s_apImageWidget, 6);

// Registers a validator next to the getter and setter, which the blending property of Image does
// not.
const TypedProperty<RectShape> kShapeBlending(P::BLENDING_MODE, 1, &RectShape::GetBlendingModeValue,
                                              &RectShape::SetBlendingModeValue,
                                              &RectShape::ValidateBlendingModeValue);
const FieldProperty<RectShape, bool> kOutlineFlag(P::OUTLINE_FLAG, 1, &RectShape::m_bOutline);
const FieldProperty<RectShape, bool> kFilledFlag(P::FILLED_FLAG, 1, &RectShape::m_bFilled);
const Property* const s_apRectShape[] = {nullptr, &kShapeBlending, &kOutlineFlag, &kFilledFlag};
MapPropertySet s_RectShapeSet(s_apRectShape, 4);

// Reads an enum out of a property value and keeps only the bits in the mask. A value of another
// type gives the unset value, which is masked as well. With mask 0xF, an input of 0x13 comes out
// as 0x3.
template <class E>
E LowBits(AnonymousType* value, uint32_t mask) {
    const SpecificType<E>* typed = TypeCast<E>(value);
    const E mode = typed ? typed->m_Value : UnsetValue<E>();
    return static_cast<E>(static_cast<uint32_t>(mode) & mask);
}

// Gives null when the source is not a C, so the CopyFrom methods can take any engine object and
// copy their own fields only from a matching one.
template <class C>
const C* SameWidget(const EngineObject& source) {
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

// Push, translate to the rect's top left, rotate about the origin when turned.
void PushTransform(const Rect& rect, const RotationState& state) {
    // The push happens with or without a rotation, so a caller always owes exactly one Pop.
    MatrixStack& matrices = MatrixStack::Use();
    matrices.Push();
    matrices.Translate(rect.m_sLeft, rect.m_sTop, 0.0f);
    const float epsilon = std::numeric_limits<float>::epsilon();
    // Both signs are tested so that a turn in either direction counts; one within epsilon of zero
    // adds no rotation to the matrix.
    if (state.m_fRotation > epsilon || state.m_fRotation < -epsilon)
        matrices.Rotate(state.m_Origin.x, state.m_Origin.y, 0.0f, state.m_fRotation);
}

// This and the next two helpers supply a neutral answer when there is no display stack: the colour
// unchanged, no mask, and a depth of 1. Drawing therefore works without a stack.
ScreenColor Modulated(ScreenColor color) {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetModulatedColor(color) : color;
}

MaskMode TopMaskMode() {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetMaskMode() : kNoMask;
}

float MaskDepth() {
    const DisplayStack* display = DisplayStack::Get();
    return display ? display->GetMaskDepth() : 1.0f;
}

}  // namespace

PropertySet* Image::ObjectTypeInfo::GetPropertySet() const { return &s_ImageWidgetSet; }
PropertySet* RectShape::ObjectTypeInfo::GetPropertySet() const { return &s_RectShapeSet; }

// --- Image ---------------------------------------------------------------------------

RefPtr<AnonymousType> Image::GetBlendingModeValue(AnonymousType*) {
    return new SpecificType<BlendingMode>(m_BlendingMode);
}
// Only the low byte survives, so an incoming -1 is stored as 255.
void Image::SetBlendingModeValue(AnonymousType* value, AnonymousType*) {
    m_BlendingMode = LowBits<BlendingMode>(value, 0xFFu);
}
RefPtr<AnonymousType> Image::GetAddressingUProperty(AnonymousType*) {
    return new SpecificType<AddressingMode>(m_AddressingU);
}
void Image::SetAddressingUProperty(AnonymousType* value, AnonymousType*) {
    m_AddressingU = LowBits<AddressingMode>(value, 0xFu);
}
RefPtr<AnonymousType> Image::GetAddressingVProperty(AnonymousType*) {
    return new SpecificType<AddressingMode>(m_AddressingV);
}
void Image::SetAddressingVProperty(AnonymousType* value, AnonymousType*) {
    m_AddressingV = LowBits<AddressingMode>(value, 0xFu);
}

// The base part is copied first. A source that is not an Image leaves the fields below as they
// were. The material is shared between both images, not duplicated.
void Image::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Image* other = SameWidget<Image>(source)) {
        m_pMaterial = other->m_pMaterial;
        m_BlendingMode = other->m_BlendingMode;
        m_bAlphaBlendFirst = other->m_bAlphaBlendFirst;
        m_AddressingU = other->m_AddressingU;
        m_AddressingV = other->m_AddressingV;
    }
}

// Gives the pixel size of the material's region as a rect at the origin, or an empty rect without
// a material.
Rect Image::GetRect() const {
    if (!m_pMaterial) return Rect{};
    float left = 0, top = 0, right = 0, bottom = 0;
    m_pMaterial->GetRegion(left, top, right, bottom);
    const float width = m_pMaterial->GetTextureWidth();
    const float height = m_pMaterial->GetTextureHeight();
    // Each edge is truncated before the subtraction, so the result is the distance between whole
    // pixel columns. A texture 10 wide with a region from 0.19 to 0.5 gives 5 - 1 = 4, where
    // truncating the difference of 3.1 would give 3.
    const int32_t w = TruncateToInt(width * right) - TruncateToInt(width * left);
    const int32_t h = TruncateToInt(height * bottom) - TruncateToInt(height * top);
    // Rect lists its fields as left, right, top, bottom, whereas GetRegion above fills left, top,
    // right, bottom.
    return Rect{0, static_cast<int16_t>(w), 0, static_cast<int16_t>(h)};
}

// With the actual size flag set, the material decides the size and the state's own rect is
// ignored. The returned reference is the caller's own rect, filled in.
Rect& Image::GetSize(Rect& rect) const {
    const ImageState* state =
        m_pCurrentState ? static_cast<const ImageState*>(m_pCurrentState->CastTo(&ImageState::s_TypeInfo)) : nullptr;
    if (state && state->m_bActualSize) {
        rect = GetRect();
        return rect;
    }
    return Widget::GetSize(rect);
}

// If neither end uses the actual size, the base blend runs on the states untouched. Otherwise each
// such end is rewritten for the blend and then restored.
void Image::ApplyKeyframe(KeyframeBlend& blend) {
    ImageState* ends[2] = {
        blend.m_pFrom ? static_cast<ImageState*>(blend.m_pFrom->CastTo(&ImageState::s_TypeInfo)) : nullptr,
        blend.m_pTo ? static_cast<ImageState*>(blend.m_pTo->CastTo(&ImageState::s_TypeInfo)) : nullptr};
    if (!(ends[0] && ends[0]->m_bActualSize) && !(ends[1] && ends[1]->m_bActualSize)) {
        Widget::ApplyKeyframe(blend);
        return;
    }
    // The keyframe states blend with the pixel size in place of their own,
    // and get their own rect and flag back afterwards.
    const Rect pixels = GetRect();
    Rect saved[2];
    bool changed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        // A state that serves as both ends is saved and restored once, through slot 0.
        if (!ends[i] || !ends[i]->m_bActualSize || (i == 1 && ends[1] == ends[0])) continue;
        saved[i] = ends[i]->m_Rect;
        changed[i] = true;
        ends[i]->m_bActualSize = false;
        Rect& rect = ends[i]->m_Rect;
        // The keyframe keeps its left and top; only the far edges move. With left at 10 and an
        // image 64 pixels wide, right becomes 74.
        rect.m_sRight = static_cast<int16_t>(rect.m_sLeft + pixels.m_sRight - pixels.m_sLeft);
        rect.m_sBottom = static_cast<int16_t>(rect.m_sTop + pixels.m_sBottom - pixels.m_sTop);
    }
    Widget::ApplyKeyframe(blend);
    // The states belong to the keyframes, so without this step the pixel size would stay in them
    // and the flag would be lost for later blends.
    for (int i = 0; i < 2; ++i) {
        if (!changed[i]) continue;
        ends[i]->m_Rect = saved[i];
        ends[i]->m_bActualSize = true;
    }
}

// Needs an ImageState and a material, and draws nothing when either is missing. The shadow goes
// first so that the image lies over it.
void Image::Draw() {
    const ImageState* state =
        m_pCurrentState ? static_cast<const ImageState*>(m_pCurrentState->CastTo(&ImageState::s_TypeInfo)) : nullptr;
    const DisplayStack* display = DisplayStack::Get();
    // A material override on the display stack wins over the image's own material.
    Material* material = display && display->GetMaterialOverride() ? display->GetMaterialOverride() : m_pMaterial;
    if (!state || !material) return;
    const int sx = state->m_ShadowOffset.x;
    const int sy = state->m_ShadowOffset.y;
    // A zero offset means no shadow, whatever its colour.
    if (sx != 0 || sy != 0) {
        // The offset turns with the image; the shadow colour is not tinted.
        const float angle = state->m_fRotation * 0.017453292f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // A plain 2D rotation of the offset. At a rotation of 90, an offset of (4, 0) becomes (0,
        // 4), so the shadow stays on the same side of the turned image.
        const int dx = TruncateToInt(static_cast<float>(sx) * c - static_cast<float>(sy) * s);
        const int dy = TruncateToInt(static_cast<float>(sx) * s + static_cast<float>(sy) * c);
        Rect shadow = state->m_Rect;
        shadow.m_sLeft = static_cast<int16_t>(shadow.m_sLeft + dx);
        shadow.m_sRight = static_cast<int16_t>(shadow.m_sRight + dx);
        shadow.m_sTop = static_cast<int16_t>(shadow.m_sTop + dy);
        shadow.m_sBottom = static_cast<int16_t>(shadow.m_sBottom + dy);
        const ScreenColor colors[4] = {state->m_ShadowColor, state->m_ShadowColor, state->m_ShadowColor,
                                       state->m_ShadowColor};
        // The shadow has a fixed blending mode and never blends alpha first; the widget's own
        // settings apply only to the image below.
        DrawTexturedQuad(*state, *material, kBlendingModeOnlyAlpha, false, shadow, colors);
    }
    ScreenColor colors[4];
    for (int i = 0; i < 4; ++i) colors[i] = Modulated(state->m_aColors[i]);
    DrawTexturedQuad(*state, *material, m_BlendingMode, m_bAlphaBlendFirst, state->m_Rect, colors);
}

// Serves both the shadow and the image. The caller chooses blending, rect and corner colours,
// while rotation, flips and texture mapping come from the state. Without a texture it returns
// before the matrix push, which keeps push and pop balanced.
void Image::DrawTexturedQuad(const ImageState& state, const Material& material, int32_t blendingMode,
                             bool alphaBlendFirst, const Rect& rect, const ScreenColor colors[4]) const {
    if (!material.GetTexture()) return;
    Render& render = Render::Use();
    render.BeginWidget(&Image::s_TypeInfo);
    render.SetBlending(blendingMode, alphaBlendFirst);
    render.SetAddressing(m_AddressingU, m_AddressingV);
    render.SetMaskMode(TopMaskMode());
    PushTransform(rect, state);
    render.BeginPrimitives();
    float w, h;
    // With the actual size, the rect only sets the position and the extent comes from the
    // material: a texture 128 wide with a region width of 0.5 draws 64 wide.
    if (state.m_bActualSize) {
        w = static_cast<float>(material.GetTextureWidth()) * material.GetRegionWidth();
        h = static_cast<float>(material.GetTextureHeight()) * material.GetRegionHeight();
    } else {
        w = static_cast<float>(rect.m_sRight - rect.m_sLeft);
        h = static_cast<float>(rect.m_sBottom - rect.m_sTop);
    }
    render.SetMaterial(&material);
    const float z = MaskDepth();
    // Corners run top left, top right, bottom right, bottom left. Colours and texture coordinates
    // below use the same numbering, so the three must change together. The mask depth is the z of
    // all four.
    render.SetCornerPosition(0, 0.0f, 0.0f, z);
    render.SetCornerPosition(1, w, 0.0f, z);
    render.SetCornerPosition(2, w, h, z);
    render.SetCornerPosition(3, 0.0f, h, z);
    for (int i = 0; i < 4; ++i) render.SetCornerColor(i, &colors[i]);
    // A flipped axis maps the whole material region, mirrored.
    const float left = material.GetRegionLeft();
    const float top = material.GetRegionTop();
    const float width = material.GetRegionWidth();
    const float height = material.GetRegionHeight();
    // us is the coordinate at the left edge and du the step to the right edge. For a region
    // starting at 0.25 with width 0.5, a flip runs from 0.75 back to 0.25, and the state's offset
    // and scale for this axis are not used.
    float us = left + state.GetUOffset(), du = width * state.GetUScale();
    if (state.m_bFlipX) us = left + width, du = -width;
    // V is worked out on its own, so a flip in X alone leaves the V offset and scale in effect.
    float vs = top + state.GetVOffset(), dv = height * state.GetVScale();
    if (state.m_bFlipY) vs = top + height, dv = -height;
    render.SetCornerTexCoord(0, us, vs);
    render.SetCornerTexCoord(1, us + du, vs);
    render.SetCornerTexCoord(2, us + du, vs + dv);
    render.SetCornerTexCoord(3, us, vs + dv);
    render.DrawQuad();
    render.EndPrimitives();
    MatrixStack::Use().Pop();
}

// --- RectShape -----------------------------------------------------------------------

RefPtr<AnonymousType> RectShape::GetBlendingModeValue(AnonymousType*) {
    return new SpecificType<BlendingMode>(m_BlendingMode);
}
void RectShape::SetBlendingModeValue(AnonymousType* value, AnonymousType*) {
    m_BlendingMode = LowBits<BlendingMode>(value, 0xFFu);
}
int RectShape::ValidateBlendingModeValue(AnonymousType* value, AnonymousType*, uint8_t fix,
                                            AnonymousType* fallback, String* messageSink) {
    return ValidateBlendingMode(this, value, fix, fallback, messageSink);
}

// Accepts modes from 0 up to but not including kBlendingModeCount. The result is kInvalid even
// when the value has been repaired, so the caller learns that it was out of range.
int RectShape::ValidateBlendingMode(RectShape*, AnonymousType* value, uint8_t fix, AnonymousType*,
                                    String* messageSink) {
    SpecificType<BlendingMode>* typed = TypeCast<BlendingMode>(value);
    // A value of another type is given the count itself as its mode, which is just outside the
    // range and so takes the invalid path.
    const int32_t mode = typed ? static_cast<int32_t>(typed->m_Value) : kBlendingModeCount;
    // A negative mode names no blending either.
    if (mode >= 0 && mode < kBlendingModeCount) return kValid;
    // The repair writes mode 0 into the caller's value; the fallback argument plays no part.
    if (fix && typed) typed->m_Value = static_cast<BlendingMode>(0);
    if (messageSink) *messageSink += "The current blending mode is invalid!";
    return kInvalid;
}

// As with Image, a source of another type changes only what the base class copies.
void RectShape::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const RectShape* other = SameWidget<RectShape>(source)) {
        m_bOutline = other->m_bOutline;
        m_bFilled = other->m_bFilled;
        m_BlendingMode = other->m_BlendingMode;
    }
}

// Coordinates are relative to the transform that Draw has already pushed, and come in the order
// left, right, top, bottom.
void RectShape::DrawColoredQuad(int32_t blendingMode, float left, float right, float top, float bottom,
                                const ScreenColor colors[4]) const {
    Render& render = Render::Use();
    render.SetBlending(blendingMode, false);
    render.SetMaskMode(TopMaskMode());
    // Clears any material an earlier widget left set, so that the corner colours alone decide the
    // look.
    render.SetMaterial(nullptr);
    const float z = MaskDepth();
    render.SetCornerPosition(0, left, top, z);
    render.SetCornerPosition(1, right, top, z);
    render.SetCornerPosition(2, right, bottom, z);
    render.SetCornerPosition(3, left, bottom, z);
    for (int i = 0; i < 4; ++i) render.SetCornerColor(i, &colors[i]);
    render.DrawQuad();
}

// Builds the frame from four bars that do not overlap: top and bottom take the full width, and the
// sides fill the gap between them. Overlapping corners would blend twice with a translucent
// colour. For a 100 by 50 rect and g = 5, the right bar covers x 95 to 100 and y 5 to 45.
void RectShape::DrawOutline(ScreenColor color, float g, float x0, float x1, float y0, float y1) const {
    const ScreenColor colors[4] = {color, color, color, color};
    DrawColoredQuad(m_BlendingMode, x0, x1, y0, y0 + g, colors);
    DrawColoredQuad(m_BlendingMode, x1 - g, x1, y0 + g, y1 - g, colors);
    DrawColoredQuad(m_BlendingMode, x0, x1, y1 - g, y1, colors);
    // The left bar runs from its lower edge up.
    DrawColoredQuad(m_BlendingMode, x0, x0 + g, y1 - g, y0 + g, colors);
}

void RectShape::Draw() {
    const RectShapeState* state = m_pCurrentState ? static_cast<const RectShapeState*>(
                                                        m_pCurrentState->CastTo(&RectShapeState::s_TypeInfo))
                                                  : nullptr;
    // Leaves before PushTransform, so there is nothing to pop on this path.
    if (!state) return;
    Render& render = Render::Use();
    render.BeginWidget(&RectShape::s_TypeInfo);
    PushTransform(state->m_Rect, *state);
    render.BeginPrimitives();
    const float w = static_cast<float>(state->m_Rect.m_sRight - state->m_Rect.m_sLeft);
    const float h = static_cast<float>(state->m_Rect.m_sBottom - state->m_Rect.m_sTop);
    const float g = m_bOutline ? static_cast<float>(state->m_ucOutlineWeight) : 0.0f;
    const float sx = state->m_ShadowOffset.x;
    const float sy = state->m_ShadowOffset.y;
    // The offset is added to coordinates inside the pushed transform, so it turns with the shape
    // without the explicit rotation Image::Draw needs.
    if (sx != 0.0f || sy != 0.0f) {
        // This shadow is tinted by the display stack, unlike the one of Image.
        const ScreenColor shadow = Modulated(state->m_ShadowColor);
        // A filled shape casts one full rectangle, which also covers the outline because that lies
        // inside the rect. An unfilled one casts only its frame, so its middle stays open.
        if (m_bFilled) {
            const ScreenColor colors[4] = {shadow, shadow, shadow, shadow};
            DrawColoredQuad(kBlendingModeOnlyAlpha, sx, sx + w, sy, sy + h, colors);
        } else if (m_bOutline) {
            DrawOutline(shadow, g, sx, sx + w, sy, sy + h);
        }
    }
    if (m_bFilled) {
        ScreenColor colors[4];
        for (int i = 0; i < 4; ++i) colors[i] = Modulated(state->m_aColors[i]);
        // The fill shrinks by the outline weight on each side, so fill and outline meet without
        // overlapping. A 100 by 50 rect with weight 5 is filled from 5 to 95 and from 5 to 45.
        if (m_bOutline)
            DrawColoredQuad(m_BlendingMode, g, w - g, g, h - g, colors);
        else
            DrawColoredQuad(m_BlendingMode, 0.0f, w, 0.0f, h, colors);
    }
    if (m_bOutline) DrawOutline(Modulated(state->m_OutlineColor), g, 0.0f, w, 0.0f, h);
    render.EndPrimitives();
    MatrixStack::Use().Pop();
}

}  // namespace quarn
