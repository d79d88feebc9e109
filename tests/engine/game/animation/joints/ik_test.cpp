// Two-bone chains: the reach clamp, the analytic bend, the end's orientation,
// degenerate chains and goals, the leg controller's plants and pelvis
// correction, the centre-of-mass controller, and their natives' settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/joints/detail/JOC_Com.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/game/animation/joints/detail/JOC_Ik.h"
#include "engine/game/animation/joints/detail/JOC_Manager.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/CompactionKit.h"
#include "tests/engine/game/animation/joints/JocChainKit.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"

namespace iktest {
namespace {

using jocrig::Finite;
using Rig = jocrig::ChainRig;

float Distance(const MATH_st_Vector& a, const MATH_st_Vector& b) { return MATH_fn_fDistance(&a, &b); }

void ExpectNear(const MATH_st_Vector& v, const MATH_st_Vector& w, float tol) {
    EXPECT_NEAR(v.x, w.x, tol);
    EXPECT_NEAR(v.y, w.y, tol);
    EXPECT_NEAR(v.z, w.z, tol);
}

MATH_st_Matrix At(float x, float y, float z) { return jocrig::Translation(x, y, z); }

// A three-bone chain 0 -> 1 -> 2 with a two-bone controller on it.
struct ChainCase {
    std::unique_ptr<JOC_cl_Ik2Bones> ik = std::make_unique<JOC_cl_Ik2Bones>();
    Rig rig;
    ChainCase(const MATH_st_Vector& root, const MATH_st_Vector& mid, const MATH_st_Vector& end)
        : rig({255, 0, 1}, {root, mid, end}) {
        ik->m_ucRoot = 0;
        ik->m_ucMid = 1;
        ik->m_ucEnd = 2;
        ik->SetWeight(1.0f, 0.0f);
    }
};

// ---- The chain's record ------------------------------------------------------------------------
TEST(IkChain, ResetAndTargets) {
    JOC_cl_Ik2Bones ik;
    EXPECT_EQ(ik.m_ucChainFlags, JOC_k_IkBlendGoal | JOC_k_IkBendPlane);
    EXPECT_EQ(ik.m_ucEndFlags, JOC_k_IkEndMask);
    EXPECT_EQ(ik.m_ucRoot, JOC_k_NoBone);
    EXPECT_EQ(ik.m_ucTargetBone, JOC_k_NoBone);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&ik.m_stGoal, &MATH_g_stIdentityMatrix));
    // A reset keeps the end flags' high bits.
    ik.m_ucEndFlags = 0xA0;
    ik.m_ucChainFlags = 0x0E;
    JOC_fn_vResetIk2BonesChain(&ik);
    EXPECT_EQ(ik.m_ucEndFlags, 0xAF);
    EXPECT_EQ(ik.m_ucChainFlags, 0x11);

    // A counted target holds one reference until it is replaced; a weak one none.
    OBJ_cl_GameObject a{}, b{};
    a.m_uwReferenceCount = 1;
    b.m_uwReferenceCount = 1;
    JOC_fn_vSetIkTarget(&ik, &a, 3, false);
    EXPECT_EQ(a.m_uwReferenceCount, 2);
    EXPECT_EQ(ik.m_ucTargetBone, 3);
    JOC_fn_vSetIkTarget(&ik, &a, 4, false);   // the same object again: still one reference
    EXPECT_EQ(a.m_uwReferenceCount, 2);
    JOC_fn_vSetIkTarget(&ik, &b, 5, true);
    EXPECT_EQ(a.m_uwReferenceCount, 1);
    EXPECT_EQ(b.m_uwReferenceCount, 1);
    EXPECT_TRUE(ik.m_ucChainFlags & JOC_k_IkWeakTarget);
    JOC_fn_vClearIkTarget(&ik);
    EXPECT_EQ(ik.m_poTarget, nullptr);
    EXPECT_EQ(b.m_uwReferenceCount, 1);
    EXPECT_FALSE(ik.m_ucChainFlags & JOC_k_IkWeakTarget);
}

TEST(IkChain, WeightRuleSetsEnabled) {
    JOC_cl_Ik2Bones ik;
    ik.m_ucFlags = 0;
    ik.SetWeight(0.0f, 1.0f);
    EXPECT_TRUE(ik.m_ucFlags & JOC_k_CtlEnabled);   // set by SetWeight whatever the values
    ik.UpdateWeight(nullptr, 0.5f);
    EXPECT_FALSE(ik.m_ucFlags & JOC_k_CtlEnabled);  // weight and target both 0
    ik.SetWeight(0.5f, 1.0f);
    ik.UpdateWeight(nullptr, 0.25f);
    EXPECT_TRUE(ik.m_ucFlags & JOC_k_CtlEnabled);
}

TEST(IkMath, OrthonormalizeAxesChoices) {
    struct Case {
        int32_t choice;
        MATH_st_Vector p, q, r;
        bool ok;
        MATH_st_Vector eq, er;
    } cases[] = {
        // -1: Q is the more parallel to P, so R is kept.
        {-1, {2, 0, 0}, {1, 1, 0}, {0, 0, 3}, true, {0, 1, 0}, {0, 0, 1}},
        // -1: R the more parallel, Q kept.
        {-1, {2, 0, 0}, {0, 3, 0}, {1, 0, 1}, true, {0, 1, 0}, {0, 0, 1}},
        {0, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, true, {0, 1, 0}, {0, 0, 1}},
        {1, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, true, {0, 1, 0}, {0, 0, 1}},
        {1, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, {0, 1, 0}, {0, 0, 1}},    // null P
        {1, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, false, {0, 1, 0}, {2, 0, 0}},    // R along P: no frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " q " << c.q.x << "," << c.q.y << "," << c.q.z);
        MATH_st_Vector p = c.p, q = c.q, r = c.r;
        EXPECT_EQ(JOC_fn_bOrthonormalizeAxes(&p, &q, &r, c.choice), c.ok);
        ExpectNear(q, c.eq, 1e-5f);
        ExpectNear(r, c.er, 1e-5f);
        if (c.ok) ExpectNear(p, {1, 0, 0}, 1e-6f);
    }
    MATH_st_Vector nan{std::nanf(""), 0, 0}, q{0, 1, 0}, r{0, 0, 1};
    EXPECT_FALSE(JOC_fn_bOrthonormalizeAxes(&nan, &q, &r, -1));
}

