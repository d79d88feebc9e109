#include "ui/core/detail/Property.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/kit/Kit.h"
#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/EngineObjectGroup.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::AnonymousType;
using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::RefPtr;
using quarn::SpecificType;

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        quarn::CompleteRegistration();
        probekit::Holder::Notices().clear();
        probekit::Holder::s_iOverrideAnswer = 1;
        holder.m_pDelegate = &shape;
    }
    probekit::Shape shape;
    probekit::Holder holder;
};

TEST(PropertyBeforeInheritance, NamedObjectsGainIdOnlyWhenBaseSetsAreMerged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            probekit::Plain plain;  // answers the NamedObject set itself
            probekit::Shape shape;
            if (!plain.HasProperty(PropertyKey(PropertyId::ID))) std::exit(10);
            if (shape.HasProperty(PropertyKey(PropertyId::ID))) std::exit(11);
            if (shape.GetPropertySet()->GetCount() != 6) std::exit(12);
            quarn::CompleteRegistration();
            if (!shape.HasProperty(PropertyKey(PropertyId::ID))) std::exit(13);
            if (shape.GetPropertySet()->GetCount() != 7) std::exit(14);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PropertyTest, SetsHoldTheirOwnAndInheritedDeclarations) {
    quarn::PropertySet* set = shape.GetPropertySet();
    EXPECT_EQ(set->GetCount(), 7u);  // six of its own and the inherited ID
    EXPECT_EQ(set->GetFlag0Count(), 4u);
    EXPECT_EQ(set->GetFlag1Count(), 2u);
    EXPECT_NE(set->Find(PropertyKey(PropertyId::ID)), nullptr);
    EXPECT_EQ(set->Find(PropertyKey(0)), nullptr);
    EXPECT_EQ(set->Find(PropertyKey(94)), nullptr);
    EXPECT_EQ(set->Find(PropertyKey(-1)), nullptr);
    // The subclass without declarations answers its base's set.
    probekit::SubHolder sub;
    EXPECT_EQ(sub.GetPropertySet(), holder.GetPropertySet());
    // The holder's set has its own FRAME_RATE and ID, and kept its hooks.
    EXPECT_EQ(holder.GetPropertySet()->GetCount(), 2u);
    EXPECT_NE(holder.GetPropertySet()->m_pfnDelegate, nullptr);

    std::vector<int32_t> ids;
    for (quarn::PropertySetIterator it(set); !it.IsDone(); it.Next()) {
        ids.push_back(it.GetId());
        EXPECT_EQ((*it)->GetId(), static_cast<uint32_t>(it.GetId()));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 6, 9, 13, 29, 31, 55}));
    EXPECT_EQ(set->NextId(55), 94);
    EXPECT_EQ(set->NextId(93), 94);
    EXPECT_EQ(set->NextId(-5), 2);
    quarn::PropertySetIterator empty(&quarn::GetEmptyPropertySet());
    EXPECT_TRUE(empty.IsDone());
}

TEST_F(PropertyTest, GetAndSetWholeValues) {
    RefPtr<AnonymousType> position(new SpecificType<quarn::Vector2D<short>>(quarn::Vector2D<short>{3, 4}));
    EXPECT_EQ(shape.SetProperty(PropertyKey(PropertyId::POSITION), position.Get()), 1);
    EXPECT_EQ(shape.m_Position, (quarn::Vector2D<short>{3, 4}));
    RefPtr<AnonymousType> read = shape.GetProperty(PropertyKey(PropertyId::POSITION));
    EXPECT_TRUE(read->Equals(position.Get()));

    shape.m_Id = quarn::Id(0);
    RefPtr<AnonymousType> id = shape.GetProperty(PropertyKey(PropertyId::ID));
    ASSERT_TRUE(id);  // a value holding 0, not null
    EXPECT_EQ(quarn::TypeCast<quarn::Id>(id.Get())->m_Value, 0u);
    // ID has no setter: setting it changes nothing but is handled.
    RefPtr<AnonymousType> newId(new SpecificType<quarn::Id>(quarn::Id(9)));
    EXPECT_EQ(shape.SetProperty(PropertyKey(PropertyId::ID), newId.Get()), 1);
    EXPECT_EQ(shape.GetId(), 0u);
    EXPECT_EQ(shape.GetPropertySet()->Find(PropertyKey(PropertyId::ID))->GetCapabilities(), quarn::kHasGetter);

    // Typed shortcuts.
    EXPECT_EQ(shape.SetBoolProperty(PropertyKey(PropertyId::ENABLED), false), 1);
    EXPECT_FALSE(shape.GetBoolProperty(PropertyKey(PropertyId::ENABLED)));
    EXPECT_EQ(
        shape.SetBlendingModeProperty(PropertyKey(PropertyId::BLENDING_MODE), static_cast<quarn::BlendingMode>(3)), 1);
    EXPECT_EQ(shape.GetBlendingModeProperty(PropertyKey(PropertyId::BLENDING_MODE)), 3);
    EXPECT_EQ(shape.GetBlendingModeProperty(PropertyKey(PropertyId::STRING)), 27);
    EXPECT_EQ(shape.GetIntProperty(PropertyKey(PropertyId::STRING)), INT32_MIN);
    shape.m_iRangeMax = 12;
    EXPECT_EQ(shape.GetIntProperty(PropertyKey(PropertyId::RANGE_MAX)), 12);
    // A value of another type is not read as an int.
    EXPECT_EQ(shape.GetIntProperty(PropertyKey(PropertyId::ENABLED)), INT32_MIN);
    EXPECT_EQ(shape.GetBlendingModeProperty(PropertyKey(PropertyId::RANGE_MAX)), 27);
    EXPECT_FALSE(shape.GetBoolProperty(PropertyKey(PropertyId::STRING)));
    EXPECT_EQ(shape.SetWideStringProperty(PropertyKey(PropertyId::STRING), quarn::WString(u"x")), 0);
}

