// The post-process block: transitions group by group, the update, the frame
// countdown, the instance and model lists with their references, and the
// stop that re-applies the remaining instances.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/Kit.h"

namespace {

// The bit's position is the group's number, which also indexes the block's elapsed and duration
// arrays: the zoom is bit 7 and its timers are at index 7.
constexpr uint32_t kPostZoom = 1u << 7;
constexpr uint32_t kPostGroup8 = 1u << 8;
constexpr uint32_t kPostBloom = 1u << 9;
constexpr uint32_t kPostGroup4 = 1u << 4;

// A set that defines and enables the groups of the mask.
GFX_st_PostProcessParams BlockTarget(uint32_t defined, uint32_t enabled) {
    GFX_st_PostProcessParams s;
    // The defaults come first and the masks after them, so a test sets only the fields it is about
    // and the rest hold default values.
    GFX_fn_vInitPostProcessParams(&s);
    s.m_ulDefinedGroups = defined;
    s.m_ulEnabledGroups = enabled;
    return s;
}

class PostProcessBlockTest : public ::testing::Test {
protected:
    void SetUp() override { m_pstBlock = GFX_fn_pstCreatePostProcessBlock(); }
    // The two lists give their references back before the block goes. Tests that check reference
    // counts empty the lists themselves earlier, and a second release then finds an empty list.
    void TearDown() override {
        GFX_fn_vReleasePostProcessInstances(m_pstBlock);
        GFX_fn_vReleasePostProcessModels(m_pstBlock);
        GFX_fn_vDestroyPostProcessBlock(m_pstBlock);
    }
    const GFX_st_PostProcessParams& current() const { return m_pstBlock->m_stCurrent; }
    GFX_st_PostProcessBlock* m_pstBlock = nullptr;
};

TEST_F(PostProcessBlockTest, StartsWithDefaultsNeutralEndpointsAndCountdownTwo) {
    GFX_st_PostProcessParams defaults, neutral;
    GFX_fn_vInitPostProcessParams(&defaults);
    GFX_fn_vInitNeutralPostProcessParams(&neutral);
    // Compared byte by byte, so each field counts, and so does any padding: the block's sets and
    // the local ones have to agree there too.
    EXPECT_EQ(std::memcmp(&current(), &defaults, sizeof defaults), 0);
    EXPECT_EQ(std::memcmp(&m_pstBlock->m_stTarget, &defaults, sizeof defaults), 0);
    EXPECT_EQ(std::memcmp(&m_pstBlock->m_stFadeOut, &neutral, sizeof neutral), 0);
    EXPECT_EQ(std::memcmp(&m_pstBlock->m_stNeutral, &neutral, sizeof neutral), 0);
    EXPECT_EQ(m_pstBlock->m_ulFrameCountdown, 2u);
    EXPECT_EQ(m_pstBlock->m_stInstances.m_ulCount, 0u);
    // The model list has no storage until a model is added.
    EXPECT_EQ(m_pstBlock->m_stModels.m_pvData, nullptr);
}

TEST_F(PostProcessBlockTest, TimeZeroEndsAtTheNextUpdate) {
    GFX_st_PostProcessParams t = BlockTarget(kPostZoom, kPostZoom);
    t.m_fZoomStrength = 30.0f;
    t.m_fZoomCenterX = 20.0f;
    // Starting only records the target and the time; the current set changes in the update. A time
    // of 0 therefore still needs one update, which goes straight to the end.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &t, 0.0f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 0.0f) << "nothing moves before the update";
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.016f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 30.0f);
    EXPECT_FLOAT_EQ(current().m_fZoomCenterX, 20.0f);
    EXPECT_TRUE(current().m_ulEnabledGroups & kPostZoom);
    // A group that has ended loses its defined bit in both the source and the target, and that is
    // how a finished transition is told from a running one.
    EXPECT_FALSE((m_pstBlock->m_stSource.m_ulDefinedGroups | m_pstBlock->m_stTarget.m_ulDefinedGroups) & kPostZoom)
        << "the group ended in the same update";
}

