// The anchor and delay controllers: where an anchor puts its target (the
// object, an effect component, a bone of the target), the reference it holds
// on the target, and how a delayed bone lags behind its animated position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/JOC_Anchor.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/game/animation/joints/detail/JOC_Delay.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/joints/JocChainKit.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"

namespace anchortest {
namespace {

using jocrig::ExpectMatrixNear;
using jocrig::Finite;
using jocrig::Translation;
using jocrig::TurnZ;
using Rig = jocrig::ChainRig;

// A target object record standing alone: a full matrix or a position only,
// held once by the test.
struct Target {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix transform[2] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    OBJ_st_Extended ext{};
    explicit Target(bool fullMatrix) {
        // This count stands for the test's own hold. An anchor adds one on top, so 2 means held by
        // the anchor too, and when the anchor lets go the count falls back to 1, never to 0, for a
        // record that lives on the stack.
        o.m_uwReferenceCount = 1;
        // The identity bits say how m_pvTransform is to be read: with OBJ_k_Id_Matrix as a whole
        // matrix, without it as a bare position at the start of the same storage.
        o.m_ulIdentity = OBJ_k_Id_Position | (fullMatrix ? OBJ_k_Id_Matrix : 0u);
        o.m_pvTransform = transform;
        // Clears the identity values so that a position-only target starts at (0, 0, 0); otherwise
        // Position() would begin as the first three floats of an identity matrix, with x at 1.
        if (!fullMatrix) std::memset(static_cast<void*>(transform), 0, sizeof transform);
    }
    MATH_st_Matrix& Matrix() { return transform[0]; }
    // Reads the start of the matrix storage as a vector, which is meaningful just for a target
    // built with fullMatrix false. For a full matrix these floats are the X row, not the position.
    MATH_st_Vector& Position() { return *reinterpret_cast<MATH_st_Vector*>(transform); }
};

// ---- Anchor -----------------------------------------------------------------------------------
TEST(Anchor, ConstructionAndTargetReference) {
    // Allocated on the heap so that the test can delete it while both targets still exist and then
    // read the count the destructor leaves.
    JOC_cl_Anchor* a = new JOC_cl_Anchor();
    // A new anchor has no target and therefore starts with JOC_k_CtlDisabled set; SetTarget clears
    // the flag for an object and sets it again for null.
    EXPECT_EQ(a->m_ucFlags, JOC_k_CtlEnabled | JOC_k_CtlWhenNotEvaluated | JOC_k_CtlDisabled);
    EXPECT_EQ(a->m_ucBone, JOC_k_NoBone);
    EXPECT_EQ(a->m_ucAnchorFlags, 0);
    EXPECT_TRUE(a->AppliesToGroupMember());
    EXPECT_EQ(std::memcmp(&a->m_stOffset, &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)), 0);

    Target first(true), second(true);
    a->SetTarget(&first.o);
    EXPECT_EQ(first.o.m_uwReferenceCount, 2);
    EXPECT_EQ(a->m_ucFlags & JOC_k_CtlDisabled, 0);
    a->SetTarget(&first.o);   // the current target: nothing changes
    EXPECT_EQ(first.o.m_uwReferenceCount, 2);
    // Changing targets moves the one reference across: first drops from 2 to 1 and second rises
    // from 1 to 2.
    a->SetTarget(&second.o);
    EXPECT_EQ(first.o.m_uwReferenceCount, 1);
    EXPECT_EQ(second.o.m_uwReferenceCount, 2);
    a->SetTarget(nullptr);
    EXPECT_EQ(second.o.m_uwReferenceCount, 1);
    EXPECT_NE(a->m_ucFlags & JOC_k_CtlDisabled, 0);
    // Takes a reference again, bringing second back to 2, so that the delete below has something
    // to give back.
    a->SetTarget(&second.o);
    delete a;   // the controller gives its reference back
    EXPECT_EQ(second.o.m_uwReferenceCount, 1);
}

TEST(Anchor, WithoutTargetDisablesItself) {
    Rig rig({0xFF});
    JOC_cl_Anchor a;
    // The constructor already sets this flag. It is cleared by hand so that the check after the
    // frame can pass just because the frame set it.
    a.m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlDisabled);
    rig.Frame(&a);
    EXPECT_NE(a.m_ucFlags & JOC_k_CtlDisabled, 0);
}

