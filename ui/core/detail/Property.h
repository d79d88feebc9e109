#pragma once
// Properties: each class that declares properties has one static property
// set, a table from property id to a declaration that gets, sets and checks
// the property on an object of the class. A set may delegate the ids it does
// not declare to another object (an element's widget, a widget's state).
#include <cstdint>
#include <vector>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Object.h"
#include "ui/core/detail/PropertyId.h"
#include "ui/core/detail/RefCounted.h"
#include "ui/core/detail/String.h"
#include "ui/core/detail/Values.h"

namespace quarn {

// Addresses one property: its id, one component of it (-1: the whole value)
// and a qualifier that selects a variant of it. The qualifier is not counted
// by the key; a void one becomes the id's default qualifier.
class PropertyKey {
public:
    PropertyKey(int32_t id, int32_t component, AnonymousType* qualifier = nullptr, uint8_t flag = 0);
    explicit PropertyKey(int32_t id, AnonymousType* qualifier = nullptr, uint8_t flag = 0);

    AnonymousType* m_pQualifier;
    int32_t m_iId;
    int32_t m_iComponent;
    uint8_t m_ucFlag;  // 1 in the copy HasProperty makes; read by no set
};

// Result codes of validation.
enum ValidationResult : int { kValid = 0, kInvalid = 1, kAdjusted = 2 };

// Capabilities of a declaration.
enum PropertyCapability : uint32_t { kHasGetter = 1, kHasSetter = 2, kHasValidator = 4 };

class Property {
public:
    virtual ~Property() = default;
    virtual uint32_t GetId() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual void Set(EngineObject* object, AnonymousType* value, AnonymousType* qualifier) const = 0;
    // Set on an object of a class whose own set holds this declaration. Every
    // framework class has a single base, so the declaring class is then on
    // the object's chain of first bases and the class test of Set is known to
    // pass: a declaration may skip it here.
    virtual void SetOnHolder(EngineObject* object, AnonymousType* value, AnonymousType* qualifier) const {
        Set(object, value, qualifier);
    }
    virtual RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType* qualifier) const = 0;
    virtual int Validate(EngineObject* object, AnonymousType* value, AnonymousType* qualifier, uint8_t fix,
                         AnonymousType* fallback, String* messageSink) const = 0;
    virtual uint32_t GetCapabilities() const = 0;
};

// A declaration over member operations of class C, each of which may be
// absent: without a setter Set does nothing, without a getter Get answers
// null, without a validator Validate answers valid.
template <class C>
class TypedProperty final : public Property {
public:
    using Getter = RefPtr<AnonymousType> (C::*)(AnonymousType* qualifier);
    using Setter = void (C::*)(AnonymousType* value, AnonymousType* qualifier);
    using Validator = int (C::*)(AnonymousType* value, AnonymousType* qualifier, uint8_t fix, AnonymousType* fallback,
                                 String* messageSink);

    constexpr TypedProperty(uint32_t id = 0, uint32_t flags = 0, Getter getter = nullptr, Setter setter = nullptr,
                            Validator validator = nullptr)
        : m_uiId(id), m_uiFlags(flags), m_pfnGetter(getter), m_pfnSetter(setter), m_pfnValidator(validator) {}

    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return m_uiFlags; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType* qualifier) const override {
        if (C* target = Target(object); target && m_pfnSetter) (target->*m_pfnSetter)(value, qualifier);
    }
    void SetOnHolder(EngineObject* object, AnonymousType* value, AnonymousType* qualifier) const override {
        if (m_pfnSetter) (static_cast<C*>(object)->*m_pfnSetter)(value, qualifier);
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType* qualifier) const override {
        C* target = Target(object);
        return target && m_pfnGetter ? (target->*m_pfnGetter)(qualifier) : RefPtr<AnonymousType>();
    }
    int Validate(EngineObject* object, AnonymousType* value, AnonymousType* qualifier, uint8_t fix,
                 AnonymousType* fallback, String* messageSink) const override {
        C* target = Target(object);
        return target && m_pfnValidator ? (target->*m_pfnValidator)(value, qualifier, fix, fallback, messageSink)
                                        : kValid;
    }
    uint32_t GetCapabilities() const override {
        return (m_pfnGetter ? kHasGetter : 0u) | (m_pfnSetter ? kHasSetter : 0u) |
               (m_pfnValidator ? kHasValidator : 0u);
    }

    uint32_t m_uiId;
    uint32_t m_uiFlags;
    Getter m_pfnGetter;
    Setter m_pfnSetter;
    Validator m_pfnValidator;

private:
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }
};