// ---- Reach and bend ----------------------------------------------------------------------------------
TEST(IkSolve, ReachAndBendTable) {
    struct Case {
        const char* what;
        MATH_st_Vector root, mid, end, goal;
        MATH_st_Vector expectMid, expectEnd;
        uint8_t clamped;
    } cases[] = {
        // L1 = L2 = 1, goal 3 away: straightens toward it, the end lands 2 away.
        {"reach 3", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1},
        // Goal 1 away: cos a = 0.5, the mid bone 60 degrees off toward the goal's Y.
        {"cos 0.5", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}, {1, 0, 0}, 0},
        // L1 = 1, L2 = 2, goal 0.5 away: moved 1 away on the far side, the mid
        // bone still pointing toward the goal as given.
        {"inner", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainCase k(c.root, c.mid, c.end);
        k.ik->m_ucChainFlags = 0;   // selector 0, bend from the goal's Y axis, no blend
        k.ik->m_stGoal = At(c.goal.x, c.goal.y, c.goal.z);

        k.rig.Bind();
        JOC_st_IkGoal g;
        ASSERT_TRUE(JOC_fn_bIk2BonesGoal(k.ik.get(), k.rig.w.get(), &g));
        k.rig.w->m_astModel[0] = k.rig.bones[0];
        k.rig.w->m_astModel[1] = k.rig.bones[1];
        k.rig.w->m_astModel[2] = k.rig.bones[2];
        JOC_fn_vMeasureChain(k.ik.get(), k.rig.w.get(), &g);
        JOC_fn_vClampGoal(k.ik.get(), k.rig.w.get(), &g);
        EXPECT_EQ(g.m_ucClamped, c.clamped);

        k.rig.Frame(k.ik.get());
        ExpectNear(k.rig.bones[1].T, c.expectMid, 1e-5f);
        ExpectNear(k.rig.bones[2].T, c.expectEnd, 1e-5f);
        EXPECT_NEAR(Distance(k.rig.bones[0].T, k.rig.bones[1].T), Distance(c.root, c.mid), 1e-5f);
        EXPECT_NEAR(Distance(k.rig.bones[1].T, k.rig.bones[2].T), Distance(c.mid, c.end), 1e-5f);
        EXPECT_EQ(k.rig.w->m_aucFlags[0] & JOC_k_WroteBoth, JOC_k_WroteBoth);
        EXPECT_EQ(k.rig.w->m_aucFlags[2] & JOC_k_WroteBoth, JOC_k_WroteBoth);
        // The mid bone's X axis points at the end; the root's at the mid bone.
        MATH_st_Vector toEnd, toMid;
        MATH_fn_vSubVectors(&toEnd, &k.rig.bones[2].T, &k.rig.bones[1].T);
        MATH_fn_vSubVectors(&toMid, &k.rig.bones[1].T, &k.rig.bones[0].T);
        MATH_fn_vNormalize(&toEnd, &toEnd);
        MATH_fn_vNormalize(&toMid, &toMid);
        ExpectNear(k.rig.bones[1].X, toEnd, 1e-5f);
        ExpectNear(k.rig.bones[0].X, toMid, 1e-5f);
    }
}

TEST(IkSolve, OvershootIsTheClampMove) {
    ChainCase k({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    k.rig.Bind();
    for (int i = 0; i < 3; ++i) k.rig.w->m_astModel[i] = k.rig.bones[i];
    JOC_st_IkGoal g;
    g.m_stMatrix = At(0, 0, 2.1f);
    JOC_fn_vMeasureChain(k.ik.get(), k.rig.w.get(), &g);
    EXPECT_FLOAT_EQ(g.m_fL1, 1.0f);
    EXPECT_FLOAT_EQ(g.m_fL2Sq, 1.0f);
    JOC_fn_vClampGoal(k.ik.get(), k.rig.w.get(), &g);
    EXPECT_EQ(g.m_ucClamped, 1);
    ExpectNear(g.m_stOvershoot, {0, 0, -0.1f}, 1e-6f);
    ExpectNear(g.m_stMatrix.T, {0, 0, 2}, 1e-6f);
    EXPECT_FLOAT_EQ(g.m_fD, 2.0f);
}

// The end keeps its own rows with end flags 0; with 15 it takes the goal's
// rotation and the goal's axis lengths on the diagonal.
TEST(IkSolve, EndFlagsTable) {
    // The goal: a quarter turn about Z, axis lengths 2.
    MATH_st_Matrix goal = At(1.5f, 0, 0);
    goal.X = {0, 2, 0};
    goal.Y = {-2, 0, 0};
    goal.Z = {0, 0, 2};
    struct Case {
        uint8_t endFlags;
        MATH_st_Vector x, y, z;
    } cases[] = {
        {0x0, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}},   // the end's own scaled rows
        {0xF, {0, 1, 0}, {-1, 0, 0}, {0, 0, 2}},  // goal rotation, lengths on the diagonal only
        {0x2, {0, 1, 0}, {-1, 0, 0}, {0, 0, 3}},  // X from the goal, Y and Z rebuilt around it, the end's lengths
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.endFlags));
        ChainCase k({0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0});
        k.rig.bones[2].X = {3, 0, 0};
        k.rig.bones[2].Y = {0, 3, 0};
        k.rig.bones[2].Z = {0, 0, 3};
        k.ik->m_ucChainFlags = JOC_k_IkBendPlane;
        k.ik->m_ucEndFlags = c.endFlags;
        k.ik->m_stGoal = goal;
        k.rig.Frame(k.ik.get());
        const MATH_st_Matrix& e = k.rig.bones[2];
        ExpectNear(e.T, {1.5f, 0, 0}, 1e-5f);
        ExpectNear(e.X, c.x, 1e-5f);
        ExpectNear(e.Y, c.y, 1e-5f);
        ExpectNear(e.Z, c.z, 1e-5f);
        // The knee bends toward where it was.
        EXPECT_GT(k.rig.bones[1].T.y, 0.0f);
    }
}

