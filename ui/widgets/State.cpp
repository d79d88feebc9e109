/*
 * Implements the widget states: property access to their fields, copying, resetting, blending
 * between two keyframe states, and mapping points between a state's own coordinates and its
 * parent's. The classes form a tree under State, where a level handles the fields it adds and
 * leaves the rest to its base. For a blend, Interpolate looks for the most derived class that both
 * ends share with the state, builds one ChannelBlender and passes it down the BlendChannels chain.
 * The to-state's m_uiStateWord is the mask that picks which channels move. FromParent undoes the
 * steps of ToParent in reverse order.
 */
#include "ui/widgets/detail/State.h"

#include <cmath>
#include <limits>

#include "ui/core/Core.h"

namespace quarn {

// The second argument repeats the C++ base class. Copying and blending choose their level through
// CastTo on these types, so PosState and RectState, which meet only at RotationState, exchange
// rotation and origin but neither position nor rectangle.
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
// Slot 0 of a table is a null entry and the real properties start at index 1. A table holds just
// the properties its own class adds; those of the base stay in the base's table.
const Property* const s_apState[] = {nullptr, &kStateUniformColor};
// The count includes the null slot, so one property gives 2. It is written by hand and has to grow
// with the table. Objects in one source file are constructed in order of definition, so the
// properties stand before the table and the set that refer to them.
MapPropertySet s_StateSet(s_apState, 2);

// RotationState
const FieldProperty<RotationState, float> kRotation(P::ROTATION, 3, &RotationState::m_fRotation);
const FieldProperty<RotationState, Vector2D<short>> kOrigin(P::ORIGIN, 3, &RotationState::m_Origin);
const Property* const s_apRotation[] = {nullptr, &kRotation, &kOrigin};
MapPropertySet s_RotationSet(s_apRotation, 3);

// PosState
const FieldProperty<PosState, Vector2D<short>> kPosPosition(P::POSITION, 3, &PosState::m_Position);
// RectState answers to the same POSITION id further down with a property of its own, because it
// keeps its position in the corner of m_Rect and has no m_Position.
const Property* const s_apPos[] = {nullptr, &kPosPosition};
MapPropertySet s_PosSet(s_apPos, 2);

// ScaleState
const FieldProperty<ScaleState, Vector2D<float>> kScale(P::SCALE, 3, &ScaleState::m_Scale);
const Property* const s_apScale[] = {nullptr, &kScale};
MapPropertySet s_ScaleSet(s_apScale, 2);

// A property over a field of a state class C that the generic declarations do
// not cover; flags 3, never validated. Self::Store writes a value into a state
// of the class, which Set finds by the class test and SetOnHolder takes as it
// comes.
template <class C, class Self>
class StateProperty : public Property {
public:
    constexpr explicit StateProperty(uint32_t id) : m_uiId(id) {}
    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return 3; }
    // An object that is null or not a C is silently skipped. The call to Store is resolved at
    // compile time through Self, so a derived property supplies just Store and Get.
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const final {
        if (C* target = Target(object)) static_cast<const Self*>(this)->Store(*target, value);
    }
    // No class test here: the caller must pass a non-null object that really is a C, since the
    // static_cast would otherwise write through a wrong pointer.
    void SetOnHolder(EngineObject* object, AnonymousType* value, AnonymousType*) const final {
        static_cast<const Self*>(this)->Store(*static_cast<C*>(object), value);
    }
    int Validate(EngineObject*, AnonymousType*, AnonymousType*, uint8_t, AnonymousType*, String*) const override {
        return kValid;
    }
    uint32_t GetCapabilities() const override { return kHasGetter | kHasSetter; }

protected:
    // The checked way from an object to its state, used by Set and by the Get methods. A null
    // result means there is nothing to read or write.
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }

private:
    uint32_t m_uiId;
};

