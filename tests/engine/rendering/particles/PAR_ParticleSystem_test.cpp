// Particle-system instances: pools, emission in ticks, bursts, level of
// detail and child choice, the emission shapes, the particle advance and the
// draw records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rendering/particles/detail/DFX_ForceFields.h"
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"
#include "engine/rendering/particles/detail/PAR_EmitShapes.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/ParticleKit.h"

namespace {

using particlekit::newComponent;
using particlekit::newModel;

// Owns a model and a component built from it. The destructor deletes the component first, since
// its instance still refers to the model.
struct System {
    PAR_st_SystemModel* model;
    PAR_st_ParticleComponent* component;
    explicit System(PAR_st_SystemModel* m) : model(m), component(newComponent(m)) {}
    ~System() {
        PAR_fn_vDeleteParticleComponent(component);
        PAR_fn_vReleaseSystemModel(model);
    }
    PAR_cl_ParticleSystemInstance* I() const { return component->m_pstInstance; }
    void Update(float time, float step) {
        PAR_fn_vUpdateSystem(I(), 0, &MATH_g_stIdentityMatrix, time, step, false, nullptr, nullptr);
    }
    // Spawns directly, without the rate or the tick clock, and gives each particle the passed time
    // as its birth time. With a rate of 0 in the model, these are the only particles.
    void Emit(int n, float time) {
        for (int i = 0; i < n; ++i) PAR_fn_vEmitParticle(I(), nullptr, &MATH_g_stIdentityMatrix, time, nullptr, 1, 1, 1);
    }
};

// With no slot array at all, both the update and a direct emission must return without touching
// it.
TEST(ParticleInstance, ACountOfZeroAllocatesNothingAndIsIdle) {
    System s(newModel(0, 50));
    s.Update(1.0f, 0.1f);
    s.Emit(3, 1.0f);
    EXPECT_EQ(s.I()->m_pstSlots, nullptr);
    EXPECT_EQ(s.I()->m_lLiveCount, 0);
    EXPECT_TRUE(PAR_fn_bTreeIsIdle(s.I()));
    EXPECT_TRUE(s.I()->m_ulStateFlags & PAR_k_StateIdle);
}

TEST(ParticleInstance, ContinuousEmissionTicksEveryThirdHundredthAndSpawnsByElapsedTime) {
    System s(newModel(64, 100, 10.0f));
    std::vector<int> spawningCalls;
    int32_t first = 0;
    for (int call = 1; call <= 9; ++call) {
        const int32_t before = s.I()->m_lLiveCount;
        s.Update(1.0f + 0.01f * float(call), 0.01f);
        if (s.I()->m_lLiveCount > before) {
            // Only the first amount is kept, because later gaps may be 3 or 4 calls long.
            if (spawningCalls.empty()) first = s.I()->m_lLiveCount - before;
            spawningCalls.push_back(call);
        }
    }
    // Ticks of 0.03 s: the third call is the first to cross one, and no two
    // calls in a row do (the summed clock drifts, so later gaps are 3 or 4).
    ASSERT_GE(spawningCalls.size(), 2u);
    EXPECT_EQ(spawningCalls[0], 3);
    for (size_t i = 1; i < spawningCalls.size(); ++i) EXPECT_GE(spawningCalls[i] - spawningCalls[i - 1], 3);
    EXPECT_EQ(first, 3) << "trunc(0.03 x 100) on the first tick";
}

// The rate is the pool size divided by the mean life: 64 / ((1 + 3) / 2) = 32, replacing the
// model's own rate of 5. In the second case that division would give about 8533, but for so short
// a life 0 is expected.
TEST(ParticleInstance, SteadyRateKeepsThePoolFull) {
    const struct {
        float lifeMin, lifeMax, rate;
    } cases[] = {{1.0f, 3.0f, 32.0f}, {0.005f, 0.01f, 0.0f}};
    for (const auto& c : cases) {
        System s(newModel(64, 5));
        s.model->m_ulFlags |= PAR_k_FlagSteadyRate;
        s.model->m_fLifeMin = c.lifeMin;
        s.model->m_fLifeMax = c.lifeMax;
        s.Update(1.0f, 0.04f);
        EXPECT_FLOAT_EQ(s.I()->m_fEmitRate, c.rate) << c.lifeMin;
    }
}

// Births 5, 2, 7 and 2 fill slots 0 to 3. The fifth particle finds no free slot and takes slot 1,
// the first of the two born at 2; slot 3 stays as it was.
TEST(ParticleInstance, AFullUnorderedPoolReplacesTheOldest) {
    System s(newModel(4, 0, 100.0f));
    s.model->m_ulFlags |= PAR_k_FlagReplaceOldest;
    const float births[4] = {5.0f, 2.0f, 7.0f, 2.0f};
    for (float b : births) s.Emit(1, b);
    s.Emit(1, 9.0f);
    EXPECT_EQ(s.I()->m_lLiveCount, 4);
    EXPECT_EQ(s.I()->m_pstSlots[1].m_fBirthTime, 9.0f) << "the first of the equal oldest";
    EXPECT_EQ(s.I()->m_pstSlots[3].m_fBirthTime, 2.0f);
}

TEST(ParticleInstance, AnOrderedPoolCompactsItsSurvivorsBeforeSpawning) {
    System s(newModel(4, 0, 100.0f));
    s.model->m_ulExtraFlags |= PAR_k_ExtraOrderedPool;
    for (int i = 0; i < 4; ++i) s.Emit(1, float(i));
    // Particles 0 and 2 die.
    for (int i : {0, 2}) {
        // A death made by hand has to change the slot's flags, its bit in the used mask and the
        // live count together, or the pool would disagree with itself.
        s.I()->m_pstSlots[i].m_ucFlags = 0;
        s.I()->m_pulUsedBits[0] &= ~(1u << i);
        --s.I()->m_lLiveCount;
    }
    s.Emit(1, 10.0f);
    EXPECT_EQ(s.I()->m_lLiveCount, 3);
    // The survivors born at 1 and 3 move down to slots 0 and 1 in their old order, and the new
    // particle follows in slot 2. The used bits are therefore 0, 1 and 2, which is 0x7.
    EXPECT_EQ(s.I()->m_pstSlots[0].m_fBirthTime, 1.0f);
    EXPECT_EQ(s.I()->m_pstSlots[1].m_fBirthTime, 3.0f);
    EXPECT_EQ(s.I()->m_pstSlots[2].m_fBirthTime, 10.0f);
    EXPECT_EQ(s.I()->m_pulUsedBits[0], 0x7u);
}

TEST(ParticleInstance, LodAndChildChoiceByDistance) {
    System s(newModel(4));
    const float distances[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
        s.model->m_astLod[i].m_fDistance = distances[i];
        s.model->m_astLod[i].m_ulFlags = i == 1 ? 0u : 1u;
    }
    // The instance stores the squared distance, so 35 is squared here. It lies beyond level 2 at
    // 30 but short of level 3 at 40; level 1 is switched off.
    s.I()->m_fDistanceSq = 35.0f * 35.0f;
    PAR_fn_vSelectLod(s.I());
    EXPECT_EQ(s.I()->m_lLod, 2);

    PAR_st_SystemModel* c0 = newModel(1);
    PAR_st_SystemModel* c1 = newModel(1);
    PAR_fn_vSetChildModel(s.model, 0, c0);
    PAR_fn_vSetChildModel(s.model, 1, c1);
    s.model->m_afChildDistance[0] = 10;
    s.model->m_afChildDistance[1] = 20;
    const struct {
        float d;
        int32_t child;
    } cases[] = {{15, 0}, {25, 1}, {5, 0}};
    // Distance 15 has passed only the first limit and gives child 0, and 25 has passed both and
    // gives child 1. At 5, nearer than either limit, the choice falls back to child 0.
    for (const auto& c : cases) {
        s.I()->m_fDistanceSq = c.d * c.d;
        EXPECT_EQ(PAR_fn_lSelectChildByDistance(s.I()), c.child) << c.d;
    }
    // The test still holds its own reference to each child model besides the one held by the
    // parent's entry, so it has to release them itself.
    PAR_fn_vReleaseSystemModel(c0);
    PAR_fn_vReleaseSystemModel(c1);
}

// In the second case the maximum is below the rate. Unsigned 3 - 5 would wrap to about four
// thousand million, so the burst must fall back to the rate, 5.
TEST(ParticleInstance, BurstsSpawnBetweenRateAndMaximumNeverWrapping) {
    const struct {
        uint32_t rate, max;
        int32_t spawned;
    } cases[] = {{5, 5, 5}, {5, 3, 5}};
    for (const auto& c : cases) {
        System s(newModel(64, c.rate, 100.0f));
        // Set on the instance, which carries its own burst maximum apart from the model's.
        s.I()->m_ulBurstMax = c.max;
        PAR_fn_vEmitBurst(s.I(), &MATH_g_stIdentityMatrix, 1.0f, nullptr);
        EXPECT_EQ(s.I()->m_lLiveCount, c.spawned) << c.rate << "/" << c.max;
    }
    // A damaged rate spawns at most the pool, at once.
    System big(newModel(8, 4000000000u, 100.0f));
    PAR_fn_vEmitBurst(big.I(), &MATH_g_stIdentityMatrix, 1.0f, nullptr);
    // 4000000000 does not fit a signed 32-bit count. The burst is cut to the pool of 8 instead of
    // turning negative or looping that often.
    EXPECT_EQ(big.I()->m_lLiveCount, 8);
}

// ---- Shapes ---------------------------------------------------------------------------

TEST(ParticleShapes, TheBasisAroundTheAxis) {
    // A zero axis has no direction, so it is replaced in the caller's array by (0, 0, 1). For the
    // x axis the basis is b = (0, 1, 0) and p = b x axis = (0, 0, -1).
    float zero[3] = {0, 0, 0}, b[3], p[3];
    PAR_fn_vBuildEmitBasis(zero, b, p);
    EXPECT_EQ(zero[2], 1.0f);
    EXPECT_EQ(b[0], 1.0f);
    float x[3] = {1, 0, 0};
    PAR_fn_vBuildEmitBasis(x, b, p);
    EXPECT_FLOAT_EQ(b[1], 1.0f);
    EXPECT_FLOAT_EQ(p[2], -1.0f);
}

TEST(ParticleShapes, PointsAndDrawsPerShape) {
    System s(newModel(4));
    PAR_cl_ParticleSystemInstance* in = s.I();
    const struct {
        uint32_t kind;
        uint32_t draws;
    } cases[] = {{0, 6}, {1, 6}, {2, 2}, {3, 4}, {7, 6}};
    for (const auto& c : cases) {
        in->m_ulShapeKind = c.kind;
        // Each draw moves a shared counter on, so the difference is the number of draws. A shape
        // that draws more or fewer numbers would shift the random values of whatever is sampled
        // after it.
        const uint32_t before = MATH_g_ulRandomCounter.load();
        float out[3];
        PAR_fn_vSampleEmitPoint(in, out);
        EXPECT_EQ(MATH_g_ulRandomCounter.load() - before, c.draws) << "kind " << c.kind;
    }
    // Box (1, 1, 1): a cube corner.
    in->m_ulShapeKind = 1;
    float out[3];
    PAR_fn_vSampleEmitPoint(in, out);
    for (float f : out) EXPECT_EQ(std::fabs(f), 1.0f);
    // Ring radius 2 about (1, 0, 0): 2 (0, sin a, -cos a).
    in->m_ulShapeKind = 2;
    // Equal radii take the random choice of radius out of the result, leaving only the angle to
    // predict.
    in->m_fRadiusMin = in->m_fRadiusMax = 2.0f;
    in->m_stEmitAxis[0] = 1, in->m_stEmitAxis[1] = 0, in->m_stEmitAxis[2] = 0;
    // Reads the table entry the next sample will use without drawing it. This has to happen before
    // the call, which moves the counter on.
    const uint32_t at = MATH_g_ulRandomCounter.load();
    const float a = MATH_g_afRandom[at % MATH_k_RandomCount] * 6.283f;
    PAR_fn_vSampleEmitPoint(in, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 2.0f * std::sin(a), 1e-5f);
    EXPECT_NEAR(out[2], -2.0f * std::cos(a), 1e-5f);
    // Sphere radius 1: distance 1.
    in->m_ulShapeKind = 3;
    in->m_fRadiusMin = in->m_fRadiusMax = 1.0f;
    PAR_fn_vSampleEmitPoint(in, out);
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 1.0f, 1e-5f);
}

