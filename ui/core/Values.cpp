/*
 * Implements the boxed property values: the per-type records and pools behind them, a group that
 * holds several values at once, and the readers that turn a box back into plain data. A reader
 * asks the box for its value pointer and, on null, answers the address of a shared undefined
 * constant, or null for objects, so callers need no separate missing case. A group gives a value
 * pointer only when it has a single member, so reading a mixed group takes that same undefined
 * path.
 */
#include "ui/core/detail/Values.h"

#include <cfloat>
#include <cstring>

#include "ui/core/detail/Visitor.h"

namespace quarn {

bool Region::operator==(const Region& o) const {
    // The tolerance is absolute, so it matters only near zero: once both values are 1 or more,
    // neighbouring floats lie at least FLT_EPSILON apart and only equal ones pass. A NaN edge
    // fails both comparisons, which makes such a region unequal even to itself.
    auto close = [](float a, float b) { return a - b < FLT_EPSILON && b - a < FLT_EPSILON; };
    return close(m_fLeft, o.m_fLeft) && close(m_fTop, o.m_fTop) && close(m_fRight, o.m_fRight) &&
           close(m_fBottom, o.m_fBottom);
}

void StringResourceExternalId::Accept(Visitor& visitor) { visitor.Visit(*this); }

Rect Quad::GetBounds() const {
    // Seeded from the first point, not from zero, or the origin would leak into the bounds: x
    // values 5, 9, 9, 5 give left 5 and right 9, while a zero start would leave left at 0.
    Rect r{m_aPoints[0].x, m_aPoints[0].x, m_aPoints[0].y, m_aPoints[0].y};
    for (const auto& p : m_aPoints) {
        if (p.x < r.m_sLeft) r.m_sLeft = p.x;
        if (p.x > r.m_sRight) r.m_sRight = p.x;
        if (p.y < r.m_sTop) r.m_sTop = p.y;
        if (p.y > r.m_sBottom) r.m_sBottom = p.y;
    }
    return r;
}

// --- type records and pools ------------------------------------------------

QUARN_DEFINE_ROOT_TYPE_INFO(AnonymousType)

template <class T>
TypeInfo::BaseCell SpecificType<T>::s_aBases[1] = {{&AnonymousType::StaticTypeInfo, nullptr}};
template <class T>
TypeInfo* SpecificType<T>::s_aSiblings[1] = {nullptr};
// Every instance shares one name and stays out of the name map.
template <class T>
TypeInfo::Description SpecificType<T>::ObjectTypeInfo::s_Description = {
    "SpecificType<ClassType>", SpecificType<T>::s_aBases, nullptr, SpecificType<T>::s_aSiblings, 1, 0, 0, 1, 0};
template <class T>
MemoryPool<SpecificType<T>> SpecificType<T>::s_Pool(0, 32, "SpecificType<ClassType> recurrent AllocateChunk");
template <class T>
typename SpecificType<T>::ObjectTypeInfo SpecificType<T>::s_TypeInfo;

// The void case is a full specialisation, so its statics are ordinary definitions that need their
// own arrays and no template header.
static TypeInfo::BaseCell s_aBases_SpecificTypeVoid[1] = {{&AnonymousType::StaticTypeInfo, nullptr}};
static TypeInfo* s_aSiblings_SpecificTypeVoid[1] = {nullptr};
TypeInfo::Description SpecificType<void>::ObjectTypeInfo::s_Description = {
    "SpecificType<void>", s_aBases_SpecificTypeVoid, nullptr, s_aSiblings_SpecificTypeVoid, 1, 0, 0, 0, 0};
MemoryPool<SpecificType<void>> SpecificType<void>::s_Pool(0, 32, "SpecificType<void> recurrent AllocateChunk");
SpecificType<void>::ObjectTypeInfo SpecificType<void>::s_TypeInfo;

// The static members above are templates defined only in this source file, so a new value type
// needs its own line here for other sources to link against them.
template class SpecificType<bool>;
template class SpecificType<int>;
template class SpecificType<unsigned int>;
template class SpecificType<float>;
template class SpecificType<WChar>;
template class SpecificType<String>;
template class SpecificType<WString>;
template class SpecificType<Id>;
template class SpecificType<Rect>;
template class SpecificType<Region>;
template class SpecificType<ScreenColor>;
template class SpecificType<Vector2D<short>>;
template class SpecificType<Vector2D<float>>;
template class SpecificType<InputType>;
template class SpecificType<StringResourceExternalId>;
template class SpecificType<EngineObject*>;
template class SpecificType<BlendingMode>;
template class SpecificType<AddressingMode>;
template class SpecificType<Orientation::Type>;
template class SpecificType<Order::Type>;
template class SpecificType<Interpolation::TType>;
template class SpecificType<HeaderFooterPosition::Type>;
template class SpecificType<text::AlignmentX>;
template class SpecificType<text::AlignmentY>;

QUARN_DEFINE_TYPE_INFO(AnonymousTypeGroup, AnonymousType)
MemoryPool<AnonymousTypeGroup> AnonymousTypeGroup::s_Pool(0, 32, "AnonymousTypeGroup recurrent AllocateChunk");

// --- the group -------------------------------------------------------------

AnonymousType* AnonymousTypeGroup::CastTo(const TypeInfo* type) {
    return type == &s_TypeInfo || type == &AnonymousType::s_TypeInfo ? this : nullptr;
}

// Members are matched by pointer and position, not by value, so two groups are equal only when
// they share the same member objects in the same order.
bool AnonymousTypeGroup::Equals(const AnonymousType* other) const {
    if (!other) return false;
    auto* group = static_cast<const AnonymousTypeGroup*>(other->CastTo(&s_TypeInfo));
    if (!group || group->m_Members.size() != m_Members.size()) return false;
    for (size_t i = 0; i < m_Members.size(); ++i)
        if (m_Members[i].Get() != group->m_Members[i].Get()) return false;
    return true;
}

AnonymousType* AnonymousTypeGroup::Clone() const {
    auto* copy = new AnonymousTypeGroup();
    copy->m_Members.reserve(m_Members.size());
    // Fills the list directly instead of through Add, which keeps count and order and skips the
    // duplicate scan.
    for (const auto& member : m_Members) copy->m_Members.emplace_back(member ? member->Clone() : nullptr);
    return copy;
}

const TypeInfo* AnonymousTypeGroup::GetValueType() const {
    // The first member speaks for the whole group; Add does not require the others to have its
    // type.
    return m_Members.empty() || !m_Members[0] ? nullptr : m_Members[0]->GetValueType();
}

void* AnonymousTypeGroup::GetValuePtr() {
    // With two or more members there is no single answer, so null is given and GetIntValue on a
    // group of 3 and 5 yields the undefined int.
    return m_Members.size() == 1 && m_Members[0] ? m_Members[0]->GetValuePtr() : nullptr;
}

void AnonymousTypeGroup::Add(const RefPtr<AnonymousType>& value) {
    if (!value) return;
    // A linear scan keeps the first of any equal values, so adding 3 twice leaves one member and
    // the group still reads as 3.
    for (const auto& member : m_Members)
        if (value->Equals(member.Get())) return;
    m_Members.push_back(value);
}

// --- readers ---------------------------------------------------------------

float UndefinedFloat() {
    float f;
    // Copies the bit pattern unchanged; a plain conversion would produce the integer's numeric
    // value instead.
    std::memcpy(&f, &kUndefinedFloatBits, sizeof f);
    return f;
}

namespace {
// These need static lifetime because the readers hand out their addresses.
const int32_t g_iUndefinedInt = kUndefinedInt;
const ScreenColor g_UndefinedColor(0xFFFFFFFFu);
}  // namespace

// The stored type is not checked here, so the caller must know the box holds a 32-bit integer. The
// result points into the box and must not outlive it.
const int32_t* GetIntValue(const AnonymousType* value) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    return p ? static_cast<const int32_t*>(p) : &g_iUndefinedInt;
}

