// A heap compaction under loaded sequences and playing instances: every
// pointer still reaches its record, and playback goes on.
#include <gtest/gtest.h>

#include "SeqKit.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/audio/gamesound/SND.h"
#include "tests/kit/CompactionKit.h"

namespace {

namespace w = seqwrite;

// File-scope because the relocation step is a plain function with no captures; it also rewrites
// this pointer, so the checks after the move can read through it.
SEQ_st_Sequence* g_pstSequence;
// The addresses before the move, kept as keys for the lookup and for comparison. Once the heap is
// compacted they must not be read through.
const void* g_pvOldSequence;
const void* g_pvOldInstance;
char* g_pcNewSequence;
char* g_pcNewInstance;
// These two live outside the compacted heap, so their addresses stay the same and the checks can
// compare with them directly.
OBJ_cl_GameObject g_oTarget;
OBJ_cl_GameObject g_oBound;

// Handed to compactThroughHole. It translates the two saved addresses first, then updates the
// test's pointer and lets the manager follow everything it holds.
void RelocateAll(uint32_t) {
    g_pcNewSequence = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_pvOldSequence));
    g_pcNewInstance = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_pvOldInstance));
    MEM_fn_vRelocate(g_pstSequence);   // the test's own reference
    SEQ_g_poSequenceManager->Relocate();
}