// Degenerate chains and goals leave every bone exactly as animated, finite.
TEST(IkSolve, DegenerateInputsKeepThePose) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        MATH_st_Vector root, mid, end;
        uint8_t chainFlags;
        MATH_st_Matrix goal;
        uint8_t endBone;
    } cases[] = {
        {"goal on the pole axis", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0, At(0, 1.5f, 0), 2},
        {"straight chain", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, JOC_k_IkBendPlane, At(1.5f, 0.5f, 0), 2},
        {"selector 3 without its bend flag", {0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0}, 0x0C, At(1, 0, 0), 2},
        {"coincident bones", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, JOC_k_IkBendPlane, At(0.5f, 0.5f, 0), 2},
        {"goal on the root", {0, 0, 0}, {0.6f, 0.8f, 0}, {0.6f, 2.8f, 0}, 0, At(0, 0, 0), 2},
        {"null goal matrix", {0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0}, JOC_k_IkBendPlane, MATH_st_Matrix{}, 2},
        {"NaN goal", {0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0}, JOC_k_IkBendPlane, At(nan, 0, 0), 2},
        {"bone past the skeleton", {0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0}, JOC_k_IkBendPlane, At(1, 0, 0), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainCase k(c.root, c.mid, c.end);
        k.ik->m_ucChainFlags = c.chainFlags;
        k.ik->m_ucEnd = c.endBone;
        k.ik->m_stGoal = c.goal;
        const std::vector<MATH_st_Matrix> before = k.rig.bones;
        k.rig.Frame(k.ik.get());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_TRUE(MATH_fn_bEqualMatrix(&k.rig.bones[i], &before[i])) << "bone " << i;
            EXPECT_TRUE(Finite(k.rig.bones[i]));
            EXPECT_FALSE(k.rig.w->m_aucFlags[i] & JOC_k_BoneModified);
        }
    }
}

TEST(IkSolve, TargetWithoutItsBoneIsSkipped) {
    ChainCase k({0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0});
    OBJ_cl_GameObject target{};   // no visual, so no bone to read
    JOC_fn_vSetIkTarget(k.ik.get(), &target, 3, true);
    const std::vector<MATH_st_Matrix> before = k.rig.bones;
    k.rig.Frame(k.ik.get());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(MATH_fn_bEqualMatrix(&k.rig.bones[i], &before[i]));
}

// With the goal blend on, the goal is weight x goal + (1 - weight) x the end as animated.
TEST(IkSolve, GoalBlendFollowsTheWeight) {
    ChainCase k({0, 0, 0}, {0.6f, 0.8f, 0}, {1.2f, 0, 0});
    k.ik->m_ucChainFlags = JOC_k_IkBlendGoal | JOC_k_IkBendPlane;
    k.ik->SetWeight(0.5f, 0.0f);
    k.ik->m_stGoal = At(1.6f, 0, 0);
    k.rig.Frame(k.ik.get());
    ExpectNear(k.rig.bones[2].T, {1.4f, 0, 0}, 1e-5f);
}

// ---- Legs -------------------------------------------------------------------------------------------------
// A pelvis (0) with two bent legs: hip, knee, foot as 1, 2, 3 and 4, 5, 6.
struct LegsCase {
    std::unique_ptr<JOC_cl_IkLegs> legs = std::make_unique<JOC_cl_IkLegs>();
    Rig rig{{255, 0, 1, 2, 0, 4, 5},
            {{0, 0, 1}, {0.2f, 0, 1}, {0.2f, 0.1f, 0.5f}, {0.2f, 0, 0}, {-0.2f, 0, 1}, {-0.2f, 0.1f, 0.5f}, {-0.2f, 0, 0}}};
    std::vector<MATH_st_Matrix> animated = rig.bones;
    LegsCase() {
        legs->m_ucPelvis = 0;
        legs->m_poChainA->m_ucRoot = 1;
        legs->m_poChainA->m_ucMid = 2;
        legs->m_poChainA->m_ucEnd = 3;
        legs->m_poChainB->m_ucRoot = 4;
        legs->m_poChainB->m_ucMid = 5;
        legs->m_poChainB->m_ucEnd = 6;
        legs->SetWeight(1.0f, 0.0f);
    }
    // One frame with the object at a world position; the animation poses the
    // bones afresh each frame, as the animation step does.
    void Frame(float dt, const MATH_st_Vector& objectAt) {
        rig.bones = animated;
        rig.world = At(objectAt.x, objectAt.y, objectAt.z);
        legs->UpdateWeight(nullptr, dt);
        rig.Frame(legs.get());
    }
};