// Hooks of a set: the object that holds what the set does not declare; the
// notice after a delegated set or reset; the override status after a
// delegated override query.
using DelegateHook = EngineObject* (*)(EngineObject* object);
using ChangeHook = void (*)(EngineObject* object, const PropertyKey& key, int changeCode);
using OverrideQueryHook = int (*)(EngineObject* object, const PropertyKey& key);

// Change codes: the framework's own sets pass 0, a reset passes 5.
constexpr int kChangeCodeReset = 5;

class PropertySet {
public:
    PropertySet(DelegateHook delegate = nullptr, ChangeHook change = nullptr, OverrideQueryHook query = nullptr)
        : m_pfnDelegate(delegate), m_pfnChange(change), m_pfnOverrideQuery(query) {}
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;
    virtual ~PropertySet() = default;

    virtual uint32_t GetCount() const = 0;
    virtual uint32_t GetFlag0Count() const = 0;
    virtual uint32_t GetFlag1Count() const = 0;
    // 0 not handled, 1 set (or the delegate's answer).
    virtual int Set(const PropertyKey& key, AnonymousType* value, int changeCode, EngineObject* object) = 0;
    virtual RefPtr<AnonymousType> Get(const PropertyKey& key, EngineObject* object) = 0;
    virtual int Validate(const PropertyKey& key, AnonymousType* value, uint8_t fix, AnonymousType* fallback,
                         String* messageSink, EngineObject* object) = 0;
    // 0 when this set declares the id, else 1.
    virtual int Reset(const PropertyKey& key, EngineObject* object) = 0;
    virtual int GetOverride(const PropertyKey& key, int* status, EngineObject* object) = 0;
    virtual const Property* Find(const PropertyKey& key) const = 0;
    virtual void CopyFrom(const PropertySet& other) = 0;
    // The smallest declared id above the given one, 94 when none.
    virtual int32_t NextId(int32_t id) const = 0;

    // Once, at engine construction after InitTypeTable: every set below
    // EngineObject takes in the declarations and hooks of its base's set.
    static void InheritBaseSets();

    // Find and Set as the set answers them, with a map set's look-up and
    // whole-value write in line: the hot property writes skip two virtual calls.
    const Property* Declared(const PropertyKey& key) const {
        if (!m_ppSlots) return Find(key);
        return key.m_iId >= 1 && key.m_iId < kPropertyIdCount ? m_ppSlots[key.m_iId] : nullptr;
    }
    // The declaration that Write and WriteOnHolder hand a key's write to in
    // line, or null when the write goes to Set.
    const Property* InlineDeclaration(const PropertyKey& key) const {
        return m_ppSlots && key.m_iComponent == -1 ? Declared(key) : nullptr;
    }
    int Write(const PropertyKey& key, AnonymousType* value, int changeCode, EngineObject* object) {
        if (const Property* declaration = InlineDeclaration(key)) {
            declaration->Set(object, value, key.m_pQualifier);
            return 1;
        }
        return Set(key, value, changeCode, object);
    }

    // Write on the object whose own set this is (its class's set, never a
    // group's set of its members' declarations): the same write, with the
    // declaration's class test known to pass.
    int WriteOnHolder(const PropertyKey& key, AnonymousType* value, int changeCode, EngineObject* object) {
        if (const Property* declaration = InlineDeclaration(key)) {
            declaration->SetOnHolder(object, value, key.m_pQualifier);
            return 1;
        }
        return Set(key, value, changeCode, object);
    }

    DelegateHook m_pfnDelegate;
    ChangeHook m_pfnChange;
    OverrideQueryHook m_pfnOverrideQuery;

protected:
    // A map set's declarations by id, whose Find and Set (both final) answer
    // exactly what Declared and Write do in line; null for every other set.
    const Property* const* m_ppSlots = nullptr;
};

// The object's set when its class does not declare the key and the set hands
// such keys on through `hook`; else null. A class whose hook answers one of
// its own fields writes through that delegate itself, as the set would,
// without calling the hook and its type test.
inline PropertySet* DelegatingSet(const EngineObject& object, DelegateHook hook, const PropertyKey& key) {
    PropertySet* set = object.GetPropertySet();
    return set->m_pfnDelegate == hook && !set->Declared(key) ? set : nullptr;
}

class MapPropertySet : public PropertySet {
public:
    MapPropertySet() {
        m_ppSlots = m_apSlots;
        Clear();
    }
    template <class C>
    MapPropertySet(const TypedProperty<C>* declarations, uint32_t count, DelegateHook delegate = nullptr,
                   ChangeHook change = nullptr, OverrideQueryHook query = nullptr)
        : PropertySet(delegate, change, query) {
        m_ppSlots = m_apSlots;
        Clear();
        for (uint32_t i = 0; i < count; ++i)
            if (declarations[i].GetId() != 0) AddProperty(&declarations[i]);
    }

