// The graphics natives: views of the current world by index and their
// neutral answers, projections, the draw commands with their screen quads,
// render targets, the video settings and their ini file, waves and the
// post-processing of the first active view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "ai/natives/AI_Natives.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/world/WOR_Scene.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/game/world/DrawListKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using nativekit::Call;

// Calls the graphics natives by id and checks what they change in the current world's view, its
// draw list, the wave set, the driver's video settings and the post-processing block. Pointers and
// floats are packed into words on the way in and unpacked from the answer. The view fixture
// supplies a world with one view, and the post-processing fixture builds on it by making that view
// active. The settings tests run on a driver fixture instead, while a few plain tests cover
// natives called without a world or a driver of their own.
AI_Word GfxWord(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word GfxFloatWord(float f) { return AI_fn_ulFloatWord(f); }
float GfxFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// A world with one view of 1280 x 720 pixels, fractions (0, 0, 1, 1).
class GfxViewNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = world.view;
        GFX_fn_vSetViewArea(view, 0, 0, 1280, 720);
    }
    // Sets the flag that the search for the first active view looks for. SetUp does not call this,
    // so tests that depend on an active view do it themselves.
    void Activate() { view->m_uwFlags |= GFX_k_ViewScreen; }

    worldkit::World world;
    GFX_st_View* view = nullptr;
};

TEST_F(GfxViewNativesTest, TheFirstActiveViewIsNoneUntilAViewIsActive) {
    view->m_uwFlags &= static_cast<uint16_t>(~GFX_k_ViewScreen);
    world.w->uc_CreateViewport(0, 0, 0.5f, 0.5f, 0, 0);
    // The two natives report a failed search differently: 255 here, and one past the last view, 2,
    // below. Once view 1 is active both answer 1.
    EXPECT_EQ(Call(0x548), 255u);
    EXPECT_EQ(Call(0xBF1), 2u) << "the view count";
    BAS_fn_pGetElement(&world.w->mst_Viewports, 1)->pstView->m_uwFlags |= GFX_k_ViewScreen;
    EXPECT_EQ(Call(0x548), 1u);
    EXPECT_EQ(Call(0xBF1), 1u);
}

TEST_F(GfxViewNativesTest, ModeMaskAndFlagsRoundTripAndMarkTheSetupChanged) {
    world.w->m_ucViewportsChanged = 0;
    // 0x1A is cut to 0xA and 0x1C3 to 0xC3. The getter returns them packed, the mode in the low
    // byte and the other above it: 0xC30A.
    Call(0x54B, {0, 0x1A, 0x1C3});   // the mode keeps 4 bits, the byte 8
    EXPECT_EQ(Call(0x54C, {0}), 0xAu | (0xC3u << 8));
    EXPECT_EQ(world.w->m_ucViewportsChanged, 1);

    view->m_uwLayerMask = 0xF0F0;
    // 0xF0F0 without the mask 0x00FF leaves 0xF000, and adding the bits 0x000F gives 0xF00F.
    Call(0x54D, {0, 0x000F, 0x00FF});   // bits OR (old AND NOT mask)
    EXPECT_EQ(view->m_uwLayerMask, 0xF00F);

    // Switching on from 0 sets bit 0 and its companion bit 2, hence 5. With bit 0 already set
    // nothing is added, so a companion that is off stays off.
    view->m_ulRenderFlags = 0;
    Call(0x7CB, {0, 1});
    EXPECT_EQ(view->m_ulRenderFlags, 0x5u);
    view->m_ulRenderFlags = 0x1;
    Call(0x7CB, {0, 1});   // already drawn: the companion stays as it is
    EXPECT_EQ(view->m_ulRenderFlags, 0x1u);
    Call(0x7CB, {0, 0});
    EXPECT_EQ(view->m_ulRenderFlags, 0x0u);
}