// Fading in goes from the neutral endpoint to the target, fading out from the
// source to the neutral endpoint, and the group stays on until the end.
TEST_F(PostProcessBlockTest, FadeInAndFadeOutThroughTheNeutralEndpoint) {
    GFX_st_PostProcessParams t = BlockTarget(kPostZoom, kPostZoom);
    t.m_fZoomStrength = 30.0f;
    t.m_fZoomCenterX = 20.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &t, 1.0f);
    const struct {
        float dt, strength, centre;
        bool enabled;
    } fadeIn[] = {{0.25f, 7.5f, 42.5f, true}, {0.25f, 15.0f, 35.0f, true}, {0.75f, 30.0f, 20.0f, true}};
    for (const auto& step : fadeIn) {
        GFX_fn_vUpdatePostProcessBlock(m_pstBlock, step.dt);
        EXPECT_FLOAT_EQ(current().m_fZoomStrength, step.strength);
        EXPECT_FLOAT_EQ(current().m_fZoomCenterX, step.centre);
        EXPECT_EQ((current().m_ulEnabledGroups & kPostZoom) != 0, step.enabled);
    }
    // The block's own fade-out set serves as a target that switches the group off. Half of the 2
    // seconds leaves half of the strength, 15.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &m_pstBlock->m_stFadeOut, 2.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 1.0f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 15.0f);
    EXPECT_TRUE(current().m_ulEnabledGroups & kPostZoom) << "on while it fades out";
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 1.0f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 0.0f);
    EXPECT_FLOAT_EQ(current().m_fZoomCenterX, 50.0f);
    // The enabled bit is cleared only by the update that reaches the end, when the values are
    // already neutral.
    EXPECT_FALSE(current().m_ulEnabledGroups & kPostZoom);
}

TEST_F(PostProcessBlockTest, AnEmptyDefinedMaskChangesNothing) {
    GFX_st_PostProcessParams first = BlockTarget(kPostZoom | kPostBloom, kPostZoom);
    first.m_fZoomStrength = 8.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &first, 1.0f);
    // Stopped halfway, so the block holds a running transition with a source, a target and timers
    // that an unwanted write would change.
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.5f);
    // A raw byte image for comparison, not a second block: its pointers are still those of the
    // original, so it is freed as plain memory and its lists are not released.
    auto* before = static_cast<GFX_st_PostProcessBlock*>(MEM_fn_pvAlloc(sizeof(GFX_st_PostProcessBlock)));
    std::memcpy(before, m_pstBlock, sizeof *before);
    // Each group is enabled but none is defined, and the time is 0. If the enabled mask or the
    // fields counted without the defined mask, the comparison would show it.
    GFX_st_PostProcessParams empty = BlockTarget(0, 0xFFFFFFFF);
    empty.m_fZoomStrength = 99.0f;
    empty.m_fBloomIntensity = 99.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &empty, 0.0f);
    EXPECT_EQ(std::memcmp(before, m_pstBlock, sizeof *before), 0);
    MEM_fn_vFree(before);
}

TEST_F(PostProcessBlockTest, ARunningFadeOutIsNotRestarted) {
    GFX_st_PostProcessParams on = BlockTarget(kPostZoom, kPostZoom);
    on.m_fZoomStrength = 40.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &on, 0.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &m_pstBlock->m_stFadeOut, 1.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.4f);
    // 0.4 of the 1 second has passed, so 40 * 0.6 = 24 is left. The later step of 0.2 leaves 40 *
    // 0.4 = 16, which shows that the fade went on with its old time and not with the 5 seconds of
    // the second target.
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 24.0f);
    // A second target that keeps the group off leaves the fade where it is.
    GFX_st_PostProcessParams off = BlockTarget(kPostZoom, 0);
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &off, 5.0f);
    // Elapsed time and duration are checked right after the start, before an update could hide a
    // restart.
    EXPECT_FLOAT_EQ(m_pstBlock->m_afElapsed[7], 0.4f);
    EXPECT_FLOAT_EQ(m_pstBlock->m_afDuration[7], 1.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.2f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 16.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.4f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 0.0f);
    EXPECT_FALSE(current().m_ulEnabledGroups & kPostZoom);
    // Also once it has ended: the same target does not start it again.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &off, 5.0f);
    // Still the 1 second of the first fade; a restart would have stored 5.
    EXPECT_FLOAT_EQ(m_pstBlock->m_afDuration[7], 1.0f);
    // A target that switches it on does.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &on, 2.0f);
    // Switching on is a real change of direction, so the elapsed time goes back to 0 and the new
    // duration is taken.
    EXPECT_FLOAT_EQ(m_pstBlock->m_afElapsed[7], 0.0f);
    EXPECT_FLOAT_EQ(m_pstBlock->m_afDuration[7], 2.0f);
}

