#include "ui/widgets/State.h"

#include "ui/core/FieldProperty.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(State, EngineObject)
QUARN_DEFINE_TYPE_INFO(RotationState, State)
QUARN_DEFINE_TYPE_INFO(PosState, RotationState)
QUARN_DEFINE_TYPE_INFO(ScaleState, PosState)
QUARN_DEFINE_TYPE_INFO(RectState, RotationState)
QUARN_DEFINE_TYPE_INFO(ImageState, RectState)
QUARN_DEFINE_TYPE_INFO(RectShapeState, RectState)
MemoryPool<RotationState> RotationState::s_Pool(1, 0, nullptr);
MemoryPool<PosState> PosState::s_Pool(1, 0, nullptr);
MemoryPool<ScaleState> ScaleState::s_Pool(1, 0, nullptr);
MemoryPool<RectState> RectState::s_Pool(1, 0, nullptr);
MemoryPool<ImageState> ImageState::s_Pool(1, 0, nullptr);
MemoryPool<RectShapeState> RectShapeState::s_Pool(1, 0, nullptr);

namespace {
using P = PropertyId;

// State
const FieldProperty<State, ScreenColor> kStateUniformColor(P::UNIFORM_COLOR, 3, &State::m_UniformColor);
const Property* const s_apState[] = {nullptr, &kStateUniformColor};
MapPropertySet s_StateSet(s_apState, 2);

// RotationState
const FieldProperty<RotationState, float> kRotation(P::ROTATION, 3, &RotationState::m_fRotation);
const FieldProperty<RotationState, Vector2D<short>> kOrigin(P::ORIGIN, 3, &RotationState::m_Origin);
const Property* const s_apRotation[] = {nullptr, &kRotation, &kOrigin};
MapPropertySet s_RotationSet(s_apRotation, 3);

// PosState
const FieldProperty<PosState, Vector2D<short>> kPosPosition(P::POSITION, 3, &PosState::m_Position);
const Property* const s_apPos[] = {nullptr, &kPosPosition};
MapPropertySet s_PosSet(s_apPos, 2);

// ScaleState
const FieldProperty<ScaleState, Vector2D<float>> kScale(P::SCALE, 3, &ScaleState::m_Scale);
const Property* const s_apScale[] = {nullptr, &kScale};
MapPropertySet s_ScaleSet(s_apScale, 2);

// RectState
const TypedProperty<RectState> s_aRect[] = {
    TypedProperty<RectState>(),
    TypedProperty<RectState>(P::POSITION, 3, &RectState::GetPositionProperty, &RectState::SetPositionProperty),
    TypedProperty<RectState>(P::SIZE, 3, &RectState::GetSizeProperty, &RectState::SetSizeProperty),
};
MapPropertySet s_RectSet(s_aRect, 3);

// ImageState
const FieldProperty<ImageState, Region> kImageRegion(P::TEXTURE_REGION, 3, &ImageState::m_TextureRegion);
const FieldProperty<ImageState, bool> kFlipX(P::TEXTURE_FLIP_X, 3, &ImageState::m_bFlipX);
const FieldProperty<ImageState, bool> kFlipY(P::TEXTURE_FLIP_Y, 3, &ImageState::m_bFlipY);
const FieldProperty<ImageState, bool> kActualSize(P::TEXTURE_ACTUAL_SIZE, 3, &ImageState::m_bActualSize);
const FieldProperty<ImageState, ScreenColor> kImageShadowColor(P::SHADOW_COLOR, 3, &ImageState::m_ShadowColor);
const FieldProperty<ImageState, Vector2D<short>> kImageShadowOffset(P::SHADOW_OFFSET, 3,
                                                                        &ImageState::m_ShadowOffset);
// The four corner colours are cells of one array.
template <class C, int N>
class CornerColorProperty final : public Property {
public:
    constexpr explicit CornerColorProperty(uint32_t id) : m_uiId(id) {}
    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return 3; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        if (C* target = Target(object)) target->m_aColors[N] = *GetScreenColorValue(value);
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = Target(object);
        return target ? RefPtr<AnonymousType>(new SpecificType<ScreenColor>(target->m_aColors[N]))
                      : RefPtr<AnonymousType>();
    }
    int Validate(EngineObject*, AnonymousType*, AnonymousType*, uint8_t, AnonymousType*, String*) const override {
        return kValid;
    }
    uint32_t GetCapabilities() const override { return kHasGetter | kHasSetter; }

private:
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }
    uint32_t m_uiId;
};
const CornerColorProperty<ImageState, 0> kImageColor0(P::COLOR_0);
const CornerColorProperty<ImageState, 1> kImageColor1(P::COLOR_1);
const CornerColorProperty<ImageState, 2> kImageColor2(P::COLOR_2);
const CornerColorProperty<ImageState, 3> kImageColor3(P::COLOR_3);
const Property* const s_apImage[] = {nullptr,       &kImageRegion,  &kFlipX,        &kFlipY,
                                     &kActualSize,  &kImageColor0,  &kImageColor1,  &kImageColor2,
                                     &kImageColor3, &kImageShadowColor, &kImageShadowOffset};
MapPropertySet s_ImageSet(s_apImage, 11);

// RectShapeState
const FieldProperty<RectShapeState, int> kOutlineWeight(P::OUTLINE_WEIGHT, 3, &RectShapeState::m_iOutlineWeight);
const FieldProperty<RectShapeState, ScreenColor> kOutlineColor(P::OUTLINE_COLOR, 3,
                                                                   &RectShapeState::m_OutlineColor);