TEST_F(PropertyTest, ComponentAccess) {
    shape.m_Position = {5, 6};
    RefPtr<AnonymousType> seven(new SpecificType<int>(7));
    EXPECT_EQ(shape.SetProperty(PropertyKey(PropertyId::POSITION, 10), seven.Get()), 1);
    EXPECT_EQ(shape.m_Position, (quarn::Vector2D<short>{7, 6}));
    RefPtr<AnonymousType> minus(new SpecificType<int>(-2));
    shape.SetProperty(PropertyKey(PropertyId::POSITION, 11), minus.Get());
    EXPECT_EQ(shape.m_Position, (quarn::Vector2D<short>{7, -2}));
    // An index outside the table writes the position back unchanged.
    EXPECT_EQ(shape.SetProperty(PropertyKey(PropertyId::POSITION, 12), seven.Get()), 1);
    EXPECT_EQ(shape.m_Position, (quarn::Vector2D<short>{7, -2}));
    RefPtr<AnonymousType> y = shape.GetProperty(PropertyKey(PropertyId::POSITION, 11));
    EXPECT_EQ(quarn::TypeCast<int>(y.Get())->m_Value, -2);  // sign-extended
    EXPECT_FALSE(shape.GetProperty(PropertyKey(PropertyId::POSITION, 12)));

    shape.m_Color = quarn::ScreenColor(0x11223344u);
    RefPtr<AnonymousType> byte2 = shape.GetProperty(PropertyKey(PropertyId::UNIFORM_COLOR, 8));
    EXPECT_EQ(quarn::TypeCast<int>(byte2.Get())->m_Value, 0x22);
    RefPtr<AnonymousType> ff(new SpecificType<int>(0x1FF));
    shape.SetProperty(PropertyKey(PropertyId::UNIFORM_COLOR, 6), ff.Get());
    EXPECT_EQ(shape.m_Color.m_uiColor, 0x112233FFu);

    shape.m_Region = quarn::Region{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_FALSE(shape.GetProperty(PropertyKey(PropertyId::TEXTURE_REGION, 3)));
    RefPtr<AnonymousType> right = shape.GetProperty(PropertyKey(PropertyId::TEXTURE_REGION, 12));
    EXPECT_FLOAT_EQ(quarn::TypeCast<float>(right.Get())->m_Value, 3.0f);
    RefPtr<AnonymousType> half(new SpecificType<float>(0.5f));
    shape.SetProperty(PropertyKey(PropertyId::TEXTURE_REGION, 13), half.Get());
    EXPECT_FLOAT_EQ(shape.m_Region.m_fBottom, 0.5f);
    // A component value of another class counts as none: NaN for regions,
    // 0 for the integer types.
    shape.SetProperty(PropertyKey(PropertyId::TEXTURE_REGION, 10), seven.Get());
    EXPECT_TRUE(std::isnan(shape.m_Region.m_fLeft));
    shape.SetProperty(PropertyKey(PropertyId::POSITION, 10), half.Get());
    EXPECT_EQ(shape.m_Position.x, 0);
    // A type without component operations is written back as it was.
    shape.m_bEnabled = true;
    EXPECT_EQ(shape.SetProperty(PropertyKey(PropertyId::ENABLED, 10), seven.Get()), 1);
    EXPECT_TRUE(shape.m_bEnabled);
    EXPECT_FALSE(shape.GetProperty(PropertyKey(PropertyId::ENABLED, 10)));
}

TEST_F(PropertyTest, DelegationAndHooks) {
    RefPtr<AnonymousType> position(new SpecificType<quarn::Vector2D<short>>(quarn::Vector2D<short>{1, 2}));
    EXPECT_EQ(holder.SetProperty(PropertyKey(PropertyId::POSITION), position.Get(), 1), 1);
    EXPECT_EQ(shape.m_Position, (quarn::Vector2D<short>{1, 2}));
    ASSERT_EQ(probekit::Holder::Notices().size(), 1u);
    EXPECT_EQ(probekit::Holder::Notices()[0].object, &holder);
    EXPECT_EQ(probekit::Holder::Notices()[0].id, PropertyId::POSITION);
    EXPECT_EQ(probekit::Holder::Notices()[0].code, 1);
    RefPtr<AnonymousType> read = holder.GetProperty(PropertyKey(PropertyId::POSITION));
    EXPECT_TRUE(read->Equals(position.Get()));
    EXPECT_EQ(holder.HasProperty(PropertyKey(PropertyId::POSITION)), 0);  // not in its own set

    // Nobody declares STRING: no notice.
    probekit::Holder::Notices().clear();
    EXPECT_EQ(holder.SetProperty(PropertyKey(PropertyId::STRING), position.Get(), 1), 0);
    EXPECT_TRUE(probekit::Holder::Notices().empty());
    EXPECT_FALSE(holder.GetProperty(PropertyKey(PropertyId::STRING)));

    // Reset and override query: declared here -> 0 and no hook.
    EXPECT_EQ(holder.ResetProperty(PropertyKey(PropertyId::FRAME_RATE)), 0);
    EXPECT_TRUE(probekit::Holder::Notices().empty());
    EXPECT_EQ(holder.ResetProperty(PropertyKey(PropertyId::POSITION)), 1);
    ASSERT_EQ(probekit::Holder::Notices().size(), 1u);
    EXPECT_EQ(probekit::Holder::Notices()[0].code, quarn::kChangeCodeReset);
    probekit::Holder::s_iOverrideAnswer = 4;
    EXPECT_EQ(holder.GetPropertyOverride(PropertyKey(PropertyId::POSITION)), 4);
    EXPECT_EQ(holder.GetPropertyOverride(PropertyKey(PropertyId::FRAME_RATE)), 0);
    EXPECT_EQ(holder.GetPropertyOverride(PropertyKey(PropertyId::STRING)), 0);

    // Without a delegate every undeclared id is unhandled.
    holder.m_pDelegate = nullptr;
    EXPECT_EQ(holder.SetProperty(PropertyKey(PropertyId::POSITION), position.Get()), 0);
    EXPECT_FALSE(holder.GetProperty(PropertyKey(PropertyId::POSITION)));
    EXPECT_EQ(holder.ResetProperty(PropertyKey(PropertyId::POSITION)), 1);
    EXPECT_EQ(holder.CheckProperty(PropertyKey(PropertyId::POSITION), position.Get()), 0);
}

// Chains of holders ending at the shape that declares POSITION: the first
// holder plays the element, the last one the widget right above the state.
// Only the widget's hook knows whether the widget overrides its state, so its
// answer must come back through every level above it, and only the widget is
// told of a reset.
TEST_F(PropertyTest, OverrideAndResetThroughNestedDelegation) {
    struct Case {
        int levels;            // holders in the chain, the caller first
        int32_t id;            // key queried
        bool shapeAtEnd;       // false: the last holder has no delegate
        int wantStatus;        // GetPropertyOverride on the first holder
        int wantReset;         // ResetProperty on the first holder
        bool widgetNotified;   // the last holder got code 5, nobody else anything
    };
    const Case cases[] = {
        {1, PropertyId::POSITION, true, 4, 1, true},
        {2, PropertyId::POSITION, true, 4, 1, true},
        {3, PropertyId::POSITION, true, 4, 1, true},
        // Nobody along the chain declares STRING: handled, no answer.
        {3, PropertyId::STRING, true, 0, 1, false},
        // The chain stops before any declaration.
        {3, PropertyId::POSITION, false, 0, 1, false},
        // The caller declares FRAME_RATE itself: it answers 0 and asks nobody.
        {3, PropertyId::FRAME_RATE, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, id " << c.id);
        probekit::Holder chain[3];
        for (int i = 0; i < c.levels; ++i) {
            chain[i].m_iOverrideAnswer = i + 1 == c.levels ? 4 : 1;  // only the widget says 4
            quarn::EngineObject* end = c.shapeAtEnd ? &shape : nullptr;
            chain[i].m_pDelegate = i + 1 < c.levels ? &chain[i + 1] : end;
        }
        probekit::Holder::Notices().clear();
        EXPECT_EQ(chain[0].GetPropertyOverride(PropertyKey(c.id)), c.wantStatus);
        EXPECT_EQ(chain[0].ResetProperty(PropertyKey(c.id)), c.wantReset);
        if (c.widgetNotified) {
            ASSERT_EQ(probekit::Holder::Notices().size(), 1u);
            EXPECT_EQ(probekit::Holder::Notices()[0].object, &chain[c.levels - 1]);
            EXPECT_EQ(probekit::Holder::Notices()[0].id, c.id);
            EXPECT_EQ(probekit::Holder::Notices()[0].code, quarn::kChangeCodeReset);
        } else {
            EXPECT_TRUE(probekit::Holder::Notices().empty());
        }
    }
    // A set that declares the id leaves the caller's status as it was.
    int status = 9;
    EXPECT_EQ(holder.GetPropertySet()->GetOverride(PropertyKey(PropertyId::FRAME_RATE), &status, &holder), 0);
    EXPECT_EQ(status, 9);
}

TEST_F(PropertyTest, Validation) {
    RefPtr<AnonymousType> tooBig(new SpecificType<int>(500));
    EXPECT_EQ(shape.CheckProperty(PropertyKey(PropertyId::RANGE_MAX), tooBig.Get()), quarn::kInvalid);
    EXPECT_EQ(quarn::TypeCast<int>(tooBig.Get())->m_Value, 500);  // no fix without the flag
    quarn::String message;
    EXPECT_EQ(shape.ValidateProperty(PropertyKey(PropertyId::RANGE_MAX), tooBig.Get(), nullptr, &message),
              quarn::kInvalid);
    EXPECT_EQ(quarn::TypeCast<int>(tooBig.Get())->m_Value, 100);
    EXPECT_FALSE(message.empty());
    // Through the delegate, and without a validator: valid.
    RefPtr<AnonymousType> fine(new SpecificType<int>(50));
    EXPECT_EQ(holder.CheckProperty(PropertyKey(PropertyId::RANGE_MAX), fine.Get()), quarn::kValid);
    EXPECT_EQ(holder.CheckProperty(PropertyKey(PropertyId::RANGE_MAX), tooBig.Get() /*now 100*/), quarn::kValid);
    EXPECT_EQ(shape.CheckProperty(PropertyKey(PropertyId::POSITION), fine.Get()), quarn::kValid);
}

TEST_F(PropertyTest, CaptureAndApply) {
    shape.m_Position = {9, 8};
    shape.m_iRangeMax = 42;
    quarn::PropertyValueList list;
    EXPECT_EQ(quarn::CaptureProperties(list, shape), 7u);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list.front().m_iId, PropertyId::ID);
    EXPECT_TRUE(quarn::HasPropertyValue(list, PropertyId::RANGE_MAX));
    EXPECT_FALSE(quarn::HasPropertyValue(list, PropertyId::STRING));
    probekit::Shape other;
    quarn::ApplyProperties(list, other);
    EXPECT_EQ(other.m_Position, (quarn::Vector2D<short>{9, 8}));
    EXPECT_EQ(other.m_iRangeMax, 42);
}

TEST_F(PropertyTest, MapSetMaintenance) {
    quarn::MapPropertySet set;
    EXPECT_EQ(set.NextId(0), 94);
    set.CopyFrom(*shape.GetPropertySet());
    EXPECT_EQ(set.GetCount(), 7u);
    set.CopyFrom(*shape.GetPropertySet());  // nothing counted twice
    EXPECT_EQ(set.GetCount(), 7u);
    set.RetainCommon(*holder.GetPropertySet());
    EXPECT_EQ(set.GetCount(), 1u);  // only ID is common
    EXPECT_EQ(set.GetFlag0Count(), 0u);
    set.Merge(*holder.GetPropertySet());
    EXPECT_EQ(set.GetCount(), 2u);
    set.RemoveProperty(PropertyId::ID);
    set.RemoveProperty(PropertyId::ID);
    EXPECT_EQ(set.GetCount(), 1u);
    {
        kit::DbgCapture capture;
        quarn::TypedProperty<probekit::Shape> bad(120, 0);
        set.AddProperty(&bad);
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    }
    EXPECT_EQ(set.GetCount(), 1u);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);

    quarn::EmptyPropertySet& empty = quarn::GetEmptyPropertySet();
    int status = 9;
    EXPECT_EQ(empty.GetOverride(PropertyKey(1), &status, nullptr), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(empty.NextId(3), 94);
    EXPECT_EQ(empty.Find(PropertyKey(2)), nullptr);
}

}  // namespace
