/*
 * Lets several objects be handled as one: a property call on the group goes to its members in
 * order, and their answers are merged into a single one. Depending on the call, the result is a
 * sum, a code for mixed answers, the first non-zero result or a group of values. Beside the member
 * list the group keeps m_GroupSet, which is narrowed as members are added and, where needed,
 * rebuilt when one leaves.
 */
#include "ui/core/detail/EngineObjectGroup.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(EngineObjectGroup, UserData)

PropertySet* EngineObjectGroup::ObjectTypeInfo::GetPropertySet() const {
    static EmptyPropertySet s_Set;  // the group type's own empty set
    return &s_Set;
}

int EngineObjectGroup::SetProperty(const PropertyKey& key, AnonymousType* value, int changeCode) {
    int sum = 0;
    for (EngineObject* member : m_Members) sum += member->SetProperty(key, value, changeCode);
    return sum;
}

// Members that return null are skipped, so the group of values can be shorter than the member
// list; with no value at all the result is null, not an empty group.
RefPtr<AnonymousType> EngineObjectGroup::GetProperty(const PropertyKey& key) {
    RefPtr<AnonymousTypeGroup> values(new AnonymousTypeGroup());
    for (EngineObject* member : m_Members) {
        RefPtr<AnonymousType> value = member->GetProperty(key);
        if (value) values->Add(value);
    }
    if (values->GetCount() == 0) return nullptr;
    return RefPtr<AnonymousType>(values);
}

// 1 when all members have the property, 0 when none has it, 2 when only some do. The test for all
// comes first, so an empty group answers 1.
int EngineObjectGroup::HasProperty(const PropertyKey& key) {
    uint32_t having = 0;
    for (EngineObject* member : m_Members)
        if (member->HasProperty(key)) ++having;
    if (having == m_Members.size()) return 1;
    return having == 0 ? 0 : 2;
}

int EngineObjectGroup::ValidateProperty(const PropertyKey& key, AnonymousType* value, AnonymousType* fallback,
                                        String* messageSink) {
    // The first non-zero result ends the loop, and later members are not asked.
    for (EngineObject* member : m_Members)
        if (int result = member->ValidateProperty(key, value, fallback, messageSink)) return result;
    return 0;
}

int EngineObjectGroup::CheckProperty(const PropertyKey& key, AnonymousType* value) {
    for (EngineObject* member : m_Members)
        if (int result = member->CheckProperty(key, value)) return result;
    return 0;
}

// The members' common answer, or 3 when they differ: answers 1, 1, 0 give 3 at the third member.
// An empty group gives 0.
int EngineObjectGroup::GetPropertyOverride(const PropertyKey& key) {
    int answer = 0;
    for (size_t i = 0; i < m_Members.size(); ++i) {
        const int mine = m_Members[i]->GetPropertyOverride(key);
        if (i > 0 && mine != answer) return 3;
        answer = mine;
    }
    return answer;
}

int EngineObjectGroup::ResetProperty(const PropertyKey& key) {
    int sum = 0;
    for (EngineObject* member : m_Members)
        if (member->GetPropertyOverride(key) == 1) sum += member->ResetProperty(key);
    return sum;
}

void EngineObjectGroup::AddMember(EngineObject* member) {
    if (!member) return;
    m_Members.push_back(member);
    if (m_GroupSet.GetCount() == 0)
        m_GroupSet.CopyFrom(*member->GetPropertySet());
    else
        m_GroupSet.RetainCommon(*member->GetPropertySet());
}

bool EngineObjectGroup::RemoveMember(EngineObject* member) {
    auto it = m_Members.begin();
    while (it != m_Members.end() && *it != member) ++it;
    if (it == m_Members.end()) return false;
    m_Members.erase(it);
    if (m_Members.empty()) {
        m_GroupSet.Clear();
        return true;
    }
    // Relies on a derived type offering at least its base's properties: a remaining member of the
    // same or a base type then already narrows the set as far as the removed one did, so no
    // rebuild is needed.
    for (EngineObject* other : m_Members)
        if (member->GetTypeInfo()->IsKindOf(other->GetTypeInfo())) return true;
    RebuildSet();
    return true;
}

// After a removal the group offers what every remaining member offers, the
// same rule by which members narrow the set as they are added.
void EngineObjectGroup::RebuildSet() {
    m_GroupSet.Clear();
    for (EngineObject* member : m_Members) {
        if (m_GroupSet.GetCount() == 0)
            m_GroupSet.CopyFrom(*member->GetPropertySet());
        else
            m_GroupSet.RetainCommon(*member->GetPropertySet());
    }
}

void EngineObjectGroup::Clear() {
    m_Members.clear();
    m_GroupSet.Clear();
}

}  // namespace quarn
