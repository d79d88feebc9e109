// Set playback and layer time: walking a set's chain (repeats, successors,
// backwards), leaf cursors going on into their next actions, play-state
// maps and track binding, root and target sampling, the time advance, the
// event sequence kept in step, seeking and root motion.
#include <gtest/gtest.h>

#include <string>

#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "tests/engine/game/animation/PoseTestKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

using namespace posekit;
namespace w = animwrite;

// An animation of `length` frames whose root TranslateX runs from a to b.
PkAnimPtr rootRamp(uint16_t length, float a, float b) {
    // The last key sits at frame length - 1, so rootRamp(11, 0, 10) climbs exactly one unit per
    // frame. The tests lean on that: a time in frames and the x sampled there are the same number.
    return animation(length, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, ramp(length - 1, a, b)}}}});
}

TEST(LayerTime, TimeAdvance) {
    struct Case {
        const char* name;
        uint32_t frames;
        float time, step;
        bool running;
        float newTime, left;
    };
    const float nan = std::nanf("");
    // The last frame is frames - 1, so 31 frames end at 30. From 29.5 a step of 2 would reach
    // 31.5: the time stops at 30 and 1.5 is left. From 10 a step of -30 stops at 0 with -20 left.
    // Landing exactly on 30 still counts as running, while animations of one frame or none hand
    // the whole step back and also count as running.
    const Case cases[] = {
        {"past the end", 31, 29.5f, 2.0f, false, 30.0f, 1.5f},
        {"before the start", 31, 10.0f, -30.0f, false, 0.0f, -20.0f},
        {"inside", 31, 10.0f, 5.0f, true, 15.0f, 0.0f},
        {"exactly the last frame", 31, 25.0f, 5.0f, true, 30.0f, 0.0f},
        {"one frame holds", 1, 0.0f, 5.0f, true, 0.0f, 5.0f},
        {"no frames hold", 0, 0.0f, -5.0f, true, 0.0f, -5.0f},
        {"a NaN step moves nothing", 31, 3.0f, nan, true, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float time = c.time, step = c.step;
        // The step goes in and out: on return it holds only the part that did not fit into the
        // animation. The set and leaf cursors pass that remainder on to whatever plays next, so it
        // has to keep its sign.
        EXPECT_EQ(ACT_fn_bAdvanceTime(c.frames, &time, &step), c.running) << c.name;
        EXPECT_FLOAT_EQ(time, c.newTime) << c.name;
        EXPECT_FLOAT_EQ(step, c.left) << c.name;
    }
}

TEST(SetPlayback, ChainWalks) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    // What one advance must leave behind: the return value, the cursor, the time inside the
    // current entry and the unused step. The steps of a case follow one another on the same cursor
    // and play state.
    struct Step {
        float step;
        bool result;
        uint8_t entry, repeat;
        float time, left;
    };
    struct Case {
        const char* name;
        std::vector<SetEntrySpec> entries;
        uint8_t startEntry;
        bool startAtEnd;
        std::vector<Step> steps;
    };
    // Each entry is 10 frames long and is written as animation, repeat, next. With repeat 3 and
    // itself as next, 30 frames fill three passes and end at repeat 2, time 10, still running; one
    // more frame finds no pass left. With repeat 5 but another entry as next, each entry plays
    // once: 25 frames use 10 and 10 and leave 5. Backwards from the end of entry 2, -25 uses 10,
    // 10 and 5, which stops at time 5 of entry 0.
    const Case cases[] = {
        {"repeat 3 plays three times, then ends",
         {{a.get(), 3, 0}},
         0, false,
         {{30.0f, true, 0, 2, 10.0f, 0.0f}, {1.0f, false, 0, 3, 10.0f, 1.0f}}},
        {"repeats 5 and 5 play each entry once per pass",
         {{a.get(), 5, 1}, {a.get(), 5, 0xFF}},
         0, false,
         {{25.0f, false, 1, 0, 10.0f, 5.0f}}},
        {"backwards from entry 2 visits 1 and 0",
         {{a.get(), 1, 1}, {a.get(), 1, 2}, {a.get(), 1, 0xFF}},
         2, true,
         {{-25.0f, true, 0, 0, 5.0f, 0.0f}, {-10.0f, false, 0, 0, 0.0f, -5.0f}}},
        {"repeat 0 loops for ever",
         {{a.get(), 0, 0}},
         0, false,
         {{1000.5f, true, 0, 100, 0.5f, 0.0f}}},
        {"a next past the count ends the chain",
         {{a.get(), 1, 7}},
         0, false,
         {{12.0f, false, 0, 0, 10.0f, 2.0f}}},
    };
    for (const Case& c : cases) {
        SetBlock set = setOf(c.entries);
        WorkspacePtr ws = workspace();
        ACT_st_ChainCursor cursor{c.startEntry, 0, 0};
        ACT_st_PlayState* ps = nullptr;
        // The play state pointer starts null and is passed by address, so this call creates the
        // state. For the backward case it also puts the time at the last frame, without which a
        // negative step would leave entry 2 at once.
        ACT_fn_vStartLayer(c.entries[c.startEntry].animation, &ps, &ws->m_stInputs, nullptr, c.startAtEnd, false,
                           nullptr);
        for (const Step& s : c.steps) {
            float step = s.step;
            EXPECT_EQ(ACT_fn_bAdvanceSetCursor(set.set(), ws.get(), &step, 1.0f, nullptr, ACT_k_SeekRoot, &cursor, &ps),
                      s.result)
                << c.name;
            EXPECT_EQ(cursor.m_ucEntry, s.entry) << c.name;
            // The repeat counter is compared only where the first entry has a limit. An endless
            // entry never tests its counter against one, so its value there is no part of the
            // contract.
            if (c.entries[0].repeat != 0) {
                EXPECT_EQ(cursor.m_ucRepeat, s.repeat) << c.name;
            }
            EXPECT_FLOAT_EQ(ps->m_fTime, s.time) << c.name;
            EXPECT_FLOAT_EQ(step, s.left) << c.name;
        }
        // The state is held by a plain pointer, so each case has to delete its own.
        ACT_fn_vDeletePlayState(ps);
    }
}