// POSITION and SIZE of a rectangle state: the rectangle's top-left corner,
// which moves it and keeps its size, and its width and height.
class RectPositionProperty final : public StateProperty<RectState, RectPositionProperty> {
public:
    constexpr RectPositionProperty() : StateProperty(P::POSITION) {}
    void Store(RectState& state, AnonymousType* value) const {
        // A value that does not cast to Vector2D<short> is not refused; the state then receives
        // the unset value for that type. The other Store methods follow the same rule.
        const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
        state.SetPosition(typed ? typed->m_Value : UnsetValue<Vector2D<short>>());
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        const RectState* target = Target(object);
        if (!target) return RefPtr<AnonymousType>();
        // The corner is copied into a new value object, so later changes to the rectangle do not
        // show in a value already handed out.
        return new SpecificType<Vector2D<short>>(Vector2D<short>{target->m_Rect.m_sLeft, target->m_Rect.m_sTop});
    }
};

class RectSizeProperty final : public StateProperty<RectState, RectSizeProperty> {
public:
    constexpr RectSizeProperty() : StateProperty(P::SIZE) {}
    void Store(RectState& state, AnonymousType* value) const {
        const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
        const Vector2D<short> size = typed ? typed->m_Value : UnsetValue<Vector2D<short>>();
        // The top-left corner stays put and the far edges move: left 30 with width 20 gives right
        // 50. The sum is computed as int and cut to 16 bits, so left 32000 with width 1000 stores
        // right as -32536.
        state.m_Rect.m_sRight = static_cast<int16_t>(state.m_Rect.m_sLeft + size.x);
        state.m_Rect.m_sBottom = static_cast<int16_t>(state.m_Rect.m_sTop + size.y);
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        const RectState* target = Target(object);
        if (!target) return RefPtr<AnonymousType>();
        const Rect& r = target->m_Rect;
        // The difference is cut to 16 bits as well, which cancels a wrap made by Store: -32536 -
        // 32000 is -64536, and its low 16 bits are 1000 again, the width that was written.
        return new SpecificType<Vector2D<short>>(
            Vector2D<short>{static_cast<short>(r.m_sRight - r.m_sLeft), static_cast<short>(r.m_sBottom - r.m_sTop)});
    }
};

// RectState
const RectPositionProperty kRectPosition;
const RectSizeProperty kRectSize;
const Property* const s_apRect[] = {nullptr, &kRectPosition, &kRectSize};
MapPropertySet s_RectSet(s_apRect, 3);

// The two shadow-offset bytes, offered as a Vector2D<short>: read widened with
// their sign, written as the low byte of each component.
template <class C>
class ShadowOffsetProperty final : public StateProperty<C, ShadowOffsetProperty<C>> {
public:
    constexpr ShadowOffsetProperty() : StateProperty<C, ShadowOffsetProperty<C>>(P::SHADOW_OFFSET) {}
    void Store(C& state, AnonymousType* value) const {
        const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
        const Vector2D<short> v = typed ? typed->m_Value : UnsetValue<Vector2D<short>>();
        // Only -128 to 127 survives on either axis. A component of -3 stays -3, while 200 becomes
        // -56; an unset value loses its high byte in the same way.
        state.m_ShadowOffset = {static_cast<int8_t>(v.x), static_cast<int8_t>(v.y)};
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        // The base class depends on the template parameter, so the inherited Target is found only
        // when named through this->.
        C* target = this->Target(object);
        if (!target) return RefPtr<AnonymousType>();
        return new SpecificType<Vector2D<short>>(Vector2D<short>{target->m_ShadowOffset.x, target->m_ShadowOffset.y});
    }
};

