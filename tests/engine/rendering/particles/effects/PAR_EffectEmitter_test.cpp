// Effect emitters: the generators, emission windows, spawn counts and
// budgets, shape samples and velocities, the packed records and their
// kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Drives effect emitters through spawning, ageing and removal, and reads the results straight from
// their packed record buffers. The fixture reseeds the shared generators, then ties a fresh
// emitter to its parameters; a test adjusts the parameters, calls Begin, and spawns with EmitAt,
// which sets the age and credit by hand so that counts do not depend on a running clock. Records
// are found by index times record size, and that size follows the parameter flags, so the flags
// are set before Begin. The remaining tests check the generators, shape and velocity samples and
// the byte encoding directly.
template <class T> T At(const PAR_st_EffectEmitter* e, uint32_t index, uint32_t offset) {
    T v;
    // Copying bytes lets a field be read at its offset with no demand on alignment; T must have
    // the size of the stored field.
    std::memcpy(&v, static_cast<const uint8_t*>(e->m_pvBuffer) + size_t(index) * PAR_fn_ulEffectRecordBytes(e) + offset,
                sizeof v);
    return v;
}
// T also decides how many bytes are overwritten, so a value of a wider type than the field would
// spill into the next one.
template <class T> void SetAt(PAR_st_EffectEmitter* e, uint32_t index, uint32_t offset, const T& v) {
    std::memcpy(static_cast<uint8_t*>(e->m_pvBuffer) + size_t(index) * PAR_fn_ulEffectRecordBytes(e) + offset, &v,
                sizeof v);
}

class EmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both generators and the box counter are global, so without these resets the samples
        // would depend on which tests ran before.
        MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
        PAR_fn_vResetShapeRandom();
        PAR_g_ulBoxCounter = 0;
        params = PAR_fn_pstNewEffectParticleParams();
        params->m_fLifetime = 10.0f;
        emitter = PAR_fn_pstNewEffectEmitter();
        PAR_fn_vSetEffectParams(emitter, params);
    }
    void TearDown() override { PAR_fn_vDeleteEffectEmitter(emitter); }
    // Started and emitting, as an effect component turns it on.
    void Begin() {
        PAR_fn_vStartEffectEmitter(emitter);
        // A failed ASSERT here leaves only Begin; the calling test goes on.
        ASSERT_TRUE(PAR_fn_bRestartEffectEmitter(emitter));
    }
    // One spawn at this age with this much credit; the particles it made.
    uint32_t EmitAt(float age, float credit) {
        const uint32_t before = emitter->m_uwLiveCount;
        emitter->m_fAge = age;
        // Credit is in seconds and is worth credit times rate particles, rounded down. Tests
        // mostly ask for a half more than they need, such as 0.035 at rate 100 for 3.5, so float
        // rounding cannot lose a particle.
        emitter->m_fEmitCredit = credit;
        PAR_fn_vEmitEffectParticles(emitter);
        return emitter->m_uwLiveCount - before;
    }
    PAR_st_EffectParticleParams* params = nullptr;
    PAR_st_EffectEmitter* emitter = nullptr;
};

TEST(EffectRandom, GeneratorsFollowTheirFormulas) {
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    for (uint32_t expected : {61335u, 60760u, 59709u, 48214u}) EXPECT_EQ(MATH_fn_ulNextRandom17(), expected);
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    // The first draw, 61335, scales to about 0.468 of the range, giving about 2.936.
    EXPECT_FLOAT_EQ(MATH_fn_fRandomRange(2.0f, 4.0f), 2.0f + 2.0f * 61335.0f * 7.629453e-6f);
    // The largest draw (state 131071, after 79474) rounds onto b in float
    // arithmetic; the range stays open there.
    MATH_fn_vSeedRandom17(79474);
    EXPECT_LT(MATH_fn_fRandomRange(-1.0f, 1.0f), 1.0f);
    PAR_fn_vResetShapeRandom();
    float lanes[4];
    PAR_fn_vNextShapeRandom(lanes);
    const float expected[4] = {12119, 30676, 52478, 1756};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(lanes[i], expected[i] / 65535.0f) << i;
}