TEST(SetPlayback, SetsThatCannotPlay) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    SetBlock empty = setOf({});
    ACT_st_ChainCursor cursor{0, 0, 0};
    ACT_st_PlayState* ps = nullptr;
    float step = 1.0f;
    // An empty set and a null set are both refused before the workspace or the play state is
    // needed: the workspace is null here, and no state may have been created afterwards.
    EXPECT_FALSE(ACT_fn_bAdvanceSetCursor(empty.set(), nullptr, &step, 1.0f, nullptr, 0, &cursor, &ps));
    EXPECT_FALSE(ACT_fn_bAdvanceSetCursor(nullptr, nullptr, &step, 1.0f, nullptr, 0, &cursor, &ps));
    EXPECT_EQ(ps, nullptr);

    // A leaf cursor given a set of no play length ends.
    PkAnimPtr single = animation(1, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(3.0f)}}}});
    // A single frame gives a play length of 0, so no step could ever move through this set.
    // Starting it has to end the cursor straight away instead of leaving it playing.
    SetBlock still = setOf({{single.get()}});
    // The count starts well above zero so that the cursor can take and give back its reference
    // without the set ever reaching zero and being released.
    still.set()->m_uwReferenceCount = 10;
    ACT_st_LeafCursor leaf{};
    // The playing flag is set beforehand so that the check below shows it being cleared, not
    // merely never set.
    leaf.m_ucFlags = ACT_k_CursorPlaying;
    ACT_fn_vStartSetOnCursor(nullptr, &leaf, still.set(), 0xFFFF);
    EXPECT_EQ(leaf.m_ucFlags & (ACT_k_CursorEnded | ACT_k_CursorPlaying), ACT_k_CursorEnded);
    EXPECT_EQ(leaf.m_pstSet, still.set());
    // The ended cursor still held the set and its reference. Setting null gives that reference
    // back, which returns the count to 10.
    ACT_fn_vSetCursorSet(nullptr, &leaf, nullptr);
    EXPECT_EQ(still.set()->m_uwReferenceCount, 10);
    // The play state belongs to the cursor, not to the set, and letting go of the set does not
    // free it.
    ACT_fn_vDeletePlayState(leaf.m_pstPlayState);
}

// A list of sets for a component: action first + i is set i.
struct ListBlock {
    // Words of 64 bits keep the list header and the pointers behind it aligned. The list pointer
    // is worked out anew from the vector at each call, so it stays right when the block is
    // returned or moved.
    std::vector<uint64_t> storage;
    ACT_st_AnimSetList* list() { return reinterpret_cast<ACT_st_AnimSetList*>(storage.data()); }
};
ListBlock listOf(uint16_t first, const std::vector<ACT_st_AnimSet*>& sets) {
    ListBlock b;
    // Adding 7 before dividing by 8 rounds the byte size up to whole words, so the last set
    // pointer always fits. The fill with zeros leaves every field not set below at 0.
    b.storage.assign((sizeof(ACT_st_AnimSetList) + sets.size() * sizeof(void*) + 7) / 8, 0);
    b.list()->m_uwReferenceCount = 100;
    b.list()->m_uwFirstAction = first;
    b.list()->m_ucCount = static_cast<uint8_t>(sets.size());
    // The pointers are stored without taking references, so the sets must outlive the list and
    // their counts show only what the cursors do.
    for (size_t i = 0; i < sets.size(); ++i) b.list()->Sets()[i] = sets[i];
    return b;
}

