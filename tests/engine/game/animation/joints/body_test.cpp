// The body look-at controller: springs and soft limits, the turns shared
// between hips, spine and neck, their distribution along the chain, and
// whole frames through the pose workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/joints/detail/JOC_BodyLookAt.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "tests/engine/game/animation/joints/JocChainKit.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"

namespace bodytest {
namespace {

constexpr float kPi = 3.14159265f;

MATH_st_Vector Facing(float angle) { return {-std::sin(angle), std::cos(angle), 0.0f}; }

// The angle about Z of a matrix's Y row (its facing), 0 for (0, 1, 0).
float FacingAngle(const MATH_st_Matrix& m) { return std::atan2(-m.Y.x, m.Y.y); }

using jocrig::Finite;
using Rig = jocrig::ChainRig;

// The timer's frame time is what the controller steps its springs by.
class BodyLookAtTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = TIM_g_pstTimer;
        std::memset(static_cast<void*>(&timer_), 0, sizeof timer_);
        timer_.m_fFrameDelta = 1.0f / 30.0f;
        TIM_g_pstTimer = &timer_;
    }
    void TearDown() override { TIM_g_pstTimer = saved_; }
    TIM_st_Timer timer_;
    TIM_st_Timer* saved_ = nullptr;
};

// ---- Springs and limits ----------------------------------------------------------------
TEST(BodyLookAtMath, SaturateAndSoftLimit) {
    struct Case {
        float a, knee, max, expected;
    } cases[] = {
        {0.5f, 1.0f, 2.0f, 0.5f},                       // below the knee: unchanged
        {-1.0f, 1.0f, 2.0f, -1.0f},                      // at the knee
        {1.5707964f, 1.2566371f, 1.5707964f, 1.4137167f},  // half the range beyond the knee
        {-1.5707964f, 1.2566371f, 1.5707964f, -1.4137167f},
        {100.0f, 1.0f, 2.0f, 1.99f},                // approaches max, never reaches it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_NEAR(JOC_fn_fSoftLimit(c.a, c.knee, c.max), c.expected, 1e-5f);
        EXPECT_LT(std::fabs(JOC_fn_fSoftLimit(c.a, c.knee, c.max)), c.max);
    }
    EXPECT_EQ(JOC_fn_fSaturate(0.0f, 1.0f), 0.0f);
    EXPECT_NEAR(JOC_fn_fSaturate(1.0f, 1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(JOC_fn_fSaturate(-3.0f, 1.0f), -0.75f, 1e-6f);
}

TEST(BodyLookAtMath, SpringStepsAndSettles) {
    // dt 0 steps as 0.000001: finite, and barely moving.
    JOC_st_Spring s{0.0f, 0.0f, 30.0f, 2.0f * std::sqrt(30.0f)};
    JOC_fn_vStepSpring(&s, 1.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(s.m_fX) && std::isfinite(s.m_fV));
    EXPECT_LT(std::fabs(s.m_fX), 1e-9f);

    // A stiffness beyond 1 / dt² is limited: one step lands on the target.
    JOC_st_Spring stiff{0.0f, 0.0f, 1e9f, 0.0f};
    JOC_fn_vStepSpring(&stiff, 2.0f, 0.1f);
    EXPECT_NEAR(stiff.m_fX, 2.0f, 1e-5f);
    EXPECT_NEAR(stiff.m_fV, 20.0f, 1e-3f);

    // Critically damped: settles on the target without running away.
    JOC_st_Spring c{0.0f, 0.0f, 60.0f, 2.0f * std::sqrt(60.0f)};
    float peak = 0.0f;
    for (int i = 0; i < 300; ++i) {
        JOC_fn_vStepSpring(&c, 1.0f, 1.0f / 30.0f);
        peak = std::max(peak, c.m_fX);
    }
    EXPECT_NEAR(c.m_fX, 1.0f, 1e-4f);
    EXPECT_LT(peak, 1.05f);
}

// ---- The turns -----------------------------------------------------------------------------
TEST(BodyLookAtMath, TurnsSettleOnTheWantedShares) {
    struct Case {
        float target;                 // radians to the left of the aligned bones
        float hips, spine, neck;      // outputs once the springs have settled
        float springHips, springSpine, springNeck;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.35f, 0.35f, 1.0f, 0.35f, 0.35f, 1.0f},
        {-1.0f, -0.35f, -0.35f, -1.0f, -0.35f, -0.35f, -1.0f},
        // The hips are bounded at pi / 4 and the soft limits keep them below
        // it, and the neck less than a quarter turn beyond the chest.
        {3.0f, 0.766f, 1.410f, 2.823f, 0.785f, 1.429f, 3.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        JOC_cl_BodyLookAt c(0, 1, 2);
        const MATH_st_Vector F = Facing(0.0f), T = Facing(k.target);
        float h = 0, s = 0, n = 0;
        for (int i = 0; i < 600; ++i) JOC_fn_vBodyLookAtTurns(&c, &F, &F, &F, &T, 1.0f / 30.0f, &h, &s, &n);
        EXPECT_NEAR(h, k.hips, 2e-3f);
        EXPECT_NEAR(s, k.spine, 2e-3f);
        EXPECT_NEAR(n, k.neck, 2e-3f);
        EXPECT_NEAR(c.m_stHipsSpring.m_fX, k.springHips, 2e-3f);
        EXPECT_NEAR(c.m_stSpineSpring.m_fX, k.springSpine, 2e-3f);
        EXPECT_NEAR(c.m_stNeckSpring.m_fX, k.springNeck, 2e-3f);
        EXPECT_NEAR(c.m_stLimitSpring.m_fX, kPi / 4.0f, 1e-5f);
    }
}

TEST(BodyLookAtMath, DefaultsAndWeightFlag) {
    JOC_cl_BodyLookAt c(3, 5, 7);
    EXPECT_EQ(c.m_fHipsShare, 0.35f);
    EXPECT_EQ(c.m_fSpineShare, 0.35f);
    EXPECT_EQ(c.m_fNeckShare, 1.0f);
    EXPECT_EQ(c.m_fHipsMaxYaw, 0.7853982f);
    EXPECT_EQ(c.m_stLimitSpring.m_fX, 0.7853982f);
    EXPECT_EQ(c.m_ucFlags, JOC_k_CtlEnabled);

    struct Case {
        float target, time;
        bool enabled;
    } cases[] = {{0.0f, 0.0f, false}, {0.5f, 0.0f, true}, {1.0f, 0.5f, true}};
    for (const Case& k : cases) {
        c.SetWeight(k.target, k.time);
        c.UpdateWeight(nullptr, 0.1f);
        EXPECT_EQ((c.m_ucFlags & JOC_k_CtlEnabled) != 0, k.enabled) << k.target;
    }
}

// ---- Distribution along the chain ------------------------------------------------------------
TEST(BodyLookAtMath, DistributeGradesTheIntermediateBones) {
    // hips 0, spine 1, one bone between spine and neck, neck 3.
    Rig rig({0xFF, 0, 1, 2});
    rig.Bind();
    for (uint8_t b = 0; b < 4; ++b) JOC_fn_vMarkBoneUsed(rig.w.get(), b);
    JOC_fn_vLoadPoseWorkspace(rig.w.get());
    JOC_fn_vDistributeYaw(rig.w.get(), 3, 1, 0.6f, 0.3f);
    EXPECT_NEAR(FacingAngle(rig.w->m_astModel[3]), 0.6f, 1e-5f);
    EXPECT_NEAR(FacingAngle(rig.w->m_astModel[2]), 0.5f, 1e-5f);
    EXPECT_NEAR(FacingAngle(rig.w->m_astModel[1]), 0.0f, 1e-6f);   // the next call turns it
    EXPECT_EQ(rig.w->m_aucFlags[3] & JOC_k_WroteRotation, JOC_k_WroteRotation);
    EXPECT_EQ(rig.w->m_aucFlags[2] & JOC_k_WroteRotation, JOC_k_WroteRotation);
    EXPECT_EQ(rig.w->m_aucFlags[1] & JOC_k_BoneModified, 0);

    // A stop bone that is not an ancestor turns nothing.
    Rig apart({0xFF, 0xFF, 1});
    apart.Bind();
    for (uint8_t b = 0; b < 3; ++b) JOC_fn_vMarkBoneUsed(apart.w.get(), b);
    JOC_fn_vLoadPoseWorkspace(apart.w.get());
    JOC_fn_vDistributeYaw(apart.w.get(), 2, 0, 0.6f, 0.3f);
    for (uint8_t b = 0; b < 3; ++b) EXPECT_EQ(apart.w->m_aucFlags[b] & JOC_k_BoneModified, 0) << int(b);
}

// ---- Whole frames --------------------------------------------------------------------------------
TEST_F(BodyLookAtTest, TurnsTheChainTowardTheLookDirection) {
    // root 0, hips 1, spine 2, between 3, neck 4, head 5 below the neck.
    Rig rig({0xFF, 0, 1, 2, 3, 4});
    rig.world.T = {10.0f, 0.0f, 0.0f};   // the look direction is a direction: the position does not count
    JOC_cl_BodyLookAt c(1, 2, 4);
    c.m_stLookDirection = {-std::sin(1.0f) * 3.0f, std::cos(1.0f) * 3.0f, 5.0f};   // length and height do not count
    for (int i = 0; i < 300; ++i) {
        for (size_t b = 0; b < rig.bones.size(); ++b) {   // the animation's pose, every frame
            rig.bones[b] = MATH_g_stIdentityMatrix;
            rig.bones[b].T = {0.0f, 0.0f, static_cast<float>(b)};
        }
        rig.Frame(&c);
    }
    EXPECT_NEAR(FacingAngle(rig.bones[1]), 0.35f, 2e-3f);
    EXPECT_NEAR(FacingAngle(rig.bones[2]), 0.35f, 2e-3f);
    EXPECT_NEAR(FacingAngle(rig.bones[3]), 1.0f - 0.65f / 3.0f, 2e-3f);   // graded between neck and spine
    EXPECT_NEAR(FacingAngle(rig.bones[4]), 1.0f, 2e-3f);
    EXPECT_NEAR(FacingAngle(rig.bones[5]), 1.0f, 2e-3f);   // the head follows the neck
    EXPECT_NEAR(FacingAngle(rig.bones[0]), 0.0f, 1e-6f);   // nothing above the hips turns
    // Turns are about the vertical: every bone keeps its place on the axis.
    for (size_t b = 0; b < rig.bones.size(); ++b) {
        EXPECT_NEAR(rig.bones[b].T.z, static_cast<float>(b), 1e-5f) << b;
        EXPECT_NEAR(rig.bones[b].Z.z, 1.0f, 1e-5f) << b;
    }
}

TEST_F(BodyLookAtTest, DegenerateInputsLeaveTheAnimatedPose) {
    struct Case {
        const char* name;
        MATH_st_Vector look;
        bool verticalNeck;   // the neck's Y axis points straight up
        float dt;
    } cases[] = {
        {"look straight up", {0.0f, 0.0f, 1.0f}, false, 1.0f / 30.0f},
        {"no look direction", {0.0f, 0.0f, 0.0f}, false, 1.0f / 30.0f},
        {"NaN look direction", {NAN, 0.0f, 0.0f}, false, 1.0f / 30.0f},
        {"neck facing up", {1.0f, 0.0f, 0.0f}, true, 1.0f / 30.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        timer_.m_fFrameDelta = k.dt;
        Rig rig({0xFF, 0, 1});
        if (k.verticalNeck) {
            rig.bones[2].Y = {0.0f, 0.0f, 1.0f};
            rig.bones[2].Z = {0.0f, -1.0f, 0.0f};
        }
        const std::vector<MATH_st_Matrix> before = rig.bones;
        JOC_cl_BodyLookAt c(0, 1, 2);
        c.m_stLookDirection = k.look;
        rig.Frame(&c);
        for (size_t b = 0; b < rig.bones.size(); ++b) {
            EXPECT_TRUE(Finite(rig.bones[b])) << b;
            EXPECT_EQ(std::memcmp(&rig.bones[b], &before[b], sizeof(MATH_st_Matrix)), 0) << b;
        }
        EXPECT_EQ(c.m_stHipsSpring.m_fX, 0.0f);   // the springs wait for a usable frame
        EXPECT_EQ(c.m_stNeckSpring.m_fV, 0.0f);
    }
}

TEST_F(BodyLookAtTest, ZeroFrameTimeAndBrokenChainsStayFinite) {
    // A frame time of 0 steps the springs by 0.000001.
    timer_.m_fFrameDelta = 0.0f;
    Rig rig({0xFF, 0, 1});
    JOC_cl_BodyLookAt c(0, 1, 2);
    c.m_stLookDirection = Facing(3.0f);
    for (int i = 0; i < 3; ++i) rig.Frame(&c);
    for (const MATH_st_Matrix& m : rig.bones) EXPECT_TRUE(Finite(m));
    EXPECT_TRUE(std::isfinite(c.m_stNeckSpring.m_fV));

    // Levels that do not form one chain, or bones past the skeleton, turn nothing.
    struct Case {
        uint8_t hips, spine, neck;
    } cases[] = {{2, 1, 0}, {0, 1, 9}, {0, 255, 2}};
    for (const Case& k : cases) {
        timer_.m_fFrameDelta = 1.0f / 30.0f;
        Rig broken({0xFF, 0, 1});
        const std::vector<MATH_st_Matrix> before = broken.bones;
        JOC_cl_BodyLookAt d(k.hips, k.spine, k.neck);
        d.m_stLookDirection = Facing(1.0f);
        broken.Frame(&d);
        for (size_t b = 0; b < broken.bones.size(); ++b)
            EXPECT_EQ(std::memcmp(&broken.bones[b], &before[b], sizeof(MATH_st_Matrix)), 0)
                << int(k.hips) << int(k.spine) << int(k.neck) << " bone " << b;
    }
}


// ---- Through the natives and the set's update ------------------------------------------------
class BodyNatives : public jocrig::JointTest {
protected:
    void SetUp() override {
        JointTest::SetUp();
        saved_ = TIM_g_pstTimer;
        std::memset(static_cast<void*>(&timer_), 0, sizeof timer_);
        timer_.m_fFrameDelta = 1.0f / 30.0f;
        TIM_g_pstTimer = &timer_;
    }
    void TearDown() override {
        TIM_g_pstTimer = saved_;
        JointTest::TearDown();
    }
    TIM_st_Timer timer_;
    TIM_st_Timer* saved_ = nullptr;
};

TEST_F(BodyNatives, CreateConfigureAndTurn) {
    jocrig::Rig r({{255, {0, 0, 0}}, {0, {0, 0, 1}}, {1, {0, 0, 2}}, {2, {0, 0, 3}}});
    r.MakeSet(2);
    Call(&r.object, 0x9C8, {0, 1, 2, 300});   // node indexes; one past a byte is none
    auto* c = dynamic_cast<JOC_cl_BodyLookAt*>(r.Set()->m_ppoSlots[0]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_ucHips, 1);
    EXPECT_EQ(c->m_ucSpine, 2);
    EXPECT_EQ(c->m_ucNeck, 255);

    Call(&r.object, 0x9CA, {0, F(0.5f), F(0.25f), F(0.75f)});
    EXPECT_EQ(c->m_fHipsShare, 0.5f);
    EXPECT_EQ(c->m_fSpineShare, 0.25f);
    EXPECT_EQ(c->m_fNeckShare, 0.75f);
    Call(&r.object, 0x9CC, {0, F(0.5f)});
    EXPECT_EQ(c->m_fHipsMaxYaw, 0.5f);
    // Stiffnesses with their damping; a negative one gets no damping.
    Call(&r.object, 0x9CB, {0, F(4.0f), F(9.0f), F(-1.0f), F(16.0f)});
    const JOC_st_Spring* springs[4] = {&c->m_stHipsSpring, &c->m_stSpineSpring, &c->m_stNeckSpring, &c->m_stLimitSpring};
    const float k[4] = {4.0f, 9.0f, -1.0f, 16.0f}, d[4] = {4.0f, 6.0f, 0.0f, 8.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(springs[i]->m_fK, k[i]) << i;
        EXPECT_EQ(springs[i]->m_fC, d[i]) << i;
    }

    // A new one in the slot, aimed one radian to the left, at full weight.
    Call(&r.object, 0x9C8, {0, 1, 2, 3});
    c = dynamic_cast<JOC_cl_BodyLookAt*>(r.Set()->m_ppoSlots[0]);
    ASSERT_NE(c, nullptr);
    const MATH_st_Vector look = Facing(1.0f);
    Call(&r.object, 0x9C9, {0, P(&look)});
    EXPECT_EQ(c->m_stLookDirection.x, look.x);
    Call(&r.object, 0x9AB, {0, F(1.0f), F(0.0f)});
    for (int i = 0; i < 300; ++i) {
        for (size_t b = 0; b < r.bones.size(); ++b) {
            r.bones[b] = MATH_g_stIdentityMatrix;
            r.bones[b].T = {0.0f, 0.0f, static_cast<float>(b)};
        }
        JOC_fn_vUpdateAll(1.0f / 30.0f);
    }
    EXPECT_NEAR(FacingAngle(r.bones[1]), 0.35f, 2e-3f);
    EXPECT_NEAR(FacingAngle(r.bones[2]), 0.35f, 2e-3f);
    EXPECT_NEAR(FacingAngle(r.bones[3]), 1.0f, 2e-3f);
    EXPECT_NEAR(FacingAngle(r.bones[0]), 0.0f, 1e-6f);

    // Natives of this class on a slot of another class or an empty one change nothing.
    Call(&r.object, 0x99E, {1, 3, F(0.5f), F(0.5f), F(1.0f), 1});
    Call(&r.object, 0x9CA, {1, F(9.0f), F(9.0f), F(9.0f)});
    Call(&r.object, 0x9CB, {1, F(9.0f), F(9.0f), F(9.0f), F(9.0f)});
    Call(&r.object, 0x9C9, {1, P(&look)});
    Call(&r.object, 0x9CC, {7, F(9.0f)});
    ASSERT_NE(r.Set()->m_ppoSlots[1], nullptr);
    EXPECT_EQ(c->m_fHipsShare, 0.35f);
}

}  // namespace
}  // namespace bodytest
