/*
 * Checks the menu entry list through staging calls, adds, frames and removals. Parameters are
 * first staged by kind; an add copies them into slots of a shared pool and empties the stage,
 * while a refused add keeps it. A frame walks the entries from the newest down, and the procedure
 * of an entry whose condition holds runs on a track of its owner and reads the parameters through
 * the current entry. The fixture records the runs and calls m_fnBody inside them, so a test can
 * act in the middle of the walk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_MenuFire.h"
#include "tests/ai/runtime/MenuKit.h"

namespace {

using menukit::kAlways;
using menukit::kNever;
using menukit::MenuTest;
using menukit::Object;
using menukit::Rec;

// ---- Staging --------------------------------------------------------------------------

TEST_F(MenuTest, StagingCountsUpToTheLastPresentValueAndKeepsAbsentOnesBetween) {
    const AI_st_MenuParams& s = Ctx()->m_stStage;
    // -1 marks an absent integer. The last present value is the 7 at index 2, so the count is 3
    // and the -1 at index 1 is stored as a hole that keeps 7 in its place.
    AI_fn_vStageMenuInts(5, -1, 7, -1, -1, -1);
    EXPECT_EQ(s.m_ucIntCount, 3);
    EXPECT_EQ(s.m_alInts[1], -1);
    EXPECT_EQ(s.m_alInts[2], 7);
    AI_fn_vStageMenuInts(-1, -1, -1, -1, -1, -1);
    EXPECT_EQ(s.m_ucIntCount, 1) << "the first value always counts";
    AI_fn_vStageMenuFloats(-1.0f, 0.5f, -1.0f, -1.0f, -1.0f, -1.0f);
    EXPECT_EQ(s.m_ucFloatCount, 2);
    Object a;
    AI_fn_vStageMenuObjects(nullptr, nullptr, &a.o, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.m_ucObjectCount, 3);

    // Vectors and extra words share a byte: each kind changes its own half.
    const float v[3] = {1, 2, 3};
    // The upper half of the byte counts extra words and the lower half vectors: two of each give
    // 0x22. Staging 7 and 0 then lowers the upper half to 1 and leaves the vectors at 2, giving
    // 0x12, and four null vectors still count as one, giving 0x11.
    AI_fn_vStageMenuExtras(7, 9);
    AI_fn_vStageMenuVectors(v, v, nullptr, nullptr);
    EXPECT_EQ(s.m_ucPackedCount, 0x22);
    AI_fn_vStageMenuExtras(7, 0);
    EXPECT_EQ(s.m_ucPackedCount, 0x12) << "a second extra word of 0 is absent";
    AI_fn_vStageMenuVectors(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.m_ucPackedCount, 0x11);
}

TEST_F(MenuTest, AnAddCopiesTheStageIntoTheEntryAndTheFiredProcedureReadsIt) {
    Object owner, param;
    const float v0[3] = {1, 2, 3}, v1[3] = {4, 5, 6};
    AI_fn_vStageMenuInts(5, -1, 7, -1, -1, -1);
    AI_fn_vStageMenuFloats(-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
    AI_fn_vStageMenuObjects(&param.o, nullptr, nullptr, nullptr, nullptr, nullptr);
    AI_fn_vStageMenuVectors(v0, v1, nullptr, nullptr);
    AI_fn_vStageMenuExtras(0x1234, 0);
    const int32_t id = Add(owner, kAlways, 1);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(Ctx()->m_stStage.m_ucIntCount | Ctx()->m_stStage.m_ucFloatCount | Ctx()->m_stStage.m_ucObjectCount |
                  Ctx()->m_stStage.m_ucPackedCount,
              0)
        << "the add empties the stage";
    // 3 + 1 + 1 + 2 x 3 + 1 slots, then the timer's state cell.
    EXPECT_EQ(Ctx()->m_lHighWater, 12);

    // The checks below sit in a callback and would pass unseen if the procedure never ran; read
    // proves that it did.
    bool read = false;
    Rec().m_fnBody = [&] {
        read = true;
        EXPECT_EQ(AI_fn_lMenuInt(0), 5);
        EXPECT_EQ(AI_fn_lMenuInt(1), -1);
        EXPECT_EQ(AI_fn_lMenuInt(2), 7);
        EXPECT_EQ(AI_fn_lMenuInt(3), -1) << "past the count";
        EXPECT_EQ(AI_fn_fMenuFloat(0), -1.0f);
        EXPECT_EQ(AI_fn_pMenuObject(0), &param.o);
        EXPECT_EQ(AI_fn_pMenuObject(1), nullptr);
        const float* second = AI_fn_pMenuVector(1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::memcmp(second, v1, sizeof(v1)), 0);
        EXPECT_EQ(AI_fn_pMenuVector(2), nullptr);
        EXPECT_EQ(AI_fn_ulMenuExtra(0), 0x1234u);
        EXPECT_EQ(AI_fn_ulMenuExtra(1), 0u);
        EXPECT_EQ(AI_fn_lMenuEntryId(), id);
        EXPECT_EQ(AI_fn_lMenuConditionId(), int32_t(kAlways));
        EXPECT_EQ(AI_fn_pMenuOwner(), &owner.o);
    };
    Frame();
    EXPECT_TRUE(read);
    ASSERT_EQ(Runs(), 1u);
    EXPECT_EQ(Rec().m_astRuns[0].m_ucTrack, 1);
    EXPECT_EQ(Rec().m_astRuns[0].m_ucProcedure, 2);
    EXPECT_EQ(AI_fn_lMenuEntryId(), -1) << "outside the update the no-entry record is current";
    EXPECT_EQ(AI_fn_lMenuInt(0), -1);
}

TEST_F(MenuTest, AddsOfConditionsWithoutFunctionAndPastTheTableAreRefused) {
    Object owner;
    AI_fn_vStageMenuInts(4, -1, -1, -1, -1, -1);
    // A refused add uses up neither the stage nor an id, so a later valid add would still find the
    // integer 4 and be given id 1.
    for (uint32_t condition : {0u, 11u, 200u}) {
        EXPECT_EQ(Add(owner, condition), -1) << condition;
        EXPECT_EQ(Ctx()->m_stStage.m_ucIntCount, 1) << "the stage is kept " << condition;
    }
    EXPECT_EQ(Ctx()->m_lEntryCount, 0);
    EXPECT_EQ(AI_g_pstMenuContext->m_lNextId, 1);
}

TEST_F(MenuTest, TheFiveHundredThirteenthEntryIsRefused) {
    Object owner;
    // Nothing is staged here, so these entries take no pool slots and the limit of 512 is that of
    // the entry table. The integer staged afterwards shows that the refusal leaves the stage
    // alone.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(Add(owner, kNever), i + 1);
    AI_fn_vStageMenuInts(1, -1, -1, -1, -1, -1);
    EXPECT_EQ(Add(owner, kNever), -1);
    EXPECT_EQ(Ctx()->m_stStage.m_ucIntCount, 1);
}

// ---- Fires and lifetimes ---------------------------------------------------------------

TEST_F(MenuTest, FireCountsEndTheEntryOnlyWhenPositive) {
    struct Case {
        int16_t fires;
        uint32_t runsOverThreeFrames;
        int32_t entriesLeft;
    };
    // A count of 2 is down to 1 after the first frame and the entry goes after the second, so the
    // third runs nothing. With 0 and -1 there is no count to run out: three frames give three runs
    // and the entry stays.
    for (const Case c : {Case{1, 1, 0}, Case{2, 2, 0}, Case{0, 3, 1}, Case{-1, 3, 1}}) {
        AI_fn_vInitMenuContext(Ctx());
        Rec().m_astRuns.clear();
        Object owner;
        Add(owner, kAlways, c.fires);
        Frame();
        if (c.fires == 1) EXPECT_EQ(Ctx()->m_lEntryCount, 0) << "gone before the next frame";
        Frame();
        Frame();
        EXPECT_EQ(Runs(), c.runsOverThreeFrames) << c.fires;
        EXPECT_EQ(Ctx()->m_lEntryCount, c.entriesLeft) << c.fires;
    }
}

TEST_F(MenuTest, ALifetimeCountsClampedFrameTimes) {
    Object owner;
    Add(owner, kNever, 0, 0.5f);
    // Frames of 1 s count 0.2 s: 0.3 and 0.1 left, then gone.
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_EQ(Ctx()->m_lEntryCount, 1);
    Frame(1.0f);
    EXPECT_EQ(Ctx()->m_lEntryCount, 0);
}

TEST_F(MenuTest, AnInactiveOwnerIsSkippedUnlessTheEntryAsksAndAMarkedOwnerLosesItsEntries) {
    Object idle, marked, kept;
    idle.o.m_ucRuntimeFlags = 0;
    marked.o.m_ucRuntimeFlags = OBJ_k_Rt_Active | OBJ_k_Rt_DeleteRequested;
    kept.o.m_ucRuntimeFlags = OBJ_k_Rt_Active | OBJ_k_Rt_DeleteRequested;
    // Ids 1 to 4 go out in this order. Entry 3 is dropped with its marked owner, entry 1 stays but
    // is skipped, and the walk from the top runs 4 before 2, which is why kept comes first in the
    // record.
    Add(idle, kAlways);
    Add(idle, kAlways, 0, 0.0f, AI_k_MenuEvenInactive);
    Add(marked, kAlways);
    Add(kept, kAlways, 0, 0.0f, AI_k_MenuKeepOnDeletion);
    Frame();
    EXPECT_EQ(Ctx()->m_lEntryCount, 3);
    ASSERT_EQ(Runs(), 2u);
    EXPECT_EQ(Rec().m_astRuns[0].m_pOwner, &kept.o);
    EXPECT_EQ(Rec().m_astRuns[1].m_lEntryId, 2);
}

TEST_F(MenuTest, AProcedureRemovingItsOwnEntryLetsTheWalkGoOnBelow) {
    Object owner;
    const int32_t first = Add(owner, kAlways, 3);
    const int32_t second = Add(owner, kAlways, 3);
    const int32_t third = Add(owner, kAlways, 3);
    Rec().m_fnBody = [&] {
        // The removal moves third from index 2 to index 1, the place just walked; the walk must go
        // on at index 0 and not meet third again.
        if (AI_fn_lMenuEntryId() == second) EXPECT_TRUE(AI_fn_bRemoveMenuEntryById(second));
    };
    Frame();
    ASSERT_EQ(Runs(), 3u);
    EXPECT_EQ(Rec().m_astRuns[0].m_lEntryId, third);
    EXPECT_EQ(Rec().m_astRuns[1].m_lEntryId, second);
    EXPECT_EQ(Rec().m_astRuns[2].m_lEntryId, first) << "the entry below the removed one is walked";
    ASSERT_EQ(Ctx()->m_lEntryCount, 2);
    // Both survivors are down from 3 fires to 2: third was counted once although it changed its
    // place.
    EXPECT_EQ(Ctx()->m_astEntries[0].m_wFires, 2);
    EXPECT_EQ(Ctx()->m_astEntries[1].m_wFires, 2);
    EXPECT_FALSE(AI_fn_bRemoveMenuEntryById(second));
}

// A procedure that removes entries below its own moves the walk down with
// them: no entry is walked twice or skipped, and the lifetime of the entry
// that ran is counted at its new place. One that clears the list ends the walk.
TEST_F(MenuTest, RemovalsBelowTheCurrentEntryMoveTheWalk) {
    struct Case {
        const char* what;
        bool clear;                 // the procedure clears every entry instead
        std::vector<int32_t> runs;  // entry ids in the order they ran
        int32_t entriesLeft;
    };
    const Case cases[] = {
        {"two entries below removed", false, {5, 4, 3}, 2},
        {"the list cleared", true, {5, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ends with two entries that still point to its owner, which is out of
        // scope by now; they must go before another frame reads them.
        AI_fn_vClearMenuEntries(Ctx());
        Rec().m_astRuns.clear();
        Object owner;
        std::vector<int32_t> ids;
        // Only the fourth entry has a lifetime. The frame of 1 s counts as 0.2 s, so its 0.1 s run
        // out in the very frame in which it removes the others.
        for (int k = 0; k < 5; ++k) ids.push_back(Add(owner, kAlways, 0, k == 3 ? 0.1f : 0.0f));
        Rec().m_fnBody = [&] {
            if (AI_fn_lMenuEntryId() != ids[3]) return;
            if (c.clear) {
                AI_fn_vClearMenuEntries(Ctx());
                return;
            }
            // The fourth entry is walked at index 3. With indices 0 and 1 gone it sits at index 1,
            // so the walk goes on at index 0, where the third entry now is, and ends; the third
            // and fifth remain.
            EXPECT_TRUE(AI_fn_bRemoveMenuEntryById(ids[0]));
            EXPECT_TRUE(AI_fn_bRemoveMenuEntryById(ids[1]));
        };
        Frame(1.0f);
        std::vector<int32_t> runs;
        for (uint32_t k = 0; k < Runs(); ++k) runs.push_back(Rec().m_astRuns[k].m_lEntryId);
        std::vector<int32_t> expected;
        // The table counts entries from 1 in the order of adding, so 4 means ids[3] whatever ids
        // the case was given.
        for (int32_t n : c.runs) expected.push_back(ids[size_t(n - 1)]);
        EXPECT_EQ(runs, expected);
        // The entry that ran had 0.1 s to live: it is gone, wherever it moved.
        EXPECT_EQ(Ctx()->m_lEntryCount, c.entriesLeft);
        for (int32_t k = 0; k < Ctx()->m_lEntryCount; ++k) EXPECT_NE(Ctx()->m_astEntries[k].m_ulId, uint32_t(ids[3]));
        EXPECT_EQ(Ctx()->m_lCurrentIndex, -1);
        // The callback holds references to ids and c, which end with this pass of the loop.
        Rec().m_fnBody = nullptr;
    }
}

TEST_F(MenuTest, AnEntryAddedDuringTheWalkWaitsAFrame) {
    Object owner;
    Add(owner, kAlways, 1);
    Rec().m_fnBody = [&] {
        // The new entry lands above the one being walked, and the walk goes down, so it is first
        // met in the next frame. The test on id 1 keeps the second entry from adding a third.
        if (AI_fn_lMenuEntryId() == 1) EXPECT_EQ(Add(owner, kAlways, 1), 2);
    };
    Frame();
    ASSERT_EQ(Runs(), 1u);
    EXPECT_EQ(Ctx()->m_lEntryCount, 1);
    Frame();
    ASSERT_EQ(Runs(), 2u);
    EXPECT_EQ(Rec().m_astRuns[1].m_lEntryId, 2);
}

TEST_F(MenuTest, RemovingTheLastEntryLeavesTheNoEntryRecordCurrent) {
    Object owner;
    Rec().m_fnBody = [] {
        EXPECT_TRUE(AI_fn_bRemoveMenuEntryById(AI_fn_lMenuEntryId()));
        // Still inside the procedure of the removed entry: the accessors already answer from the
        // no-entry record instead of from a place that holds no entry any more.
        EXPECT_EQ(AI_fn_lMenuEntryId(), -1);
        EXPECT_EQ(AI_fn_pMenuOwner(), nullptr);
    };
    Add(owner, kAlways);
    Frame();
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(Ctx()->m_pstCurrentEntry, &Ctx()->m_stNoEntry);
    EXPECT_EQ(Ctx()->m_lCurrentIndex, -1);
}

TEST_F(MenuTest, RemovalsByOwnerAndOfLeavingObjects) {
    Object a, b, leaving;
    Add(a, kNever);
    Add(b, kNever);
    Add(a, kNever);
    Add(leaving, kNever);
    Add(leaving, kNever);
    AI_fn_vRemoveMenuEntriesOfOwner(&a.o);
    EXPECT_EQ(Ctx()->m_lEntryCount, 3);
    leaving.o.m_ucRuntimeFlags |= OBJ_k_Rt_Detached;
    // Another flag on b shows that the purge looks at the detached mark and not at whatever flags
    // are set.
    b.o.m_ucRuntimeFlags |= OBJ_k_Rt_Visible;
    AI_fn_vPurgeMenuEntriesOfLeavingObjects();
    ASSERT_EQ(Ctx()->m_lEntryCount, 1);
    EXPECT_EQ(Ctx()->m_astEntries[0].m_pOwner, &b.o);
    EXPECT_FALSE(leaving.o.m_ucRuntimeFlags & OBJ_k_Rt_Detached) << "the mark is cleared";
    EXPECT_EQ(Ctx()->m_lHighWater, 0);
}

// The runtime's side of a fire: the interrupted byte holds the track's
// procedure before the fire, and a change the procedure asked for on its own
// track is applied after the run with the first-call flag. An instance past
// state 7, a track the instance lacks or an owner without an instance runs
// nothing.
TEST_F(MenuTest, AFiredProcedureThatChangesItsOwnTrackGetsTheChangeAfterTheRun) {
    Object owner;
    AI_st_TrackSlot& t = owner.Track(1);
    t.m_ucProcedure = 4;
    t.m_wPendingWait = 3;
    t.m_ucWait = 0x02;
    Rec().m_fnBody = [&] {
        EXPECT_EQ(AI_fn_ucMenuInterruptedProcedure(), 4);
        // What the change-procedure native stores while the watch's
        // procedure runs on its own track.
        AI_g_pstMenuContext->m_ucRequestedProcedure = 9;
    };
    Add(owner, kAlways, 1);
    Frame();
    ASSERT_EQ(Runs(), 1u);
    EXPECT_EQ(Rec().m_astRuns[0].m_pOwner, &owner.o);
    EXPECT_EQ(Rec().m_astRuns[0].m_ucTrack, 1);
    EXPECT_EQ(Rec().m_astRuns[0].m_ucProcedure, 2) << "the watch's procedure runs on the borrowed track";
    EXPECT_EQ(t.m_ucProcedure, 9);
    EXPECT_TRUE(t.m_ucWait & 0x80) << "first-call flag";
    EXPECT_EQ(t.m_wPendingWait, -1);
    EXPECT_EQ(AI_fn_ucMenuInterruptedProcedure(), 4);

    Rec().m_fnBody = nullptr;
    Object bare;
    AI_fn_vDeleteInstance(bare.o.m_pstAIInstance);
    bare.o.m_pstAIInstance = nullptr;
    owner.o.m_pstAIInstance->m_ucPriority = 8;
    Add(owner, kAlways, 1);
    AI_fn_lAddMenuEntry(&owner.o, 2, 2, kAlways, 0.0f, 1, 0);   // the instance has tracks 0 and 1
    Add(bare, kAlways, 1);
    Frame();
    // Runs() still holds the run of the first half, so 1 means that none of the three entries just
    // added ran.
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(AI_g_pstEngine->m_ucBusy, 0) << "the busy byte is cleared after the update";
}

// ---- Slot pool ---------------------------------------------------------------------------

TEST_F(MenuTest, AGapUnderAFullMarkIsReusedFirstFit) {
    AI_st_MenuContext* c = Ctx();
    uint16_t first = 0;
    // 512 runs of 4 fill the 2048 slots, so the mark is at the end and a new run can come only
    // from a gap below it.
    for (uint32_t i = 0; i < AI_k_MenuSlotCount / 4; ++i) ASSERT_NE(AI_fn_lAllocMenuContextSlots(c, 4, &first), nullptr);
    EXPECT_EQ(c->m_lHighWater, 2048);
    AI_fn_vFreeMenuContextSlots(c, 100, 3);
    Object owner;
    AI_fn_vStageMenuInts(1, 2, 3, 4, -1, -1);
    EXPECT_EQ(Add(owner, kNever), -1) << "4 integers do not fit a gap of 3";
    AI_fn_vStageMenuInts(1, 2, 3, -1, -1, -1);
    EXPECT_EQ(Add(owner, kNever), 1);
    EXPECT_EQ(c->m_astEntries[0].m_uwFirstSlot, 100);
    EXPECT_EQ(AI_fn_lAllocMenuContextSlots(c, 1, &first), nullptr);
}

TEST_F(MenuTest, FreeingTheRunAtTheMarkLowersItPastEveryClearBit) {
    AI_st_MenuContext* c = Ctx();
    uint16_t a = 0, b = 0, d = 0;
    AI_fn_lAllocMenuContextSlots(c, 5, &a);
    AI_fn_lAllocMenuContextSlots(c, 7, &b);
    AI_fn_lAllocMenuContextSlots(c, 2, &d);
    // The runs lie at 0-4, 5-11 and 12-13. Freeing the middle one leaves the mark at 14; freeing
    // the last then drops it past the middle as well, from 14 to 5 and not just to 12.
    AI_fn_vFreeMenuContextSlots(c, b, 7);
    EXPECT_EQ(c->m_lHighWater, 14) << "a run below the mark leaves it";
    AI_fn_vFreeMenuContextSlots(c, d, 2);
    EXPECT_EQ(c->m_lHighWater, 5);
    AI_fn_vFreeMenuContextSlots(c, a, 5);
    EXPECT_EQ(c->m_lHighWater, 0);
}

}  // namespace
