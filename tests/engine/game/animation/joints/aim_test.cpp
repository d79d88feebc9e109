// The rotation controllers: the matrix blend and the axis aim they share,
// copy, internal look-at, look-at with its cone and two targets, twist, the
// degenerate poses that must leave a bone as animated, and their natives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/joints/detail/JOC_Aim.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"

namespace aimtest {
namespace {

using jocrig::JointTest;
using jocrig::Rig;
using jocrig::Rotation;

// The result is in radians from 0 to pi and carries no sign, so a test that cares which way a bone
// turned needs a second check. Callers also pass directions that are not of unit length, such as
// (5, -3, 0).
float AimAngle(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return std::acos(MATH_fn_fCosAngleBetweenVectors(&a, &b));
}

// X against Z is not tested on its own. With three unit rows, the cross product of X and Y can
// only give 1 against Z when Z equals it, which also makes Z perpendicular to X. A mirrored frame
// would give -1.
void ExpectOrthonormal(const MATH_st_Matrix& m, const std::string& what) {
    EXPECT_NEAR(MATH_fn_fVectorLength(&m.X), 1.0f, 1e-5f) << what;
    EXPECT_NEAR(MATH_fn_fVectorLength(&m.Y), 1.0f, 1e-5f) << what;
    EXPECT_NEAR(MATH_fn_fVectorLength(&m.Z), 1.0f, 1e-5f) << what;
    EXPECT_NEAR(MATH_fn_fDotProduct(&m.X, &m.Y), 0.0f, 1e-5f) << what;
    EXPECT_NEAR(MATH_fn_fDotProduct(&m.Y, &m.Z), 0.0f, 1e-5f) << what;
    MATH_st_Vector z;
    MATH_fn_vCrossProduct(&z, &m.X, &m.Y);
    EXPECT_NEAR(MATH_fn_fDotProduct(&z, &m.Z), 1.0f, 1e-5f) << what << ": right-handed";
}

// ---- Shared operations ---------------------------------------------------------------------------

TEST(JointBlend, BlendsRotationTranslationAndDiagonalScale) {
    // The factor is the share of a: 1 gives a whole, 0 gives b. The turn blends by angle and the
    // place linearly, so 0.25 of a turn of 1 radian at (2, 0, 4) is 0.25 radian at (0.5, 0, 1).
    const MATH_st_Matrix a = Rotation(2, 1.0f, {2, 0, 4});
    const MATH_st_Matrix b = Rotation(2, 0.0f, {0, 0, 0});
    struct Case {
        float t;
        MATH_st_Matrix expected;
    };
    const Case cases[] = {
        {1.0f, a},
        {0.0f, b},
        {0.5f, Rotation(2, 0.5f, {1, 0, 2})},
        {0.25f, Rotation(2, 0.25f, {0.5f, 0, 1})},
    };
    for (const Case& c : cases) {
        MATH_st_Matrix out;
        JOC_fn_vBlendMatrices(&out, &a, &b, c.t);
        EXPECT_LT(jocrig::MaxDifference(out, c.expected), 1e-5f) << "t = " << c.t;
    }
    // The scales blend and go back on the diagonal elements only.
    MATH_st_Matrix scaled = MATH_g_stIdentityMatrix;
    // Neither input is turned, so the diagonal holds the scales alone. Halfway between (3, 2, 1)
    // and (1, 1, 1) lies (2, 1.5, 1).
    scaled.X.x = 3.0f;
    scaled.Y.y = 2.0f;
    MATH_st_Matrix out;
    JOC_fn_vBlendMatrices(&out, &scaled, &b, 0.5f);
    EXPECT_NEAR(out.X.x, 2.0f, 1e-5f);
    EXPECT_NEAR(out.Y.y, 1.5f, 1e-5f);
    EXPECT_NEAR(out.Z.z, 1.0f, 1e-5f);
}

TEST(JointAim, TurnsTheAxisOntoTheDirectionOnTheShortestArc) {
    struct Case {
        MATH_st_Vector d;
        MATH_st_Vector q, r;   // expected second and third rows
        const char* what;
    };
    // Aiming the Y row of an identity frame (its set: Y with Z and X).
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, "a quarter turn about Z keeps Z"},
        {{0, 0, 5}, {0, -1, 0}, {1, 0, 0}, "a longer direction is normalised; X stays"},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, "already aimed"},
    };
    // The three vectors are Y, Z and X of an identity frame, in that cyclic order. The quarter
    // turn about Z that takes Y to (1, 0, 0) takes X to (0, -1, 0) and leaves Z, which gives the q
    // and r of the first case.
    for (const Case& c : cases) {
        MATH_st_Vector p{0, 1, 0}, q{0, 0, 1}, r{1, 0, 0};
        ASSERT_TRUE(JOC_fn_bAimAxis(&p, &c.d, &q, &r)) << c.what;
        MATH_st_Vector d = c.d;
        MATH_fn_vNormalize(&d, &d);
        EXPECT_LT(AimAngle(p, d), 1e-3f) << c.what;
        EXPECT_LT(AimAngle(q, c.q), 1e-3f) << c.what;
        EXPECT_LT(AimAngle(r, c.r), 1e-3f) << c.what;
        // The rows go back to the places they were taken from, because the handedness check
        // depends on their order: r is X, p is Y and q is Z.
        MATH_st_Matrix m = MATH_g_stIdentityMatrix;
        m.X = r;
        m.Y = p;
        m.Z = q;
        ExpectOrthonormal(m, c.what);
    }
    // Refused, with nothing changed: a short axis, a direction without length.
    struct Refused {
        MATH_st_Vector p, q, r, d;
        const char* what;
    };
    // A NaN length compares false with any limit, so a test for "too short" alone would let it
    // through. This direction requires that it is refused as well.
    const float nan = std::nanf("");
    // The first axis has a length of 0.00005 rather than zero, so the refusal has to come from a
    // limit and not from a comparison with exact zero.
    const Refused refused[] = {
        {{0, 0.00005f, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, "short aimed axis"},
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, "short second axis"},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, "no direction"},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {nan, 0, 0}, "undefined direction"},
    };
    for (const Refused& c : refused) {
        MATH_st_Vector p = c.p, q = c.q, r = c.r;
        EXPECT_FALSE(JOC_fn_bAimAxis(&p, &c.d, &q, &r)) << c.what;
        // The bytes are compared, not the values within a tolerance, so even a normalisation that
        // moves the last bit before the refusal would show.
        EXPECT_EQ(std::memcmp(&p, &c.p, sizeof p), 0) << c.what;
        EXPECT_EQ(std::memcmp(&q, &c.q, sizeof q), 0) << c.what;
    }
}