TEST(Anchor, PlacesTheTargetObject) {
    const MATH_st_Matrix world = TurnZ(0.5f, {1.0f, 2.0f, 3.0f});
    const MATH_st_Matrix bone1 = TurnZ(0.25f, {0.0f, 1.0f, 0.0f});
    const MATH_st_Matrix offset = Translation(0.0f, 0.0f, 2.0f);
    MATH_st_Matrix boneWorld, offsetBoneWorld, offsetWorld;
    // Matrices act on row vectors, so the left factor applies first: bone space to object space,
    // then to the world. The bone at (0, 1, 0) turned by 0.5 and moved by (1, 2, 3) comes to about
    // (0.521, 2.878, 3).
    MATH_fn_vMulMatrixAffine(&boneWorld, &bone1, &world);
    // The offset stands leftmost and so acts in the bone's own frame. Its 2 along Z is unaffected
    // by the turns about Z, giving a height of 5 here and in offsetWorld.
    MATH_fn_vMulMatrixAffine(&offsetBoneWorld, &offset, &boneWorld);
    MATH_fn_vMulMatrixAffine(&offsetWorld, &offset, &world);

    struct Case {
        const char* name;
        bool fullMatrix;
        uint8_t bone;
        uint8_t flags;
        MATH_st_Matrix expected;   // the target's matrix, or its position for a position-only target
    } cases[] = {
        {"object's matrix onto a full matrix", true, 255, 0, world},
        {"object's position onto a position", false, 255, 0, world},
        {"bone", true, 1, 0, boneWorld},
        {"offset before the bone", true, 1, JOC_k_AnchorOffset, offsetBoneWorld},
        {"offset before the object", true, 255, JOC_k_AnchorOffset, offsetWorld},
        {"position only onto a full matrix", true, 1, JOC_k_AnchorPositionOnly, boneWorld},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig({0xFF, 0});
        rig.world = world;
        rig.bones[1] = bone1;
        Target t(k.fullMatrix);
        JOC_cl_Anchor a;
        a.SetTarget(&t.o);
        // A bone of 255 selects the object's own matrix as the source; 1 selects the second bone
        // of the two-bone chain.
        a.m_ucBone = k.bone;
        a.m_ucAnchorFlags = k.flags;
        // Set for every case, though just the ones with JOC_k_AnchorOffset expect to see it. The
        // rest thereby check that a stored offset has no effect while its flag is clear.
        a.m_stOffset = offset;
        const std::vector<MATH_st_Matrix> before = rig.bones;
        rig.Frame(&a);
        if (!k.fullMatrix) {
            EXPECT_NEAR(t.Position().x, k.expected.T.x, 1e-5f);
            EXPECT_NEAR(t.Position().y, k.expected.T.y, 1e-5f);
            EXPECT_NEAR(t.Position().z, k.expected.T.z, 1e-5f);
        } else if (k.flags & JOC_k_AnchorPositionOnly) {
            // The target began as identity, so a position-only placement must leave identity rows
            // with the new T. The bone's combined turn of 0.75 radians must not show.
            MATH_st_Matrix only = MATH_g_stIdentityMatrix;
            only.T = k.expected.T;
            ExpectMatrixNear(t.Matrix(), only);
        } else {
            ExpectMatrixNear(t.Matrix(), k.expected);
        }
        // The anchor writes nothing into its own pose.
        for (size_t b = 0; b < rig.bones.size(); ++b)
            EXPECT_EQ(std::memcmp(&rig.bones[b], &before[b], sizeof(MATH_st_Matrix)), 0) << b;
        // Ends the anchor's hold while t still exists. As t is declared before a, it also outlives
        // the anchor's destructor.
        a.SetTarget(nullptr);
    }
}

TEST(Anchor, DegenerateSourcesLeaveTheTarget) {
    MATH_st_Matrix nanOffset = MATH_g_stIdentityMatrix;
    // One NaN in the X row makes the whole X row of offset times world NaN, while the T row stays
    // finite. A check of the resulting position alone would not notice it.
    nanOffset.X.x = NAN;
    struct Case {
        const char* name;
        uint8_t bone;
        uint8_t flags;
        MATH_st_Matrix offset;
    } cases[] = {
        {"bone past the skeleton", 7, 0, MATH_g_stIdentityMatrix},
        {"NaN offset", 255, JOC_k_AnchorOffset, nanOffset},
        {"missing target bone", 255, JOC_k_AnchorTargetIndex, MATH_g_stIdentityMatrix},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig({0xFF, 0});
        rig.world = Translation(4.0f, 5.0f, 6.0f);
        Target t(true);
        // Differs from the source at (4, 5, 6), so any placement would change the bytes compared
        // after the frame.
        t.Matrix() = Translation(-1.0f, -1.0f, -1.0f);
        const MATH_st_Matrix before = t.Matrix();
        JOC_cl_Anchor a;
        a.SetTarget(&t.o);
        a.m_ucBone = k.bone;
        a.m_ucAnchorFlags = k.flags;
        a.m_stOffset = k.offset;
        // Given to all cases, but just the last one sets JOC_k_AnchorTargetIndex and so asks for
        // it; the first two must leave the target alone for their own reasons.
        a.m_ucTargetIndex = 3;   // the target has no skeleton
        rig.Frame(&a);
        EXPECT_EQ(std::memcmp(&t.Matrix(), &before, sizeof before), 0);
        a.SetTarget(nullptr);
    }
}

