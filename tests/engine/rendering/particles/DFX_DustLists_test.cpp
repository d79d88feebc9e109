// The renderer context's dust lists: the copy for drawing, removals of
// components and of models (with their parents), and the visibility refresh.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/detail/DFX_DustLists.h"
#include "engine/rendering/particles/detail/DFX_DustTask.h"
#include "tests/kit/ParticleKit.h"

namespace {

// Puts a private renderer context in the global for one test, so the dust functions work on lists
// that start empty.
struct Lists : ::testing::Test {
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_st_RendererContext* context = nullptr;
    void SetUp() override {
        // Zeroed memory stands in for a full context; only the two dust arrays are set up, so
        // tests here must not reach for other parts of it.
        context = static_cast<GDRV_st_RendererContext*>(std::calloc(1, sizeof(GDRV_st_RendererContext)));
        BAS_fn_vInitArray(&context->m_stDustGathered);
        BAS_fn_vInitArray(&context->m_stDustDrawn);
        GDRV_g_pstRenderer = context;
    }
    // The arrays are freed while the context that holds them still exists, then the previous
    // renderer is put back.
    void TearDown() override {
        BAS_fn_vFreeArray(&context->m_stDustGathered);
        BAS_fn_vFreeArray(&context->m_stDustDrawn);
        std::free(context);
        GDRV_g_pstRenderer = saved;
    }
    // A copy of the drawn list in its order, repeats included, so a test can compare it whole.
    std::vector<void*> Drawn() const {
        std::vector<void*> v;
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&context->m_stDustDrawn); ++i)
            v.push_back(*BAS_fn_pGetElement(&context->m_stDustDrawn, i));
        return v;
    }
};

TEST_F(Lists, CopyHandsTheGatheredEntriesOverInOrder) {
    PAR_st_SystemModel* m = particlekit::newModel(4);
    PAR_st_ParticleComponent* a = particlekit::newComponent(m);
    PAR_st_ParticleComponent* b = particlekit::newComponent(m);
    DFX_fn_vRegisterDustRecord(b);
    DFX_fn_vRegisterDustRecord(a);
    DFX_fn_vRegisterDustRecord(b);
    DFX_fn_vCopyDustFX();
    // Copying also empties the gathered list, ready for the next round of registrations.
    EXPECT_EQ(BAS_fn_ulGetCount(&context->m_stDustGathered), 0u);
    // Order of registration is kept and the second b is not merged with the first.
    EXPECT_EQ(Drawn(), (std::vector<void*>{b, a, b}));
    // A component that goes leaves both lists.
    DFX_fn_vRegisterDustRecord(b);
    // At this point b stands twice in the drawn list and once in the gathered one; deleting it has
    // to remove all three.
    PAR_fn_vDeleteParticleComponent(b);
    EXPECT_EQ(Drawn(), (std::vector<void*>{a}));
    EXPECT_EQ(BAS_fn_ulGetCount(&context->m_stDustGathered), 0u);
    PAR_fn_vDeleteParticleComponent(a);
    PAR_fn_vReleaseSystemModel(m);
}

TEST_F(Lists, FreeingAChildModelRemovesItsParentsComponents) {
    PAR_st_SystemModel* parent = particlekit::newModel(4);
    PAR_st_SystemModel* child = particlekit::newModel(4);
    PAR_st_SystemModel* other = particlekit::newModel(4);
    // Only the parent is tied to the child; the other model has no link to it and serves as the
    // control.
    PAR_fn_vSetChildModel(parent, 2, child);
    PAR_st_ParticleComponent* p = particlekit::newComponent(parent);
    PAR_st_ParticleComponent* o = particlekit::newComponent(other);
    DFX_fn_vRegisterDustRecord(p);
    DFX_fn_vRegisterDustRecord(o);
    DFX_fn_vCopyDustFX();
    DFX_fn_vRegisterDustRecord(p);
    // The component p now stands in both lists. Neither it nor its model is the one named here, so
    // it can only be found by way of the child link.
    DFX_fn_vForgetDustModel(child);
    EXPECT_EQ(Drawn(), (std::vector<void*>{o}));
    EXPECT_EQ(BAS_fn_ulGetCount(&context->m_stDustGathered), 0u);
    // Forgetting removed only the list entries; the components still exist and are deleted before
    // their models are released.
    PAR_fn_vDeleteParticleComponent(p);
    PAR_fn_vDeleteParticleComponent(o);
    PAR_fn_vReleaseSystemModel(child);
    PAR_fn_vReleaseSystemModel(parent);
    PAR_fn_vReleaseSystemModel(other);
}

TEST(DustVisibility, SteadySystemsRefreshEveryFewFramesOthersOnlyWhenForced) {
    PAR_st_SystemModel* m = particlekit::newModel(4);
    PAR_st_ParticleComponent* c = particlekit::newComponent(m);
    PAR_cl_ParticleSystemInstance* in = c->m_pstInstance;
    // Without live particles and without a steady rate: only a forced refresh.
    in->m_bVisible = 0;
    PAR_fn_vRefreshSystemVisibility(nullptr, nullptr, in, false);
    EXPECT_EQ(in->m_bVisible, 0);
    EXPECT_EQ(in->m_ucRefreshCountdown, 0);
    PAR_fn_vRefreshSystemVisibility(nullptr, nullptr, in, true);
    EXPECT_EQ(in->m_bVisible, 1);
    // A steady system counts down 1 to 5 frames between refreshes.
    m->m_ulFlags |= PAR_k_FlagSteadyRate;
    // At the largest countdown accepted below, 6, a cycle takes seven calls, one refresh and six
    // steps down, so twenty calls go through more than one.
    for (int i = 0; i < 20; ++i) {
        in->m_bVisible = 0;
        // Read before the call, which changes it: the old value decides whether a refresh is due.
        const uint8_t countdown = in->m_ucRefreshCountdown;
        PAR_fn_vRefreshSystemVisibility(nullptr, nullptr, in, false);
        if (countdown == 0) {
            EXPECT_EQ(in->m_bVisible, 1);
            EXPECT_GE(in->m_ucRefreshCountdown, 1);
            EXPECT_LE(in->m_ucRefreshCountdown, 6);
        } else {
            // One step per call, so 3 becomes 2, and the refresh comes on the call that finds 0.
            EXPECT_EQ(in->m_ucRefreshCountdown, countdown - 1);
        }
    }
    PAR_fn_vDeleteParticleComponent(c);
    PAR_fn_vReleaseSystemModel(m);
}

}  // namespace