// ---- Controllers through a set's update --------------------------------------------------------

class JointAimFrame : public JointTest {};

// Bone 1 takes the rotation of bone 0, with one controller run by a single update. The destination
// starts unturned, so the weight reads directly as the share of the source's 1 radian turn.
TEST_F(JointAimFrame, CopyGivesTheSourceRotationByWeightKeepingPlaceAndScale) {
    struct Case {
        float weight;
        float angle;   // expected turn about Z of the destination
    };
    // A weight of 1.5 must give the same turn as 1, so the blend may not run past the source.
    const Case cases[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 5}}, {255, {0, 1, 0}}});
        r.bones[0] = Rotation(2, 1.0f, {0, 0, 5});
        r.bones[1].X.x = 2.0f;   // a scaled destination
        r.MakeSet(1);
        auto* copy = new JOC_cl_CopyRot(1, 0);
        // With 0.0f as the second argument the whole weight is already in force in the first
        // update, which the expected angles rely on.
        copy->SetWeight(c.weight, 0.0f);
        r.Place(0, copy);
        JOC_fn_vUpdateAll(0.1f);
        MATH_st_Matrix expected = Rotation(2, c.angle, {0, 1, 0});
        // Only the diagonal element is multiplied, because the blend puts the scale back there and
        // not along the row. At a turn of 1 radian X.x is 2 * cos(1), about 1.08, while X.y stays
        // sin(1), about 0.84.
        expected.X.x *= 2.0f;
        EXPECT_LT(jocrig::MaxDifference(r.bones[1], expected), 1e-5f) << "weight " << c.weight;
    }
}