// A fade-out of groups that were never on leaves their fields alone; groups
// 4 and 5 alone are blended every frame, idle or not.
TEST_F(PostProcessBlockTest, GroupsOffOnBothSidesAreLeftAlone) {
    // The block is new, so no group is enabled in the current set, and the fade-out set enables
    // none either: both sides are off.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &m_pstBlock->m_stFadeOut, 0.5f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.25f);
    // These three are default values. A blend towards the neutral endpoint would have moved them
    // by now, as half of the fade has passed.
    EXPECT_FLOAT_EQ(current().m_fBloomIntensity, 1.0f);
    EXPECT_FLOAT_EQ(current().m_fBlurStrengthX, 2.0f);
    EXPECT_FLOAT_EQ(current().m_fFarBlurEnd, 10000.0f);
    EXPECT_EQ(current().m_ulEnabledGroups, 0u);
    EXPECT_FLOAT_EQ(current().m_fGroup4A, 0.0f) << "group 4 holds its neutral endpoint";
    EXPECT_FLOAT_EQ(current().m_fHistoryWeight, 0.0f);
    EXPECT_FLOAT_EQ(current().m_fGroup5C, 0.0f) << "group 5 too";
}

TEST_F(PostProcessBlockTest, DepthOfFieldDistancesStayOrdered) {
    // Calls the blend of group 6 directly with two sets of its own, so masks and timers play no
    // part and the factor can be chosen freely.
    GFX_st_PostProcessParams from = BlockTarget(0, 0), to = BlockTarget(0, 0);
    from.m_fNearBlurStart = from.m_fNearBlurEnd = from.m_fFarBlurStart = from.m_fFarBlurEnd = 0.0f;
    // A target whose distances cross.
    to.m_fNearBlurStart = 40.0f;
    to.m_fNearBlurEnd = 10.0f;
    to.m_fFarBlurStart = 5.0f;
    to.m_fFarBlurEnd = 1.0f;
    const struct {
        float f, nearStart, nearEnd, farStart, farEnd;
    } cases[] = {{0.0f, 0, 0, 0, 0}, {0.5f, 20, 20, 20, 20}, {1.0f, 40, 40, 40, 40}};
    for (const auto& c : cases) {
        GFX_fn_vInterpolatePostProcessGroup(m_pstBlock, 6, &from, &to, c.f);
        const GFX_st_PostProcessParams& s = current();
        EXPECT_FLOAT_EQ(s.m_fNearBlurStart, c.nearStart) << c.f;
        EXPECT_FLOAT_EQ(s.m_fNearBlurEnd, c.nearEnd) << c.f;
        EXPECT_FLOAT_EQ(s.m_fFarBlurStart, c.farStart) << c.f;
        EXPECT_FLOAT_EQ(s.m_fFarBlurEnd, c.farEnd) << c.f;
    }
    // Ordered endpoints are kept as they are.
    to.m_fNearBlurStart = 2.0f;
    to.m_fNearBlurEnd = 4.0f;
    to.m_fFarBlurStart = 8.0f;
    to.m_fFarBlurEnd = 16.0f;
    // Halfway to 2, 4, 8, 16 the blend gives 1, 2, 4, 8, which is in order already, so nothing is
    // raised.
    GFX_fn_vInterpolatePostProcessGroup(m_pstBlock, 6, &from, &to, 0.5f);
    EXPECT_FLOAT_EQ(current().m_fNearBlurEnd, 2.0f);
    EXPECT_FLOAT_EQ(current().m_fFarBlurEnd, 8.0f);
}