// The four corner colours are cells of one array.
template <class C, int N>
class CornerColorProperty final : public StateProperty<C, CornerColorProperty<C, N>> {
public:
    constexpr explicit CornerColorProperty(uint32_t id) : StateProperty<C, CornerColorProperty<C, N>>(id) {}
    void Store(C& state, AnonymousType* value) const {
        const SpecificType<ScreenColor>* typed = TypeCast<ScreenColor>(value);
        // N is fixed at compile time and is not checked against the id given to the constructor.
        // The definitions below must pair cell 0 with COLOR_0 and so on up to cell 3, the order in
        // which BlendColorsAndShadow pairs cells with channels.
        state.m_aColors[N] = typed ? typed->m_Value : UnsetValue<ScreenColor>();
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = this->Target(object);
        return target ? RefPtr<AnonymousType>(new SpecificType<ScreenColor>(target->m_aColors[N]))
                      : RefPtr<AnonymousType>();
    }
};

// ImageState
const FieldProperty<ImageState, Region> kImageRegion(P::TEXTURE_REGION, 3, &ImageState::m_TextureRegion);
const FieldProperty<ImageState, bool> kFlipX(P::TEXTURE_FLIP_X, 3, &ImageState::m_bFlipX);
const FieldProperty<ImageState, bool> kFlipY(P::TEXTURE_FLIP_Y, 3, &ImageState::m_bFlipY);
const FieldProperty<ImageState, bool> kActualSize(P::TEXTURE_ACTUAL_SIZE, 3, &ImageState::m_bActualSize);
const FieldProperty<ImageState, ScreenColor> kImageShadowColor(P::SHADOW_COLOR, 3, &ImageState::m_ShadowColor);
const ShadowOffsetProperty<ImageState> kImageShadowOffset;
const CornerColorProperty<ImageState, 0> kImageColor0(P::COLOR_0);
const CornerColorProperty<ImageState, 1> kImageColor1(P::COLOR_1);
const CornerColorProperty<ImageState, 2> kImageColor2(P::COLOR_2);
const CornerColorProperty<ImageState, 3> kImageColor3(P::COLOR_3);
const Property* const s_apImage[] = {nullptr,       &kImageRegion,  &kFlipX,        &kFlipY,
                                     &kActualSize,  &kImageColor0,  &kImageColor1,  &kImageColor2,
                                     &kImageColor3, &kImageShadowColor, &kImageShadowOffset};
// Ten properties and the null slot make 11.
MapPropertySet s_ImageSet(s_apImage, 11);

// RectShapeState
const TypedProperty<RectShapeState> kOutlineWeight(P::OUTLINE_WEIGHT, 3, &RectShapeState::GetOutlineWeightProperty,
                                                   &RectShapeState::SetOutlineWeightProperty);
const FieldProperty<RectShapeState, ScreenColor> kOutlineColor(P::OUTLINE_COLOR, 3,
                                                                   &RectShapeState::m_OutlineColor);
// These carry the same ids as the image state's colours but need objects of their own, because
// m_aColors is a separate member in each of the two classes. One id therefore reaches whichever of
// the two states is being written.
const CornerColorProperty<RectShapeState, 0> kShapeColor0(P::COLOR_0);
const CornerColorProperty<RectShapeState, 1> kShapeColor1(P::COLOR_1);
const CornerColorProperty<RectShapeState, 2> kShapeColor2(P::COLOR_2);
const CornerColorProperty<RectShapeState, 3> kShapeColor3(P::COLOR_3);
const FieldProperty<RectShapeState, ScreenColor> kShapeShadowColor(P::SHADOW_COLOR, 3,
                                                                       &RectShapeState::m_ShadowColor);
const ShadowOffsetProperty<RectShapeState> kShapeShadowOffset;
const Property* const s_apShape[] = {nullptr,       &kOutlineWeight, &kOutlineColor,     &kShapeColor0,
                                     &kShapeColor1, &kShapeColor2,   &kShapeColor3,      &kShapeShadowColor,
                                     &kShapeShadowOffset};
MapPropertySet s_ShapeSet(s_apShape, 9);
}  // namespace

