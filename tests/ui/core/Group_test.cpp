/*
 * Checks an object group that presents several objects as one, and the table that maps a property
 * and channel to override bits. Reads collect the members' distinct values, writes and resets go
 * to the members and add up their answers, and queries merge them into one status. The group's
 * property set is what its members have in common, so it changes as members come and go. The
 * fixture's holders pass some properties on to a delegate shape, which lets the tests mix own and
 * delegated properties.
 */
#include <gtest/gtest.h>

#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/EngineObjectGroup.h"
#include "ui/core/detail/OverrideMask.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::AnonymousType;
using quarn::AnonymousTypeGroup;
using quarn::EngineObjectGroup;
using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::RefPtr;
using quarn::SpecificType;

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        quarn::CompleteRegistration();
        // This answer is static and shared by every holder, so it is set again before each test.
        probekit::Holder::s_iOverrideAnswer = 1;
        // The pointer difference is the holder's index, so holder i delegates to shape i.
        for (auto& h : holders) h.m_pDelegate = &shapes[&h - holders];
    }
    probekit::Shape shapes[3];
    probekit::Holder holders[3];
};

TEST_F(GroupTest, ReadsGiveTheDistinctValuesInMemberOrder) {
    EngineObjectGroup group;
    // A read yields an empty reference when there is no member, and also when the members lack the
    // property, as with STRING below.
    EXPECT_FALSE(group.GetProperty(PropertyKey(PropertyId::RANGE_MAX)));  // no member
    shapes[0].m_iRangeMax = 1;
    shapes[1].m_iRangeMax = 2;
    group.AddMember(&shapes[0]);
    group.AddMember(&shapes[1]);
    RefPtr<AnonymousType> values = group.GetProperty(PropertyKey(PropertyId::RANGE_MAX));
    auto* set = static_cast<AnonymousTypeGroup*>(values->CastTo(AnonymousTypeGroup::StaticTypeInfo()));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 2u);
    EXPECT_EQ(quarn::TypeCast<int>(set->GetMember(0).Get())->m_Value, 1);
    EXPECT_EQ(quarn::TypeCast<int>(set->GetMember(1).Get())->m_Value, 2);
    // Both shapes now hold 1, so the duplicate is merged; the result is still a group, with one
    // member.
    shapes[1].m_iRangeMax = 1;
    values = group.GetProperty(PropertyKey(PropertyId::RANGE_MAX));
    EXPECT_EQ(static_cast<AnonymousTypeGroup*>(values.Get())->GetCount(), 1u);
    EXPECT_FALSE(group.GetProperty(PropertyKey(PropertyId::STRING)));

    // Writes go to every member; the answer is the sum.
    RefPtr<AnonymousType> fifty(new SpecificType<int>(50));
    // Each shape answers 1 for an accepted write, which makes 2.
    EXPECT_EQ(group.SetProperty(PropertyKey(PropertyId::RANGE_MAX), fifty.Get()), 2);
    EXPECT_EQ(shapes[0].m_iRangeMax, 50);
    EXPECT_EQ(shapes[1].m_iRangeMax, 50);
}

TEST_F(GroupTest, QueriesAnswerForAllMembers) {
    EngineObjectGroup group;
    // With no member to object, HasProperty answers 1, while the override and write queries answer
    // 0.
    EXPECT_EQ(group.HasProperty(PropertyKey(PropertyId::POSITION)), 1);  // no member
    EXPECT_EQ(group.GetPropertyOverride(PropertyKey(PropertyId::POSITION)), 0);
    EXPECT_EQ(group.SetProperty(PropertyKey(PropertyId::POSITION), nullptr), 0);
    group.AddMember(&shapes[0]);
    group.AddMember(&holders[0]);
    // The holder has POSITION only through its delegate, and the mixed group answers 2. ID is
    // common to both members and gives 1; STRING is known to neither and gives 0.
    EXPECT_EQ(group.HasProperty(PropertyKey(PropertyId::POSITION)), 2);
    EXPECT_EQ(group.HasProperty(PropertyKey(PropertyId::ID)), 1);
    EXPECT_EQ(group.HasProperty(PropertyKey(PropertyId::STRING)), 0);

    RefPtr<AnonymousType> bad(new SpecificType<int>(500));
    EXPECT_EQ(group.CheckProperty(PropertyKey(PropertyId::RANGE_MAX), bad.Get()), quarn::kInvalid);

    EngineObjectGroup holdersOnly;
    for (auto& h : holders) holdersOnly.AddMember(&h);
    // Holders answer their hook's status for delegated properties.
    probekit::Holder::s_iOverrideAnswer = 1;
    EXPECT_EQ(holdersOnly.GetPropertyOverride(PropertyKey(PropertyId::POSITION)), 1);
    // Each of the three holders answers 1, and the reset adds them up.
    EXPECT_EQ(holdersOnly.ResetProperty(PropertyKey(PropertyId::POSITION)), 3);
    // Own property: every holder answers 0.
    EXPECT_EQ(holdersOnly.GetPropertyOverride(PropertyKey(PropertyId::FRAME_RATE)), 0);
    EXPECT_EQ(holdersOnly.ResetProperty(PropertyKey(PropertyId::FRAME_RATE)), 0);
    // Members that disagree: 3.
    holders[2].m_pDelegate = nullptr;  // answers 0 for POSITION now
    // Two holders still answer 1 and the third 0, so no single status fits the group.
    EXPECT_EQ(holdersOnly.GetPropertyOverride(PropertyKey(PropertyId::POSITION)), 3);
}

