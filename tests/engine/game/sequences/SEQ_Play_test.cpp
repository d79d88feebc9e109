// Playing sequences: instances, the event scan and the dispatch by mode and
// mask, the workspace pool, the frame task and the atoms that post messages,
// raise flags and start sub-sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SeqKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = seqwrite;

// Shared set-up for the play tests. start() builds and loads a sequence and hands back a stopped
// instance, which the tests then move by jumps, by advancing it or by the frame task. The base
// fixture's m_recorder collects the posted messages and raised flags that they check.
class SequencePlay : public seqkit::Fixture {
protected:
    void TearDown() override {
        // Instances hold references to their sequence, so they are stopped before the references
        // taken by load() are given back. The base tear-down comes last because both steps still
        // need the manager.
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        for (SEQ_st_Sequence* q : m_loaded) SEQ_fn_vReleaseSequence(q);
        seqkit::Fixture::TearDown();
    }
    // Loads the sequence and starts a stopped instance of it on the target.
    SEQ_st_Instance* start(const w::Sequence& s, std::vector<uint32_t> keys = {},
                           std::vector<bigbuild::Entry> more = {}) {
        // The main sequence goes in under key 0x100. `keys` lists what it refers to, in reading
        // order, and `more` holds the entries those keys name, such as a sub-sequence at 0x200.
        more.insert(more.begin(), seqkit::entry(0x100, std::move(keys), s));
        open(more);
        SEQ_st_Sequence* q = load(0x100);
        if (!q) return nullptr;
        // Recorded before playing, so that TearDown releases the sequence even if the test stops
        // early on a failed assertion.
        m_loaded.push_back(q);
        m_ulHandle = SEQ_g_poSequenceManager->PlaySequence(q, &m_target);
        return SEQ_g_poSequenceManager->GetPlaying(m_ulHandle);
    }
    // The low byte of ulFlags is the phase: 0 enter, 1 leave, 2 cross, 3 inside. The bits 0x100
    // and 0x200 above it describe the instance's play state and are masked off here.
    std::vector<uint32_t> phases() const {
        std::vector<uint32_t> out;
        for (const seqkit::Posted& p : m_recorder.posts) out.push_back(p.message.ulFlags & 0xFF);
        return out;
    }

    OBJ_cl_GameObject m_target = makeObject();
    uint32_t m_ulHandle = SEQ_k_NoHandle;
    std::vector<SEQ_st_Sequence*> m_loaded;
};

TEST_F(SequencePlay, AFreshInstanceEntersItsAtomsAtZero) {
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::aiMessage(0.0f, 0.5f, 1, 0), w::aiMessage(0.3f, 0.6f, 2, 0)}));
    ASSERT_NE(i, nullptr);
    // A new instance stands at the low bound, which counts as before an atom starting at 0. That
    // is why the first advance can enter such an atom instead of finding it already active.
    EXPECT_FLOAT_EQ(i->fTime, SEQ_k_TimeLow);
    SEQ_fn_vPlaySequenceInstance(i, 0);
    EXPECT_TRUE(m_recorder.posts.empty());   // nothing is active yet
    SEQ_fn_vAdvanceInstance(i, 0.1f);
    ASSERT_EQ(m_recorder.posts.size(), 1u);
    const OBJ_st_SequenceMessage& m = m_recorder.posts[0].message;
    EXPECT_EQ(m.ulFlags, 0x200u);   // enter, playing forward
    EXPECT_EQ(m.poTarget, &m_target);
    EXPECT_EQ(m.ulHandle, m_ulHandle);
    EXPECT_EQ(static_cast<SEQ_cl_AtomAIMessage*>(m.poAtom)->m_ulValueA, 1u);
    EXPECT_EQ(m_recorder.posts[0].object, &m_target);
}

TEST_F(SequencePlay, AIMessagePhasesAndNothingInSkipMode) {
    // One atom over 0.2 to 0.4, so each jump below lands before, in or after it and gives a single
    // phase. Five jumps yield four messages, as the last one is made in skip mode.
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::aiMessage(0.2f, 0.4f, 0, 0)}));
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.3f);    // enter
    SEQ_fn_vSetInstanceTimePlaying(i, 0.35f);   // inside
    SEQ_fn_vSetInstanceTimePlaying(i, 0.5f);    // leave
    SEQ_fn_vSetInstanceTimePlaying(i, 0.1f);    // over it backwards: cross
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.9f);   // over it in skip mode: nothing
    EXPECT_EQ(phases(), (std::vector<uint32_t>{0, 3, 1, 2}));
    // A stopped instance that has not ended reports 0x100.
    EXPECT_EQ(m_recorder.posts[0].message.ulFlags & 0x300, 0x100u);
    EXPECT_FLOAT_EQ(i->fTime, 0.9f);
    EXPECT_EQ(i->ucPlaying, 0);   // jumps leave the state bytes
}

