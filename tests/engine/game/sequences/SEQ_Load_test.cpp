// Sequence records: the loader's layout of actors, tracks and atoms, the
// play lists and the event list; the actor limit; damaged records refused
// whole with nothing requested and nothing leaked.
#include <gtest/gtest.h>

#include "SeqKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = seqwrite;
using seqkit::entry;

class SequenceLoad : public seqkit::Fixture {};

constexpr uint32_t k_Main = 0x100;
constexpr uint32_t k_Sub = 0x200;

uint32_t AtomPlay(uint8_t kind) { return SEQ_k_AtomKinds[kind].ulPlayDataSize; }

TEST_F(SequenceLoad, LayoutPlayListsAndEvents) {
    w::Sequence s;
    s.length = 4.0f;
    s.storedObjectSize = 999;   // the loader works both sizes out again
    s.storedPlayDataSize = 999;
    w::Actor bound;
    bound.refKind = 1;
    bound.bindingId = 7;
    bound.word = 0xA1;
    w::Track standard;
    standard.atoms = {w::playSequence(0.0f, 0.5f, 0), w::flag(0.2f, 0.2f)};
    w::Track sound;
    sound.kind = 2;
    sound.soundFlags = 0;   // the bank is named by a key
    sound.atoms = {w::soundEvent(0.1f, 0.3f, 3, 1, false, 4, 0.5f, 1)};
    bound.tracks = {standard, sound};
    w::Actor fixed;
    fixed.refKind = 2;
    w::Track flags;
    flags.kind = 1;
    flags.flagBit = 5;
    flags.atoms = {w::aiMessage(0.5f, 1.0f, 11, 22)};
    fixed.tracks = {flags};
    s.actors = {bound, fixed};
    // Keys in reading order: the sub-sequence, the event's bank, the track's
    // bank, the fixed actor's object (before its tracks), the message object.
    open({entry(k_Main, {k_Sub, 0x300, 0x301, 0xDEAD, 0x400}, s),
          entry(k_Sub, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)}))});
    SEQ_st_Sequence* q = load(k_Main);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_uwReferenceCount, 1u);
    EXPECT_FLOAT_EQ(q->m_fLength, 4.0f);
    ASSERT_EQ(q->m_stActors.m_ulCount, 2u);
    const SEQ_st_Actor* a0 = *BAS_fn_pGetElement(&q->m_stActors, 0);
    const SEQ_st_Actor* a1 = *BAS_fn_pGetElement(&q->m_stActors, 1);
    EXPECT_EQ(a0->ulObjectRef, (uintptr_t{7} << 16) | 1);
    EXPECT_EQ(a0->ulActorWord, 0xA1u);
    EXPECT_EQ(a1->ulObjectRef, 0u);   // a key not in the bigfile leaves it empty

    // Tracks actor by actor, atoms track by track, with their back-indexes.
    ASSERT_EQ(q->m_stTracks.m_ulCount, 3u);
    ASSERT_EQ(q->m_stAtoms.m_ulCount, 4u);
    const uint32_t actorOf[] = {0, 0, 1};
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(SEQ_fn_pGetTrack(q, t)->m_ulActorIndex, actorOf[t]);
    const uint8_t kinds[] = {SEQ_k_AtomPlaySequence, SEQ_k_AtomFlag, SEQ_k_AtomSoundEvent, SEQ_k_AtomAIMessage};
    const uint32_t trackOf[] = {0, 0, 1, 2};
    for (uint32_t k = 0; k < 4; ++k) {
        const SEQ_cl_Atom* atom = SEQ_fn_pGetAtom(q, k);
        EXPECT_EQ(atom->m_ucKind, kinds[k]);
        EXPECT_EQ(atom->m_ulAtomIndex, k);
        EXPECT_EQ(atom->m_ulTrackIndex, trackOf[k]);
    }
    EXPECT_EQ(static_cast<const SEQ_cl_TrackFlag*>(SEQ_fn_pGetTrack(q, 2))->m_ucFlagBit, 5);
    const auto* sub = static_cast<const SEQ_cl_AtomPlaySequence*>(SEQ_fn_pGetAtom(q, 0));
    ASSERT_NE(sub->m_pstSequence, nullptr);
    EXPECT_EQ(sub->m_pstSequence->m_uwReferenceCount, 1u);
    const auto* event = static_cast<const SEQ_cl_AtomSoundEvent*>(SEQ_fn_pGetAtom(q, 2));
    EXPECT_EQ(event->m_uwExclusiveId, 3);
    EXPECT_EQ(event->m_ulEventMode, 1u);
    EXPECT_EQ(event->m_ucEventIndex, 4);
    // Bank keys absent from the bigfile leave the references empty.
    EXPECT_EQ(event->m_pstBank, nullptr);
    EXPECT_EQ(static_cast<const SEQ_cl_TrackSound*>(SEQ_fn_pGetTrack(q, 1))->m_pstBank, nullptr);
    const auto* message = static_cast<const SEQ_cl_AtomAIMessage*>(SEQ_fn_pGetAtom(q, 3));
    EXPECT_EQ(message->m_ulValueA, 11u);
    EXPECT_EQ(message->m_ulValueB, 22u);

    // Play data: a track's own data, then its atoms', track by track.
    const uint32_t P = AtomPlay(SEQ_k_AtomPlaySequence), S = AtomPlay(SEQ_k_AtomSoundEvent);
    const uint32_t T = SEQ_k_TrackKinds[SEQ_k_TrackSound].ulPlayDataSize;
    const uint32_t trackOffsets[] = {0, P, P + T + S};
    const uint32_t atomOffsets[] = {0, P, P + T, P + T + S};
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(BAS_fn_pGetElement(&q->m_stTracks, t)->ulOffset, trackOffsets[t]);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(BAS_fn_pGetElement(&q->m_stAtoms, k)->ulOffset, atomOffsets[k]);
    EXPECT_EQ(q->m_ulPlayDataSize, P + T + S);
    EXPECT_EQ(q->m_ulObjectSize, 64u + 2 * 20 + (32 + 32 + 24) + (44 + 48) + (36 + 36));

    // One event per start, one per distinct end, by time, track and atom.
    const SEQ_st_Event expected[] = {{0.0f, 0, 0}, {0.1f, 2, 1}, {0.2f, 1, 0}, {0.3f, 2, 1},
                                     {0.5f, 0, 0}, {0.5f, 3, 2}, {1.0f, 3, 2}};
    ASSERT_EQ(q->m_stEvents.m_ulCount, 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        const SEQ_st_Event* e = BAS_fn_pGetElement(&q->m_stEvents, i);
        EXPECT_FLOAT_EQ(e->fTime, expected[i].fTime) << i;
        EXPECT_EQ(e->uwAtom, expected[i].uwAtom) << i;
        EXPECT_EQ(e->uwTrack, expected[i].uwTrack) << i;
    }

    // Both sequences are in the manager's list; the last release frees the
    // sub-sequence with its holder.
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount, 2u);
    SEQ_fn_vReleaseSequence(q);
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount, 0u);
}