TEST_F(JointAimFrame, InternalLookAtTurnsTheSelectedAxis) {
    struct Case {
        uint8_t selector;
        uint32_t axis;
        MATH_st_Vector direction;
    };
    // The low two bits of the selector choose the row and adding 4 turns it away from the target:
    // 6 is 4 + 2, so Z points to (-1, 0, 0) for a target along +X.
    const Case cases[] = {
        {0, 0, {0, 1, 0}},
        {1, 1, {1, 0, 0}},
        {6, 2, {-1, 0, 0}},   // Z, turned away from the target
        {4, 0, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}, {255, {3, 0, 0}}});
        // At (3, 0, 0) the target would already lie on the bone's X axis and the case would pass
        // without any turn, so for selector 0 it moves onto Y.
        if (c.selector == 0) r.bones[1].T = {0, 3, 0};
        r.MakeSet(1);
        auto* look = new JOC_cl_InternalLookAt();
        look->m_ucBone = 0;
        look->m_ucTargetBone = 1;
        look->m_ucSelector = c.selector;
        r.Place(0, look);
        JOC_fn_vUpdateAll(0.1f);
        const MATH_st_Vector* rows[3] = {&r.bones[0].X, &r.bones[0].Y, &r.bones[0].Z};
        EXPECT_LT(AimAngle(*rows[c.axis], c.direction), 1e-3f) << "selector " << int(c.selector);
        ExpectOrthonormal(r.bones[0], "selector " + std::to_string(c.selector));
    }
}

class JointLookAt : public JointTest {
protected:
    // A root bone at the origin looking along Y, with a look-at made by its
    // natives in slot 0.
    void Make(Rig& r) {
        // The order matters: the first call makes the set with one slot, the second puts the
        // look-at in slot 0, and the third gives that controller its full weight at once.
        Call(&r.object, 0x9A6, {1});
        Call(&r.object, 0x9B3, {0, 0, 1, 0, 1});
        Call(&r.object, 0x9AB, {0, F(1.0f), F(0.0f)});
    }
    // The cast gives null when the slot holds a controller of another kind.
    JOC_cl_LookAt* Look(Rig& r) { return dynamic_cast<JOC_cl_LookAt*>(r.Set()->m_ppoSlots[0]); }
    // Sets the point of target k. The last word 0 keeps an object attached to that target, so the
    // point is then read in the object's frame; a 1 there detaches it.
    void Point(Rig& r, uint32_t k, MATH_st_Vector p) { Call(&r.object, 0x9B5, {0, P(&p), k, 0}); }
};

TEST_F(JointLookAt, TheConeLimitsTheAimAndReportsIt) {
    struct Case {
        float offAngle;   // of the target from the bone's Y axis
        float aimed;      // expected angle of the Y row from (0, 1, 0)
        AI_Word limited;
    };
    // The cone's half-angle is 0.5 radian. A target 1.0 or -1.2 away is cut to 0.5 and reported as
    // limited, while one 0.3 away is reached and reported as 0.
    const Case cases[] = {{1.0f, 0.5f, 1}, {0.3f, 0.3f, 0}, {-1.2f, 0.5f, 1}};
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}});
        Make(r);
        const MATH_st_Vector zero{0, 0, 0};
        Call(&r.object, 0x9B6, {0, P(&zero), F(0.5f)});
        // This is the bone's Y axis turned by the angle about Z, ten units out. For 1.0 it is
        // about (-8.4, 5.4, 0), so a positive angle lies on the negative X side.
        Point(r, 0, {-10.0f * std::sin(c.offAngle), 10.0f * std::cos(c.offAngle), 0.0f});
        JOC_fn_vUpdateAll(0.1f);
        EXPECT_NEAR(AimAngle(r.bones[0].Y, {0, 1, 0}), c.aimed, 1e-4f) << c.offAngle;
        EXPECT_NEAR(r.bones[0].Y.z, 0.0f, 1e-5f) << "turned toward the target, in its plane";
        // The angle above has no sign, so the side is checked here. For 1.0 the row's x is about
        // -0.48 and the sine 0.84; for -1.2 both signs flip, and the product stays negative.
        EXPECT_LT(r.bones[0].Y.x * std::sin(c.offAngle), 0.0f) << "on the target's side";
        EXPECT_EQ(Call(&r.object, 0x9B9, {0}), c.limited) << c.offAngle;
        ExpectOrthonormal(r.bones[0], "cone");
    }
}

