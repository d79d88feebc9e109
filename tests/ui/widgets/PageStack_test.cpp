// Page stacks: the order of the pages' notifications on pushes and pops,
// the pointers the stack keeps and hands on, ticks and drawing, and the
// walk that offers input to the pages.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/PageStack.h"
#include "tests/kit/UiWidgetsKit.h"

namespace {

using Log = std::vector<std::string>;

// A page that writes what the stack asks of it into a shared log.
class RecordingPage : public quarn::Page {
public:
    // A new page takes its bounds from its elements; this one has none, so
    // it is given a box for the pointers to be over.
    RecordingPage(std::string name, Log& log) : m_Name(std::move(name)), m_Log(log) {
        SetStaticBoundingBox(quarn::Area::kDefaultBox);
    }
    void OnActivate() override { Note("activate"); }
    void OnDeactivate() override { Note("deactivate"); }
    void OnCovered(quarn::Page* covering) override { Note("covered by " + NameOf(covering)); }
    void OnUncovered(quarn::Page* removed) override { Note("uncovered by " + NameOf(removed)); }
    void SetPlaying(bool playing, bool propagate) override {
        Note(playing ? "play" : "stop");
        Page::SetPlaying(playing, propagate);
    }
    void Tick(uint32_t stepMs) override {
        Note("tick");
        if (m_OnTick) m_OnTick();
        Page::Tick(stepMs);
    }
    bool Draw() override {
        Note("draw");
        return false;
    }
    void DrawPointer(const quarn::PagePointer& pointer) override {
        Note("pointer " + std::to_string(pointer.m_sX) + "," + std::to_string(pointer.m_sY));
    }
    bool OnButtonDown(const quarn::ButtonEvent& event, quarn::FocusRequest&) override {
        Note("button " + std::to_string(event.m_uiCode));
        return m_bTakes;
    }
    bool OnPointerMove(const quarn::PointerEvent& event, quarn::FocusRequest&) override {
        return Pointer("move", event);
    }
    bool OnPointerEnter(const quarn::PointerEvent& event, quarn::FocusRequest&) override {
        return Pointer("enter", event);
    }
    bool OnPointerLeave(const quarn::PointerEvent& event, quarn::FocusRequest&) override {
        return Pointer("leave", event);
    }

    static std::string NameOf(quarn::Page* page) {
        return page ? static_cast<RecordingPage*>(page)->m_Name : std::string("none");
    }

    std::string m_Name;
    Log& m_Log;
    std::function<void()> m_OnTick;
    bool m_bTakes = false;

private:
    void Note(const std::string& what) { m_Log.push_back(m_Name + " " + what); }
    bool Pointer(const char* what, const quarn::PointerEvent& event) {
        Note(std::string(what) + " " + std::to_string(event.m_ucSlot) + " " + std::to_string(event.m_sX) + "," +
             std::to_string(event.m_sY));
        return m_bTakes;
    }
};

// Counts the stack hooks of the Render interface.
class RecordingRender : public quarn::Render {
public:
    explicit RecordingRender(Log& log) : m_Log(log) {}
    void BeginFrame() override { m_Log.push_back("begin stack"); }
    void EndFrame() override { m_Log.push_back("end stack"); }
    void BeginPage() override { m_Log.push_back("begin page"); }
    void EndPage() override { m_Log.push_back("end page"); }
    Log& m_Log;
};

class PageStackTest : public ::testing::Test {
protected:
    PageStackTest() { quarn::CompleteRegistration(); }
    RecordingPage* page(const std::string& name) {
        m_Pages.push_back(std::make_unique<RecordingPage>(name, m_Log));
        return m_Pages.back().get();
    }
    Log take() { return std::exchange(m_Log, {}); }
    // Pages pushed at level 0, exclusive or not, with the log of their
    // pushes dropped.
    struct Push {
        const char* name;
        uint8_t exclusive;
    };
    std::vector<RecordingPage*> pile(std::initializer_list<Push> pushes) {
        std::vector<RecordingPage*> pages;
        for (const Push& push : pushes) {
            pages.push_back(page(push.name));
            m_Stack.PushPage(pages.back(), push.exclusive, 0);
        }
        take();
        return pages;
    }

