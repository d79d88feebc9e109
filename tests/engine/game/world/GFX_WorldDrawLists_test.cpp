// A world's draw list (its build order, the priority sort, when nothing is
// built, the push growth and the release of stale records), the table of
// viewports registered for drawing, and the viewport steps of a restart.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/world/detail/GFX_WorldDrawCommands.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "tests/engine/game/world/DrawListKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;

// One expected record. The first two arguments are given as pointers and compared by their integer
// value, the last two are plain numbers.
struct Expected {
    GFX_tdpfn_DrawCommand callback;
    const void* a1;
    const void* a2;
    uintptr_t a3;
    uintptr_t a4;
};

// Compares the list record by record, so the order counts as well as the content. The count is
// asserted first because a shorter list would be read past its end. A failed assertion leaves only
// this helper, and the calling test goes on.
void ExpectList(WOR_cl_World* w, const std::vector<Expected>& expected) {
    ASSERT_EQ(w->m_stDrawCommands.m_ulCount, expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const GFX_st_DrawCommand* c = BAS_fn_pGetElement(&w->m_stDrawCommands, i);
        EXPECT_EQ(c->pfnCallback, expected[i].callback) << "command " << i;
        EXPECT_EQ(c->aulArguments[0], reinterpret_cast<uintptr_t>(expected[i].a1)) << "command " << i;
        EXPECT_EQ(c->aulArguments[1], reinterpret_cast<uintptr_t>(expected[i].a2)) << "command " << i;
        EXPECT_EQ(c->aulArguments[2], expected[i].a3) << "command " << i;
        EXPECT_EQ(c->aulArguments[3], expected[i].a4) << "command " << i;
    }
}

// Creates a viewport and returns its view, found through the index in the viewport table. The
// flags are added to those set at creation. In these tests 0x0001 marks a display view and 0x0002
// one drawn only through its link.
GFX_st_View* AddView(WOR_cl_World* w, uint16_t flags, uint8_t priority) {
    const uint8_t index = w->uc_CreateViewport(0, 0, 1, 1, priority, 0);
    GFX_st_View* v = BAS_fn_pGetElement(&w->mst_Viewports, index)->pstView;
    v->m_uwFlags |= flags;
    return v;
}

// The five records of one view in a build without HDR, in order. The two request commands carry no
// view.
std::vector<Expected> ViewCommands(const GFX_st_View* v) {
    return {{GFX_fn_bBeginViewCommand, v, nullptr, 0, 0},
            {GFX_fn_bGatherViewCommand, v, nullptr, 1, GFX_k_GatherFromSnapshot},
            {GFX_fn_bRequestVegetationCommand, nullptr, nullptr, 0, 0},
            {GFX_fn_bRequestUICommand, nullptr, nullptr, 0, 0},
            {GFX_fn_bRenderViewCommand, v, nullptr, GFX_k_PassSetView, 0}};
}

// The drawn views have the priorities 2, 0 and 5 in creation order and must come out as 5, 2, 0.
// The list then holds 1 + 3 * 5 + 1 = 17 commands.
TEST(WorldDrawLists, WithoutHdrEveryDrawnViewRunsItsFiveCommandsByPriority) {
    drawlistkit::HdrSwitch hdr(0);
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* low = AddView(w, 0, 2);
    // 0x0004 is set beforehand so that the check under the mask 0x000C proves two things: the
    // build clears 0x0004 and sets 0x0008.
    GFX_st_View* display = AddView(w, 0x0001 | 0x0004, 0);
    // It has the highest priority of the four, so its absence from the list can only come from its
    // flag and not from the sort.
    GFX_st_View* targetOnly = AddView(w, 0x0002, 9);   // drawn through its link only
    GFX_st_View* high = AddView(w, 0, 5);
    // A build happens only while this byte is set, and a finished build clears it, as checked at
    // the end.
    w->m_ucViewportsChanged = 1;

    GFX_fn_vBuildWorldDrawLists(w);

    std::vector<Expected> expected{{GFX_fn_bRenderTargetViewsCommand, nullptr, nullptr, 1, GFX_k_PassSetTargetView}};
    for (const GFX_st_View* v : {high, low, display})
        for (const Expected& e : ViewCommands(v)) expected.push_back(e);
    expected.push_back({GFX_fn_bEndFrameCommand, nullptr, nullptr, 0, 0});
    ExpectList(w, expected);
    EXPECT_EQ(display->m_uwFlags & 0x000C, 0x0008) << "the display view is marked the first of the build";
    EXPECT_EQ(targetOnly->m_uwFlags & 0x0008, 0);
    EXPECT_EQ(w->m_ucViewportsChanged, 0);
}

