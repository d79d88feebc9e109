// The sequence module's post-process entries as the program fills them:
// PlayPostProcess atoms of a loaded sequence drive the block of the current
// world's first screen view, through loaded parameter sets. Two overlapping
// atoms: leaving the first returns the block to its base set, then moves it
// again towards the second's set over the first's fade-out time.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/sequences/SEQ.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tests/kit/WorldKit.h"
#include "tools/anim_writers/AnimWriters.h"
#include "tools/material_writers/MaterialWriter.h"

namespace {

constexpr uint32_t k_EngSeqPostSequence = 0x100, k_EngSeqPostA = 0x200, k_EngSeqPostB = 0x201;
constexpr uint32_t k_EngSeqPostGroup = 4;

bigbuild::Entry engSeqPostSet(uint32_t key, float value) {
    postwriters::PostProcessSet set;
    set.definedGroups = set.enabledGroups = 1u << k_EngSeqPostGroup;
    set.group4A = value;
    bigbuild::Entry e;
    e.key = key;
    e.type = GFX_k_PostProcessParamsType;
    e.payload = postwriters::writePostProcessPayload(set);
    return e;
}

class SequencePostProcessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = std::make_unique<worldkit::World>(false);
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(GFX_k_PostProcessParamsType, &GFX_fn_lLoadPostProcessParams);
        SEQ_fn_vStartModule();
        m_tables = std::make_unique<servicekit::ProgramTables>();
        m_path = kit::ScratchPath("seqpost.big");
        m_actor.m_uwReferenceCount = 10;   // never the last one here
    }
    void TearDown() override {
        if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopAll();
        if (m_sequence) SEQ_fn_vReleaseSequence(m_sequence);
        SEQ_fn_vStopModule();
        m_tables.reset();
        LOA_fn_vDestroyContext();
        m_world.reset();
        std::remove(m_path.c_str());
    }
    // The world's second viewport is its first screen view.
    GFX_st_PostProcessBlock* screenBlock() {
        WOR_cl_World* w = m_world->w;
        w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
        const uint8_t screen = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
        GFX_st_View* v = BAS_fn_pGetElement(&w->mst_Viewports, screen)->pstView;
        v->m_uwFlags |= GFX_k_ViewScreen;
        return v->m_pstPostProcess;
    }
    SEQ_st_Instance* play() {
        seqwrite::Sequence s;
        seqwrite::Track t;
        t.atoms = {seqwrite::playPostProcess(0.1f, 0.5f, 0.25f, true, 0.75f),
                   seqwrite::playPostProcess(0.3f, 0.8f, 0.5f, false, 0.0f)};
        seqwrite::Actor a;
        a.tracks.push_back(t);
        s.actors.push_back(a);
        bigbuild::Entry e;
        e.key = k_EngSeqPostSequence;
        e.type = SEQ_k_ResourceType;
        e.keys = {k_EngSeqPostA, k_EngSeqPostB};
        e.payload = seqwrite::sequenceBody(s);
        const std::vector<bigbuild::Entry> entries = {e, engSeqPostSet(k_EngSeqPostA, 3.0f),
                                                      engSeqPostSet(k_EngSeqPostB, 7.0f)};
        if (!bigfilekit::openBigfile(m_path, entries)) return nullptr;
        void* result = nullptr;
        LOA_fn_bRequestLoad(k_EngSeqPostSequence, 2, 0, &result);
        LOA_fn_vFlush();
        m_sequence = static_cast<SEQ_st_Sequence*>(result);
        if (!m_sequence) return nullptr;
        m_handle = SEQ_g_poSequenceManager->PlaySequence(m_sequence, &m_actor);
        return SEQ_g_poSequenceManager->GetPlaying(m_handle);
    }

    std::unique_ptr<worldkit::World> m_world;
    std::unique_ptr<servicekit::ProgramTables> m_tables;
    OBJ_cl_GameObject m_actor{};
    SEQ_st_Sequence* m_sequence = nullptr;
    uint32_t m_handle = SEQ_k_NoHandle;
    std::string m_path;
};