TEST_F(GfxViewNativesTest, AspectAndPixelSizeComeFromTheAreaAndTheFractions) {
    EXPECT_FLOAT_EQ(GfxFloat(Call(0x54E, {0})), 1.7777778f);
    EXPECT_EQ(Call(0xBFB, {0}), 1280u);
    EXPECT_EQ(Call(0xBFC, {0}), 720u);
    // Half the width and a quarter of the height make 640 x 180, so the aspect follows the pixel
    // rectangle and not the whole area.
    GFX_fn_vSetViewRect(view, 0, 0, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(GfxFloat(Call(0x54E, {0})), 640.0f / 180.0f);
    EXPECT_EQ(Call(0xBFB, {0}), 640u);
    EXPECT_EQ(Call(0xBFC, {0}), 180u);
}

// An index at or past the view count names no view: setters change nothing
// and readers give their neutral value.
TEST_F(GfxViewNativesTest, AnIndexPastTheViewsGivesNeutralAnswers) {
    struct ReaderCase {
        uint32_t id;
        AI_Word expected;
    };
    const ReaderCase readers[] = {{0x54C, 0}, {0x550, 0}, {0x554, 255}, {0x557, 255}, {0xBFB, 0}, {0xBFC, 0},
                            {0x54E, GfxFloatWord(0.0f)}, {0x555, 0}, {0x558, 0}};
    for (const AI_Word index : {1u, 200u, 0x101u}) {   // 0x101 is byte 1
        for (const ReaderCase& c : readers)
            EXPECT_EQ(Call(c.id, {index, 0}), c.expected) << std::hex << "native 0x" << c.id << " index " << index;
    }
    // Starts from 7 so that the zeros must have been written by the native; the matrix below is
    // filled with 0x7F bytes for the same reason.
    float position[2] = {7, 7}, size[2] = {7, 7};
    Call(0x54A, {1, GfxWord(position), GfxWord(size)});
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(size[1], 0.0f);
    MATH_st_Matrix m;
    std::memset(&m, 0x7F, sizeof m);
    Call(0x54F, {GfxWord(&m), 3});
    EXPECT_EQ(std::memcmp(&m, &MATH_g_stIdentityMatrix, sizeof m), 0);
    // Setters on no view.
    const uint16_t mask = view->m_uwLayerMask;
    // A mask of 0xFFFF with no bits would clear the layer mask of view 0 if the index were wrongly
    // brought back into range.
    Call(0x54D, {1, 0, 0xFFFF});
    Call(0x549, {1, GfxFloatWord(0.5f), GfxFloatWord(0.5f), GfxFloatWord(0.5f), GfxFloatWord(0.5f)});
    EXPECT_EQ(view->m_uwLayerMask, mask);
    EXPECT_EQ(view->m_fWidth, 1.0f);
}

// The rectangle's fractions come from AI code: one that is not finite is
// refused, and the pixel rectangle of a view whose fractions are not finite
// (or far too large) still converts without undefined behaviour.
TEST_F(GfxViewNativesTest, ARectangleThatIsNotFiniteIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {nan, inf, -inf};
    // Puts the bad value in place of one fraction at a time; word 0 is the view index and stays
    // valid.
    for (uint32_t at = 1; at <= 4; ++at) {
        for (const float f : bad) {
            AI_Word words[5] = {0, GfxFloatWord(0.0f), GfxFloatWord(0.0f), GfxFloatWord(0.5f), GfxFloatWord(0.5f)};
            words[at] = GfxFloatWord(f);
            // A fresh capture for each call, so an error from an earlier round cannot satisfy the
            // check.
            kit::DbgCapture capture;
            Call(0x549, {words[0], words[1], words[2], words[3], words[4]});
            EXPECT_TRUE(capture.contains(DBG_k_Error, "not finite")) << "value " << at;
            EXPECT_EQ(view->m_fLeft, 0.0f);
            // The width is still 1 and not the valid 0.5 passed along: one bad value refuses the
            // whole rectangle.
            EXPECT_EQ(view->m_fWidth, 1.0f);
            EXPECT_EQ(Call(0xBFB, {0}), 1280u);
        }
    }
    // Writes the fields directly, past the native's refusal, so that the conversion to pixels
    // meets these values. In C++ converting a float outside the integer's range is undefined,
    // which 1e30 would cause without a limit. Nothing is compared; completing the calls is the
    // test.
    for (const float f : {nan, inf, 1e30f, -1e30f}) {
        GFX_fn_vSetViewX(view, f);
        GFX_fn_vSetViewY(view, f);
        view->m_fWidth = f;
        view->m_fHeight = f;
        GFX_st_ViewRect r{};
        GFX_fn_vGetViewRect(view, &r);
        Call(0xBFB, {0});
    }
}

TEST_F(GfxViewNativesTest, APointProjectedToPixelsUnprojectsBack) {
    // The far distance and its limit are set together, well beyond the point at depth 10.
    view->m_pstCamera->m_fFar = view->m_pstCamera->m_fFarLimit = 100.0f;
    const MATH_st_Vector point{1.0f, 10.0f, 0.5f};   // ahead of the camera (y forward)
    MATH_st_Vector pixels{};
    Call(0x80C, {GfxWord(&pixels), 0, GfxWord(&point), 0, 0, 0});
    MATH_st_Vector back{};
    EXPECT_EQ(Call(0x80D, {GfxWord(&back), 0, GfxWord(&pixels), 0, 0}), 1u);
    EXPECT_NEAR(back.x, point.x, 1e-3f);
    // y is the depth here, and projected depth keeps less precision than the position across the
    // screen, so its tolerance is ten times wider.
    EXPECT_NEAR(back.y, point.y, 1e-2f);
    EXPECT_NEAR(back.z, point.z, 1e-3f) << "through pixels (" << pixels.x << ", " << pixels.y << ", " << pixels.z << ")";
}

TEST_F(GfxViewNativesTest, APointThatCannotBeUnprojectedGivesMinusOnes) {
    const MATH_st_Vector pixels{10.0f, 10.0f, 0.5f};
    // The output starts at 5, so the -1 values show that a failure writes all three components and
    // does not leave the caller's vector alone.
    const auto expectFailure = [&](AI_Word viewIndex, AI_Word point, const char* what) {
        MATH_st_Vector out{5, 5, 5};
        EXPECT_EQ(Call(0x80D, {GfxWord(&out), viewIndex, point, 0, 0}), 0u) << what;
        EXPECT_EQ(out.x, -1.0f) << what;
        EXPECT_EQ(out.y, -1.0f) << what;
        EXPECT_EQ(out.z, -1.0f) << what;
    };
    expectFailure(4, GfxWord(&pixels), "no view");
    expectFailure(0, 0, "no point");
    const MATH_st_Vector infinite{INFINITY, 0.0f, 0.5f};
    expectFailure(0, GfxWord(&infinite), "a point at infinity");
    // Comes last because it empties the view that the earlier cases share.
    GFX_fn_vSetViewArea(view, 0, 0, 0, 0);   // an empty view maps everything onto one pixel
    expectFailure(0, GfxWord(&pixels), "an empty view");
}

TEST_F(GfxViewNativesTest, DrawCommandsAppendTheirCallbacksWithTheirArguments) {
    BAS_st_Array<GFX_st_DrawCommand>* list = &world.w->m_stDrawCommands;
    list->m_ulCount = 0;
    // Looks the element up again at each call, so it follows the list as it grows. The list must
    // not be empty, or the index would wrap around.
    const auto last = [&] { return BAS_fn_pGetElement(list, list->m_ulCount - 1); };
    EXPECT_EQ(Call(0x7C3, {0}), GfxWord(BAS_fn_pGetElement(list, 0)));
    EXPECT_EQ(last()->pfnCallback, GFX_fn_bBeginViewCommand);
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(last()), view);
    Call(0x7C4, {0, 0x2F, 9});
    EXPECT_EQ(last()->pfnCallback, GFX_fn_bRenderViewCommand);
    // The flags arrive with 0x100 added to the 0x2F passed in; the other word goes through
    // unchanged.
    EXPECT_EQ(last()->aulArguments[2], 0x12Fu);
    EXPECT_EQ(last()->aulArguments[3], 9u);
    Call(0x7C7, {0, 0x20});
    EXPECT_EQ(last()->pfnCallback, GFX_fn_bGatherViewCommand);
    EXPECT_EQ(last()->aulArguments[2], 1u);
    EXPECT_EQ(last()->aulArguments[3], 0x80000000u);
    // Bit 5 alone decides this argument: 0x20 has it, while 0x1F has all the bits below it and
    // gives 0.
    Call(0x7C7, {0, 0x1F});
    EXPECT_EQ(last()->aulArguments[3], 0u);
    Call(0x7C3, {9});   // no view: appended all the same, without a view
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(last()), nullptr);
    EXPECT_EQ(list->m_ulCount, 5u);
}