// Of the two display views the one drawn was created later and also has the higher priority, 1
// against 0. The view of priority 3 lacks 0x0001 and is passed over in spite of it.
TEST(WorldDrawLists, WithHdrOnlyTheLastDisplayViewIsDrawnThenItsFrameEndAndTheInterface) {
    drawlistkit::HdrSwitch hdr(1);
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* first = AddView(w, 0x0001, 0);
    AddView(w, 0, 3);
    GFX_st_View* last = AddView(w, 0x0001, 1);
    w->m_ucViewportsChanged = 1;

    GFX_fn_vBuildWorldDrawLists(w);

    // Unlike the list without HDR, the interface request comes after the frame has been drawn,
    // between a begin and a render command of its own. The draw command gets the same view in both
    // of its view arguments.
    ExpectList(w, {{GFX_fn_bRenderTargetViewsCommand, nullptr, nullptr, 1, GFX_k_PassSetTargetView},
                   {GFX_fn_bBeginViewCommand, last, nullptr, 0, 0},
                   {GFX_fn_bGatherViewCommand, last, nullptr, 1, GFX_k_GatherFromSnapshot},
                   {GFX_fn_bRequestVegetationCommand, nullptr, nullptr, 0, 0},
                   {GFX_fn_bRenderViewCommand, last, nullptr, GFX_k_PassSetView, 0},
                   {GFX_fn_bDrawViewCommand, last, last, 0, 0},
                   {GFX_fn_bBeginViewCommandB, last, nullptr, 0, 0},
                   {GFX_fn_bRequestUICommand, nullptr, nullptr, 0, 0},
                   {GFX_fn_bRenderViewCommandB, last, nullptr, 0, 0},
                   {GFX_fn_bEndFrameCommand, nullptr, nullptr, 0, 0}});
    EXPECT_TRUE(last->m_uwFlags & 0x0080);
    EXPECT_FALSE(first->m_uwFlags & 0x0080);
}

// Each case breaks one of the three conditions for a build and keeps the other two, so a failure
// points to the condition that was missed.
TEST(WorldDrawLists, NothingIsBuiltForAWorldNotDrawnUnchangedOrWithoutDisplayView) {
    drawlistkit::HdrSwitch hdr(0);
    const struct {
        const char* what;
        uint8_t status;
        uint8_t changed;
        bool display;
    } cases[] = {{"status 1", 1, 1, true}, {"not changed", 0, 0, true}, {"no display view", 0, 1, false}};
    for (const auto& c : cases) {
        World world(false);
        WOR_cl_World* w = world.w;
        AddView(w, c.display ? 0x0001 : 0, 0);
        // This record stands for an earlier list. Finding it still counted, with the changed byte
        // as it was, shows that the build returned before it touched either.
        GFX_st_DrawCommand* kept = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
        kept->pfnCallback = GFX_fn_bEndFrameCommand;
        w->m_ucStatus = c.status;
        w->m_ucViewportsChanged = c.changed;
        GFX_fn_vBuildWorldDrawLists(w);
        EXPECT_EQ(w->m_stDrawCommands.m_ulCount, 1u) << c.what;
        EXPECT_EQ(w->m_ucViewportsChanged, c.changed) << c.what;
    }
    World empty(false);
    GFX_fn_vBuildWorldDrawLists(empty.w);   // no viewport at all
    EXPECT_EQ(empty.w->m_stDrawCommands.m_ulCount, 0u);
}