TEST_F(PostProcessBlockTest, GroupZeroKernelsModesAndBlurFactors) {
    GFX_st_PostProcessParams from = BlockTarget(0, 0), to = BlockTarget(0, 0);
    from.m_ucBlurKernelX = 1;
    to.m_ucBlurKernelX = 4;
    from.m_ucBlurKernelY = 255;
    to.m_ucBlurKernelY = 255;
    from.m_lBlurMode = 1;
    to.m_lBlurMode = 2;
    to.m_fBlurStrengthX = 10.0f;
    from.m_fBlurStrengthX = 0.0f;
    // The kernel goes from 1 to 4, so a factor of 0.1 gives 1 + 3 * 0.1 = 1.3, rounded up to 2.
    // With 255 at both ends the rounding must not push the byte past its limit. The mode is not
    // blended: it is that of the second endpoint even at 0.1.
    GFX_fn_vInterpolatePostProcessGroup(m_pstBlock, 0, &from, &to, 0.1f);
    EXPECT_EQ(current().m_ucBlurKernelX, 2) << "the ceiling of 1.3";
    EXPECT_EQ(current().m_ucBlurKernelY, 255);
    EXPECT_EQ(current().m_lBlurMode, 2) << "modes come from the second endpoint";
    EXPECT_FLOAT_EQ(current().m_fBlurStrengthX, 1.0f);
    EXPECT_FLOAT_EQ(current().m_fBlurTransitionFactor, 0.1f);

    // Through the update: the settled factor takes the transition factor of
    // the step before the end.
    GFX_st_PostProcessParams t = BlockTarget(1u, 1u);
    // The first update leaves a transition factor of 0.5. The second ends the group with a factor
    // of 1, and the settled factor keeps the 0.5 from before it.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &t, 1.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.5f);
    EXPECT_FLOAT_EQ(current().m_fBlurTransitionFactor, 0.5f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.5f);
    EXPECT_FLOAT_EQ(current().m_fSettledBlurFactor, 0.5f);
    EXPECT_FLOAT_EQ(current().m_fBlurTransitionFactor, 1.0f);
}

TEST_F(PostProcessBlockTest, NullTargetResetsTheThreeWorkingSets) {
    GFX_st_PostProcessParams t = BlockTarget(kPostZoom, kPostZoom);
    t.m_fZoomStrength = 5.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &t, 0.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);
    // With no target the given time is not used: the duration checked below is still the 0 of the
    // first start, not 3. The current, source and target sets all go back to the defaults, so the
    // zoom that was on is gone at once, without an update.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, nullptr, 3.0f);
    GFX_st_PostProcessParams defaults;
    GFX_fn_vInitPostProcessParams(&defaults);
    EXPECT_EQ(std::memcmp(&current(), &defaults, sizeof defaults), 0);
    EXPECT_EQ(std::memcmp(&m_pstBlock->m_stSource, &defaults, sizeof defaults), 0);
    EXPECT_EQ(std::memcmp(&m_pstBlock->m_stTarget, &defaults, sizeof defaults), 0);
    EXPECT_FLOAT_EQ(m_pstBlock->m_afDuration[7], 0.0f) << "the timers are kept";
}

TEST_F(PostProcessBlockTest, FrameCountdownFollowsGroupFour) {
    // Idle: counts down to 0 and stays.
    const uint32_t idle[] = {1, 0, 0};
    for (uint32_t expected : idle) {
        GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);
        EXPECT_EQ(m_pstBlock->m_ulFrameCountdown, expected);
    }
    // Group 4 switched on: 2 again, and held at 2 while its last transition
    // went from off to on.
    GFX_st_PostProcessParams on = BlockTarget(kPostGroup4, kPostGroup4);
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &on, 0.5f);
    // Four steps of 0.2 against a duration of 0.5: the transition ends in the third, and the
    // fourth shows that the countdown is still held after the end.
    for (int i = 0; i < 4; ++i) {
        GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.2f);
        EXPECT_EQ(m_pstBlock->m_ulFrameCountdown, 2u) << i;
    }
    // Counting down and arming also work by direct call, without an update and its hold at 2.
    GFX_fn_vCountDownPostProcessFrames(m_pstBlock);
    EXPECT_EQ(m_pstBlock->m_ulFrameCountdown, 1u);
    GFX_fn_vArmPostProcessCountdown(m_pstBlock);
    EXPECT_EQ(m_pstBlock->m_ulFrameCountdown, 2u);
}