TEST(SetPlayback, LeafCursorGoesOnIntoItsNextActions) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    PkAnimPtr b = rootRamp(21, 100.0f, 120.0f);
    SetBlock first = setOf({{a.get()}});
    SetBlock second = setOf({{b.get()}});
    first.set()->m_uwReferenceCount = 10;
    second.set()->m_uwReferenceCount = 10;
    // Action 50 is the first set and 51 the second. Action 77 lies past the end of the list and
    // cannot be found.
    ListBlock list = listOf(50, {first.set(), second.set()});
    ACT_st_AnimComponent component{};
    component.m_pstList = list.list();
    WorkspacePtr ws = workspace();
    // The cursor knows only the number of its next action. It reaches the set through the
    // workspace's component and that component's list.
    ws->m_pstComponent = &component;

    struct Case {
        const char* name;
        uint16_t next;
        float step;
        ACT_st_AnimSet* set;
        float position, time;
        uint8_t flags;
        uint16_t nextAfter;
    };
    // The first set is 10 frames long. A step of 15 uses 10 and carries 5 on, either into the same
    // set again or into the second one. A step of -3 from time 0 wraps to the end and stops at
    // time 7. Going on to another set uses up the next action, which becomes 0xFFFF; going on to
    // the same set keeps it, so the set loops. A next action that cannot be found is left as it
    // was.
    const Case cases[] = {
        {"next is the same set: restart at entry 0", 50, 15.0f, first.set(), 5.0f, 5.0f, ACT_k_CursorPlaying, 50},
        {"next is the same set backwards: restart at the end", 50, -3.0f, first.set(), 8.0f, 7.0f,
         ACT_k_CursorPlaying, 50},
        {"the rest of the step goes into the next set", 51, 15.0f, second.set(), 5.0f, 5.0f, ACT_k_CursorPlaying,
         0xFFFF},
        {"no next action ends the cursor", 0xFFFF, 15.0f, first.set(), 10.0f, 10.0f, ACT_k_CursorEnded, 0xFFFF},
        {"an unknown next action ends the cursor", 77, 15.0f, first.set(), 10.0f, 10.0f, ACT_k_CursorEnded, 77},
    };
    for (const Case& c : cases) {
        ACT_st_LeafCursor leaf{};
        // The cursor begins as ended, so the assertion after the start proves that starting clears
        // the old flag as well as setting the playing one.
        leaf.m_ucFlags = ACT_k_CursorEnded;
        ACT_fn_vStartSetOnCursor(ws.get(), &leaf, first.set(), c.next);
        ASSERT_EQ(leaf.m_ucFlags & 3, ACT_k_CursorPlaying) << c.name;
        float step = c.step;
        ACT_fn_vAdvanceLeafCursor(ws.get(), &leaf, 0xFFFF, &step, 1.0f, nullptr, ACT_k_SeekRoot);
        EXPECT_EQ(leaf.m_pstSet, c.set) << c.name;
        EXPECT_FLOAT_EQ(leaf.m_fPosition, c.position) << c.name;
        EXPECT_FLOAT_EQ(leaf.m_pstPlayState->m_fTime, c.time) << c.name;
        EXPECT_EQ(leaf.m_ucFlags & 3, c.flags) << c.name;
        EXPECT_EQ(leaf.m_uwNextAction, c.nextAfter) << c.name;
        // Whichever set the cursor stands on holds its original 10 references plus the cursor's
        // one. When the cursor has moved to the second set, this means a reference was taken
        // there.
        EXPECT_EQ(leaf.m_pstSet->m_uwReferenceCount, 11) << c.name;
        ACT_fn_vSetCursorSet(ws.get(), &leaf, nullptr);
        ACT_fn_vDeletePlayState(leaf.m_pstPlayState);
    }
    // Back at 10 after all cases, the counts show that every reference taken was returned,
    // including the one on the first set when the cursor left it for the second.
    EXPECT_EQ(first.set()->m_uwReferenceCount, 10);
    EXPECT_EQ(second.set()->m_uwReferenceCount, 10);
}

TEST(SetPlayback, DeferredReferenceChangesGoToTheWorkspace) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    SetBlock one = setOf({{a.get()}});
    SetBlock two = setOf({{a.get()}});
    one.set()->m_uwReferenceCount = 5;
    two.set()->m_uwReferenceCount = 5;
    WorkspacePtr ws = workspace();
    ACT_st_LeafCursor leaf{};
    // The set is stored directly, so no reference is counted for it; only the change made below
    // can touch the counts or the lists.
    leaf.m_pstSet = one.set();
    // While this global is on, changing a set must leave both counts alone and queue the changes
    // in the workspace instead. It is switched off again before the first check, since a failing
    // ASSERT leaves the test early and would carry the setting into later tests.
    ACT_g_bDeferReleases = true;
    ACT_fn_vSetCursorSet(ws.get(), &leaf, two.set());
    ACT_g_bDeferReleases = false;
    EXPECT_EQ(one.set()->m_uwReferenceCount, 5);
    EXPECT_EQ(two.set()->m_uwReferenceCount, 5);
    ASSERT_EQ(BAS_fn_ulGetCount(&ws->m_stPendingReferences), 1u);
    ASSERT_EQ(BAS_fn_ulGetCount(&ws->m_stPendingReleases), 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&ws->m_stPendingReleases, 0), one.set());
    // Only the counting waits. The cursor itself points to the new set at once.
    EXPECT_EQ(leaf.m_pstSet, two.set());
}

