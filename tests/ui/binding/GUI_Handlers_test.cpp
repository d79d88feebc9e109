// The generic handlers, their attach and detach calls, and the events they
// post to the UI event list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/ui/binding/CallKit.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Handlers.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/widgets/Widgets.h"

namespace {

using callkit::Binding;
using quarn::ObjectId;

constexpr uint32_t kHandlersKey = 0x00200030;

struct Posted {
    uint32_t kind;
    uint32_t value;
    uint32_t id;
    // The defaulted comparison covers all three fields, so whole event lists can be compared in
    // one step, order included.
    bool operator==(const Posted&) const = default;
};

// Copies the entries out, so a test can clear the global list or post more without changing what
// it already collected.
std::vector<Posted> Events() {
    std::vector<Posted> events;
    for (uint32_t i = 0; i < GUI_g_stUIEventList.m_uiCount; ++i) {
        const quarn::UIEvent& e = GUI_g_stUIEventList.m_pEntries[i];
        events.push_back({e.m_uiKind, e.m_uiValue, e.m_uiElementId});
    }
    return events;
}

// Consumes every validation of the focusables it is given.
class Swallow : public quarn::EventHandler {
public:
    // Returning true ends the validation here, so handlers further down the list are not asked and
    // post no event.
    bool OnValidate(quarn::Focusable*) override {
        ++m_iCalls;
        return true;
    }
    int m_iCalls = 0;
};

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        m_slot = m_binding.Load(callkit::Sample(), kHandlersKey);
        ASSERT_GE(m_slot, 0);
        m_main = Binding::Area(m_slot, "main");
        // The list is global. Clearing it after the load leaves only the events a test causes
        // itself, and clearing it in TearDown keeps them from the next test.
        GUI_g_stUIEventList.Clear();
    }
    void TearDown() override { GUI_g_stUIEventList.Clear(); }
    quarn::Focusable* Focusable(const char* name) const {
        // The cast is unchecked, so the name must belong to an element that really is a Focusable.
        return static_cast<quarn::Focusable*>(Binding::ElementAt(Binding::ElementOf(m_main, name)));
    }

    Binding m_binding;
    int32_t m_slot = -1;
    ObjectId m_main = quarn::kNoObjectId;
};

TEST_F(Handlers, TheEventHandlerGoesToEveryFocusableAndPostsOneEventPerNotification) {
    ASSERT_TRUE(GUI_fn_bAttachGenericEventHandler(m_main));
    ASSERT_TRUE(GUI_fn_bAttachGenericEventHandler(m_main)) << "twice: still one event each";
    quarn::Focusable* ok = Focusable("ok");
    // Attaching twice does list the handler twice. Still, each notification below gives a single
    // event, so the second entry adds nothing.
    EXPECT_EQ(ok->GetEventHandlerCount(), 2u);
    EXPECT_EQ(Focusable("list")->GetEventHandlerCount(), 2u);
    EXPECT_EQ(Binding::ElementAt(Binding::ElementOf(m_main, "shape"))->GetTypeInfo(), &quarn::Element::s_TypeInfo)
        << "a plain element gets none";
    ASSERT_NE(quarn::EngineZQV::Get()->m_pEventHandler, nullptr);

    const uint32_t id = ok->GetId();
    ok->FireFocusGained();
    ok->FireFocusLost();
    ok->FireValidate();
    ok->FireCancel();
    // In the rows of kinds 1, 2 and 3 the expected value is taken from the list itself, so they
    // check kind, order and element id. The validation row also fixes the value, at 0.
    EXPECT_EQ(Events(), (std::vector<Posted>{{1, GUI_g_stUIEventList.m_pEntries[0].m_uiValue, id},
                                             {2, GUI_g_stUIEventList.m_pEntries[1].m_uiValue, id},
                                             {0, 0, id},
                                             {3, GUI_g_stUIEventList.m_pEntries[3].m_uiValue, id}}));

    // A handler added later is asked first and consumes the validation.
    Swallow* swallow = new Swallow();
    ok->AddEventHandler(swallow);
    // Emptied so that a count of 0 afterwards can only mean that the generic handler was not
    // reached.
    GUI_g_stUIEventList.Clear();
    ok->FireValidate();
    EXPECT_EQ(swallow->m_iCalls, 1);
    EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);

    // Detaching drops every event handler, the generic one and the other.
    ASSERT_TRUE(GUI_fn_bDetachEventHandlers(m_main));
    // Both generic entries and the added handler are gone. The added one is not touched after this
    // point, as the element may no longer keep it alive.
    EXPECT_EQ(ok->GetEventHandlerCount(), 0u);
    ok->FireValidate();
    EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);
    EXPECT_NE(quarn::EngineZQV::Get()->m_pEventHandler, nullptr) << "the engine keeps its own";
}