TEST_F(SequenceLoad, NoAtomsNoEventsAndNoPlayData) {
    SEQ_st_Sequence* q = loadOne(seqkit::oneTrack({}));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_stEvents.m_ulCount, 0u);
    EXPECT_EQ(q->m_ulPlayDataSize, 0u);
    OBJ_cl_GameObject target = makeObject();
    SEQ_st_Instance* i = SEQ_g_poSequenceManager->GetPlaying(SEQ_g_poSequenceManager->PlaySequence(q, &target));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->pucPlayData, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.5f);
    EXPECT_FLOAT_EQ(i->fTime, 0.5f);   // only the time moves
    SEQ_g_poSequenceManager->StopAll();
    SEQ_fn_vReleaseSequence(q);
}

TEST_F(SequenceLoad, ActorsPastTheLimitAreReadThenDropped) {
    w::Sequence s;
    for (uint32_t i = 0; i < SEQ_k_MaxActors + 1; ++i) {
        w::Actor a;
        a.refKind = 1;
        a.bindingId = uint16_t(i);
        w::Track t;
        // The first actor has a Flag atom; the dropped one holds the only key.
        if (i == 0) t.atoms = {w::flag(0.25f, 0.75f)};
        if (i == SEQ_k_MaxActors) t.atoms = {w::playSequence(0.0f, 1.0f, 0)};
        a.tracks = {t};
        s.actors.push_back(a);
    }
    kit::DbgCapture capture;
    open({entry(k_Main, {k_Sub}, s), entry(k_Sub, {}, seqkit::oneTrack({}))});
    SEQ_st_Sequence* q = load(k_Main);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_stActors.m_ulCount, SEQ_k_MaxActors);
    EXPECT_EQ(q->m_stAtoms.m_ulCount, 1u);
    // The events after the dropped actor are read in their place.
    EXPECT_EQ(q->m_stEvents.m_ulCount, 2u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "more than 254 actors"));
    // Nothing asked for the dropped actor's sub-sequence.
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount, 1u);
    SEQ_fn_vReleaseSequence(q);
}