TEST_F(GfxViewNativesTest, QuadRecordsHoldTheirMaterialUntilTheListIsCleared) {
    MAT_st_Material* material = MAT_fn_pCreateMaterial(0);
    ASSERT_NE(material, nullptr);
    // With a reference of its own the test can still read the count after the draw list has given
    // up its holds.
    ++material->m_uwRefCount;   // the test's own reference
    const uint16_t before = material->m_uwRefCount;
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    const float rect[4] = {-1, -1, 1, 1};
    Call(0x805, {0, GfxWord(material), GfxWord(colour), 0, GfxWord(rect), 1});
    // Zeros in place of colour, texture coordinates and rectangle ask for the defaults checked
    // below.
    Call(0x805, {0, GfxWord(material), 0, 0, 0, 0});
    EXPECT_EQ(material->m_uwRefCount, before + 2);
    const BAS_st_Array<GFX_st_DrawCommand>* list = &world.w->m_stDrawCommands;
    // The two quads are the last two commands, so the one with explicit values is second from the
    // end.
    const GFX_st_DrawCommand* first = BAS_fn_pGetElement(list, list->m_ulCount - 2);
    EXPECT_EQ(first->pfnCallback, GFX_fn_bObjectCallCommand);
    EXPECT_EQ(GFX_fn_pGetDrawCommandView(first), view);
    const auto* quad = static_cast<const GFX_st_DrawQuadRecord*>(GFX_fn_pGetDrawCommandObject(first));
    EXPECT_EQ(quad->m_afColour[2], 0.25f);
    EXPECT_EQ(quad->m_afRect[2], 1.0f);
    EXPECT_EQ(quad->m_ucAspect, 1);
    const auto* defaults = static_cast<const GFX_st_DrawQuadRecord*>(
        GFX_fn_pGetDrawCommandObject(BAS_fn_pGetElement(list, list->m_ulCount - 1)));
    const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(defaults->m_afTexCoords, corners, sizeof corners), 0);
    EXPECT_EQ(defaults->m_afRect[0], -0.5f);
    EXPECT_EQ(defaults->m_afColour[3], 0.0f);

    // Clearing the list drops one material reference per record, so all checks on the records'
    // contents have to come before it.
    Call(0x7C0);
    EXPECT_EQ(material->m_uwRefCount, before);
    EXPECT_EQ(list->m_ulCount, 0u);
    EXPECT_EQ(world.w->m_ucStatus, 1) << "the world's build leaves the AI's list alone";
    // The rebuild clears the hold and builds the list at once.
    Activate();
    // The view was made active first, which gives the rebuild something to put in the list.
    Call(0x7C2);
    EXPECT_EQ(world.w->m_ucStatus, 0);
    EXPECT_GT(list->m_ulCount, 0u);
    MAT_fn_vReleaseMaterial(material);
}