TEST_F(EmitterTest, WindowsOpenByPeriodAndMoveOneStepAnUpdate) {
    params->m_fRate = 100.0f;
    params->m_uwCapacity = 1000;
    params->m_fPeriod = 3.0f;
    params->m_fWindowLength = 1.0f;
    Begin();
    std::vector<float> spawnedAt;
    // A step of 0.25 is exact in binary, so the ages can be compared for equality. Windows run
    // from 0 to 1, 3 to 4 and 6 to 7 with both ends included, which is why 1, 4 and 7 also spawn.
    for (float age = 0.0f; age <= 7.75f; age += 0.25f)
        if (EmitAt(age, 0.1f)) spawnedAt.push_back(age);
    const std::vector<float> expected = {0, 0.25f, 0.5f, 0.75f, 1, 3, 3.25f, 3.5f, 3.75f, 4, 6, 6.25f, 6.5f, 6.75f, 7};
    EXPECT_EQ(spawnedAt, expected);

    // A period shorter than the window starts the next one a length later.
    PAR_fn_vKillEffectEmitter(emitter);
    // Together with the kill before it and Begin after it, this takes the window back to the
    // start; the loop above had left it at 6 to 7.
    emitter->m_uwFlags &= ~PAR_k_EmitStarted;
    params->m_fPeriod = 0.5f;
    Begin();
    EmitAt(0.0f, 0.1f);
    // The window has moved by its length of 1, not by the period of 0.5, so it is now 1 to 2 and
    // holds age 1.5; 0.1 s at rate 100 gives the 10.
    EXPECT_EQ(EmitAt(1.5f, 0.1f), 10u);
    EXPECT_EQ(emitter->m_fWindowStart, 1.0f);
    EXPECT_EQ(emitter->m_fWindowEnd, 2.0f);

    // However long the frame, the window moves one step.
    PAR_fn_vKillEffectEmitter(emitter);
    emitter->m_uwFlags &= ~PAR_k_EmitStarted;
    params->m_fPeriod = 3.0f;
    Begin();
    // Age 7 lies in the third window, 6 to 7, but the first call only reaches 3 to 4; a second
    // call at the same age is needed to catch up.
    EmitAt(7.0f, 0.1f);
    EXPECT_EQ(emitter->m_fWindowStart, 3.0f);
    EmitAt(7.0f, 0.1f);
    EXPECT_EQ(emitter->m_fWindowStart, 6.0f);
}

TEST_F(EmitterTest, SpawnCountsFollowRateCreditAndRoom) {
    params->m_fRate = 10.0f;
    params->m_uwCapacity = 5;
    Begin();
    EXPECT_EQ(EmitAt(0.0f, 0.25f), 2u);
    // 0.25 s at rate 10 is 2.5 particles; two are made and the remaining half is dropped, not
    // carried over.
    EXPECT_EQ(emitter->m_fEmitCredit, 0.0f);
    // 3 records free, 5 asked.
    EXPECT_EQ(EmitAt(0.0f, 0.5f), 3u);
    EXPECT_EQ(emitter->m_uwLiveCount, 5);
    // A full buffer spawns nothing and keeps the credit.
    EXPECT_EQ(EmitAt(0.0f, 0.5f), 0u);
    // Keeping the credit here differs from the partly filled case above, where the credit for the
    // two particles that found no room is not tested.
    EXPECT_EQ(emitter->m_fEmitCredit, 0.5f);
}

TEST_F(EmitterTest, OneShotSpawnsOneLessThanItsBudgetAndStopsWhenTheyDie) {
    params->m_ucContinuous = 0;
    params->m_uwCapacity = 4;
    params->m_fRate = 100.0f;
    params->m_fLifetime = 0.5f;
    Begin();
    // The peak has to be recorded during the run, because the live count is back to 0 by the end.
    uint32_t most = 0;
    // Sixty frames of 0.05 s make 3 s, well past the life of 0.5 s. At rate 100 one frame is worth
    // 5 particles, so the budget of 4 sets the limit, not the rate.
    for (int frame = 0; frame < 60; ++frame) {
        PAR_fn_vUpdateEffectEmitter(emitter, 0.05f, false, false);
        most = std::max<uint32_t>(most, emitter->m_uwLiveCount);
    }
    EXPECT_EQ(most, 3u);
    EXPECT_EQ(emitter->m_uwLiveCount, 0);
    EXPECT_FALSE(emitter->m_uwFlags & PAR_k_EmitEmitting);
    EXPECT_TRUE(PAR_fn_bEffectEmitterIdle(emitter));
}

