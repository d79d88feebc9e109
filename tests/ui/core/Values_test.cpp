/*
 * Tests reference-counted value objects: SpecificType<T> wraps one payload behind the
 * AnonymousType interface, and AnonymousTypeGroup puts several such values behind the same
 * interface. Values start with a count of 0, are normally handed straight to a RefPtr, and are
 * then compared, cloned, cast or read through the base type. The geometry structs Region, Quad and
 * Rect are also tested directly, without a wrapper.
 */
#include "ui/core/detail/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ui/core/detail/Object.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::AnonymousType;
using quarn::AnonymousTypeGroup;
using quarn::RefPtr;
using quarn::SpecificType;

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override { quarn::CompleteRegistration(); }
};

TEST_F(ValuesTest, EqualityFollowsTheRuleOfEachType) {
    // Two void values are equal by type alone. With no payload to compare, a raw value does not
    // match and the value pointer is null.
    RefPtr<AnonymousType> void1(new SpecificType<void>()), void2(new SpecificType<void>());
    EXPECT_TRUE(void1->Equals(void2.Get()));
    int payload = 0;
    EXPECT_FALSE(void1->EqualsValue(&payload));
    EXPECT_EQ(void1->GetValuePtr(), nullptr);

    RefPtr<AnonymousType> nan(new SpecificType<float>(std::numeric_limits<float>::quiet_NaN()));
    // Comparing the object with itself would expose an identity shortcut in Equals, since NaN is
    // unequal even to itself.
    EXPECT_FALSE(nan->Equals(nan.Get()));
    RefPtr<AnonymousType> f1(new SpecificType<float>(0.5f)), f2(new SpecificType<float>(std::nextafter(0.5f, 1.0f)));
    EXPECT_FALSE(f1->Equals(f2.Get()));  // floats compare exactly

    // Regions: each edge within the float epsilon (2^-23), absolute.
    RefPtr<AnonymousType> r1(new SpecificType<quarn::Region>(quarn::Region{0.5f, 0.25f, 0.75f, 1.0f}));
    // Both shifted edges move by 2^-24, half the epsilon, and pass. In r3 the bottom edge moves by
    // the full 2^-23 and fails, so the limit is exclusive.
    RefPtr<AnonymousType> r2(new SpecificType<quarn::Region>(
        quarn::Region{std::nextafter(0.5f, 1.0f), 0.25f, std::nextafter(0.75f, 0.0f), 1.0f}));
    RefPtr<AnonymousType> r3(new SpecificType<quarn::Region>(
        quarn::Region{0.5f, 0.25f, 0.75f, std::nextafter(1.0f, 2.0f)}));  // differs by exactly epsilon
    EXPECT_TRUE(r1->Equals(r2.Get()));
    EXPECT_FALSE(r1->Equals(r3.Get()));

    // The same number under three types: equal payloads are not enough, the types have to match
    // too.
    RefPtr<AnonymousType> i5(new SpecificType<int>(5)), u5(new SpecificType<unsigned int>(5u));
    RefPtr<AnonymousType> id5(new SpecificType<quarn::Id>(quarn::Id(5)));
    EXPECT_FALSE(i5->Equals(u5.Get()));
    EXPECT_FALSE(u5->Equals(id5.Get()));
    EXPECT_FALSE(i5->Equals(nullptr));
    EXPECT_TRUE(i5->EqualsValue(&payload) == false);
    payload = 5;
    EXPECT_TRUE(i5->EqualsValue(&payload));

    RefPtr<AnonymousType> w1(new SpecificType<quarn::WString>(quarn::WString(u"abc")));
    RefPtr<AnonymousType> w2(new SpecificType<quarn::WString>(quarn::WString(u"abc")));
    RefPtr<AnonymousType> w3(new SpecificType<quarn::WString>(quarn::WString(u"abcd")));
    EXPECT_TRUE(w1->Equals(w2.Get()));
    EXPECT_FALSE(w1->Equals(w3.Get()));
}

TEST_F(ValuesTest, CloneSetAndCast) {
    RefPtr<AnonymousType> colour(new SpecificType<quarn::ScreenColor>(quarn::ScreenColor(0x11223344u)));
    RefPtr<AnonymousType> copy(colour->Clone());
    EXPECT_NE(copy.Get(), colour.Get());
    EXPECT_TRUE(copy->Equals(colour.Get()));
    // New values start at 0, so a count of 1 shows that copy is the clone's only holder.
    EXPECT_EQ(copy->GetRefCount(), 1);
    const quarn::ScreenColor white(0xFFFFFFFFu);
    copy->SetValue(&white);
    EXPECT_FALSE(copy->Equals(colour.Get()));
    EXPECT_EQ(copy->GetValueType(), copy->GetTypeInfo());
    EXPECT_NE(quarn::TypeCast<quarn::ScreenColor>(copy.Get()), nullptr);
    EXPECT_EQ(quarn::TypeCast<int>(copy.Get()), nullptr);
    EXPECT_EQ(quarn::TypeCast<int>(static_cast<AnonymousType*>(nullptr)), nullptr);
    EXPECT_EQ(copy->CastTo(AnonymousType::StaticTypeInfo()), copy.Get());
}