TEST(IkLegs, PlantHoldsTheFootThenReleaseBlendsBack) {
    LegsCase k;
    k.legs->m_fPlantTime = 1.0f;
    k.legs->m_ucLegFlags |= JOC_k_LegPlantA;
    // Frame 0 fixes the plant where the foot is; the chain fades in over 0.5 s
    // while the body walks on by 0.05 a frame.
    struct Step {
        float bodyX;
        float footX;   // foot A's world x
    } plant[] = {{0.0f, 0.2f}, {0.05f, 0.225f}, {0.1f, 0.2f}, {0.15f, 0.2f}};
    for (const Step& s : plant) {
        SCOPED_TRACE(s.bodyX);
        k.Frame(0.25f, {s.bodyX, 0, 0});
        EXPECT_NEAR(k.rig.WorldOf(3).x, s.footX, 1e-4f);
        EXPECT_NEAR(k.rig.WorldOf(3).z, 0.0f, 1e-4f);
        EXPECT_NEAR(k.rig.WorldOf(6).x, s.bodyX - 0.2f, 1e-4f);   // foot B follows the body
        EXPECT_TRUE(k.legs->m_ucLegFlags & JOC_k_LegPlantedA);
        EXPECT_FALSE(k.legs->m_ucLegFlags & JOC_k_LegPlantedB);
    }
    // Released: back to the animated foot over the whole plant time.
    k.legs->m_ucLegFlags &= static_cast<uint8_t>(~JOC_k_LegPlantA);
    const float body = 0.15f;
    const float held[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};   // share of the plant in the goal
    for (float share : held) {
        SCOPED_TRACE(share);
        k.Frame(0.25f, {body, 0, 0});
        EXPECT_NEAR(k.rig.WorldOf(3).x, share * 0.2f + (1.0f - share) * (body + 0.2f), 1e-4f);
        EXPECT_FALSE(k.legs->m_ucLegFlags & JOC_k_LegPlantedA);
    }
}

TEST(IkLegs, OutOfReachLowersThePelvisThenFades) {
    LegsCase k;
    k.Frame(0.25f, {0, 0, 0});   // the first apply clears the fade duration
    k.legs->m_fFadeDuration = 1.0f;
    k.legs->m_stFade.m_fValue = 1.0f;
    k.legs->m_stFade.m_fTarget = 0.0f;
    k.legs->m_fPlantTime = 0.0f;
    k.legs->m_ucLegFlags |= JOC_k_LegPlantA | JOC_k_LegPlantB;
    k.Frame(0.25f, {0, 0, 0});   // both feet planted where they are

    // The body rises until each planted foot lies 0.1 beyond reach.
    const float reach = 2.0f * std::sqrt(0.01f + 0.25f);
    k.Frame(0.25f, {0, 0, reach + 0.1f - 1.0f});
    ExpectNear(k.legs->m_stPelvisCorrection, {0, 0, 0.2f}, 1e-4f);
    EXPECT_NEAR(k.rig.bones[0].T.z, 0.8f, 1e-4f);
    EXPECT_NEAR(k.legs->m_stFade.m_fValue, 1.0f, 1e-6f);
    // The lowered legs are solved to the goals as clamped before the
    // correction: in this frame the feet stay 0.1 above their plants.
    EXPECT_NEAR(k.rig.WorldOf(3).z, 0.1f, 1e-4f);
    EXPECT_NEAR(k.rig.WorldOf(6).z, 0.1f, 1e-4f);

    // Back within reach: the correction fades out over one second.
    const float pelvisZ[] = {0.85f, 0.9f, 0.95f, 1.0f, 1.0f};
    for (float z : pelvisZ) {
        SCOPED_TRACE(z);
        k.Frame(0.25f, {0, 0, 0});
        EXPECT_NEAR(k.rig.bones[0].T.z, z, 1e-4f);
    }
    EXPECT_EQ(k.legs->m_stFade.m_fValue, 0.0f);
}

TEST(IkLegs, ResetClearsCorrectionAndDurationOnFirstApply) {
    LegsCase k;
    k.legs->m_fFadeDuration = 2.0f;
    k.legs->m_stPelvisCorrection = {1, 2, 3};
    k.Frame(0.1f, {0, 0, 0});
    EXPECT_EQ(k.legs->m_fFadeDuration, 0.0f);
    ExpectNear(k.legs->m_stPelvisCorrection, {0, 0, 0}, 0.0f);
    EXPECT_FALSE(k.legs->m_ucLegFlags & JOC_k_LegResetPending);
}

TEST(IkLegs, OffsetsRaiseFeetAndBody) {
    LegsCase k;
    k.legs->m_fOffsetA = 0.1f;
    k.legs->m_fOffsetB = 0.1f;
    k.Frame(0.1f, {0, 0, 0});
    EXPECT_NEAR(k.rig.bones[0].T.z, 1.1f, 1e-5f);
    EXPECT_NEAR(k.rig.bones[3].T.z, 0.1f, 1e-4f);
    EXPECT_NEAR(k.rig.bones[6].T.z, 0.1f, 1e-4f);
}

// ---- Centre of mass -------------------------------------------------------------------------------------
// Pelvis 0; hips 1 and 4, knees 2 and 5, feet 3 and 6; the chains run from
// the foot (root) to the hip (end).
struct ComCase {
    std::unique_ptr<JOC_cl_COM> com = std::make_unique<JOC_cl_COM>();
    Rig rig;
    explicit ComCase(float pelvisX)
        : rig({255, 0, 1, 2, 0, 4, 5}, {{pelvisX, 0, 1},
                                        {pelvisX, 0.2f, 1},
                                        {0.4f, 0.2f, 0.5f},
                                        {0, 0.2f, 0},
                                        {pelvisX, -0.2f, 1},
                                        {0.4f, -0.2f, 0.5f},
                                        {0, -0.2f, 0}}) {
        com->m_ucPelvis = 0;
        com->m_ucSupportA = 3;
        com->m_ucSupportB = 6;
        JOC_cl_Ik2Bones* chains[2] = {com->m_poChainA, com->m_poChainB};
        for (int i = 0; i < 2; ++i) {
            chains[i]->m_ucRoot = static_cast<uint8_t>(3 + 3 * i);
            chains[i]->m_ucMid = static_cast<uint8_t>(2 + 3 * i);
            chains[i]->m_ucEnd = static_cast<uint8_t>(1 + 3 * i);
            chains[i]->m_ucChainFlags = JOC_k_IkBendPlane | (3 << JOC_k_IkAxisShift);
            chains[i]->m_ucEndFlags = 0;
        }
        com->SetWeight(1.0f, 0.0f);
    }
};