class SequenceRelocation : public seqkit::Fixture {
protected:
    // Loads and plays a sequence above a hole, compacts, then compares each kind of pointer with
    // its expected record before moving time on. Returns false if nothing loaded, otherwise
    // whether all the checks held.
    bool CompactAndCheck() {
        // The loader and the manager come first: they stay below the hole.
        w::Sequence s = seqkit::oneTrack({w::playSequence(0.2f, 0.6f, 0), w::aiMessage(0.1f, 0.9f, 5, 6)});
        // A second actor, resolved through binding 3 rather than from the target given to
        // PlaySequence; it ends up as entry 1 of the instance's actor objects.
        w::Actor bound;
        bound.refKind = 1;
        bound.bindingId = 3;
        w::Track t;
        t.atoms = {w::aiMessage(0.0f, 1.0f, 7, 8)};
        bound.tracks = {t};
        s.actors.push_back(bound);
        // One key per atom in atom order: atom 0 plays sequence 0x200, while atoms 1 and 2 are
        // messages and carry no key.
        open({seqkit::entry(0x100, {0x200, 0xFFFFFFFF, 0xFFFFFFFF}, s),
              seqkit::entry(0x200, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)}))});
        g_oTarget = makeObject();
        g_oBound = makeObject();
        // Taken before the load, so that the sequence and its instances are allocated after the
        // hole and have somewhere to move.
        void* hole = compactionkit::takeCompactionHole();

        SEQ_fn_lSetActorBinding(3, &g_oBound);
        g_pstSequence = load(0x100);
        KIT_CHECK(g_pstSequence != nullptr);
        // The check above only records a failure, so the null case has to leave here by itself.
        if (!g_pstSequence) return false;
        const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(g_pstSequence, &g_oTarget);
        SEQ_st_Instance* instance = SEQ_g_poSequenceManager->GetPlaying(handle);
        SEQ_fn_vSetInstanceTimePlaying(instance, 0.3f);   // inside both atoms: a sub-instance runs
        KIT_CHECK(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount == 2);
        // Saved only now, with the sub-instance already running, so that the move meets two
        // playing instances.
        g_pvOldSequence = g_pstSequence;
        g_pvOldInstance = instance;

        compactionkit::compactThroughHole(hole, RelocateAll);
        MEM_g_stServices = MEM_k_stDefaultServices;

        KIT_CHECK(reinterpret_cast<char*>(g_pstSequence) == g_pcNewSequence);
        // Without this check a compaction that moved nothing would satisfy every equality here.
        KIT_CHECK(g_pcNewSequence != static_cast<const char*>(g_pvOldSequence), "the sequence moved");
        // The local pointer still holds the old address; the handle does not depend on addresses
        // and finds the moved instance.
        instance = SEQ_g_poSequenceManager->GetPlaying(handle);
        KIT_CHECK(reinterpret_cast<char*>(instance) == g_pcNewInstance);
        KIT_CHECK(instance->pstSequence == g_pstSequence);
        KIT_CHECK(instance->poTarget == &g_oTarget);
        KIT_CHECK(*BAS_fn_pGetElement(&instance->stActorObjects, 1) == &g_oBound);
        // The list index stored in the sequence must lead back to the same sequence in the
        // manager's loaded list.
        KIT_CHECK(*BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stLoaded, g_pstSequence->m_uwListIndex) ==
                  g_pstSequence);
        for (uint32_t k = 0; k < g_pstSequence->m_stAtoms.m_ulCount; ++k)
            KIT_CHECK(SEQ_fn_pGetAtom(g_pstSequence, k)->m_ulAtomIndex == k);
        // Follows the stored pointers from actor to track to atom and compares them with what the
        // index accessors give, so that a link left at an old address shows up.
        const SEQ_st_Actor* actor = *BAS_fn_pGetElement(&g_pstSequence->m_stActors, 0);
        const SEQ_cl_Track* track = *BAS_fn_pGetElement(&actor->stTracks, 0);
        KIT_CHECK(track == SEQ_fn_pGetTrack(g_pstSequence, 0));
        KIT_CHECK(*BAS_fn_pGetElement(&track->m_stAtoms, 1) == SEQ_fn_pGetAtom(g_pstSequence, 1));
        // The sub-sequence is reachable both from the atom and from the loaded list, and both
        // references must agree after the move.
        const auto* sub = static_cast<const SEQ_cl_AtomPlaySequence*>(SEQ_fn_pGetAtom(g_pstSequence, 0));
        KIT_CHECK(*BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stLoaded, sub->m_pstSequence->m_uwListIndex) ==
                  sub->m_pstSequence);
        KIT_CHECK(SEQ_fn_poGetActorBinding(3) == &g_oBound);

        // Playback goes on over the moved records: the sub-instance stops
        // when its atom is left, the messages carry the moved atoms.
        m_recorder.posts.clear();
        // From 0.3 to 0.95 passes the end of atom 0 (0.6) and of atom 1 (0.9), while atom 2 runs
        // to 1.0. The count of playing instances drops from 2 to 1, and two messages are posted.
        SEQ_fn_vSetInstanceTimePlaying(instance, 0.95f);
        KIT_CHECK(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount == 1);
        KIT_CHECK(m_recorder.posts.size() == 2);
        for (const seqkit::Posted& p : m_recorder.posts)
            KIT_CHECK(p.message.poAtom == SEQ_fn_pGetAtom(g_pstSequence, 1) || p.message.poAtom == SEQ_fn_pGetAtom(g_pstSequence, 2));
        return compactionkit::checksHeld();
    }
};