// ---- Advance --------------------------------------------------------------------------

struct Advance : ::testing::Test {
    // Declared before the component, whose initialiser uses it. The rate of 0 leaves the one
    // particle emitted in SetUp alone in the pool.
    PAR_st_SystemModel* model = newModel(4, 0, 10.0f);
    PAR_st_ParticleComponent* component = newComponent(model);
    PAR_st_ParticleSlot* slot = nullptr;
    void SetUp() override {
        PAR_fn_vEmitParticle(I(), nullptr, &MATH_g_stIdentityMatrix, 1.0f, nullptr, 1, 1, 1);
        slot = &I()->m_pstSlots[0];
    }
    void TearDown() override {
        PAR_g_stServices = PAR_k_stDefaultServices;
        // The services and the force-field list are global. Without this reset a later test could
        // read a field that has already been freed.
        DFX_g_ulForceFieldCount = 0;
        PAR_fn_vDeleteParticleComponent(component);
        PAR_fn_vReleaseSystemModel(model);
    }
    PAR_cl_ParticleSystemInstance* I() { return component->m_pstInstance; }
    void Step(float dt) {
        // The advance receives only the slot and the instance, so time, step and matrix must be
        // set in the context first. The time stays at 1.0; only dt moves the particle on.
        PAR_fn_vSetSimContext(I(), &MATH_g_stIdentityMatrix, 1.0f, dt, model, I());
        PAR_fn_vAdvanceParticle(slot, I());
    }
};

