// Object ids and their resolution, the UI command queue, its arena, the
// calls that queue and the executor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/binding/CallKit.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

using callkit::Binding;
using quarn::ObjectId;

constexpr uint32_t kCommandsKey = 0x00200010;

// Copies the record kinds in queue order, so comparing the result with an expected list checks
// which kinds were queued, how many, and in which sequence.
std::vector<uint32_t> QueuedKinds() {
    std::vector<uint32_t> kinds;
    for (uint32_t i = 0; i < GUI_g_stCommandQueue.m_ulCount; ++i) kinds.push_back(GUI_g_stCommandQueue.m_pstCommands[i].m_ulKind);
    return kinds;
}

// Loads the sample package for each test and keeps its slot and two area ids. The queue, the arena
// and the engine are global and not owned by the fixture, so a test that counts records or arena
// cells calls AIRequestQueue::Reset() first.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        m_slot = m_binding.Load(callkit::Sample(), kCommandsKey);
        // A negative slot means the load failed. The tests cast m_slot to ObjectId and OR it into
        // hand-built ids, where -1 would set the area and element bits too, so no test may go on
        // with one.
        ASSERT_GE(m_slot, 0);
        m_main = Binding::Area(m_slot, "main");
        m_second = Binding::Area(m_slot, "second");
        ASSERT_NE(m_main, quarn::kNoObjectId);
    }
    // Looks only inside the main area. An element of another area, or the id of an area itself,
    // has to come from Binding directly.
    ObjectId In(const std::string& name) const { return Binding::ElementOf(m_main, name); }

    Binding m_binding;
    int32_t m_slot = -1;
    ObjectId m_main = quarn::kNoObjectId;
    ObjectId m_second = quarn::kNoObjectId;
};

// Works on a local queue rather than the global one, so its sizes depend only on the calls made
// here and it has to free its own storage at the end.
TEST(CommandQueue, GrowsFromFiftyByDoublingAndFreesAtZero) {
    GUI_st_CommandQueue queue{};
    GUI_fn_vSetCommandQueueCapacity(&queue, 50);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 201; ++i) {
        GUI_fn_pAddCommand(&queue)->m_ulKind = static_cast<uint32_t>(i);
        // Notes a capacity only when it differs from the last one noted, so the list gets one
        // entry per growth: 50 at the first record, 100 at the 51st, 200 at the 101st and 400 at
        // the 201st.
        if (capacities.empty() || capacities.back() != queue.m_ulCapacity) capacities.push_back(queue.m_ulCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{50, 100, 200, 400}));
    EXPECT_EQ(queue.m_pstCommands[200].m_ulKind, 200u) << "records survive the moves";

    // Shrinking below the record count is refused as a whole, but zero is a separate case: it
    // releases the storage and drops the count even though 201 records are still held.
    GUI_fn_vSetCommandQueueCapacity(&queue, 100);
    EXPECT_EQ(queue.m_ulCapacity, 400u) << "201 records do not fit 100: nothing changes";
    GUI_fn_vSetCommandQueueCapacity(&queue, 0);
    EXPECT_EQ(queue.m_pstCommands, nullptr);
    EXPECT_EQ(queue.m_ulCapacity, 0u);
    EXPECT_EQ(queue.m_ulCount, 0u);

    // An empty queue grows to the record it needs.
    GUI_fn_pAddCommand(&queue);
    // Doubling alone would leave a capacity of 0 at 0, so growth must also reach at least the
    // count needed, here 1.
    EXPECT_EQ(queue.m_ulCapacity, 1u);
    GUI_fn_vSetCommandQueueCapacity(&queue, 0);
}

// A take succeeds only when it asks for fewer cells than are free. Asking for all of them fails,
// and so does asking for 1 when 1 is left.
TEST(CommandQueue, ArenaNeverHandsOutItsLastCell) {
    quarn::AIRequestQueue::Reset();
    EXPECT_EQ(GUI_fn_ulArenaFree(), GUI_k_ArenaCells);
    EXPECT_EQ(GUI_fn_pwArenaTake(GUI_k_ArenaCells), nullptr);
    // The refused take before this one must not have moved the cursor, or this block would not
    // start at the first cell of the arena.
    char16_t* first = GUI_fn_pwArenaTake(GUI_k_ArenaCells - 1);
    EXPECT_EQ(first, GUI_g_awCommandArena);
    EXPECT_EQ(GUI_fn_pwArenaTake(1), nullptr) << "one cell left is never handed out";
    quarn::AIRequestQueue::Reset();
    EXPECT_EQ(GUI_g_pwArenaCursor, GUI_g_awCommandArena);
}