TEST_F(EmitterTest, BoxShellUsesTheRealExtentsInTurn) {
    params->m_ucShapeKind = PAR_k_ShapeBox;
    params->m_afShapeExtents[0] = 1.0f, params->m_afShapeExtents[1] = 0.0f, params->m_afShapeExtents[2] = 2.0f;
    params->m_afShapeExtents[3] = 1.0f;
    // The rows are global and derived from the extents, so they must be built after the extents
    // are set. The flat axis 1 is left out and axis 0 fills the spare place, giving 0, 2, 0.
    PAR_fn_vBuildBoxRows(params->m_afShapeExtents);
    EXPECT_EQ(PAR_g_aulBoxRows[0], 0u);
    EXPECT_EQ(PAR_g_aulBoxRows[1], 2u);
    EXPECT_EQ(PAR_g_aulBoxRows[2], 0u);
    MATH_st_Vector p;
    // With the counter reset to 0 in SetUp, the samples take rows 1, 2 and 0 in that order: axis 2
    // first, then axis 0 twice.
    PAR_fn_vSampleEffectPosition(emitter, &p);
    EXPECT_EQ(std::fabs(p.y), 2.0f);   // the third extent, stored as y
    EXPECT_EQ(p.z, 0.0f);              // the flat second extent
    for (int i = 0; i < 2; ++i) {
        PAR_fn_vSampleEffectPosition(emitter, &p);
        EXPECT_EQ(std::fabs(p.x), 1.0f) << i;
        EXPECT_LE(std::fabs(p.y), 2.0f);
    }
}

TEST_F(EmitterTest, ShapesStayWithinTheirExtents) {
    // The first two extents act as the inner and outer radius, 1 and 2; the third is used as the
    // ring's height.
    params->m_afShapeExtents[0] = 1.0f, params->m_afShapeExtents[1] = 2.0f, params->m_afShapeExtents[2] = 3.0f;
    for (uint8_t shape : {PAR_k_ShapeSphere, PAR_k_ShapeHemisphere, PAR_k_ShapeRing}) {
        params->m_ucShapeKind = shape;
        for (int i = 0; i < 200; ++i) {
            MATH_st_Vector p;
            PAR_fn_vSampleEffectPosition(emitter, &p);
            if (shape == PAR_k_ShapeRing) {
                // The ring stands around the y axis, so its radius is measured in x and z only.
                const float r = std::sqrt(p.x * p.x + p.z * p.z);
                EXPECT_GE(r, 1.0f - 1e-4f);
                EXPECT_LE(r, 2.0f + 1e-4f);
                EXPECT_GE(p.y, 0.0f);
                EXPECT_LE(p.y, 3.0f);
            } else {
                const float r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                EXPECT_GE(r, 1.0f - 1e-4f);
                EXPECT_LE(r, 2.0f + 1e-4f);
                if (shape == PAR_k_ShapeHemisphere) {
                    EXPECT_GE(p.y, 0.0f);
                }
            }
        }
    }
}

TEST_F(EmitterTest, ConeOfAngleZeroEmitsAlongTheAxis) {
    params->m_ucShapeKind = PAR_k_ShapeBox;
    params->m_afFourFloats[3] = 3.0f;
    PAR_fn_vStartEffectEmitter(emitter);
    // The cone's axis is the matrix's Y row. It has length 1, so a speed of 3 gives (1.8, 0, 2.4).
    emitter->m_stMatrix.Y = {0.6f, 0.0f, 0.8f};
    MATH_st_Vector v;
    const MATH_st_Vector at{0, 0, 0};
    PAR_fn_vSampleEffectVelocity(emitter, &at, &v);
    EXPECT_FLOAT_EQ(v.x, 1.8f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 2.4f);
    // An open cone keeps the speed and tilts by at most its angle.
    params->m_fRadialSpeed = 0.3f;
    // For this shape m_fRadialSpeed serves as the cone's angle in radians, not as a speed.
    for (int i = 0; i < 50; ++i) {
        PAR_fn_vSampleEffectVelocity(emitter, &at, &v);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 3.0f, 1e-4f);
        // The dot product with the axis, divided by the speed, is the cosine of the tilt, so it
        // may not fall below cos(0.3), about 0.955.
        EXPECT_GE((v.x * 0.6f + v.z * 0.8f) / 3.0f, std::cos(0.3f) - 1e-5f);
    }
}