TEST_F(ValuesTest, ReadersSubstituteForMissingPayloads) {
    RefPtr<AnonymousType> none(new SpecificType<void>());
    EXPECT_EQ(*quarn::GetIntValue(none.Get()), INT32_MIN);
    EXPECT_EQ(*quarn::GetIntValue(nullptr), INT32_MIN);
    uint32_t bits;
    // NaN never compares equal, so the bits are copied out and compared as an integer. 0x7FE00000
    // has all exponent bits set and a non-zero mantissa, which makes it a NaN.
    std::memcpy(&bits, quarn::GetFloatValue(none.Get()), sizeof bits);
    EXPECT_EQ(bits, 0x7FE00000u);
    EXPECT_EQ(quarn::GetScreenColorValue(none.Get())->m_uiColor, 0xFFFFFFFFu);
    EXPECT_TRUE(std::isnan(quarn::GetRegionValue(none.Get())->m_fLeft));
    // Engine objects get no substitute: null is the answer, so callers have to check for it.
    EXPECT_EQ(quarn::GetEngineObjectValue(none.Get()), nullptr);
    RefPtr<AnonymousType> seven(new SpecificType<int>(7));
    EXPECT_EQ(*quarn::GetIntValue(seven.Get()), 7);
}

TEST_F(ValuesTest, GroupsHoldDistinctMembers) {
    RefPtr<AnonymousTypeGroup> group(new AnonymousTypeGroup());
    EXPECT_EQ(group->GetValueType(), nullptr);
    EXPECT_EQ(group->GetValuePtr(), nullptr);
    RefPtr<AnonymousType> a(new SpecificType<int>(1));
    group->Add(a);
    EXPECT_NE(group->GetValuePtr(), nullptr);  // one member: its value
    {
        RefPtr<AnonymousType> equal(new SpecificType<int>(1));
        group->Add(equal);
        EXPECT_EQ(equal->GetRefCount(), 1);  // not kept: released with this pointer
    }
    EXPECT_EQ(group->GetCount(), 1u);
    group->Add(RefPtr<AnonymousType>(new SpecificType<int>(2)));
    EXPECT_EQ(group->GetCount(), 2u);
    // Two members leave no single value to point at, so the pointer is null again, while their
    // common type is still reported.
    EXPECT_EQ(group->GetValuePtr(), nullptr);
    EXPECT_EQ(group->GetValueType(), SpecificType<int>::StaticTypeInfo());

    // Clone copies the members as well, so they match pairwise by value. The groups still differ,
    // because a group compares its members by identity.
    RefPtr<AnonymousType> clone(group->Clone());
    auto* cloned = static_cast<AnonymousTypeGroup*>(clone.Get());
    ASSERT_EQ(cloned->GetCount(), 2u);
    EXPECT_FALSE(clone->Equals(group.Get()));  // other member objects
    for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(cloned->GetMember(i)->Equals(group->GetMember(i).Get()));
    EXPECT_TRUE(group->Equals(group.Get()));
    EXPECT_FALSE(group->Equals(a.Get()));
}

TEST_F(ValuesTest, RegionRectAndQuad) {
    quarn::Region r{10.0f, 0.0f, 50.0f, 30.0f};
    // SetLeft and SetTop move the region and keep its size: left 10 to 20 takes right from 50 to
    // 60. SetWidth keeps the left edge instead, so right becomes 20 + 10 = 30.
    r.SetLeft(20.0f);
    EXPECT_FLOAT_EQ(r.GetWidth(), 40.0f);
    EXPECT_FLOAT_EQ(r.m_fRight, 60.0f);
    r.SetTop(5.0f);
    EXPECT_FLOAT_EQ(r.GetHeight(), 30.0f);
    r.SetWidth(10.0f);
    EXPECT_FLOAT_EQ(r.m_fRight, 30.0f);

    quarn::Quad quad{{{-5, 3}, {7, -2}, {4, 9}, {-1, 0}}};
    const quarn::Rect bounds = quad.GetBounds();
    EXPECT_EQ(bounds, (quarn::Rect{-5, 7, -2, 9}));

    // Normalize orders each pair on its own; edges already in order, equal
    // edges and the 16-bit extremes stay as they are.
    const struct {
        // Fields run left, right, top, bottom. The first three rows swap both pairs, only the
        // vertical one and only the horizontal one. The last swaps the 16-bit limits, whose
        // difference of 65535 would overflow a signed 16-bit result.
        quarn::Rect in, out;
    } cases[] = {
        {{10, 2, 8, 3}, {2, 10, 3, 8}},
        {{2, 10, 8, 3}, {2, 10, 3, 8}},
        {{10, 2, 3, 8}, {2, 10, 3, 8}},
        {{4, 4, -1, -1}, {4, 4, -1, -1}},
        {{32767, -32768, 32767, -32768}, {-32768, 32767, -32768, 32767}},
    };
    for (const auto& c : cases) {
        quarn::Rect rect = c.in;
        rect.Normalize();
        EXPECT_EQ(rect, c.out) << c.in.m_sLeft << "," << c.in.m_sRight << "," << c.in.m_sTop << "," << c.in.m_sBottom;
    }
}

TEST_F(ValuesTest, RefCountingDeletesOnTheLastRelease) {
    // The raw pointer is kept only to read the count; it is valid while first or second still
    // holds the value and dangles after the block.
    auto* value = new SpecificType<int>(1);
    EXPECT_EQ(value->GetRefCount(), 0);
    {
        RefPtr<AnonymousType> first(value);
        RefPtr<AnonymousType> second = first;
        EXPECT_EQ(value->GetRefCount(), 2);
        second = first;  // same object: nothing changes
        EXPECT_EQ(value->GetRefCount(), 2);
        second = nullptr;
        EXPECT_EQ(value->GetRefCount(), 1);
    }
    // A value never acquired is deleted by its first release.
    (new SpecificType<int>(2))->Release();
    RefPtr<AnonymousType> empty;
    empty = nullptr;
    EXPECT_FALSE(empty);
}

}  // namespace