TEST(Anchor, PlacesAnEffectComponent) {
    const MATH_st_Matrix world = [] {
        MATH_st_Matrix m = TurnZ(0.5f, {1.0f, 2.0f, 3.0f});
        // Gives the three axis rows a length of 2, so that the checks can tell a normalised row
        // from a copied one. The position is expected to stay (1, 2, 3).
        MATH_fn_vScaleRows(&m, 2.0f, 2.0f, 2.0f);
        return m;
    }();
    struct Case {
        const char* name;
        uint8_t flags;
        uint8_t index;
        bool placed;
    } cases[] = {
        {"matrix", JOC_k_AnchorTargetIndex, 1, true},
        {"position only", JOC_k_AnchorTargetIndex | JOC_k_AnchorPositionOnly, 0, true},
        {"component the target does not have", JOC_k_AnchorTargetIndex, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig({0xFF});
        rig.world = world;
        Target t(true);
        // The effect set is reached through the extended part of the record, so the target needs
        // both identity bits as well as the pointer set below.
        t.o.m_ulIdentity |= OBJ_k_Id_EffectSet | OBJ_k_Id_Extended;
        t.o.m_pstExtended = &t.ext;
        // Two components, so indexes 0 and 1 exist and the 2 of the last case is the first one
        // outside. The test creates this set and destroys it itself at the end of each case.
        t.ext.pstEffectSet = GFX_fn_pstCreateEffectSet(2);
        const MATH_st_Matrix targetBefore = t.Matrix();
        JOC_cl_Anchor a;
        a.SetTarget(&t.o);
        a.m_ucAnchorFlags = k.flags;
        a.m_ucTargetIndex = k.index;
        rig.Frame(&a);
        GFX_st_EffectSet* set = t.ext.pstEffectSet;
        for (uint8_t i = 0; i < set->m_ucComponentCount; ++i) {
            const GFX_st_EffectComponent* c = set->m_ppstComponents[i];
            const bool placed = k.placed && i == k.index;
            // JOC writes are recognised by this flag: it must be set on the chosen component and
            // stay clear on the other one, and on both when the index is out of range.
            EXPECT_EQ((c->m_ulFlags & GFX_k_FxCompOffsetAsIs) != 0, placed) << int(i);
            if (!placed) continue;
            EXPECT_NEAR(c->m_aafOffset[3][0], 1.0f, 1e-5f);
            EXPECT_NEAR(c->m_aafOffset[3][1], 2.0f, 1e-5f);
            EXPECT_NEAR(c->m_aafOffset[3][2], 3.0f, 1e-5f);
            if (k.flags & JOC_k_AnchorPositionOnly) {
                // The source rows have length 2, so a scale still at 1 shows that a position-only
                // placement leaves the scale alone.
                EXPECT_EQ(c->m_afScale[0], 1.0f);   // untouched
                continue;
            }
            // Rows normalised, their lengths kept as the scale.
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(c->m_afScale[r], 2.0f, 1e-5f) << r;
            // The source X row is about (1.755, 0.959, 0). Divided by its length of 2 it becomes
            // (0.878, 0.479, 0), the cosine and sine of 0.5.
            EXPECT_NEAR(c->m_aafOffset[0][0], std::cos(0.5f), 1e-5f);
            EXPECT_NEAR(c->m_aafOffset[0][1], std::sin(0.5f), 1e-5f);
        }
        // Placing a component leaves the target object where it was.
        EXPECT_EQ(std::memcmp(&t.Matrix(), &targetBefore, sizeof targetBefore), 0);
        GFX_fn_vDestroyEffectSet(set);
        a.SetTarget(nullptr);
    }
}

TEST(Anchor, EffectTargetWithoutComponentIndexMovesTheObject) {
    Rig rig({0xFF});
    rig.world = TurnZ(0.3f, {7.0f, 8.0f, 9.0f});
    Target t(true);
    // The object has the effect set identity, but the anchor flags lack JOC_k_AnchorTargetIndex,
    // and it is the anchor's flag that decides whether a component or the object is placed.
    t.o.m_ulIdentity |= OBJ_k_Id_EffectSet;
    JOC_cl_Anchor a;
    a.SetTarget(&t.o);
    rig.Frame(&a);
    ExpectMatrixNear(t.Matrix(), rig.world);
    // The second frame works on the result of the first. The new source is unrotated, so an X.y
    // still at sin(0.3), about 0.296, can come just from the earlier placement.
    a.m_ucAnchorFlags = JOC_k_AnchorPositionOnly;
    rig.world = Translation(1.0f, 1.0f, 1.0f);
    rig.Frame(&a);
    EXPECT_NEAR(t.Matrix().T.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.Matrix().X.y, std::sin(0.3f), 1e-5f);   // the rotation stays
    a.SetTarget(nullptr);
}

// ---- Delay --------------------------------------------------------------------------------------
TEST(Delay, ConstructionAndWeightFlags) {
    JOC_cl_Delay d;
    EXPECT_EQ(d.m_ucBone, JOC_k_NoBone);
    EXPECT_EQ(d.m_ucDelayFlags, JOC_k_DelayReset);
    EXPECT_EQ(d.m_stBoxMin.z, 1.0f);
    EXPECT_EQ(d.m_stBoxMax.z, 1.0f);
    EXPECT_EQ(d.m_ucHistoryCount, 0);

    struct Case {
        float target, time, dt;
        bool enabled;
    } cases[] = {
        {0.0f, 1.0f, 0.1f, true},    // still blending down from 0.5
        {0.0f, 0.0f, 0.1f, false},   // weight and target 0
        {1.0f, 0.5f, 0.1f, true},    // blending up from 0
        {0.0f, 0.0f, 0.1f, false},
    };
    // A blend time of 0 takes effect at once, so the weight is 0.5 before the first row. The rows
    // share this one controller and depend on their order, each starting from the weight the
    // previous one left.
    d.SetWeight(0.5f, 0.0f);
    for (const Case& k : cases) {
        d.SetWeight(k.target, k.time);
        // Checked in every row, even for a target of 0: SetWeight switches the controller on, and
        // it is UpdateWeight that switches it off once weight and target are both 0.
        EXPECT_NE(d.m_ucFlags & JOC_k_CtlEnabled, 0);   // SetWeight enables
        d.UpdateWeight(nullptr, k.dt);
        EXPECT_EQ((d.m_ucFlags & JOC_k_CtlEnabled) != 0, k.enabled) << k.target << " " << k.time;
    }
}

// The bone's animated position moves along x by `step` each frame; the
// object moves along x by `objectStep`.
struct DelayRun {
    // The lags are the share of the distance to the previous position that is kept, from lagRest
    // for a still object to lagMoving at a speed of range or more. The new x is animated +
    // (previous - animated) * lag * weight. With lag 0.5, previous 0.5 and animated 2 that gives
    // 1.25.
    float lagRest, lagMoving, range, weight;
    // Both are distances per frame. The object's step sets the measured speed: 0.5 against a range
    // of 1 is halfway between lags 0 and 0.5, so the lag is 0.25 and the bone at 1 comes out at
    // 0.75.
    float step, objectStep;
    int frames;
};
std::vector<float> RunDelay(JOC_cl_Delay* d, const DelayRun& r, Rig* rig) {
    std::vector<float> xs;
    d->m_ucBone = 1;
    d->m_fLagRest = r.lagRest;
    d->m_fLagMoving = r.lagMoving;
    d->m_fSpeedRange = r.range;
    // With a blend time of 0 the full weight counts from the first frame, so the expected numbers
    // contain no blending.
    d->SetWeight(r.weight, 0.0f);
    for (int i = 0; i < r.frames; ++i) {
        // The pose is written anew before each frame, as an animation would do it. The delayed
        // position of the last frame therefore reaches the next one just through the controller's
        // own memory, not through the bone.
        rig->bones[0] = MATH_g_stIdentityMatrix;
        rig->bones[1] = Translation(r.step * static_cast<float>(i), 0.0f, 1.0f);
        rig->world.T.x = r.objectStep * static_cast<float>(i);
        rig->Frame(d);
        xs.push_back(rig->bones[1].T.x);
    }
    return xs;
}

TEST(Delay, LagsBehindTheAnimatedPosition) {
    struct Case {
        const char* name;
        DelayRun run;
        std::vector<float> expected;   // the bone's x after each frame
    } cases[] = {
        // The first apply leaves the bone where the animation put it.
        {"first apply", {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 1}, {0.0f}},
        // Halfway between the previous and the animated position every frame.
        {"halfway", {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 4}, {0.0f, 0.5f, 1.25f, 2.125f}},
        // At rest the lag at rest counts, moving at the speed range the moving lag.
        {"object at rest", {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 3}, {0.0f, 1.0f, 2.0f}},
        {"object moving 2.0 a frame", {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 2.0f, 3}, {0.0f, 0.5f, 1.25f}},
        {"object moving half the range", {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 2}, {0.0f, 0.75f}},
        // The weight scales the lag.
        {"weight 0.5", {0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 2}, {0.0f, 0.75f}},
        // A speed range of 0 is always at rest.
        {"speed range 0", {0.25f, 0.75f, 0.0f, 1.0f, 1.0f, 3.0f, 2}, {0.0f, 0.75f}},
        // A bone that stays put is not moved.
        {"still bone", {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 3}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig({0xFF, 0});
        JOC_cl_Delay d;
        const std::vector<float> xs = RunDelay(&d, k.run, &rig);
        // Stops here on a length mismatch, as the loop below indexes both vectors by the same
        // counter.
        ASSERT_EQ(xs.size(), k.expected.size());
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], k.expected[i], 1e-5f) << "frame " << i;
        for (const MATH_st_Matrix& m : rig.bones) EXPECT_TRUE(Finite(m));
        // The animated height never changes, so the previous and the new z are equal and the lag
        // has nothing to add; the value must come through exactly.
        EXPECT_EQ(rig.bones[1].T.z, 1.0f);
        // The controller remembers the delayed position, not the animated one. That is why the lag
        // builds up in the halfway case: 0.5 leads to 1.25, and 1.25 to 2.125.
        EXPECT_NEAR(d.m_stPrevious.x, xs.back(), 1e-6f);
    }
}