TEST_F(PostProcessBlockTest, ModelIdsTwoThenOneAfterARelease) {
    // The counter is global and other tests change it, so the expected ids depend on setting it
    // here. An add raises it first and returns the new value, which makes the first id 2.
    GFX_g_ulPostProcessModelCounter = 1;  // as at program start
    GFX_st_PostProcessParams* source = GFX_fn_pstNewPostProcessParams(nullptr);
    // A new set starts without a reference; this one is the test's own and is given back in the
    // last line.
    GFX_fn_vAddRefPostProcessParams(source);
    source->m_ulFlags |= GFX_k_PostProcessWorkingCopy;  // no loader behind it
    // A null source adds no entry and uses up no id, as the next add still returns 2.
    EXPECT_EQ(GFX_fn_lAddPostProcessModel(m_pstBlock, nullptr), -1);
    EXPECT_EQ(m_pstBlock->m_stModels.m_ulCount, 0u);
    EXPECT_EQ(GFX_fn_lAddPostProcessModel(m_pstBlock, source), 2);
    EXPECT_EQ(GFX_fn_lAddPostProcessModel(m_pstBlock, source), 3);
    // One reference is the test's and one belongs to each of the two models.
    EXPECT_EQ(source->m_uwRefCount, 3);
    GFX_st_PostProcessEntry* model = GFX_fn_pstFindPostProcessModel(m_pstBlock, 3);
    // Stops here if the lookup fails, since the entry is read from now on.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_ulSecondKey, 0u);
    // Each entry keeps the shared source and a copy of its own with one reference; the setters
    // below write to the copy.
    EXPECT_NE(model->m_pstWorkingCopy, source);
    EXPECT_TRUE(model->m_pstWorkingCopy->m_ulFlags & GFX_k_PostProcessWorkingCopy);
    EXPECT_EQ(model->m_pstWorkingCopy->m_uwRefCount, 1);
    GFX_fn_vSetPostProcessEntryParam(model, 44, 6.0f);
    EXPECT_FLOAT_EQ(GFX_fn_fGetPostProcessEntryParam(model, 44), 6.0f);
    EXPECT_FLOAT_EQ(source->m_fZoomStrength, 0.0f) << "the working copy is private";
    GFX_fn_vSetPostProcessEntryIntParam(model, 3, 9);
    EXPECT_EQ(GFX_fn_lGetPostProcessEntryIntParam(model, 3), 9);

    // Releasing the models drops their references to the source and sets the counter to 0, not to
    // its starting value of 1. The next model therefore gets id 1.
    GFX_fn_vReleasePostProcessModels(m_pstBlock);
    EXPECT_EQ(source->m_uwRefCount, 1);
    EXPECT_EQ(m_pstBlock->m_stModels.m_ulCount, 0u);
    EXPECT_EQ(GFX_fn_pstFindPostProcessModel(m_pstBlock, 2), nullptr);
    EXPECT_EQ(GFX_fn_lAddPostProcessModel(m_pstBlock, source), 1);
    // Called twice in a row: the first call empties the list, the second meets an empty one and
    // has to leave the counter at 0.
    GFX_fn_vReleasePostProcessModels(m_pstBlock);
    GFX_fn_vReleasePostProcessModels(m_pstBlock);
    EXPECT_EQ(GFX_g_ulPostProcessModelCounter, 0u) << "also when the list was empty";
    GFX_fn_vReleasePostProcessParams(source);
}