// Each getter returns the set of exactly its own class, so ScaleState's offers SCALE alone. The
// sets are static objects in this file; the caller gets a pointer it must not delete.
PropertySet* State::ObjectTypeInfo::GetPropertySet() const { return &s_StateSet; }
PropertySet* RotationState::ObjectTypeInfo::GetPropertySet() const { return &s_RotationSet; }
PropertySet* PosState::ObjectTypeInfo::GetPropertySet() const { return &s_PosSet; }
PropertySet* ScaleState::ObjectTypeInfo::GetPropertySet() const { return &s_ScaleSet; }
PropertySet* RectState::ObjectTypeInfo::GetPropertySet() const { return &s_RectSet; }
PropertySet* ImageState::ObjectTypeInfo::GetPropertySet() const { return &s_ImageSet; }
PropertySet* RectShapeState::ObjectTypeInfo::GetPropertySet() const { return &s_ShapeSet; }

RefPtr<AnonymousType> RectShapeState::GetOutlineWeightProperty(AnonymousType*) {
    // The weight is stored in one byte but offered as an int, which is why this property goes
    // through a getter and a setter and not straight to the field.
    return new SpecificType<int>(m_ucOutlineWeight);
}

void RectShapeState::SetOutlineWeightProperty(AnonymousType* value, AnonymousType*) {
    const int32_t* weight = GetIntValue(value);
    // Only the low byte is kept, so weights outside 0 to 255 wrap: 256 is stored as 0 and 300 as
    // 44. A value that yields no int stores the low byte of the unset int.
    m_ucOutlineWeight = static_cast<uint8_t>(weight ? *weight : UnsetValue<int>());
}

// --- CopyFrom: each level copies its own record values after its base's ----

template <class C>
static const C* SameClass(const EngineObject& source) {
    // Gives null when the source is not a C. Each CopyFrom uses this to skip its own fields and
    // keep their present values, while the levels the source does share are still copied.
    return static_cast<const C*>(source.CastTo(&C::s_TypeInfo));
}

void State::CopyFrom(const EngineObject& source) {
    if (const State* other = SameClass<State>(source)) {
        // The channel mask travels with the values, so a copy used as the to-state of a blend
        // moves the same channels as its source.
        m_uiStateWord = other->m_uiStateWord;
        m_UniformColor = other->m_UniformColor;
    }
}

void RotationState::CopyFrom(const EngineObject& source) {
    // The base runs first and makes its own class test. Copying an ImageState into a
    // RectShapeState thus carries over the colour, rotation, origin and rectangle, then stops at
    // the shape level: the corner colours and shadow stay as they were, although both classes have
    // them.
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
        m_ucOutlineWeight = other->m_ucOutlineWeight;
        m_OutlineColor = other->m_OutlineColor;
        for (int i = 0; i < 4; ++i) m_aColors[i] = other->m_aColors[i];
        m_ShadowColor = other->m_ShadowColor;
        m_ShadowOffset = other->m_ShadowOffset;
    }
}

// --- Reset: the construction values, base first --------------------------------

void State::Reset() {
    // With an empty mask a freshly reset state moves no channel when it is the to-state:
    // everything not overridden takes the from-value.
    m_uiStateWord = 0;
    m_UniformColor = ScreenColor(0xFFFFFFFFu);
}

void RotationState::Reset() {
    // Each level must call its direct base, or the fields above it would keep their old values.
    // Nothing is reset through the derived class alone.
    State::Reset();
    m_fRotation = 0.0f;
    m_Origin = {10, 10};
}

void PosState::Reset() {
    RotationState::Reset();
    m_Position = {0, 0};
}

void ScaleState::Reset() {
    PosState::Reset();
    // A scale of 1 on both axes leaves ToParent and FromParent with just the rotation and the
    // position.
    m_Scale = {1.0f, 1.0f};
}

void RectState::Reset() {
    RotationState::Reset();
    m_Rect = {0, 20, 0, 20};
}

void ImageState::Reset() {
    RectState::Reset();
    m_TextureRegion = {0.0f, 0.0f, 1.0f, 1.0f};
    m_bFlipX = m_bFlipY = m_bActualSize = false;
    for (ScreenColor& color : m_aColors) color = ScreenColor(0xFFFFFFFFu);
    m_ShadowColor = ScreenColor(0xFFFFFFFFu);
    m_ShadowOffset = {0, 0};
}