TEST(Delay, BoxHoldsTheBoneNearItsAnimatedPosition) {
    // The bone is turned a quarter about Z: its frame's X axis is the object's Y.
    Rig rig({0xFF, 0});
    JOC_cl_Delay d;
    d.m_ucBone = 1;
    // With a lag of 0.9 the offsets would already be 0.27 and 0.45 in the second frame, well
    // beyond the box, so the limit is at work from the first frame that lags.
    d.m_fLagRest = d.m_fLagMoving = 0.9f;
    d.m_fSpeedRange = 1.0f;
    d.m_stBoxMin = {-0.1f, -0.1f, -0.1f};
    d.m_stBoxMax = {0.1f, 0.1f, 0.1f};
    // Added to the flags rather than assigned, so the JOC_k_DelayReset set by the constructor
    // stays in place for the first apply.
    d.m_ucDelayFlags |= JOC_k_DelayBox;
    d.SetWeight(1.0f, 0.0f);
    for (int i = 0; i < 6; ++i) {
        const MATH_st_Vector animated{0.3f * static_cast<float>(i), -0.5f * static_cast<float>(i), 1.0f};
        rig.bones[1] = TurnZ(1.5707964f, animated);
        rig.Frame(&d);
        const MATH_st_Matrix& b = rig.bones[1];
        MATH_st_Vector off{b.T.x - animated.x, b.T.y - animated.y, b.T.z - animated.z};
        const MATH_st_Vector* rows[3] = {&b.X, &b.Y, &b.Z};
        // The dot product with each row gives the offset along that axis of the bone, which is the
        // frame the box is measured in. The small margin allows for rounding.
        for (int r = 0; r < 3; ++r) EXPECT_LE(std::fabs(MATH_fn_fDotProduct(&off, rows[r])), 0.1f + 1e-5f) << i;
        // The first frame is left out because the first apply does not move the bone, so its
        // offset is 0.
        if (i > 0) {
            EXPECT_GT(MATH_fn_fVectorLength(&off), 0.09f) << i;   // it does lag, up to the box
        }
    }
}

