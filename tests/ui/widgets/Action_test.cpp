// Actions and executers: the six kinds on areas and the main stack, their
// arguments, and the event lists that keep naming the same actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/Kit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"

namespace {

using namespace uiwidgetskit;
using quarn::Action;
using quarn::EventParams;
using quarn::Variant;

// A resolved link: package, then the objects given (area, element, keyframe).
quarn::FullLink* linkTo(std::initializer_list<quarn::NamedObject*> path) {
    // The link is made on the heap because addLink hands it to an action's item, which owns it
    // from then on; callers must not delete it.
    auto* link = new quarn::FullLink();
    // Null fills the package place, so the first object given is target 1. linkTo({&area,
    // element}) gives null, area, element.
    link->AppendTarget(nullptr);
    for (quarn::NamedObject* object : path) link->AppendTarget(object);
    link->SetResolved(1);
    return link;
}

// Pass only the two kinds handled here; for any other kind the value is stored without the link.
void addLink(Action& action, const char* name, quarn::FullLink* link, uint32_t kind = Variant::kAreaLink) {
    Variant value;
    if (kind == Variant::kAreaLink) value.SetAreaLink(link);
    if (kind == Variant::kKeyframeLink) value.SetKeyframeLink(link);
    action.SetUserData(name, value);  // the item owns the link
}

// The actions read their arguments by position, so calls for one action must follow its order. A
// page push takes link, exclusive, level, focus; the names are only labels.
void addInt(Action& action, const char* name, int32_t v) {
    Variant value;
    value.SetInt(v);
    action.SetUserData(name, value);
}

// Members are built from top to bottom and destroyed in reverse, so setup and the main stack exist
// before the server and the area and outlive them.
class ActionTest : public ::testing::Test {
protected:
    ActionTest() {
        server.RegisterDefaultActions();
        // With 100 time units to a frame, frame n starts at n * 100: frame 3 is time 300 and frame
        // 6 is 600. The times expected below rest on this.
        area.SetFrameDuration(100);
    }
    WidgetSetup setup;
    MainStack main;
    quarn::ActionServer server;
    quarn::Area area;
};

// Kinds are found by the hash of their name, so case counts: "GotoKeyframe" is entry 5, while
// "GotoKeyFrame", the spelling of the class, is not found. Creating an unknown kind still gives an
// object, never null for the names tried here.
TEST_F(ActionTest, TheServerMakesANewActionPerCallAndPlainOnesForUnknownKinds) {
    EXPECT_EQ(server.FindEntry(quarn::HashName("Stop")), 0);
    EXPECT_EQ(server.FindEntry(quarn::HashName("GotoKeyframe")), 5);
    EXPECT_EQ(server.FindEntry(quarn::HashName("GotoKeyFrame")), -1);
    const struct {
        const char* name;
        const quarn::TypeInfo* type;
    } cases[] = {{"GotoKeyframe", &quarn::ActionGotoKeyFrame::s_TypeInfo},
                 {"GotoKeyFrame", &Action::s_TypeInfo},
                 {"Nothing", &Action::s_TypeInfo}};
    for (const auto& c : cases) {
        // The caller owns what the server makes, so each round deletes its action.
        Action* action = server.CreateAction(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetTypeInfo(), c.type) << c.name;
        if (c.type == &Action::s_TypeInfo) EXPECT_FALSE(action->Execute(nullptr));  // does nothing
        delete action;
    }
    // Both actions are alive at once, so different addresses prove that there are two objects and
    // not one freed and made again.
    Action* one = server.CreateActionById(quarn::HashName("Stop"));
    Action* two = server.CreateActionById(quarn::HashName("Stop"));
    EXPECT_NE(one, two);
    delete one;
    delete two;
}

TEST_F(ActionTest, StopRunByAKeyframeStopsAtTheKeyframesTime) {
    quarn::ActionStop stop;
    addLink(stop, "target", linkTo({&area}));
    // The area has already run past the keyframe, 900 against 700, so a final time of 700 can only
    // come from the event's parameters.
    area.SetTime(900, false, false);
    EventParams params;
    params.m_iKeyframeTime = 700;
    stop.Execute(&params);
    EXPECT_FALSE(area.IsPlaying());
    EXPECT_EQ(area.GetTime(), 700u);
    // Playing is switched on again so that the second stop has something to stop. Null parameters
    // carry no keyframe time, so the time stays at 700.
    area.SetPlaying(true, false);
    stop.Execute(nullptr);  // a button press: only stops
    EXPECT_FALSE(area.IsPlaying());
    EXPECT_EQ(area.GetTime(), 700u);
}

// The frame index is turned into a time with the area's frame duration: 3 * 100 = 300. The area
// plays on from there unless the action runs from the very frame it jumps to.
TEST_F(ActionTest, GotoFrameIndexMovesTheAreaAndStopsOnItsOwnFrame) {
    quarn::ActionGotoFrameIndex go;
    addLink(go, "Area", linkTo({&area}));
    addInt(go, "Frame", 3);
    EventParams press;
    go.Execute(&press);
    EXPECT_EQ(area.GetTime(), 300u);
    EXPECT_TRUE(area.IsPlaying());

    // Frame 0, held by an element of the target area and run by a press
    // (keyframe time -1 divides to 0): the area stops at 0.
    auto* element = widgetstest::element({0});
    area.AddElement(element);
    quarn::ActionGotoFrameIndex home;
    addLink(home, "Area", linkTo({&area}));
    addInt(home, "Frame", 0);
    // No event list holds this action, so its owner is set by hand; through it the action can tell
    // that it belongs to the area it targets. Its own frame is then -1 / 100 = 0, equal to the
    // target frame.
    home.m_pOwner = element;
    home.Execute(&press);
    EXPECT_EQ(area.GetTime(), 0u);
    EXPECT_FALSE(area.IsPlaying());
}

TEST_F(ActionTest, GotoKeyFrameJumpsToTheKeyframesFrameOrDoesNothing) {
    // The keyframes are at frames 0 and 6, so the second one, used as the target, lies at time
    // 600.
    auto* element = widgetstest::element({0, 6});
    area.AddElement(element);
    quarn::Keyframe* target = element->m_Keyframes[1];
    quarn::ActionGotoKeyFrame go;
    addLink(go, "k", linkTo({&area, element, target}), Variant::kKeyframeLink);
    go.Execute(nullptr);
    EXPECT_EQ(area.GetTime(), 600u);
    quarn::ActionGotoKeyFrame broken;
    // The path ends one object early: null, area, element, with no fourth target for the keyframe.
    addLink(broken, "k", linkTo({&area, element}), Variant::kKeyframeLink);  // the element, no keyframe
    // Time 100 matches neither keyframe, 0 nor 600, so a jump to either of them would show.
    area.SetTime(100, false, false);
    broken.Execute(nullptr);
    EXPECT_EQ(area.GetTime(), 100u);
}

TEST_F(ActionTest, PushAndPopPagesOnTheMainStack) {
    quarn::Page menu;
    // The page needs a focusable element before the push, or the focus argument would have nothing
    // to give slot 0.
    quarn::Focusable* start = addFocusable(menu, "start");
    quarn::ActionPushPage push;
    addLink(push, "page", linkTo({&menu}));
    addInt(push, "exclusive", 1);
    addInt(push, "level", 1);
    addInt(push, "focus", 1);
    push.Execute(nullptr);
    ASSERT_EQ(main.stack.GetPageCount(), 1u);
    EXPECT_EQ(main.stack.GetEntry(0).m_cLevel, 1);
    EXPECT_EQ(menu.GetFocus(0), start);

    // A pop acts on the level it is given, so the page pushed at level 1 survives this one and
    // goes with the next, whose level matches.
    quarn::ActionPopPage popBelow;
    addInt(popBelow, "level", 0);
    popBelow.Execute(nullptr);
    EXPECT_EQ(main.stack.GetPageCount(), 1u);  // level 0 over level-1 pages: nothing
    quarn::ActionPopPage pop;
    addInt(pop, "level", 1);
    pop.Execute(nullptr);
    EXPECT_TRUE(main.stack.IsEmpty());
}

// Each case spoils the arguments in its own way: a wrong kind in the first place, none at all, and
// a wrong kind in the second place. The action must then leave the stack as it was.
TEST_F(ActionTest, PositionalArgumentsOfAnotherKindDoNothingWithAMessage) {
    quarn::Page menu;
    quarn::ActionPushPage push;
    addInt(push, "page", 12345);  // an integer where the link belongs
    addInt(push, "exclusive", 1);
    addInt(push, "level", 0);
    addInt(push, "focus", 0);
    // The capture must exist before the action runs in order to catch its message.
    kit::DbgCapture capture;
    push.Execute(nullptr);
    EXPECT_TRUE(main.stack.IsEmpty());
    EXPECT_TRUE(capture.contains(DBG_k_Error, "argument 0"));
    quarn::ActionPopPage pop;  // no level at all
    // A page is put on the stack first, so the count of one shows that the pop was refused and not
    // that there was nothing to pop.
    main.stack.PushPage(&menu, 1, 0);
    pop.Execute(nullptr);
    EXPECT_EQ(main.stack.GetPageCount(), 1u);
    quarn::ActionPushPage linkAsFlag;
    addLink(linkAsFlag, "page", linkTo({&menu}));
    // The page link is right this time and the flag after it is a link instead of an integer. The
    // count stays at the one page pushed above.
    addLink(linkAsFlag, "exclusive", linkTo({&area}));
    addInt(linkAsFlag, "level", 0);
    addInt(linkAsFlag, "focus", 0);
    linkAsFlag.Execute(nullptr);
    EXPECT_EQ(main.stack.GetPageCount(), 1u);
}

// An action that notes its name when it runs, and vetoes the events asked.
class NamedAction : public Action {
public:
    // The log is held by reference, so it must outlive the action; the tests declare it before the
    // executer that holds the actions.
    NamedAction(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    bool Execute(EventParams*) override {
        m_Log.push_back(m_Name);
        return false;
    }
    // The step goes into the log so that a test can see that the event's parameters reached the
    // hook.
    bool VetoPageTick(uint32_t step) override {
        m_Log.push_back("page tick veto " + std::to_string(step));
        return true;
    }
    bool VetoValueChanged(const quarn::ButtonEvent*, const quarn::PointerEvent*) override {
        m_Log.push_back("value veto");
        return true;
    }
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Holds A, B and C at indices 0, 1 and 2, in no event yet: a null event list adds none, and
// position -1 appends. The actions vector keeps this first order even after the executer's own
// order changes.
struct Executer {
    explicit Executer(std::vector<std::string>& log) {
        events.Initialize();
        for (const char* name : {"A", "B", "C"}) {
            actions.push_back(new NamedAction(log, name));
            events.InsertAction(actions.back(), nullptr, -1);
        }
    }
    std::vector<int32_t> List(uint32_t event) const {
        std::vector<int32_t> out;
        // The position comes first and the event second here, the reverse of AddIndexToEvent,
        // which takes the event first.
        for (uint32_t i = 0; i < events.GetEventActionCount(event); ++i) out.push_back(events.GetEventActionIndex(i, event));
        return out;
    }
    quarn::ActionExecuterPage events;
    std::vector<Action*> actions;
};

// An event list stores indices, not pointers, so each insert, removal or swap has to renumber the
// lists. The tests check both the numbers and the names that run.
TEST_F(ActionTest, EventListsKeepNamingTheSameActions) {
    std::vector<std::string> log;
    {
        Executer x(log);
        x.events.AddIndexToEvent(3, 0);
        x.events.AddIndexToEvent(3, 2);
        auto* d = new NamedAction(log, "D");
        // D goes in at 1, giving A, D, B, C. C moves from 2 to 3, so the list {0, 2} must become
        // {0, 3}.
        x.events.InsertAction(d, nullptr, 1);
        EXPECT_EQ(x.List(3), (std::vector<int32_t>{0, 3}));  // still A and C
        x.events.ExecuteEvent(3, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"A", "C"}));
        const std::vector<int32_t> both{3, 4};
        auto* e = new NamedAction(log, "E");
        // E is appended at index 4 and joins both events named in the vector, 3 and 4.
        x.events.InsertAction(e, &both, -1);
        EXPECT_EQ(x.List(3), (std::vector<int32_t>{0, 3, 4}));
        EXPECT_EQ(x.List(4), (std::vector<int32_t>{4}));
    }
    {
        Executer x(log);
        for (int32_t i : {0, 1, 2}) x.events.AddIndexToEvent(3, i);
        // Removing B drops its entry and moves C from 2 to 1, so {0, 1, 2} becomes {0, 1}.
        x.events.RemoveAction(x.actions[1]);
        EXPECT_EQ(x.List(3), (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(x.events.GetActionCount(), 2u);
        delete x.actions[1];  // not deleted by the executer
    }
    {
        Executer x(log);
        x.events.AddIndexToEvent(3, 0);
        // A now sits at index 2 and the list follows it, so the event still runs A and not C.
        x.events.SwapActions(x.actions[0], x.actions[2]);
        EXPECT_EQ(x.List(3), (std::vector<int32_t>{2}));
        log.clear();
        x.events.ExecuteEvent(3, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"A"}));
    }
    {
        Executer x(log);
        // Index 1 is added twice, the second time after 2. The list stays sorted and keeps the
        // duplicate, so B runs twice.
        for (int32_t i : {0, 1, 2, 1}) x.events.AddIndexToEvent(3, i);
        EXPECT_EQ(x.List(3), (std::vector<int32_t>{0, 1, 1, 2}));
        log.clear();
        x.events.ExecuteEvent(3, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "B", "C"}));
        // Positions and events outside the lists answer nothing.
        EXPECT_EQ(x.events.GetEventActionIndex(9, 3), -1);
        EXPECT_EQ(x.events.GetEventAction(0, 40), nullptr);
        x.events.RemoveEventEntry(3, 9);
        EXPECT_EQ(x.List(3).size(), 4u);
    }
}