void RectShapeState::Reset() {
    RectState::Reset();
    m_ucOutlineWeight = 1;
    m_OutlineColor = ScreenColor(0xFFFFFFFFu);
    for (ScreenColor& color : m_aColors) color = ScreenColor(0xFFFFFFFFu);
    m_ShadowColor = ScreenColor(0xFFFFFFFFu);
    m_ShadowOffset = {0, 0};
}

// --- Interpolate: the base's channels, then the class's own in field order -------

// What each channel of one blend reads, worked out once per blend: the
// curve's factor at the fraction (a step without an interpolator or for curve
// 0), the widget's override mask and the to-state's mask.
struct ChannelBlender {
    // The to-mask is handed in by the caller, since the blend's ends may be seen as different
    // classes depending on the level. The type sits outside the unnamed namespaces because the
    // BlendChannels members of the state classes name it in their signatures.
    ChannelBlender(const KeyframeBlend& blend, uint32_t toMask)
        : m_uiOverrideMask(blend.m_uiOverrideMask), m_uiToMask(toMask) {
        const Interpolator* interpolator = Interpolator::Get();
        const InterpolationContext context = blend.Context();
        // A step keeps every channel at its from-value.
        if (!interpolator || context.type == 0) m_uiToMask = 0;
        else m_fFactor = interpolator->Factor(context);
    }

    // Kept when overridden, blended when the to-state has the channel, else
    // the from-value.
    template <class V>
    void Apply(V& value, V from, V to, uint32_t bit) const {
        // The override test comes first and beats the to-mask. With override mask 0x1 and to-mask
        // 0x3, bit 0x1 leaves the value untouched, bit 0x2 is blended, and bit 0x4 takes the
        // from-value.
        if (m_uiOverrideMask & bit) return;
        value = (m_uiToMask & bit) ? Blend(from, to) : from;
    }

private:
    // The plain overloads for float and colour win over the template below on an exact match;
    // bytes and shorts match the template better and land there.
    float Blend(float a, float b) const { return Interpolator::BlendBy(a, b, m_fFactor); }
    ScreenColor Blend(ScreenColor a, ScreenColor b) const { return Interpolator::BlendBy(a, b, m_fFactor); }
    // The integer channels: the sum kept to the channel's width.
    template <class I>
    I Blend(I a, I b) const {
        // Both ends are widened to int32_t for the arithmetic and the result is cut back without
        // clamping. A result of 300 in an unsigned byte channel would be stored as 44.
        return static_cast<I>(Interpolator::BlendBy(static_cast<int32_t>(a), static_cast<int32_t>(b), m_fFactor));
    }

    uint32_t m_uiOverrideMask;
    uint32_t m_uiToMask;
    // Stays 0 for a step, where it is never read because the to-mask has been cleared.
    float m_fFactor = 0.0f;
};