TEST(Delay, WeightZeroStillFollowsThePose) {
    // Eligible while blending in from 0: the bone is not moved, the previous
    // position follows the pose.
    Rig rig({0xFF, 0});
    JOC_cl_Delay d;
    d.m_ucBone = 1;
    d.m_fLagRest = d.m_fLagMoving = 0.5f;
    d.m_fSpeedRange = 1.0f;
    // A blend time above 0 leaves the weight at its starting value of 0; with a time of 0 it would
    // jump to 1 and the bone could lag.
    d.SetWeight(1.0f, 10.0f);
    rig.bones[1] = Translation(3.0f, 0.0f, 1.0f);
    rig.Frame(&d);
    EXPECT_EQ(rig.bones[1].T.x, 3.0f);
    EXPECT_EQ(d.m_stPrevious.x, 3.0f);
    EXPECT_EQ(d.m_ucHistoryCount, 1);
    // Eight frames in all, more than the history holds, so the count has to stop at its limit
    // instead of following the number of frames.
    for (int i = 0; i < 7; ++i) rig.Frame(&d);
    EXPECT_EQ(d.m_ucHistoryCount, JOC_k_DelayHistory);   // the history keeps five positions
}


// ---- Through the natives and the set's update ------------------------------------------------
// Targets come from the object table, as the natives take only live objects.
class AnchorNatives : public jocrig::JointTest {
protected:
    void SetUp() override {
        JointTest::SetUp();
        OBJ_fn_vInitObjectTable();
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the slots are given back while the table is still
        // open, and the base fixture goes last. The matrices belong to the fixture and outlive all
        // of this.
        for (OBJ_cl_GameObject* o : targets_) OBJ_fn_vFreeSlotOfObject(o);
        OBJ_fn_vCloseObjectTable();
        JointTest::TearDown();
    }
    // A live object with a full matrix, held once by the test.
    OBJ_cl_GameObject* NewTarget() {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        // Each pair of matrices has its own heap block, so the address stored in m_pvTransform
        // stays valid when the vector grows and moves its pointers.
        matrices_.push_back(std::make_unique<MATH_st_Matrix[]>(2));
        matrices_.back()[0] = matrices_.back()[1] = MATH_g_stIdentityMatrix;
        o->m_uwReferenceCount = 1;
        o->m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix;
        o->m_pvTransform = matrices_.back().get();
        targets_.push_back(o);
        return o;
    }
    template <class T> T* At(jocrig::Rig& r, uint32_t slot) {
        // Gives null both for an empty slot and for a controller of another class. The slot is not
        // checked against the size of the set, so callers must pass one that exists.
        return dynamic_cast<T*>(r.Set()->m_ppoSlots[slot]);
    }

private:
    std::vector<OBJ_cl_GameObject*> targets_;
    std::vector<std::unique_ptr<MATH_st_Matrix[]>> matrices_;
};