    Log m_Log;
    std::vector<std::unique_ptr<RecordingPage>> m_Pages;
    quarn::PageStack m_Stack{1, 1};
};

TEST_F(PageStackTest, PushesOrderByLevelAndOnlyExclusivePushesMoveTheFirstActivePage) {
    RecordingPage* a = page("a");
    m_Stack.PushPage(a, 0, 0);
    // The first push counts as exclusive whatever it says.
    EXPECT_EQ(m_Stack.GetEntry(0).m_ucExclusive, 1);
    EXPECT_EQ(m_Stack.GetFirstActive(), 0u);
    EXPECT_TRUE(a->IsInStack());
    EXPECT_EQ(take(), (Log{"a activate", "a play"}));

    RecordingPage* b = page("b");
    RecordingPage* c = page("c");
    RecordingPage* low = page("low");
    m_Stack.PushPage(b, 0, 1);
    m_Stack.PushPage(c, 1, 1);
    EXPECT_EQ(m_Stack.GetFirstActive(), 2u);
    m_Stack.PushPage(low, 1, 0);  // below the level-1 pages, at index 1
    EXPECT_EQ(m_Stack.GetFirstActive(), 2u);
    std::vector<quarn::Page*> order;
    for (uint32_t i = 0; i < m_Stack.GetPageCount(); ++i) order.push_back(m_Stack.GetPage(i));
    EXPECT_EQ(order, (std::vector<quarn::Page*>{a, low, b, c}));
    // A non-exclusive push covers the active pages below; an exclusive one
    // deactivates them, top-down; pages above the insertion are not told.
    EXPECT_EQ(take(), (Log{"a covered by b", "b activate", "b play", "b deactivate", "a deactivate", "c activate",
                           "c play", "low activate", "low play"}));
}

TEST_F(PageStackTest, PopAllUncoversAfterEachRemovalThenRestartsAndActivatesThePagesBelow) {
    const std::vector<RecordingPage*> pages = pile({{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}});
    RecordingPage* c = pages[2];
    RecordingPage* d = pages[3];
    m_Stack.PopPage(1, 0);
    EXPECT_EQ(take(), (Log{"d deactivate", "c uncovered by d", "c deactivate", "a play", "a activate", "b play",
                           "b activate"}));
    EXPECT_EQ(m_Stack.GetPageCount(), 2u);
    EXPECT_EQ(m_Stack.GetFirstActive(), 0u);
    EXPECT_FALSE(c->IsInStack());
    EXPECT_FALSE(d->IsInStack());

    // Nothing at or below the level: nothing is told.
    m_Stack.PopPage(1, -1);
    EXPECT_EQ(take(), Log{});
    // A single non-exclusive pop uncovers down to the first exclusive page.
    m_Stack.PopPage(0, 0);
    EXPECT_EQ(take(), (Log{"b deactivate", "a uncovered by b"}));
}

TEST_F(PageStackTest, PointersFollowPushesAndPopsForShownSlotsOnly) {
    m_Stack.SetSlotActive(1, true);
    m_Stack.SetPointerSlot(0, true);
    m_Stack.SetPointerSlot(1, true);
    m_Stack.SetPointerSlot(2, true);  // not active: never moved
    RecordingPage* a = page("a");
    RecordingPage* b = page("b");
    m_Stack.PushPage(a, 1, 0);
    EXPECT_EQ(take(), (Log{"a activate", "a play", "a move 0 -1,-1", "a move 1 -1,-1"}));

    // Slot 0 over a, slot 1 outside every page.
    EXPECT_FALSE(m_Stack.DispatchPointerMove({0, 10, 20, 0, 0}));
    EXPECT_FALSE(m_Stack.DispatchPointerMove({0, 500, 500, 1, 0}));
    EXPECT_EQ(take(), (Log{"a enter 0 10,20", "a move 0 10,20", "a move 1 500,500"}));
    EXPECT_EQ(m_Stack.GetPointer(0)->m_pPage, a);
    EXPECT_EQ(m_Stack.GetPointerPosition(1).m_sX, 500);
    EXPECT_EQ(m_Stack.GetPointerPosition(2).m_sX, -32768);

    b->m_bTakes = true;
    m_Stack.PushPage(b, 0, 0);
    take();
    m_Stack.DispatchPointerMove({0, 30, 40, 0, 0});  // into b: a's leave before b's enter
    EXPECT_EQ(take(), (Log{"a leave 0 30,40", "b enter 0 30,40", "b move 0 30,40"}));
    m_Stack.PopPage(0, 0);
    // Only slot 0's pointer was over b; the moves go to the new top page.
    EXPECT_EQ(take(), (Log{"b leave 0 0,0", "b deactivate", "a uncovered by b", "a move 0 30,40", "a move 1 500,500"}));
    EXPECT_EQ(m_Stack.GetPointer(0)->m_pPage, nullptr);
    // The last pop leaves nobody to move the pointers to.
    m_Stack.PopPage(0, 0);
    EXPECT_EQ(take(), (Log{"a deactivate"}));
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.GetFirstActive(), 0u);
}

