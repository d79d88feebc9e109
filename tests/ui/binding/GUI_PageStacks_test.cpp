// The binding's page stacks, their clears and resets, and the UI event list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "tests/kit/CompactionKit.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/widgets/Widgets.h"

namespace {

// The stacks never look into their pages: distinct addresses will do.
// Plain pages, made once and kept for the whole program.
quarn::Page* PageAt(int i) {
    // The index must lie between 0 and 7. The same index gives the same address on each call,
    // which is what lets the tests compare stacks by pointer.
    static quarn::Page* s_apPages[8] = {};
    if (!s_apPages[i]) s_apPages[i] = new quarn::Page();
    return s_apPages[i];
}

// Lists the pages from the bottom of the stack, index 0, to the top.
std::vector<quarn::Page*> PagesOf(const quarn::PageStack& stack) {
    std::vector<quarn::Page*> pages;
    for (uint32_t i = 0; i < stack.GetPageCount(); ++i) pages.push_back(stack.GetPage(i));
    return pages;
}

// The array's append takes the address of the value; the by-value parameter lets callers pass
// literals.
void PushValue(BAS_st_Array<int32_t>* list, int32_t value) { BAS_fn_ulPushValue(list, &value); }

TEST(PageStack, PushKeepsLevelOrderAndTheFirstPushIsExclusive) {
    quarn::PageStack stack(1, 1);
    stack.PushPage(PageAt(0), 0, 0);  // first push: exclusive whatever it asks
    stack.PushPage(PageAt(1), 0, 0);  // same level: above
    stack.PushPage(PageAt(2), 1, 5);
    stack.PushPage(PageAt(3), 1, -1);  // lower level: at the bottom, first active kept
    EXPECT_EQ(PagesOf(stack), (std::vector<quarn::Page*>{PageAt(3), PageAt(0), PageAt(1), PageAt(2)}));
    // Page 3 went in at the bottom and moved the others up by one. Index 1 is therefore page 0,
    // exclusive although it asked for 0, and index 2 is page 1, which is not.
    EXPECT_EQ(stack.GetEntry(1).m_ucExclusive, 1);
    EXPECT_EQ(stack.GetEntry(2).m_ucExclusive, 0);
    // Page 2 now lies at index 3, but a push below the active pages does not adjust the stored
    // index.
    EXPECT_EQ(stack.GetFirstActive(), 2u) << "index the level-5 page had when it was pushed";
}

TEST(PageStack, PopAllStopsAfterTheFirstExclusivePage) {
    quarn::PageStack stack(1, 1);
    stack.PushPage(PageAt(0), 0, 0);
    stack.PushPage(PageAt(1), 1, 0);
    stack.PushPage(PageAt(2), 0, 0);
    stack.PushPage(PageAt(3), 0, 0);
    stack.PushPage(PageAt(4), 0, 3);
    // Page 1 at index 1 is the topmost exclusive page; pages 2, 3 and 4 above it are not exclusive
    // and leave the first active index alone.
    EXPECT_EQ(stack.GetFirstActive(), 1u);

    // The first argument chooses between one page (0) and all (1), the second is the highest level
    // that may be taken. Page 4 at level 3 is skipped and page 3 below it goes.
    stack.PopPage(0, 0);  // the topmost page at or below level 0 only
    EXPECT_EQ(PagesOf(stack), (std::vector<quarn::Page*>{PageAt(0), PageAt(1), PageAt(2), PageAt(4)}));
    stack.PopPage(1, 0);  // 2, then the exclusive 1, and no further
    EXPECT_EQ(PagesOf(stack), (std::vector<quarn::Page*>{PageAt(0), PageAt(4)}));
    // With page 1 gone, page 0 is the only exclusive page left, so the index falls back to 0.
    EXPECT_EQ(stack.GetFirstActive(), 0u);
    stack.PopPage(1, -1);  // nothing at or below -1
    EXPECT_EQ(stack.GetPageCount(), 2u);
}

TEST(PageStack, PopAllThatRunsOutStillRecomputesTheFirstActivePage) {
    quarn::PageStack stack(1, 1);
    stack.PushPage(PageAt(0), 1, 0);
    stack.PushPage(PageAt(1), 0, -1);  // below, not exclusive
    stack.PushPage(PageAt(2), 1, 5);   // first active: index 2
    // The stack is 1, 0, 2 from the bottom. Taking page 1 moves page 2 from index 2 to index 1, so
    // an index that was not recomputed would point past the two pages left.
    stack.PopPage(1, -1);              // takes page 1, then finds nothing more
    ASSERT_EQ(stack.GetPageCount(), 2u);
    EXPECT_EQ(stack.GetFirstActive(), 1u) << "the top exclusive page stays active";
}

class PageStacks : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case gets a newly made engine object, so stacks and preserved lists start empty.
        GUI_fn_vInitEngineBinding(false);
        m_poEngine = quarn::EngineZQV::Get();
        ASSERT_NE(m_poEngine, nullptr);
    }
    void TearDown() override { GUI_fn_vDeleteEngineObject(); }

    // Two pages on each of the six stacks.
    void FillStacks() {
        for (int32_t i = 0; i < 3; ++i) {
            for (quarn::PageStack* stack : {m_poEngine->GetDisplayStack(i), m_poEngine->GetInputStack(i)}) {
                // Stack i gets pages 2i and 2i+1, for example 4 and 5 for i = 2, and the display
                // and input stacks of one index share them. The first is exclusive, the second is
                // not.
                stack->PushPage(PageAt(2 * i), 1, 0);
                stack->PushPage(PageAt(2 * i + 1), 0, 0);
            }
        }
        // One waiting event lets the callers see whether a clear or reset emptied the list too.
        GUI_g_stUIEventList.Append({7, 0, 42});
    }
    // Pages left on display stacks 0-2, then input stacks 0-2.
    std::vector<uint32_t> Counts() {
        std::vector<uint32_t> counts;
        for (int32_t i = 0; i < 3; ++i) counts.push_back(m_poEngine->GetDisplayStack(i)->GetPageCount());
        for (int32_t i = 0; i < 3; ++i) counts.push_back(m_poEngine->GetInputStack(i)->GetPageCount());
        return counts;
    }

    quarn::EngineZQV* m_poEngine = nullptr;
};