TEST(IkCom, ObjectFrameHeightCorrectionTable) {
    struct Case {
        float pelvisX, weight, gain;
        float expectZ;
    } cases[] = {
        {0.3f, 1.0f, 1.0f, 0.8f},     // 0.3 from the support point, neutral 0.1: down 0.2
        {0.1f, 1.0f, 1.0f, 1.0f},     // at the neutral distance: unchanged
        {0.3f, 0.5f, 1.0f, 0.9f},     // half weight: half the correction
        {0.3f, 1.0f, 0.5f, 0.9f},     // half gain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pelvisX << " w " << c.weight << " g " << c.gain);
        ComCase k(c.pelvisX);
        k.com->m_ucBalanceFlags = JOC_k_ComResetPending;   // object-frame mode
        k.com->m_afFactors[0] = 0.0f;
        k.com->m_afFactors[1] = 0.0f;
        k.com->m_afFactors[2] = 1.0f;
        k.com->m_fNeutralDistance = 0.1f;
        k.com->m_fGain = c.gain;
        k.com->SetWeight(c.weight, 0.0f);
        k.rig.Frame(k.com.get());
        ExpectNear(k.rig.bones[0].T, {c.pelvisX, 0, c.expectZ}, 1e-5f);
        // The hips follow, the feet stay.
        ExpectNear(k.rig.bones[1].T, {c.pelvisX, 0.2f, c.expectZ}, 1e-4f);
        ExpectNear(k.rig.bones[4].T, {c.pelvisX, -0.2f, c.expectZ}, 1e-4f);
        ExpectNear(k.rig.bones[3].T, {0, 0.2f, 0}, 1e-6f);
        EXPECT_EQ(k.rig.w->m_aucFlags[0] & JOC_k_WroteBoth, JOC_k_WroteBoth);
        EXPECT_FALSE(k.com->m_ucBalanceFlags & JOC_k_ComResetPending);
    }
}

TEST(IkCom, AlongAndAcrossTheSupportAxis) {
    // Factor 2 moves the pelvis across the line between the feet (here Y)
    // by -factor x its offset from the support point; height kept.
    ComCase k(0.3f);
    k.com->m_ucBalanceFlags = 0;
    k.com->m_afFactors[0] = 0.0f;
    k.com->m_afFactors[1] = 0.5f;
    k.com->m_afFactors[2] = 0.0f;
    k.rig.Frame(k.com.get());
    ExpectNear(k.rig.bones[0].T, {0.45f, 0, 1}, 1e-5f);
}

TEST(IkCom, DegenerateSupportKeepsThePose) {
    // Feet one above the other: no support axis in object-frame mode.
    ComCase k(0.3f);
    k.rig.bones[6].T = {0, 0.2f, -0.5f};
    k.com->m_ucBalanceFlags = 0;
    const std::vector<MATH_st_Matrix> before = k.rig.bones;
    k.rig.Frame(k.com.get());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(MATH_fn_bEqualMatrix(&k.rig.bones[i], &before[i])) << "bone " << i;
        EXPECT_TRUE(Finite(k.rig.bones[i]));
    }
}

TEST(IkCom, PelvisFrameMode) {
    // In the pelvis's frame (identity here) the support point is at
    // l = (-0.3, 0, -1): v = (-f3 (|(l.y, l.z)| - 0.1), -f2 l.y, -f1 l.z).
    ComCase k(0.3f);
    k.com->m_ucBalanceFlags = JOC_k_ComPelvisFrame;
    k.com->m_afFactors[0] = 0.0f;
    k.com->m_afFactors[1] = 0.0f;
    k.com->m_afFactors[2] = 0.1f;
    k.rig.Frame(k.com.get());
    ExpectNear(k.rig.bones[0].T, {0.3f - 0.09f, 0, 1}, 1e-5f);
}