TEST_F(GfxViewNativesTest, TheQuadCommandDrawsNothingForAnInputOfZero) {
    // Apart from its callback the command is zero, so it carries no quad record. The outcome then
    // follows the third argument alone.
    GFX_st_DrawCommand command{};
    command.pfnCallback = GFX_fn_bObjectCallCommand;
    EXPECT_EQ(GFX_fn_bObjectCallCommand(world.w, &command, 0), 0);
    EXPECT_EQ(GFX_fn_bObjectCallCommand(world.w, &command, 1), 1) << "no block: nothing to draw";
}

TEST(RenderTargetNatives, TheBackBufferIndexStaysAndOthersWithoutATargetGive254) {
    EXPECT_EQ(Call(0x7BD, {255}), 255u);
    // Cut to a byte, 0x1FF is 255, the back buffer again.
    EXPECT_EQ(Call(0x7BD, {0x1FF}), 255u) << "the index is a byte";
    EXPECT_EQ(Call(0x7BD, {3}), 254u);
    EXPECT_EQ(Call(0x7BC, {3}), 0u) << "no target to queue";
}

TEST(WaveNatives, TheSetHoldsFourWavesAndAFifthIsLeftOut) {
    // The waves are stored in this context, so it has to exist before the first call.
    drawlistkit::RendererContext context;
    Call(0xC18);
    EXPECT_TRUE(GFX_fn_bWaveSetEnabled());
    GDRV_st_Wave wave{1, 0, 0, 0.5f, 0.2f, 1, 2};
    // Speeds run from 0 to 4. Finding 3 in the last place shows that the fifth wave was dropped
    // and did not replace the fourth.
    for (int i = 0; i < 5; ++i) {
        wave.m_fSpeed = float(i);
        Call(0xC1A, {GfxWord(&wave)});
    }
    EXPECT_EQ(GFX_fn_ulWaveCount(), 4u);
    EXPECT_EQ(context->m_astWaves[3].m_fSpeed, 3.0f);
    Call(0xC1A, {0});   // no wave: nothing
    Call(0xC19);
    EXPECT_FALSE(GFX_fn_bWaveSetEnabled());
    Call(0xC18);
    EXPECT_EQ(GFX_fn_ulWaveCount(), 0u) << "begin empties the set";
}

