// The UI natives AI code pushes a page with: the package's slot, the page's
// id by its name, the clear of a stack and the push; and the text it sets.
#include <gtest/gtest.h>

#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/GUI.h"
#include "ui/text/Texts.h"

namespace {

// Loads a sample page package from memory and calls the UI natives directly, each with an array of
// argument words. The natives that change something only put commands in a queue, so the tests
// first check the kinds queued, then call ExecuteAll and look at the page stacks or the widget.
// Ids lead from one native to the next: package key to slot, name and slot to area, area and name
// to element. Calls that must fail are checked by their answer and by a queue that stays empty.
constexpr uint32_t kUiKey = 0x00300040;

class UINatives : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        GUI_fn_vInitEngineBinding(false);
        // The reader is given a pointer into these bytes, so they are kept in a member that lasts
        // as long as the test, and TearDown takes the pointer back before they go.
        m_bytes = uiwrite::Write(uiwrite::SamplePage());
        GUI_fn_vSetCurrentReader(kUiKey, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        // The natives' results depend on this being the only package loaded: it takes slot 0, and
        // the tests write the page's id as 0x200 on that ground.
        ASSERT_EQ(quarn::EngineZQV::Get()->LoadPackageByKey(kUiKey), 0);
    }
    void TearDown() override {
        GUI_fn_vDeleteEngineObject();
        quarn::AIRequestQueue::Free();
        GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
        LOA_fn_vDestroyContext();
    }
    static std::vector<uint32_t> Kinds() {
        std::vector<uint32_t> kinds;
        for (uint32_t i = 0; i < GUI_g_stCommandQueue.m_ulCount; ++i)
            kinds.push_back(GUI_g_stCommandQueue.m_pstCommands[i].m_ulKind);
        return kinds;
    }

    uiwrite::Bytes m_bytes;
};

TEST_F(UINatives, TheSamplePagePushGoesThroughTheFourNatives) {
    const AI_Word slotArgs[] = {kUiKey};
    const AI_Word slot = AI_Function_UI_GetPackageSlot(slotArgs);
    EXPECT_EQ(slot, 0u);
    const AI_Word areaArgs[] = {uiwrite::NameId(uiwrite::kSamplePageName), slot};
    const AI_Word page = AI_Function_UI_GetAreaId(areaArgs);
    EXPECT_EQ(page, 0x200u) << "area 0 of slot 0, an area's id";

    const AI_Word clearArgs[] = {0};
    EXPECT_EQ(AI_Function_UI_ClearStack(clearArgs), 0u);
    const AI_Word pushArgs[] = {page, 1, 0};
    EXPECT_EQ(AI_Function_UI_PushPage(pushArgs), 1u);
    // One push makes two commands, 10 for the display stack and 11 for the input stack. The clear
    // comes first in the queue, so it cannot remove the page pushed after it.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{9, 10, 11})) << "clear, then the display and the input push";
    EXPECT_EQ(GUI_g_stCommandQueue.m_pstCommands[1].m_ucStackFlag, 1) << "exclusive";

    quarn::AIRequestQueue::ExecuteAll();
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    ASSERT_EQ(engine->GetDisplayStack(0)->GetPageCount(), 1u);
    // On the stack the page is known by the id made from its name, not by the 0x200 that the
    // natives use to address it.
    EXPECT_EQ(engine->GetDisplayStack(0)->GetPage(0)->GetId(), uiwrite::NameId(uiwrite::kSamplePageName));
    EXPECT_EQ(engine->GetInputStack(0)->GetPageCount(), 1u);
    // The page is taken off the stacks before TearDown deletes the engine object.
    quarn::ClearPageStacks(-1, engine);
}

TEST_F(UINatives, SetTextStringQueuesTheTextForThePlainTextOnly) {
    const AI_Word page = 0x200u;
    quarn::ObjectId title = quarn::kNoObjectId, picture = quarn::kNoObjectId;
    ASSERT_EQ(GUI_fn_lGetElementId(page, &title, uiwrite::NameId("Title")), 1);
    ASSERT_EQ(GUI_fn_lGetElementId(page, &picture, uiwrite::NameId("picture")), 1);
    // Static storage keeps the text valid for the whole time between the call and ExecuteAll, when
    // the command is carried out.
    static const char16_t kName[] = u"world 0x00100000";

    const AI_Word onImage[] = {picture, AI_fn_ulPointerWord(kName)};
    // The native answers 0 for the image and for the text alike, so only the queue shows whether
    // it accepted the element.
    EXPECT_EQ(AI_Function_UI_SetTextString(onImage), 0u);
    EXPECT_TRUE(Kinds().empty()) << "an image has no text to set";

    const AI_Word args[] = {title, AI_fn_ulPointerWord(kName)};
    EXPECT_EQ(AI_Function_UI_SetTextString(args), 0u);
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{6});
    auto* element = static_cast<quarn::Element*>(GUI_g_stCommandQueue.m_pstCommands[0].m_poObject);
    auto* text = static_cast<quarn::Text*>(element->GetWidget());
    // A string id is set first so that there is something to clear: the command must replace the
    // text and also drop this id.
    text->SetStringId({1, 2}, false);
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(text->m_String, kName);
    EXPECT_EQ(text->GetStringId(), (quarn::StringResourceExternalId{})) << "the own text shows from now on";
}