TEST_F(SequencePlay, SkipJumpEntersAndCrossesInModeTwo) {
    w::Atom over = w::aiMessage(0.3f, 0.5f, 1, 0);
    w::Atom overMasked = w::aiMessage(0.3f, 0.5f, 2, 0);
    // Clears only bit 11, the one that lets a crossing in skip mode reach the atom. Otherwise this
    // atom matches the first, so any difference in dispatch comes from the mask.
    overMasked.mask = uint16_t(~(1u << 11));
    w::Atom into = w::aiMessage(0.6f, 0.9f, 3, 0);
    SEQ_st_Instance* i = start(seqkit::oneTrack({over, overMasked, into}));
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.2f);
    // Read after the jump to 0.2, so the difference covers only the move from 0.2 to 0.8. The
    // counter shows dispatches that post no message, which the recorder alone would miss.
    const uint32_t before = SEQ_g_ulAtomEvents;
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.8f);
    // The first atom is crossed (its hook posts nothing in skip mode), the
    // masked one does nothing, the third is entered.
    EXPECT_EQ(SEQ_g_ulAtomEvents - before, 2u);
    ASSERT_EQ(m_recorder.posts.size(), 1u);
    EXPECT_EQ(static_cast<SEQ_cl_AtomAIMessage*>(m_recorder.posts[0].message.poAtom)->m_ulValueA, 3u);
    EXPECT_EQ(m_recorder.posts[0].message.ulFlags & 0xFF, 0u);
    // The cursors bracket the new time.
    EXPECT_EQ(i->uwHighCursor + 1, i->uwLowCursor);
}

TEST_F(SequencePlay, ModeThreeReachesOnlyTheInsideBit) {
    w::Atom only13 = w::aiMessage(0.0f, 1.0f, 1, 0);
    // Bit 13 alone lets the atom be reached while the time stays inside it, and the next atom has
    // every bit but that one. Together they show that no other bit matters in this mode.
    only13.mask = 1u << 13;
    w::Atom all13Clear = w::aiMessage(0.0f, 1.0f, 2, 0);
    all13Clear.mask = uint16_t(~(1u << 13));
    w::Atom notActive = w::aiMessage(0.6f, 0.8f, 3, 0);
    SEQ_st_Instance* i = start(seqkit::oneTrack({only13, all13Clear, notActive}));
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.5f);
    // The jump to 0.5 enters the second atom, which posts a message of its own. It is dropped here
    // so that only the evaluation made by the start is counted.
    m_recorder.posts.clear();
    const uint32_t before = SEQ_g_ulAtomEvents;
    SEQ_fn_vPlaySequenceInstance(i, 0);   // evaluates 0.5 -> 0.5
    EXPECT_EQ(SEQ_g_ulAtomEvents - before, 1u);
    ASSERT_EQ(m_recorder.posts.size(), 1u);
    EXPECT_EQ(static_cast<SEQ_cl_AtomAIMessage*>(m_recorder.posts[0].message.poAtom)->m_ulValueA, 1u);
    EXPECT_EQ(m_recorder.posts[0].message.ulFlags, 0x200u | 3u);
    // Starting an instance that already plays evaluates nothing.
    SEQ_fn_vPlaySequenceInstance(i, 0);
    EXPECT_EQ(m_recorder.posts.size(), 1u);
}

