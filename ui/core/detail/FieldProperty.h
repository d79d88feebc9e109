#pragma once
// Declarations over plain fields: most properties of the framework's classes
// read and write one field of the object. FieldProperty boxes the field in a
// new typed value on get and stores a value of the field's type on set (the
// type's unset value when the value is missing or of another type);
// ObjectFieldProperty does the same for a pointer field offered as an
// EngineObject*. A declaration made read-only has no setter; one may carry a
// validator.
#include <cstdint>
#include <limits>

#include "ui/core/detail/Object.h"
#include "ui/core/detail/Property.h"
#include "ui/core/detail/Values.h"

namespace quarn {

// The value a setter stores when it receives no value.
template <class V>
inline V UnsetValue() {
    return V();
}
template <>
inline int UnsetValue<int>() {
    return kUndefinedInt;
}
template <>
inline float UnsetValue<float>() {
    return UndefinedFloat();
}
template <>
inline ScreenColor UnsetValue<ScreenColor>() {
    return ScreenColor(0xFFFFFFFFu);
}
template <>
inline Vector2D<short> UnsetValue<Vector2D<short>>() {
    return Vector2D<short>{-32768, -32768};
}
template <>
inline Vector2D<float> UnsetValue<Vector2D<float>>() {
    return Vector2D<float>{UndefinedFloat(), UndefinedFloat()};
}
template <>
inline Region UnsetValue<Region>() {
    return Region{UndefinedFloat(), UndefinedFloat(), UndefinedFloat(), UndefinedFloat()};
}
template <>
inline BlendingMode UnsetValue<BlendingMode>() {
    return static_cast<BlendingMode>(27);
}
template <>
inline AddressingMode UnsetValue<AddressingMode>() {
    return static_cast<AddressingMode>(4);
}
template <>
inline InputType UnsetValue<InputType>() {
    return InputType(8);
}
template <>
inline Orientation::Type UnsetValue<Orientation::Type>() {
    return static_cast<Orientation::Type>(2);
}
template <>
inline HeaderFooterPosition::Type UnsetValue<HeaderFooterPosition::Type>() {
    return static_cast<HeaderFooterPosition::Type>(2);
}
template <>
inline Order::Type UnsetValue<Order::Type>() {
    return static_cast<Order::Type>(2);
}

// Validator over the object: (object, proposed value, fix flag, fallback,
// message sink) -> kValid, kInvalid or kAdjusted.
template <class C>
using FieldValidator = int (*)(C* object, AnonymousType* value, uint8_t fix, AnonymousType* fallback,
                               String* messageSink);

template <class C, class V>
class FieldProperty final : public Property {
public:
    constexpr FieldProperty(uint32_t id, uint32_t flags, V C::*field, bool readOnly = false,
                            FieldValidator<C> validator = nullptr)
        : m_uiId(id), m_uiFlags(flags), m_pField(field), m_bReadOnly(readOnly), m_pfnValidator(validator) {}

    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return m_uiFlags; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        if (C* target = Target(object)) Store(target, value);
    }
    void SetOnHolder(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        Store(static_cast<C*>(object), value);
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = Target(object);
        return target ? RefPtr<AnonymousType>(new SpecificType<V>(target->*m_pField)) : RefPtr<AnonymousType>();
    }
    int Validate(EngineObject* object, AnonymousType* value, AnonymousType*, uint8_t fix, AnonymousType* fallback,
                 String* messageSink) const override {
        C* target = Target(object);
        return target && m_pfnValidator ? m_pfnValidator(target, value, fix, fallback, messageSink) : kValid;
    }
    uint32_t GetCapabilities() const override {
        return kHasGetter | (m_bReadOnly ? 0u : kHasSetter) | (m_pfnValidator ? kHasValidator : 0u);
    }

private:
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }
    void Store(C* target, AnonymousType* value) const {
        if (m_bReadOnly) return;
        const SpecificType<V>* typed = TypeCast<V>(value);
        target->*m_pField = typed ? typed->m_Value : UnsetValue<V>();
    }

    uint32_t m_uiId;
    uint32_t m_uiFlags;
    V C::*m_pField;
    bool m_bReadOnly;
    FieldValidator<C> m_pfnValidator;
};

// A pointer field of class P* offered as an EngineObject*; a set of an object
// of another class stores none.
template <class C, class P>
class ObjectFieldProperty final : public Property {
public:
    constexpr ObjectFieldProperty(uint32_t id, uint32_t flags, P* C::*field) : m_uiId(id), m_uiFlags(flags), m_pField(field) {}

    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return m_uiFlags; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        C* target = Target(object);
        if (!target) return;
        EngineObject* given = GetEngineObjectValue(value);
        target->*m_pField = given ? static_cast<P*>(given->CastTo(&P::s_TypeInfo)) : nullptr;
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = Target(object);
        return target ? RefPtr<AnonymousType>(new SpecificType<EngineObject*>(target->*m_pField))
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
    uint32_t m_uiFlags;
    P* C::*m_pField;
};

// A value kept in some bits of an integer field (the flags byte, the
// alignment word).
template <class C, class V, class W>
class BitsProperty final : public Property {
public:
    constexpr BitsProperty(uint32_t id, W C::*field, uint32_t shift, uint32_t mask)
        : m_uiId(id), m_pField(field), m_uiShift(shift), m_uiMask(mask) {}
    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return 0; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        C* target = Target(object);
        if (!target) return;
        const SpecificType<V>* typed = TypeCast<V>(value);
        const uint32_t bits = typed ? static_cast<uint32_t>(typed->m_Value) & m_uiMask : 0u;
        W& field = target->*m_pField;
        field = static_cast<W>((field & ~(m_uiMask << m_uiShift)) | (bits << m_uiShift));
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = Target(object);
        if (!target) return nullptr;
        const uint32_t bits = (static_cast<uint32_t>(target->*m_pField) >> m_uiShift) & m_uiMask;
        return new SpecificType<V>(static_cast<V>(bits));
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
    W C::*m_pField;
    uint32_t m_uiShift;
    uint32_t m_uiMask;
};

}  // namespace quarn