TEST_F(EmitterTest, LifeCodesAndAges) {
    params->m_fLifetime = 1.0f;
    params->m_fRate = 100.0f;
    Begin();
    // The step must be set before spawning, because a new record starts at minus one step and so
    // reaches age 0 on its first advance.
    emitter->m_fStep = 0.25f;
    EmitAt(0.0f, 0.035f);
    ASSERT_EQ(emitter->m_uwLiveCount, 3);
    // Code 127 is the middle of the range and adds nothing, so the decoded life is exactly the
    // emitter's 1.0.
    EXPECT_EQ(At<uint8_t>(emitter, 0, PAR_k_RecLifeCode), 127);
    EXPECT_EQ(At<float>(emitter, 0, PAR_k_RecAge), -0.25f);
    EXPECT_EQ(PAR_fn_fEffectRecordLife(emitter, static_cast<uint8_t*>(emitter->m_pvBuffer)), 1.0f);
    // Ages -0.25, 0, 0.25, 0.5, 0.75, 1.0: the life is reached but not passed.
    for (int i = 0; i < 5; ++i) PAR_fn_vAdvancePoints64(emitter);
    EXPECT_EQ(emitter->m_uwLiveCount, 3);
    EXPECT_EQ(At<float>(emitter, 0, PAR_k_RecAge), 1.0f);
    // The sixth advance brings the age to 1.25, and only now is the life exceeded.
    PAR_fn_vAdvancePoints64(emitter);
    EXPECT_EQ(emitter->m_uwLiveCount, 0);

    // A life shorter than the first step ends on the first advance.
    EmitAt(0.0f, 0.015f);
    emitter->m_fStep = 1.5f;
    // The record was spawned at -0.25; starting it from 0 makes the single advance end at 1.5,
    // past the life of 1.
    SetAt(emitter, 0, PAR_k_RecAge, 0.0f);
    PAR_fn_vAdvancePoints64(emitter);
    EXPECT_EQ(emitter->m_uwLiveCount, 0);
}

TEST_F(EmitterTest, TheDeadLeaveAndTheRestKeepTheirOrder) {
    params->m_fRate = 100.0f;
    params->m_ulFlagsA = 0;   // 80-byte records
    Begin();
    EmitAt(0.0f, 0.035f);
    ASSERT_EQ(emitter->m_uwLiveCount, 3);
    ASSERT_EQ(PAR_fn_ulEffectRecordBytes(emitter), 80u);
    for (uint32_t i = 0; i < 3; ++i) {
        SetAt(emitter, i, 0, MATH_st_Vector{float(i), 0, 0});
        SetAt(emitter, i, PAR_k_RecVelocity, MATH_st_Vector{0, 0, 0});
        // Only the middle record passes its life of 10, at 9.9 + 0.5 = 10.4. With no velocity, x
        // keeps each record's old index and shows which ones stayed.
        SetAt(emitter, i, PAR_k_RecAge, i == 1 ? 9.9f : 0.0f);
        SetAt<uint16_t>(emitter, i, PAR_k_RecSecondSize80, uint16_t(100 + i));
    }
    emitter->m_fStep = 0.5f;
    PAR_fn_vAdvancePoints80(emitter);
    ASSERT_EQ(emitter->m_uwLiveCount, 2);
    EXPECT_EQ(At<MATH_st_Vector>(emitter, 0, 0).x, 0.0f);
    EXPECT_EQ(At<MATH_st_Vector>(emitter, 1, 0).x, 2.0f);
    EXPECT_EQ(At<uint16_t>(emitter, 1, PAR_k_RecSecondSize80), 102);   // the whole record moved
}

TEST_F(EmitterTest, ColourAndSizeKeysFillAsTheCountSays) {
    params->m_fRate = 100.0f;
    // The parameters are indexed by component and then key, while a record stores four bytes for
    // each key; hence the stride of 4 in the check below.
    for (uint32_t k = 0; k < 4; ++k) params->m_aafColourKeys[0][k] = (k + 1) * 0.2f;   // red 51, 102, 153, 204
    Begin();
    // One key fills all four places, two keys use the first and the last, and three repeat the
    // second key in the third place.
    const struct { uint8_t count; uint8_t reds[4]; } cases[] = {
        {1, {51, 51, 51, 51}}, {2, {51, 51, 51, 204}}, {3, {51, 102, 102, 204}}, {4, {51, 102, 153, 204}}};
    for (const auto& c : cases) {
        params->m_ucColourKeyCount = c.count;
        PAR_fn_vKillEffectEmitter(emitter);
        // Set after the kill, so that whatever budget the kill leaves behind cannot stop the next
        // spawn.
        emitter->m_uwBudget = 100;
        EmitAt(0.0f, 0.015f);
        ASSERT_EQ(emitter->m_uwLiveCount, 1);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(At<uint8_t>(emitter, 0, PAR_k_RecColourKeys + 4 * k), c.reds[k]) << int(c.count) << " " << k;
        EXPECT_EQ(At<uint8_t>(emitter, 0, PAR_k_RecColourKeys + 1), 255);   // green base 1
        EXPECT_EQ(At<uint16_t>(emitter, 0, PAR_k_RecSizeKeys), 327);        // size 1.0, range 0
    }
}