// ---- Post-processing -------------------------------------------------------------------------

class GfxPostProcessNativesTest : public GfxViewNativesTest {
protected:
    void SetUp() override {
        // The base part comes first because it sets the view that the next two lines use.
        GfxViewNativesTest::SetUp();
        Activate();
        block = view->m_pstPostProcess;
        ASSERT_NE(block, nullptr);
        GFX_fn_vInitPostProcessParams(&set);
    }
    // Removes the models and instances a test added while the world that holds the block still
    // exists.
    void TearDown() override { GFX_fn_vClearPostProcessEntries(block); }
    GFX_st_PostProcessBlock* block = nullptr;
    GFX_st_PostProcessParams set{};
};

TEST_F(GfxPostProcessNativesTest, WithoutAnActiveViewNothingIsDoneAndTheAnswersAreNeutral) {
    // Undoes the activation made in SetUp. A start then answers with all bits set, progress and
    // time left with -1, and lookups with 0.
    view->m_uwFlags &= static_cast<uint16_t>(~GFX_k_ViewScreen);
    EXPECT_EQ(Call(0x812, {GfxWord(&set)}), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x813, {2, GfxFloatWord(1.0f)}), 0u);
    EXPECT_EQ(GfxFloat(Call(0xBF8, {1})), -1.0f);
    EXPECT_EQ(GfxFloat(Call(0xBF6, {1})), -1.0f);
    EXPECT_EQ(Call(0xBEB, {2}), 0u);
    EXPECT_EQ(Call(0xBF5, {2}), 0u);
    EXPECT_EQ(block->m_stModels.m_ulCount, 0u);
}

TEST_F(GfxPostProcessNativesTest, AModelKeyNoModelHasStartsNothingAndAnswersTheIndexReached) {
    EXPECT_EQ(Call(0x812, {0}), 0xFFFFFFFFu) << "no set";
    EXPECT_EQ(Call(0x813, {7, GfxFloatWord(1.0f)}), 0u) << "an empty list";
    const AI_Word first = Call(0x812, {GfxWord(&set)});
    const AI_Word second = Call(0x812, {GfxWord(&set)});
    EXPECT_EQ(second, first + 1);
    // The search passes both models without a match and answers 2, the index it stopped at; on the
    // empty list above that was 0.
    EXPECT_EQ(Call(0x813, {second + 5, GfxFloatWord(1.0f)}), 2u);
    EXPECT_EQ(block->m_stInstances.m_ulCount, 0u);

    // A known key starts an instance over a copy of the model's set, and the
    // block moves towards it; stopping it moves the block back.
    Call(0x815, {second, 5, GfxFloatWord(3.5f)});
    EXPECT_EQ(GfxFloat(Call(0xBEC, {second, 5})), 3.5f);
    // An answer of 0 also came from the failed search in an empty list, so the instance count is
    // needed to tell a start from a miss.
    EXPECT_EQ(Call(0x813, {second, GfxFloatWord(2.0f)}), 0u) << "the new instance's index";
    ASSERT_EQ(block->m_stInstances.m_ulCount, 1u);
    const GFX_st_PostProcessEntry* started = BAS_fn_pGetElement(&block->m_stInstances, 0);
    EXPECT_EQ(started->m_ulFirstKey, second);
    // The value set on the model before the start is found in the instance's copy.
    EXPECT_EQ(GFX_fn_fGetPostProcessParam(started->m_pstWorkingCopy, 5), 3.5f);
    // Durations are zeroed so that the 0.75 found afterwards can only come from the stop call.
    std::memset(block->m_afDuration, 0, sizeof block->m_afDuration);
    Call(0x814, {second, GfxFloatWord(0.75f)});
    EXPECT_EQ(block->m_stInstances.m_ulCount, 0u);
    EXPECT_EQ(block->m_afDuration[0], 0.75f) << "the transition back runs over the fade time";
}