// An id packs three indexes: the slot in bits 0 to 10, the area in bits 11 to 22 (at most 4095)
// and the element in bits 23 to 31 (at most 511). For example, area 1 in slot 3 is (1 << 11) | 3 =
// 2051. Each field can hold values beyond the real list, so resolving has to check it against the
// actual count.
TEST_F(Commands, IdsResolveThroughTheirSlotAndNeverPastAList) {
    quarn::Package* package = quarn::FindIdTable(static_cast<ObjectId>(m_slot));
    ASSERT_NE(package, nullptr);
    const ObjectId text = In("text");
    ASSERT_NE(text, quarn::kNoObjectId);
    EXPECT_EQ(quarn::ResolveId(text), package->GetArea(0)->m_Elements[1]);
    EXPECT_EQ(quarn::ResolveAreaId(text), package->GetArea(0)) << "an element id names its area too";

    // The counts are taken from the loaded package, so the first index past each list stays right
    // if the sample gains areas or elements.
    const uint32_t areas = package->GetAreaCount();
    const uint32_t elements = package->GetArea(0)->GetElementCount();
    const ObjectId slot = static_cast<ObjectId>(m_slot);
    struct Case {
        ObjectId id;
        const char* why;
    } cases[] = {
        {(areas << 11) | slot, "the area index just past the list"},
        {(4095u << 11) | slot, "the last area index"},
        {(elements << 23) | slot, "the element index just past the list"},
        {(511u << 23) | slot, "the last element index"},
        {(static_cast<ObjectId>(m_slot) + 1) | (1u << 11), "a slot no package has, with valid indexes"},
        {quarn::kNoObjectId, "no object"},
    };
    for (const Case& c : cases) EXPECT_EQ(quarn::ResolveId(c.id), nullptr) << c.why;
    EXPECT_EQ(quarn::ResolveAreaId((areas << 11) | slot), nullptr);
    EXPECT_EQ(quarn::FindIdTable(static_cast<ObjectId>(m_slot) + 1), nullptr);
}