TEST_F(SequenceRelocation, CompactionMovesSequencesAndPlayingInstances) {
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

// Records of the sound and graphics layers held by key, made by small
// loaders on the engine heap with insides of their own (a bank's event list
// and event record, a mix's owned block), which only the layer's relocation
// step follows.
constexpr uint32_t k_SeqRelocBank = 0x300, k_SeqRelocTrackBank = 0x301, k_SeqRelocMix = 0x302,
                   k_SeqRelocParams = 0x303;
// Written into the mix's owned block before the move and read back after it, to show that the
// contents travelled with the block.
constexpr uint32_t k_SeqRelocOwnedMark = 0x5EC0A11Du;
// The four held records, then the two banks' event lists and first event
// records and the mix's owned block: before the move, and where each went.
constexpr int k_SeqRelocTracked = 9;
// Both arrays use the order of seqRelocTracked, and so does the table of names in the checks; a
// new entry has to be added to all of them at the same place.
const void* g_apvSeqRelocOld[k_SeqRelocTracked];
const void* g_apvSeqRelocNew[k_SeqRelocTracked];

// Runs once for each of the two bank keys. The id is written through the record's own pointer, so
// reading 0x77 back later tests that pointer as well as the record.
void* SeqRelocLoadBank(int32_t, const LOA_st_LoadContext&) {
    SND_tdstSoundBank* bank = SND_fn_poNewSoundBank();
    SND_tdstEventRecord* e = SND_fn_poNewEventRecord();
    e->ucBankPlace = 0;
    *e->plIdSlot = 0x77;
    BAS_fn_ulPushValue(&bank->stEvents, &e);
    return bank;
}
void* SeqRelocLoadMix(int32_t, const LOA_st_LoadContext&) {
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    mix->pvOwned = MEM_fn_pvAlloc(sizeof(uint32_t));
    *static_cast<uint32_t*>(mix->pvOwned) = k_SeqRelocOwnedMark;
    return mix;
}
// The mask of all ones lets the value 5 set the whole group word, which the last check reads back
// as exactly 5.
void* SeqRelocLoadParams(int32_t, const LOA_st_LoadContext&) {
    GFX_st_PostProcessParams* p = GFX_fn_pstNewPostProcessParams(nullptr);
    GFX_fn_vSetPostProcessDefinedGroups(p, ~0u, 5);
    return p;
}

// The tracked addresses, in the order above.
void seqRelocTracked(const SEQ_cl_AtomSoundEvent* event, const SEQ_cl_TrackSound* track, const SEQ_cl_AtomSoundMix* mix,
                     const SEQ_cl_AtomPlayPostProcess* post, const void** out) {
    // This reads through the banks and the mix, so all four held pointers must be non-null and
    // current: call it before the compaction or after the relocation step, not during it.
    const void* tracked[k_SeqRelocTracked] = {event->m_pstBank,
                                              track->m_pstBank,
                                              mix->m_pstMix,
                                              post->m_pstParams,
                                              BAS_fn_pGetData(&event->m_pstBank->stEvents),
                                              BAS_fn_pGetData(&track->m_pstBank->stEvents),
                                              SND_fn_pGetBankEvent(event->m_pstBank, 0),
                                              SND_fn_pGetBankEvent(track->m_pstBank, 0),
                                              mix->m_pstMix->pvOwned};
    for (int k = 0; k < k_SeqRelocTracked; ++k) out[k] = tracked[k];
}

// Only the sequence and the manager are relocated here. The nine tracked addresses are merely
// looked up, so the records and their insides have to be followed by way of the sequence.
void SeqRelocateHeldRecords(uint32_t) {
    for (int k = 0; k < k_SeqRelocTracked; ++k) g_apvSeqRelocNew[k] = MEM_fn_pvRelocatedAddress(g_apvSeqRelocOld[k]);
    MEM_fn_vRelocate(g_pstSequence);
    SEQ_g_poSequenceManager->Relocate();
}

// The payload is a mere placeholder, since the loaders above ignore their arguments.
bigbuild::Entry SeqRelocEntry(uint32_t key, uint16_t type) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = {0, 0, 0, 0};
    return e;
}