TEST(SetPlayback, TrackMapsAndBinding) {
    SkeletonPtr skel = skeleton({{10}, {20}});
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(1.0f)}}},
                              {20, ACT_k_TrackBone, {{ACT_k_ChannelTranslateX, constant(1.0f)}, {ACT_k_ChannelScaleX, constant(1.0f)}}},
                              {99, ACT_k_TrackBone, {{ACT_k_ChannelTranslateX, constant(1.0f)}}},
                              {0x105, ACT_k_TrackAttachment, {}},
                              {7, ACT_k_TrackEmpty, {}}});
    PlayStatePtr ps(ACT_fn_pNewPlayState(a.get()));
    EXPECT_EQ(ps->m_ulSequenceHandle, ACT_k_NoSequenceHandle);
    EXPECT_EQ(ps->m_ucTrackCount, 5);
    ACT_fn_vPrepareTrackMap(a.get(), ps.get());
    // Each track takes 2 bytes plus 2 for each channel's cursor. The root has one channel and
    // takes 4, bone 20 has two and takes 6, bone 99 takes 4, and the attachment and the empty
    // track have none and take 2 each: 18 bytes in all.
    EXPECT_EQ(ps->m_pucMapEnd - ps->m_pucMap, 4 + 6 + 4 + 2 + 2);
    ACT_st_StepInputs inputs{};
    inputs.m_pstSkeleton = skel.get();
    ACT_fn_vBindTracks(ps.get(), a.get(), &inputs);
    // Bone tracks bind by id to an index in the skeleton, so id 20 gives 1 and the unknown id 99
    // gives no slot. The attachment with id 0x105 gives 5, its low byte. The empty track binds to
    // nothing.
    const uint8_t expected[] = {0, 1, ACT_k_NoSlot, 5, ACT_k_NoSlot};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(targetOf(ps.get(), i), expected[i]) << i;
    // Binding again without a skeleton must overwrite the old result. A slot kept from the earlier
    // binding would index bones that are no longer there.
    inputs.m_pstSkeleton = nullptr;
    ACT_fn_vBindTracks(ps.get(), a.get(), &inputs);
    EXPECT_EQ(targetOf(ps.get(), 1), ACT_k_NoSlot);

    // Element tracks find their model element by id, only on an object with a visual.
    GRO_st_Model* model = GRO_fn_pstCreateModel(3);
    // This reference keeps the model alive while the inputs point to it, and the release at the
    // end of the element checks pairs with it.
    GRO_fn_vAddModelRef(model);
    // Only the element at index 2 gets the id 0x77, so the first track must bind to 2, the index
    // and not the id, and 0x78 finds nothing.
    model->pstElements()[2].m_ulElementId = 0x77;
    PkAnimPtr elements = animation(2, {{0x77, ACT_k_TrackElement, {}}, {0x78, ACT_k_TrackElement, {}}});
    PlayStatePtr eps = playState(elements.get(), {});
    inputs.m_pstModel = model;
    inputs.m_ucHasVisual = 1;
    ACT_fn_vBindTracks(eps.get(), elements.get(), &inputs);
    EXPECT_EQ(targetOf(eps.get(), 0), 2);
    EXPECT_EQ(targetOf(eps.get(), 1), ACT_k_NoSlot);
    inputs.m_ucHasVisual = 0;
    ACT_fn_vBindTracks(eps.get(), elements.get(), &inputs);
    EXPECT_EQ(targetOf(eps.get(), 0), ACT_k_NoSlot);
    GRO_fn_vReleaseModel(model);

    // A smaller animation keeps the block; its entries are rewritten.
    uint8_t* block = ps->m_pucMap;
    PkAnimPtr small = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(1.0f)}}}});
    // Byte 2 is the low half of the first channel's cursor. Dirtying it shows that preparing the
    // map again clears old cursors even when the block is kept.
    ps->m_pucMap[2] = 0xEE;
    ACT_fn_vPrepareTrackMap(small.get(), ps.get());
    EXPECT_EQ(ps->m_pucMap, block);
    // The first byte of a track's entry is its channel count, now 1 for the only track of the
    // small animation.
    EXPECT_EQ(ps->m_pucMap[0], 1);
    EXPECT_EQ(ps->m_pucMap[2], 0);
}

