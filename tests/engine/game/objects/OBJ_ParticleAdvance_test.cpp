// An object's particle system runs through the dust step: particles are
// emitted at the object in 0.03 s ticks, move, age and free their slots.
#include <gtest/gtest.h>

#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "tests/kit/ParticleKit.h"

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        // Four slots, 100 per second, living 0.25 s, moving +x at 1 unit per second.
        m_model = particlekit::newModel(4, 100, 0.25f);
        particlekit::setTable(m_model, PAR_k_TableVelocityMin, 1.0f);
        particlekit::setTable(m_model, PAR_k_TableVelocityMax, 1.0f);
        m_model->m_ulShapeKind = 1;   // a box of zero size: particles start at the emitter
        std::fill(std::begin(m_model->m_aafVectors[PAR_k_VectorShapeMin]), std::end(m_model->m_aafVectors[PAR_k_VectorShapeMin]), 0.0f);
        std::fill(std::begin(m_model->m_aafVectors[PAR_k_VectorShapeMax]), std::end(m_model->m_aafVectors[PAR_k_VectorShapeMax]), 0.0f);
        m_object = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(m_object, 0x3);
        OBJ_fn_vAddReference(m_object);
        OBJ_fn_pstMatrix(m_object)->T = {5.0f, 0.0f, 0.0f};
        OBJ_fn_vSetParticleSystemModel(m_object, m_model);
        Instance()->m_bVisible = 1;
        m_saved = TIM_g_pstTimer;
        TIM_g_pstTimer = &m_timer;
    }
    void TearDown() override {
        TIM_g_pstTimer = m_saved;
        OBJ_fn_vReleaseGameObject(m_object, 0);
        EXPECT_EQ(m_model->m_uwRefCount, 1);
        PAR_fn_vReleaseSystemModel(m_model);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    PAR_cl_ParticleSystemInstance* Instance() { return m_object->m_pstExtended->pstParticles->m_pstInstance; }
    void Step(float dt) {
        m_timer.m_fRawFrameDelta = dt;
        m_timer.m_dGameTime += dt;
        OBJ_fn_vStepDustParticles(m_object);
    }
    PAR_st_SystemModel* m_model = nullptr;
    OBJ_cl_GameObject* m_object = nullptr;
    TIM_st_Timer m_timer{};
    TIM_st_Timer* m_saved = nullptr;
};

TEST_F(Particles, EmittedAtTheObjectTheyMoveAgeAndFreeTheirSlots) {
    EXPECT_EQ(Instance()->m_lSlotCount, 4);
    Step(0.02f);   // less than a tick: nothing yet
    EXPECT_EQ(Instance()->m_lLiveCount, 0);
    Step(0.02f);   // the first tick: trunc(0.03 x 100) = 3 (as many as the pool allows)
    ASSERT_EQ(Instance()->m_lLiveCount, 3);
    EXPECT_FLOAT_EQ(Instance()->m_pstSlots[0].m_stPosition[0], 5.0f);
    for (int i = 0; i < 2; ++i) Step(0.03f);
    EXPECT_EQ(Instance()->m_lLiveCount, 4) << "a full pool without replace-oldest drops the spawn";
    const PAR_st_ParticleSlot& first = Instance()->m_pstSlots[0];
    EXPECT_GT(first.m_stPosition[0], 5.0f) << "moved along +x";
    // With the object gone quiet for a second every particle has died and the slots are freed.
    m_model->m_ulRate = 0;
    Instance()->m_ulRate = 0;
    for (int i = 0; i < 20; ++i) Step(0.05f);
    EXPECT_EQ(Instance()->m_lLiveCount, 0);
    EXPECT_EQ(Instance()->m_pstSlots, nullptr);
}

TEST_F(Particles, TheFrameStepIsClampedTo02Seconds) {
    Step(5.0f);   // a long stall counts as 0.2 s: 6 emission ticks
    EXPECT_FLOAT_EQ(Instance()->m_fEmitClock, 0.2f);
    // Only the first tick spawns: the later ones of the call see no time pass.
    EXPECT_EQ(Instance()->m_lLiveCount, 3);
}

TEST_F(Particles, ANewModelRebindsTheInstance) {
    Step(0.05f);
    PAR_st_SystemModel* bigger = particlekit::newModel(16, 0);
    OBJ_fn_vSetParticleSystemModel(m_object, bigger);
    EXPECT_EQ(Instance()->m_pstModel, bigger);
    EXPECT_EQ(Instance()->m_lSlotCount, 16);
    EXPECT_EQ(Instance()->m_lLiveCount, 0);
    Step(1.0f);
    EXPECT_EQ(Instance()->m_lLiveCount, 0) << "rate 0 emits none";
    OBJ_fn_vSetParticleSystemModel(m_object, m_model);
    EXPECT_EQ(bigger->m_uwRefCount, 1);
    PAR_fn_vReleaseSystemModel(bigger);
}

}  // namespace