TEST_F(SequencePlay, FifteenEvaluationsNestAndASixteenthDoesNothing) {
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::flag(0.0f, 1.0f)}));
    ASSERT_NE(i, nullptr);
    std::vector<SEQ_st_EvalWorkspace*> held;
    // Takes all lendable workspaces but one, standing in for fourteen nested evaluations. The jump
    // that follows borrows the last one.
    for (uint32_t n = 0; n < SEQ_k_LendableWorkspaces - 1; ++n) held.push_back(SEQ_fn_pstBorrowWorkspace());
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.25f);   // the fifteenth
    EXPECT_FLOAT_EQ(i->fTime, 0.25f);
    // This borrow succeeds only because the finished jump gave its workspace back. Now all fifteen
    // are out and the next request gets null.
    held.push_back(SEQ_fn_pstBorrowWorkspace());
    for (SEQ_st_EvalWorkspace* w : held) EXPECT_NE(w, nullptr);
    EXPECT_NE(held.back(), &SEQ_g_pstWorkspacePool->astWorkspaces[0]);
    EXPECT_EQ(SEQ_fn_pstBorrowWorkspace(), nullptr);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.75f);   // the sixteenth: dropped
    EXPECT_FLOAT_EQ(i->fTime, 0.25f);
    // Returned last first, the order in which nested evaluations would unwind. The jump to 0.75
    // that was dropped before then goes through.
    for (auto it = held.rbegin(); it != held.rend(); ++it) SEQ_fn_vReturnWorkspace(*it);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.75f);
    EXPECT_FLOAT_EQ(i->fTime, 0.75f);
}

TEST_F(SequencePlay, JumpsClampAndDurationsOfZeroOrNaNEndAtTheBound) {
    // The atom spans the whole range, but only the resulting time matters in this test. NaN is
    // expected to land on the high bound, just like a value that is too large.
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::flag(0.0f, 1.0f)}));
    ASSERT_NE(i, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Jump {
        float to;
        float expected;
    } jumps[] = {{nan, SEQ_k_TimeHigh}, {7.0f, SEQ_k_TimeHigh}, {-3.0f, SEQ_k_TimeLow}, {0.5f, 0.5f}};
    for (const Jump& j : jumps) {
        SEQ_fn_vSetInstanceTimeSkipping(i, j.to);
        EXPECT_EQ(i->fTime, j.expected) << j.to;
    }
    struct Case {
        float duration;
        uint8_t reverse;
        float bound;
    } cases[] = {{0.0f, 0, SEQ_k_TimeHigh}, {0.0f, 1, SEQ_k_TimeLow}, {nan, 0, SEQ_k_TimeHigh}, {nan, 1, SEQ_k_TimeLow}};
    for (const Case& c : cases) {
        // Each case starts from the middle, so reaching either bound takes a real move. ucPlaying
        // is cleared as well, because starting an instance that already plays evaluates nothing.
        SEQ_fn_vSetInstanceTimeSkipping(i, 0.5f);
        i->fDuration = c.duration;
        i->ucPlaying = 0;
        SEQ_fn_vPlaySequenceInstance(i, c.reverse);
        SEQ_fn_vAdvanceInstance(i, 0.05f);
        // Without a usable duration the 0.05 s step cannot be scaled, so the direction decides:
        // forward ends at the high bound, reverse at the low one.
        EXPECT_EQ(i->fTime, c.bound) << c.duration << int(c.reverse);
        EXPECT_EQ(i->ucEnded, 1);
        EXPECT_EQ(i->ucPlaying, 0);
    }
}

TEST_F(SequencePlay, FlagAtomsRaiseTheirTracksBit) {
    // `raised` is 2 where the bit is valid, once for the enter and once for the inside jump. Bits
    // 0 to 31 fit the flag word, so 32 and 255 raise nothing, nor does a standard track.
    struct Case {
        uint8_t trackKind;
        uint8_t bit;
        size_t raised;
    } cases[] = {{SEQ_k_TrackFlag, 5, 2}, {SEQ_k_TrackFlag, 31, 2}, {SEQ_k_TrackFlag, 32, 0},
                 {SEQ_k_TrackFlag, 255, 0}, {SEQ_k_TrackStandard, 5, 0}};
    std::vector<bigbuild::Entry> entries;
    for (uint32_t n = 0; n < std::size(cases); ++n)
        entries.push_back(
            seqkit::entry(0x100 + n, {}, seqkit::oneTrack({w::flag(0.1f, 0.5f)}, cases[n].trackKind, cases[n].bit)));
    open(entries);
    for (uint32_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        m_recorder.flags.clear();
        // These sequences do not go through start() and are not in m_loaded, so each pass stops
        // its instance and releases its sequence itself.
        SEQ_st_Sequence* q = load(0x100 + n);
        ASSERT_NE(q, nullptr);
        SEQ_st_Instance* i = SEQ_g_poSequenceManager->GetPlaying(SEQ_g_poSequenceManager->PlaySequence(q, &m_target));
        SEQ_fn_vSetInstanceTimePlaying(i, 0.2f);   // enter
        SEQ_fn_vSetInstanceTimePlaying(i, 0.3f);   // inside
        SEQ_fn_vSetInstanceTimePlaying(i, 0.6f);   // leave: nothing
        ASSERT_EQ(m_recorder.flags.size(), c.raised) << int(c.bit);
        for (const auto& f : m_recorder.flags) EXPECT_EQ(f.second, c.bit);
        SEQ_g_poSequenceManager->StopAll();
        SEQ_fn_vReleaseSequence(q);
    }
}

