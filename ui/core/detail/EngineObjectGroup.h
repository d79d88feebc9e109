#pragma once
// A group stands for several framework objects at once: a property set on the
// group is set on every member, a property read gives the distinct values of
// the members, and the queries answer for all members together.
#include <cstdint>
#include <vector>

#include "ui/core/detail/Property.h"
#include "ui/core/detail/UserData.h"

namespace quarn {

class EngineObjectGroup : public UserData {
    // The object answers its own group set (below), not the class's.
    QUARN_TYPE_INFO_BODY(EngineObjectGroup, UserData::ObjectTypeInfo,
                         ::quarn::PropertySet* GetPropertySet() const override;)
    QUARN_HOOK_OPERATORS()

public:
    EngineObjectGroup() = default;
    ~EngineObjectGroup() override = default;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    void CopyFrom(const EngineObject&) override {}
    // The sum of the members' answers.
    int SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode = 0) override;
    // A group of the members' distinct values; null when none answers.
    RefPtr<AnonymousType> GetProperty(const PropertyKey& key) override;
    PropertySet* GetPropertySet() const override { return const_cast<MapPropertySet*>(&m_GroupSet); }
    // 1 when every member has it (also for no member), 0 when none, 2 when some.
    int HasProperty(const PropertyKey& key) override;
    int ValidateProperty(const PropertyKey& key, AnonymousType* value, AnonymousType* fallback,
                         String* messageSink) override;
    int CheckProperty(const PropertyKey& key, AnonymousType* value) override;
    // The members' common answer, 3 when they differ, 0 without members.
    int GetPropertyOverride(const PropertyKey& key) override;
    // Resets the property on the members that override it.
    int ResetProperty(const PropertyKey& key) override;

    void AddMember(EngineObject* member);
    bool RemoveMember(EngineObject* member);
    void Clear();
    uint32_t GetMemberCount() const { return static_cast<uint32_t>(m_Members.size()); }
    EngineObject* GetMember(uint32_t index) const { return m_Members[index]; }

private:
    void RebuildSet();

    std::vector<EngineObject*, Allocator<EngineObject*>> m_Members;
    MapPropertySet m_GroupSet;
};

}  // namespace quarn