// Each row gives a call, its result and the exact kinds it queues. Calls that answer with a status
// return 1 on success and a specific code on failure; those that answer with a bool give 1 or 0. A
// refused call must leave the queue empty, but success does not imply a record: PushPage with both
// side flags off answers 1 and queues nothing.
TEST_F(Commands, EveryQueuingCallAnswersAsItsKindAndQueuesOnlyOnSuccess) {
    const ObjectId none = quarn::kNoObjectId;
    const ObjectId lost = (static_cast<ObjectId>(m_slot) + 1) | (1u << 11);  // slot without a package
    const ObjectId list = In("list"), text = In("text"), ok = In("ok"), instance = In("instance"),
                   shape = In("shape");
    const ObjectId pointer = Binding::Area(m_slot, "pointer"), inner = Binding::Area(m_slot, "inner");
    // Resets before the call so that a row sees only its own records. The callable is generic
    // because some calls return bool and others a status, and the cast brings both to one type for
    // the comparison.
    auto run = [&](const char* call, auto&& invoke, int32_t expected, std::vector<uint32_t> kinds) {
        quarn::AIRequestQueue::Reset();
        const int32_t result = static_cast<int32_t>(invoke());
        EXPECT_EQ(result, expected) << call;
        EXPECT_EQ(QueuedKinds(), kinds) << call;
    };
    using K = std::vector<uint32_t>;
    run("PushPage -1", [&] { return PushPage(none, 1, 0, 1, 1); }, 17, K{});
    run("PushPage lost", [&] { return PushPage(lost, 1, 0, 1, 1); }, 4, K{});
    // One call becomes two records, 10 for the display side and 11 for the input side, in that
    // order. The last two arguments choose the sides, which is why the next row, with the final
    // one 0, queues 10 alone.
    run("PushPage", [&] { return PushPage(m_main, 1, 0, 1, 1); }, 1, K{10, 11});
    run("PushPage display only", [&] { return PushPage(m_main, 1, 1, 1, 0); }, 1, K{10});
    run("PushPage neither", [&] { return PushPage(m_main, 1, 0, 0, 0); }, 1, K{});
    // The id resolves, but to an area that is not a page, and the answer is the same 4 as for an
    // id that resolves to nothing.
    run("PushPage a plain area", [&] { return PushPage(inner, 1, 0, 1, 1); }, 4, K{});
    run("PopPage", [&] { return PopPage(2, 1, 1, 1); }, 1, K{7, 8});
    run("ClearStack -1", [&] { return ClearStack(-1); }, 1, K{9});
    run("ResetFocus", [&] { return GUI_fn_bRequestPageResetFocus(m_main); }, 1, K{13});
    run("ResetFocus -1", [&] { return GUI_fn_bRequestPageResetFocus(none); }, 0, K{});
    run("ButtonFocus", [&] { return GUI_fn_bRequestButtonFocus(m_main, ok, 2); }, 1, K{18});
    run("ButtonFocus on a list", [&] { return GUI_fn_bRequestButtonFocus(m_main, list, 2); }, 0, K{});
    run("ButtonFocus lost page", [&] { return GUI_fn_bRequestButtonFocus(lost, ok, 2); }, 0, K{});
    run("Selectable", [&] { return GUI_fn_bRequestFocusableSelectable(m_main, ok, 0); }, 1, K{19});
    run("Selectable lost element", [&] { return GUI_fn_bRequestFocusableSelectable(m_main, lost, 0); }, 0, K{});
    run("PushPageArea", [&] { return GUI_fn_bRequestPushPageArea(m_main, pointer, 1); }, 1, K{16});
    run("PushPageArea -1", [&] { return GUI_fn_bRequestPushPageArea(m_main, none, 1); }, 0, K{});
    run("PushPageArea of a plain area", [&] { return GUI_fn_bRequestPushPageArea(m_main, inner, 1); }, 0, K{});
    run("PopPageArea", [&] { return GUI_fn_bRequestPopPageArea(m_main); }, 1, K{17});
    run("PopPageArea -1", [&] { return GUI_fn_bRequestPopPageArea(none); }, 0, K{});
    run("AddRowW", [&] { return GUI_fn_bRequestListBoxAddRowW(list, u"row"); }, 1, K{1});
    run("AddRow", [&] { return GUI_fn_bRequestListBoxAddRow(list, "row"); }, 1, K{1});
    run("AddRow on a text", [&] { return GUI_fn_bRequestListBoxAddRow(text, "row"); }, 0, K{});
    run("Clear", [&] { return GUI_fn_bRequestListBoxClear(list); }, 1, K{2});
    run("Clear -1", [&] { return GUI_fn_bRequestListBoxClear(none); }, 0, K{});
    run("CellTextW", [&] { return GUI_fn_bRequestListBoxCellTextW(list, 3, 1, u"cell"); }, 1, K{3});
    run("CellText", [&] { return GUI_fn_bRequestListBoxCellText(list, 3, 1, "cell"); }, 1, K{3});
    run("AddColumn", [&] { return GUI_fn_bRequestListBoxAddColumn(list, "name"); }, 1, K{4});
    run("Selection", [&] { return GUI_fn_lRequestListBoxSelection(list, 2, 1, 0); }, 1, K{5});
    run("Selection -1", [&] { return GUI_fn_lRequestListBoxSelection(none, 2, 1, 0); }, 17, K{});
    run("Selection lost", [&] { return GUI_fn_lRequestListBoxSelection(lost, 2, 1, 0); }, 5, K{});
    // This 14 is a status for the wrong kind of element, not command kind 14, which appears in the
    // label rows below. Results and kinds are separate number ranges that happen to overlap.
    run("Selection on a shape", [&] { return GUI_fn_lRequestListBoxSelection(shape, 2, 1, 0); }, 14, K{});
    run("TextString", [&] { return GUI_fn_bRequestTextString(text, u"hello"); }, 1, K{6});
    run("TextString on a list", [&] { return GUI_fn_bRequestTextString(list, u"hello"); }, 0, K{});
    run("ButtonLabelW", [&] { return GUI_fn_bRequestButtonLabelW(ok, u"go"); }, 1, K{14});
    run("ButtonLabel", [&] { return GUI_fn_bRequestButtonLabel(ok, "go"); }, 1, K{14});
    run("ButtonLabel on an instance", [&] { return GUI_fn_bRequestButtonLabel(instance, "go"); }, 0, K{});
    // Instance_SetLabel picks the kind from the element it finds: 14 for a button and 15 for an
    // instance. GUI_fn_bRequestButtonLabel takes only the button and refuses the instance.
    run("Instance_SetLabel button", [&] { return Instance_SetLabel(ok, u"go"); }, 1, K{14});
    run("Instance_SetLabel instance", [&] { return Instance_SetLabel(instance, u"go"); }, 1, K{15});
    run("Instance_SetLabel shape", [&] { return Instance_SetLabel(shape, u"go"); }, 14, K{});
    run("Instance_SetLabel -1", [&] { return Instance_SetLabel(none, u"go"); }, 19, K{});
    quarn::AIRequestQueue::Reset();
}