    // From declarations of any kind, in order; null entries are skipped.
    MapPropertySet(const Property* const* declarations, uint32_t count, DelegateHook delegate = nullptr,
                   ChangeHook change = nullptr, OverrideQueryHook query = nullptr)
        : PropertySet(delegate, change, query) {
        m_ppSlots = m_apSlots;
        Clear();
        for (uint32_t i = 0; i < count; ++i)
            if (declarations[i] && declarations[i]->GetId() != 0) AddProperty(declarations[i]);
    }

    uint32_t GetCount() const override { return m_ucCount; }
    uint32_t GetFlag0Count() const override { return m_ucFlag0Count; }
    uint32_t GetFlag1Count() const override { return m_ucFlag1Count; }
    // Final, as Write does its work in line.
    int Set(const PropertyKey& key, AnonymousType* value, int changeCode, EngineObject* object) final;
    RefPtr<AnonymousType> Get(const PropertyKey& key, EngineObject* object) override;
    int Validate(const PropertyKey& key, AnonymousType* value, uint8_t fix, AnonymousType* fallback,
                 String* messageSink, EngineObject* object) override;
    int Reset(const PropertyKey& key, EngineObject* object) override;
    int GetOverride(const PropertyKey& key, int* status, EngineObject* object) override;
    // Final: the set's own operations (and Declared) look ids up without a virtual call.
    const Property* Find(const PropertyKey& key) const final {
        return key.m_iId >= 1 && key.m_iId < kPropertyIdCount ? m_apSlots[key.m_iId] : nullptr;
    }
    // Adds the other set's declarations for ids this set does not hold yet.
    void CopyFrom(const PropertySet& other) override;
    int32_t NextId(int32_t id) const override;

    // Declarations with an id outside 1 to 93 are refused.
    void AddProperty(const Property* declaration);
    void RemoveProperty(int32_t id);
    void Clear();
    // Removes every declaration whose id the other set does not find.
    void RetainCommon(const PropertySet& other);
    // Adds every declaration of the other set whose id this set lacks.
    void Merge(const PropertySet& other);
    const Property* GetSlot(int32_t id) const { return id >= 0 && id < kPropertyIdCount ? m_apSlots[id] : nullptr; }

private:
    const Property* m_apSlots[kPropertyIdCount];
    uint8_t m_ucCount;
    uint8_t m_ucFlag0Count;
    uint8_t m_ucFlag1Count;
};

// The set that holds nothing.
class EmptyPropertySet final : public PropertySet {
public:
    uint32_t GetCount() const override { return 0; }
    uint32_t GetFlag0Count() const override { return 0; }
    uint32_t GetFlag1Count() const override { return 0; }
    int Set(const PropertyKey&, AnonymousType*, int, EngineObject*) override { return 0; }
    RefPtr<AnonymousType> Get(const PropertyKey&, EngineObject*) override { return nullptr; }
    int Validate(const PropertyKey&, AnonymousType*, uint8_t, AnonymousType*, String*, EngineObject*) override {
        return 0;
    }
    int Reset(const PropertyKey&, EngineObject*) override { return 0; }
    int GetOverride(const PropertyKey&, int* status, EngineObject*) override {
        if (status) *status = 0;
        return 0;
    }
    const Property* Find(const PropertyKey&) const override { return nullptr; }
    void CopyFrom(const PropertySet&) override {}
    int32_t NextId(int32_t) const override { return kPropertyIdCount; }
};

// The shared empty set of EngineObject and of every class without a set.
EmptyPropertySet& GetEmptyPropertySet();

// Snapshots of an object's properties.
struct PropertyValue {
    int32_t m_iId;
    RefPtr<AnonymousType> m_Value;
};
using PropertyValueList = std::vector<PropertyValue, Allocator<PropertyValue>>;

// Appends {id, value} for every id of the object's set; answers the set's count.
uint32_t CaptureProperties(PropertyValueList& list, EngineObject& object);
// SetProperty of every entry, in list order, change code 0.
void ApplyProperties(const PropertyValueList& list, EngineObject& object);
bool HasPropertyValue(const PropertyValueList& list, int32_t id);

// Iterates the declared ids of a set in increasing order.
class PropertySetIterator {
public:
    explicit PropertySetIterator(const PropertySet* set) : m_pSet(set), m_iId(set ? set->NextId(0) : 94) {}
    bool IsDone() const { return m_iId >= kPropertyIdCount; }
    void Next() { m_iId = m_pSet->NextId(m_iId); }
    int32_t GetId() const { return m_iId; }
    const Property* operator*() const;

private:
    const PropertySet* m_pSet;
    int32_t m_iId;
};

}  // namespace quarn