// ---- Inert classes -----------------------------------------------------------------------------------------
TEST(IkInert, MarkButNeverChange) {
    Rig rig({255, 0, 1, 2}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
    JOC_cl_IkLegs2 legs2;
    legs2.m_aucBones[0] = 3;
    legs2.m_poChainA->m_ucRoot = 0;
    JOC_cl_ComputeCOM compute;
    JOC_cl_WalkController walk;
    walk.m_aucBones[0] = 1;
    JOC_cl_Controller* all[] = {&legs2, &compute, &walk};
    const std::vector<MATH_st_Matrix> before = rig.bones;
    for (JOC_cl_Controller* c : all) {
        rig.Frame(c);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(MATH_fn_bEqualMatrix(&rig.bones[i], &before[i]));
    }
    rig.Frame(&legs2);
    EXPECT_TRUE(rig.w->m_aucFlags[3] & JOC_k_BoneUsed);
    EXPECT_TRUE(rig.w->m_aucFlags[0] & JOC_k_BoneUsed);
    rig.Frame(&walk);
    EXPECT_FALSE(rig.w->m_aucFlags[1] & JOC_k_BoneUsed);   // the walk controller marks nothing

    // Enable rules: the leg pair as a two-bone chain, the walk controller on weight > 0.
    walk.SetWeight(0.0f, 1.0f);
    walk.UpdateWeight(nullptr, 0.1f);
    EXPECT_FALSE(walk.m_ucFlags & JOC_k_CtlEnabled);
    legs2.SetWeight(0.0f, 1.0f);
    legs2.UpdateWeight(nullptr, 0.1f);
    EXPECT_FALSE(legs2.m_ucFlags & JOC_k_CtlEnabled);
    legs2.SetWeight(1.0f, 1.0f);
    EXPECT_TRUE(legs2.m_ucFlags & JOC_k_CtlEnabled);
}


// Bones whose axis rows collapse (parallel rows) give no NaN and no change.
TEST(IkDegenerate, CollapsedBonesKeepLegsAndBalanceAsAnimated) {
    struct Case {
        const char* what;
        bool balance;
        uint8_t bone;
    } cases[] = {{"leg controller, foot A", false, 3}, {"balance controller, hip A", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegsCase legs;
        ComCase com(0.3f);
        Rig& rig = c.balance ? com.rig : legs.rig;
        JOC_cl_Controller* ctl = c.balance ? static_cast<JOC_cl_Controller*>(com.com.get()) : legs.legs.get();
        com.com->m_ucBalanceFlags = 0;
        rig.bones[c.bone].Y = rig.bones[c.bone].X;
        const std::vector<MATH_st_Matrix> before = rig.bones;
        ctl->UpdateWeight(nullptr, 0.1f);
        rig.Frame(ctl);
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_TRUE(MATH_fn_bEqualMatrix(&rig.bones[i], &before[i])) << "bone " << i;
            EXPECT_TRUE(Finite(rig.bones[i]));
        }
    }
}

// ---- Natives -------------------------------------------------------------------------------------------------
class IkNatives : public jocrig::JointTest {
protected:
    // A pelvis with two legs (ids 100 + index): 0 pelvis; 1, 2, 3 and 4, 5, 6.
    std::vector<jocrig::Node> Legs() {
        return {{255, {0, 0, 1}},       {0, {0.2f, 0, 1}}, {1, {0.2f, 0.1f, 0.5f}}, {2, {0.2f, 0, 0}},
                {0, {-0.2f, 0, 1}},     {4, {-0.2f, 0.1f, 0.5f}}, {5, {-0.2f, 0, 0}}};
    }
    template <class T>
    T* In(jocrig::Rig& r, uint32_t slot) {
        return dynamic_cast<T*>(r.Set()->m_ppoSlots[slot]);
    }
};

TEST_F(IkNatives, TwoBoneSettings) {
    jocrig::Rig r(Legs());
    r.MakeSet(4);
    Call(&r.object, 0x9A7, {1, 101, 102, 103, 0});          // by id
    auto* ik = In<JOC_cl_Ik2Bones>(r, 1);
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->m_ucRoot, 1);
    EXPECT_EQ(ik->m_ucMid, 2);
    EXPECT_EQ(ik->m_ucEnd, 3);
    Call(&r.object, 0x9A7, {2, 4, 5, 77, 1});               // by index; 77 is kept as an index
    auto* byIndex = In<JOC_cl_Ik2Bones>(r, 2);
    ASSERT_NE(byIndex, nullptr);
    EXPECT_EQ(byIndex->m_ucRoot, 4);
    EXPECT_EQ(byIndex->m_ucEnd, 77);

    // Options: bend plane, end flags' low bits, axis selector.
    Call(&r.object, 0x9AC, {1, 0, 0x35, 2});
    EXPECT_EQ(ik->m_ucChainFlags, JOC_k_IkBlendGoal | (2 << JOC_k_IkAxisShift));
    EXPECT_EQ(ik->m_ucEndFlags, 0x05);
    Call(&r.object, 0x9AC, {1, 1, 0x0F, 3});
    EXPECT_EQ(ik->m_ucChainFlags, JOC_k_IkBlendGoal | JOC_k_IkBendPlane | (3 << JOC_k_IkAxisShift));

    // A target object holds one reference, the current object none; a goal
    // matrix lets the target go.
    jocrig::Rig other(Legs());
    const uint16_t before = other.object.m_uwReferenceCount;
    Call(&r.object, 0x9AA, {1, P(&other.object), 103, 0});
    EXPECT_EQ(ik->m_poTarget, &other.object);
    EXPECT_EQ(ik->m_ucTargetBone, 3);
    EXPECT_EQ(other.object.m_uwReferenceCount, before + 1);
    const MATH_st_Matrix goal = At(1, 2, 3);
    Call(&r.object, 0x9A9, {1, P(&goal)});
    EXPECT_EQ(ik->m_poTarget, nullptr);
    EXPECT_EQ(other.object.m_uwReferenceCount, before);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&ik->m_stGoal, &goal));
    const uint16_t self = r.object.m_uwReferenceCount;
    Call(&r.object, 0x9AA, {1, P(&r.object), 6, 1});
    EXPECT_EQ(r.object.m_uwReferenceCount, self);
    EXPECT_TRUE(ik->m_ucChainFlags & JOC_k_IkWeakTarget);
    Call(&r.object, 0x9AA, {1, P(&other.object), 3, 1});
    EXPECT_EQ(other.object.m_uwReferenceCount, before + 1);
    // Destroying the controller releases the counted target.
    Call(&r.object, 0x9A1, {1});
    EXPECT_EQ(other.object.m_uwReferenceCount, before);
}

// Setting natives reach only a controller of their class; empty slots, other
// classes and slots beyond the set change nothing.
TEST_F(IkNatives, SettingsRefuseOtherSlots) {
    jocrig::Rig r(Legs());
    r.MakeSet(3);
    Call(&r.object, 0x9A7, {0, 101, 102, 103, 0});
    Call(&r.object, 0x9A8, {1, 100, 0});
    struct Case {
        uint16_t id;
        std::vector<AI_Word> words;
    } cases[] = {
        {0x9AD, {0, 1, 1, F(0.5f), F(0.5f)}},   // a leg setting on a two-bone slot
        {0x9AC, {1, 1, 0, 3}},                  // a two-bone setting on a leg slot
        {0x9C7, {1, F(3.0f)}},                  // a balance setting on a leg slot
        {0x9B0, {2, F(1.0f)}},                  // an empty slot
        {0x9B0, {200, F(1.0f)}},                // beyond the set
        {0x9A7, {44, 1, 2, 3, 1}},              // creation beyond the set
    };
    auto* ik = In<JOC_cl_Ik2Bones>(r, 0);
    auto* legs = In<JOC_cl_IkLegs>(r, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        AI_Word args[6] = {};
        for (size_t i = 0; i < c.words.size(); ++i) args[i] = c.words[i];
        Call(&r.object, c.id, {args[0], args[1], args[2], args[3], args[4], args[5]});
        EXPECT_EQ(ik->m_ucChainFlags, JOC_k_IkBlendGoal | JOC_k_IkBendPlane);
        EXPECT_EQ(legs->m_ucLegFlags, JOC_k_LegResetPending);
        EXPECT_EQ(legs->m_fPlantTime, 0.0f);
        EXPECT_EQ(r.Set()->m_ppoSlots[2], nullptr);
    }
}