TEST_F(JointLookAt, WeightAndTargetBlendShareTheAim) {
    struct Case {
        float weight;
        float share;   // of target 0
        MATH_st_Vector direction;
    };
    // At half weight the row lies midway between (0, 1, 0) and (1, 0, 0). At a share of 0.25 the
    // aimed point is 0.25 * (10, 0, 0) + 0.75 * (0, 0, 10) = (2.5, 0, 7.5).
    const Case cases[] = {
        {0.5f, 1.0f, {0.70710678f, 0.70710678f, 0}},   // halfway by the interpolated row
        {1.0f, 0.25f, {2.5f, 0, 7.5f}},
        {1.0f, 0.0f, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}});
        Make(r);
        // Replaces the full weight that Make has set.
        Call(&r.object, 0x9AB, {0, F(c.weight), F(0.0f)});
        Point(r, 0, {10, 0, 0});
        Point(r, 1, {0, 0, 10});
        Call(&r.object, 0x9B8, {0, F(c.share), F(0.0f)});
        JOC_fn_vUpdateAll(0.1f);
        EXPECT_LT(AimAngle(r.bones[0].Y, c.direction), 1e-4f) << c.weight << " " << c.share;
    }
}

TEST_F(JointLookAt, WorldTargetsAreBroughtIntoTheObjectsFrame) {
    Rig r({{255, {0, 0, 0}}});
    // Turned a quarter about Z, moved, and stretched along its X: the axes
    // are normalised before inverting, so the stretch does not bend the aim.
    r.world[0] = Rotation(2, MATH_k_HalfPi, {10, 0, 0});
    MATH_fn_vScaleRows(&r.world[0], 2.0f, 1.0f, 1.0f);
    Make(r);
    Point(r, 0, {13, 5, 0});
    JOC_fn_vUpdateAll(0.1f);
    // From the object at (10, 0, 0) the target lies at (3, 5, 0). The object's X axis is world Y
    // and its Y axis is world -X, which gives (5, -3, 0). Inverting the stretched matrix would
    // halve the first number to 2.5 and change the angle.
    EXPECT_LT(AimAngle(r.bones[0].Y, {5, -3, 0}), 1e-4f);
}

TEST_F(JointLookAt, TargetsOnObjectsAreCountedUnlessTheyAreTheOwner) {
    // A rig's object starts with 100 references, so below 101 means held once by the look-at and
    // 100 means released.
    Rig target({{255, {0, 0, 0}}}), second({{255, {0, 0, 0}}});
    Rig r({{255, {0, 0, 0}}});
    target.world[0].T = {5, 0, 0};
    Make(r);
    Call(&r.object, 0x9B4, {0, 0, P(&target.object)});
    EXPECT_EQ(target.object.m_uwReferenceCount, 101);
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_LT(AimAngle(r.bones[0].Y, {1, 0, 0}), 1e-4f) << "aims at the object's origin";
    // A point read in the target object's frame.
    Point(r, 0, {0, 0, 5});
    // The update before wrote the aimed pose into the bones. The reset makes the next aim start
    // from the animated pose again.
    r.bones[0] = MATH_g_stIdentityMatrix;
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_LT(AimAngle(r.bones[0].Y, {5, 0, 5}), 1e-4f);
    // Replaced: the old one released, the new one held.
    Call(&r.object, 0x9B4, {0, 0, P(&second.object)});
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    EXPECT_EQ(second.object.m_uwReferenceCount, 101);
    // Detached by a point: released.
    const MATH_st_Vector p{1, 2, 3};
    Call(&r.object, 0x9B5, {0, P(&p), 0, 1});
    EXPECT_EQ(second.object.m_uwReferenceCount, 100);
    EXPECT_EQ(Look(r)->m_apoTargets[0], nullptr);
    // The owner itself is held without a count, and never released.
    Call(&r.object, 0x9B4, {0, 1, P(&r.object)});
    EXPECT_EQ(r.object.m_uwReferenceCount, 100);
    EXPECT_NE(Look(r)->m_ucSelector & JOC_k_LookWeak1, 0);
    // A null object disables the controller until an object is set again.
    Call(&r.object, 0x9B4, {0, 0, 0});
    EXPECT_NE(Look(r)->m_ucFlags & JOC_k_CtlDisabled, 0);
    Call(&r.object, 0x9B4, {0, 0, P(&target.object)});
    EXPECT_EQ(Look(r)->m_ucFlags & JOC_k_CtlDisabled, 0);
    EXPECT_EQ(target.object.m_uwReferenceCount, 101);
    // Deleting the set must release the counted target, while the owner, held without a count, has
    // to stay at 100.
    JOC_fn_vDeleteControllerSet(JOC_g_pstManager, r.Set());
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    EXPECT_EQ(r.object.m_uwReferenceCount, 100);
    // A target index beyond the two is refused.
    Make(r);
    DBG_fn_vSetErrorsQuiet(true);
    Call(&r.object, 0x9B4, {0, 2, P(&target.object)});
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
}