// Age gathers the full step while the particle's time moves in ticks of 0.03. After 0.029 no tick
// has passed; 0.002 more crosses the boundary, and the time becomes 0.03, not 0.031.
TEST_F(Advance, OnlyCrossingATickBoundaryAdvances) {
    Step(0.029f);
    EXPECT_EQ(slot->m_fTime, 0.0f) << "0.0 to 0.029: no tick";
    Step(0.002f);
    EXPECT_FLOAT_EQ(slot->m_fTime, 0.03f) << "0.029 to 0.031: one tick";
}

TEST_F(Advance, AStartDelayWaitsAndLosesTheRestOfTheCall) {
    // 0.1 s of delay: three ticks still waiting, the fourth lives.
    slot->m_fTime = -0.1f;
    const float z = slot->m_stPosition[2];
    // Each step crosses one tick, taking the time from -0.1 to -0.07, -0.04 and -0.01. The fourth
    // reaches 0.02 and the particle starts to live.
    for (int i = 0; i < 3; ++i) Step(0.031f);
    EXPECT_LT(slot->m_fTime, 0.0f);
    EXPECT_EQ(slot->m_stPosition[2], z) << "still";
    Step(0.031f);
    EXPECT_GT(slot->m_fTime, 0.0f);
    // One call of four ticks whose first ends in the delay: the other three are lost.
    slot->m_fTime = -0.05f;
    // Puts the particle back at the start of a tick, so that 0.121 s covers exactly four. Only the
    // first counts: -0.05 + 0.03 = -0.02.
    slot->m_fAge = 0.0f;
    Step(0.121f);
    EXPECT_NEAR(slot->m_fTime, -0.02f, 1e-6f);
}