TEST_F(GfxPostProcessNativesTest, GroupTimesExtendAndProgressIsMeasuredOnTheLowestGroup) {
    block->m_afElapsed[0] = 0.5f;
    block->m_afDuration[0] = 2.0f;
    block->m_afElapsed[1] = 1.0f;
    block->m_afDuration[1] = 4.0f;
    block->m_afDuration[2] = 0.0f;
    EXPECT_EQ(GfxFloat(Call(0xBF8, {0})), -1.0f);
    EXPECT_EQ(GfxFloat(Call(0xBF8, {0x4})), 1.0f) << "duration 0";
    // Mask 0x6 marks groups 1 and 2; group 1 is the lower, and its 1 of 4 gives 0.25.
    EXPECT_EQ(GfxFloat(Call(0xBF9, {0x6})), 0.25f) << "the lowest set bit";
    EXPECT_EQ(GfxFloat(Call(0xBF6, {0x3})), 1.5f);
    // Mask 0x5 marks groups 0 and 2. Group 0 had 1.5 left, and 1.5 + 3 makes 4.5, where adding to
    // its full duration would make 5.
    Call(0xBF7, {0x5, GfxFloatWord(3.0f)});
    EXPECT_EQ(block->m_afDuration[0], 4.5f);
    EXPECT_EQ(block->m_afDuration[1], 4.0f) << "not marked";
    EXPECT_EQ(block->m_afDuration[2], 3.0f);
    // An elapsed time of 9 lies beyond the duration of 4.5, so both answers must be clamped.
    block->m_afElapsed[0] = 9.0f;
    EXPECT_EQ(GfxFloat(Call(0xBF8, {1})), 1.0f) << "at most 1";
    EXPECT_EQ(GfxFloat(Call(0xBF6, {1})), 0.0f) << "at least 0";
}

TEST_F(GfxPostProcessNativesTest, BlockParametersGoToTheThreeSetsAndVectorsAreZeroForEveryId) {
    Call(0xBEF, {5, GfxFloatWord(0.125f)});
    // With source and target holding the same value, a transition between them has nothing to
    // change in this parameter.
    for (const GFX_st_PostProcessParams* s : {&block->m_stCurrent, &block->m_stSource, &block->m_stTarget})
        EXPECT_EQ(GFX_fn_fGetPostProcessParam(s, 5), 0.125f);
    EXPECT_EQ(GfxFloat(Call(0xBF2, {5})), 0.125f);
    Call(0xBF0, {8, 2});
    EXPECT_EQ(Call(0xBF3, {8}), 2u);
    for (const AI_Word id : {15u, 5u, 99u}) {
        // Filled with 9 so that the zero sum shows the vector was written.
        MATH_st_Vector v{9, 9, 9};
        Call(0xBF4, {GfxWord(&v), id});
        EXPECT_EQ(v.x + v.y + v.z, 0.0f) << "id " << id;
        v = {9, 9, 9};
        Call(0xBEE, {GfxWord(&v), 2, id});
        EXPECT_EQ(v.x + v.y + v.z, 0.0f) << "id " << id;
    }
    Call(0xC16, {4});
    // The countdown is stored as one more than the number passed.
    EXPECT_EQ(block->m_ulFrameCountdown, 5u);
}

TEST_F(GfxPostProcessNativesTest, AResetGivesTheModelAFreshDefaultSet) {
    const AI_Word key = Call(0x812, {GfxWord(&set)});
    Call(0x815, {key, 5, GfxFloatWord(3.5f)});
    const auto* fresh = AI_fn_pWordAs<GFX_st_PostProcessParams>(Call(0xBF5, {key}));
    ASSERT_NE(fresh, nullptr);
    // The 3.5 set earlier is gone: the parameter equals that of an untouched default set, while
    // the model is still found under the same key.
    EXPECT_EQ(GfxFloat(Call(0xBEC, {key, 5})), GFX_fn_fGetPostProcessParam(&set, 5));
    EXPECT_TRUE(fresh->m_ulFlags & GFX_k_PostProcessWorkingCopy);
    EXPECT_EQ(Call(0xBEB, {key}), GfxWord(GFX_fn_pstFindPostProcessModel(block, key)));
}

// ---- Video settings on the driver --------------------------------------------------------------

class GfxVideoSettingNativesTest : public driverkit::DriverTest {};