TEST_F(SequencePlay, MutedTracksAndAbsentActorsAreNotDispatched) {
    w::Sequence s = seqkit::oneTrack({w::aiMessage(0.0f, 1.0f, 0, 0)});
    s.actors[0].tracks[0].flags = SEQ_k_TrackMuted;
    w::Actor unbound;
    unbound.refKind = 1;
    // Nothing is bound to id 9, so the second actor has no object when the instance is made and
    // its slot stays null.
    unbound.bindingId = 9;
    w::Track t;
    t.atoms = {w::aiMessage(0.0f, 1.0f, 0, 0)};
    unbound.tracks = {t};
    s.actors.push_back(unbound);
    SEQ_st_Instance* i = start(s);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(*BAS_fn_pGetElement(&i->stActorObjects, 1), nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.5f);
    EXPECT_TRUE(m_recorder.posts.empty());
    // Their active bits still follow the time.
    EXPECT_EQ(i->stActive.pucBytes[0], 0x3);
}

TEST_F(SequencePlay, ZeroLengthPlaySequenceStartsOnlyWhenAJumpEndsOnIt) {
    w::Sequence s = seqkit::oneTrack({w::playSequence(0.5f, 0.5f, 0)});
    SEQ_st_Instance* i = start(s, {0x200}, {seqkit::entry(0x200, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)}))});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.2f);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.8f);   // crossed in skip mode: nothing
    // The count of 1 is the parent alone. A sub-sequence would add a second entry to the play
    // list.
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount, 1u);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.2f);
    SEQ_fn_vSetInstanceTimeSkipping(i, 0.5f);   // ends on it: entered
    ASSERT_EQ(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount, 2u);
    const SEQ_st_Instance* sub = BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stPlaying, 1)->pstInstance;
    // A zero-length atom has no span to map the parent's time onto, so its sub-sequence plays by
    // itself and is marked to be freed when it ends.
    EXPECT_EQ(sub->ucPlaying, 1);
    EXPECT_EQ(sub->ucReleaseWhenEnded, 1);
    EXPECT_EQ(sub->poTarget, &m_target);
    // A playing move over it starts it again and lets it run.
    SEQ_fn_vSetInstanceTimePlaying(i, 0.9f);
    // The first move leaves from 0.5, where the atom lies, and the second passes right over it
    // going back. Together they raise the count from 2 to 3.
    SEQ_fn_vSetInstanceTimePlaying(i, 0.1f);
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount, 3u);
}

TEST_F(SequencePlay, NonZeroPlaySequenceMapsTheParentsTimeAndStopsOnLeave) {
    SEQ_st_Instance* i = start(seqkit::oneTrack({w::playSequence(0.2f, 0.6f, 0)}), {0x200},
                               {seqkit::entry(0x200, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)}))});
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.3f);
    // The single atom sits on a standard track, which has no play data of its own, so the atom's
    // data begins at offset 0 and can be read straight from the start of the block.
    const uint32_t handle = reinterpret_cast<SEQ_st_PlaySequenceData*>(i->pucPlayData)->ulHandle;
    const SEQ_st_Instance* sub = SEQ_g_poSequenceManager->GetPlaying(handle);
    ASSERT_NE(sub, nullptr);
    // The sub-sequence's time is the parent's place within the atom: (0.3 - 0.2) / (0.6 - 0.2) =
    // 0.25. At 0.5 it becomes 0.3 / 0.4 = 0.75.
    EXPECT_NEAR(sub->fTime, 0.25f, 1e-6f);
    EXPECT_EQ(sub->ucPlaying, 0);   // the parent drives it
    SEQ_fn_vSetInstanceTimePlaying(i, 0.5f);
    EXPECT_NEAR(sub->fTime, 0.75f, 1e-6f);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.7f);
    // Looked up by handle because leaving the atom frees the sub-instance, after which `sub` must
    // not be read.
    EXPECT_EQ(SEQ_g_poSequenceManager->GetPlaying(handle), nullptr);
    EXPECT_EQ(reinterpret_cast<SEQ_st_PlaySequenceData*>(i->pucPlayData)->ulHandle, SEQ_k_NoHandle);
}