// Push and pop refuse both 3 and -1. ClearStack accepts -1, as the table of calls above shows, so
// its lower bad value here is -2; the preserve calls accept -1 too and are tried only with 3.
TEST_F(Commands, StackIndexesOutsideTheFiveStacksAnswer18AndQueueNothing) {
    quarn::AIRequestQueue::Reset();
    struct Case {
        const char* call;
        int32_t result;
    } cases[] = {
        {"PushPage 3", PushPage(m_main, 1, 3, 1, 1)},
        {"PushPage -1", PushPage(m_main, 1, -1, 1, 1)},
        {"PopPage 3", PopPage(3, 1, 1, 1)},
        {"PopPage -1", PopPage(-1, 1, 1, 1)},
        {"ClearStack 3", ClearStack(3)},
        {"ClearStack -2", ClearStack(-2)},
        {"PreserveStackInput 3", PreserveStackInput(true, 3)},
        {"PreserveStackDisplay 3", PreserveStackDisplay(true, 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, GUI_e_BadStackId) << c.call;
    // The calls ran while the table was being built, with no reset in between, so this single
    // check covers them all.
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
}

// The list behaves as an unordered set: adding an id already present answers Ok and changes
// nothing, and so does removing one that is absent. Code that reads it must not rely on the order
// of insertion.
TEST_F(Commands, PreservedListsTakeAnIdOnceAndDropItBySwap) {
    BAS_st_Array<int32_t>* list = &quarn::EngineZQV::Get()->m_stPreservedInputStacks;
    ASSERT_NE(list, nullptr);
    for (int32_t id : {0, 2, 2, -1}) EXPECT_EQ(PreserveStackInput(true, id), GUI_e_Ok);
    // Reads the data pointer and count afresh on each use, because both adding and removing change
    // the contents.
    auto values = [&] { return std::vector<int32_t>(BAS_fn_pGetData(list), BAS_fn_pGetData(list) + list->m_ulCount); };
    EXPECT_EQ(values(), (std::vector<int32_t>{0, 2, -1}));
    // From {0, 2, -1}, removing 0 at index 0 moves the last entry, -1, into its place and shortens
    // the list, which gives {-1, 2} rather than {2, -1}.
    EXPECT_EQ(PreserveStackInput(false, 0), GUI_e_Ok);
    EXPECT_EQ(values(), (std::vector<int32_t>{-1, 2})) << "the last entry moves into its place";
    EXPECT_EQ(PreserveStackInput(false, 1), GUI_e_Ok) << "an id not in the list";
    EXPECT_EQ(quarn::EngineZQV::Get()->m_stPreservedDisplayStacks.m_ulCount, 0u) << "the display list is its own";
}

// Covers the three ways text enters the arena: wide text is copied as it is, narrow text is
// widened one byte per cell, and column names stay bytes packed two to a cell.
TEST_F(Commands, TextsGoToTheArenaWideNarrowWithSignAndColumnNamesAsBytes) {
    quarn::AIRequestQueue::Reset();
    // Arena: with 4,095 cells free, 4,094 characters need 4,095 cells.
    GUI_fn_pwArenaTake(1);
    ASSERT_EQ(GUI_fn_ulArenaFree(), 4095u);
    EXPECT_FALSE(GUI_fn_bRequestTextString(In("text"), std::u16string(4094, u'a').c_str()));
    EXPECT_EQ(GUI_fn_ulArenaFree(), 4095u) << "the arena is unchanged";
    // The same lack of room shows up as a status here and as false from the bool call above.
    EXPECT_EQ(Instance_SetLabel(In("ok"), std::u16string(4094, u'a').c_str()), GUI_e_ArenaFull);
    // 4,093 characters and the terminator take 4,094 of the 4,095 free cells, the longest text
    // that fits while leaving one cell over.
    EXPECT_TRUE(GUI_fn_bRequestTextString(In("text"), std::u16string(4093, u'a').c_str()));
    EXPECT_EQ(GUI_fn_ulArenaFree(), 1u);
    // Three requests were made and one record exists, so a text that does not fit leaves no
    // half-filled record behind.
    EXPECT_EQ(QueuedKinds(), (std::vector<uint32_t>{6}));

    // The copy measures the text as it goes: at the last cells a text of n
    // characters needs n + 2 free, the empty and the missing text 2.
    struct Fit {
        uint32_t free;
        const char16_t* text;
        bool taken;
    };
    const Fit fits[] = {
        {1, u"", false}, {2, u"", true},     {2, nullptr, true}, {1, nullptr, false},
        {3, u"ab", false}, {4, u"ab", true}, {0, u"", false},    {4, u"abcdef", false},
    };
    // Each case starts from a reset and then uses up the arena until exactly fit.free cells
    // remain, so the copy runs against the very end of the buffer.
    for (const Fit& fit : fits) {
        quarn::AIRequestQueue::Reset();
        if (fit.free)
            GUI_fn_pwArenaTake(GUI_k_ArenaCells - fit.free);
        else
            GUI_g_pwArenaCursor = GUI_g_awCommandArena + GUI_k_ArenaCells;  // no call takes the last cell
        ASSERT_EQ(GUI_fn_ulArenaFree(), fit.free);
        const size_t length = fit.text ? std::u16string(fit.text).size() : 0;
        EXPECT_EQ(GUI_fn_bRequestTextString(In("text"), fit.text), fit.taken) << fit.free << " free, " << length;
        // A text that fits uses its length plus a terminator: "ab" with 4 free leaves 4 - 2 - 1 =
        // 1. One that does not fit must give back what it had copied, so "abcdef" with 4 free
        // still leaves 4.
        EXPECT_EQ(GUI_fn_ulArenaFree(), fit.taken ? fit.free - length - 1 : fit.free) << fit.free << " free";
        // A missing text is stored as an empty string, so the record still carries a readable
        // pointer.
        if (fit.taken) EXPECT_EQ(std::u16string(GUI_g_stCommandQueue.m_pstCommands[0].m_pwText), fit.text ? fit.text : u"");
    }

    quarn::AIRequestQueue::Reset();
    ASSERT_TRUE(GUI_fn_bRequestListBoxAddRow(In("list"), "A\x80\xFF"));
    const char16_t* row = GUI_g_stCommandQueue.m_pstCommands[0].m_pwText;
    EXPECT_EQ(row[0], u'A');
    // As a signed byte 0x80 is -128, which widens to 0xFF80, and 0xFF is -1, which widens to
    // 0xFFFF. Bytes below 0x80 keep their value.
    EXPECT_EQ(row[1], 0xFF80u) << "bytes from 0x80 are widened with their sign";
    EXPECT_EQ(row[2], 0xFFFFu);
    EXPECT_EQ(row[3], 0u);
    EXPECT_EQ(GUI_g_pwArenaCursor - GUI_g_awCommandArena, 4);

    ASSERT_TRUE(GUI_fn_bRequestListBoxAddColumn(In("list"), "score"));
    // The text pointer of a column record refers to bytes although its type is char16_t, so
    // whoever reads it has to cast according to the record's kind.
    EXPECT_STREQ(reinterpret_cast<const char*>(GUI_g_stCommandQueue.m_pstCommands[1].m_pwText), "score");
    // "score" needs 5 bytes and a terminator, 6 in all, which fill 3 cells; with the 4 cells of
    // the row text the cursor stands at 7.
    EXPECT_EQ(GUI_g_pwArenaCursor - GUI_g_awCommandArena, 4 + 5 / 2 + 1) << "n / 2 + 1 cells";
    quarn::AIRequestQueue::Reset();
}

// Queues one mixed batch, checks that nothing is left in the queue or arena after it runs, then
// checks its effects. A second batch undoes part of them, to show that each record touches only
// the stack and side it names.
TEST_F(Commands, ExecutionRunsInOrderThenEmptiesAndRewinds) {
    quarn::AIRequestQueue::Reset();
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u) << "an empty queue";

    quarn::Page* main = static_cast<quarn::Page*>(Binding::AreaOf(m_main));
    quarn::Page* second = static_cast<quarn::Page*>(Binding::AreaOf(m_second));
    // 10 before 11: both stacks get the page; then the second page on
    // display stack 1 only, and a pop of input stack 0.
    ASSERT_EQ(PushPage(m_main, 1, 0, 1, 1), 1);
    ASSERT_EQ(PushPage(m_second, 0, 1, 1, 0), 1);
    ASSERT_TRUE(GUI_fn_bRequestListBoxAddRowW(In("list"), u"first"));
    ASSERT_TRUE(GUI_fn_bRequestListBoxAddRowW(In("list"), u"second"));
    ASSERT_TRUE(GUI_fn_bRequestListBoxAddColumn(In("list"), "score"));
    // Cell text and selection both refer to row 1, which exists only once the second row has been
    // added. They depend on the records running in the order they were queued.
    ASSERT_TRUE(GUI_fn_bRequestListBoxCellTextW(In("list"), 1, 0, u"99"));
    ASSERT_EQ(GUI_fn_lRequestListBoxSelection(In("list"), 1, 0, 0), 1);
    ASSERT_TRUE(GUI_fn_bRequestTextString(In("text"), u"shown"));
    // The eight calls make nine records, because the first PushPage counts twice, once for each
    // side.
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 9u);
    EXPECT_NE(GUI_g_pwArenaCursor, GUI_g_awCommandArena);

    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
    // The records point into the arena, so it may be rewound only after the last of them has run.
    EXPECT_EQ(GUI_g_pwArenaCursor, GUI_g_awCommandArena);
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCapacity, 50u) << "the storage stays";

    EXPECT_EQ(quarn::EngineZQV::Get()->GetDisplayStack(0)->GetPage(0), main);
    EXPECT_EQ(quarn::EngineZQV::Get()->GetInputStack(0)->GetPage(0), main);
    EXPECT_EQ(quarn::EngineZQV::Get()->GetDisplayStack(1)->GetPage(0), second);
    EXPECT_TRUE(quarn::EngineZQV::Get()->GetInputStack(1)->IsEmpty());
    auto* list = Binding::WidgetAt<quarn::ListBox>(In("list"));
    // Stops the test if the rows are missing, since GetItem(0) is dereferenced next.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItem(0)->m_Text, quarn::WString(u"first"));
    EXPECT_EQ(list->GetColumnCount(), 1u);
    EXPECT_EQ(list->GetSelection(), 1);
    auto* text = Binding::WidgetAt<quarn::Text>(In("text"));
    EXPECT_EQ(text->m_String, quarn::WString(u"shown"));
    // Setting a new string also puts the layout cache back to -1, so a layout measured for the old
    // string is not reused.
    EXPECT_EQ(text->m_asLayoutCache[0], -1);

    // Display flag 0 and input flag 1: only the input side of stack 0 loses its page.
    ASSERT_EQ(PopPage(0, 1, 0, 1), 1);
    ASSERT_EQ(GUI_fn_bRequestListBoxClear(In("list")), true);
    ASSERT_EQ(ClearStack(1), 1);
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(quarn::EngineZQV::Get()->GetDisplayStack(0)->GetPage(0), main) << "the display side was not popped";
    EXPECT_TRUE(quarn::EngineZQV::Get()->GetInputStack(0)->IsEmpty());
    EXPECT_TRUE(quarn::EngineZQV::Get()->GetDisplayStack(1)->IsEmpty());
    EXPECT_EQ(list->GetItemCount(), 0);
    // ClearStack only queues a record, so the stacks are not emptied until the ExecuteAll that
    // follows.
    ClearStack(-1);
    quarn::AIRequestQueue::ExecuteAll();
}