TEST_F(PageStacks, SixStacksWithBothFlagsSet) {
    for (int32_t i = 0; i < 3; ++i) {
        for (quarn::PageStack* stack : {m_poEngine->GetDisplayStack(i), m_poEngine->GetInputStack(i)}) {
            ASSERT_NE(stack, nullptr);
            EXPECT_TRUE(stack->IsEmpty());
            EXPECT_EQ(stack->GetRestartFlag(), 1);
            EXPECT_EQ(stack->GetDisplayFlag(), 1);
        }
    }
    // Valid indices are 0 to 2; one past either end gives null.
    EXPECT_EQ(m_poEngine->GetDisplayStack(3), nullptr);
    EXPECT_EQ(m_poEngine->GetInputStack(-1), nullptr);
}

TEST_F(PageStacks, ClearEmptiesTheStacksOfItsIndexAndIgnoresThePreservedLists) {
    struct Case {
        int32_t stack;
        std::vector<uint32_t> left;
    };
    // Index -1 stands for all stacks, and 3 names none: it leaves all twelve pages in place, yet
    // the event list is still emptied.
    const Case cases[] = {
        {-1, {0, 0, 0, 0, 0, 0}},
        {0, {0, 2, 2, 0, 2, 2}},
        {1, {2, 0, 2, 2, 0, 2}},  // display stack 0 and input stack 0 untouched
        {2, {2, 2, 0, 2, 2, 0}},
        {3, {2, 2, 2, 2, 2, 2}},
    };
    // An id of -1 preserves all stacks of its kind in a reset. A clear must pay no heed to it, or
    // the counts below would stay at 2.
    PushValue(&m_poEngine->m_stPreservedDisplayStacks, -1);
    PushValue(&m_poEngine->m_stPreservedInputStacks, -1);
    for (const Case& c : cases) {
        // Pages left by the case before would add to the next fill; after the case for index 0,
        // four stacks still hold two pages each.
        quarn::ClearPageStacks(-1, m_poEngine);
        FillStacks();
        quarn::ClearPageStacks(c.stack, m_poEngine);
        EXPECT_EQ(Counts(), c.left) << "stack index " << c.stack;
        EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u) << "stack index " << c.stack;
    }
}