TEST_F(IkNatives, LegAndBalanceSettings) {
    jocrig::Rig r(Legs());
    r.MakeSet(6);
    Call(&r.object, 0x9A8, {0, 0, 1});
    auto* legs = In<JOC_cl_IkLegs>(r, 0);
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(legs->m_ucPelvis, 0);
    Call(&r.object, 0x9AD, {0, 1, 0, F(0.1f), F(-0.2f)});
    EXPECT_EQ(legs->m_ucLegFlags, JOC_k_LegResetPending | JOC_k_LegPlantA);
    EXPECT_FLOAT_EQ(legs->m_fOffsetA, 0.1f);
    EXPECT_FLOAT_EQ(legs->m_fOffsetB, -0.2f);
    Call(&r.object, 0x9AE, {0, 101, 102, 103, 0});
    Call(&r.object, 0x9AF, {0, 4, 5, 6, 1});
    EXPECT_EQ(legs->m_poChainA->m_ucEnd, 3);
    EXPECT_EQ(legs->m_poChainB->m_ucRoot, 4);
    EXPECT_FALSE(legs->m_poChainA->m_ucChainFlags & JOC_k_IkBlendGoal);
    EXPECT_FALSE(legs->m_poChainB->m_ucChainFlags & JOC_k_IkBlendGoal);
    Call(&r.object, 0x9B0, {0, F(0.8f)});
    Call(&r.object, 0x9B1, {0, F(1.5f)});
    EXPECT_FLOAT_EQ(legs->m_fPlantTime, 0.8f);
    EXPECT_FLOAT_EQ(legs->m_fFadeDuration, 1.5f);
    EXPECT_EQ(legs->m_stFade.m_fValue, 1.0f);
    EXPECT_EQ(legs->m_stFade.m_fTarget, 0.0f);

    const MATH_st_Vector factors{0.25f, 0.5f, 0.75f};
    Call(&r.object, 0x99F, {1, 100, P(&factors), F(0.2f), 0, 0});
    auto* com = In<JOC_cl_COM>(r, 1);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->m_ucPelvis, 0);
    EXPECT_EQ(com->m_ucBalanceFlags, JOC_k_ComResetPending);
    EXPECT_EQ(com->m_afFactors[2], 0.75f);
    EXPECT_FLOAT_EQ(com->m_fNeutralDistance, 0.2f);
    Call(&r.object, 0x9C4, {1, 103, 103, 102, 101, 0});   // support, end, mid, root
    Call(&r.object, 0x9C5, {1, 6, 4, 5, 6, 1});
    EXPECT_EQ(com->m_ucSupportA, 3);
    EXPECT_EQ(com->m_ucSupportB, 6);
    EXPECT_EQ(com->m_poChainA->m_ucRoot, 1);
    EXPECT_EQ(com->m_poChainA->m_ucEnd, 3);
    EXPECT_EQ(com->m_poChainB->m_ucRoot, 6);
    for (JOC_cl_Ik2Bones* c : {com->m_poChainA, com->m_poChainB}) {
        EXPECT_EQ(c->m_ucChainFlags, JOC_k_IkBendPlane | (3 << JOC_k_IkAxisShift));
        EXPECT_EQ(c->m_ucEndFlags, 0);
    }
    Call(&r.object, 0x9C7, {1, F(0.5f)});
    EXPECT_EQ(com->m_fGain, 0.5f);
    Call(&r.object, 0x99F, {2, 100, P(&factors), F(0.2f), 1, 0});
    EXPECT_EQ(In<JOC_cl_COM>(r, 2)->m_ucBalanceFlags, JOC_k_ComResetPending | JOC_k_ComPelvisFrame);

    // The inert classes: nine ids, five ids, the walk records.
    const uint32_t nine[9] = {100, 101, 102, 103, 104, 105, 106, 999, 100};
    Call(&r.object, 0x9A2, {3, P(nine)});
    auto* legs2 = In<JOC_cl_IkLegs2>(r, 3);
    ASSERT_NE(legs2, nullptr);
    EXPECT_EQ(legs2->m_aucBones[1], 4);
    EXPECT_EQ(legs2->m_poChainA->m_ucRoot, 1);
    EXPECT_EQ(legs2->m_poChainB->m_ucEnd, 255);   // id 999 is no node
    Call(&r.object, 0x9A0, {4, 100, 101, 102, 103, 555});
    auto* walk = In<JOC_cl_WalkController>(r, 4);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_aucBones[3], 3);
    EXPECT_EQ(walk->m_aucBones[4], 255);
    const MATH_st_Vector a{1, 2, 3}, b{4, 5, 6};
    Call(&r.object, 0x9A3, {4, P(&a), P(&b)});
    Call(&r.object, 0x9CD, {4, 2, F(0.5f)});
    ExpectNear(walk->m_astFeet[1].m_stVector, b, 0.0f);
    EXPECT_EQ(walk->m_ucRotationAxis, 2);
    EXPECT_EQ(walk->m_fRotationAngle, 0.5f);
    Call(&r.object, 0x9A1, {5});
    EXPECT_NE(In<JOC_cl_ComputeCOM>(r, 5), nullptr);
}

