// An object's particle component runs: particles are emitted at the object,
// move, age and free their slots.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"
#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"
#include "engine/MEMory/MEM_Testing.h"
#include "engine/base/TIM_Timer.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_Sequence.h"

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_model = PAR_fn_pstNewSystemModel(4);
        m_model->m_fEmissionRate = 10.0f;   // one particle each 0.1 s
        m_model->m_fLifetime = 0.25f;
        m_model->m_stVelocity = {1.0f, 0.0f, 0.0f};
        m_model->m_stAcceleration = {0.0f, 0.0f, -10.0f};
        ++m_model->m_uwReferenceCount;      // the test's own
        m_object = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(m_object, 0x3);
        OBJ_fn_vAddReference(m_object);
        OBJ_fn_pstMatrix(m_object)->T = {5.0f, 0.0f, 0.0f};
        OBJ_fn_vSetParticleSystemModel(m_object, m_model);
    }
    void TearDown() override {
        OBJ_fn_vReleaseGameObject(m_object, 0);
        EXPECT_EQ(m_model->m_uwReferenceCount, 1);
        PAR_fn_vReleaseSystemModel(m_model);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    PAR_cl_ParticleSystemInstance* Instance() { return m_object->m_pstExtended->pstParticles->m_poInstance; }
    void Advance(float step) {
        PAR_fn_vAdvanceSystemInstance(Instance(), static_cast<MATH_st_Matrix*>(m_object->m_pvTransform), step, 0.0f);
    }
    const PAR_st_Particle* Living(uint32_t n) {
        for (uint16_t i = 0; i < Instance()->m_uwSlotCount; ++i)
            if (Instance()->m_pstSlots[i].fAge >= 0.0f && n-- == 0) return &Instance()->m_pstSlots[i];
        return nullptr;
    }
    PAR_st_SystemModel* m_model = nullptr;
    OBJ_cl_GameObject* m_object = nullptr;
};

TEST_F(Particles, TheInstanceHasASlotPerParticleAndStartsEmpty) {
    ASSERT_NE(Instance(), nullptr);
    EXPECT_EQ(Instance()->m_uwSlotCount, 4);
    EXPECT_EQ(Instance()->m_uwLiveCount, 0);
}

TEST_F(Particles, EmittedAtTheObjectTheyMoveAndAge) {
    Advance(0.05f);   // half a particle owed
    EXPECT_EQ(Instance()->m_uwLiveCount, 0);
    Advance(0.05f);
    ASSERT_EQ(Instance()->m_uwLiveCount, 1);
    EXPECT_FLOAT_EQ(Living(0)->stPosition.x, 5.0f);

    // The object moves on; the particle keeps its own way.
    OBJ_fn_pstMatrix(m_object)->T = {0.0f, 0.0f, 0.0f};
    Advance(0.1f);
    ASSERT_EQ(Instance()->m_uwLiveCount, 2);
    const PAR_st_Particle* first = Living(0);
    EXPECT_NEAR(first->stPosition.x, 5.1f, 1e-5f);
    EXPECT_NEAR(first->stVelocity.z, -1.0f, 1e-5f);
    EXPECT_LT(first->stPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(Living(1)->stPosition.x, 0.0f);

    // Past its lifetime (0.25 s) the first frees its slot, which the next
    // emission takes: three live, none older than the lifetime.
    Advance(0.1f);
    Advance(0.1f);
    EXPECT_EQ(Instance()->m_uwLiveCount, 3);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_LT(Living(i)->fAge, 0.25f);
    EXPECT_FLOAT_EQ(Living(0)->stPosition.x, 0.0f);   // the first slot, given to a new one
}

TEST_F(Particles, AFullSystemEmitsNoMoreAndTheEmitterTurnsTheVelocity) {
    m_model->m_fLifetime = 100.0f;
    MATH_st_Matrix* m = OBJ_fn_pstMatrix(m_object);
    m->X = {0.0f, 1.0f, 0.0f};
    m->Y = {-1.0f, 0.0f, 0.0f};
    Advance(1.0f);   // ten owed, four slots
    EXPECT_EQ(Instance()->m_uwLiveCount, 4);
    EXPECT_NEAR(Living(0)->stVelocity.y, 1.0f, 1e-6f);
    EXPECT_NEAR(Living(0)->stVelocity.x, 0.0f, 1e-6f);
    Advance(0.0f);   // no time, no change
    EXPECT_EQ(Instance()->m_uwLiveCount, 4);
}

TEST_F(Particles, ANewModelRebuildsTheSlots) {
    Advance(0.3f);
    PAR_st_SystemModel* bigger = PAR_fn_pstNewSystemModel(16);
    ++bigger->m_uwReferenceCount;
    OBJ_fn_vSetParticleSystemModel(m_object, bigger);
    EXPECT_EQ(Instance()->m_uwSlotCount, 16);
    EXPECT_EQ(Instance()->m_uwLiveCount, 0);
    Advance(1.0f);   // the new model emits none
    EXPECT_EQ(Instance()->m_uwLiveCount, 0);
    OBJ_fn_vSetParticleSystemModel(m_object, m_model);
    PAR_fn_vReleaseSystemModel(bigger);
}

TEST_F(Particles, TheFrameStepAdvancesByTheClampedFrameTime) {
    TIM_st_Timer timer{};
    timer.m_fRawFrameDelta = 5.0f;   // a long stall counts as 0.2 s
    TIM_st_Timer* saved = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    OBJ_fn_vStepDustParticles(m_object);
    TIM_g_pstTimer = saved;
    EXPECT_EQ(Instance()->m_uwLiveCount, 2);
    EXPECT_FLOAT_EQ(Instance()->m_fTime, 0.2f);
}

}  // namespace