TEST(WorldDrawLists, PushesDoubleTheCapacityAndStaleObjectCallsGiveTheirBlocksBack) {
    BAS_st_Array<GFX_st_DrawCommand> list{};
    // The record is checked before the next push, since growth may move the array's storage. A new
    // record comes with a null callback and zero arguments.
    GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&list);
    EXPECT_EQ(list.m_ulCount, 1u);
    EXPECT_EQ(c->pfnCallback, nullptr);
    EXPECT_EQ(c->aulArguments[3], 0u);
    // The test takes the first capacity as it finds it, fills the list to that size and pushes
    // once more. With a capacity of 4, say, the fifth push must give a capacity of 8 and a count
    // of 5.
    const uint32_t capacity = list.m_ulCapacity;
    ASSERT_GE(capacity, 1u);
    while (list.m_ulCount < capacity) GFX_fn_pstPushDrawRecord(&list);
    GFX_fn_pstPushDrawRecord(&list);
    EXPECT_EQ(list.m_ulCapacity, 2 * capacity);
    EXPECT_EQ(list.m_ulCount, capacity + 1);
    BAS_fn_vFreeArray(&list);

    World world(false);
    WOR_cl_World* w = world.w;
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    material->m_uwRefCount = 2;   // the test's and the block's
    // The test never frees this block: the record that points to it hands it back when the stale
    // records are freed. It must not be touched after that.
    auto* block = static_cast<MAT_st_Material**>(MEM_fn_pvAlloc(2 * sizeof(void*)));
    block[0] = material;
    GFX_st_DrawCommand* call = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    call->pfnCallback = GFX_fn_bObjectCallCommand;
    // The object-call record keeps its block in the second argument. The next record leaves that
    // argument at zero.
    call->aulArguments[1] = reinterpret_cast<uintptr_t>(block);
    GFX_st_DrawCommand* empty = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    empty->pfnCallback = GFX_fn_bObjectCallCommand;   // no block: nothing to give back
    GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands)->pfnCallback = GFX_fn_bEndFrameCommand;

    // The release empties the whole list, whatever the kind of record, and drops the block's
    // reference: 2 - 1 = 1. The material therefore survives for the check, and the test gives up
    // the last reference itself.
    GFX_fn_vFreeStaleDrawRecords(w);
    EXPECT_EQ(w->m_stDrawCommands.m_ulCount, 0u);
    EXPECT_EQ(material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(material);
}

// Without a device the commands only pass their results on: a begin decides
// for the commands after it, whatever it was given.
TEST(WorldDrawLists, ABeginWithoutViewOrSizeSilencesTheCommandsUpToTheNextBegin) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* view = AddView(w, 0x0001, 0);
    // The commands are called directly and not through a list, so the test hands each one its
    // input by hand. The empty braces leave the view argument null for the first call.
    GFX_st_DrawCommand begin{GFX_fn_bBeginViewCommand, {}};
    GFX_st_DrawCommand render{GFX_fn_bRenderViewCommand, {reinterpret_cast<uintptr_t>(view), 0, GFX_k_PassSetView, 0}};
    GFX_st_DrawCommand end{GFX_fn_bEndFrameCommand, {}};

    EXPECT_EQ(begin.pfnCallback(w, &begin, 1), 0) << "no view";
    begin.aulArguments[0] = reinterpret_cast<uintptr_t>(view);
    // With both factors at 1 and nothing else changed between the calls, the width alone decides
    // the answer: 0 gives 0 and 640 gives 1.
    view->m_fSizeFactorX = view->m_fSizeFactorY = 1.0f;
    view->m_uwWidth = 0;
    EXPECT_EQ(begin.pfnCallback(w, &begin, 1), 0) << "no width";
    // The begin stores its view as the current one even when it answers 0.
    EXPECT_EQ(GFX_g_pstCommandView, view);
    EXPECT_EQ(render.pfnCallback(w, &render, 0), 0);
    EXPECT_EQ(end.pfnCallback(w, &end, 0), 1) << "the frame is closed and presented all the same";
    view->m_uwWidth = 640;
    EXPECT_EQ(begin.pfnCallback(w, &begin, 0), 1) << "a begin ignores its input";
    EXPECT_EQ(render.pfnCallback(w, &render, 1), 1);
    EXPECT_EQ(end.pfnCallback(w, &end, 1), 1);
}

