/*
 * Supplies the property tables, accessors and hooks behind the test classes. A class that declares
 * properties hands out a MapPropertySet over a static table of TypedProperty rows, whose member
 * pointers lead to getters that wrap a field in a new SpecificType and setters that unwrap one
 * into the field. The Holder set also carries three hooks, which find the delegate, record a
 * change and answer an override query. The notice list and the default override answer are static,
 * so what one test leaves in them is still there for the next in the same process.
 */
#include "tests/ui/core/ProbeKit.h"

#include <algorithm>

namespace probekit {

using quarn::PropertyId;
using quarn::SpecificType;
using quarn::TypedProperty;

QUARN_DEFINE_TYPE_INFO(Shape, quarn::UserData)
quarn::MemoryPool<Shape> Shape::s_Pool(1, 0, nullptr);

namespace {
const TypedProperty<Shape> g_aShapeProperties[] = {
    TypedProperty<Shape>(),
    TypedProperty<Shape>(PropertyId::POSITION, 3, &Shape::GetPosition, &Shape::SetPosition),
    TypedProperty<Shape>(PropertyId::UNIFORM_COLOR, 3, &Shape::GetColor, &Shape::SetColor),
    TypedProperty<Shape>(PropertyId::TEXTURE_REGION, 1, &Shape::GetRegion, &Shape::SetRegion),
    TypedProperty<Shape>(PropertyId::ENABLED, 0, &Shape::GetEnabled, &Shape::SetEnabled),
    TypedProperty<Shape>(PropertyId::BLENDING_MODE, 1, &Shape::GetBlending, &Shape::SetBlending),
    TypedProperty<Shape>(PropertyId::RANGE_MAX, 0, &Shape::GetRangeMax, &Shape::SetRangeMax, &Shape::ValidateRangeMax),
};
// The count is written by hand and includes the default-constructed first row: one plus six
// properties gives 7. A row added to the table needs the count raised with it.
quarn::MapPropertySet g_ShapeSet(g_aShapeProperties, 7);
}  // namespace

quarn::PropertySet* Shape::ObjectTypeInfo::GetPropertySet() const { return &g_ShapeSet; }

RefPtr<AnonymousType> Shape::GetPosition(AnonymousType*) {
    return new SpecificType<quarn::Vector2D<short>>(m_Position);
}
// A null value, or one without a payload, stores {-32768, -32768} rather than the initial {0, 0},
// so a reset shape can be told from an untouched one. The payload is cast without a type check:
// the caller must pass a Vector2D<short> value.
void Shape::SetPosition(AnonymousType* value, AnonymousType*) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    m_Position = p ? *static_cast<const quarn::Vector2D<short>*>(p) : quarn::Vector2D<short>{-32768, -32768};
}
RefPtr<AnonymousType> Shape::GetColor(AnonymousType*) { return new SpecificType<quarn::ScreenColor>(m_Color); }
void Shape::SetColor(AnonymousType* value, AnonymousType*) { m_Color = *quarn::GetScreenColorValue(value); }
RefPtr<AnonymousType> Shape::GetRegion(AnonymousType*) { return new SpecificType<quarn::Region>(m_Region); }
void Shape::SetRegion(AnonymousType* value, AnonymousType*) { m_Region = *quarn::GetRegionValue(value); }
RefPtr<AnonymousType> Shape::GetEnabled(AnonymousType*) { return new SpecificType<bool>(m_bEnabled); }
// Without a payload the flag becomes false, although a new shape starts with true.
void Shape::SetEnabled(AnonymousType* value, AnonymousType*) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    m_bEnabled = p ? *static_cast<const bool*>(p) : false;
}
RefPtr<AnonymousType> Shape::GetBlending(AnonymousType*) {
    return new SpecificType<quarn::BlendingMode>(static_cast<quarn::BlendingMode>(m_iBlending));
}
// A missing payload stores 27, which differs from the initial 0. The payload is otherwise read as
// an int32_t, the type of the field.
void Shape::SetBlending(AnonymousType* value, AnonymousType*) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    m_iBlending = p ? *static_cast<const int32_t*>(p) : 27;
}
RefPtr<AnonymousType> Shape::GetRangeMax(AnonymousType*) { return new SpecificType<int>(m_iRangeMax); }
void Shape::SetRangeMax(AnonymousType* value, AnonymousType*) { m_iRangeMax = *quarn::GetIntValue(value); }
// An out-of-range value answers kInvalid even after it was fixed. With the fix flag, 150 becomes
// 100 inside the caller's value object and the result is still kInvalid; m_iRangeMax is not
// touched here.
int Shape::ValidateRangeMax(AnonymousType* value, AnonymousType*, uint8_t fix, AnonymousType*, quarn::String* sink) {
    const int32_t v = *quarn::GetIntValue(value);
    if (v >= 0 && v <= 100) return quarn::kValid;
    if (fix && value) {
        const int32_t clamped = std::clamp(v, 0, 100);
        value->SetValue(&clamped);
    }
    if (sink) *sink = "RANGE_MAX out of 0..100";
    return quarn::kInvalid;
}

// --- Holder ---

QUARN_DEFINE_TYPE_INFO(Holder, quarn::UserData)
int Holder::s_iOverrideAnswer = 1;

// The list is built on the first call, so it does not depend on the order in which static objects
// are initialised.
std::vector<Holder::Notice>& Holder::Notices() {
    static std::vector<Notice> s_Notices;
    return s_Notices;
}

namespace {
quarn::EngineObject* HolderDelegate(quarn::EngineObject* object) {
    auto* holder = static_cast<Holder*>(object->CastTo(&Holder::s_TypeInfo));
    return holder ? holder->m_pDelegate : nullptr;
}
// The notice keeps a bare object pointer and can outlive the object, so compare it but do not
// follow it after a delete.
void HolderChange(quarn::EngineObject* object, const quarn::PropertyKey& key, int code) {
    Holder::Notices().push_back({object, key.m_iId, code});
}
// A holder's nonzero answer wins; 0 means unset and falls through to the static, as does an object
// that does not cast to Holder. A holder can therefore answer 0 only while the static is 0 too.
int HolderOverride(quarn::EngineObject* object, const quarn::PropertyKey&) {
    auto* holder = static_cast<Holder*>(object->CastTo(&Holder::s_TypeInfo));
    return holder && holder->m_iOverrideAnswer ? holder->m_iOverrideAnswer : Holder::s_iOverrideAnswer;
}

const TypedProperty<Holder> g_aHolderProperties[] = {
    TypedProperty<Holder>(),
    TypedProperty<Holder>(PropertyId::FRAME_RATE, 1, &Holder::GetFrameRate, &Holder::SetFrameRate),
};
quarn::MapPropertySet g_HolderSet(g_aHolderProperties, 2, &HolderDelegate, &HolderChange, &HolderOverride);
}  // namespace

quarn::PropertySet* Holder::ObjectTypeInfo::GetPropertySet() const { return &g_HolderSet; }
RefPtr<AnonymousType> Holder::GetFrameRate(AnonymousType*) { return new SpecificType<int>(m_iFrameRate); }
void Holder::SetFrameRate(AnonymousType* value, AnonymousType*) { m_iFrameRate = *quarn::GetIntValue(value); }

QUARN_DEFINE_TYPE_INFO(SubHolder, Holder)
QUARN_DEFINE_TYPE_INFO(Plain, quarn::UserData)
QUARN_DEFINE_TYPE_INFO(Keyframe, quarn::UserData)
QUARN_DEFINE_TYPE_INFO(KeyframeChild, Keyframe)

}  // namespace probekit
