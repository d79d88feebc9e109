// The particle natives of the current object: a burst of its particle system
// at the object's matrix, scaled by the level of detail the forced refresh
// selects, and nothing for an object without a particle system.
#include <gtest/gtest.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"
#include "engine/objects/record/OBJ_Record.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ParticleKit.h"

namespace {

constexpr uint16_t kEmitBurst = 0x4B6;

class ParticleNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        model = particlekit::newModel(64, 5);   // bursts of exactly 5
        component = particlekit::newComponent(model);
        matrix = MATH_g_stIdentityMatrix;
        matrix.T = {3.0f, -2.0f, 1.0f};
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Particles;
        object.m_pvTransform = &matrix;
        object.m_pstExtended = &extended;
        extended.pstParticles = component;
        e->m_pstCurrentObject = &object;
        PAR_g_poBurstingObject = nullptr;
    }
    void TearDown() override {
        PAR_fn_vDeleteParticleComponent(component);
        PAR_fn_vReleaseSystemModel(model);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        PAR_g_poBurstingObject = nullptr;
    }
    PAR_cl_ParticleSystemInstance* system() const { return component->m_pstInstance; }

    AI_st_Engine* e = nullptr;
    PAR_st_SystemModel* model = nullptr;
    PAR_st_ParticleComponent* component = nullptr;
    MATH_st_Matrix matrix{};
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
};

TEST_F(ParticleNativesTest, BurstSpawnsAtTheObjectsMatrixAndIsCounted) {
    // A point emitter: every particle starts at the emission point.
    for (int k = 0; k < 4; ++k) system()->m_stShapeMin[k] = system()->m_stShapeMax[k] = 0.0f;
    system()->m_fRadiusMin = system()->m_fRadiusMax = 0.0f;
    const uint32_t bursts = PAR_g_ulBurstCount.load();
    EXPECT_EQ(nativekit::Call(kEmitBurst), 0u);
    EXPECT_EQ(system()->m_lLiveCount, 5);
    EXPECT_EQ(PAR_g_ulBurstCount.load(), bursts + 1);
    EXPECT_EQ(PAR_g_poBurstingObject.load(), &object);
    for (int32_t s = 0; s < system()->m_lSlotCount; ++s) {
        const PAR_st_ParticleSlot& slot = system()->m_pstSlots[s];
        if (!(slot.m_ucFlags & PAR_k_SlotLive)) continue;
        EXPECT_NEAR(slot.m_stPosition[0], 3.0f, 1e-4f);
        EXPECT_NEAR(slot.m_stPosition[1], -2.0f, 1e-4f);
    }
}

TEST_F(ParticleNativesTest, BurstTakesTheLevelOfDetailOfTheForcedRefresh) {
    // The refresh selects the LOD from the distance at once, even on a frame
    // the system's countdown would skip.
    model->m_astLod[0] = {1u, 0.0f, 0.4f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    system()->m_ucRefreshCountdown = 3;
    system()->m_lLod = -1;
    nativekit::Call(kEmitBurst);
    EXPECT_EQ(system()->m_lLod, 0);
    EXPECT_EQ(system()->m_lLiveCount, 2);   // trunc(5 x 0.4)
}

TEST_F(ParticleNativesTest, WithoutAParticleSystemNothingHappens) {
    struct Case {
        const char* what;
        bool current;
        OBJ_fl_Identity identity;
        bool component;
    } cases[] = {
        {"no current object", false, OBJ_k_Id_Extended | OBJ_k_Id_Particles, true},
        {"no particle identity", true, OBJ_k_Id_Extended, true},
        {"no extension", true, OBJ_k_Id_Particles, true},
        {"no component", true, OBJ_k_Id_Extended | OBJ_k_Id_Particles, false},
    };
    const uint32_t bursts = PAR_g_ulBurstCount.load();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        e->m_pstCurrentObject = k.current ? &object : nullptr;
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | k.identity;
        object.m_pstExtended = (k.identity & OBJ_k_Id_Extended) ? &extended : nullptr;
        extended.pstParticles = k.component ? component : nullptr;
        EXPECT_EQ(nativekit::Call(kEmitBurst), 0u);
        EXPECT_EQ(system()->m_lLiveCount, 0);
        EXPECT_EQ(PAR_g_ulBurstCount.load(), bursts);
        EXPECT_EQ(PAR_g_poBurstingObject.load(), nullptr);
    }
    extended.pstParticles = component;
}

}  // namespace