TEST_F(SequenceLoad, DamagedRecordsAreRefusedWhole) {
    // A record that asks for a sub-sequence: a refused record must not.
    const w::Sequence good = seqkit::oneTrack({w::playSequence(0.0f, 1.0f, 0), w::aiMessage(0.2f, 0.4f, 1, 2)});
    open({entry(k_Main, {k_Sub, 0xFFFFFFFF}, good), entry(k_Sub, {}, seqkit::oneTrack({}))});
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, k_Main);
    ASSERT_GE(index, 0);
    kit::DbgCapture capture;

    // Every cut of the body.
    const std::vector<uint8_t> whole = bigbuild::entryData(entry(k_Main, {k_Sub, 0xFFFFFFFF}, good));
    const size_t bodyStart = 4 + 2 * 4;
    for (size_t n = bodyStart; n < whole.size(); ++n) {
        void* r = bigfilekit::loadHandedOver(SEQ_fn_pLoadSequence, index, whole.data(), n);
        EXPECT_EQ(r, nullptr) << n;
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not loaded"));
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount, 0u);

    struct Case {
        const char* what;
        w::Sequence sequence;
        const char* message;
    };
    w::Sequence badAtom = good;
    badAtom.actors[0].tracks[0].atoms[1].kind = 8;
    w::Sequence badTrack = good;
    badTrack.actors[0].tracks[0].kind = 3;
    const Case cases[] = {
        {"an atom kind outside the table", badAtom, "atom kind"},
        {"a track kind outside the table", badTrack, "track kind"},
    };
    for (const Case& c : cases) {
        capture.clear();
        const std::vector<uint8_t> data = bigbuild::entryData(entry(k_Main, {k_Sub, 0xFFFFFFFF}, c.sequence));
        EXPECT_EQ(bigfilekit::loadHandedOver(SEQ_fn_pLoadSequence, index, data.data(), data.size()), nullptr) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.what;
    }
    // Counts beyond what the body holds: refused before anything is reserved.
    struct Patch {
        const char* what;
        size_t offset;
        const char* message;
    } patches[] = {
        {"a track count of 2^32 - 1", 4 * 5 + 4 + 1, "more tracks"},
        {"an event count of 2^32 - 1", w::sequenceBody(good).size() - w::eventsOf(good).size() * 8 - 4, "event list"},
    };
    for (const Patch& p : patches) {
        capture.clear();
        bigbuild::Entry e = entry(k_Main, {k_Sub, 0xFFFFFFFF}, good);
        for (int b = 0; b < 4; ++b) e.payload[p.offset + b] = 0xFF;
        const std::vector<uint8_t> data = bigbuild::entryData(e);
        EXPECT_EQ(bigfilekit::loadHandedOver(SEQ_fn_pLoadSequence, index, data.data(), data.size()), nullptr) << p.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, p.message)) << p.what;
    }
    EXPECT_EQ(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount, 0u);
}

TEST_F(SequenceLoad, StoredEventsOutsideTheListsAreDropped) {
    w::Sequence s = seqkit::oneTrack({w::flag(0.0f, 0.5f)});
    s.explicitEvents = true;
    s.events = {{0.0f, 0, 0}, {0.3f, 1, 0}, {0.4f, 0, 1}, {0.5f, 0, 0}};
    kit::DbgCapture capture;
    SEQ_st_Sequence* q = loadOne(s);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->m_stEvents.m_ulCount, 2u);
    EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&q->m_stEvents, 1)->fTime, 0.5f);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "2 stored events"));
    SEQ_fn_vReleaseSequence(q);
}

}  // namespace