// Only 0x0001 counts as active here: the view with 0x0002 and the one without flags both go. Their
// table entries stay with a null view, so the indices of the other viewports remain valid.
TEST(WorldRestartViewports, InactiveViewportsGoWithTheirViewsAndActiveOnesStay) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* active = AddView(w, 0x0001, 0);
    AddView(w, 0x0002, 0);
    AddView(w, 0, 0);
    // Read after the three views are made, so that the difference of 2 counts only the deletions.
    const uint32_t views = GFX_g_ulViewCount;
    WOR_fn_vDeleteInactiveViewports(w);
    EXPECT_EQ(GFX_g_ulViewCount, views - 2);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, 0)->pstView, active);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, 1)->pstView, nullptr);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, 2)->pstView, nullptr);
}

TEST(WorldRestartViewports, TheFirstActiveViewTakesItsStateAndTheWholeRectangle) {
    World world(false);
    WOR_cl_World* w = world.w;
    // Placed first in the table to show that the search skips inactive views. The second active
    // view shows that the reset stops after one.
    GFX_st_View* inactive = AddView(w, 0, 0);
    GFX_st_View* active = AddView(w, 0x0001, 0);
    GFX_st_View* second = AddView(w, 0x0001, 0);
    // None of these fractions equals the whole rectangle 0, 0, 1, 1, so a view that was reset can
    // be told from one left alone.
    for (GFX_st_View* v : {inactive, active, second}) GFX_fn_vSetViewRect(v, 0.25f, 0.5f, 0.5f, 0.25f);
    WOR_fn_vResetFirstActiveView(w);
    EXPECT_EQ(active->m_ucRendererByteD, 1);
    EXPECT_EQ(active->m_uwRendererWord, 0);
    EXPECT_FLOAT_EQ(active->m_fLeft, 0.0f);
    EXPECT_FLOAT_EQ(active->m_fTop, 0.0f);
    EXPECT_FLOAT_EQ(active->m_fWidth, 1.0f);
    EXPECT_FLOAT_EQ(active->m_fHeight, 1.0f);
    EXPECT_EQ(second->m_uwRendererWord, 1);
    EXPECT_FLOAT_EQ(second->m_fLeft, 0.25f);
    EXPECT_FLOAT_EQ(inactive->m_fLeft, 0.25f);
}