TEST(SetPlayback, RootAndTargetSampling) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    PkAnimPtr b = animation(11, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, ramp(10, 100.0f, 110.0f)}}},
                               {3, ACT_k_TrackAttachment, {{ACT_k_ChannelTranslation, constantVector({1.0f, 2.0f, 3.0f})}}}});
    SetBlock one = setOf({{a.get()}});
    SetBlock chain = setOf({{a.get(), 1, 1}, {b.get()}});
    struct Case {
        const char* name;
        ACT_st_AnimSet* set;
        float time, x;
    };
    // In the chain the first entry lasts 10 frames, so time 15 falls 5 frames into the second,
    // whose root runs from 100 to 110: x is 105. Times outside the set are clamped, not wrapped,
    // so 100 gives the end and -3 the start.
    const Case cases[] = {
        {"inside", one.set(), 4.0f, 4.0f},
        {"past the end samples just before the last frame", one.set(), 100.0f, 10.0f - 0.000001f},
        {"negative time samples the start", one.set(), -3.0f, 0.0f},
        {"the second entry of a chain", chain.set(), 15.0f, 105.0f},
    };
    for (const Case& c : cases) {
        ACT_st_TransformSample x;
        ACT_fn_vSampleSetRoot(c.set, c.time, &x);
        EXPECT_NEAR(x.m_stTranslation.x, c.x, 1e-4f) << c.name;
        // These root tracks have no rotation channel, so the sample must come back with the
        // identity rotation although it was passed in uninitialised.
        EXPECT_FLOAT_EQ(x.m_stRotation.w, 1.0f) << c.name;
    }
    ACT_st_TransformSample x;
    // Only the second entry has a track with id 3, and time 15 lies inside that entry, so the
    // search has to use the entry that is playing at that time.
    EXPECT_TRUE(ACT_fn_bSampleSetTarget(chain.set(), 3, 15.0f, &x));
    EXPECT_FLOAT_EQ(x.m_stTranslation.z, 3.0f);
    EXPECT_FALSE(ACT_fn_bSampleSetTarget(chain.set(), 4, 15.0f, &x));
    // The same sample is used again on purpose: z held 3 from the call before, so 0 proves that a
    // target which is not found still resets the output.
    EXPECT_FLOAT_EQ(x.m_stTranslation.z, 0.0f);
    EXPECT_FALSE(ACT_fn_bSampleSetTarget(one.set(), 3, 5.0f, &x));   // no kind-9 track there

    // Euler channels turn into a rotation; a quaternion channel wins over them.
    PkAnimPtr turned = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelRotateZ, constant(1.0f)}}}});
    PlayStatePtr ps = playState(turned.get(), {0});
    ACT_fn_vSampleRootTrack(turned.get(), ps.get(), &x);
    MATH_st_Quaternion q;
    // The expected rotation comes from the maths library's own conversion of the same angles, so
    // the test does not fix an axis order or sign of its own.
    MATH_fn_vEulerToQuaternion(&q, 0.0f, 0.0f, 1.0f);
    EXPECT_LT(rotationDistance(x.m_stRotation, q), 1e-6f);
}

TEST(SetPlayback, PlayLength) {
    PkAnimPtr a31 = rootRamp(31, 0.0f, 1.0f);
    PkAnimPtr a11 = rootRamp(11, 0.0f, 1.0f);
    struct Case {
        const char* name;
        std::vector<SetEntrySpec> entries;
        float length;
    };
    // Each entry adds its length divided by its rate: 30 / 1 + 10 / 2 = 35. The repeat of 3 does
    // not count in the first entry, because its next is a different entry and it plays once, as in
    // the chain walks. A rate of 0 must add nothing rather than divide by zero.
    const Case cases[] = {
        {"lengths over rates", {{a31.get(), 3, 1, 1}, {a11.get(), 1, 0xFF, 2}}, 35.0f},
        {"an unloaded entry adds nothing", {{a31.get()}, {nullptr}}, 30.0f},
        {"a rate of 0 adds nothing", {{a31.get(), 1, 0xFF, 0}}, 0.0f},
        {"no entries", {}, 0.0f},
    };
    for (const Case& c : cases) {
        SetBlock s = setOf(c.entries);
        EXPECT_FLOAT_EQ(ACT_fn_fGetSetPlayLength(s.set()), c.length) << c.name;
    }
}

