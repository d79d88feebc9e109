// A heap compaction under loaded sequences and playing instances: every
// pointer still reaches its record, and playback goes on.
#include <gtest/gtest.h>

#include "SeqKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

namespace w = seqwrite;

// These live at file scope because RelocateAll is a plain function without a context argument. The
// old addresses are kept apart as const void* so that they still name the places before the move
// after g_pstSequence itself has been updated.
SEQ_st_Sequence* g_pstSequence;
const void* g_pvOldSequence;
const void* g_pvOldInstance;
char* g_pcNewSequence;
char* g_pcNewInstance;
OBJ_cl_GameObject g_oTarget;
OBJ_cl_GameObject g_oBound;

// Runs in the middle of the compaction. It looks up where the two old addresses went, then updates
// the test's pointer and has the manager follow its own. The looked-up addresses give
// CompactAndCheck a second source to compare those pointers with.
void RelocateAll(uint32_t) {
    g_pcNewSequence = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_pvOldSequence));
    g_pcNewInstance = static_cast<char*>(MEM_fn_pvRelocatedAddress(g_pvOldInstance));
    MEM_fn_vRelocate(g_pstSequence);   // the test's own reference
    SEQ_g_poSequenceManager->Relocate();
}

class SequenceRelocation : public seqkit::Fixture {
protected:
    bool CompactAndCheck() {
        // The loader and the manager come first: they stay below the hole.
        w::Sequence s = seqkit::oneTrack({w::playSequence(0.2f, 0.6f, 0), w::aiMessage(0.1f, 0.9f, 5, 6)});
        w::Actor bound;
        bound.refKind = 1;
        bound.bindingId = 3;
        w::Track t;
        t.atoms = {w::aiMessage(0.0f, 1.0f, 7, 8)};
        bound.tracks = {t};
        s.actors.push_back(bound);
        // The first key links the playSequence atom to sequence 0x200, so that record has to be in
        // the same bigfile; 0xFFFFFFFF stands for no key.
        open({seqkit::entry(0x100, {0x200, 0xFFFFFFFF, 0xFFFFFFFF}, s),
              seqkit::entry(0x200, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)}))});
        g_oTarget = makeObject();
        g_oBound = makeObject();
        void* hole = compactionkit::takeCompactionHole();

        SEQ_fn_lSetActorBinding(3, &g_oBound);
        // Loaded after the hole was taken, so that closing the hole has a reason to move the
        // sequence.
        g_pstSequence = load(0x100);
        KIT_CHECK(g_pstSequence != nullptr);
        if (!g_pstSequence) return false;
        const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(g_pstSequence, &g_oTarget);
        SEQ_st_Instance* instance = SEQ_g_poSequenceManager->GetPlaying(handle);
        SEQ_fn_vSetInstanceTimePlaying(instance, 0.3f);   // inside both atoms: a sub-instance runs
        KIT_CHECK(SEQ_g_poSequenceManager->m_stPlaying.m_ulCount == 2);
        g_pvOldSequence = g_pstSequence;
        g_pvOldInstance = instance;

        compactionkit::compactThroughHole(hole, RelocateAll);
        MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);

        KIT_CHECK(reinterpret_cast<char*>(g_pstSequence) == g_pcNewSequence);
        KIT_CHECK(g_pcNewSequence != static_cast<const char*>(g_pvOldSequence), "the sequence moved");
        // The pointer fetched before the compaction is stale now, so the instance is looked up
        // again by its handle, which does not depend on an address.
        instance = SEQ_g_poSequenceManager->GetPlaying(handle);
        KIT_CHECK(reinterpret_cast<char*>(instance) == g_pcNewInstance);
        KIT_CHECK(instance->pstSequence == g_pstSequence);
        KIT_CHECK(instance->poTarget == &g_oTarget);
        KIT_CHECK(*BAS_fn_pGetElement(&instance->stActorObjects, 1) == &g_oBound);
        KIT_CHECK(*BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stLoaded, g_pstSequence->m_uwListIndex) ==
                  g_pstSequence);
        // Atoms are numbered through the whole sequence: 0 and 1 sit on the first actor's track, 2
        // on the bound actor's.
        for (uint32_t k = 0; k < g_pstSequence->m_stAtoms.m_ulCount; ++k)
            KIT_CHECK(SEQ_fn_pGetAtom(g_pstSequence, k)->m_ulAtomIndex == k);
        // Walks actor, track and atom through the nested lists and expects the same records as the
        // lookups by index.
        const SEQ_st_Actor* actor = *BAS_fn_pGetElement(&g_pstSequence->m_stActors, 0);
        const SEQ_cl_Track* track = *BAS_fn_pGetElement(&actor->stTracks, 0);
        KIT_CHECK(track == SEQ_fn_pGetTrack(g_pstSequence, 0));
        KIT_CHECK(*BAS_fn_pGetElement(&track->m_stAtoms, 1) == SEQ_fn_pGetAtom(g_pstSequence, 1));
        const auto* sub = static_cast<const SEQ_cl_AtomPlaySequence*>(SEQ_fn_pGetAtom(g_pstSequence, 0));
        KIT_CHECK(*BAS_fn_pGetElement(&SEQ_g_poSequenceManager->m_stLoaded, sub->m_pstSequence->m_uwListIndex) ==
                  sub->m_pstSequence);
        KIT_CHECK(SEQ_fn_poGetActorBinding(3) == &g_oBound);

        // Playback goes on over the moved records: the sub-instance stops
        // when its atom is left, the messages carry the moved atoms.
        m_recorder.posts.clear();
        // 0.95 lies past the ends of atoms 0 (0.6) and 1 (0.9) but still inside atom 2, which runs
        // from 0 to 1.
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

}  // namespace
