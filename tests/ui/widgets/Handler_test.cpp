// Handlers: the walks from the last attached to the first, the focus choice
// from the first, disabled handlers passed over, and counted lifetimes.
#include <gtest/gtest.h>

#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"

using namespace widgetstest;

namespace {

// Drives handler lists through area and element drawing, through direct dispatch and through the
// bare hooks, and reads the results from a shared string log and from reference counts. The
// logging handlers write their name when asked, so the log shows who was asked and in what order,
// and a missing name shows who was passed over. The fixture completes the type registration before
// each test body.
class HandlerTest : public ::testing::Test {
protected:
    HandlerTest() { quarn::CompleteRegistration(); }
};

// Each draw makes two separate walks. C answers false, B answers true and ends the walk, so A is
// not asked; the after-draw walk then starts again from the end of the list.
TEST_F(HandlerTest, TheWalkAsksTheLastAttachedFirstAndStopsAtATrueAnswer) {
    uiwidgetskit::DrawSetup setup;
    std::vector<std::string> log;
    quarn::Area area;
    area.AddHandler(new LogAreaHandler(log, "A"));
    area.AddHandler(new LogAreaHandler(log, "B", true));
    area.AddHandler(new LogAreaHandler(log, "off", true, 0));  // disabled: passed over
    area.AddHandler(new LogAreaHandler(log, "C"));
    area.AddHandler(nullptr);
    area.AddHandler(new quarn::EventHandler());  // another kind: passed over
    EXPECT_TRUE(area.Draw());  // the after-draw walk answers
    EXPECT_EQ(log, (std::vector<std::string>{"C before", "B before", "C after", "B after"}));
    // The null handler takes a place and is counted, so a walk has to step over it.
    EXPECT_EQ(area.GetHandlerCount(), 6u);
}

TEST_F(HandlerTest, AHandlerAttachedTwiceIsAskedTwiceAndHeldTwice) {
    uiwidgetskit::DrawSetup setup;
    std::vector<std::string> log;
    bool destroyed = false;
    RecordingWidget* widget = nullptr;
    quarn::Element* e = element({0}, &widget);
    e->EvaluateKeyframes(0, 0, 100, false);
    auto* handler = new LogDrawHandler(log, "H", false, 1, &destroyed);
    e->AddDrawHandler(handler);
    e->AddDrawHandler(handler);
    // One reference per attachment, not per handler: two attachments give 2.
    EXPECT_EQ(handler->GetRefCount(), 2);
    e->Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"H before", "H before", "H after", "H after"}));
    {
        // A pop hands the list's reference to the caller, so with one popped and one still
        // attached the handler lives on.
        quarn::RefPtr<quarn::DrawHandler> popped = e->PopDrawHandler();
        EXPECT_EQ(popped.Get(), handler);
        EXPECT_EQ(e->GetDrawHandlerCount(), 1u);
        quarn::RefPtr<quarn::DrawHandler> last = e->PopDrawHandler();
        EXPECT_EQ(e->m_pDrawHandlers, nullptr);  // emptied: freed
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);  // the last release destroys it
    // With the list freed, a further pop gives an empty pointer.
    EXPECT_FALSE(e->PopDrawHandler());
    delete e;
}

TEST_F(HandlerTest, ElementDrawHandlersGoOnEveryElementAndLeaveWithTheirArea) {
    std::vector<std::string> log;
    bool destroyed = false;
    {
        quarn::Area area;
        area.AddElement(element({0}));
        area.AddElement(element({0}));
        auto* handler = new LogDrawHandler(log, "H", false, 1, &destroyed);
        area.AddElementDrawHandler(handler);
        EXPECT_EQ(handler->GetRefCount(), 2);
        // The two references belong to the two elements. Clearing one element leaves 1, and the
        // closing scope takes the area, its other element and that last reference.
        area.m_Elements[0]->ClearDrawHandlers();
        EXPECT_EQ(handler->GetRefCount(), 1);
    }
    EXPECT_TRUE(destroyed);
}

class ChoosingHandler : public quarn::EventHandler {
public:
    ChoosingHandler(std::vector<std::string>& log, std::string name, quarn::Focusable* choice, uint8_t enabled = 1)
        : EventHandler(enabled), m_Log(log), m_Name(std::move(name)), m_pChoice(choice) {}
    bool OnChooseFocus(uint8_t, quarn::PageInstance*, quarn::Focusable*, quarn::Widget*,
                       quarn::Focusable** chosen) override {
        // Logged before the answer, so a handler that declines shows up too.
        m_Log.push_back(m_Name);
        // A null choice declines and leaves *chosen as it was, so the dispatch goes on.
        if (!m_pChoice) return false;
        *chosen = m_pChoice;
        return true;
    }
    std::vector<std::string>& m_Log;
    std::string m_Name;
    quarn::Focusable* m_pChoice;
};

TEST_F(HandlerTest, FocusIsChosenFromTheFirstAttachedHandlerOn) {
    std::vector<std::string> log;
    quarn::Focusable target;
    quarn::HandlerList<quarn::EventHandler> list;
    list.emplace_back(new ChoosingHandler(log, "A", nullptr));
    // Holds a target but is disabled, so its name must stay out of the log.
    list.emplace_back(new ChoosingHandler(log, "off", &target, 0));
    list.emplace_back(new ChoosingHandler(log, "B", &target));
    list.emplace_back(new ChoosingHandler(log, "C", &target));
    quarn::Focusable* chosen = nullptr;
    EXPECT_TRUE(quarn::DispatchChooseFocus(&list, 0, nullptr, nullptr, nullptr, &chosen));
    EXPECT_EQ(chosen, &target);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(quarn::DispatchChooseFocus(nullptr, 0, nullptr, nullptr, nullptr, &chosen));
    // Releasing a list's reference through the release call drops the handler.
    quarn::RefPtr<quarn::EventHandler> held = list[0];
    EXPECT_EQ(held->GetRefCount(), 2);
    // The second reference in held keeps the handler alive past this release, so that its count
    // can still be read.
    quarn::ReleaseEventHandlerRef(list[0]);
    EXPECT_EQ(held->GetRefCount(), 1);
}

TEST_F(HandlerTest, EveryHookAnswersFalseInItsBaseClass) {
    quarn::EventHandler event;
    quarn::PageHandler page;
    quarn::DrawHandler draw;
    EXPECT_FALSE(event.OnFocusGained(nullptr));
    EXPECT_FALSE(event.OnCancel(nullptr));
    // The cast fixes the parameter type, which a bare nullptr leaves open.
    EXPECT_FALSE(page.OnBeforeDraw(static_cast<quarn::Area*>(nullptr)));
    EXPECT_FALSE(page.OnPageTick(nullptr, 16));
    EXPECT_FALSE(draw.OnAfterDraw(nullptr));
    EXPECT_TRUE(page.CastTo(&quarn::AreaHandler::s_TypeInfo));
    EXPECT_FALSE(draw.CastTo(&quarn::AreaHandler::s_TypeInfo));
    EXPECT_EQ(page.m_ucEnabled, 1);
}

}  // namespace
