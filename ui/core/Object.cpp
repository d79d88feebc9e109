/*
 * Passes property calls on an engine object to the property set its type info hands out, so
 * objects of one type share a set and give themselves along as the last argument. Plain values are
 * wrapped on the stack before a write; typed readers fetch a counted value and check its type
 * before reading the payload. NamedObject supplies its own set with one getter, while EngineObject
 * itself answers with a shared empty one.
 */
#include "ui/core/detail/Object.h"

#include "ui/core/detail/Property.h"

namespace quarn {

QUARN_DEFINE_ROOT_TYPE_INFO(Acceptor)
QUARN_DEFINE_TYPE_INFO(EngineObject, Acceptor)
QUARN_DEFINE_TYPE_INFO(NamedObject, EngineObject)

// --- Acceptor --------------------------------------------------------------

Acceptor::~Acceptor() = default;

// --- EngineObject ----------------------------------------------------------

PropertySet* EngineObject::ObjectTypeInfo::GetPropertySet() const { return &GetEmptyPropertySet(); }

// m_pPropertySet is written from a const method, so it has to stay mutable; a type that replaces
// GetPropertySet gets its own set kept.
PropertySet* EngineObject::ObjectTypeInfo::KeepPropertySet() const {
    m_pPropertySet = GetPropertySet();
    return m_pPropertySet;
}

EngineObject::~EngineObject() = default;

void EngineObject::CopyFrom(const EngineObject&) {}

// The downcast is unchecked: a class derived from EngineObject must have a type info that derives
// from ObjectTypeInfo.
PropertySet* EngineObject::GetPropertySet() const {
    return static_cast<const EngineObject::ObjectTypeInfo*>(GetTypeInfo())->GetPropertySetOnce();
}

int EngineObject::SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode) {
    return GetPropertySet()->Write(key, value, changeCode, this);
}

RefPtr<AnonymousType> EngineObject::GetProperty(const PropertyKey& key) { return GetPropertySet()->Get(key, this); }

// The key is const, so the flag goes on a copy; the answer tells whether a declaration was found,
// and no value is read.
int EngineObject::HasProperty(const PropertyKey& key) {
    PropertyKey copy = key;
    copy.m_ucFlag = 1;
    return GetPropertySet()->Find(copy) ? 1 : 0;
}

int EngineObject::ValidateProperty(const PropertyKey& key, AnonymousType* value, AnonymousType* fallback,
                                   String* messageSink) {
    return GetPropertySet()->Validate(key, value, 1, fallback, messageSink, this);
}

int EngineObject::CheckProperty(const PropertyKey& key, AnonymousType* value) {
    return GetPropertySet()->Validate(key, value, 0, nullptr, nullptr, this);
}

// Status starts at 0 because a set that declares the key itself returns without writing to it.
int EngineObject::GetPropertyOverride(const PropertyKey& key) {
    int status = 0;
    GetPropertySet()->GetOverride(key, &status, this);
    return status;
}

int EngineObject::ResetProperty(const PropertyKey& key) { return GetPropertySet()->Reset(key, this); }

// The wrapper dies with this call, so a setter has to copy the payload and not keep the pointer.
int EngineObject::SetBoolProperty(const PropertyKey& key, bool value, int changeCode) {
    SpecificType<bool> temporary(value);
    temporary.AddRef();  // on the stack: no counted pointer may delete it
    return SetProperty(key, &temporary, changeCode);
}

int EngineObject::SetBlendingModeProperty(const PropertyKey& key, BlendingMode value, int changeCode) {
    SpecificType<BlendingMode> temporary(value);
    temporary.AddRef();
    return SetProperty(key, &temporary, changeCode);
}

int EngineObject::SetWideStringProperty(const PropertyKey& key, const WString& value, int changeCode) {
    SpecificType<WString> temporary(value);
    temporary.AddRef();
    return SetProperty(key, &temporary, changeCode);
}

// The readers answer the default for a value of another type too: its
// payload is not what they would read.
int32_t EngineObject::GetIntProperty(const PropertyKey& key) {
    RefPtr<AnonymousType> value = GetProperty(key);
    const SpecificType<int>* typed = TypeCast<int>(value.Get());
    return typed ? typed->m_Value : kUndefinedInt;
}

BlendingMode EngineObject::GetBlendingModeProperty(const PropertyKey& key) {
    RefPtr<AnonymousType> value = GetProperty(key);
    const SpecificType<BlendingMode>* typed = TypeCast<BlendingMode>(value.Get());
    return typed ? typed->m_Value : static_cast<BlendingMode>(27);
}

bool EngineObject::GetBoolProperty(const PropertyKey& key) {
    RefPtr<AnonymousType> value = GetProperty(key);
    const SpecificType<bool>* typed = TypeCast<bool>(value.Get());
    return typed ? typed->m_Value : false;
}

// --- NamedObject -----------------------------------------------------------

namespace {
// The one declaration of NamedObject: ID, read only.
const TypedProperty<NamedObject> s_aNamedObjectProperties[] = {
    TypedProperty<NamedObject>(),
    TypedProperty<NamedObject>(PropertyId::ID, 0, &NamedObject::GetIdProperty),
};
// Must follow the array, since statics of one file are built in the order they are written; the 2
// has to match the number of rows.
MapPropertySet s_NamedObjectPropertySet(s_aNamedObjectProperties, 2);
}  // namespace

MapPropertySet& NamedObject::PropertySetOfNamedObject() { return s_NamedObjectPropertySet; }
PropertySet* NamedObject::ObjectTypeInfo::GetPropertySet() const { return &s_NamedObjectPropertySet; }

NamedObject::~NamedObject() = default;

// A source that is not a NamedObject leaves m_Id as it was.
void NamedObject::CopyFrom(const EngineObject& source) {
    if (const Acceptor* named = source.CastTo(&NamedObject::s_TypeInfo))
        m_Id = static_cast<const NamedObject*>(named)->m_Id;
}

// Answers a fresh copy, so changing the returned value does not touch m_Id.
RefPtr<AnonymousType> NamedObject::GetIdProperty(AnonymousType*) { return new SpecificType<Id>(m_Id); }

}  // namespace quarn