TEST_F(PageStacks, ResetKeepsThePreservedStacks) {
    struct Case {
        std::vector<int32_t> display, input;
        std::vector<uint32_t> left;
    };
    // The two lists work apart: {0, 1} with {2} keeps display stacks 0 and 1 and input stack 2,
    // and clears the other three. A -1 anywhere in a list keeps all stacks of that kind, even
    // after an id such as 5 that names none.
    const Case cases[] = {
        {{}, {}, {0, 0, 0, 0, 0, 0}},
        {{2}, {}, {0, 0, 2, 0, 0, 0}},
        {{0, 1}, {2}, {2, 2, 0, 0, 0, 2}},
        {{-1}, {}, {2, 2, 2, 0, 0, 0}},
        {{}, {5, -1}, {0, 0, 0, 2, 2, 2}},
        {{-2, 7}, {1}, {0, 0, 0, 0, 2, 0}},  // ids naming no stack keep nothing
    };
    for (const Case& c : cases) {
        // PushValue appends, so ids from the case before would go on preserving their stacks.
        BAS_fn_vClearArray(&m_poEngine->m_stPreservedDisplayStacks);
        BAS_fn_vClearArray(&m_poEngine->m_stPreservedInputStacks);
        for (int32_t id : c.display) PushValue(&m_poEngine->m_stPreservedDisplayStacks, id);
        for (int32_t id : c.input) PushValue(&m_poEngine->m_stPreservedInputStacks, id);
        // A clear is used here because a reset would spare the stacks just listed.
        quarn::ClearPageStacks(-1, m_poEngine);
        FillStacks();
        quarn::ResetPageStacks(m_poEngine);
        // The reference is bound to the array element itself, so the pointer difference is the
        // index of the case.
        EXPECT_EQ(Counts(), c.left) << "case " << (&c - cases);
        EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);
    }
}

TEST_F(PageStacks, PagesAboveLevelZeroAreClearedToo) {
    quarn::PageStack* display = m_poEngine->GetDisplayStack(1);
    quarn::PageStack* input = m_poEngine->GetInputStack(1);
    display->PushPage(PageAt(0), 1, 0);
    display->PushPage(PageAt(1), 0, 4);
    // There are exclusive pages at levels 0 and 127. A pop of all pages stops after the first
    // exclusive one it takes, so a single such pass would not empty this stack.
    display->PushPage(PageAt(2), 1, 127);
    display->PushPage(PageAt(3), 0, -3);
    input->PushPage(PageAt(4), 1, 9);
    quarn::ClearPageStacks(1, m_poEngine);
    EXPECT_TRUE(display->IsEmpty());
    EXPECT_TRUE(input->IsEmpty());
    EXPECT_EQ(display->GetFirstActive(), 0u);

    // A reset has to reach high levels in the same way; nothing is in the preserved lists here.
    m_poEngine->GetDisplayStack(0)->PushPage(PageAt(5), 1, 50);
    quarn::ResetPageStacks(m_poEngine);
    EXPECT_TRUE(m_poEngine->GetDisplayStack(0)->IsEmpty());
}

TEST_F(PageStacks, WithoutAnEngineObjectOnlyTheEventListIsEmptied) {
    GUI_g_stUIEventList.Append({12, 47, 0});
    // The event list is a global outside the engine object, so it can be emptied when the engine
    // pointer is null.
    quarn::ResetPageStacks(nullptr);
    EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);
    GUI_g_stUIEventList.Append({12, 47, 0});
    quarn::ClearPageStacks(0, nullptr);
    EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);
}

TEST(UIEventList, GrowsByDoublingFromOneEntryAndClearingKeepsTheStorage) {
    quarn::UIEventList list{};
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 5; ++i) {
        list.Append({i, 100 + i, 1000 + i});
        capacities.push_back(list.m_uiCapacity);
    }
    // Appends 1, 2, 3 and 5 find the list full and make it grow; the fourth fills the last free
    // place of 4. The loop below shows that the entries survive each reallocation.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));
    ASSERT_EQ(list.m_uiCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.m_pEntries[i].m_uiKind, i);
        EXPECT_EQ(list.m_pEntries[i].m_uiValue, 100 + i);
        EXPECT_EQ(list.m_pEntries[i].m_uiElementId, 1000 + i);
    }

    // Clear resets the count alone, so the next append writes to the start of the same storage.
    // Free gives up the storage and the capacity as well.
    quarn::UIEvent* storage = list.m_pEntries;
    list.Clear();
    EXPECT_EQ(list.m_uiCount, 0u);
    EXPECT_EQ(list.m_pEntries, storage);
    EXPECT_EQ(list.m_uiCapacity, 8u);
    list.Append({3, 0, 9});
    EXPECT_EQ(list.m_pEntries, storage) << "room left: no reallocation";

    list.Free();
    EXPECT_EQ(list.m_pEntries, nullptr);
    EXPECT_EQ(list.m_uiCapacity, 0u);
    EXPECT_EQ(list.m_uiCount, 0u);
}