TEST_F(PostProcessBlockTest, InstancesTakeReferencesAndTheFirstEqualOneIsRemoved) {
    GFX_st_PostProcessParams* sets[3];
    // Each set gets one reference of the test's, so a count of 2 below means that exactly one
    // instance holds it.
    for (GFX_st_PostProcessParams*& s : sets) {
        s = GFX_fn_pstNewPostProcessParams(nullptr);
        GFX_fn_vAddRefPostProcessParams(s);
        s->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    }
    {
        // The block limits the capture to the one call that is expected to report an error.
        kit::DbgCapture capture;
        GFX_fn_vAddPostProcessInstance(m_pstBlock, nullptr, 5, 6);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "has no parameter set"));
        EXPECT_EQ(m_pstBlock->m_stInstances.m_ulCount, 0u);
    }
    // The first two instances share both keys on purpose, so that a removal has to choose between
    // them.
    GFX_fn_vAddPostProcessInstance(m_pstBlock, sets[0], 5, 6);
    GFX_fn_vAddPostProcessInstance(m_pstBlock, sets[1], 5, 6);
    GFX_fn_vAddPostProcessInstance(m_pstBlock, sets[2], 7, 0);
    for (GFX_st_PostProcessParams* s : sets) EXPECT_EQ(s->m_uwRefCount, 2);
    // The first key matches and the second does not; both are needed for a removal.
    GFX_fn_vRemovePostProcessEntry(m_pstBlock, 5, 7);  // no match
    EXPECT_EQ(m_pstBlock->m_stInstances.m_ulCount, 3u);
    GFX_fn_vRemovePostProcessEntry(m_pstBlock, 5, 6);
    ASSERT_EQ(m_pstBlock->m_stInstances.m_ulCount, 2u);
    // Read after the removal: the remaining entries have moved up and kept their order, so the
    // second set is now at index 0. The order matters because a stop applies the instances again
    // from first to last.
    const GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(&m_pstBlock->m_stInstances);
    EXPECT_EQ(entries[0].m_pstSource, sets[1]);
    EXPECT_EQ(entries[1].m_pstSource, sets[2]);
    EXPECT_EQ(sets[0]->m_uwRefCount, 1);
    EXPECT_EQ(sets[1]->m_uwRefCount, 2);
    // Gives back the references of the two remaining entries, which leaves each set with only the
    // test's own.
    GFX_fn_vReleasePostProcessInstances(m_pstBlock);
    EXPECT_EQ(m_pstBlock->m_stInstances.m_ulCount, 0u);
    EXPECT_NE(m_pstBlock->m_stInstances.m_pvData, nullptr) << "the storage stays";
    for (GFX_st_PostProcessParams* s : sets) {
        EXPECT_EQ(s->m_uwRefCount, 1);
        GFX_fn_vReleasePostProcessParams(s);
    }
}

// Three instances on the zoom; the middle one also holds the bloom. Stopping
// it fades the bloom out and brings the zoom back to the last instance.
TEST_F(PostProcessBlockTest, AStopReappliesTheRemainingInstancesInOrder) {
    const struct {
        uint32_t defined;
        float zoom;
        float group8;
    } shapes[] = {{kPostZoom | kPostGroup8, 10.0f, 0.25f}, {kPostZoom | kPostBloom, 20.0f, 0.0f}, {kPostZoom, 30.0f, 0.0f}};
    GFX_st_PostProcessParams* sets[3];
    for (int i = 0; i < 3; ++i) {
        sets[i] = GFX_fn_pstNewPostProcessParams(nullptr);
        GFX_fn_vAddRefPostProcessParams(sets[i]);
        sets[i]->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
        sets[i]->m_ulDefinedGroups = sets[i]->m_ulEnabledGroups = shapes[i].defined;
        sets[i]->m_fZoomStrength = shapes[i].zoom;
        sets[i]->m_fGroup8A = shapes[i].group8;
        sets[i]->m_fBloomIntensity = 3.0f;
        // Adding an instance only puts it on the list; the start in the next line is what makes
        // its values a target.
        GFX_fn_vAddPostProcessInstance(m_pstBlock, sets[i], 100 + i, 0);
        GFX_fn_vStartPostProcessTransition(m_pstBlock, sets[i], 0.0f);
    }
    // After the loop the third set is the zoom's target. Starting the middle one again makes it
    // the set on show, 20 instead of 30, so that the stop has something to take back.
    GFX_fn_vStartPostProcessTransition(m_pstBlock, sets[1], 0.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 20.0f);
    EXPECT_TRUE(current().m_ulEnabledGroups & kPostBloom);

    // The time of 0 lets the fade-out and the returning sets all finish in the next update.
    GFX_fn_vStopPostProcessInstance(m_pstBlock, 101, 0, 0.0f);
    EXPECT_EQ(m_pstBlock->m_stInstances.m_ulCount, 2u);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);
    // Sets 0 and 2 are applied again in list order. Both define the zoom, so 10 is replaced by 30.
    EXPECT_FLOAT_EQ(current().m_fZoomStrength, 30.0f) << "the last instance wins";
    // Set 2 does not define group 8, so the value of set 0 stands.
    EXPECT_FLOAT_EQ(current().m_fGroup8A, 0.25f) << "what only the first defines comes back";
    EXPECT_TRUE(current().m_ulEnabledGroups & kPostGroup8);
    EXPECT_FALSE(current().m_ulEnabledGroups & kPostBloom) << "the stopped one's bloom fades out";
    // All three sets carry a bloom intensity of 3, but only the stopped one defines the bloom, so
    // the others do not bring it back and it ends at its neutral 0.
    EXPECT_FLOAT_EQ(current().m_fBloomIntensity, 0.0f);
    // The stop took the entry off the list and gave back its reference; the test's own is left.
    EXPECT_EQ(sets[1]->m_uwRefCount, 1);
    for (GFX_st_PostProcessParams* s : sets) GFX_fn_vReleasePostProcessParams(s);
}

