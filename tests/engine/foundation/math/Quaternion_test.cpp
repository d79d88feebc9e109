/*
 * Checks the quaternion functions against matrix products, against a double-precision
 * interpolation written here, and on inputs where a formula would divide by zero. A quaternion and
 * its negative describe the same rotation, so most comparisons accept either sign, while the
 * interpolation checks compare components and thus fix the sign as well. The later tests also
 * cover the four-lane SSE routines, whose results are stored back to floats before they are
 * compared.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/foundation/math/detail/MATH_Lanes.h"
#include "tests/kit/MathKit.h"

using namespace mathkit;

namespace {

struct Quat64 {
    double x, y, z, w;
};

// Double-precision reference of the interpolation rules: the short (or long)
// arc chosen by the sign of the dot product, a plain linear blend above a
// cosine of 0.999, renormalisation outside [0, 1].
Quat64 referenceSlerp(const MATH_st_Quaternion& from, const MATH_st_Quaternion& to, double t, bool longArc) {
    Quat64 a = {from.x, from.y, from.z, from.w}, b = {to.x, to.y, to.z, to.w};
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A dot product of exactly 0 negates for the long arc and not for the short one, so the two
    // still differ there. It is from that changes sign, so at t = 1 the result is to itself.
    bool negate = longArc ? d >= 0.0 : d < 0.0;
    if (negate) a = {-a.x, -a.y, -a.z, -a.w};
    // The angle is taken from the absolute cosine on both arcs. For d = 0.5 or -0.5 it is 60
    // degrees, and at t = 0.5 both weights are 0.5 / 0.866 = 0.577.
    double c = std::fabs(d), ka, kb;
    // The float constant is widened because 0.999f is not the same number as the double 0.999. The
    // linear branch also keeps the division below away from a sine of zero.
    if (c > double(0.999f)) {
        ka = 1.0 - t;
        kb = t;
    } else {
        double theta = std::acos(c);
        ka = std::sin((1.0 - t) * theta) / std::sin(theta);
        kb = std::sin(t * theta) / std::sin(theta);
    }
    Quat64 r = {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w};
    if (t < 0.0 || t > 1.0) {
        double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        r = {r.x / n, r.y / n, r.z / n, r.w / n};
    }
    return r;
}

// Compares component by component, so a result with the opposite sign fails even though it is the
// same rotation.
double maxDiff(const MATH_st_Quaternion& q, const Quat64& r) {
    return std::max({std::fabs(q.x - r.x), std::fabs(q.y - r.y), std::fabs(q.z - r.z), std::fabs(q.w - r.w)});
}

// A rotation whose cosine with q is c (both unit).
MATH_st_Quaternion atCosine(const MATH_st_Quaternion& q, double c) {
    MATH_st_Quaternion r = randomRotation();
    // Gram-Schmidt: r perpendicular to q, then cos c q + sin c r.
    double d = MATH_fn_fQuaternionDot(&q, &r);
    // Removing the part of r along q leaves a perpendicular remainder, which is divided by its
    // length n below. This relies on r not being parallel to q, where n would be 0.
    double px = r.x - d * q.x, py = r.y - d * q.y, pz = r.z - d * q.z, pw = r.w - d * q.w;
    double n = std::sqrt(px * px + py * py + pz * pz + pw * pw);
    // With c * c + s * s = 1 the combination of two perpendicular unit quaternions has unit length
    // again.
    double s = std::sqrt(1.0 - c * c);
    return {float(c * q.x + s * px / n), float(c * q.y + s * py / n), float(c * q.z + s * pz / n), float(c * q.w + s * pw / n)};
}

}  // namespace

TEST(MathQuaternion, ProductsComposeLikeMatrixProducts) {
    for (int i = 0; i < 500; ++i) {
        MATH_st_Quaternion a = randomRotation(), b = randomRotation(), ab, abSafe;
        // The first factor is the rotation applied first, in the same order as the matrix product
        // Ma x Mb.
        MATH_fn_vMulQuaternion(&ab, &a, &b);
        MATH_st_Matrix Ma = matrixOf(a), Mb = matrixOf(b), product;
        MATH_fn_vMulMatrixAffine(&product, &Ma, &Mb);
        EXPECT_TRUE(matricesNear(matrixOf(ab), product, 1e-5f));

        // Rotating by a then by b is rotating by the product.
        MATH_st_Vector v = randomVector(), stepwise = v, once = v, byMatrix;
        MATH_fn_vRotateVectorByQuaternion(&stepwise, &a);
        MATH_fn_vRotateVectorByQuaternion(&stepwise, &b);
        MATH_fn_vRotateVectorByQuaternion(&once, &ab);
        expectVectorNear(stepwise, once, 5e-5f);
        MATH_fn_vRotateVector(&byMatrix, &product, &v);
        expectVectorNear(byMatrix, once, 5e-5f);

        // The safe form may write over an input; the lane form computes a (x) b, b first.
        abSafe = a;
        // The destination is also the first input, so both inputs must be read before anything is
        // stored. The result has to equal the plain product with no tolerance.
        MATH_fn_vQuaternionProduct(&abSafe, &abSafe, &b);
        EXPECT_TRUE(sameRotation(abSafe, ab, 0.0f));
        MATH_st_Quaternion lanes;
        // The arguments are swapped on purpose: the lane function applies its second argument
        // first. Loading from &b.x takes four consecutive floats, so x, y, z and w must stay
        // adjacent and in that order.
        MATH_fn_vStore4SSE(&lanes.x, MATH_fn_vMulQuaternionSSE(MATH_fn_vLoad4SSE(&b.x), MATH_fn_vLoad4SSE(&a.x)));
        EXPECT_TRUE(sameRotation(lanes, ab, 1e-6f));
    }
}

TEST(MathQuaternion, ConversionsRoundTrip) {
    for (int i = 0; i < 500; ++i) {
        MATH_st_Quaternion q = randomRotation(), back;
        MATH_st_Matrix M = matrixOf(q);
        MATH_fn_vMatrixToQuaternion(&back, &M);
        // Of the two quaternions for a rotation, the conversion returns the one with w not
        // negative. The random q may have a negative w, so the comparison below has to ignore the
        // sign.
        EXPECT_GE(back.w, 0.0f);
        EXPECT_TRUE(sameRotation(back, q, 2e-6f));

        MATH_st_Vector axis;
        float angle;
        MATH_fn_vQuaternionToAxisAngle(&q, &axis, &angle);
        MATH_fn_vQuaternionFromAxisAngle(&back, &axis, angle);
        EXPECT_TRUE(sameRotation(back, q, 2e-6f));

        MATH_st_Matrix fromAxis = MATH_g_stIdentityMatrix;
        MATH_fn_vMatrixFromAxisAngle(&fromAxis, &axis, angle, 1);
        EXPECT_TRUE(matricesNear(fromAxis, M, 2e-6f));

        // The rotation between two vectors turns one onto the other.
        MATH_st_Vector from = randomVector(), to = randomVector(), turned;
        MATH_fn_vQuaternionFromTwoVectors(&back, &from, &to);
        turned = from;
        MATH_fn_vRotateVectorByQuaternion(&turned, &back);
        MATH_st_Vector a, b;
        // The rotation keeps the length of from, which differs from that of to, so directions are
        // compared.
        MATH_fn_vNormalize(&a, &turned);
        MATH_fn_vNormalize(&b, &to);
        expectVectorNear(a, b, 2e-5f);
    }
}

TEST(MathQuaternion, ConversionEdgeCases) {
    MATH_st_Quaternion q;
    MATH_st_Matrix halfTurnY = {{-1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, -1}, 0, {0, 0, 0}, 1};  // trace -1
    // Here w is 0, since 1 + trace is 0, and the usual division by w is impossible. The component
    // of the largest diagonal entry is found first instead: y = sqrt(1 + 1 + 1 + 1) / 2 = 1.
    MATH_fn_vMatrixToQuaternion(&q, &halfTurnY);
    EXPECT_TRUE(sameRotation(q, {0, 1, 0, 0}, 0.0f));
    EXPECT_EQ(q.y, 1.0f);
    MATH_fn_vMatrixToQuaternion(&q, &MATH_g_stIdentityMatrix);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);

    const MATH_st_Vector x = {1, 0, 0}, mx = {-1, 0, 0}, tiny = {1e-4f, 0, 0}, small = {0, 5e-3f, 0}, y = {0, 2, 0};
    // Opposite vectors have a zero cross product and so no axis of their own; for x and -x the
    // result is a half turn about Y.
    MATH_fn_vQuaternionFromTwoVectors(&q, &x, &mx);
    EXPECT_TRUE(sameRotation(q, {0, 1, 0, 0}, 1e-7f));
    MATH_fn_vQuaternionFromTwoVectors(&q, &tiny, &tiny);  // length product 1e-8
    EXPECT_TRUE(sameRotation(q, {0, 0, 0, 1}, 0.0f));
    // These vectors are perpendicular, yet the length product 1e-4 * 5e-3 = 5e-7 is too small to
    // give a direction, so the identity is returned instead of a quarter turn.
    MATH_fn_vQuaternionFromTwoVectors(&q, &tiny, &small);  // 5e-7
    EXPECT_TRUE(sameRotation(q, {0, 0, 0, 1}, 0.0f));
    MATH_fn_vQuaternionFromTwoVectors(&q, &y, &y);
    EXPECT_TRUE(sameRotation(q, {0, 0, 0, 1}, 0.0f));

    const MATH_st_Quaternion identity = {0, 0, 0, 1};
    MATH_st_Vector axis;
    float angle;
    // The identity has no axis, and the function returns a zero vector with angle 0. Callers
    // cannot count on a unit axis.
    MATH_fn_vQuaternionToAxisAngle(&identity, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    expectVectorNear(axis, {0, 0, 0}, 0.0f);

    const MATH_st_Vector v = {3, -4, 12};
    EXPECT_EQ(MATH_fn_lMaxAbsIndex(&v), 2);
    const MATH_st_Vector tie = {-5, 5, 1};
    // On a tie in magnitude, -5 against 5, the later index is returned.
    EXPECT_EQ(MATH_fn_lMaxAbsIndex(&tie), 1);
}

TEST(MathQuaternion, AnglesOfRollPitchYaw) {
    // The angles are those of Rz(roll) x Rx(pitch) x Ry(yaw).
    for (int i = 0; i < 200; ++i) {
        float roll = uniform(-3.0f, 3.0f), pitch = uniform(-1.5f, 1.5f), yaw = uniform(-3.0f, 3.0f);
        MATH_st_Matrix M = MATH_g_stIdentityMatrix;
        // These calls rotate about world axes and so multiply on the right. Calling Z, X and Y in
        // this order builds the product Rz x Rx x Ry; another order would give other angles.
        MATH_fn_vRotateMatrixZ(&M, roll);
        MATH_fn_vRotateMatrixX(&M, pitch);
        MATH_fn_vRotateMatrixY(&M, yaw);
        MATH_st_Quaternion q;
        MATH_fn_vMatrixToQuaternion(&q, &M);
        float y2, p2, r2;
        // The outputs come in the order yaw, pitch, roll, not in the order the rotations were
        // applied.
        MATH_fn_vQuaternionToAngles(&q, &y2, &p2, &r2);
        EXPECT_NEAR(y2, yaw, 2e-4f);
        EXPECT_NEAR(p2, pitch, 2e-4f);
        EXPECT_NEAR(r2, roll, 2e-4f);
    }
    // A pitch of exactly a quarter turn: pitch s pi/2 and roll 0.
    const MATH_st_Vector xAxis = {1, 0, 0};
    MATH_st_Quaternion q;
    MATH_fn_vQuaternionFromAxisAngle(&q, &xAxis, MATH_k_HalfPi);
    float yaw, pitch, roll;
    MATH_fn_vQuaternionToAngles(&q, &yaw, &pitch, &roll);
    // The sine of the pitch: with x and w near 0.7071 and y and z at 0 it is -2 * (0 - 0.5), about
    // 1. Near a quarter turn yaw and roll turn about the same axis, so roll is fixed at 0.
    float s = -2.0f * (q.y * q.z - q.x * q.w);
    EXPECT_EQ(pitch, s * MATH_k_HalfPi);
    EXPECT_EQ(roll, 0.0f);
}

TEST(MathQuaternion, SlerpMatchesADoubleReferenceOnBothSidesOfTheSwitch) {
    // Cosines just below, at and above 0.999, and far from it; t inside and
    // outside [0, 1]; both arcs; both signs of the dot product.
    const double cosines[] = {0.05, 0.3, 0.7, 0.95, 0.998, 0.9989, 0.99905, 0.9995, 0.99999};
    const float ts[] = {0.0f, 0.1f, 0.5f, 0.77f, 1.0f, -0.3f, 1.5f};
    double worst = 0.0;
    for (int round = 0; round < 20; ++round) {
        for (double c : cosines)
            for (float sign : {1.0f, -1.0f}) {
                MATH_st_Quaternion from = randomRotation(), to = atCosine(from, c);
                // Negating to keeps the rotation but flips the sign of the dot product, so both
                // outcomes of the arc choice are reached for each cosine.
                MATH_fn_vScaleQuaternionInPlace(&to, sign);
                for (float t : ts)
                    for (bool longArc : {false, true}) {
                        MATH_st_Quaternion out;
                        if (longArc) MATH_fn_vSlerpQuaternionLongSSE(&out, &from, &to, &t);
                        else MATH_fn_vSlerpQuaternionSSE(&out, &from, &to, &t);
                        double diff = maxDiff(out, referenceSlerp(from, to, t, longArc));
                        worst = std::max(worst, diff);
                        EXPECT_LT(diff, 3e-6) << "c " << c << " sign " << sign << " t " << t << " long " << longArc;
                    }
            }
    }
    char text[32];
    // The largest error goes into the test report, so a loss of accuracy can be seen before it
    // reaches the 3e-6 limit.
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("worst_slerp_error", text);
}

TEST(MathQuaternion, SlerpEdgeCases) {
    MATH_st_Quaternion q = randomRotation(), minus, out;
    MATH_fn_vScaleQuaternion(&minus, &q, -1.0f);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // The dot product is -1, so the short arc negates q and blends two equal quaternions. The
        // result is -q, which is why the sign is ignored below.
        MATH_fn_vSlerpQuaternionSSE(&out, &q, &minus, &t);  // short arc: linear branch, q's rotation
        EXPECT_TRUE(sameRotation(out, q, 1e-6f)) << t;
    }
    // Long arc with from.to >= 0 blends from -from.
    MATH_st_Quaternion to = atCosine(q, 0.5);
    float half = 0.5f;
    MATH_fn_vSlerpQuaternionLongSSE(&out, &q, &to, &half);
    {
        // At t = 0.5 the two weights are equal, so one factor k serves both terms: sin 30 / sin
        // 60, about 0.577.
        double theta = std::acos(0.5), k = std::sin(0.5 * theta) / std::sin(theta);
        Quat64 want = {k * (minus.x + to.x), k * (minus.y + to.y), k * (minus.z + to.z), k * (minus.w + to.w)};
        EXPECT_LT(maxDiff(out, want), 3e-6);
    }
    // With from.to < 0 the long arc blends from itself.
    MATH_st_Quaternion away;
    MATH_fn_vScaleQuaternion(&away, &to, -1.0f);
    // Here the dot product is -0.5, so the long arc leaves q unnegated.
    MATH_fn_vSlerpQuaternionLongSSE(&out, &q, &away, &half);
    {
        double theta = std::acos(0.5), k = std::sin(0.5 * theta) / std::sin(theta);
        Quat64 want = {k * (q.x + away.x), k * (q.y + away.y), k * (q.z + away.z), k * (q.w + away.w)};
        EXPECT_LT(maxDiff(out, want), 3e-6);
    }

    // Unit length below the switch; the plain average above it; renormalised outside [0, 1].
    MATH_fn_vSlerpQuaternionSSE(&out, &q, &to, &half);
    EXPECT_NEAR(MATH_fn_fQuaternionLength(&out), 1.0f, 2e-6f);
    MATH_st_Quaternion close = atCosine(q, 0.9995);
    MATH_fn_vSlerpQuaternionSSE(&out, &q, &close, &half);
    // The midpoint of a chord lies inside the unit sphere: at cosine 0.9995 its length is sqrt((1
    // + 0.9995) / 2), about 0.99987.
    EXPECT_LT(MATH_fn_fQuaternionLength(&out), 1.0f);
    MATH_st_Quaternion average;
    MATH_fn_vAddQuaternions(&average, &q, &close);
    MATH_fn_vScaleQuaternionInPlace(&average, 0.5f);
    EXPECT_TRUE(sameRotation(out, average, 1e-7f));
    float beyond = 1.5f;
    MATH_fn_vSlerpQuaternionSSE(&out, &q, &close, &beyond);
    EXPECT_NEAR(MATH_fn_fQuaternionLength(&out), 1.0f, 1e-6f);
}

TEST(MathQuaternion, WeightedCompositionAppliesTheRotationBeforeQ) {
    for (int i = 0; i < 200; ++i) {
        MATH_st_Quaternion q = randomRotation(), r = randomRotation(), start = q;
        float t = 0.0f;
        // Updates q in place with r scaled by weight t, so q is reset to start before each further
        // call. Weight 0 must leave the rotation as it was.
        MATH_fn_vComposeWeightedRotationSSE(&q, &r, &t);
        EXPECT_TRUE(sameRotation(q, start, 2e-6f));

        q = start;
        t = 1.0f;
        MATH_fn_vComposeWeightedRotationSSE(&q, &r, &t);
        MATH_st_Quaternion want;
        MATH_fn_vMulQuaternion(&want, &r, &start);  // r, then start
        EXPECT_TRUE(sameRotation(q, want, 2e-6f));

        // Half weight: the half-way rotation from the identity, then q.
        q = start;
        t = 0.5f;
        MATH_fn_vComposeWeightedRotationSSE(&q, &r, &t);
        const MATH_st_Quaternion identity = {0, 0, 0, 1};
        Quat64 h = referenceSlerp(identity, r, 0.5, false);
        MATH_st_Quaternion halfway = {float(h.x), float(h.y), float(h.z), float(h.w)};
        MATH_fn_vMulQuaternion(&want, &halfway, &start);
        // When r is close to the identity the reference blends linearly and comes out slightly
        // short, so the expected product is brought back to unit length.
        MATH_fn_vNormalizeQuaternionInPlace(&want);
        EXPECT_TRUE(sameRotation(q, want, 3e-6f));
    }
}

TEST(MathQuaternion, LanePrimitives) {
    alignas(16) float in[4] = {-1.0f, -0.3f, 0.4f, 1.0f}, out[4];
    // The inputs include -1 and 1, the ends of the domain, where the slope of the arc cosine is
    // unbounded and an approximation is hardest to keep accurate.
    MATH_fn_vStore4SSE(out, MATH_fn_vACos4SSE(MATH_fn_vLoad4SSE(in)));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], std::acos(in[i]), 2e-6f) << in[i];
    float angles[4] = {-3.14159f, -1.0f, 2.0f, 3.14159f};
    MATH_fn_vStore4SSE(out, MATH_fn_vSin4SSE(MATH_fn_vLoad4SSE(angles)));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], std::sin(angles[i]), 1e-6f) << angles[i];
    float values[4] = {0.0f, 1.0f, 4.0f, 0.01f};
    MATH_fn_vStore4SSE(out, MATH_fn_vSqrt4SSE(MATH_fn_vLoad4SSE(values)));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], std::sqrt(values[i]), 1e-6f);
    // Zero is checked exactly: a square root formed as x times a reciprocal root would give 0
    // times infinity, which is NaN.
    EXPECT_EQ(out[0], 0.0f);
    float rcp[4] = {0.5f, 3.0f, -7.0f, 1e-3f};
    MATH_fn_vStore4SSE(out, MATH_fn_vRcp4SSE(MATH_fn_vLoad4SSE(rcp)));
    // Multiplying back by the input measures the relative error, so 1e-3 and -7 are held to the
    // same accuracy.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i] * rcp[i], 1.0f, 1e-6f);
    EXPECT_EQ(MATH_fn_pGetMathConstant4SSE(1)[3], 0.5f);
    EXPECT_EQ(MATH_fn_pGetTrigConstant4SSE(6)[3], 1.5707964f);
    // The order of arguments is the reverse of what the name suggests: the result is true when the
    // second operand is below the first in the four lanes.
    EXPECT_TRUE(MATH_fn_bAllLess4SSE(MATH_fn_vOnes4SSE(), MATH_fn_vHalves4SSE()));
    EXPECT_FALSE(MATH_fn_bAllLess4SSE(MATH_fn_vHalves4SSE(), MATH_fn_vOnes4SSE()));
}