TEST_F(PageStackTest, SlotsAboveSevenAreNeverActiveAndTheirEventsAreDropped) {
    m_Stack.SetPointerSlot(0, true);
    for (uint8_t slot : {uint8_t{8}, uint8_t{0xFF}}) {
        m_Stack.SetSlotActive(slot, true);
        m_Stack.SetPointerSlot(slot, true);
        EXPECT_FALSE(m_Stack.IsSlotActive(slot));
        EXPECT_FALSE(m_Stack.IsPointerSlot(slot));
        EXPECT_EQ(m_Stack.GetPointerPosition(slot).m_sY, -32768);
        EXPECT_EQ(m_Stack.GetPointer(slot), nullptr);
    }
    EXPECT_EQ(m_Stack.GetActiveSlotMask(), 1);
    EXPECT_EQ(m_Stack.GetPointerSlotMask(), 1);

    RecordingPage* a = page("a");
    a->m_bTakes = true;
    m_Stack.PushPage(a, 1, 0);
    take();
    quarn::ButtonEvent blank;
    EXPECT_FALSE(m_Stack.DispatchButtonDown(blank));
    EXPECT_FALSE(m_Stack.DispatchPointerMove(quarn::PointerEvent{}));
    EXPECT_EQ(take(), Log{});
    blank.m_ucSlot = 0;
    blank.m_uiCode = 7;
    EXPECT_TRUE(m_Stack.DispatchButtonDown(blank));
    EXPECT_EQ(take(), (Log{"a button 7"}));
}

TEST_F(PageStackTest, TheWalkStopsAtExclusivePagesAndPagesWithFocusablesVisibleOrNot) {
    const std::vector<RecordingPage*> pages = pile({{"bottom", 1}, {"middle", 0}, {"top", 0}});
    RecordingPage* middle = pages[1];
    RecordingPage* top = pages[2];
    const quarn::ButtonEvent press{5, 0, 0, 0, 1};
    // Neither takes it and neither has focusables: down to the exclusive bottom.
    EXPECT_FALSE(m_Stack.DispatchButtonDown(press));
    EXPECT_EQ(take(), (Log{"top button 5", "middle button 5", "bottom button 5"}));
    middle->m_bTakes = true;
    EXPECT_TRUE(m_Stack.DispatchButtonDown(press));
    EXPECT_EQ(take(), (Log{"top button 5", "middle button 5"}));
    // An invisible page is skipped but still stops the walk with a focusable.
    middle->m_bTakes = false;
    top->SetVisible(false, false);
    top->AddElement(new quarn::Focusable());
    EXPECT_FALSE(m_Stack.DispatchButtonDown(press));
    EXPECT_EQ(take(), Log{});
}

TEST_F(PageStackTest, APagePoppedByAnEarlierTickIsNotTicked) {
    RecordingPage* b = pile({{"a", 1}, {"b", 0}, {"c", 0}})[1];
    b->m_OnTick = [this] { m_Stack.PopPage(0, 0); };
    m_Stack.Tick(16);
    EXPECT_EQ(take(), (Log{"a tick", "b tick", "c deactivate", "b uncovered by c", "a uncovered by c"}));
    EXPECT_EQ(b->GetTime(), 16u);
}

// A page shown on a display stack and taking input on an input stack: a pop
// from one stack leaves it in the other, which keeps ticking it; a tick
// that pops it from the stack being ticked still skips it there.
TEST_F(PageStackTest, APageInTwoStacksStaysInTheOneThatDidNotPopIt) {
    quarn::PageStack input{1, 1};
    RecordingPage* a = pile({{"a", 1}})[0];
    input.PushPage(a, 1, 0);
    input.PopPage(0, 0);
    take();
    EXPECT_TRUE(a->IsInStack());
    EXPECT_TRUE(m_Stack.Holds(a));
    EXPECT_FALSE(input.Holds(a));
    m_Stack.Tick(16);
    EXPECT_EQ(take(), Log{"a tick"});
    EXPECT_EQ(a->GetTime(), 16u);
    input.Tick(16);
    EXPECT_EQ(take(), Log{});

    // Below a on the display stack, b pops a when it ticks: a, still on the
    // input stack, is not ticked by the display stack after that.
    m_Stack.PopPage(0, 0);
    input.PushPage(a, 1, 0);
    RecordingPage* b = page("b");
    m_Stack.PushPage(b, 1, 0);
    m_Stack.PushPage(a, 0, 0);
    b->m_OnTick = [this] { m_Stack.PopPage(0, 0); };
    take();
    m_Stack.Tick(16);
    EXPECT_EQ(take(), (Log{"b tick", "a deactivate", "b uncovered by a"}));
    EXPECT_TRUE(a->IsInStack()) << "the input stack still holds it";
    input.PopPage(0, 0);
    EXPECT_FALSE(a->IsInStack());
}