// Both labels run in one batch with the button's first, so the instance record has to resolve its
// own target rather than reuse the one found for the record before it.
TEST_F(Commands, AnInstanceLabelReachesTheInstanceAndNotAnEarlierButton) {
    auto* button = Binding::WidgetAt<quarn::AreaInstance>(In("ok"));
    auto* instance = Binding::WidgetAt<quarn::AreaInstance>(In("instance"));
    ASSERT_EQ(Instance_SetLabel(In("ok"), u"button"), 1);
    ASSERT_EQ(Instance_SetLabel(In("instance"), u"instance"), 1);
    // Set after queuing and before execution, so the -1 checked below can only come from running
    // the record, not from the request.
    instance->m_TextCache.m_asValues[0] = 7;
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(button->m_Text, quarn::WString(u"button"));
    EXPECT_EQ(instance->m_Text, quarn::WString(u"instance"));
    EXPECT_EQ(instance->m_TextCache.m_asValues[0], -1) << "the cached layout is dropped";
}

// The cursor is moved to time 500 first, so finding it at 0 afterwards shows that the push
// restarted it.
TEST_F(Commands, PageAreasPushRestartedCursorsAndPopTheLast) {
    auto* page = static_cast<quarn::Page*>(Binding::AreaOf(m_main));
    auto* pointer = static_cast<quarn::Cursor*>(Binding::AreaOf(Binding::Area(m_slot, "pointer")));
    pointer->SetTime(500, true, false);
    ASSERT_TRUE(GUI_fn_bRequestPushPageArea(m_main, Binding::Area(m_slot, "pointer"), 0));
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(page->GetCursor(), pointer);
    EXPECT_EQ(pointer->GetTime(), 0u);
    EXPECT_FALSE(pointer->IsPlaying());
    ASSERT_TRUE(GUI_fn_bRequestPopPageArea(m_main));
    // The request checks only that the page is valid, not whether it has anything to pop, so both
    // calls succeed and the executor must cope with the empty list.
    ASSERT_TRUE(GUI_fn_bRequestPopPageArea(m_main));  // the second finds the list empty
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(page->GetCursor(), nullptr);
}