TEST_F(GfxVideoSettingNativesTest, FullScreenIsTheWindowedBitInverted) {
    ASSERT_TRUE(create());
    Call(0xC0A, {1});
    EXPECT_FALSE(GDRV_g_pstDriver->m_stVideoSettings.m_ulFlags & GDRV_C_VideoWindowed);
    EXPECT_EQ(Call(0xC0B), 1u);
    // Cut to a byte, 0x100 is 0 and so means windowed.
    Call(0xC0A, {0x100});   // the byte is 0
    EXPECT_TRUE(GDRV_g_pstDriver->m_stVideoSettings.m_ulFlags & GDRV_C_VideoWindowed);
    EXPECT_EQ(Call(0xC0B), 0u);
}

TEST_F(GfxVideoSettingNativesTest, TheSaveWritesTheStoredGammaNotTheAppliedOneInTheKeysOrder) {
    ASSERT_TRUE(create());
    // Changes the ramp on the driver but not the stored settings, so the file below must hold 1, 1
    // and 0 and not 2, 1.5 and 0.25.
    Call(0xBFD, {GfxFloatWord(2.0f), GfxFloatWord(1.5f), GfxFloatWord(0.25f)});
    EXPECT_EQ(GfxFloat(Call(0xC12)), 1.0f) << "the ramp is applied, not stored";
    Call(0xC08, {1024, 768});
    Call(0xC06, {4});
    Call(0xC10, {GfxFloatWord(0.5f)});
    Call(0xD30);
    const std::string text = readSettings();
    const char* order[] = {"DisplayShadow=", "UseHDR=", "Gamma=1.0000", "Constrast=1.0000", "Luminance=0.0000",
                           "LowerTextureRes=", "FsaaMode=4", "Width=1024", "Height=768"};
    size_t at = 0;
    for (const char* key : order) {
        // The search starts where the previous key was found, so a key written earlier than its
        // predecessor is not found and the order is checked along with the presence.
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order in:\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("Windowed"), std::string::npos);
    EXPECT_EQ(text.find("FarClipCoef"), std::string::npos);
}

TEST_F(GfxVideoSettingNativesTest, TheDefaultsAreReadIntoTheFieldsNeitherAppliedNorSaved) {
    writeSettings("[Default]\nWidth=1600\nHeight=900\nGamma=1.5\nFsaaMode=2\n");
    ASSERT_TRUE(create());
    // Copied by value, since the driver's own state is compared with it after the read; applying
    // the 1.5 from the file would make them differ.
    const GDRV_st_GammaState gamma = GDRV_g_pstDriver->m_stGamma;
    const std::string before = readSettings();
    Call(0xD31);
    const GDRV_st_VideoSettings& s = GDRV_g_pstDriver->m_stVideoSettings;
    EXPECT_EQ(s.m_uwWidth, 1600);
    EXPECT_EQ(s.m_uwHeight, 900);
    EXPECT_EQ(s.m_ulMultisampleMode, 2u);
    EXPECT_EQ(readSettings(), before) << "nothing saved";
    EXPECT_EQ(std::memcmp(&gamma, &GDRV_g_pstDriver->m_stGamma, sizeof gamma), 0) << "nothing applied";
}

TEST_F(GfxVideoSettingNativesTest, TheScreenFadeRunsInItsDirection) {
    ASSERT_TRUE(create());
    Call(0x808, {0xFF000000u, 1, GfxFloatWord(1.0f), GfxFloatWord(0.5f)});
    // The query names a direction and answers 1 just for the one in which the fade is running.
    EXPECT_EQ(Call(0xD2E, {1}), 1u);
    EXPECT_EQ(Call(0xD2E, {0}), 0u);
    Call(0x809, {GfxFloatWord(0.0f), GfxFloatWord(0.0f)});
    EXPECT_EQ(Call(0xD2E, {1}), 0u) << "shortened to nothing";
}

TEST(VideoSettingNatives, WithoutADriverTheSettersDoNothingAndTheGettersAnswerZero) {
    // The global must be null here, so a driver left behind by another test is caught before the
    // calls below would act on it.
    ASSERT_EQ(GDRV_g_pstDriver, nullptr);
    Call(0xC0A, {1});
    Call(0xD30);
    Call(0xD31);
    Call(0x808, {0, 1, GfxFloatWord(1), GfxFloatWord(1)});
    EXPECT_EQ(Call(0xC0B), 0u);
    EXPECT_EQ(Call(0xD2E, {1}), 0u);
    EXPECT_EQ(GfxFloat(Call(0xC11)), 0.0f);
}

}  // namespace