TEST_F(PageStackTest, DrawsTheActivePagesThenThePointersOverTheTopPage) {
    RecordingRender render(m_Log);
    quarn::Render::SetInstance(&render);
    m_Stack.SetPointerSlot(0, true);
    m_Stack.SetPointerSlot(3, true);  // drawn though not active
    pile({{"hidden", 1}, {"a", 1}, {"b", 0}});
    m_Stack.Draw();
    quarn::Render::SetInstance(nullptr);
    EXPECT_EQ(take(), (Log{"begin stack", "begin page", "a draw", "end page", "begin page", "b draw", "end page",
                           "begin page", "b pointer -1,-1", "b pointer -1,-1", "end page", "end stack"}));
}

// A package's display values, as a page's owner.
class TestDisplay : public quarn::DisplayConfiguration {
public:
    uint16_t GetDisplayWidth() const override { return 320; }
    uint16_t GetDisplayHeight() const override { return 240; }
    int16_t GetDisplayOffsetX() const override { return 10; }
    int16_t GetDisplayOffsetY() const override { return 20; }
};

// Notes the display size and offset its page is drawn at.
class SizedPage : public RecordingPage {
public:
    using RecordingPage::RecordingPage;
    bool Draw() override { return Note("draw"); }
    void DrawPointer(const quarn::PagePointer&) override { Note("pointer"); }
    bool Note(const char* what) {
        const quarn::DisplayStack& d = *quarn::DisplayStack::Get();
        m_Log.push_back(std::string(what) + " " + std::to_string(d.GetDisplayWidth()) + "x" +
                        std::to_string(d.GetDisplayHeight()) + "+" + std::to_string(d.m_sDisplayOffsetX) + "," +
                        std::to_string(d.m_sDisplayOffsetY));
        return false;
    }
};

TEST_F(PageStackTest, PagesDrawAndTakePointersInTheirPackagesDisplay) {
    quarn::DisplayStack display;
    quarn::DisplayStack::SetInstance(&display);
    TestDisplay owner;
    SizedPage sized("s", m_Log);
    sized.m_pOwner = &owner;
    m_Stack.SetPointerSlot(0, true);
    m_Stack.PushPage(&sized, 1, 0);
    take();
    m_Stack.Draw();
    EXPECT_EQ(take(), (Log{"draw 320x240+10,20", "pointer 320x240+0,0"}));
    // Screen (30, 40) is (20, 20) on the page.
    m_Stack.DispatchPointerMove({0, 30, 40, 0, 0});
    EXPECT_EQ(take(), (Log{"s enter 0 20,20", "s move 0 20,20"}));
    EXPECT_EQ(m_Stack.GetPointerPosition(0).m_sX, 30);
    m_Stack.PopPage(0, 0);
    sized.m_pOwner = nullptr;
    quarn::DisplayStack::SetInstance(nullptr);
}

TEST_F(PageStackTest, WithoutAMainStackOnlySlotZeroIsActive) {
    ASSERT_EQ(quarn::PageStack::GetMainStack(), nullptr);
    EXPECT_EQ(quarn::PageStack::GetMainActiveSlotMask(), 1);
    quarn::PageStack::SetMainStack(&m_Stack);
    m_Stack.SetSlotActive(2, true);
    EXPECT_EQ(quarn::PageStack::GetMainActiveSlotMask(), 5);
    quarn::PageStack::SetMainStack(nullptr);
}

// The same orders through real pages: what their page handlers hear.
TEST_F(PageStackTest, PagesTellTheirHandlersInTheStacksOrder) {
    uiwidgetskit::MainStack main;
    quarn::PageStack& stack = main.stack;
    quarn::Page a, b, c;
    Log log;
    const char* names[] = {"a", "b", "c"};
    quarn::Page* pages[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        pages[i]->m_Id = quarn::HashName(names[i]);
        uiwidgetskit::recordPage(*pages[i], log, names[i])->m_Names = {"a", "b", "c"};
    }
    uiwidgetskit::addFocusable(c, "button");
    stack.PushPage(&a, 0, 0);  // the first push is exclusive
    stack.PushPage(&b, 0, 0);  // covers a
    stack.PushPage(&c, 1, 0);  // deactivates b, then a
    EXPECT_EQ(log, (Log{"a activated", "a covered by b", "b activated", "b deactivated", "a deactivated",
                        "c activated"}));
    EXPECT_EQ(stack.GetEntry(0).m_ucExclusive, 1);
    log.clear();
    stack.PopPage(0, 0);
    EXPECT_EQ(log, (Log{"c deactivated", "a activated", "b activated"}));
    log.clear();
    stack.PopPage(1, 0);
    EXPECT_EQ(log, (Log{"b deactivated", "a uncovered by b", "a deactivated"}));
    EXPECT_TRUE(stack.IsEmpty());
}

}  // namespace