TEST_F(SequencePostProcessProgram, OverlappingAtomsDriveTheScreenViewsBlock) {
    GFX_st_PostProcessBlock* block = screenBlock();
    ASSERT_NE(block, nullptr);
    SEQ_st_Instance* i = play();
    ASSERT_NE(i, nullptr);
    const auto* a = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(m_sequence, 0))->m_pstParams;
    const auto* b = static_cast<SEQ_cl_AtomPlayPostProcess*>(SEQ_fn_pGetAtom(m_sequence, 1))->m_pstParams;
    ASSERT_TRUE(a && b);
    const float base = block->m_stFadeOut.m_fGroup4A;
    struct Step {
        float time;
        std::vector<uint32_t> atoms;   // the block's entries of this instance, in order
        float target, duration;        // the transition of the set's group
    };
    const Step steps[] = {
        {0.2f, {0}, 3.0f, 0.25f},      // A entered over its fade-in
        {0.4f, {0, 1}, 7.0f, 0.5f},    // B entered over its fade-in
        {0.6f, {1}, 7.0f, 0.75f},      // A left: base, then B again, over A's fade-out
        {0.9f, {}, base, 0.3f},        // B left over the default fade-out
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        SEQ_fn_vSetInstanceTimePlaying(i, s.time);
        std::vector<uint32_t> atoms;
        const GFX_st_PostProcessEntry* entries = BAS_fn_pGetData(&block->m_stInstances);
        for (uint32_t k = 0; k < block->m_stInstances.m_ulCount; ++k) {
            EXPECT_EQ(entries[k].m_ulFirstKey, m_handle);
            EXPECT_EQ(entries[k].m_pstSource, entries[k].m_ulSecondKey == 0 ? a : b);
            atoms.push_back(entries[k].m_ulSecondKey);
        }
        EXPECT_EQ(atoms, s.atoms);
        EXPECT_EQ(block->m_stTarget.m_fGroup4A, s.target);
        EXPECT_EQ(block->m_afDuration[k_EngSeqPostGroup], s.duration);
    }
    // The sets stay held by the atoms alone.
    EXPECT_EQ(a->m_uwRefCount, 1u);
    EXPECT_EQ(b->m_uwRefCount, 1u);
}

TEST_F(SequencePostProcessProgram, NoScreenViewLeavesEveryBlockAlone) {
    WOR_cl_World* w = m_world->w;
    const uint8_t index = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    GFX_st_PostProcessBlock* block = BAS_fn_pGetElement(&w->mst_Viewports, index)->pstView->m_pstPostProcess;
    ASSERT_NE(block, nullptr);
    SEQ_st_Instance* i = play();
    ASSERT_NE(i, nullptr);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.4f);
    EXPECT_EQ(block->m_stInstances.m_ulCount, 0u);
    SEQ_fn_vSetInstanceTimePlaying(i, 0.9f);
    EXPECT_EQ(block->m_stInstances.m_ulCount, 0u);
}

// The "Sequence" frame task advances a playing instance by the frame time,
// and leaves it where it is while the current world is paused (frozen).
TEST_F(SequencePostProcessProgram, APausedWorldsSequenceDoesNotAdvance) {
    SEQ_st_Instance* i = play();
    ASSERT_NE(i, nullptr);
    SEQ_fn_vPlaySequenceInstance(i, 0);
    ASSERT_TRUE(i->ucPlaying);
    THR_tdpfn_lTaskBody sequenceTask = nullptr;
    for (const ENG_st_Task* t = ENG_fn_pstGetTaskTable(); t->m_szName; ++t)
        if (std::string(t->m_szName) == "Sequence") sequenceTask = t->m_pfnBody;
    ASSERT_NE(sequenceTask, nullptr);
    TIM_st_Timer timer{};
    timer.m_fFrameDelta = 0.05f;
    TIM_st_Timer* previous = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;

    m_world->w->m_ucFreezeMode = 1;
    const float before = i->fTime;
    sequenceTask(0);
    sequenceTask(0);
    EXPECT_EQ(i->fTime, before);
    m_world->w->m_ucFreezeMode = 0;
    sequenceTask(0);
    EXPECT_GT(i->fTime, before);

    TIM_g_pstTimer = previous;
}

}  // namespace