TEST_F(JointAimFrame, TwistSharesTheTargetsTurnByTheFactor) {
    struct Case {
        float factor;
        float angle;   // expected turn of the twisted bone about X
    };
    // The bone gets the part of the target's turn that the factor leaves over: 0.8 * (1 - factor),
    // so 0.5 gives 0.4. Its own turn of 0.3 about Z is dropped and its place at (0, 2, 0) is kept.
    const Case cases[] = {{1.0f, 0.0f}, {0.0f, 0.8f}, {0.5f, 0.4f}};
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}, {255, {0, 0, 0}}, {255, {0, 2, 0}}});
        r.bones[1] = Rotation(0, 0.8f, {0, 0, 0});   // the target
        r.bones[2] = Rotation(2, 0.3f, {0, 2, 0});   // twisted, to be rebuilt
        r.MakeSet(1);
        auto* twist = new JOC_cl_Twist(2, 1, 0);
        twist->m_fFactor = c.factor;
        r.Place(0, twist);
        JOC_fn_vUpdateAll(0.1f);
        EXPECT_LT(jocrig::MaxDifference(r.bones[2], Rotation(0, c.angle, {0, 2, 0})), 1e-5f) << c.factor;
    }
}

// ---- Degenerate poses -------------------------------------------------------------------------------