// For event 15 the executer calls a veto hook chosen by its own kind in place of Execute, which is
// why "run" never reaches the log.
TEST_F(ActionTest, EventFifteenAsksTheHookOfTheExecutersKind) {
    std::vector<std::string> log;
    quarn::ActionExecuterPage page;
    quarn::ActionExecuterSlider slider;
    for (quarn::ActionExecuterEvent* events : {static_cast<quarn::ActionExecuterEvent*>(&page),
                                               static_cast<quarn::ActionExecuterEvent*>(&slider)}) {
        events->Initialize();
        const std::vector<int32_t> fifteen{15};
        events->InsertAction(new NamedAction(log, "run"), &fifteen, -1);
        EventParams params;
        params.m_uiStepMs = 16;
        events->ExecuteEvent(15, &params);
        // An event the kind does not have runs nothing.
        events->ExecuteEvent(16, &params);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"page tick veto 16", "value veto"}));
}

TEST_F(ActionTest, AKeyframeRunsItsActionsWithItsTime) {
    auto* element = widgetstest::element({0, 4});
    area.AddElement(element);
    std::vector<int32_t> times;
    // Time 450 lies past the keyframe at frame 4, yet the action must be told 400, the keyframe's
    // own time. The lambda refers to the local vector, so the area must not tick after this test
    // body ends.
    widgetstest::onKeyframe(element->m_Keyframes[1], [&](EventParams* p) { times.push_back(p->m_iKeyframeTime); });
    area.SetPlaying(true, false);
    area.Tick(450);
    EXPECT_EQ(times, (std::vector<int32_t>{400}));
}

TEST_F(ActionTest, An256thActionIsRefused) {
    quarn::ActionExecuterEvent events;
    events.Initialize();
    // The limit is 255, so the accepted actions take indices 0 to 254.
    for (uint32_t i = 0; i < quarn::ActionExecuter::kMaxActions; ++i)
        ASSERT_TRUE(events.InsertAction(new Action(), nullptr, -1));
    kit::DbgCapture capture;
    auto* extra = new Action();
    EXPECT_FALSE(events.InsertAction(extra, nullptr, -1));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "255"));
    // A refused action stays with the caller, which must delete it.
    delete extra;
    EXPECT_EQ(events.FindKeyIndex(events.GetAction(254)), 254);
}

}  // namespace