TEST_F(UINatives, FailuresReadAsTheirValues) {
    const AI_Word unknownKey[] = {kUiKey + 1};
    EXPECT_EQ(AI_Function_UI_GetPackageSlot(unknownKey), 0xFFFFFFFFu);
    const AI_Word noArea[] = {uiwrite::NameId("nothing"), 0};
    EXPECT_EQ(AI_Function_UI_GetAreaId(noArea), 0xFFFFFFFFu);
    const AI_Word noSlot[] = {uiwrite::NameId(uiwrite::kSamplePageName), 0xFFFFFFFFu};
    EXPECT_EQ(AI_Function_UI_GetAreaId(noSlot), 0xFFFFFFFFu);

    const AI_Word noPage[] = {0xFFFFFFFFu, 1, 0};
    // Each cause has its own answer: 17 for the value that stands for no id, 4 for an id that
    // leads to no loaded page, and 18 for a stack number out of range, here 3.
    EXPECT_EQ(AI_Function_UI_PushPage(noPage), 17u);
    const AI_Word lostPage[] = {(1u << 11) | 5u, 1, 0};
    EXPECT_EQ(AI_Function_UI_PushPage(lostPage), 4u);
    const AI_Word badStack[] = {0x200u, 1, 3};
    EXPECT_EQ(AI_Function_UI_PushPage(badStack), 18u);
    const AI_Word clearBad[] = {3};
    AI_Function_UI_ClearStack(clearBad);
    // None of the refused pushes, nor the clear of stack 3, may leave a command behind. The count
    // covers the whole test, as nothing here executes the queue.
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
}

TEST_F(UINatives, TheListBoxOfThePageTakesRowsByItsElementId) {
    const AI_Word levelsArgs[] = {0x200u, uiwrite::NameId("levels")};
    const AI_Word levels = AI_Function_UI_GetElementId(levelsArgs);
    ASSERT_NE(levels, 0xFFFFFFFFu);
    // The mask keeps the low eleven bits, which hold the slot and the kind of id: 0x400 for an
    // element where an area has 0x200. The element's index lies above them and is left out of the
    // check.
    EXPECT_EQ(levels & 0x7FFu, 0x400u) << "slot 0, an element's id";
    quarn::Element* element = quarn::ResolveId(levels);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetId(), uiwrite::NameId("levels"));

    const char* rows[] = {"Level 1", "Level 2"};
    for (const char* row : rows) {
        const AI_Word rowArgs[] = {levels, AI_fn_ulPointerWord(row)};
        EXPECT_EQ(AI_Function_UI_ListBoxAddRow(rowArgs), 1u);
    }
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1}));
    quarn::AIRequestQueue::ExecuteAll();
    auto* list = static_cast<quarn::ListBox*>(element->GetWidget());
    ASSERT_EQ(list->GetItemCount(), 2);
    // Item 1 is the second row, so this checks that the rows keep their order, and that the plain
    // char text arrives as a wide string.
    EXPECT_EQ(list->GetItem(1)->m_Text, quarn::WString(u"Level 2"));

    // Names the page lacks, other pages' ids and widgets that are no list
    // box give the failure values and queue nothing.
    const AI_Word unknownName[] = {0x200u, uiwrite::NameId("nothing")};
    EXPECT_EQ(AI_Function_UI_GetElementId(unknownName), 0xFFFFFFFFu);
    const AI_Word noArea[] = {0xFFFFFFFFu, uiwrite::NameId("levels")};
    EXPECT_EQ(AI_Function_UI_GetElementId(noArea), 0xFFFFFFFFu);
    const AI_Word startArgs[] = {0x200u, uiwrite::NameId("start")};
    const AI_Word start = AI_Function_UI_GetElementId(startArgs);
    ASSERT_NE(start, 0xFFFFFFFFu);
    const AI_Word notAList[] = {start, AI_fn_ulPointerWord("row")};
    // `start` is a valid element of the page, so the refusal comes from its widget not being a
    // list box and not from a bad id.
    EXPECT_EQ(AI_Function_UI_ListBoxAddRow(notAList), 0u);
    const AI_Word noList[] = {0xFFFFFFFFu, AI_fn_ulPointerWord("row")};
    EXPECT_EQ(AI_Function_UI_ListBoxAddRow(noList), 0u);
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u);
}

}  // namespace