TEST_F(AnchorNatives, CreateAndConfigureAnAnchor) {
    jocrig::Rig r({{255, {0, 0, 0}}, {0, {0, 0, 1}}, {1, {0, 0, 2}}});
    r.MakeSet(3);
    OBJ_cl_GameObject* t = NewTarget();
    OBJ_cl_GameObject* u = NewTarget();
    // The arguments are slot, bone key, target and whether the key is an index. In this rig id 101
    // names node 1 and 102 names node 2.
    Call(&r.object, 0x9B2, {0, 101, P(t), 0});   // bone by id
    JOC_cl_Anchor* a = At<JOC_cl_Anchor>(r, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_ucBone, 1);
    EXPECT_EQ(a->m_poTarget, t);
    EXPECT_EQ(t->m_uwReferenceCount, 2);
    EXPECT_EQ(a->m_ucFlags & JOC_k_CtlDisabled, 0);

    struct BoneCase {
        AI_Word key, byIndex;
        // Keys that name no bone end as 255: the unknown id 999, and the index 300, which does not
        // fit a byte and must not wrap round to 44. By id, 2 would not be found; as an index it is
        // the bone itself.
        uint8_t bone;
    } bones[] = {{255, 0, 255}, {255, 1, 255}, {2, 1, 2}, {102, 0, 2}, {999, 0, 255}, {300, 1, 255}};
    for (const BoneCase& k : bones) {
        Call(&r.object, 0x9A5, {0, k.key, k.byIndex});
        EXPECT_EQ(a->m_ucBone, k.bone) << k.key << " " << k.byIndex;
    }

    // The target index: by index the key itself; by id among the target's
    // nodes (this target has no skeleton).
    Call(&r.object, 0x99C, {0, 3, 1});
    EXPECT_EQ(a->m_ucTargetIndex, 3);
    EXPECT_NE(a->m_ucAnchorFlags & JOC_k_AnchorTargetIndex, 0);
    Call(&r.object, 0x99C, {0, 101, 0});
    EXPECT_EQ(a->m_ucTargetIndex, 255);
    EXPECT_EQ(a->m_ucAnchorFlags & JOC_k_AnchorTargetIndex, 0);
    // Sets index and flag again so that the next native has something to clear. It leaves the
    // index at 0, not the 255 of a failed lookup, so the flag is what tells whether an index is in
    // use.
    Call(&r.object, 0x99C, {0, 3, 1});
    Call(&r.object, 0x99D, {0});
    EXPECT_EQ(a->m_ucTargetIndex, 0);
    EXPECT_EQ(a->m_ucAnchorFlags & JOC_k_AnchorTargetIndex, 0);

    Call(&r.object, 0x9A4, {0, 1});
    EXPECT_NE(a->m_ucAnchorFlags & JOC_k_AnchorPositionOnly, 0);
    Call(&r.object, 0x9A4, {0, 0});
    EXPECT_EQ(a->m_ucAnchorFlags & JOC_k_AnchorPositionOnly, 0);
    const MATH_st_Matrix offset = Translation(1.0f, 2.0f, 3.0f);
    // Storing an offset also switches its use on; the native after it has to clear the flag again.
    Call(&r.object, 0x9BE, {0, P(&offset)});
    EXPECT_EQ(a->m_stOffset.T.y, 2.0f);
    EXPECT_NE(a->m_ucAnchorFlags & JOC_k_AnchorOffset, 0);
    Call(&r.object, 0x9BF, {0});
    EXPECT_EQ(a->m_ucAnchorFlags & JOC_k_AnchorOffset, 0);

    // Target changes keep exactly one reference on the current target.
    Call(&r.object, 0x9C2, {0, P(t)});
    EXPECT_EQ(t->m_uwReferenceCount, 2);
    Call(&r.object, 0x9C2, {0, P(u)});
    EXPECT_EQ(t->m_uwReferenceCount, 1);
    EXPECT_EQ(u->m_uwReferenceCount, 2);
    // An address 8 bytes into an object is not the start of one. The refused call must keep the
    // present target u, unlike the 0 below, which releases it and disables the anchor.
    Call(&r.object, 0x9C2, {0, P(reinterpret_cast<uint8_t*>(&r.object) + 8)});   // inside a record: refused
    EXPECT_EQ(a->m_poTarget, u);
    Call(&r.object, 0x9C2, {0, 0});
    EXPECT_EQ(u->m_uwReferenceCount, 1);
    EXPECT_NE(a->m_ucFlags & JOC_k_CtlDisabled, 0);
    // Brings t back to 2, so that replacing the controller below shows up as a drop to 1.
    Call(&r.object, 0x9C2, {0, P(t)});
    // Another controller in the slot gives the reference back.
    Call(&r.object, 0x99E, {0, 2, F(0.5f), F(0.5f), F(1.0f), 1});
    EXPECT_EQ(t->m_uwReferenceCount, 1);
}