TEST_F(JointAimFrame, DegeneratePosesLeaveTheBoneAsAnimated) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and cast their result to
        // the base class: the conversion needs exactly this return type. Each call makes a new
        // controller for that case's rig.
        JOC_cl_Controller* (*make)();
        std::vector<MATH_st_Matrix> bones;
    };
    // A turned pose rather than identity, so that a controller which resets the bone instead of
    // leaving it would be noticed.
    const MATH_st_Matrix turned = Rotation(1, 0.7f, {0, 0, 0});
    MATH_st_Matrix flat = MATH_g_stIdentityMatrix;
    flat.Y = {0, 0, 0};
    const Case cases[] = {
        {"internal look-at at a target on the bone",
         [] {
             auto* c = new JOC_cl_InternalLookAt();
             c->m_ucBone = 0;
             c->m_ucTargetBone = 1;
             c->m_ucSelector = 1;
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, turned}},
        {"internal look-at with axis selector 3",
         [] {
             auto* c = new JOC_cl_InternalLookAt();
             c->m_ucBone = 0;
             c->m_ucTargetBone = 1;
             // The target four units away gives a usable direction, so only the selector, which
             // names no row, can stop this aim.
             c->m_ucSelector = 3;
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, Rotation(0, 0.0f, {4, 0, 0})}},
        {"look-at at a point on the bone",
         [] {
             auto* c = new JOC_cl_LookAt();
             c->m_ucBone = 0;
             c->SetWeight(1.0f, 0.0f);
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, turned}},
        {"look-at whose two axes are the same",
         [] {
             auto* c = new JOC_cl_LookAt();
             c->m_ucBone = 0;
             c->m_ucSelector = 0x05;
             c->m_astPoints[1] = {9, 0, 0};
             c->SetWeight(1.0f, 0.0f);
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, turned}},
        {"look-at of a bone without an aimed axis",
         [] {
             auto* c = new JOC_cl_LookAt();
             c->m_ucBone = 0;
             c->m_astPoints[0] = {9, 0, 0};
             c->SetWeight(1.0f, 0.0f);
             return static_cast<JOC_cl_Controller*>(c);
         },
         {flat, turned}},
        {"twist whose target axis has no length",
         [] {
             auto* c = new JOC_cl_Twist(0, 1, 1);
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, flat}},
        {"bones beyond the skeleton",
         [] {
             // The source bone is valid and the weight full, so only the range check on
             // destination 200 keeps the copy from writing past the two matrices.
             auto* c = new JOC_cl_CopyRot(200, 0);
             c->SetWeight(1.0f, 0.0f);
             return static_cast<JOC_cl_Controller*>(c);
         },
         {turned, turned}},
    };
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}, {255, {0, 0, 0}}});
        // Each case must bring as many matrices as the rig has nodes. The visual's instance keeps
        // the pointer from bones.data(), and an assignment that had to reallocate would leave it
        // pointing at freed storage.
        r.bones = c.bones;
        r.MakeSet(1);
        r.Place(0, c.make());
        JOC_fn_vUpdateAll(0.1f);
        for (size_t i = 0; i < c.bones.size(); ++i) {
            // This check cannot be left to the next one: MaxDifference uses fmax, which ignores a
            // NaN, so a matrix full of NaN would count as no difference at all.
            EXPECT_TRUE(jocrig::Finite(r.bones[i])) << c.what;
            EXPECT_LT(jocrig::MaxDifference(r.bones[i], c.bones[i]), 1e-6f) << c.what << ", bone " << i;
        }
    }
}

TEST_F(JointAimFrame, SettingNativesRefuseAControllerOfAnotherKind) {
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}});
    // Two slots are needed: slot 0 gets a controller that is neither a look-at nor a twist, and
    // slot 1 gets the twist.
    Call(&r.object, 0x9A6, {2});
    Call(&r.object, 0x9C0, {0, 0, 1, 1});
    Call(&r.object, 0x9BB, {1, 1, 0, 0, 1});
    struct Case {
        uint16_t id;
        std::vector<AI_Word> args;
    };
    const MATH_st_Vector v{1, 1, 1};
    const Case cases[] = {
        {0x9B4, {0, 0, P(&r.object)}}, {0x9B5, {0, P(&v), 0, 0}}, {0x9B6, {0, P(&v), F(0.2f)}},
        {0x9B8, {0, F(0.5f), F(0.0f)}}, {0x9B9, {0}}, {0x9BC, {0, 1, F(0.0f)}},
    };
    for (const Case& c : cases) {
        DBG_fn_vSetErrorsQuiet(true);
        // The argument lists differ in length, so they are copied into a zeroed array and four
        // words are passed each time, as many as the longest case has.
        AI_Word a[AI_k_NativeMaxWords] = {};
        std::copy(c.args.begin(), c.args.end(), a);
        EXPECT_EQ(Call(&r.object, c.id, {a[0], a[1], a[2], a[3]}), 0u) << std::hex << c.id;
        DBG_fn_vSetErrorsQuiet(false);
    }
    // The twist's own setting reaches it.
    Call(&r.object, 0x9BC, {1, 2, F(0.25f)});
    auto* twist = dynamic_cast<JOC_cl_Twist*>(r.Set()->m_ppoSlots[1]);
    // Stops the test here when the cast fails, since the checks below read through the pointer.
    ASSERT_NE(twist, nullptr);
    EXPECT_EQ(twist->m_ucAxis, 2);
    EXPECT_FLOAT_EQ(twist->m_fFactor, 0.25f);
    // The bones were given when the twist was made, and changing its axis and factor must leave
    // them as they were.
    EXPECT_EQ(twist->m_ucTwisted, 1);
    EXPECT_EQ(twist->m_ucReference, 0);
}

}  // namespace
}  // namespace aimtest
