#pragma once
// The base chain of framework objects: Acceptor (a run-time type, accepts
// visitors), EngineObject (properties), NamedObject (owner and id). UserData
// (named user-data values) follows in UserData.h.
#include <cstdint>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/RefCounted.h"
#include "ui/core/detail/String.h"
#include "ui/core/detail/TypeInfo.h"
#include "ui/core/detail/Values.h"
#include "ui/core/detail/Visitor.h"

namespace quarn {

class PropertyKey;
class PropertySet;
class MapPropertySet;

class Acceptor {
    QUARN_ROOT_TYPE_INFO(Acceptor)
    QUARN_HOOK_OPERATORS()

public:
    Acceptor() = default;
    Acceptor(const Acceptor&) = default;
    Acceptor& operator=(const Acceptor&) = default;
    virtual const TypeInfo* GetTypeInfo() const { return &s_TypeInfo; }
    // This object when the type is the type of its class or of a class on its
    // primary chain of bases; else null. Final: every property write and
    // blend casts, and a cast the compiler can see costs one virtual call.
    virtual Acceptor* CastTo(const TypeInfo* type) final {
        const TypeInfo* mine = GetTypeInfo();
        return mine && mine->HasOnPrimaryChain(type) ? this : nullptr;
    }
    virtual const Acceptor* CastTo(const TypeInfo* type) const final {
        return const_cast<Acceptor*>(this)->CastTo(type);
    }
    virtual ~Acceptor() = 0;
    virtual void Accept(ConstVisitor& visitor) const = 0;
    virtual void Accept(Visitor& visitor) = 0;
};

class EngineObject : public Acceptor {
    // A class's set is a static of its own: its type asks for it once and keeps
    // it. The kept answer is read in line, as every property write asks for it.
    QUARN_TYPE_INFO_BODY(EngineObject, Acceptor::ObjectTypeInfo, virtual ::quarn::PropertySet* GetPropertySet() const;
                         ::quarn::PropertySet* GetPropertySetOnce() const {
                             return m_pPropertySet ? m_pPropertySet : KeepPropertySet();
                         }
                         ::quarn::PropertySet* KeepPropertySet() const;
                         mutable ::quarn::PropertySet* m_pPropertySet = nullptr;)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    ~EngineObject() override = 0;

    virtual void CopyFrom(const EngineObject& source);
    // The property operations all go to the set GetPropertySet answers.
    virtual int SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode = 0);
    virtual RefPtr<AnonymousType> GetProperty(const PropertyKey& key);
    virtual PropertySet* GetPropertySet() const;
    // 1 when the property exists (groups also answer 2: some members have it).
    virtual int HasProperty(const PropertyKey& key);
    virtual int ValidateProperty(const PropertyKey& key, AnonymousType* value, AnonymousType* fallback,
                                 String* messageSink);
    virtual int CheckProperty(const PropertyKey& key, AnonymousType* value);
    virtual int GetPropertyOverride(const PropertyKey& key);
    virtual int ResetProperty(const PropertyKey& key);

    // Typed shortcuts over SetProperty and GetProperty.
    int SetBoolProperty(const PropertyKey& key, bool value, int changeCode = 0);
    int SetBlendingModeProperty(const PropertyKey& key, BlendingMode value, int changeCode = 0);
    int SetWideStringProperty(const PropertyKey& key, const WString& value, int changeCode = 0);
    // 0x80000000 when there is no value or no payload.
    int32_t GetIntProperty(const PropertyKey& key);
    // 27 when there is none.
    BlendingMode GetBlendingModeProperty(const PropertyKey& key);
    bool GetBoolProperty(const PropertyKey& key);
};

class NamedObject : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(NamedObject, EngineObject)

public:
    NamedObject() = default;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    ~NamedObject() override = 0;
    void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }
    void Accept(Visitor& visitor) override { visitor.Visit(*this); }
    // Copies the id; owner and user data stay.
    void CopyFrom(const EngineObject& source) override;
    virtual NamedObject* GetOwner() const { return m_pOwner; }

    Id GetId() const { return m_Id; }

    // The ID property: a new typed value holding the id.
    RefPtr<AnonymousType> GetIdProperty(AnonymousType* qualifier);
    static MapPropertySet& PropertySetOfNamedObject();

    // Read and written directly by the framework: the owner is a plain back
    // pointer set by the holder that takes the object in.
    NamedObject* m_pOwner = nullptr;
    Id m_Id;
};

}  // namespace quarn