TEST_F(AnchorNatives, CreateAndConfigureADelay) {
    jocrig::Rig r({{255, {0, 0, 0}}, {0, {0, 0, 1}}});
    r.MakeSet(2);
    // The arguments are slot, bone key, lag at rest, moving lag, speed range and whether the key
    // is an index; 0 at the end makes 101 an id.
    Call(&r.object, 0x99E, {1, 101, F(0.25f), F(0.75f), F(2.0f), 0});
    JOC_cl_Delay* d = At<JOC_cl_Delay>(r, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_ucBone, 1);
    EXPECT_EQ(d->m_fLagRest, 0.25f);
    EXPECT_EQ(d->m_fLagMoving, 0.75f);
    EXPECT_EQ(d->m_fSpeedRange, 2.0f);
    const MATH_st_Vector lo{-0.1f, -0.2f, -0.3f}, hi{0.1f, 0.2f, 0.3f};
    Call(&r.object, 0x9C6, {1, P(&lo), P(&hi)});
    EXPECT_EQ(d->m_stBoxMin.y, -0.2f);
    EXPECT_EQ(d->m_stBoxMax.z, 0.3f);
    EXPECT_NE(d->m_ucDelayFlags & JOC_k_DelayBox, 0);

    // Natives of another class, an empty slot or a slot past the set change nothing.
    const MATH_st_Matrix offset = Translation(1.0f, 2.0f, 3.0f);
    Call(&r.object, 0x9BE, {1, P(&offset)});
    // The corners are passed in swapped order here and in the next call, so a write that reached
    // the delay in slot 1 would turn its minimum y from -0.2 to 0.2.
    Call(&r.object, 0x9C6, {0, P(&hi), P(&lo)});
    Call(&r.object, 0x9C6, {200, P(&hi), P(&lo)});
    // The set has slots 0 and 1, so 2 is the first one past its end and no controller may be
    // created there.
    Call(&r.object, 0x99E, {2, 101, F(0.25f), F(0.75f), F(2.0f), 0});
    EXPECT_EQ(r.Set()->m_ppoSlots[0], nullptr);
    EXPECT_EQ(d->m_stBoxMin.y, -0.2f);
}