namespace {

// Both ends of the blend as states of class C, else false.
template <class C>
bool Ends(const KeyframeBlend& blend, const C*& from, const C*& to) {
    // A null end and an end of another class are treated alike. On false one of the two pointers
    // may still be set, so callers go by the return value.
    from = blend.m_pFrom ? static_cast<const C*>(blend.m_pFrom->CastTo(&C::s_TypeInfo)) : nullptr;
    to = blend.m_pTo ? static_cast<const C*>(blend.m_pTo->CastTo(&C::s_TypeInfo)) : nullptr;
    return from && to;
}

// Checks the ends once, at the most derived class they share with the state,
// then blends that class's channels and its bases'.
template <class C, class Base>
void InterpolateAs(C& self, const KeyframeBlend& blend) {
    const C* from = nullptr;
    const C* to = nullptr;
    // If the test fails, the qualified call runs the base's version directly; a virtual call would
    // come back to this same class without end. For a RectShapeState blended from an ImageState,
    // the rectangle level takes over: its channels and those above it are blended, and the shape's
    // own fields keep their values.
    if (Ends(blend, from, to))
        self.BlendChannels(*from, *to, ChannelBlender(blend, to->m_uiStateWord));
    else
        self.Base::Interpolate(blend);
}

// The corner colours, the shadow colour and the shadow offset, shared by the
// image and rectangle-shape states.
template <class C>
void BlendColorsAndShadow(C& self, const C& from, const C& to, const ChannelBlender& b) {
    const uint32_t corners[4] = {StateChannel::kColor0, StateChannel::kColor1, StateChannel::kColor2,
                                 StateChannel::kColor3};
    // The order of corners must match the cells of m_aColors, since the index ties a colour to its
    // mask bit.
    for (int i = 0; i < 4; ++i) b.Apply(self.m_aColors[i], from.m_aColors[i], to.m_aColors[i], corners[i]);
    b.Apply(self.m_ShadowColor, from.m_ShadowColor, to.m_ShadowColor, StateChannel::kShadowColor);
    // The axes have separate bits, so one can be overridden while the other is blended.
    b.Apply(self.m_ShadowOffset.x, from.m_ShadowOffset.x, to.m_ShadowOffset.x, StateChannel::kShadowOffsetX);
    b.Apply(self.m_ShadowOffset.y, from.m_ShadowOffset.y, to.m_ShadowOffset.y, StateChannel::kShadowOffsetY);
}

}  // namespace

void State::Interpolate(const KeyframeBlend& blend) {
    // The last stop of the fallback chain. Both ends are already State pointers, so only null is
    // tested, and if either is missing nothing is written.
    if (blend.m_pFrom && blend.m_pTo)
        BlendChannels(*blend.m_pFrom, *blend.m_pTo, ChannelBlender(blend, blend.m_pTo->m_uiStateWord));
}
void State::BlendChannels(const State& from, const State& to, const ChannelBlender& b) {
    b.Apply(m_UniformColor, from.m_UniformColor, to.m_UniformColor, StateChannel::kColor);
}

// The second template argument has to be the direct base. Naming a class further up would leave
// out the channels of the level in between whenever the ends do not match this class.
void RotationState::Interpolate(const KeyframeBlend& blend) { InterpolateAs<RotationState, State>(*this, blend); }
void RotationState::BlendChannels(const RotationState& from, const RotationState& to, const ChannelBlender& b) {
    // The same blender goes to the base, so the factor and masks are computed once for all levels.
    // The arguments convert to the base type, which makes the base read only its own fields.
    State::BlendChannels(from, to, b);
    b.Apply(m_fRotation, from.m_fRotation, to.m_fRotation, StateChannel::kRotation);
    b.Apply(m_Origin.x, from.m_Origin.x, to.m_Origin.x, StateChannel::kOriginX);
    b.Apply(m_Origin.y, from.m_Origin.y, to.m_Origin.y, StateChannel::kOriginY);
}

void PosState::Interpolate(const KeyframeBlend& blend) { InterpolateAs<PosState, RotationState>(*this, blend); }
void PosState::BlendChannels(const PosState& from, const PosState& to, const ChannelBlender& b) {
    RotationState::BlendChannels(from, to, b);
    b.Apply(m_Position.x, from.m_Position.x, to.m_Position.x, StateChannel::kPositionX);
    b.Apply(m_Position.y, from.m_Position.y, to.m_Position.y, StateChannel::kPositionY);
}

void ScaleState::Interpolate(const KeyframeBlend& blend) { InterpolateAs<ScaleState, PosState>(*this, blend); }
void ScaleState::BlendChannels(const ScaleState& from, const ScaleState& to, const ChannelBlender& b) {
    PosState::BlendChannels(from, to, b);
    b.Apply(m_Scale.x, from.m_Scale.x, to.m_Scale.x, StateChannel::kScaleX);
    b.Apply(m_Scale.y, from.m_Scale.y, to.m_Scale.y, StateChannel::kScaleY);
}