// Follows one button through the three modes while a second one, cancel, holds or receives the
// focus. Each step starts from the state the previous one left, so the steps cannot be reordered.
TEST_F(Commands, ButtonFocusModes) {
    auto* page = static_cast<quarn::Page*>(Binding::AreaOf(m_main));
    auto* ok = static_cast<quarn::Focusable*>(Binding::ElementAt(In("ok")));
    auto* cancel = static_cast<quarn::Focusable*>(Binding::ElementAt(In("cancel")));
    ASSERT_EQ(PushPage(m_main, 1, 0, 1, 1), 1);
    quarn::AIRequestQueue::ExecuteAll();

    // Mode 0 on a button without the focus: not selectable, no focus moves.
    page->SetFocus(0, cancel);
    ASSERT_TRUE(cancel->IsSelected(0));
    ASSERT_TRUE(GUI_fn_bRequestButtonFocus(m_main, In("ok"), 0));
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_TRUE(cancel->IsSelected(0)) << "the focus stays where it was";

    // Mode 1 makes it selectable again; mode 2 gives it the focus.
    ASSERT_TRUE(GUI_fn_bRequestButtonFocus(m_main, In("ok"), 1));
    // Queued after mode 1 in the same batch, so the button is already selectable again when the
    // focus request runs.
    ASSERT_TRUE(GUI_fn_bRequestButtonFocus(m_main, In("ok"), 2));
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_TRUE(ok->IsSelected(0));
    EXPECT_FALSE(cancel->IsSelected(0));

    // Mode 0 on the focused button moves the focus to another selectable one.
    ASSERT_TRUE(GUI_fn_bRequestButtonFocus(m_main, In("ok"), 0));
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_TRUE(cancel->IsSelected(0));

    // Selectability through kind 19; a plain element is passed over.
    ASSERT_TRUE(GUI_fn_bRequestFocusableSelectable(m_main, In("ok"), 1));
    // The shape resolves to an element, so the request is accepted and queued; it is the executor
    // that finds it cannot take the focus and skips it.
    ASSERT_TRUE(GUI_fn_bRequestFocusableSelectable(m_main, In("shape"), 0));
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_TRUE(ok->IsEnabled());
    ClearStack(-1);
    quarn::AIRequestQueue::ExecuteAll();
}

// Reset discards queued records without running them and rewinds the arena, whereas ExecuteAll
// runs them first.
TEST_F(Commands, ResetDropsEverythingUnexecuted) {
    ASSERT_EQ(PushPage(m_main, 1, 0, 1, 1), 1);
    ASSERT_TRUE(GUI_fn_bRequestTextString(In("text"), u"never"));
    quarn::AIRequestQueue::Reset();
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
    EXPECT_EQ(GUI_g_pwArenaCursor, GUI_g_awCommandArena);
    // Runs the executor after the reset to show that no record survived: the page does not reach
    // the stack and the text keeps its earlier string.
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_TRUE(quarn::EngineZQV::Get()->GetDisplayStack(0)->IsEmpty());
    EXPECT_NE(Binding::WidgetAt<quarn::Text>(In("text"))->m_String, quarn::WString(u"never"));
}

}  // namespace