TEST_F(Handlers, APageWithoutFocusablesOnlyGetsTheEngineItsHandler) {
    const ObjectId second = Binding::Area(m_slot, "second");
    ASSERT_EQ(quarn::EngineZQV::Get()->m_pEventHandler, nullptr);
    // True means that the page was found, not that an element received the handler. The engine's
    // handler is null before the call, so it is made on demand.
    EXPECT_TRUE(GUI_fn_bAttachGenericEventHandler(second));
    EXPECT_NE(quarn::EngineZQV::Get()->m_pEventHandler, nullptr);
    EXPECT_EQ(Binding::ElementAt(Binding::ElementOf(second, "back"))->GetTypeInfo(), &quarn::Element::s_TypeInfo);
}

TEST_F(Handlers, DrawHandlersPostAroundEachElementsDraw) {
    const ObjectId inner = Binding::Area(m_slot, "inner");
    ASSERT_TRUE(GUI_fn_bAttachGenericDrawHandler(inner));
    quarn::Element* inside = Binding::ElementAt(Binding::ElementOf(inner, "inside"));
    // Draw handlers also go to plain elements, not just to focusables.
    ASSERT_EQ(inside->GetDrawHandlerCount(), 1u);
    auto* handler = static_cast<quarn::GUI_GenericDrawHandler*>(quarn::EngineZQV::Get()->m_pDrawHandler);
    ASSERT_NE(handler, nullptr);
    // The handler is called directly, so no frame has to be drawn. The call before the draw posts
    // kind 5 and the one after it kind 6.
    EXPECT_TRUE(handler->OnBeforeDraw(inside));
    EXPECT_TRUE(handler->OnAfterDraw(inside));
    EXPECT_EQ(Events(), (std::vector<Posted>{{5, 0, inside->GetId()}, {6, 0, inside->GetId()}}));
    ASSERT_TRUE(GUI_fn_bDetachDrawHandlers(inner));
    EXPECT_EQ(inside->GetDrawHandlerCount(), 0u);
}

TEST_F(Handlers, ThePageHandlerIsMadeButGivenToNoPage) {
    ASSERT_TRUE(GUI_fn_bAttachGenericPageHandler(m_main));
    auto* handler = static_cast<quarn::GUI_GenericPageHandler*>(quarn::EngineZQV::Get()->m_pPageHandler);
    ASSERT_NE(handler, nullptr);
    auto* page = static_cast<quarn::Page*>(Binding::AreaOf(m_main));
    EXPECT_EQ(page->GetHandlerCount(), 0u);
    // The page has no handler to notify, so the methods are called by hand. Each posts one event
    // under the page's id, with kinds 7 to 11 in this order.
    EXPECT_TRUE(handler->OnPageActivated(page));
    EXPECT_TRUE(handler->OnPageDeactivated(page));
    // The other page may be null, as the event names only the page itself.
    EXPECT_TRUE(handler->OnPageCovered(page, nullptr));
    EXPECT_TRUE(handler->OnPageUncovered(page, nullptr));
    EXPECT_TRUE(handler->OnPageValue(page, 0.5f));
    uint32_t half;
    const float value = 0.5f;
    // A page value travels as the raw bits of the float in the event's 32-bit field: 0.5 arrives
    // as 0x3F000000, not as a rounded integer. memcpy copies the bits without breaking the
    // aliasing rules.
    std::memcpy(&half, &value, sizeof half);
    const uint32_t id = page->GetId();
    EXPECT_EQ(Events(), (std::vector<Posted>{{7, 0, id}, {8, 0, id}, {9, 0, id}, {10, 0, id}, {11, half, id}}));
}

TEST_F(Handlers, UnresolvedIdsAttachNothing) {
    // Combines the loaded package's slot, counted from one, with a bit further up; slot 0 gives
    // 0x801. Unlike kNoObjectId it looks like a real id, yet it must resolve to nothing.
    const ObjectId lost = (static_cast<ObjectId>(m_slot) + 1) | (1u << 11);
    for (ObjectId id : {quarn::kNoObjectId, lost}) {
        EXPECT_FALSE(GUI_fn_bAttachGenericEventHandler(id));
        EXPECT_FALSE(GUI_fn_bDetachEventHandlers(id));
        EXPECT_FALSE(GUI_fn_bAttachGenericDrawHandler(id));
        EXPECT_FALSE(GUI_fn_bDetachDrawHandlers(id));
        EXPECT_FALSE(GUI_fn_bAttachGenericPageHandler(id));
    }
    // The id is resolved before a handler is made, so a refused attach leaves the engine without
    // one.
    EXPECT_EQ(quarn::EngineZQV::Get()->m_pEventHandler, nullptr);
    EXPECT_EQ(quarn::EngineZQV::Get()->m_pPageHandler, nullptr);
}

}  // namespace