TEST_F(Advance, ALoopingParticleRestartsAtATinyTime) {
    model->m_ulExtraFlags |= PAR_k_ExtraLooping;
    slot->m_fLifetime = 0.05f;
    // Two ticks bring the time to 0.06, past the life of 0.05. The restart is slightly above zero
    // because a time of 0 counts as still being in the delay, and such a particle is not drawn.
    Step(0.061f);
    EXPECT_TRUE(slot->m_ucFlags & PAR_k_SlotLive);
    EXPECT_FLOAT_EQ(slot->m_fTime, 1e-5f);
}

TEST_F(Advance, ForceFieldsPushByKindAndReach) {
    const float at[3] = {0, 0, 5};
    const struct {
        uint32_t kind;
        float axisZ;   // the field matrix's second row
        float outer;
        float expected;   // the push along z: (1 - (5 - 1) / (outer - 1)) x 2 for radial and cone
    } cases[] = {
        {DFX_k_FieldRadial, 1, 9, 1.0f},        // inside, half way
        {DFX_k_FieldRadial, 1, 4, 0.0f},        // beyond the outer radius
        {DFX_k_FieldCone, -1, 9, 0.0f},         // behind its axis
        {DFX_k_FieldCone, 1, 9, 1.0f},          // in front
        {DFX_k_FieldDirectional, 1, 0.5f, 2.0f},  // distance does not matter
        {DFX_k_FieldDirectional, -1, 0.5f, -2.0f},
        {3, 1, 9, 0.0f},                        // an unknown kind pushes nothing
    };
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    DFX_st_ForceField* field = DFX_fn_pstNewDustEmitter();
    DFX_g_apstForceFields[0] = field;
    // The list is filled by hand in place of the gather, so strength and owner matrix must be set
    // below as well.
    DFX_g_ulForceFieldCount = 1;
    for (const auto& c : cases) {
        // The matrix keeps its position at the origin, so the particle stays 5 away in each case
        // and only the axis and the outer radius vary.
        matrix.Y = {0, 0, c.axisZ};
        field->m_ulMode = c.kind;
        field->m_fActiveStart = 1.0f;
        field->m_fActiveEnd = c.outer;
        field->m_fCurrentValue = 2.0f;
        field->m_fEffectParameter2 = 0.5f;
        field->m_pstOwnerMatrix = &matrix;
        float force[3];
        PAR_fn_vSumForces(at, 1.0f, force);
        EXPECT_FLOAT_EQ(force[2], c.expected) << "kind " << c.kind << " axis " << c.axisZ << " outer " << c.outer;
    }
    // A field the gather has not placed yet pushes nothing.
    field->m_ulMode = DFX_k_FieldDirectional;
    // A null owner matrix marks a field without a place. The directional kind is used because it
    // pushes at any distance, so only the missing matrix can explain a zero force.
    field->m_pstOwnerMatrix = nullptr;
    float force[3];
    PAR_fn_vSumForces(at, 1.0f, force);
    EXPECT_EQ(force[2], 0.0f);
    DFX_fn_vFreeDustEmitter(field);
}

