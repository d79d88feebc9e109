// PlayAnim and StopAnim atoms drive the sequence animation player of their
// actor's animation component; the atoms' Prefetch gathers the loader
// entries of the records they need.
#include <gtest/gtest.h>

#include <vector>

#include "SeqKit.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/sequences/detail/SEQ_Instance.h"
#include "engine/game/sequences/detail/SEQ_Manager.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = seqwrite;

// Stands for no record in a key list; an atom that reads it ends up with a null pointer.
constexpr uint32_t k_SeqAnimNoKey = 0xFFFFFFFFu;
// These keys lie above the sequence keys, which count up from 0x100, so the two groups do not
// collide.
constexpr uint32_t k_SeqAnimAnimation = 0x200;
constexpr uint32_t k_SeqAnimParams = 0x201;
constexpr uint32_t k_SeqAnimSubSequence = 0x202;

// A post-process parameter set of the defaults, released with the sequence.
void* seqAnimLoadParams(int32_t, const LOA_st_LoadContext&) { return GFX_fn_pstNewPostProcessParams(nullptr); }

// The entry carries a real animation body, because the animation loader registered in SetUp reads
// it. Its only key is the empty one, so it needs no further record.
bigbuild::Entry seqAnimAnimationEntry() {
    animwrite::Animation a;
    a.length = 30;
    bigbuild::Entry e;
    e.key = k_SeqAnimAnimation;
    e.type = ACT_k_AnimationType;
    e.keys = {k_SeqAnimNoKey};
    e.payload = animwrite::animationBody(a);
    return e;
}

// The actor reaches its animation component through m_extended, and the component's binding holds
// the sequence player that the atoms create and change. The tests play sequences on m_actor and
// then look at that player.
class SequenceAnim : public seqkit::Fixture {
protected:
    void SetUp() override {
        seqkit::Fixture::SetUp();
        ACT_fn_vInitModule();
        // Animations are bound by the animation-request step of the engine's start.
        LOA_fn_lRegisterLoader(ACT_k_AnimationType, &ACT_fn_pLoadAnimation);
        // Registered before any bigfile is opened, as openAll brings in entries of both types.
        LOA_fn_lRegisterLoader(SEQ_k_PostProcessParamsType, &seqAnimLoadParams);
        m_extended.pstAnimation = ACT_fn_pNewAnimComponent();
        m_actor.m_pstExtended = &m_extended;
    }
    void TearDown() override {
        // Playing instances are stopped before the actor's component and the sequences they use
        // are taken away. The manager is tested first because it can be null here.
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        // The player's layers name the animation the sequence holds.
        ACT_fn_vDeleteAnimComponent(m_extended.pstAnimation);
        for (SEQ_st_Sequence* q : m_loaded) SEQ_fn_vReleaseSequence(q);
        ACT_fn_vResetModule();
        seqkit::Fixture::TearDown();
    }
    // Opens the sequences (keys 0x100 on, each naming the animation for every
    // key it reads) beside the animation, the parameter set and a
    // sub-sequence.
    void openAll(const std::vector<std::pair<w::Sequence, std::vector<uint32_t>>>& sequences) {
        std::vector<bigbuild::Entry> entries;
        for (size_t n = 0; n < sequences.size(); ++n)
            entries.push_back(seqkit::entry(0x100 + uint32_t(n), sequences[n].second, sequences[n].first));
        entries.push_back(seqAnimAnimationEntry());
        bigbuild::Entry params;
        params.key = k_SeqAnimParams;
        params.type = SEQ_k_PostProcessParamsType;
        // Placeholder bytes: the loader above ignores its arguments and returns default
        // parameters.
        params.payload = {0, 0, 0, 0};
        entries.push_back(params);
        // The sub-sequence holds a lone flag atom, so it needs no keys of its own.
        entries.push_back(seqkit::entry(k_SeqAnimSubSequence, {}, seqkit::oneTrack({w::flag(0.0f, 1.0f)})));
        open(entries);
    }
    // Keeps each loaded sequence for release in TearDown, even when an assertion ends the test
    // early. A failed load is returned as null and not kept.
    SEQ_st_Sequence* loadKept(uint32_t key) {
        SEQ_st_Sequence* q = load(key);
        if (q) m_loaded.push_back(q);
        return q;
    }
    // Null until an atom has created a player; the tests rely on this to tell "nothing happened"
    // from "a layer was added".
    ACT_st_SequencePlayer* player() const { return m_extended.pstAnimation->m_stBinding.m_pstSequencePlayer; }

    OBJ_st_Extended m_extended{};
    OBJ_cl_GameObject m_actor = makeObject();
    std::vector<SEQ_st_Sequence*> m_loaded;
};