// Through the frame's update: a two-bone controller made by the natives
// bends the object's own bones so that the end reaches the other object's bone.
TEST_F(IkNatives, UpdateReachesTheTargetBone) {
    // The target first: it outlives the controller that holds it.
    jocrig::Rig target({{255, {0, 0, 0}}, {0, {0.5f, 0.5f, 0}}});
    jocrig::Rig r({{255, {0, 0, 0}}, {0, {0.6f, 0.8f, 0}}, {1, {1.2f, 0, 0}}});
    target.world[0].T = {1, -0.5f, 0};   // its bone 1 lies at (1.5, 0, 0) in the world
    r.MakeSet(1);
    Call(&r.object, 0x9A7, {0, 0, 1, 2, 1});
    Call(&r.object, 0x9AA, {0, P(&target.object), 1, 1});
    Call(&r.object, 0x9AB, {0, F(1.0f), 0});
    JOC_fn_vUpdateAll(0.1f);
    ExpectNear(r.bones[2].T, {1.5f, 0, 0}, 1e-5f);
    EXPECT_NEAR(Distance(r.bones[0].T, r.bones[1].T), 1.0f, 1e-5f);
    EXPECT_GT(r.bones[1].T.y, 0.0f);
    for (const MATH_st_Matrix& m : r.bones) EXPECT_TRUE(Finite(m));
}


// ---- Compaction ----------------------------------------------------------------------------------------------
std::vector<jocrig::Rig*> g_apoIkMovedRigs;

void IkRelocateAll(uint32_t) {
    for (jocrig::Rig* r : g_apoIkMovedRigs) r->Relocate();
    JOC_fn_vRelocateModule();
}

// A leg controller with a planted foot and a two-bone controller aimed at
// another object's bone move with the heap; their chains, plant goal and
// target come along, and the next update gives the same bones.
void IkCompactInScope(void* hole) {
    jocrig::Rig target({{255, {0, 0, 0}}, {0, {0.5f, 0.5f, 0}}});
    target.world[0].T = {1, -0.5f, 0};
    jocrig::Rig arm({{255, {0, 0, 0}}, {0, {0.6f, 0.8f, 0}}, {1, {1.2f, 0, 0}}});
    jocrig::Rig body({{255, {0, 0, 1}}, {0, {0.2f, 0, 1}}, {1, {0.2f, 0.1f, 0.5f}}, {2, {0.2f, 0, 0}},
                      {0, {-0.2f, 0, 1}}, {4, {-0.2f, 0.1f, 0.5f}}, {5, {-0.2f, 0, 0}}});
    auto* ik = new JOC_cl_Ik2Bones;
    ik->m_ucRoot = 0;
    ik->m_ucMid = 1;
    ik->m_ucEnd = 2;
    ik->SetWeight(1.0f, 0.0f);
    JOC_fn_vSetIkTarget(ik, &target.object, 1, false);
    arm.MakeSet(1);
    arm.Place(0, ik);
    auto* legs = new JOC_cl_IkLegs;
    legs->m_ucPelvis = 0;
    JOC_cl_Ik2Bones* chains[2] = {legs->m_poChainA, legs->m_poChainB};
    for (int i = 0; i < 2; ++i) {
        chains[i]->m_ucRoot = static_cast<uint8_t>(1 + 3 * i);
        chains[i]->m_ucMid = static_cast<uint8_t>(2 + 3 * i);
        chains[i]->m_ucEnd = static_cast<uint8_t>(3 + 3 * i);
    }
    legs->m_ucLegFlags |= JOC_k_LegPlantA;
    legs->SetWeight(1.0f, 0.0f);
    body.MakeSet(1);
    body.Place(0, legs);

    // The plant is made where the foot stands; then the body moves on.
    const std::vector<MATH_st_Matrix> armRest = arm.bones, bodyRest = body.bones;
    JOC_fn_vUpdateAll(0.1f);
    body.world[0].T = {0.1f, 0, 0};
    arm.bones = armRest;
    body.bones = bodyRest;
    JOC_fn_vUpdateAll(0.1f);
    const std::vector<MATH_st_Matrix> armExpected = arm.bones, bodyExpected = body.bones;

    g_apoIkMovedRigs = {&arm, &body, &target};
    const void* oldLegs = legs;
    const void* oldChain = legs->m_poChainA;
    compactionkit::compactThroughHole(hole, &IkRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    auto* movedLegs = dynamic_cast<JOC_cl_IkLegs*>(body.Set()->m_ppoSlots[0]);
    auto* movedIk = dynamic_cast<JOC_cl_Ik2Bones*>(arm.Set()->m_ppoSlots[0]);
    KIT_CHECK(movedLegs != nullptr && movedLegs != oldLegs, "the leg controller moved");
    KIT_CHECK(movedLegs && movedLegs->m_poChainA != oldChain, "its chain moved with it");
    KIT_CHECK(movedLegs && dynamic_cast<JOC_cl_Ik2Bones*>(movedLegs->m_poChainA) != nullptr, "the chain is whole");
    KIT_CHECK(movedIk && movedIk->m_poTarget == &target.object, "the target is kept");
    arm.bones = armRest;
    body.bones = bodyRest;
    JOC_fn_vUpdateAll(0.1f);
    for (size_t i = 0; i < armExpected.size(); ++i)
        KIT_CHECK(jocrig::MaxDifference(arm.bones[i], armExpected[i]) < 1e-6f, "the same arm after the move");
    for (size_t i = 0; i < bodyExpected.size(); ++i)
        KIT_CHECK(jocrig::MaxDifference(body.bones[i], bodyExpected[i]) < 1e-6f, "the same legs after the move");
    KIT_CHECK(std::fabs(body.bones[3].T.x - 0.1f) < 1e-4f, "the planted foot stays put in the world");
}

bool IkCompactAndCompare() {
    void* hole = compactionkit::takeCompactionHole();
    JOC_fn_vStartModule();
    IkCompactInScope(hole);
    JOC_fn_vStopModule();
    return true;
}

TEST(IkCompaction, ChainsGoalsAndTargetsMove) {
    ASSERT_EQ(JOC_g_pstManager, nullptr);
    KIT_EXPECT_PASSES_IN_CHILD(IkCompactAndCompare);
}

}  // namespace
}  // namespace iktest