TEST_F(SequencePlay, TheTaskFreesEndedInstancesAfterAllAdvanced) {
    SEQ_st_Instance* first = start(seqkit::oneTrack({w::aiMessage(0.0f, 1.0f, 0, 0)}));
    ASSERT_NE(first, nullptr);
    SEQ_st_Sequence* q = m_loaded[0];
    OBJ_cl_GameObject other = makeObject();
    const uint32_t second = SEQ_g_poSequenceManager->PlaySequence(q, &other);
    const uint32_t kept = SEQ_g_poSequenceManager->PlaySequence(q, &other);
    // With a duration of 0.1 s, the capped 0.2 s step carries this instance from the low bound to
    // the high one in a single frame.
    first->fDuration = 0.1f;   // ends in the frame
    first->ucReleaseWhenEnded = 1;
    SEQ_fn_vPlaySequenceInstance(first, 0);
    SEQ_fn_vPlaySequenceInstance(SEQ_g_poSequenceManager->GetPlaying(second), 0);
    SEQ_st_Instance* keptInstance = SEQ_g_poSequenceManager->GetPlaying(kept);
    keptInstance->fDuration = 0.1f;   // ends too, but is not released
    SEQ_fn_vPlaySequenceInstance(keptInstance, 0);
    SEQ_fn_vSequenceTask(0.5f);   // 0.2 s at most
    // `first` is gone after the task, so its absence is checked through the handle. keptInstance
    // may still be read, since without the release mark an ended instance stays in the list.
    EXPECT_EQ(SEQ_g_poSequenceManager->GetPlaying(m_ulHandle), nullptr);
    const SEQ_st_Instance* s = SEQ_g_poSequenceManager->GetPlaying(second);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->fTime, 0.2f, 1e-5f);
    ASSERT_NE(SEQ_g_poSequenceManager->GetPlaying(kept), nullptr);
    EXPECT_EQ(keptInstance->ucEnded, 1);
    // The first one jumped over its atom in that one frame, while playing.
    ASSERT_EQ(m_recorder.posts.size(), 3u);
    EXPECT_EQ(m_recorder.posts[0].message.ulFlags, 0x202u);
    // One reference from the load and one for each of the two instances still in the list. The
    // freed instance gave its own back.
    EXPECT_EQ(q->m_uwReferenceCount, 3u);
}