TEST(LayerTime, RootMotionAccumulates) {
    const float quarter = 3.14159265f / 2;
    struct Case {
        const char* name;
        ACT_st_TransformSample a, b;
        MATH_st_Vector translation;
        MATH_st_Quaternion rotation;
    };
    const Case cases[] = {
        {"from the identity", {{0, 0, 0}, 0, {0, 0, 0, 1}}, {{1, 0, 0}, 0, aboutZ(quarter)}, {1, 0, 0}, aboutZ(quarter)},
        {"turned start: the move in its own frame", {{0, 0, 0}, 0, aboutZ(quarter)}, {{0, 1, 0}, 0, aboutZ(quarter)},
         {1, 0, 0}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The motion starts as the identity, so what comes out is the contribution of this one
        // move.
        ACT_st_RootMotion m{{0, 0, 0, 1}, {0, 0, 0}};
        ACT_fn_vAccumulateRootMotion(&c.a, &m, &c.b);
        MATH_st_Vector expected = c.translation;
        // For a turned start the expected move is worked out with the maths library, so it follows
        // the library's own sense of rotation. The start lies at the origin in both cases, so the
        // end position is already the difference; a case with another start would have to subtract
        // it first.
        if (c.a.m_stRotation.w != 1.0f) {
            // d rotated by the inverse start rotation.
            MATH_st_Quaternion inverse;
            MATH_fn_vConjugateQuaternion(&inverse, &c.a.m_stRotation);
            expected = {c.b.m_stTranslation.x, c.b.m_stTranslation.y, c.b.m_stTranslation.z};
            MATH_fn_vRotateVectorByQuaternion(&expected, &inverse);
        }
        EXPECT_NEAR(m.m_stTranslation.x, expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(m.m_stTranslation.y, expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(m.m_stTranslation.z, expected.z, 1e-6f) << c.name;
        EXPECT_LT(rotationDistance(m.m_stRotation, c.rotation), 1e-6f) << c.name;
    }
}

TEST(LayerTime, ResetAtTheEndPutsCursorsOnLastKeys) {
    const Bytes hermite = w::curve(ACT_k_CurveHermite, w::hermiteData({{0, 1.0f}, {2, 2.0f}}));
    const Bytes sampled = w::curve(ACT_k_CurveSampledFloat, w::floats({1.0f, 2.0f, 3.0f}));
    PkAnimPtr a = animation(3, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, hermite}, {ACT_k_ChannelTranslateY, sampled}}}});
    PlayStatePtr ps = playState(a.get(), {0});
    ACT_fn_vResetLayerCursors(a.get(), ps.get(), nullptr, true, false, nullptr);
    EXPECT_FLOAT_EQ(ps->m_fTime, 2.0f);
    const ACT_st_AnimChannel* ch = a->Tracks()[0]->Channels();
    // Both offsets are measured back from the end of the curve's data to its last key. For the
    // sampled curve that key is one 4-byte float, hence size - 4.
    EXPECT_EQ(ACT_fn_uwEntryCursor(ps->m_pucMap, 0), ACT_fn_uwCurveDataSize(ch[0].m_pstCurve) - 7);
    EXPECT_EQ(ACT_fn_uwEntryCursor(ps->m_pucMap, 1), ACT_fn_uwCurveDataSize(ch[1].m_pstCurve) - 4);
    // The reset to the start runs on the same state, so the cursors have to come back from the
    // last keys to 0 and not just stay there.
    ACT_fn_vResetLayerCursors(a.get(), ps.get(), nullptr, false, false, nullptr);
    EXPECT_FLOAT_EQ(ps->m_fTime, 0.0f);
    EXPECT_EQ(ACT_fn_uwEntryCursor(ps->m_pucMap, 0), 0);
    EXPECT_EQ(ACT_fn_uwEntryCursor(ps->m_pucMap, 1), 0);
}

TEST(LayerTime, SeekingFollowsTheSelectionFlags) {
    SkeletonPtr skel = skeleton({{1}});
    // Sampled curves: a cursor sought to frame f stands at 4 x f.
    const Bytes samples = w::curve(ACT_k_CurveSampledFloat, w::floats(std::vector<float>(11, 1.0f)));
    PkAnimPtr a = animation(11, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, samples}}},
                                 {1, ACT_k_TrackBone, {{ACT_k_ChannelTranslateX, samples}}}});
    struct Case {
        const char* name;
        uint8_t animated;
        uint32_t flags;
        float step;
        uint16_t sought;
        bool boneCursorMoved;
    };
    // The cost counts the tracks that were sought. Without the flag for all tracks only the root
    // is. With it the bone is sought too, but on an object that is not animated only when the time
    // was clamped: 50 frames run past the end at 10, while 5 do not.
    const Case cases[] = {
        {"first track only", 1, ACT_k_SeekRoot | ACT_k_SeekPose, 5.0f, 1, false},
        {"every track", 1, ACT_k_SeekRoot | ACT_k_SeekAllTracks | ACT_k_SeekPose, 5.0f, 2, true},
        {"not animated: bones wait", 0, ACT_k_SeekRoot | ACT_k_SeekAllTracks | ACT_k_SeekPose, 5.0f, 1, false},
        {"not animated but clamped: bones sought", 0, ACT_k_SeekRoot | ACT_k_SeekAllTracks | ACT_k_SeekPose, 50.0f, 2,
         true},
    };
    for (const Case& c : cases) {
        // A fresh state for each case puts both cursors at 0, so any other value afterwards means
        // that the track was sought.
        PlayStatePtr ps = playState(a.get(), {0, 0});
        uint16_t cost = 0;
        ACT_st_StepInputs in{};
        in.m_ucAnimated = c.animated;
        in.m_puwCost = &cost;
        in.m_pstSkeleton = skel.get();
        float step = c.step;
        ACT_fn_bAdvanceLayer(a.get(), ps.get(), &in, nullptr, &step, 1.0f, nullptr, c.flags, nullptr);
        EXPECT_EQ(cost, c.sought) << c.name;
        EXPECT_NE(ACT_fn_uwEntryCursor(ps->m_pucMap, 0), 0) << c.name;
        // The root's entry takes 4 bytes, 2 plus 2 for its one channel, so the bone's entry begins
        // at offset 4. Giving the root another channel would move it.
        EXPECT_EQ(ACT_fn_uwEntryCursor(ps->m_pucMap + 4, 0) != 0, c.boneCursorMoved) << c.name;
    }
}