TEST_F(AnchorNatives, AnchorsActForGroupMembersAndObjectsNotAnimated) {
    jocrig::Rig r({{255, {0, 0, 0}}, {0, {0, 0, 1}}});
    jocrig::Rig owner(std::vector<jocrig::Node>{{255, {0, 0, 0}}});
    r.world[0].T = {5.0f, 0.0f, 0.0f};
    r.MakeSet(2);
    OBJ_cl_GameObject* t = NewTarget();
    Call(&r.object, 0x9B2, {0, 1, P(t), 1});
    Call(&r.object, 0x99E, {1, 1, F(0.5f), F(0.5f), F(1.0f), 1});
    // Full weight at once for the delay in slot 1, so that a missing weight cannot be the reason
    // it does not run in the cases below.
    Call(&r.object, 0x9AB, {1, F(1.0f), F(0.0f)});
    ACT_st_AnimGroup group{};
    group.m_poOwner = &owner.object;
    struct Case {
        const char* name;
        bool member, evaluated;
    } cases[] = {{"group member", true, true}, {"not animated", false, false}, {"both", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        r.Component()->m_pstGroup = k.member ? &group : nullptr;
        r.SetEvaluated(k.evaluated);
        // Raises the source by 1 in each case, to 1, 2 and 3, so that a placement left over from
        // the case before cannot pass. The z of 1 comes from bone 1, the x of 5 from the object.
        r.world[0].T.y += 1.0f;
        JOC_fn_vUpdateAll(1.0f / 30.0f);
        const MATH_st_Matrix* placed = static_cast<MATH_st_Matrix*>(t->m_pvTransform);
        EXPECT_EQ(placed->T.x, 5.0f);
        EXPECT_EQ(placed->T.y, r.world[0].T.y);
        EXPECT_EQ(placed->T.z, 1.0f);
        // The delay records a position on each frame it runs, so a count of 0 shows it was skipped
        // while the anchor beside it acted.
        EXPECT_EQ(At<JOC_cl_Delay>(r, 1)->m_ucHistoryCount, 0);   // the delay waits
    }
    // Back to an animated object outside any group: one update now reaches the delay too, and its
    // history gets its first entry. This also unhooks the local group before it goes out of scope.
    r.Component()->m_pstGroup = nullptr;
    r.SetEvaluated(true);
    JOC_fn_vUpdateAll(1.0f / 30.0f);
    EXPECT_EQ(At<JOC_cl_Delay>(r, 1)->m_ucHistoryCount, 1);
}

TEST_F(AnchorNatives, PlacesABoneOfTheTarget) {
    // The target moves so that its bone lands on the source matrix.
    jocrig::Rig target({{255, {0, 0, 0}}, {0, {1, 0, 1}}});
    target.bones[1] = TurnZ(0.25f, {1.0f, 0.0f, 1.0f});
    target.world[0] = Translation(-7.0f, 0.0f, 0.0f);
    Rig source({0xFF});
    source.world = TurnZ(0.5f, {1.0f, 2.0f, 3.0f});
    JOC_cl_Anchor a;
    a.SetTarget(&target.object);
    a.m_ucAnchorFlags = JOC_k_AnchorTargetIndex;
    a.m_ucTargetIndex = 1;
    source.Frame(&a);
    MATH_st_Matrix landed;
    // Runs the placement forwards as the check: the target's bone through the target's new world
    // matrix must give the source matrix, which holds when that world matrix is the inverse of the
    // bone times the source.
    MATH_fn_vMulMatrixAffine(&landed, &target.bones[1], &target.world[0]);
    ExpectMatrixNear(landed, source.world);
    // The fourth column has to stay that of an affine matrix, exactly 0 for an axis row and 1 for
    // the position row, even though an inverse went into the result.
    EXPECT_EQ(target.world[0].Xw, 0.0f);
    EXPECT_EQ(target.world[0].Tw, 1.0f);

    // Position only: the target takes the position that would put its bone
    // there, and keeps its rotation.
    a.m_ucAnchorFlags |= JOC_k_AnchorPositionOnly;
    // Copied after the first placement, when the target is turned by 0.25, the source's 0.5 less
    // the bone's 0.25. The exact comparisons below then show that the X row was not written again.
    const MATH_st_Matrix rotation = target.world[0];
    source.world = Translation(4.0f, 4.0f, 4.0f);
    MATH_st_Matrix inverse, wanted;
    MATH_fn_vInvertGeneralMatrix(&inverse, &target.bones[1]);
    // Only the T row of this product is used, about (3.031, 4.247, 3): the inverse bone's position
    // (-0.969, 0.247, -1) moved by (4, 4, 4).
    MATH_fn_vMulMatrix(&wanted, &inverse, &source.world);
    source.Frame(&a);
    EXPECT_NEAR(target.world[0].T.x, wanted.T.x, 1e-5f);
    EXPECT_NEAR(target.world[0].T.y, wanted.T.y, 1e-5f);
    EXPECT_NEAR(target.world[0].T.z, wanted.T.z, 1e-5f);
    EXPECT_EQ(target.world[0].X.x, rotation.X.x);
    EXPECT_EQ(target.world[0].X.y, rotation.X.y);
    a.SetTarget(nullptr);
}

}  // namespace
}  // namespace anchortest