TEST_F(EmitterTest, SpinAnglesStayWithinOneTurn) {
    params->m_ulFlagsB = PAR_k_FlagBOrientedQuads;
    params->m_ucRenderKind = PAR_k_RenderOrientedQuads;
    params->m_ulFlagsA = PAR_k_FlagARandomSpin;
    for (float& b : params->m_afThirdBases) b = 40.0f;
    params->m_fRate = 100.0f;
    params->m_fLifetime = 100.0f;
    Begin();
    EmitAt(0.0f, 0.055f);
    ASSERT_EQ(emitter->m_uwLiveCount, 5);
    emitter->m_fStep = 0.1f;
    // The steps add up to 20 s against a life of 100 s, so all five particles are still there to
    // be checked on the last pass.
    for (int i = 0; i < 200; ++i) {
        PAR_fn_vAdvanceQuads96(emitter);
        PAR_fn_vAdvanceSpinStill(emitter);
        for (uint32_t k = 0; k < emitter->m_uwLiveCount; ++k) {
            // The angle may have either sign; its size must stay below 2 pi after each pair of
            // advances.
            const float a = At<float>(emitter, k, PAR_k_RecSpinAngle);
            ASSERT_LT(std::fabs(a), 6.2831855f) << i;
        }
    }
}

TEST_F(EmitterTest, CapacityAndSuspension) {
    params->m_uwCapacity = 8;
    Begin();
    EXPECT_EQ(emitter->m_ulBufferBytes, 8u * 64u);
    PAR_fn_vSuspendEffectEmitter(emitter);
    // Suspending gives up the buffer and notes in a flag that the emitter was emitting; resuming
    // brings back both the buffer and the emitting state.
    EXPECT_EQ(emitter->m_pvBuffer, nullptr);
    EXPECT_TRUE(emitter->m_uwFlags & PAR_k_EmitKeptEmitting);
    PAR_fn_vResumeEffectEmitter(emitter);
    EXPECT_NE(emitter->m_pvBuffer, nullptr);
    EXPECT_TRUE(emitter->m_uwFlags & PAR_k_EmitEmitting);
    PAR_fn_vSetEffectCapacity(emitter, 20);
    EXPECT_EQ(emitter->m_uwCapacity, 20);
    EXPECT_EQ(emitter->m_ulBufferBytes, 20u * 64u);
    EXPECT_TRUE(emitter->m_uwFlags & PAR_k_EmitOverridden);
    // Alpha is held at 1 from above and the size scale at 0 from below.
    PAR_fn_vSetEffectAlpha(emitter, 3.0f);
    EXPECT_EQ(emitter->m_fAlpha, 1.0f);
    PAR_fn_vSetEffectSizeScale(emitter, -2.0f);
    EXPECT_EQ(emitter->m_fSizeScale, 0.0f);
}

TEST(EffectCodes, EncodeRoundsHalvesAwayAndSaturates) {
    // The code is 127 + 127 * value / range. For 15 of 30 the offset 63.5 rounds to 64, giving
    // 191, and -15 gives 63. The full range ends at 254, so 255 appears only when a value lies
    // beyond it.
    const struct { float value, range; int32_t code; } cases[] = {
        {0.0f, 30.0f, 127}, {30.0f, 30.0f, 254}, {-30.0f, 30.0f, 0}, {15.0f, 30.0f, 191}, {-15.0f, 30.0f, 63},
        {100.0f, 30.0f, 255}, {-100.0f, 30.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(PAR_fn_lEncodeCode(c.value, c.range), c.code) << c.value;
}

}  // namespace