TEST(WorldRestartViewports, PostProcessingGoesBackAndTheBlocksDropTheirEntries) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* v = AddView(w, 0x0001, 0);
    GFX_st_PostProcessBlock* block = v->m_pstPostProcess;
    ASSERT_NE(block, nullptr);
    GFX_st_PostProcessParams* source = GFX_fn_pstNewPostProcessParams(nullptr);
    // This reference is the test's own. It keeps the source alive while the block drops its
    // entries, and the count of 1 at the end proves that the block kept none.
    GFX_fn_vAddRefPostProcessParams(source);
    source->m_ulFlags |= GFX_k_PostProcessWorkingCopy;   // no loader behind it
    source->m_ulDefinedGroups = source->m_ulEnabledGroups = 1u << 7;
    source->m_fZoomStrength = 20.0f;
    GFX_fn_vAddPostProcessInstance(block, source, 5, 6);
    // With 0.0f as the last argument the transition is complete after a single update, so 20 is
    // already the current value below.
    GFX_fn_vStartPostProcessTransition(block, source, 0.0f);
    ASSERT_GE(GFX_fn_lAddPostProcessModel(block, source), 0);
    GFX_fn_vUpdatePostProcessBlock(block, 0.1f);
    // Without this the later check would prove little, because the zoom must first have left its
    // fade-out value.
    ASSERT_FLOAT_EQ(block->m_stCurrent.m_fZoomStrength, 20.0f);

    WOR_fn_vResetViewPostProcess(w);
    EXPECT_EQ(block->m_stInstances.m_ulCount, 0u);
    // The current values are worked out by the update, so the effect of the reset is read only
    // after another one.
    GFX_fn_vUpdatePostProcessBlock(block, 0.1f);
    EXPECT_FLOAT_EQ(block->m_stCurrent.m_fZoomStrength, block->m_stFadeOut.m_fZoomStrength);
    GFX_fn_vClearPostProcessEntries(block);
    EXPECT_EQ(block->m_stModels.m_ulCount, 0u);
    EXPECT_EQ(source->m_uwRefCount, 1);
    GFX_fn_vReleasePostProcessParams(source);
}

TEST(WorldRestartViewports, UnregisteringRemovesOneRecordWithItsLinkAndViewport) {
    World world(false);
    WOR_cl_World* w = world.w;
    // No record: nothing to remove, and a record from elsewhere is ignored.
    WOR_st_RenderTargetViewport foreign{0, nullptr, nullptr, nullptr};
    GFX_fn_vUnregisterViewport(w, &foreign);
    GFX_fn_vUnregisterViewport(w, nullptr);
    EXPECT_EQ(w->m_stRenderTargetViewports.m_ulCount, 0u);

    // This viewport takes index 0, so a and b become 1 and 2 while their records sit at 0 and 1.
    // Mixing up a record's position with its viewport index would show.
    AddView(w, 0x0001, 0);
    const uint8_t a = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    const uint8_t b = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    GFX_st_RenderTargetLink* links[2] = {GFX_fn_pstNewTargetLink(), GFX_fn_pstNewTargetLink()};
    links[1]->m_uwRefCount = 2;   // someone else holds it too
    const WOR_st_RenderTargetViewport records[2] = {{a, links[0], nullptr, nullptr}, {b, links[1], nullptr, nullptr}};
    for (const auto& r : records) BAS_fn_ulPushValue(&w->m_stRenderTargetViewports, &r);

    // Removing the first record moves b's record to position 0, which is why the second removal
    // below asks for position 0 again.
    GFX_fn_vUnregisterViewport(w, BAS_fn_pGetElement(&w->m_stRenderTargetViewports, 0));
    ASSERT_EQ(w->m_stRenderTargetViewports.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&w->m_stRenderTargetViewports, 0)->ucViewportIndex, b);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, a)->pstView, nullptr);
    EXPECT_NE(BAS_fn_pGetElement(&w->mst_Viewports, b)->pstView, nullptr);

    // Its viewport deleted already (the restart deletes inactive ones first).
    WOR_fn_vDeleteViewport(w, b);
    // A viewport that is already gone must not stop the rest: the record is still removed and its
    // link released once, from 2 to 1. The remaining reference is the test's to release.
    GFX_fn_vUnregisterViewport(w, BAS_fn_pGetElement(&w->m_stRenderTargetViewports, 0));
    EXPECT_EQ(w->m_stRenderTargetViewports.m_ulCount, 0u);
    EXPECT_EQ(links[1]->m_uwRefCount, 1);
    GFX_fn_vReleaseTargetLink(links[1]);
}

}  // namespace
