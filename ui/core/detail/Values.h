#pragma once
// Typed values: small reference-counted objects that carry one value of a
// known type, so that properties can be read, written and compared without
// the caller knowing the type. Every value class has its own recurrent pool.
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/RefCounted.h"
#include "ui/core/detail/String.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

class EngineObject;

// --- value records ---------------------------------------------------------

// Screen rectangle; left, right, top, bottom, as packages store it.
struct Rect {
    int16_t m_sLeft = 0;
    int16_t m_sRight = 0;
    int16_t m_sTop = 0;
    int16_t m_sBottom = 0;
    bool operator==(const Rect&) const = default;
    // Puts each pair of edges in order: left <= right, top <= bottom.
    void Normalize() {
        if (m_sRight < m_sLeft) std::swap(m_sLeft, m_sRight);
        if (m_sBottom < m_sTop) std::swap(m_sTop, m_sBottom);
    }
};

// Texture region in floats: left, top, right, bottom.
struct Region {
    float m_fLeft = 0.0f;
    float m_fTop = 0.0f;
    float m_fRight = 0.0f;
    float m_fBottom = 0.0f;

    float GetWidth() const { return m_fRight - m_fLeft; }
    float GetHeight() const { return m_fBottom - m_fTop; }
    void SetWidth(float width) { m_fRight = m_fLeft + width; }
    void SetHeight(float height) { m_fBottom = m_fTop + height; }
    // Moving the left or top edge keeps the width or height.
    void SetLeft(float left) {
        float width = GetWidth();
        m_fLeft = left;
        m_fRight = left + width;
    }
    void SetTop(float top) {
        float height = GetHeight();
        m_fTop = top;
        m_fBottom = top + height;
    }
    // Each pair of edges closer than the float epsilon.
    bool operator==(const Region& other) const;
};

struct ScreenColor {
    uint32_t m_uiColor = 0;
    constexpr ScreenColor() = default;
    constexpr explicit ScreenColor(uint32_t color) : m_uiColor(color) {}
    bool operator==(const ScreenColor&) const = default;
};

template <class T>
struct Vector2D {
    T x = T();
    T y = T();
    bool operator==(const Vector2D&) const = default;
};

struct InputType {
    uint8_t m_ucValue = 0;
    constexpr InputType() = default;
    constexpr explicit InputType(uint8_t value) : m_ucValue(value) {}
    bool operator==(const InputType&) const = default;
};

class Visitor;

// A reference to a string of a string table: the table's key and the string's id.
struct StringResourceExternalId {
    uint32_t m_uiTableKey = 0;
    uint32_t m_uiStringId = 0;
    // Passes that build a reference themselves visit it through this.
    void Accept(Visitor& visitor);
    bool operator==(const StringResourceExternalId&) const = default;
};

// Four corners, x then y each; the bounds are the least and greatest of them.
struct Quad {
    Vector2D<short> m_aPoints[4];
    Rect GetBounds() const;
};

// Enumerations carried by properties; their values belong to the classes that
// use them and are given where those are defined.
enum BlendingMode : int32_t;
enum AddressingMode : int32_t;
struct Orientation {
    enum Type : int32_t;
};
struct Order {
    enum Type : int32_t;
};
struct Interpolation {
    enum TType : int32_t;
};
struct HeaderFooterPosition {
    enum Type : int32_t;
};
namespace text {
enum AlignmentX : int32_t;
enum AlignmentY : int32_t;
}  // namespace text

// --- the abstract value ----------------------------------------------------

class AnonymousType : public RefCounted {
    QUARN_ROOT_TYPE_INFO(AnonymousType)

public:
    virtual const TypeInfo* GetTypeInfo() const { return &s_TypeInfo; }
    virtual AnonymousType* CastTo(const TypeInfo* type) { return type == &s_TypeInfo ? this : nullptr; }
    virtual const AnonymousType* CastTo(const TypeInfo* type) const {
        return const_cast<AnonymousType*>(this)->CastTo(type);
    }
    virtual bool Equals(const AnonymousType* other) const = 0;
    // A new value of the same class holding a copy, count 0.
    virtual AnonymousType* Clone() const = 0;
    virtual const TypeInfo* GetValueType() const = 0;
    // Address of the carried value, null when there is none.
    virtual void* GetValuePtr() = 0;
    virtual void SetValue(const void* value) = 0;
    virtual bool EqualsValue(const void* value) const = 0;

    const void* GetValuePtr() const { return const_cast<AnonymousType*>(this)->GetValuePtr(); }
};

// Value comparison per type: exact, but regions within the float epsilon.
template <class T>
inline bool ValuesEqual(const T& a, const T& b) {
    return a == b;
}

template <class T>
class SpecificType final : public AnonymousType {
    QUARN_TYPE_INFO_BODY(SpecificType, AnonymousType::ObjectTypeInfo, )

public:
    static MemoryPool<SpecificType> s_Pool;
    QUARN_POOLED_OPERATORS(SpecificType)