TEST_F(SequencePlay, HandlesBindingsAndClear) {
    SEQ_st_Instance* i = start(seqkit::oneTrack({}));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(m_ulHandle, 0u);   // the first handle after start-up
    SEQ_cl_SequenceManager* m = SEQ_g_poSequenceManager;
    EXPECT_EQ(m->PlaySequence(m_loaded[0], nullptr), SEQ_k_NoHandle);
    EXPECT_EQ(m->PlaySequence(nullptr, &m_target), SEQ_k_NoHandle);
    // Only the successful play used up a handle. The two refused calls returned SEQ_k_NoHandle and
    // left the counter at 1.
    EXPECT_EQ(m->m_stQueue.ulNextHandle, 1u);
    EXPECT_EQ(m->GetHandle(i), 0u);
    EXPECT_EQ(m->GetPlaying(SEQ_k_NoHandle), nullptr);
    m->StopSequence(77);   // matches nothing
    EXPECT_EQ(m->m_stPlaying.m_ulCount, 1u);

    OBJ_cl_GameObject a = makeObject(), b = makeObject();
    EXPECT_EQ(SEQ_fn_lSetActorBinding(4, &a), 0);
    EXPECT_EQ(SEQ_fn_lSetActorBinding(4, &a), 0);   // the same again: nothing
    EXPECT_EQ(SEQ_fn_lSetActorBinding(5, &b), 1);
    EXPECT_EQ(SEQ_fn_poGetActorBinding(4), &a);
    EXPECT_EQ(SEQ_fn_lSetActorBinding(4, nullptr), -1);   // removes it
    EXPECT_EQ(SEQ_fn_poGetActorBinding(4), nullptr);
    EXPECT_EQ(SEQ_fn_poGetActorBinding(5), &b);
    // A reference of kind 1 carries the binding id above bit 16, so id 5 gives 0x50001. The loader
    // builds the same form for bound actors.
    EXPECT_EQ(SEQ_fn_poResolveObjectRef((uintptr_t{5} << 16) | 1), &b);
    // Deleted objects leave with the frame's prune, released ones at once.
    SEQ_fn_lSetActorBinding(6, &a);
    a.m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested;
    // A frame of zero length still prunes, so the binding goes although no time passes.
    SEQ_fn_vSequenceTask(0.0f);
    EXPECT_EQ(SEQ_fn_poGetActorBinding(6), nullptr);
    SEQ_fn_vForgetBoundObject(&b);
    EXPECT_EQ(SEQ_fn_poGetActorBinding(5), nullptr);
    // Gives Clear a live binding to remove, next to the instance that is still in the play list.
    SEQ_fn_lSetActorBinding(8, &b);
    m->Clear();
    EXPECT_EQ(SEQ_fn_poGetActorBinding(8), nullptr);
    EXPECT_EQ(m->m_stPlaying.m_ulCount, 0u);
    EXPECT_EQ(m->PlaySequence(m_loaded[0], &m_target), 0u);   // from 0 again
}

TEST_F(SequencePlay, QueuedStopsBeforeAndAfterTheirPlay) {
    ASSERT_NE(start(seqkit::oneTrack({})), nullptr);
    SEQ_st_Sequence* q = m_loaded[0];
    SEQ_cl_SequenceManager* m = SEQ_g_poSequenceManager;
    // start() was needed only to load the sequence. Its instance is stopped so that the play list
    // is empty before the queues are used.
    m->StopAll();
    SEQ_st_PendingQueue early{}, late{};
    SEQ_fn_vInitQueue(&early, 1, 1);
    SEQ_fn_vInitQueue(&late, 1, 1);
    // Handles from this queue start at 40, well apart from handle 0, which the manager's own queue
    // gave to the instance above.
    late.ulNextHandle = 40;
    // Played and stopped in one queue: stopped by the flush.
    const uint32_t a = SEQ_fn_lQueuePlay(&late, q, &m_target);
    EXPECT_TRUE(SEQ_fn_bQueueIsPlaying(&late, a, q));
    // The handle alone is not enough: the sequence passed in must also be the one queued under it.
    EXPECT_FALSE(SEQ_fn_bQueueIsPlaying(&late, a, nullptr));
    SEQ_fn_vQueueStop(&late, a);
    // A stop in an earlier queue than its play finds nothing.
    const uint32_t b = SEQ_fn_lQueuePlay(&late, q, &m_target);
    SEQ_fn_vQueueStop(&early, b);
    SEQ_fn_vQueueSetTimeSkipping(&late, b, 0.5f);
    // Queueing changes nothing in the manager. Plays, stops and jumps take effect only when their
    // queue is flushed.
    EXPECT_EQ(m->m_stPlaying.m_ulCount, 0u);
    // The early queue goes first, so its stop for `b` runs before `b` exists and is used up. The
    // late queue then plays and stops `a`, plays `b` and moves it to 0.5.
    SEQ_fn_vFlushQueue(&early);
    SEQ_fn_vFlushQueue(&late);
    EXPECT_EQ(m->GetPlaying(a), nullptr);
    const SEQ_st_Instance* played = m->GetPlaying(b);
    ASSERT_NE(played, nullptr);
    EXPECT_FLOAT_EQ(played->fTime, 0.5f);
    // The flush has emptied the operation list, yet the query still finds `b`, so it looks at the
    // running instances as well as at queued plays.
    EXPECT_TRUE(SEQ_fn_bQueueIsPlaying(&late, b, q));
    EXPECT_EQ(late.stOps.m_ulCount, 0u);
    SEQ_fn_vFreeQueue(&early);
    SEQ_fn_vFreeQueue(&late);
}

}  // namespace