TEST_F(Advance, ZeroBouncesDisableCollisionAndAHitSplitsTheVelocity) {
    // Static because a lambda that becomes a plain function pointer cannot capture. It is zeroed
    // at each run, since a static keeps its value when tests are repeated in one process.
    static int casts;
    casts = 0;
    PAR_g_stServices.m_pfnRaycastClosest = [](const MATH_st_Vector*, const MATH_st_Vector*, MATH_st_Vector* hit,
                                              MATH_st_Vector* normal) {
        ++casts;
        *hit = {0, 0, 0};
        *normal = {0, 0, 1};
        return true;
    };
    model->m_ulFlags |= PAR_k_FlagCollisions | PAR_k_FlagStickAtLast;
    model->m_afCollisionResponse[0] = 0.5f;
    model->m_afCollisionResponse[1] = 0.25f;
    // Set by hand, because the particle was emitted in SetUp before the model had its collision
    // flag.
    slot->m_ucFlags |= PAR_k_SlotCollides;
    particlekit::setTable(model, PAR_k_TableVelocityMin, 1.0f, 0.0f, -1.0f);
    particlekit::setTable(model, PAR_k_TableVelocityMax, 1.0f, 0.0f, -1.0f);
    model->m_ulMaxBounces = 0;
    Step(0.031f);
    EXPECT_EQ(casts, 0);
    model->m_ulMaxBounces = 1;
    Step(0.03f);
    ASSERT_EQ(casts, 1);
    // The velocity (1, 0, -1) meets a surface with normal +z. The sideways part becomes 1 x 0.5 =
    // 0.5, and the part into the surface turns round as 1 x 0.25 = 0.25.
    EXPECT_NEAR(slot->m_stVelocity[0], 0.5f, 1e-5f) << "tangential kept by half";
    EXPECT_NEAR(slot->m_stVelocity[2], 0.25f, 1e-5f) << "bounced by a quarter";
    EXPECT_TRUE(slot->m_ucFlags & PAR_k_SlotStuck) << "stuck after the last bounce";
}