const float* GetFloatValue(const AnonymousType* value) {
    static const float s_fUndefined = UndefinedFloat();
    const void* p = value ? value->GetValuePtr() : nullptr;
    return p ? static_cast<const float*>(p) : &s_fUndefined;
}

const ScreenColor* GetScreenColorValue(const AnonymousType* value) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    return p ? static_cast<const ScreenColor*>(p) : &g_UndefinedColor;
}

const Region* GetRegionValue(const AnonymousType* value) {
    static const Region s_Undefined{UndefinedFloat(), UndefinedFloat(), UndefinedFloat(), UndefinedFloat()};
    const void* p = value ? value->GetValuePtr() : nullptr;
    return p ? static_cast<const Region*>(p) : &s_Undefined;
}

EngineObject* GetEngineObjectValue(const AnonymousType* value) {
    const void* p = value ? value->GetValuePtr() : nullptr;
    // The box stores a pointer, so the value pointer is dereferenced once more; null can mean
    // either no value or a stored null.
    return p ? *static_cast<EngineObject* const*>(p) : nullptr;
}

AnonymousType* GetVoidValue() {
    // Static storage, never pooled; the reference taken here keeps any
    // counted pointer from deleting it.
    static SpecificType<void>* s_pVoid = [] {
        // Raw bytes have no destructor to run at exit, so the value stays usable while other
        // statics are being torn down.
        alignas(SpecificType<void>) static unsigned char s_aStorage[sizeof(SpecificType<void>)];
        auto* value = new (s_aStorage) SpecificType<void>();
        value->AddRef();
        return value;
    }();
    return s_pVoid;
}

}  // namespace quarn