void RectState::Interpolate(const KeyframeBlend& blend) { InterpolateAs<RectState, RotationState>(*this, blend); }
void RectState::BlendChannels(const RectState& from, const RectState& to, const ChannelBlender& b) {
    RotationState::BlendChannels(from, to, b);
    // The edges are independent channels, not a position and a size. If the to-mask holds only the
    // left edge, the right one stays at its from-value and the width changes during the blend;
    // moving the rectangle as a whole takes both bits.
    b.Apply(m_Rect.m_sLeft, from.m_Rect.m_sLeft, to.m_Rect.m_sLeft, StateChannel::kRectLeft);
    b.Apply(m_Rect.m_sRight, from.m_Rect.m_sRight, to.m_Rect.m_sRight, StateChannel::kRectRight);
    b.Apply(m_Rect.m_sTop, from.m_Rect.m_sTop, to.m_Rect.m_sTop, StateChannel::kRectTop);
    b.Apply(m_Rect.m_sBottom, from.m_Rect.m_sBottom, to.m_Rect.m_sBottom, StateChannel::kRectBottom);
}

void ImageState::Interpolate(const KeyframeBlend& blend) { InterpolateAs<ImageState, RectState>(*this, blend); }
void ImageState::BlendChannels(const ImageState& from, const ImageState& to, const ChannelBlender& b) {
    RectState::BlendChannels(from, to, b);
    const Region& f = from.m_TextureRegion;
    const Region& t = to.m_TextureRegion;
    // The channels named for scale drive the right and bottom fields, and those named for offset
    // drive left and top. The fields are blended as they stand, with no conversion to a scale.
    b.Apply(m_TextureRegion.m_fRight, f.m_fRight, t.m_fRight, StateChannel::kUScale);
    b.Apply(m_TextureRegion.m_fBottom, f.m_fBottom, t.m_fBottom, StateChannel::kVScale);
    b.Apply(m_TextureRegion.m_fLeft, f.m_fLeft, t.m_fLeft, StateChannel::kUOffset);
    b.Apply(m_TextureRegion.m_fTop, f.m_fTop, t.m_fTop, StateChannel::kVOffset);
    // The flags follow the from-state whatever the masks say.
    m_bFlipX = from.m_bFlipX;
    // A bool has nothing between its two values. These are also written when the override mask is
    // full, because they do not pass through Apply; a flip set only in the to-state has no effect
    // on this blend.
    m_bFlipY = from.m_bFlipY;
    m_bActualSize = from.m_bActualSize;
    BlendColorsAndShadow(*this, from, to, b);
}

void RectShapeState::Interpolate(const KeyframeBlend& blend) {
    InterpolateAs<RectShapeState, RectState>(*this, blend);
}
void RectShapeState::BlendChannels(const RectShapeState& from, const RectShapeState& to, const ChannelBlender& b) {
    RectState::BlendChannels(from, to, b);
    b.Apply(m_ucOutlineWeight, from.m_ucOutlineWeight, to.m_ucOutlineWeight, StateChannel::kOutlineWeight);
    b.Apply(m_OutlineColor, from.m_OutlineColor, to.m_OutlineColor, StateChannel::kOutlineColor);
    BlendColorsAndShadow(*this, from, to, b);
}

// --- the local transform ----------------------------------------------------------