TEST(LayerTime, RootMotionOfAnAdvance) {
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    PlayStatePtr ps = playState(a.get(), {0});
    ACT_st_RootMotion m{{0, 0, 0, 1}, {0, 0, 0}};
    float step = 4.0f;
    // Starting at 2 rather than 0 tells the motion from the position: going from 2 to 6 moves the
    // root by 4, although it ends at x = 6.
    ps->m_fTime = 2.0f;
    ACT_fn_bAdvanceLayer(a.get(), ps.get(), nullptr, nullptr, &step, 1.0f, &m, ACT_k_SeekRoot, nullptr);
    EXPECT_NEAR(m.m_stTranslation.x, 4.0f, 1e-5f);
}

// Records what the animation code asks of the sequence manager.
struct SeqLog {
    static std::string text;
    // The handle 7 returned here must turn up in every later call and in the play state, which
    // shows that the caller kept it.
    static uint32_t Play(SEQ_st_PendingQueue*, SEQ_st_Sequence*, void*) {
        text += "play;";
        return 7;
    }
    static void Stop(SEQ_st_PendingQueue*, uint32_t h) { text += "stop " + std::to_string(h) + ";"; }
    static void SetTime(SEQ_st_PendingQueue*, uint32_t h, float t, bool playing) {
        char buf[64];
        // Four fixed decimals let the whole log be compared as text. The flag decides the word, so
        // a skip in place of a play shows up as a difference.
        std::snprintf(buf, sizeof buf, "%s %u %.4f;", playing ? "play-to" : "skip-to", h, t);
        text += buf;
    }
};
std::string SeqLog::text;

TEST(LayerTime, EventSequenceKeptInStep) {
    ACT_g_stServices.m_pfnQueuePlaySequence = &SeqLog::Play;
    ACT_g_stServices.m_pfnQueueStopSequence = &SeqLog::Stop;
    ACT_g_stServices.m_pfnQueueSetSequenceTime = &SeqLog::SetTime;
    PkAnimPtr a = rootRamp(11, 0.0f, 10.0f);
    // Only the address matters: it makes the animation look as if it had an event sequence, and
    // the recorder never reads through it.
    alignas(8) static uint8_t fakeSequence[16];
    a->m_pstEventSequence = reinterpret_cast<SEQ_st_Sequence*>(fakeSequence);
    struct Case {
        const char* name;
        float start, step, weight;
        const char* log;
    };
    // Sequence times are fractions of the animation: frame 2 of 10 is 0.2, and 2 + 3 gives 0.5. A
    // new instance first skips to where the layer already stands, so events before that point do
    // not fire, and then plays to the new time, or skips again at weight 0. Clamped steps end at 1
    // or 0. The logs are compared exactly, so even the minus sign in the last one counts.
    const Case cases[] = {
        {"weight 0 skips, so no event fires", 2.0f, 3.0f, 0.0f, "play;skip-to 7 0.2000;skip-to 7 0.5000;"},
        {"a weighted layer plays to its time", 2.0f, 3.0f, 0.5f, "play;skip-to 7 0.2000;play-to 7 0.5000;"},
        {"past the end", 8.0f, 5.0f, 1.0f, "play;skip-to 7 0.8000;play-to 7 1.0000;"},
        {"before the start", 2.0f, -5.0f, 1.0f, "play;skip-to 7 0.2000;play-to 7 -0.0000;"},
    };
    for (const Case& c : cases) {
        SeqLog::text.clear();
        PlayStatePtr ps = playState(a.get(), {0});
        ps->m_fTime = c.start;
        float step = c.step;
        ACT_fn_bAdvanceLayer(a.get(), ps.get(), nullptr, nullptr, &step, c.weight, nullptr,
                             ACT_k_SeekRoot | ACT_k_SeekSequence, nullptr);
        EXPECT_EQ(SeqLog::text, c.log) << c.name;
        EXPECT_EQ(ps->m_ulSequenceHandle, 7u) << c.name;
        // The handle is cleared once it has been checked, so the state does not go away at the end
        // of the pass still naming an instance.
        ps->m_ulSequenceHandle = ACT_k_NoSequenceHandle;
    }
    // Without an event sequence the instance is stopped at every advance.
    a->m_pstEventSequence = nullptr;
    SeqLog::text.clear();
    PlayStatePtr ps = playState(a.get(), {0});
    // A handle set by hand stands for an instance left over from before; the log may then hold its
    // stop and nothing else, with no new play.
    ps->m_ulSequenceHandle = 9;
    float step = 1.0f;
    ACT_fn_bAdvanceLayer(a.get(), ps.get(), nullptr, nullptr, &step, 1.0f, nullptr, ACT_k_SeekSequence, nullptr);
    EXPECT_EQ(SeqLog::text, "stop 9;");
    EXPECT_EQ(ps->m_ulSequenceHandle, ACT_k_NoSequenceHandle);
    // The services are global, so the recorder has to be taken out again or later tests would
    // write into its log.
    ACT_g_stServices = ACT_k_stDefaultServices;
}

}  // namespace