TEST(UIEventList, SetCapacity) {
    quarn::UIEventList list{};
    for (uint32_t i = 0; i < 3; ++i) list.Append({i, 0, 0});
    // Three appends have grown the capacity to 4. A limit of 2 would cut off the third entry, so
    // the call changes nothing.
    list.SetCapacity(2);  // below the count: ignored
    EXPECT_EQ(list.m_uiCapacity, 4u);
    // 0x10000010 & 0x0FFFFFFF is 0x10, which is 16.
    list.SetCapacity(0x10000010u);  // masked to 28 bits
    EXPECT_EQ(list.m_uiCapacity, 16u);
    EXPECT_EQ(list.m_pEntries[2].m_uiKind, 2u) << "entries kept by the reallocation";
    // A capacity of 0 is also below the count of 3 but is not ignored as 2 was: it drops the
    // entries and the storage.
    list.SetCapacity(0x10000000u);  // masks to 0: freed
    EXPECT_EQ(list.m_pEntries, nullptr);
    EXPECT_EQ(list.m_uiCount, 0u);
}

TEST(EngineBinding, ShutDownFreesTheEventList) {
    GUI_fn_vInitEngineBinding(false);
    ASSERT_NE(quarn::EngineZQV::Get(), nullptr);
    // The list is not cleared by the test, so deleting the engine object has to free storage that
    // still holds an event.
    GUI_g_stUIEventList.Append({5, 0, 7});
    GUI_fn_vDeleteEngineObject();
    EXPECT_EQ(quarn::EngineZQV::Get(), nullptr);
    EXPECT_EQ(GUI_g_stUIEventList.m_pEntries, nullptr);
    EXPECT_EQ(GUI_g_stUIEventList.m_uiCount, 0u);
}

// The event list and the preserved lists follow a heap compaction.
bool BindingCompactAndCheck() {
    // Taken before the binding and its lists allocate, so that their storage comes to lie behind
    // the hole.
    void* hole = compactionkit::takeCompactionHole();
    GUI_fn_vInitEngineBinding(false);
    for (uint32_t i = 0; i < 3; ++i) GUI_g_stUIEventList.Append({i, i, 20 + i});
    PushValue(&quarn::EngineZQV::Get()->m_stPreservedDisplayStacks, 2);
    PushValue(&quarn::EngineZQV::Get()->m_stPreservedInputStacks, -1);
    char* oldEvents = reinterpret_cast<char*>(GUI_g_stUIEventList.m_pEntries);
    char* oldDisplay = static_cast<char*>(quarn::EngineZQV::Get()->m_stPreservedDisplayStacks.m_pvData);
    char* oldInput = static_cast<char*>(quarn::EngineZQV::Get()->m_stPreservedInputStacks.m_pvData);

    compactionkit::compactThroughHole(hole, [](uint32_t) { GUI_fn_vRelocateBinding(); });
    MEM_g_stServices = MEM_k_stDefaultServices;

    // Asks for more than a changed address: the list must have moved down by at least the size of
    // the hole.
    KIT_CHECK(oldEvents - reinterpret_cast<char*>(GUI_g_stUIEventList.m_pEntries) >=
                  compactionkit::kCompactionHoleSize,
              "the event list moved");
    // The third event was appended with i = 2, so its element id is 20 + 2.
    KIT_CHECK(GUI_g_stUIEventList.m_pEntries[2].m_uiElementId == 22, "events kept");
    const BAS_st_Array<int32_t>* display = &quarn::EngineZQV::Get()->m_stPreservedDisplayStacks;
    const BAS_st_Array<int32_t>* input = &quarn::EngineZQV::Get()->m_stPreservedInputStacks;
    KIT_CHECK(static_cast<char*>(display->m_pvData) != oldDisplay, "the display list moved");
    KIT_CHECK(static_cast<char*>(input->m_pvData) != oldInput, "the input list moved");
    KIT_CHECK(*BAS_fn_pGetElement(display, 0) == 2 && *BAS_fn_pGetElement(input, 0) == -1, "ids kept");
    GUI_fn_vDeleteEngineObject();
    return compactionkit::checksHeld();
}

TEST(EngineBindingRelocation, TheEventListAndPreservedListsFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(BindingCompactAndCheck);
}

}  // namespace