namespace {

// Rounds half away from zero to a 16-bit coordinate (wrapping).
int16_t Round(float v) { return static_cast<int16_t>(TruncateToInt(v > 0.0f ? v + 0.5f : v - 0.5f)); }

void RotateAbout(Vector2D<short>& point, Vector2D<short> origin, float degrees) {
    // Returning early for no rotation leaves the point exactly as it is and spares the sine and
    // cosine.
    if (degrees == 0.0f) return;
    // The factor is pi / 180.
    const float radians = degrees * 0.017453292f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Both distances are taken before point.x is written, as the new y needs the old x too.
    const float dx = static_cast<float>(point.x - origin.x);
    const float dy = static_cast<float>(point.y - origin.y);
    // Only the turned distance is rounded, then the whole-number origin is added. For origin (10,
    // 10), point (20, 10) and 90 degrees, the distance (10, 0) becomes (0, 10) and the point ends
    // at (10, 20).
    point.x = static_cast<int16_t>(origin.x + Round(c * dx - s * dy));
    point.y = static_cast<int16_t>(origin.y + Round(s * dx + c * dy));
}

// Takes int so that FromParent can pass a negated short: -(-32768) does not fit in 16 bits. The
// sums themselves are cut to 16 bits.
void Offset(Vector2D<short>& point, int x, int y) {
    point.x = static_cast<int16_t>(point.x + x);
    point.y = static_cast<int16_t>(point.y + y);
}

int16_t Unscale(int16_t v, float scale) {
    // A scale this close to zero has no usable inverse, so the coordinate becomes 0 and the
    // division is avoided. Testing the magnitude lets negative scales through.
    if (std::fabs(scale) < std::numeric_limits<float>::epsilon()) return 0;
    return static_cast<int16_t>(TruncateToInt(static_cast<float>(v) / scale));
}

}  // namespace

void RotationState::ToParent(Vector2D<short>& point) const { RotateAbout(point, m_Origin, m_fRotation); }
// The origin is the fixed point of the rotation, so turning by the opposite angle about the same
// origin leads back, apart from rounding to whole coordinates.
void RotationState::FromParent(Vector2D<short>& point) const { RotateAbout(point, m_Origin, -m_fRotation); }

void PosState::ToParent(Vector2D<short>& point) const {
    // Rotation comes before the move because m_Origin is in the state's own coordinates. With
    // origin (10, 10), 90 degrees and position (100, 50), the point (20, 10) turns to (10, 20) and
    // lands at (110, 70).
    RotationState::ToParent(point);
    Offset(point, m_Position.x, m_Position.y);
}

void PosState::FromParent(Vector2D<short>& point) const {
    // The move is undone first: (110, 70) goes back to (10, 20), and the reverse turn gives (20,
    // 10). Swapping the two steps would turn the point about the wrong place.
    Offset(point, -m_Position.x, -m_Position.y);
    RotationState::FromParent(point);
}

void ScaleState::ToParent(Vector2D<short>& point) const {
    // Scaling happens first and about (0, 0), so the rotation origin and the position are not
    // scaled. The product is truncated, not rounded: 5 at scale 1.5 is 7.5 and becomes 7.
    point.x = static_cast<int16_t>(TruncateToInt(static_cast<float>(point.x) * m_Scale.x));
    point.y = static_cast<int16_t>(TruncateToInt(static_cast<float>(point.y) * m_Scale.y));
    PosState::ToParent(point);
}

void ScaleState::FromParent(Vector2D<short>& point) const {
    // The scale was applied first and is therefore undone last. Truncation on both ways can cost a
    // unit: the 7 that came from 5 at scale 1.5 returns as 4.
    PosState::FromParent(point);
    point.x = Unscale(point.x, m_Scale.x);
    point.y = Unscale(point.y, m_Scale.y);
}

void RectState::ToParent(Vector2D<short>& point) const {
    // The rotation origin counts from the rectangle's top-left corner, as that corner is added
    // afterwards. The right and bottom edges play no part, so points outside the rectangle are
    // mapped as well.
    RotationState::ToParent(point);
    Offset(point, m_Rect.m_sLeft, m_Rect.m_sTop);
}

void RectState::FromParent(Vector2D<short>& point) const {
    // Must stay the mirror of ToParent: take off the corner, then turn back.
    Offset(point, -m_Rect.m_sLeft, -m_Rect.m_sTop);
    RotationState::FromParent(point);
}

}  // namespace quarn