TEST_F(SequenceAnim, AtomsDriveTheActorsSequencePlayer) {
    // One step of the instance's time. With skip set, the time jumps instead of playing through,
    // which decides whether atoms lying in between take effect.
    struct Move {
        float time;
        bool skip;
    };
    struct Case {
        const char* name;
        std::vector<w::Atom> atoms;
        std::vector<Move> moves;
        bool animIdentity;
        uint32_t layers;       // 0: no player at all
        bool loops;            // the newest layer follows itself
        float target, blend;   // the player's, when there is one
    };
    // The rows contrast entering with crossing. Playing to 0.3 lands inside 0.2 to 0.6 and starts
    // a layer, but one step to 0.5 passes 0.2 to 0.3 and starts none. An atom of zero length has
    // no inside, so playing across it counts, and so does a skip that ends exactly on it. A stop
    // acts even when playing crosses its whole interval, while a skip across it does nothing.
    const Case cases[] = {
        {"entered: a layer fading in", {w::playAnim(0.2f, 0.6f, 0.25f)}, {{0.3f, false}}, true, 1, false, 1.0f, 0.25f},
        {"left: the layer plays on", {w::playAnim(0.2f, 0.6f, 0.25f)}, {{0.3f, false}, {0.8f, false}}, true, 1, false,
         1.0f, 0.25f},
        {"zero length crossed: the layer loops", {w::playAnim(0.5f, 0.5f, 0.1f)}, {{0.3f, false}, {0.7f, false}}, true,
         1, true, 1.0f, 0.1f},
        {"zero length crossed by a skip: nothing", {w::playAnim(0.5f, 0.5f, 0.1f)}, {{0.7f, true}}, true, 0, false,
         0.0f, 0.0f},
        {"zero length where a skip ends: entered", {w::playAnim(0.5f, 0.5f, 0.1f)}, {{0.5f, true}}, true, 1, true,
         1.0f, 0.1f},
        {"an interval crossed: nothing", {w::playAnim(0.2f, 0.3f, 0.1f)}, {{0.5f, false}}, true, 0, false, 0.0f, 0.0f},
        {"no animation identity: nothing", {w::playAnim(0.2f, 0.6f, 0.25f)}, {{0.3f, false}}, false, 0, false, 0.0f,
         0.0f},
        {"stop entered: fades out", {w::playAnim(0.1f, 0.9f, 0.25f), w::stopAnim(0.5f, 0.6f, 0.4f)},
         {{0.2f, false}, {0.55f, false}}, true, 1, false, 0.0f, 0.4f},
        {"stop crossed: fades out", {w::playAnim(0.1f, 0.9f, 0.25f), w::stopAnim(0.5f, 0.6f, 0.4f)},
         {{0.2f, false}, {0.7f, false}}, true, 1, false, 0.0f, 0.4f},
        {"stop crossed by a skip: nothing", {w::playAnim(0.1f, 0.9f, 0.25f), w::stopAnim(0.5f, 0.6f, 0.4f)},
         {{0.2f, false}, {0.7f, true}}, true, 1, false, 1.0f, 0.25f},
        {"a second stop keeps the first blend",
         {w::playAnim(0.1f, 0.9f, 0.25f), w::stopAnim(0.3f, 0.35f, 0.4f), w::stopAnim(0.5f, 0.55f, 0.9f)},
         {{0.2f, false}, {0.32f, false}, {0.52f, false}}, true, 1, false, 0.0f, 0.4f},
        {"stop without a player: nothing", {w::stopAnim(0.2f, 0.3f, 0.4f)}, {{0.25f, false}}, true, 0, false, 0.0f,
         0.0f},
    };
    // The sequences go into one bigfile, opened once; row n becomes key 0x100 + n. A key is listed
    // for each PlayAnim atom because stop atoms read none.
    std::vector<std::pair<w::Sequence, std::vector<uint32_t>>> sequences;
    for (const Case& c : cases) {
        std::vector<uint32_t> keys;
        for (const w::Atom& a : c.atoms)
            if (a.kind == SEQ_k_AtomPlayAnim) keys.push_back(k_SeqAnimAnimation);
        sequences.push_back({seqkit::oneTrack(c.atoms), keys});
    }
    openAll(sequences);
    ACT_st_Animation* animation = nullptr;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        ACT_fn_vUnbindGraph(&m_extended.pstAnimation->m_stBinding);   // drops the last case's player
        // The extended bit stays set in each case, so a case without animation identity differs by
        // the animation bit alone.
        m_actor.m_ulIdentity = OBJ_k_Id_Extended | (c.animIdentity ? OBJ_k_Id_Animation : 0);
        SEQ_st_Sequence* q = loadKept(0x100 + uint32_t(n));
        ASSERT_NE(q, nullptr);
        // The expected record is taken from the first atom when that is a PlayAnim. The last row
        // starts with a stop and leaves the earlier pointer in place, but it expects no player and
        // never compares it.
        if (SEQ_fn_pGetAtom(q, 0)->m_ucKind == SEQ_k_AtomPlayAnim)
            animation = static_cast<SEQ_cl_AtomPlayAnim*>(SEQ_fn_pGetAtom(q, 0))->m_pstAnimation;
        const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(q, &m_actor);
        SEQ_st_Instance* i = SEQ_g_poSequenceManager->GetPlaying(handle);
        ASSERT_NE(i, nullptr);
        // The moves act on one instance in order, so each starts where the one before it ended.
        for (const Move& m : c.moves) {
            if (m.skip)
                SEQ_fn_vSetInstanceTimeSkipping(i, m.time);
            else
                SEQ_fn_vSetInstanceTimePlaying(i, m.time);
        }
        ACT_st_SequencePlayer* p = player();
        // No layers means that no player was created at all, which is stricter than an empty
        // player.
        if (!c.layers) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->stLayers.m_ulCount, c.layers);
            // Layers are appended, so the newest is the last element.
            const ACT_st_SequenceLayer* top = BAS_fn_pGetElement(&p->stLayers, c.layers - 1);
            EXPECT_EQ(top->pstAnimation, animation);
            EXPECT_NE(animation, nullptr);
            EXPECT_EQ(top->pstNext, c.loops ? animation : nullptr);
            // A target of 1 fades in and 0 fades out. After a stop the layer is still counted,
            // because only the target and the blend time have changed. The floats are compared
            // exactly since the atom's values arrive without arithmetic.
            EXPECT_EQ(p->fTargetWeight, c.target);
            EXPECT_EQ(p->fBlendTime, c.blend);
        }
        SEQ_g_poSequenceManager->StopSequence(handle);
    }
}