TEST_F(GroupTest, TheGroupSetFollowsItsMembers) {
    EngineObjectGroup group;
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 0u);
    EXPECT_EQ(group.GetTypeInfo()->GetName(), std::string("EngineObjectGroup"));
    group.AddMember(&shapes[0]);
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 7u);
    group.AddMember(&holders[0]);
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 1u);  // only ID is common
    EXPECT_TRUE(group.RemoveMember(&holders[0]));
    // Removing a member can widen the set again: the shape's 7 properties had shrunk to 1 while
    // the holder was in.
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 7u);
    EXPECT_FALSE(group.RemoveMember(&holders[1]));
    // Removing a member whose type derives from a remaining member's type
    // leaves the set alone.
    probekit::SubHolder sub;
    group.AddMember(&holders[0]);
    group.AddMember(&sub);
    const uint32_t before = group.GetPropertySet()->GetCount();
    EXPECT_TRUE(group.RemoveMember(&sub));
    // The derived type has all that its base has, so it never narrowed the set beyond what the
    // remaining holder already does.
    EXPECT_EQ(group.GetPropertySet()->GetCount(), before);
    group.Clear();
    EXPECT_EQ(group.GetMemberCount(), 0u);
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 0u);
    group.AddMember(&holders[1]);
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 2u);
    EXPECT_TRUE(group.RemoveMember(&holders[1]));
    EXPECT_EQ(group.GetPropertySet()->GetCount(), 0u);

    // The group type's own set is empty.
    auto* info = static_cast<const EngineObjectGroup::ObjectTypeInfo*>(group.GetTypeInfo());
    EXPECT_EQ(info->GetPropertySet()->GetCount(), 0u);
    // Nothing follows 5 in an empty set, so 94 is the answer for having run out of ids.
    EXPECT_EQ(info->GetPropertySet()->NextId(5), 94);
    EXPECT_NE(info->GetPropertySet(), &quarn::GetEmptyPropertySet());
}

TEST_F(GroupTest, GroupsComeFromTheHeapHooks) {
    auto* group = new EngineObjectGroup();
    // Groups must not be allocated from the user data pool, since delete has to return them to
    // where they came from.
    EXPECT_FALSE(quarn::UserData::s_Pool.Owns(group));
    group->AddMember(&shapes[0]);
    delete group;
}

TEST(OverrideMask, TableOfBits) {
    auto bits = [](std::initializer_list<int> list) {
        uint32_t m = 0;
        for (int b : list) m |= 1u << b;
        return m;
    };
    // Channel -1 asks for the whole property. For POSITION that is the union of channels 10 and
    // 11: 0x302 | 0xC04 = 0xF06.
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::POSITION, -1), bits({1, 2, 8, 9, 10, 11}));
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::POSITION, 10), bits({1, 8, 9}));
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::POSITION, 11), bits({2, 10, 11}));
    // The whole-property answer is not always such a union: TEXTURE_REGION gives 0 here although
    // channels 0 and 2 have bits.
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::TEXTURE_REGION, -1), 0u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::TEXTURE_REGION, 0), bits({14}));
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::TEXTURE_REGION, 2), bits({12}));
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::STRING, -1), 0u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::STRING, 10), 0u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::COLOR_0, -1), bits({0, 23}));
    // 0xA00 is bits 9 and 11, which POSITION uses too, so an override bit does not identify one
    // property.
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::SIZE, -1), 0xA00u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::SHADOW_OFFSET, -1), 0x30000000u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::SCALE, 12), 0u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::SCALE, 99), 0u);
    // A property id without an entry gives 0, as an unknown channel does.
    EXPECT_EQ(quarn::GetPropertyMask(200, -1), 0u);
    // The same values as the widgets' name for the table, and again later.
    EXPECT_EQ(quarn::GetPropertyChannelBits(PropertyId::POSITION, 10), 0x302u);
    EXPECT_EQ(quarn::GetPropertyChannelBits(PropertyId::POSITION, 11), 0xC04u);
    EXPECT_EQ(quarn::GetPropertyMask(PropertyId::POSITION, -1), 0xF06u);
}

}  // namespace