TEST_F(PostProcessBlockTest, ACopiedBlockOwnsItsEntries) {
    GFX_st_PostProcessParams* source = GFX_fn_pstNewPostProcessParams(nullptr);
    GFX_fn_vAddRefPostProcessParams(source);
    source->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    GFX_fn_vAddPostProcessInstance(m_pstBlock, source, 1, 2);
    GFX_st_PostProcessParams t = BlockTarget(kPostZoom, kPostZoom);
    t.m_fZoomStrength = 4.0f;
    GFX_fn_vStartPostProcessTransition(m_pstBlock, &t, 0.0f);
    GFX_fn_vUpdatePostProcessBlock(m_pstBlock, 0.1f);

    GFX_st_PostProcessBlock* copy = GFX_fn_pstCreatePostProcessBlock();
    // Gives the destination an entry of its own before the copy, to show that the old list is
    // released and not just overwritten.
    GFX_fn_vAddPostProcessInstance(copy, source, 9, 9);
    GFX_fn_vCopyPostProcessBlock(copy, m_pstBlock);
    EXPECT_FLOAT_EQ(copy->m_stCurrent.m_fZoomStrength, 4.0f);
    ASSERT_EQ(copy->m_stInstances.m_ulCount, 1u);
    // The copy needs its own storage and its own working copies, because both blocks release their
    // lists separately; only the source set is shared, by reference.
    EXPECT_NE(copy->m_stInstances.m_pvData, m_pstBlock->m_stInstances.m_pvData);
    const GFX_st_PostProcessEntry& mine = *BAS_fn_pGetData(&m_pstBlock->m_stInstances);
    const GFX_st_PostProcessEntry& theirs = *BAS_fn_pGetData(&copy->m_stInstances);
    EXPECT_EQ(theirs.m_ulFirstKey, 1u);
    EXPECT_EQ(theirs.m_pstSource, source);
    EXPECT_NE(theirs.m_pstWorkingCopy, mine.m_pstWorkingCopy);
    // One reference for the test, one for the original's entry and one for the copied entry. The
    // replaced entry with keys 9 and 9 would have made it 4.
    EXPECT_EQ(source->m_uwRefCount, 3) << "the copy's old entry gave its reference back";
    // The copy is not covered by TearDown, so its list is released here before it is destroyed.
    // The original's list is released early as well, so that the count can be checked while the
    // test still holds the source.
    GFX_fn_vReleasePostProcessInstances(copy);
    GFX_fn_vDestroyPostProcessBlock(copy);
    GFX_fn_vReleasePostProcessInstances(m_pstBlock);
    EXPECT_EQ(source->m_uwRefCount, 1);
    GFX_fn_vReleasePostProcessParams(source);
}

}  // namespace