// The sequence mixes distinct, repeated and missing records with a flag atom that names none, so
// six atoms should gather three entries. The keys are listed in the order in which the atoms read
// them.
TEST_F(SequenceAnim, PrefetchGathersEachNeededRecordOnce) {
    w::Sequence s = seqkit::oneTrack({w::playSequence(0.1f, 0.2f, 0), w::playAnim(0.2f, 0.3f, 0.1f),
                                      w::playPostProcess(0.3f, 0.4f, 0.1f, false, 0.0f),
                                      w::playAnim(0.4f, 0.5f, 0.1f),   // the same animation again
                                      w::playPostProcess(0.5f, 0.6f, 0.1f, false, 0.0f), w::flag(0.6f, 0.7f)});
    openAll({{s, {k_SeqAnimSubSequence, k_SeqAnimAnimation, k_SeqAnimParams, k_SeqAnimAnimation, k_SeqAnimNoKey}}});
    SEQ_st_Sequence* q = loadKept(0x100);
    ASSERT_NE(q, nullptr);
    const void* sub = static_cast<SEQ_cl_AtomPlaySequence*>(SEQ_fn_pGetAtom(q, 0))->m_pstSequence;
    const void* animation = static_cast<SEQ_cl_AtomPlayAnim*>(SEQ_fn_pGetAtom(q, 1))->m_pstAnimation;
    const void* params = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 2))->m_pstParams;
    ASSERT_TRUE(sub && animation && params);
    // The last key is the empty one, so this atom has no record and its Prefetch must add nothing.
    EXPECT_EQ(static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(q, 4))->m_pstParams, nullptr);
    EXPECT_FALSE(SEQ_fn_bIsPrefetched(animation));
    // Playback never gathers anything.
    const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(q, &m_actor);
    // Time 0.65 lies past the first five atoms and inside the flag, so the step meets the whole
    // track and the list must still be empty.
    SEQ_fn_vSetInstanceTimePlaying(SEQ_g_poSequenceManager->GetPlaying(handle), 0.65f);
    EXPECT_EQ(SEQ_g_pstWorkspacePool->stPrefetch.m_ulCount, 0u);

    // The second pass would double the list if entries already present were added again.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t k = 0; k < q->m_stAtoms.m_ulCount; ++k) SEQ_fn_pGetAtom(q, k)->Prefetch();
    // The list holds bigfile entry indexes, not keys, in the order in which the atoms first ask
    // for them.
    const std::vector<uint32_t> expected = {uint32_t(BIG_fn_lFindKey(BIG_g_pstReader, k_SeqAnimSubSequence)),
                                            uint32_t(BIG_fn_lFindKey(BIG_g_pstReader, k_SeqAnimAnimation)),
                                            uint32_t(BIG_fn_lFindKey(BIG_g_pstReader, k_SeqAnimParams))};
    // A reference, so the count checked further down is the live one and shows any later addition.
    const BAS_st_Array<uint32_t>& list = SEQ_g_pstWorkspacePool->stPrefetch;
    EXPECT_EQ(std::vector<uint32_t>(BAS_fn_pGetData(&list), BAS_fn_pGetData(&list) + list.m_ulCount), expected);
    for (const void* record : {sub, animation, params}) EXPECT_TRUE(SEQ_fn_bIsPrefetched(record));
    // A record the loader does not hold has no entry: never added.
    SEQ_fn_vAddPrefetch(SEQ_g_pstWorkspacePool, SEQ_fn_lGetRecordEntry(&m_actor));
    // The actor did not come from the loader, so the attempt above must leave the count at 3.
    EXPECT_EQ(list.m_ulCount, 3u);
    EXPECT_FALSE(SEQ_fn_bIsPrefetched(&m_actor));
    // Clearing the manager empties the list.
    SEQ_g_poSequenceManager->Clear();
    EXPECT_EQ(SEQ_g_pstWorkspacePool->stPrefetch.m_ulCount, 0u);
    EXPECT_FALSE(SEQ_fn_bIsPrefetched(animation));
}

}  // namespace