TEST_F(Advance, ADeathClearsEveryReferenceToTheSlot) {
    PAR_st_SystemModel* childModel = newModel(4, 0, 10.0f);
    PAR_fn_vSetChildModel(model, 0, childModel);
    // The child entry was added after the component was built, so its instance must be created
    // here before it can be read.
    PAR_fn_vSyncChildren(I());
    PAR_cl_ParticleSystemInstance* child = I()->m_apstChildren[0]->m_pstInstance;
    PAR_fn_vEmitParticle(child, nullptr, &MATH_g_stIdentityMatrix, 1.0f, slot, 1, 1, 1);
    ASSERT_EQ(child->m_pstSlots[0].m_pstParent, slot);
    // Shorter than one tick, so the next step ends the particle. Its slot can then be used again,
    // and a child still pointing there would follow a stranger.
    slot->m_fLifetime = 0.01f;
    Step(0.031f);
    EXPECT_FALSE(slot->m_ucFlags & PAR_k_SlotLive);
    EXPECT_EQ(child->m_pstSlots[0].m_pstParent, nullptr);
    PAR_fn_vReleaseSystemModel(childModel);
}

TEST_F(Advance, OnlyTheFirstOneShotEntryFires) {
    PAR_st_SystemModel* a = newModel(8, 0, 10.0f);
    PAR_st_SystemModel* b = newModel(8, 0, 10.0f);
    PAR_fn_vSetChildModel(model, 0, a);
    PAR_fn_vSetChildModel(model, 1, b);
    for (uint32_t i = 0; i < 2; ++i) {
        model->m_astChildren[i].m_ulFlags = PAR_k_ChildAtThreshold;
        // Both thresholds lie within the first tick, so both entries are due in the same step.
        // Only the order of the entries decides that the first one emits its two particles.
        model->m_astChildren[i].m_fThreshold = 0.001f;
        particlekit::setRate(&model->m_astChildren[i].m_stRateA, 2.0f);
    }
    // Flags and rates were written directly after the setter ran. Clearing the mark makes the
    // entries be counted afresh, before the child instances are built from them.
    model->m_bChildrenCounted = 0;
    PAR_fn_lCountChildEntries(model);
    PAR_fn_vSyncChildren(I());
    Step(0.031f);
    EXPECT_EQ(I()->m_apstChildren[0]->m_pstInstance->m_lLiveCount, 2);
    EXPECT_EQ(I()->m_apstChildren[1]->m_pstInstance->m_lLiveCount, 0);
    PAR_fn_vReleaseSystemModel(a);
    PAR_fn_vReleaseSystemModel(b);
}