class SequenceHeldRecordsRelocation : public seqkit::Fixture {
protected:
    // Takes the nine addresses before and after the compaction and compares them with the ones the
    // allocator reported during it. The loaders must be registered before load, which calls them
    // to make the records.
    bool CompactAndCheck() {
        LOA_fn_lRegisterLoader(SEQ_k_SoundBankType, &SeqRelocLoadBank);
        LOA_fn_lRegisterLoader(SEQ_k_SoundMixType, &SeqRelocLoadMix);
        LOA_fn_lRegisterLoader(SEQ_k_PostProcessParamsType, &SeqRelocLoadParams);
        // A Sound track with a bank of its own, whose atoms hold a second
        // bank, a mix and a parameter set (the atoms' keys come first).
        w::Sequence q = seqkit::oneTrack({w::soundEvent(0.1f, 0.2f, 0, 0, false, 1, 0.0f, 0),
                                          w::soundMix(0.3f, 0.4f, 1, 2, 5.0f, 0.75f, -1.0f),
                                          w::playPostProcess(0.5f, 0.6f, 0.1f, true, 0.2f)},
                                         2);
        // With flags 0 the track uses its own bank, which is why the key list below has a fourth
        // key after those of the three atoms.
        q.actors[0].tracks[0].soundFlags = 0;
        open({seqkit::entry(0x100, {k_SeqRelocBank, k_SeqRelocMix, k_SeqRelocParams, k_SeqRelocTrackBank}, q),
              SeqRelocEntry(k_SeqRelocBank, SEQ_k_SoundBankType),
              SeqRelocEntry(k_SeqRelocTrackBank, SEQ_k_SoundBankType),
              SeqRelocEntry(k_SeqRelocMix, SEQ_k_SoundMixType),
              SeqRelocEntry(k_SeqRelocParams, SEQ_k_PostProcessParamsType)});
        void* hole = compactionkit::takeCompactionHole();
        g_pstSequence = load(0x100);
        KIT_CHECK(g_pstSequence != nullptr);
        if (!g_pstSequence) return false;
        auto* event = static_cast<SEQ_cl_AtomSoundEvent*>(SEQ_fn_pGetAtom(g_pstSequence, 0));
        auto* mix = static_cast<SEQ_cl_AtomSoundMix*>(SEQ_fn_pGetAtom(g_pstSequence, 1));
        auto* post = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(g_pstSequence, 2));
        auto* track = static_cast<SEQ_cl_TrackSound*>(SEQ_fn_pGetTrack(g_pstSequence, 0));
        KIT_CHECK(event->m_pstBank && mix->m_pstMix && post->m_pstParams && track->m_pstBank);
        // seqRelocTracked would read through a missing record, so the test stops here instead.
        if (!event->m_pstBank || !mix->m_pstMix || !post->m_pstParams || !track->m_pstBank) return false;
        seqRelocTracked(event, track, mix, post, g_apvSeqRelocOld);

        compactionkit::compactThroughHole(hole, SeqRelocateHeldRecords);
        MEM_g_stServices = MEM_k_stDefaultServices;

        // The atoms and the track are part of what moved, so they are fetched again from the
        // updated sequence before anything is read through them.
        event = static_cast<SEQ_cl_AtomSoundEvent*>(SEQ_fn_pGetAtom(g_pstSequence, 0));
        mix = static_cast<SEQ_cl_AtomSoundMix*>(SEQ_fn_pGetAtom(g_pstSequence, 1));
        post = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(g_pstSequence, 2));
        track = static_cast<SEQ_cl_TrackSound*>(SEQ_fn_pGetTrack(g_pstSequence, 0));
        const void* now[k_SeqRelocTracked];
        seqRelocTracked(event, track, mix, post, now);
        const char* names[k_SeqRelocTracked] = {"the atom's bank",         "the track's bank",
                                                "the mix",                 "the parameter set",
                                                "the atom bank's events",  "the track bank's events",
                                                "the atom bank's record",  "the track bank's record",
                                                "the mix's owned block"};
        // Each held record moved, and its insides were followed by its own
        // layer's step.
        for (int k = 0; k < k_SeqRelocTracked; ++k) {
            // A pointer left behind fails both checks; one that was changed to a wrong place
            // passes the first and fails the second. The name tells which of the nine it was.
            KIT_CHECK(now[k] != g_apvSeqRelocOld[k], names[k]);
            KIT_CHECK(now[k] == g_apvSeqRelocNew[k], names[k]);
        }
        // Right addresses alone do not prove right contents, so the values set by the loaders are
        // read back through the moved records.
        KIT_CHECK(*SND_fn_pGetBankEvent(event->m_pstBank, 0)->plIdSlot == 0x77);
        KIT_CHECK(*static_cast<const uint32_t*>(mix->m_pstMix->pvOwned) == k_SeqRelocOwnedMark);
        KIT_CHECK(post->m_pstParams->m_ulDefinedGroups == 5u);
        return compactionkit::checksHeld();
    }
};

TEST_F(SequenceHeldRecordsRelocation, SoundAndGraphicsRecordsAreHandedToTheirLayers) {
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

}  // namespace
