// Area links and their timing strategies, area instances (times, overrides,
// bounds, drawing) and the widget operations every widget shares.
#include <gtest/gtest.h>

#include "tests/kit/Kit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Image.h"

using namespace widgetstest;
using uiwidgetskit::rect;
using uiwidgetskit::value;

namespace {

// Checks how an instance shows another area: a link names the shown area and a timing strategy,
// and the strategy decides whose clock moves when the instance is ticked. It then covers
// overrides, bounds, matrices, areas that show each other, and property writes that run from an
// element through its widget to the widget's state. The fixture completes registration, installs a
// fresh strategy manager for each test and removes it afterwards.
class InstanceTest : public ::testing::Test {
protected:
    InstanceTest() {
        quarn::CompleteRegistration();
        quarn::TimingStrategyManager::SetInstance(new quarn::TimingStrategyManager());
    }
    ~InstanceTest() override {
        delete quarn::TimingStrategyManager::Get();
        quarn::TimingStrategyManager::SetInstance(nullptr);
    }
};

// An instance of the class showing the area, its element in `holder`.
template <class I>
I* instanceOf(quarn::Area& shown, quarn::Area* holder = nullptr) {
    // With a holder the instance goes into a new element that the holder takes over; without one
    // the caller has to delete it.
    auto* instance = new I();
    instance->SetCurrentState(new quarn::ScaleState());
    instance->m_InstanceLink.SetEnds(nullptr, &shown);
    if (holder) {
        auto* e = new quarn::Element();
        e->SetWidget(instance);
        e->InsertKeyframe(keyframe(0));
        holder->AddElement(e);
    }
    return instance;
}

TEST_F(InstanceTest, ALinkAlwaysHoldsAStrategyAndCopiesItsTagsOrDropsThem) {
    kit::DbgCapture capture;
    quarn::AreaLink link;
    EXPECT_EQ(link.GetTimingStrategy(), quarn::NoTimingStrategy::Instance());
    ASSERT_NE(link.m_pTags, nullptr);
    link.SetTimingStrategy(&quarn::SyncTimingStrategy::s_TypeInfo);
    EXPECT_EQ(link.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    // A type that names no strategy is refused, and so is null: the link keeps the last valid one
    // rather than being left without.
    link.SetTimingStrategy(&quarn::Area::s_TypeInfo);  // names no strategy
    EXPECT_EQ(link.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    link.SetTimingStrategy(nullptr);
    EXPECT_EQ(link.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    EXPECT_TRUE(capture.contains(DBG_k_Error, "names no timing strategy"));
    EXPECT_EQ(quarn::TimingStrategyManager::Get()->GetStrategy(&quarn::Area::s_TypeInfo), nullptr);

    quarn::Area shown;
    shown.m_Id = quarn::Id(0x55);
    quarn::Area owner;
    owner.m_Id = quarn::Id(0x77);
    // Setting the ends also writes both ids into the link's tags.
    link.SetEnds(&owner, &shown);
    EXPECT_EQ(link.m_pTags->m_OwnerId, quarn::Id(0x77));
    EXPECT_EQ(link.m_pTags->m_AreaId, quarn::Id(0x55));
    link.m_ucFlags = 0xFF;

    quarn::AreaLink copy;
    quarn::Area other;
    // The area passed here replaces the source's, but the tags are copied as they are: the area id
    // stays 0x55, the source area's, and not that of other.
    copy.CopyFrom(link, &other);
    EXPECT_EQ(copy.GetArea(), &other);
    EXPECT_EQ(copy.m_pOwner, &owner);
    EXPECT_EQ(copy.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    EXPECT_EQ(copy.m_pTags->m_AreaId, quarn::Id(0x55));
    // Of the 0xFF set above only the low three bits arrive, which makes 7.
    EXPECT_EQ(copy.m_ucFlags, 7);
    delete link.m_pTags;
    link.m_pTags = nullptr;
    copy.CopyFrom(link);  // a link without tags: the copy drops its own
    EXPECT_EQ(copy.m_pTags, nullptr);
    EXPECT_EQ(copy.GetArea(), &shown);
}

TEST_F(InstanceTest, TheLinkPropertiesSetTheEndsAndTheStrategyOfAnInstance) {
    kit::DbgCapture capture;
    quarn::Area owner;
    owner.m_Id = quarn::Id(0x77);
    quarn::Area shown;
    shown.m_pOwner = &owner;
    quarn::AreaInstance instance;
    const quarn::PropertyKey object(quarn::PropertyId::INSTANCE_OBJECT);
    const quarn::PropertyKey timing(quarn::PropertyId::INSTANCE_OBJECT_TIMING);
    // Setting the object also brings the owner along, which is read from the shown area's
    // m_pOwner.
    instance.SetProperty(object, value<quarn::EngineObject*>(&shown).Get(), 1);
    EXPECT_EQ(instance.GetArea(), &shown);
    EXPECT_EQ(instance.m_InstanceLink.m_pOwner, &owner);
    EXPECT_EQ(instance.m_InstanceLink.m_pTags->m_OwnerId, quarn::Id(0x77));
    instance.SetProperty(timing, value<quarn::EngineObject*>(quarn::SyncTimingStrategy::Instance()).Get(), 1);
    EXPECT_EQ(instance.m_InstanceLink.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    // An object of another class and a null object, each refused with one error line and with the
    // Sync strategy left in place.
    quarn::EngineObject* const notStrategies[] = {&shown, nullptr};
    for (quarn::EngineObject* notAStrategy : notStrategies) {
        instance.SetProperty(timing, value<quarn::EngineObject*>(notAStrategy).Get(), 1);
        EXPECT_EQ(instance.m_InstanceLink.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance());
    }
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    // A null value, unlike a null strategy, is accepted and empties the link.
    instance.SetProperty(object, nullptr, 1);
    EXPECT_EQ(instance.GetArea(), nullptr);
}

TEST_F(InstanceTest, StrategiesMoveTheSharedAreaEachInItsOwnWay) {
    quarn::Area area;
    quarn::AreaTimeState state;
    state.m_uiTime = 300;
    state.m_iFrame = 3;
    // 900 is the parent's time and 50 the step. This strategy uses neither: the state keeps its
    // 300 and the area its 0.
    quarn::NoTimingStrategy::Instance()->TickInstance(state, &area, 900, 50, true);
    EXPECT_EQ(state.m_uiTime, 300u);
    EXPECT_EQ(area.GetTime(), 0u);

    // Sync sets rather than adds, and shows the parent's time.
    quarn::SyncTimingStrategy::Instance()->TickArea(&area, 500, 40, true);
    quarn::SyncTimingStrategy::Instance()->TickArea(&area, 500, 40, true);
    EXPECT_EQ(area.GetTime(), 500u);
    quarn::SyncTimingStrategy::Instance()->TickInstance(state, &area, 900, 50, true);
    EXPECT_EQ(state.m_uiTime, 900u);
    // At 100 a frame, time 900 is frame 9.
    EXPECT_EQ(state.m_iFrame, 9);

    // SetTime without propagate: only Sync moves the area.
    struct Row {
        quarn::TimingStrategy* strategy;
        uint32_t expected;
    } rows[] = {{quarn::NoTimingStrategy::Instance(), 900},
                {quarn::TickTimingStrategy::Instance(), 900},
                {quarn::EventTriggeredTimingStrategy::Instance(), 900},
                {quarn::SyncTimingStrategy::Instance(), 100}};
    for (const Row& row : rows) {
        // Each row starts at 900, so 900 afterwards means the strategy left the area alone and 100
        // means it passed the time on.
        area.SetTime(900, false, false);
        row.strategy->SetTime(&area, 100, true, false);
        EXPECT_EQ(area.GetTime(), row.expected) << row.strategy->GetTypeInfo()->GetName();
    }
    // Event-triggered runs the area's own clock while it plays.
    area.SetTime(0, false, false);
    area.SetPlaying(false, false);
    // While the area is stopped the tick moves nothing, and the state takes the area's time of 0
    // in place of its earlier 900.
    quarn::EventTriggeredTimingStrategy::Instance()->TickInstance(state, &area, 900, 50, true);
    EXPECT_EQ(state.m_uiTime, 0u);
    EXPECT_EQ(state.m_uiPlaying & 0xFFu, 0u);
    quarn::EventTriggeredTimingStrategy::Instance()->SetPlaying(&area, true);
    quarn::EventTriggeredTimingStrategy::Instance()->TickInstance(state, &area, 900, 50, true);
    // The area's own 0 plus the step of 50; the parent's 900 plays no part.
    EXPECT_EQ(state.m_uiTime, 50u);
    EXPECT_TRUE(quarn::TickTimingStrategy::Instance()->IsSelfTimed());
    EXPECT_FALSE(quarn::SyncTimingStrategy::Instance()->IsSelfTimed());
}

TEST_F(InstanceTest, AutonomousInstancesKeepTheirOwnTimesOverOneArea) {
    quarn::Area shown;
    quarn::Area holder;
    auto* first = instanceOf<quarn::AutonomousAreaInstance>(shown, &holder);
    auto* second = instanceOf<quarn::AutonomousAreaInstance>(shown, &holder);
    EXPECT_EQ(first->m_InstanceLink.GetTimingStrategy(), quarn::TickTimingStrategy::Instance());
    // Each tick loads the instance's own time into the shared area and advances it from there. The
    // area therefore ends at 30, the time of the instance ticked last, and not at 130.
    first->Tick(0, 100, true);
    second->Tick(0, 30, true);
    EXPECT_EQ(first->m_TimeState.m_uiTime, 100u);
    EXPECT_EQ(second->m_TimeState.m_uiTime, 30u);
    EXPECT_EQ(shown.GetTime(), 30u);
    EXPECT_EQ(first->GetInstanceFrame(), 1);
    EXPECT_TRUE(first->SetInstanceFrame(4));
    EXPECT_EQ(first->m_TimeState.m_uiTime, 400u);

    // Drawn in one frame, each shows the area at its own time.
    uiwidgetskit::DrawSetup setup;
    RecordingWidget* widget = nullptr;
    shown.AddElement(element({0}, &widget));
    std::vector<uint32_t> seen;
    std::vector<std::string> log;
    shown.AddHandler(new LogAreaHandler(log, "shown"));
    // Notes the area's time just before it is drawn; the false answer lets the walk go on to the
    // other handler.
    struct TimeHandler : quarn::AreaHandler {
        explicit TimeHandler(std::vector<uint32_t>& seen) : m_Seen(seen) {}
        bool OnBeforeDraw(quarn::Area* area) override {
            m_Seen.push_back(area->GetTime());
            return false;
        }
        std::vector<uint32_t>& m_Seen;
    };
    shown.AddHandler(new TimeHandler(seen));
    holder.SetTime(0, true, false);
    holder.Draw();
    // The shared area holds one time at once, so two different values can only come from each
    // instance putting its own time back before it draws: 400 from the frame set on the first, 30
    // from the second's tick.
    EXPECT_EQ(seen, (std::vector<uint32_t>{400, 30}));
}

TEST_F(InstanceTest, AFrameOffsetShiftsTheTimeUnlessItWouldGoBelowZero) {
    quarn::Area shown;
    auto* instance = instanceOf<quarn::AreaInstance>(shown);
    instance->m_iFrameOffset = -5;
    EXPECT_EQ(instance->GetTimeOffset(), -500);
    // 300 - 500 would fall below zero, so the time comes back unshifted; 700 - 500 gives 200.
    EXPECT_EQ(instance->OffsetTime(300), 300u);
    EXPECT_EQ(instance->OffsetTime(700), 200u);
    instance->SetTimeOffset(250);
    // 250 is cut down to whole frames of 100, so 2 frames and an offset of 200 remain.
    EXPECT_EQ(instance->m_iFrameOffset, 2);
    // The default no-timing link ticks nothing; a sync link sets the shifted time.
    instance->Tick(100, 100, true);
    EXPECT_EQ(shown.GetTime(), 0u);
    instance->m_InstanceLink.SetTimingStrategy(&quarn::SyncTimingStrategy::s_TypeInfo);
    instance->Tick(100, 100, true);
    EXPECT_EQ(shown.GetTime(), 300u);
    delete instance;
}

// The look-up below returns its address, so the text has to outlive the calls that use it.
const quarn::WString kResourceText = u"from the table";
// Plays the string table: it knows table key 1 with string id 2 and gives null for anything else.
const quarn::WString* FindTestString(const quarn::StringResourceExternalId& id) {
    return id.m_uiTableKey == 1 && id.m_uiStringId == 2 ? &kResourceText : nullptr;
}

TEST_F(InstanceTest, OverridesKeepOneRecordPerElementAndTheLastKindWins) {
    // The services are global, so the old ones are kept here and put back at the end for the tests
    // that follow.
    const quarn::FactoryServices saved = quarn::g_stFactoryServices;
    quarn::g_stFactoryServices.FindString = &FindTestString;
    quarn::Area shown;
    auto* instance = instanceOf<quarn::AreaInstance>(shown);
    const quarn::Id key(0x10);
    const quarn::StringResourceExternalId known{1, 2};
    instance->SetTextOverride(key, u"literal");
    instance->SetResourceOverride(key, known);
    EXPECT_EQ(quarn::WString(instance->GetText(key)), kResourceText);
    // Setting one kind removes the element's record of the other kind, so a look-up finds at most
    // one.
    EXPECT_EQ(instance->m_pTextOverrides->size(), 0u);
    instance->SetTextOverride(key, u"literal");
    EXPECT_EQ(quarn::WString(instance->GetText(key)), u"literal");
    EXPECT_EQ(instance->m_pResourceOverrides->size(), 0u);
    EXPECT_EQ(instance->GetResourceId(key), quarn::StringResourceExternalId{});
    // An id the server does not know shows nothing of its own.
    instance->SetResourceOverride(key, quarn::StringResourceExternalId{9, 9});
    // The record exists but its text isn't found, and the earlier literal is gone, so the answer
    // is null.
    EXPECT_EQ(instance->GetText(key), nullptr);

    // The scalar STRING and STRING_RESOURCE_ID: the one set last shows.
    const quarn::PropertyKey string(quarn::PropertyId::STRING);
    const quarn::PropertyKey resource(quarn::PropertyId::STRING_RESOURCE_ID);
    instance->SetProperty(string, value(quarn::WString(u"own")).Get(), 1);
    instance->SetProperty(resource, value(known).Get(), 1);
    EXPECT_EQ(*instance->GetOwnString(), kResourceText);
    instance->SetProperty(string, value(quarn::WString(u"own")).Get(), 1);
    EXPECT_EQ(*instance->GetOwnString(), u"own");
    // Unlike the keyed records, the instance's own resource id stays set when its string takes
    // over.
    EXPECT_EQ(instance->GetResourceId(), known);
    // Keyed by an element: the override of that element.
    auto elementKey = value(key);
    instance->SetProperty(quarn::PropertyKey(quarn::PropertyId::STRING, elementKey.Get()),
                          value(quarn::WString(u"keyed")).Get(), 1);
    EXPECT_EQ(quarn::WString(instance->GetText(key)), u"keyed");
    quarn::g_stFactoryServices = saved;
    delete instance;
}

TEST_F(InstanceTest, TheBoundsOfAnInstanceStartAtTheOrigin) {
    quarn::Area shown;
    shown.ClearStaticBoundingBox();
    RecordingWidget* widget = nullptr;
    shown.AddElement(element({0}, &widget));
    static_cast<quarn::RectState*>(widget->GetCurrentState())->m_Rect = rect(10, 20, 10, 20);
    auto* instance = instanceOf<quarn::AreaInstance>(shown);
    // The element lies at 10 to 20, but the bounds take in the origin as well and so start at 0.
    EXPECT_EQ(instance->GetRect(), rect(0, 20, 0, 20));
    shown.SetStaticBoundingBox(rect(5, 25, 10, 40));
    // A static box gives only its size, 25 - 5 by 40 - 10, moved to the origin.
    EXPECT_EQ(instance->GetRect(), rect(0, 20, 0, 30));
    instance->m_InstanceLink.SetEnds(nullptr, nullptr);
    EXPECT_EQ(instance->GetRect(), rect(0, 0, 0, 0));
    delete instance;
}

TEST_F(InstanceTest, AnIdentityStatePushesNoMatrixAndATransformPushesOne) {
    uiwidgetskit::DrawSetup setup;
    quarn::Area shown;
    shown.ClearStaticBoundingBox();
    shown.AddElement(element({0}));
    auto* instance = instanceOf<quarn::AreaInstance>(shown);
    instance->Draw();
    EXPECT_EQ(setup.matrices.m_iPushes, 0);
    auto* state = static_cast<quarn::ScaleState*>(instance->GetCurrentState());
    state->m_Position = {5, 7};
    state->m_fRotation = 90.0f;
    state->m_Origin = {1, 2};
    state->m_Scale = {2.0f, 1.0f};
    instance->Draw();
    EXPECT_EQ(setup.matrices.m_Calls,
              (std::vector<std::string>{"Push", "Translate 5 7 0", "Rotate 1 2 0 90", "Scale 2 1 1", "Pop"}));
    EXPECT_EQ(setup.display->GetBlendingDepth(), 0);
    EXPECT_EQ(setup.display->GetTextOverrideDepth(), 0);
    delete instance;
}

TEST_F(InstanceTest, AnAreaShownInsideItselfIsTickedDrawnAndMeasuredOncePerFrame) {
    kit::DbgCapture capture;
    uiwidgetskit::DrawSetup setup;
    quarn::Area outer;
    quarn::Area inner;
    outer.ClearStaticBoundingBox();
    inner.ClearStaticBoundingBox();
    RecordingWidget* outerWidget = nullptr;
    RecordingWidget* innerWidget = nullptr;
    outer.AddElement(element({0}, &outerWidget));
    inner.AddElement(element({0}, &innerWidget));
    // The two instances close a circle: outer shows inner and inner shows outer. Following it
    // without a guard would not end.
    instanceOf<quarn::AutonomousAreaInstance>(inner, &outer);
    instanceOf<quarn::AutonomousAreaInstance>(outer, &inner);
    outer.Tick(16);
    EXPECT_EQ(outerWidget->m_Ticks.size(), 1u);
    EXPECT_EQ(innerWidget->m_Ticks.size(), 1u);
    outer.Draw();
    EXPECT_EQ(outerWidget->m_iDraws, 1);
    EXPECT_EQ(innerWidget->m_iDraws, 1);
    outer.GetRect(false);
    EXPECT_EQ(setup.matrices.m_iDepth, 0);
    EXPECT_EQ(setup.display->GetTextOverrideDepth(), 0);
    // Ticking, drawing and measuring have gone round the circle by now, yet the error is logged
    // only once.
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "shown inside itself"));
}

// The widget operations on a rect state, and the override mask against keyframes.
TEST_F(InstanceTest, WidgetsMeasureHitTestAndAnchorThroughTheirState) {
    RecordingWidget widget;
    auto* state = static_cast<quarn::RectState*>(widget.GetCurrentState());
    state->m_Rect = rect(0, 10, 0, 10);
    EXPECT_TRUE(widget.ContainsPoint({10, 10}));  // edges included
    EXPECT_FALSE(widget.ContainsPoint({11, 5}));
    state->m_Rect = rect(10, 0, 10, 0);  // inverted
    EXPECT_TRUE(widget.ContainsPoint({5, 5}));
    state->m_Rect = rect(0, 9, 0, 9);
    // The anchor lies at half the width, 9 / 2 cut to 4, but below the middle of the height, at 7.
    const quarn::Vector2D<short> anchor = widget.GetAnchorPoint();
    EXPECT_EQ(anchor.x, 4);
    EXPECT_EQ(anchor.y, 7);
    quarn::Rect size{};
    EXPECT_EQ(widget.GetSize(size), rect(0, 9, 0, 9));
    EXPECT_TRUE(widget.HasInputState());
    widget.SetProperty(quarn::PropertyKey(quarn::PropertyId::INPUT_STATE), nullptr, 1);
    EXPECT_FALSE(widget.HasInputState());
}

TEST_F(InstanceTest, AWidgetWithoutARectOrScaleStateHasNoSize) {
    RecordingWidget widget;
    // A position state has no extent, so the quad shrinks to one point, and only that point is
    // hit.
    widget.SetCurrentState(uiwidgetskit::posState(5, 6));
    const quarn::Quad quad = widget.GetQuad();
    for (const quarn::Vector2D<short>& corner : quad.m_aPoints) {
        EXPECT_EQ(corner.x, 5);
        EXPECT_EQ(corner.y, 6);
    }
    EXPECT_TRUE(widget.ContainsPoint({5, 6}));
    EXPECT_FALSE(widget.ContainsPoint({6, 6}));
}

TEST_F(InstanceTest, APositionSetThroughTheWidgetSurvivesKeyframes) {
    uiwidgetskit::InstalledInterpolator interpolator;
    quarn::Element e;
    auto* widget = new RecordingWidget();
    e.SetWidget(widget);
    quarn::Keyframe* a = keyframe(0, 1);
    quarn::Keyframe* b = keyframe(10, 1);
    static_cast<quarn::RectState*>(a->m_pState)->m_Rect = rect(0, 10, 0, 10);
    static_cast<quarn::RectState*>(b->m_pState)->m_Rect = rect(100, 110, 100, 110);
    a->m_pState->m_UniformColor = uiwidgetskit::rgba(0, 0, 0, 255);
    b->m_pState->m_UniformColor = uiwidgetskit::rgba(200, 200, 200, 255);
    for (quarn::Keyframe* k : {a, b}) {
        k->m_pState->m_uiStateWord = 0xFFFFFFFFu;
        e.InsertKeyframe(k);
    }
    // Mode 1 also marks the position in the widget's override mask, which makes later keyframe
    // blends leave it alone.
    e.SetProperty(quarn::PropertyKey(quarn::PropertyId::POSITION), value(quarn::Vector2D<short>{40, 50}).Get(), 1);
    EXPECT_NE(widget->m_uiOverrideMask, 0u);
    // Frame 10 lies at 1000, so 500 is halfway. The blend alone would put the left edge at 50, but
    // the position that was set keeps 40; the colour is not marked and still blends, 0 and 200
    // giving 100.
    e.EvaluateKeyframes(500, 0, 100, false);
    const quarn::Rect now = static_cast<quarn::RectState*>(widget->GetCurrentState())->m_Rect;
    EXPECT_EQ(now.m_sLeft, 40);
    EXPECT_EQ(now.m_sTop, 50);
    EXPECT_EQ(uiwidgetskit::channel(widget->GetCurrentState()->m_UniformColor, 0), 100u);
}

// Elements and widgets write what their class does not declare straight to
// their widget or state: every answer, state and mask must match the
// property set's own write on a twin, for whole values, components, each
// mode, the element's own keys and a missing widget or state.
TEST_F(InstanceTest, WritesThroughAnElementMatchThePropertySetsOwnWrite) {
    using quarn::PropertyId;
    using quarn::PropertyKey;
    using Point = quarn::Vector2D<short>;
    // An element in one of three shapes: 0 has no widget, 1 has a widget without a state, 2 has
    // both. The pointers stay null for what is absent, and the checks further down rely on that.
    struct Twin {
        explicit Twin(int shape) {
            if (shape == 0) return;  // no widget
            widget = new quarn::Image();
            element.SetWidget(widget);
            if (shape == 1) return;  // no state
            state = new quarn::ImageState();
            state->m_Rect = rect(0, 20, 0, 20);
            widget->SetCurrentState(state);
        }
        quarn::Element element;
        quarn::Image* widget = nullptr;
        quarn::ImageState* state = nullptr;
    };
    // One write to make on both twins. Component -1 means the whole value and 0 its first part,
    // such as x of a position. The mode is handed on unchanged.
    struct Step {
        const char* what;
        int32_t id;
        int32_t component;
        int mode;
        quarn::RefPtr<quarn::AnonymousType> value;
    };
    // The order counts: the steps run one after another on the same twins, so each starts from
    // what the earlier ones left, and the second position write finds a key already used.
    const Step steps[] = {
        {"position, marked", PropertyId::POSITION, -1, 1, value(Point{40, 50})},
        // A key written again goes the way the element kept from the last write.
        {"position again, mode 2", PropertyId::POSITION, -1, 2, value(Point{41, 52})},
        {"size, mode 0", PropertyId::SIZE, -1, 0, value(Point{7, 9})},
        {"position x alone", PropertyId::POSITION, 0, 1, value(-3)},
        {"rotation, mode 2", PropertyId::ROTATION, -1, 2, value(45.0f)},
        {"rotation, marked", PropertyId::ROTATION, -1, 1, value(90.0f)},
        {"position, mode 5 clears", PropertyId::POSITION, -1, 5, value(Point{1, 2})},
        {"the element's own id", PropertyId::ID, -1, 1, value(quarn::Id(77))},
        {"a key nobody holds", PropertyId::FRAME_RATE, -1, 1, value(30)},
        // The state's set writes a whole value in line: a value of another
        // type, or none, must reach the declaration as the set hands it on.
        {"position, a value of another type", PropertyId::POSITION, -1, 1, value(12)},
        {"size, no value", PropertyId::SIZE, -1, 1, nullptr},
        {"an id below the table", 0, -1, 1, value(1)},
        {"an id past the table", quarn::kPropertyIdCount, -1, 1, value(1)},
        {"a negative id", -4, -1, 1, value(1)},
    };
    for (int shape : {0, 1, 2}) {
        Twin direct(shape), viaSet(shape);
        for (const Step& step : steps) {
            const PropertyKey key(step.id, step.component);
            const int answer = direct.element.SetProperty(key, step.value.Get(), step.mode);
            // This twin goes round the element's own path and asks its property set directly, with
            // the element as the object to write.
            const int expected =
                viaSet.element.GetPropertySet()->Set(key, step.value.Get(), step.mode, &viaSet.element);
            EXPECT_EQ(answer, expected) << shape << " " << step.what;
            EXPECT_EQ(direct.element.GetId(), viaSet.element.GetId()) << shape << " " << step.what;
            // Without a widget only the answer and the id can be compared.
            if (!direct.widget) continue;
            EXPECT_EQ(direct.widget->m_uiOverrideMask, viaSet.widget->m_uiOverrideMask) << shape << " " << step.what;
            if (!direct.state) continue;
            EXPECT_EQ(direct.state->m_Rect, viaSet.state->m_Rect) << step.what;
            EXPECT_EQ(direct.state->m_fRotation, viaSet.state->m_fRotation) << step.what;
        }
    }
    // The path moved something: not two twins left alike by doing nothing.
    Twin check(2);
    check.element.SetProperty(PropertyKey(PropertyId::POSITION), value(Point{40, 50}).Get(), 1);
    // The rect is 20 by 20 and keeps its size when moved, so (40, 50) gives 40 to 60 and 50 to 70.
    EXPECT_EQ(check.state->m_Rect, rect(40, 60, 50, 70));
    EXPECT_EQ(check.widget->m_uiOverrideMask, quarn::GetPropertyMask(PropertyId::POSITION, -1));

    // The in-line look-up answers what each set's own Find does, for map sets
    // and for a set of another kind, at every id and past both ends.
    quarn::EmptyPropertySet empty;
    quarn::PropertySet* sets[] = {check.element.GetPropertySet(), check.widget->GetPropertySet(),
                                  check.state->GetPropertySet(), &empty};
    // The ids run from two below zero to one past the count, so the look-up's limits are tried
    // from both sides.
    for (quarn::PropertySet* set : sets)
        for (int32_t id = -2; id <= quarn::kPropertyIdCount + 1; ++id)
            for (int32_t component : {-1, 0, 11}) {
                const PropertyKey key(id, component);
                EXPECT_EQ(set->Declared(key), set->Find(key)) << id << " " << component;
            }
}

}  // namespace

// An element keeps its widget's set and a widget its state's set: each must
// follow the object it was asked of when the widget or the state is replaced
// (through the setters or by a plain store into the public pointer), or a
// write would run one class's declaration on an object of another.
TEST_F(InstanceTest, TheKeptSetsFollowTheWidgetAndTheStateTheyWereAskedOf) {
    using quarn::PropertyId;
    using quarn::PropertyKey;
    using Point = quarn::Vector2D<short>;
    const PropertyKey position(PropertyId::POSITION);
    const PropertyKey current(PropertyId::CURRENT_VALUE);
    quarn::Element e;
    auto* image = new quarn::Image();
    auto* first = new quarn::RectState();
    image->SetCurrentState(first);
    e.SetWidget(image);
    EXPECT_EQ(e.SetProperty(position, value(Point{40, 50}).Get(), 1), 1);
    // A position write moves the whole rect; a new RectState is 20 by 20, hence the 60 and 70.
    EXPECT_EQ(first->m_Rect, rect(40, 60, 50, 70));

    // A state of another class through the setter.
    auto* pos = new quarn::PosState();
    image->SetCurrentState(pos);
    EXPECT_EQ(e.SetProperty(position, value(Point{3, 4}).Get(), 1), 1);
    EXPECT_EQ(pos->m_Position, (Point{3, 4}));

    // A state of another class stored straight into the pointer.
    quarn::RectState other;
    // This store passes the setter by, and the state is a local that the image must not end up
    // owning, so pos goes back in afterwards.
    image->m_pCurrentState = &other;
    EXPECT_EQ(e.SetProperty(position, value(Point{7, 8}).Get(), 1), 1);
    EXPECT_EQ(other.m_Rect, rect(7, 27, 8, 28));
    EXPECT_EQ(pos->m_Position, (Point{3, 4}));
    image->m_pCurrentState = pos;

    // A widget of another class through the setter: the slider's own key is
    // its own, not its state's.
    auto* slider = new quarn::Slider();
    auto* sliderState = new quarn::RectState();
    slider->SetCurrentState(sliderState);
    // The image has to stay alive past this call, as it is stored into the element again further
    // down.
    e.SetWidget(slider);
    EXPECT_EQ(e.SetProperty(current, value(3.0f).Get(), 1), 1);
    EXPECT_EQ(slider->GetValue(), 3.0f);
    // The value belongs to the slider itself, so the write marks nothing in the mask that guards
    // the state.
    EXPECT_EQ(slider->m_uiOverrideMask, 0u);
    EXPECT_EQ(e.SetProperty(position, value(Point{1, 2}).Get(), 1), 1);
    EXPECT_EQ(sliderState->m_Rect, rect(1, 21, 2, 22));

    // The image stored straight into the pointer: the slider's key is nobody's
    // there, and the position reaches the image's state.
    e.m_pWidget = image;
    // 0 says that neither the image nor its state holds the key; a set kept from the slider would
    // have taken the write.
    EXPECT_EQ(e.SetProperty(current, value(5.0f).Get(), 1), 0);
    EXPECT_EQ(slider->GetValue(), 3.0f);
    EXPECT_EQ(e.SetProperty(position, value(Point{9, 9}).Get(), 1), 1);
    EXPECT_EQ(pos->m_Position, (Point{9, 9}));
    EXPECT_EQ(sliderState->m_Rect, rect(1, 21, 2, 22));
    // The plain store has left the slider outside the element, so the test deletes it.
    delete slider;
}