TEST_F(Advance, ANegativeChildRateEmitsNothingAndKeepsTheCredit) {
    PAR_st_SystemModel* a = newModel(8, 0, 10.0f);
    PAR_fn_vSetChildModel(model, 0, a);
    particlekit::setRate(&model->m_astChildren[0].m_stRateA, -50.0f);
    // Both rates are negative, so no mix of the two can be positive. One tick at -50 would amount
    // to -1.5 particles, yet the credit of 0.5 must stay as it is.
    particlekit::setRate(&model->m_astChildren[0].m_stRateB, -50.0f);
    PAR_fn_vSyncChildren(I());
    slot->m_afChildCredit[0] = 0.5f;
    Step(0.031f);
    EXPECT_EQ(slot->m_afChildCredit[0], 0.5f);
    EXPECT_EQ(I()->m_apstChildren[0]->m_pstInstance->m_lLiveCount, 0);
    PAR_fn_vReleaseSystemModel(a);
}

// ---- Draw records ---------------------------------------------------------------------

TEST_F(Advance, DrawRecordsOnlyForDrawableParticles) {
    PAR_st_DrawRecord out[16];
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 16), 0) << "time 0: still in its delay";
    Step(0.031f);
    // A quad needs four records, so with room for three nothing is written rather than part of
    // one.
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 3), 0) << "capacity 3";
    slot->m_ucFlags |= PAR_k_SlotInitialising;
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 16), 0) << "being spawned";
    slot->m_ucFlags &= uint8_t(~PAR_k_SlotInitialising);
    slot->m_ulOrientKind = 0x40000u;
    // Making the previous position equal to the current one leaves no direction of motion to turn
    // the quad to.
    std::copy(slot->m_stPosition, slot->m_stPosition + 4, slot->m_stPrevPosition);
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 16), 0) << "motion-facing without motion";
    slot->m_ulOrientKind = 0;
    // Each half of the byte is scaled by 15: the high half gives 15 / 15 = 1 for U, the low half 3
    // / 15 = 0.2 for V.
    slot->m_ucFrame = 0xF3;
    ASSERT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 16), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].fSecondU, 1.0f);
        EXPECT_FLOAT_EQ(out[i].fSecondV, 0.2f);
    }
    model->m_ulExtraFlags |= PAR_k_ExtraSubdivide;
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 16), 16);
    // A subdivided particle takes 16 records. With room for only 15 it falls back to the plain
    // quad of 4.
    EXPECT_EQ(PAR_fn_lWriteParticleQuad(I(), slot, out, 15), 4);
}

TEST_F(Advance, AtlasFramesByAgeAndAPeriodOfZero) {
    model->m_aucAnimParams[0] = model->m_aucAnimParams[1] = 4;
    model->m_aucAnimParams[2] = 16;
    slot->m_fTime = 0.5f;
    slot->m_fLifetime = 1.0f;
    float rect[9];
    PAR_fn_vComputeFrameRect(slot, model, 0.5f, rect);
    // Half of the life over 16 frames is frame 8, which is column 0 and row 2 of the 4 x 4 atlas.
    // U runs from 0 to 0.25, and V from 0.25 to 0.5 because rows count down from V = 1.
    EXPECT_FLOAT_EQ(rect[0], 0.0f);
    EXPECT_FLOAT_EQ(rect[2], 0.25f);
    EXPECT_FLOAT_EQ(rect[1], 0.25f);
    EXPECT_FLOAT_EQ(rect[3], 0.5f);
    // By time with no period: by age instead of dividing by zero.
    model->m_ulFlags |= PAR_k_FlagAnimatedByTime;
    slot->m_fFramePeriod = 0.0f;
    float byTime[9];
    PAR_fn_vComputeFrameRect(slot, model, 0.5f, byTime);
    EXPECT_EQ(byTime[0], rect[0]);
    EXPECT_EQ(byTime[3], rect[3]);
}

}  // namespace