const CornerColorProperty<RectShapeState, 0> kShapeColor0(P::COLOR_0);
const CornerColorProperty<RectShapeState, 1> kShapeColor1(P::COLOR_1);
const CornerColorProperty<RectShapeState, 2> kShapeColor2(P::COLOR_2);
const CornerColorProperty<RectShapeState, 3> kShapeColor3(P::COLOR_3);
const FieldProperty<RectShapeState, ScreenColor> kShapeShadowColor(P::SHADOW_COLOR, 3,
                                                                       &RectShapeState::m_ShadowColor);
const FieldProperty<RectShapeState, Vector2D<short>> kShapeShadowOffset(P::SHADOW_OFFSET, 3,
                                                                            &RectShapeState::m_ShadowOffset);
const Property* const s_apShape[] = {nullptr,       &kOutlineWeight, &kOutlineColor,     &kShapeColor0,
                                     &kShapeColor1, &kShapeColor2,   &kShapeColor3,      &kShapeShadowColor,
                                     &kShapeShadowOffset};
MapPropertySet s_ShapeSet(s_apShape, 9);
}  // namespace

PropertySet* State::ObjectTypeInfo::GetPropertySet() const { return &s_StateSet; }
PropertySet* RotationState::ObjectTypeInfo::GetPropertySet() const { return &s_RotationSet; }
PropertySet* PosState::ObjectTypeInfo::GetPropertySet() const { return &s_PosSet; }
PropertySet* ScaleState::ObjectTypeInfo::GetPropertySet() const { return &s_ScaleSet; }
PropertySet* RectState::ObjectTypeInfo::GetPropertySet() const { return &s_RectSet; }
PropertySet* ImageState::ObjectTypeInfo::GetPropertySet() const { return &s_ImageSet; }
PropertySet* RectShapeState::ObjectTypeInfo::GetPropertySet() const { return &s_ShapeSet; }

RefPtr<AnonymousType> RectState::GetPositionProperty(AnonymousType*) {
    return new SpecificType<Vector2D<short>>(Vector2D<short>{m_Rect.m_sLeft, m_Rect.m_sTop});
}

void RectState::SetPositionProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
    const Vector2D<short> p = typed ? typed->m_Value : UnsetValue<Vector2D<short>>();
    const int width = m_Rect.m_sRight - m_Rect.m_sLeft;
    const int height = m_Rect.m_sBottom - m_Rect.m_sTop;
    m_Rect.m_sLeft = p.x;
    m_Rect.m_sTop = p.y;
    m_Rect.m_sRight = static_cast<int16_t>(p.x + width);
    m_Rect.m_sBottom = static_cast<int16_t>(p.y + height);
}

RefPtr<AnonymousType> RectState::GetSizeProperty(AnonymousType*) {
    return new SpecificType<Vector2D<short>>(Vector2D<short>{static_cast<short>(m_Rect.m_sRight - m_Rect.m_sLeft),
                                                             static_cast<short>(m_Rect.m_sBottom - m_Rect.m_sTop)});
}

void RectState::SetSizeProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
    if (!typed) return;  // no size to take: the rectangle stays
    m_Rect.m_sRight = static_cast<int16_t>(m_Rect.m_sLeft + typed->m_Value.x);
    m_Rect.m_sBottom = static_cast<int16_t>(m_Rect.m_sTop + typed->m_Value.y);
}

// --- CopyFrom: each level copies its own record values after its base's ----

template <class C>
static const C* SameClass(const EngineObject& source) {
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

void State::CopyFrom(const EngineObject& source) {
    if (const State* other = SameClass<State>(source)) {
        m_uiStateWord = other->m_uiStateWord;
        m_UniformColor = other->m_UniformColor;
    }
}

void RotationState::CopyFrom(const EngineObject& source) {
    State::CopyFrom(source);
    if (const RotationState* other = SameClass<RotationState>(source)) {
        m_fRotation = other->m_fRotation;
        m_Origin = other->m_Origin;
    }
}

void PosState::CopyFrom(const EngineObject& source) {
    RotationState::CopyFrom(source);
    if (const PosState* other = SameClass<PosState>(source)) m_Position = other->m_Position;
}

void ScaleState::CopyFrom(const EngineObject& source) {
    PosState::CopyFrom(source);
    if (const ScaleState* other = SameClass<ScaleState>(source)) m_Scale = other->m_Scale;
}

void RectState::CopyFrom(const EngineObject& source) {
    RotationState::CopyFrom(source);
    if (const RectState* other = SameClass<RectState>(source)) m_Rect = other->m_Rect;
}

void ImageState::CopyFrom(const EngineObject& source) {
    RectState::CopyFrom(source);
    if (const ImageState* other = SameClass<ImageState>(source)) {
        m_TextureRegion = other->m_TextureRegion;
        m_bFlipX = other->m_bFlipX;
        m_bFlipY = other->m_bFlipY;
        m_bActualSize = other->m_bActualSize;
        for (int i = 0; i < 4; ++i) m_aColors[i] = other->m_aColors[i];
        m_ShadowColor = other->m_ShadowColor;
        m_ShadowOffset = other->m_ShadowOffset;
    }
}

void RectShapeState::CopyFrom(const EngineObject& source) {
    RectState::CopyFrom(source);
    if (const RectShapeState* other = SameClass<RectShapeState>(source)) {
        m_iOutlineWeight = other->m_iOutlineWeight;
        m_OutlineColor = other->m_OutlineColor;
        for (int i = 0; i < 4; ++i) m_aColors[i] = other->m_aColors[i];
        m_ShadowColor = other->m_ShadowColor;
        m_ShadowOffset = other->m_ShadowOffset;
    }
}

}  // namespace quarn