namespace {

// A compaction moves a play state with its map and a workspace with its
// lists; their relocation steps keep them whole.
ACT_st_PlayState* g_pstPlaybackMovedState = nullptr;
// Both pointers are globals because the relocation callback is a plain function and receives
// nothing that could lead it to these blocks.
ACT_st_PlayerWorkspace* g_pstPlaybackMovedWorkspace = nullptr;

// For each block the pointer to it is brought up to date first, because the second call goes
// through that pointer to mend the addresses held inside. In the other order it would work on the
// old place.
void PlaybackRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstPlaybackMovedState);
    ACT_fn_vRelocatePlayState(g_pstPlaybackMovedState);
    MEM_fn_vRelocate(g_pstPlaybackMovedWorkspace);
    ACT_fn_vRelocatePlayerWorkspace(g_pstPlaybackMovedWorkspace);
}

bool PlaybackCompactAndCheck() {
    PkAnimPtr a = animation(2, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, constant(1.0f)}, {ACT_k_ChannelTranslateY, constant(2.0f)}}}});
    // The hole is taken before the blocks under test are allocated, so that compaction has free
    // room to move them into.
    void* hole = compactionkit::takeCompactionHole();
    g_pstPlaybackMovedState = ACT_fn_pNewPlayState(a.get());
    ACT_fn_vPrepareTrackMap(a.get(), g_pstPlaybackMovedState);
    // A marker in the upper half of the first cursor shows whether the map's contents travelled
    // with it.
    g_pstPlaybackMovedState->m_pucMap[3] = 0x5A;
    g_pstPlaybackMovedWorkspace = ACT_fn_pNewPlayerWorkspace(nullptr);
    g_pstPlaybackMovedWorkspace->m_stOutput.m_stRoot.m_stTranslation.x = 42.0f;
    // Reserving room gives the list storage of its own, so the compaction has more to relocate
    // than the workspace block itself.
    BAS_fn_vSetCapacity(&g_pstPlaybackMovedWorkspace->m_stPendingReleases, 4);
    // The old address is kept for comparison only. After the compaction it must not be read
    // through.
    const uint8_t* mapBefore = g_pstPlaybackMovedState->m_pucMap;
    compactionkit::compactThroughHole(hole, &PlaybackRelocateAll);
    // The pointer is read from the global again, since the callback may have changed it during the
    // compaction.
    const ACT_st_PlayState* ps = g_pstPlaybackMovedState;
    KIT_CHECK(ps->m_pucMap != mapBefore, "the map moved");
    // One track with two channels takes 2 + 2 x 2 = 6 bytes. Both ends of the map must have moved
    // by the same distance for this to hold.
    KIT_CHECK(ps->m_pucMapEnd - ps->m_pucMap == 6);
    KIT_CHECK(ps->m_pucMap[0] == 2 && ps->m_pucMap[3] == 0x5A);
    KIT_CHECK(g_pstPlaybackMovedWorkspace->m_stOutput.m_stRoot.m_stTranslation.x == 42.0f);
    ACT_st_AnimSet* none = nullptr;
    // Pushing after the move writes through the list's relocated storage, which a look at its
    // capacity alone would not test.
    BAS_fn_ulPushValue(&g_pstPlaybackMovedWorkspace->m_stPendingReleases, &none);
    KIT_CHECK(g_pstPlaybackMovedWorkspace->m_stPendingReleases.m_ulCapacity >= 4);
    // The default memory services are put back before the two blocks are deleted.
    MEM_g_stServices = MEM_k_stDefaultServices;
    ACT_fn_vDeletePlayState(g_pstPlaybackMovedState);
    ACT_fn_vDeletePlayerWorkspace(g_pstPlaybackMovedWorkspace);
    return compactionkit::checksHeld();
}

// The check runs in a child process, so its changes to the global memory services and heap cannot
// reach the other tests.
TEST(SetPlayback, CompactionMovesPlayStatesAndWorkspaces) { KIT_EXPECT_PASSES_IN_CHILD(PlaybackCompactAndCheck); }

}  // namespace