    SpecificType() : m_Value() {}
    explicit SpecificType(const T& value) : m_Value(value) {}

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    AnonymousType* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo || type == &AnonymousType::s_TypeInfo ? this : nullptr;
    }
    const AnonymousType* CastTo(const TypeInfo* type) const override {
        return const_cast<SpecificType*>(this)->CastTo(type);
    }
    bool Equals(const AnonymousType* other) const override {
        if (!other) return false;
        const AnonymousType* same = other->CastTo(&s_TypeInfo);
        return same && ValuesEqual(m_Value, static_cast<const SpecificType*>(same)->m_Value);
    }
    AnonymousType* Clone() const override { return new SpecificType(m_Value); }
    const TypeInfo* GetValueType() const override { return &s_TypeInfo; }
    void* GetValuePtr() override { return &m_Value; }
    void SetValue(const void* value) override {
        if (value) m_Value = *static_cast<const T*>(value);
    }
    bool EqualsValue(const void* value) const override {
        return value && ValuesEqual(m_Value, *static_cast<const T*>(value));
    }

    T m_Value;

    static TypeInfo::BaseCell s_aBases[1];
    static TypeInfo* s_aSiblings[1];
};

// The value without payload: equal to any other void value, never to a
// pointed payload.
template <>
class SpecificType<void> final : public AnonymousType {
    QUARN_TYPE_INFO_BODY(SpecificType, AnonymousType::ObjectTypeInfo, )

public:
    static MemoryPool<SpecificType> s_Pool;
    QUARN_POOLED_OPERATORS(SpecificType)

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    AnonymousType* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo || type == &AnonymousType::s_TypeInfo ? this : nullptr;
    }
    const AnonymousType* CastTo(const TypeInfo* type) const override {
        return const_cast<SpecificType*>(this)->CastTo(type);
    }
    bool Equals(const AnonymousType* other) const override { return other && other->CastTo(&s_TypeInfo); }
    AnonymousType* Clone() const override { return new SpecificType(); }
    const TypeInfo* GetValueType() const override { return &s_TypeInfo; }
    void* GetValuePtr() override { return nullptr; }
    void SetValue(const void*) override {}
    bool EqualsValue(const void*) const override { return false; }
};

// The value types of the framework; each instance lives in Values.cpp.
extern template class SpecificType<bool>;
extern template class SpecificType<int>;
extern template class SpecificType<unsigned int>;
extern template class SpecificType<float>;
extern template class SpecificType<WChar>;
extern template class SpecificType<String>;
extern template class SpecificType<WString>;
extern template class SpecificType<Id>;
extern template class SpecificType<Rect>;
extern template class SpecificType<Region>;
extern template class SpecificType<ScreenColor>;
extern template class SpecificType<Vector2D<short>>;
extern template class SpecificType<Vector2D<float>>;
extern template class SpecificType<InputType>;
extern template class SpecificType<StringResourceExternalId>;
extern template class SpecificType<EngineObject*>;
extern template class SpecificType<BlendingMode>;
extern template class SpecificType<AddressingMode>;
extern template class SpecificType<Orientation::Type>;
extern template class SpecificType<Order::Type>;
extern template class SpecificType<Interpolation::TType>;
extern template class SpecificType<HeaderFooterPosition::Type>;
extern template class SpecificType<text::AlignmentX>;
extern template class SpecificType<text::AlignmentY>;

// --- a group of distinct values --------------------------------------------

class AnonymousTypeGroup final : public AnonymousType {
    QUARN_TYPE_INFO(AnonymousTypeGroup, AnonymousType)

public:
    static MemoryPool<AnonymousTypeGroup> s_Pool;
    QUARN_POOLED_OPERATORS(AnonymousTypeGroup)

    AnonymousTypeGroup() = default;
    ~AnonymousTypeGroup() override = default;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    AnonymousType* CastTo(const TypeInfo* type) override;
    const AnonymousType* CastTo(const TypeInfo* type) const override {
        return const_cast<AnonymousTypeGroup*>(this)->CastTo(type);
    }
    // The same member objects in the same order.
    bool Equals(const AnonymousType* other) const override;
    AnonymousType* Clone() const override;
    const TypeInfo* GetValueType() const override;
    void* GetValuePtr() override;
    void SetValue(const void*) override {}
    bool EqualsValue(const void*) const override { return false; }

    // Appends the value unless it equals a member.
    void Add(const RefPtr<AnonymousType>& value);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Members.size()); }
    RefPtr<AnonymousType> GetMember(uint32_t index) const { return m_Members[index]; }

private:
    std::vector<RefPtr<AnonymousType>, Allocator<RefPtr<AnonymousType>>> m_Members;
};

// --- casts and readers -----------------------------------------------------

// The value as SpecificType<T>, or null when it is null or of another class.
template <class T>
inline SpecificType<T>* TypeCast(AnonymousType* value) {
    return value ? static_cast<SpecificType<T>*>(value->CastTo(&SpecificType<T>::s_TypeInfo)) : nullptr;
}
template <class T>
inline const SpecificType<T>* TypeCast(const AnonymousType* value) {
    return value ? static_cast<const SpecificType<T>*>(value->CastTo(&SpecificType<T>::s_TypeInfo)) : nullptr;
}

// Address of the carried value, or of the type's substitute when the value
// carries none (or is null): int 0x80000000, float the NaN 0x7FE00000, colour
// 0xFFFFFFFF, region four NaN.
const int32_t* GetIntValue(const AnonymousType* value);
const float* GetFloatValue(const AnonymousType* value);
const ScreenColor* GetScreenColorValue(const AnonymousType* value);
const Region* GetRegionValue(const AnonymousType* value);
EngineObject* GetEngineObjectValue(const AnonymousType* value);

constexpr int32_t kUndefinedInt = INT32_MIN;
constexpr uint32_t kUndefinedFloatBits = 0x7FE00000u;
float UndefinedFloat();

// A void value that lives for the whole run: the plain qualifier of keys.
AnonymousType* GetVoidValue();

}  // namespace quarn
