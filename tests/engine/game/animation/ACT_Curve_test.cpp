// Animation curves: keys and cursors, seeking, float, vector and rotation
// evaluation, packed rotations, and the loader's checks; random valid curves
// against a double-precision reading of the same rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/game/animation/detail/ACT_Curve.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

// This is a view of the bytes, not a copy. A temporary passed here lives to the end of the full
// expression, so it may be used inside one call but its pointer must not be kept.
const ACT_st_Curve* asCurve(const w::Bytes& bytes) { return reinterpret_cast<const ACT_st_Curve*>(bytes.data()); }

// Three Hermite keys with 1, 2 and 0 stored tangents: 11 + 15 + 7 bytes.
w::Bytes threeHermiteKeys() {
    // The fields are frame, value, in mode, out mode, in tangent and out tangent. Mode 0 stores
    // its tangent as 4 more bytes on top of the 7 of a bare key, so the keys start at offsets 0,
    // 11 and 26.
    return w::curve(0, w::hermiteData({{0, 1.0f, 1, 0, 0.0f, 0.5f}, {10, 3.0f, 0, 0, 0.25f, -0.5f}, {20, 2.0f, 1, 1}}));
}

// A cursor is a byte offset into the curve's data, not a key index. Seeking moves it to the last
// key at or before the wanted frame.
TEST(Curve, KeysAndCursors) {
    const w::Bytes hermite = threeHermiteKeys();
    const ACT_st_Curve* h = asCurve(hermite);
    // The size counts the key data alone, 11 + 15 + 7, without the curve's head.
    EXPECT_EQ(ACT_fn_uwCurveDataSize(h), 33u);
    EXPECT_EQ(ACT_fn_uwKeyCount(h), 3u);
    EXPECT_EQ(ACT_fn_uwNextKey(h, 0), 11u);
    EXPECT_EQ(ACT_fn_uwNextKey(h, 11), 26u);
    EXPECT_EQ(ACT_fn_uwNextKey(h, 26), ACT_k_NoKey);
    EXPECT_EQ(ACT_fn_uwPreviousKey(h, 26), 11u);
    EXPECT_EQ(ACT_fn_uwPreviousKey(h, 11), 0u);
    EXPECT_EQ(ACT_fn_uwPreviousKey(h, 0), ACT_k_NoKey);
    EXPECT_EQ(ACT_fn_uwLastKeyOffset(h), 26u);

    // Backwards from the third key to frame 0 through the back-links.
    uint16_t cursor = 26;
    ACT_fn_vSeekCurve(h, &cursor, 0);
    EXPECT_EQ(cursor, 0u);
    // Frame 15 lies between the keys at 10 and 20, so the cursor stops on the earlier one at
    // offset 11.
    ACT_fn_vSeekCurve(h, &cursor, 15);
    EXPECT_EQ(cursor, 11u);
    ACT_fn_vSeekCurve(h, &cursor, 20);
    EXPECT_EQ(cursor, 26u);
    ACT_fn_vSeekCurve(h, &cursor, 60);  // past the last key: stays on it
    EXPECT_EQ(cursor, 26u);

    // Sampled curves have no keys to search: the offset is the frame times the sample size, here 5
    // * 12 = 60.
    const w::Bytes sampled = w::curve(2, w::vectors(std::vector<MATH_st_Vector>(8, {1, 2, 3})));
    cursor = 0;
    ACT_fn_vSeekCurve(asCurve(sampled), &cursor, 5);
    EXPECT_EQ(cursor, 60u);

    const w::Bytes constant = w::curve(5, w::vectors({{1, 2, 3}}));
    // A constant has one value, so a stale cursor must be brought back to 0. Its next key is
    // itself rather than ACT_k_NoKey.
    cursor = 24;
    ACT_fn_vSeekCurve(asCurve(constant), &cursor, 5);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(ACT_fn_uwNextKey(asCurve(constant), 0), 0u);
    EXPECT_EQ(ACT_fn_uwKeyCount(asCurve(constant)), 1u);

    // Linear float keys take 8 bytes, so these start at 0, 8 and 16. Frame 4 hits the second key
    // exactly, frame 8 still belongs to it because the third starts at 9, and frame 3 goes back to
    // the first.
    const w::Bytes linear = w::curve(7, w::linearFloatData({{0, 1.0f}, {4, 2.0f}, {9, 0.0f}}));
    EXPECT_EQ(ACT_fn_uwNextKey(asCurve(linear), 16), ACT_k_NoKey);
    cursor = 0;
    ACT_fn_vSeekCurve(asCurve(linear), &cursor, 4);
    EXPECT_EQ(cursor, 8u);
    ACT_fn_vSeekCurve(asCurve(linear), &cursor, 8);
    EXPECT_EQ(cursor, 8u);
    ACT_fn_vSeekCurve(asCurve(linear), &cursor, 3);
    EXPECT_EQ(cursor, 0u);

    const w::Bytes packed = w::curve(9, w::packedKeys({{0, {0, 0, 0, 1}}, {7, {0, 0, 0, 1}}}));
    cursor = 0;
    ACT_fn_vSeekCurve(asCurve(packed), &cursor, 7);
    EXPECT_EQ(cursor, 8u);
    // A kind the code doesn't know reports no keys.
    const w::Bytes unknown = w::curve(11, w::floats({1.0f}));
    EXPECT_EQ(ACT_fn_uwKeyCount(asCurve(unknown)), 0u);
}

TEST(Curve, FloatAndVectorEvaluation) {
    // t = 0.0 gives the first key whatever the cursor.
    const w::Bytes hermite = threeHermiteKeys();
    // The cursor points at the last key, whose value is 2, so a result of 1 shows that time 0
    // overrides it.
    EXPECT_EQ(ACT_fn_fEvalFloatCurve(asCurve(hermite), 26, 0.0f), 1.0f);

    // Linear out and linear in: the straight line.
    const w::Bytes line = w::curve(0, w::hermiteData({{0, 2.0f, 1, 2}, {10, 7.0f, 2, 1}}));
    // The slope is (7 - 2) / 10 = 0.5 per frame.
    for (float t : {0.5f, 2.5f, 9.0f}) EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(asCurve(line), 0, t), 2.0f + 0.5f * t);
    // Flat out, linear in: m0 = 0 and m1 = -(d k), the negated slope.
    const w::Bytes flatLinear = w::curve(0, w::hermiteData({{0, 2.0f, 1, 1}, {10, 7.0f, 2, 1}}));
    // Here d = 5 and k = 0.1, which gives m1 = -0.5. At u = 0.5 the cubic yields 2 + 15.5 * 0.25 -
    // 10.5 * 0.125 = 4.5625.
    EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(asCurve(flatLinear), 0, 5.0f),
                    ACT_fn_fHermite(5.0f, 0.0f, 0.1f, 2.0f, 7.0f, 0.0f, -0.5f));
    // The cubic with unscaled tangents.
    EXPECT_FLOAT_EQ(ACT_fn_fHermite(5.0f, 0.0f, 0.1f, 0.0f, 1.0f, 0.0f, 0.0f), 0.5f);
    // At the end of the span the tangent terms cancel, so 3 and -4 must not shift the result from
    // the second value.
    EXPECT_FLOAT_EQ(ACT_fn_fHermite(10.0f, 0.0f, 0.1f, 0.0f, 1.0f, 3.0f, -4.0f), 1.0f);

    // A cursor on the last key of a linear curve keeps its value.
    const w::Bytes linear = w::curve(7, w::linearFloatData({{0, 1.0f}, {4, 2.0f}}));
    EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(asCurve(linear), 0, 2.0f), 1.5f);
    EXPECT_EQ(ACT_fn_fEvalFloatCurve(asCurve(linear), 8, 40.0f), 2.0f);
    const w::Bytes linearVector = w::curve(8, w::linearVectorData({{0, {0, 0, 0}}, {4, {4, 8, -4}}}));
    MATH_st_Vector v = {9, 9, 9};
    // One frame into a span of four is a quarter of the way, so y is 8 / 4 = 2.
    ACT_fn_vEvalVectorCurve(asCurve(linearVector), 0, 1.0f, &v);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    // A linear vector key takes 16 bytes, a frame word and three floats, so offset 16 is the last
    // key.
    ACT_fn_vEvalVectorCurve(asCurve(linearVector), 16, 30.0f, &v);
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.z, -4.0f);

    // Sampled: between two samples, and the last sample alone.
    const w::Bytes sampled = w::curve(1, w::floats({0.0f, 10.0f, 20.0f}));
    // Offset 4 is sample 1, and the fraction 0.25 mixes 10 and 20 to 12.5.
    EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(asCurve(sampled), 4, 1.25f), 12.5f);
    EXPECT_EQ(ACT_fn_fEvalFloatCurve(asCurve(sampled), 8, 2.0f), 20.0f);
    // This reads the stored value at the offset, with no time and no blending.
    EXPECT_EQ(ACT_fn_fFloatAtCursor(asCurve(sampled), 4), 10.0f);

    // Wrong classes: 0 for a float evaluation, the output untouched for a vector one.
    EXPECT_EQ(ACT_fn_fEvalFloatCurve(asCurve(linearVector), 0, 1.0f), 0.0f);
    // The values are reset to something other than zero so that a cleared output would be noticed.
    v = {5, 6, 7};
    ACT_fn_vEvalVectorCurve(asCurve(sampled), 0, 1.0f, &v);
    EXPECT_EQ(v.x, 5.0f);
}

// A packed rotation stores three components, each as a magnitude with a sign bit, and the index of
// the fourth. The decoder rebuilds that one as the square root of what is left of unit length.
TEST(Curve, PackedRotations) {
    struct Case {
        const char* what;
        // The three fields hold the kept components in x, y, z, w order with the dropped one left
        // out. With x dropped, the third field is therefore w. Kind 9 has 16 magnitude bits, up to
        // 65535, and kind 10 has 19, up to 524287.
        uint32_t kind, dropped, first, second, third;
        MATH_st_Quaternion expected;
    } cases[] = {
        {"kind 10, all zero, w dropped", 10, 3, 0, 0, 0, {0, 0, 0, 1}},
        {"kind 9, largest magnitude", 9, 3, 65535, 0, 0, {0.70710677f, 0, 0, 0.70710677f}},
        {"kind 9, sign set", 9, 3, 65535 | (1u << 16), 0, 0, {-0.70710677f, 0, 0, 0.70710677f}},
        {"kind 10, largest magnitude", 10, 3, 0, 524287, 0, {0, 0.70710677f, 0, 0.70710677f}},
        {"x dropped: y, z, w kept", 9, 0, 0, 0, 65535, {0.70710677f, 0, 0, 0.70710677f}},
        {"too long: dropped is 0", 10, 1, 524287, 524287, 524287, {0.70710677f, 0, 0.70710677f, 0.70710677f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const w::Bytes bytes = w::packedBytes(w::packFields(c.kind, c.dropped, c.first, c.second, c.third));
        const MATH_st_Quaternion q = ACT_fn_vDecodePackedRotation(bytes.data(), c.kind);
        EXPECT_FLOAT_EQ(q.x, c.expected.x);
        EXPECT_FLOAT_EQ(q.y, c.expected.y);
        EXPECT_FLOAT_EQ(q.z, c.expected.z);
        EXPECT_FLOAT_EQ(q.w, c.expected.w);
        // In the last case the kept squares add up to 1.5, so the remainder is -0.5. Without a
        // clamp at 0 its square root would be NaN.
        EXPECT_FALSE(ACT_fn_bQuaternionHasNaN(&q));
    }
    // The three 17-bit fields and the 2-bit index use 53 of the 64 bits. The frame gets the other
    // 11, whose largest value is 2047.
    const w::Bytes key = w::packedBytes(w::packFields(9, 3, 0, 0, 0, 2047));
    EXPECT_EQ(ACT_fn_ulPackedKeyFrame(key.data()), 2047u);
}

TEST(Curve, RotationEvaluation) {
    // q against -q: A is negated first, so every f gives the same rotation.
    const MATH_st_Quaternion q = {0.5f, 0.5f, 0.5f, 0.5f};
    const w::Bytes opposite = w::curve(3, w::quaternions({q, {-0.5f, -0.5f, -0.5f, -0.5f}}));
    for (float t : {0.0f, 0.5f, 0.99f}) {
        MATH_st_Quaternion out;
        // The dot product is -1, so the first sample is negated to match the second. Even t = 0
        // returns the negated form, which is the same rotation.
        ACT_fn_pEvalRotationCurve(asCurve(opposite), 0, t, &out);
        EXPECT_FLOAT_EQ(out.x, -0.5f);
        EXPECT_FLOAT_EQ(out.w, -0.5f);
    }
    // The constant as stored, bit for bit, even off unit length.
    const w::Bytes constant = w::curve(6, w::quaternions({{1, 2, 3, 4}}));
    MATH_st_Quaternion out;
    ACT_fn_pEvalRotationCurve(asCurve(constant), 0, 3.0f, &out);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.w, 4.0f);
    // Kind 3 at 2.25: samples 2 and 3 at f = 0.25, renormalised.
    const w::Bytes sampled = w::curve(3, w::quaternions({{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0.6f, 0.8f, 0, 0}}));
    // The cursor stays at 0 although samples 2 and 3 are wanted, so the sample index comes from
    // the time. The blend is x = 1 - 0.25 * 0.4 = 0.9 and y = 0.25 * 0.8 = 0.2.
    ACT_fn_pEvalRotationCurve(asCurve(sampled), 0, 2.25f, &out);
    const float n = std::sqrt(0.9f * 0.9f + 0.2f * 0.2f);
    EXPECT_FLOAT_EQ(out.x, 0.9f / n);
    EXPECT_FLOAT_EQ(out.y, 0.2f / n);
    // A dot product of exactly 0 negates A as well.
    const w::Bytes square = w::curve(3, w::quaternions({{1, 0, 0, 0}, {0, 1, 0, 0}}));
    // The first sample becomes -1 in x, the midpoint is (-0.5, 0.5), and scaling to unit length
    // gives 0.7071 with opposite signs.
    ACT_fn_pEvalRotationCurve(asCurve(square), 0, 0.5f, &out);
    EXPECT_FLOAT_EQ(out.x, -0.70710677f);
    EXPECT_FLOAT_EQ(out.y, 0.70710677f);
    // Kind 9 on a key's frame gives that key; on the last key, any later time.
    const MATH_st_Quaternion turned = {0, 0, 0.70710677f, 0.70710677f};
    const w::Bytes keys = w::curve(9, w::packedKeys({{0, {0, 0, 0, 1}}, {10, turned}}));
    ACT_fn_pEvalRotationCurve(asCurve(keys), 0, 0.0f, &out);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
    ACT_fn_pEvalRotationCurve(asCurve(keys), 8, 30.0f, &out);
    // Packing rounds each component to a step of about 1.08e-5, so this comparison needs a
    // tolerance.
    EXPECT_NEAR(out.z, 0.70710677f, 1e-5f);
    // Zero samples (damaged data) give the identity, not NaN.
    const w::Bytes zeros = w::curve(3, w::quaternions({{0, 0, 0, 0}, {0, 0, 0, 0}}));
    ACT_fn_pEvalRotationCurve(asCurve(zeros), 0, 0.5f, &out);
    EXPECT_EQ(out.w, 1.0f);
}

// In the refused curves of known kinds the NaN or infinity sits in the first value. Kind 11 holds
// a finite 1.0 and is refused for its kind alone.
TEST(Curve, StartValidity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(4, w::floats({1.0f})))));
    EXPECT_FALSE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(1, w::floats({nan, 1.0f})))));
    EXPECT_FALSE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(5, w::vectors({{1, inf, 0}})))));
    EXPECT_FALSE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(3, w::quaternions({{0, 0, inf, 1}})))));
    EXPECT_FALSE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(6, w::quaternions({{nan, 0, 0, 1}})))));
    EXPECT_TRUE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(10, w::packedSamples({{0, 0, 0, 1}})))));
    EXPECT_FALSE(ACT_fn_bIsCurveStartValid(asCurve(w::curve(11, w::floats({1.0f})))));
}

// Damaged curves the loader refuses, each with its reason; the good ones pass.
TEST(Curve, WellFormedChecks) {
    struct Case {
        const char* what;
        // Damage inside the keys is made on the raw data before w::curve wraps it. In the
        // back-link case byte 11 begins the second key, since the first takes 7 bytes plus one
        // tangent.
        w::Bytes curve;
        // The number of frames the curve must cover, counted from 0. Keys ending at frame 20 cover
        // 21 frames but not 22.
        uint32_t frames;
        bool ok;
    } cases[] = {
        {"three Hermite keys", threeHermiteKeys(), 21, true},
        {"Hermite keys ending early", threeHermiteKeys(), 22, false},
        {"Hermite last key with a tangent", w::curve(0, w::hermiteData({{0, 1, 1, 1}, {5, 1, 0, 1}})), 6, false},
        {"Hermite first key past 0", w::curve(0, w::hermiteData({{1, 1, 1, 1}, {5, 1, 1, 1}})), 6, false},
        {"Hermite equal frames", w::curve(0, w::hermiteData({{0, 1, 1, 1}, {0, 1, 1, 1}})), 1, false},
        {"Hermite cut in a key", [] { w::Bytes b = w::hermiteData({{0, 1, 1, 1}, {5, 1, 1, 1}}); b.pop_back(); return w::curve(0, b); }(), 6, false},
        {"Hermite bad back-link", [] { w::Bytes b = w::hermiteData({{0, 1, 1, 0, 0, 1}, {5, 1, 1, 1}}); b[11] &= 0xFC; return w::curve(0, b); }(), 6, false},
        {"Hermite tangent count off", [] { w::Bytes b = w::hermiteData({{0, 1, 1, 1}, {5, 1, 1, 1}}); b[0] |= 4; return w::curve(0, b); }(), 6, false},
        {"linear keys falling", w::curve(7, w::linearFloatData({{0, 1}, {5, 2}, {3, 1}})), 4, false},
        {"linear keys not whole", [] { w::Bytes b = w::linearFloatData({{0, 1}}); b.push_back(0); return w::curve(7, b); }(), 1, false},
        {"packed keys", w::curve(9, w::packedKeys({{0, {0, 0, 0, 1}}, {9, {0, 0, 0, 1}}})), 10, true},
        {"sampled covering every frame", w::curve(2, w::vectors(std::vector<MATH_st_Vector>(70, {0, 0, 0}))), 70, true},
        {"sampled one short", w::curve(2, w::vectors(std::vector<MATH_st_Vector>(69, {0, 0, 0}))), 70, false},
        {"unknown kind", w::curve(11, w::floats({1})), 1, false},
        {"constant of the wrong size", w::curve(4, w::floats({1, 2})), 1, false},
        {"data of 65000 bytes", w::curve(1, w::floats(std::vector<float>(16250, 0.0f))), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* reason = nullptr;
        // The size passed is that of the whole curve, head included, so the check can compare it
        // with the data size the curve claims.
        EXPECT_EQ(ACT_fn_bIsCurveWellFormed(asCurve(c.curve), static_cast<uint32_t>(c.curve.size()), c.frames, &reason), c.ok);
        if (!c.ok) {
            EXPECT_NE(reason, nullptr);
        }
    }
    // Data past what the record holds.
    const w::Bytes curve = w::curve(1, w::floats({1, 2, 3}));
    // One byte is missing from the last sample here. The next call leaves fewer bytes than the
    // 4-byte head. Both pass null for the reason, which is therefore optional.
    EXPECT_FALSE(ACT_fn_bIsCurveWellFormed(asCurve(curve), static_cast<uint32_t>(curve.size() - 1), 3, nullptr));
    EXPECT_FALSE(ACT_fn_bIsCurveWellFormed(asCurve(curve), 3, 3, nullptr));
}

// ---- Random valid curves against a double-precision reference -----------------------------

struct RefKey {
    double frame, value;
    // Mode 0 takes the stored tangent, 1 is flat, 2 is linear and 3 takes the slope across the
    // neighbouring keys.
    int inMode, outMode;
    // These count only where the matching mode is 0; the random test fills them in for the other
    // modes too.
    double inTangent, outTangent;
};

// The value of a Hermite curve at t, read from the keys as the rules say,
// every step in double.
double referenceHermite(const std::vector<RefKey>& keys, double t, double* scale) {
    // Scale returns the largest magnitude that went into the result. The caller divides the error
    // by it, because a sum near zero can come from large terms that cancel.
    if (t == 0.0) return *scale = std::fabs(keys[0].value), keys[0].value;
    // The search compares whole frames, as the curve's own seek does, and ends on the last key not
    // after t.
    size_t a = 0;
    while (a + 1 < keys.size() && keys[a + 1].frame <= std::trunc(t)) ++a;
    // Past the last key there is no span to blend over, so its value holds.
    if (a + 1 == keys.size()) return *scale = std::fabs(keys[a].value), keys[a].value;
    const RefKey& A = keys[a];
    const RefKey& B = keys[a + 1];
    const double k = 1.0 / (B.frame - A.frame), d = B.value - A.value;
    double m0 = 0, m1 = 0;
    if (A.outMode == 2 && B.inMode == 2) {
        m0 = m1 = 0;
    } else {
        // Mode 3 uses the slope from the key before A to B. The first key has none before it and
        // falls back to the straight slope d * k. Tangents enter the cubic as they are, without
        // being multiplied by the span's length.
        m0 = A.outMode == 0 ? A.outTangent : A.outMode == 1 ? 0 : A.outMode == 2 ? d * k
             : a == 0 ? d * k : (B.value - keys[a - 1].value) / (B.frame - keys[a - 1].frame);
        // The linear in tangent is the negated slope, and so is mode 3 on a last key. With a key
        // after B, mode 3 takes the slope from A to that key with its own sign.
        m1 = B.inMode == 0 ? B.inTangent : B.inMode == 1 ? 0 : B.inMode == 2 ? -(d * k)
             : a + 2 >= keys.size() ? -(d * k) : (keys[a + 2].value - A.value) / (keys[a + 2].frame - A.frame);
    }
    *scale = std::max({std::fabs(A.value), std::fabs(B.value), std::fabs(m0), std::fabs(m1)});
    if (A.outMode == 2 && B.inMode == 2) return A.value + d * k * (t - A.frame);
    // u runs from 0 at A to 1 at B.
    const double u = (t - A.frame) * k;
    return A.value + m0 * u + (3 * d - 2 * m0 - m1) * u * u + (m0 + m1 - 2 * d) * u * u * u;
}

struct RefQuat {
    // The components are in x, y, z, w order.
    double c[4];
};
// The fields are read from the top down. Keyed rotations have 17-bit fields at bits 34, 17 and 0
// with the index at 51; sampled ones have 20-bit fields at 40, 20 and 0 with the index at 60.
RefQuat referenceDecode(uint64_t v, bool keyed) {
    const uint32_t width = keyed ? 17 : 20;
    // The constants are float literals widened to double, so the reference starts from their
    // single-precision values. The largest keyed magnitude gives 65535 * 1.078975765e-5, about
    // 0.7071.
    const double scale = keyed ? 1.078975765267387e-05f : 1.3487017440638738e-06f;
    const uint32_t dropped = static_cast<uint32_t>(v >> (keyed ? 51 : 60)) & 3u;
    double kept[3];
    for (int f = 0; f < 3; ++f) {
        const uint64_t field = v >> (width * (2 - f));
        // The mask leaves out the field's top bit, which is the sign, and also removes the higher
        // fields that the shift left in place.
        const double m = static_cast<double>(field & ((uint64_t{1} << (width - 1)) - 1)) * scale;
        kept[f] = (field >> (width - 1)) & 1 ? -m : m;
    }
    RefQuat q;
    // k moves on only for a kept component, which puts the three values around the gap at the
    // dropped index.
    for (uint32_t c = 0, k = 0; c < 4; ++c)
        q.c[c] = c == dropped ? std::sqrt(std::max(0.0, 1 - kept[0] * kept[0] - kept[1] * kept[1] - kept[2] * kept[2]))
                              : kept[k++];
    return q;
}
// The first rotation is taken by value because it may be negated. A dot product of 0 counts as
// opposite, as in the evaluation under test.
RefQuat referenceNlerp(RefQuat a, const RefQuat& b, double f) {
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += a.c[i] * b.c[i];
    if (dot <= 0)
        for (double& x : a.c) x = -x;
    RefQuat q;
    double n = 0;
    for (int i = 0; i < 4; ++i) {
        q.c[i] = a.c[i] + f * (b.c[i] - a.c[i]);
        n += q.c[i] * q.c[i];
    }
    // After the negation the dot product is not below 0, so for unit inputs n stays at about 0.5
    // or more and the division is sound.
    for (double& x : q.c) x /= std::sqrt(n);
    return q;
}

// Four independent normal draws scaled to unit length favour no direction, so the rotations are
// spread evenly.
MATH_st_Quaternion randomRotation(std::mt19937& rng) {
    std::normal_distribution<float> n;
    MATH_st_Quaternion q = {n(rng), n(rng), n(rng), n(rng)};
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// Each round builds one key layout, then compares Hermite, packed and float rotation curves at 20
// random times with the double references. Only the worst errors are kept and checked at the end.
TEST(Curve, RandomCurvesMatchTheDoubleReference) {
    // The fixed seed makes the engine give the same sequence in each run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    // A gap of at least 1 keeps the frames strictly rising, which the well-formed check demands.
    std::uniform_int_distribution<int> mode(0, 3), gap(1, 9);
    double worstFloat = 0, worstRotation = 0;
    for (int round = 0; round < 200; ++round) {
        // Hermite keys with every mode mix; the last key stores no tangent.
        std::vector<w::HermiteKey> keys;
        std::vector<RefKey> ref;
        uint16_t frame = 0;
        const int count = 2 + round % 6;
        for (int i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            // The last key draws its modes from 1 to 3, since a stored tangent there would be
            // refused.
            w::HermiteKey k{frame, value(rng), static_cast<uint8_t>(last ? 1 + mode(rng) % 3 : mode(rng)),
                            static_cast<uint8_t>(last ? 1 + mode(rng) % 3 : mode(rng)), value(rng) / 10, value(rng) / 10};
            if (last && k.inMode == 0) k.inMode = 1;
            keys.push_back(k);
            ref.push_back({double(k.frame), k.value, k.inMode, k.outMode, k.inTangent, k.outTangent});
            frame = static_cast<uint16_t>(frame + gap(rng));
        }
        const w::Bytes hermite = w::curve(0, w::hermiteData(keys));
        // Checking the generated curve first separates a bad generator from a wrong evaluation.
        ASSERT_TRUE(ACT_fn_bIsCurveWellFormed(asCurve(hermite), static_cast<uint32_t>(hermite.size()), ref.back().frame + 1, nullptr));

        // Packed and sampled rotations over the same span.
        const uint32_t frames = static_cast<uint32_t>(ref.back().frame) + 1;
        std::vector<MATH_st_Quaternion> samples;
        for (uint32_t i = 0; i < frames; ++i) samples.push_back(randomRotation(rng));
        std::vector<std::pair<uint16_t, MATH_st_Quaternion>> packedKeys;
        // The packed keys reuse the Hermite frames. At most six gaps of 9 reach frame 54, well
        // within the 11 frame bits.
        for (const RefKey& k : ref) packedKeys.push_back({static_cast<uint16_t>(k.frame), randomRotation(rng)});
        const w::Bytes packedSampled = w::curve(10, w::packedSamples(samples));
        const w::Bytes packedKeyed = w::curve(9, w::packedKeys(packedKeys));
        const w::Bytes floatSampled = w::curve(3, w::quaternions(samples));

        // The cursors are kept between steps while the times jump about, so seeking is tested
        // forwards and backwards from any key.
        uint16_t hermiteCursor = 0, keyedCursor = 0;
        for (int step = 0; step < 20; ++step) {
            const double t = std::uniform_real_distribution<double>(0.0, frames - 1)(rng);
            // The reference also gets the rounded time, so both sides evaluate the same instant.
            const float tf = static_cast<float>(t);
            ACT_fn_vSeekCurve(asCurve(hermite), &hermiteCursor, static_cast<uint32_t>(tf));
            double scale = 0;
            const double expected = referenceHermite(ref, tf, &scale);
            const double error = std::fabs(ACT_fn_fEvalFloatCurve(asCurve(hermite), hermiteCursor, tf) - expected);
            worstFloat = std::max(worstFloat, error / std::max(scale, 1e-30));

            // Sampled rotations (float and packed) and packed keys.
            const uint32_t i = static_cast<uint32_t>(tf);
            const double f = tf - i;
            // The last sample has no successor, so it is paired with itself at fraction 0.
            const bool lastSample = i + 1 >= frames;
            MATH_st_Quaternion out;
            ACT_fn_pEvalRotationCurve(asCurve(packedSampled), 0, tf, &out);
            // The reference decodes the packed bits, not the original rotation, so the loss from
            // packing is not counted as an evaluation error.
            RefQuat r = referenceNlerp(referenceDecode(w::packRotation(samples[i], 10), false),
                                       referenceDecode(w::packRotation(samples[lastSample ? i : i + 1], 10), false),
                                       lastSample ? 0 : f);
            // The components are read as an array, which needs x, y, z and w to be consecutive
            // floats. The pointer stays good for the later evaluations because they write to the
            // same variable.
            const float* o = &out.x;
            for (int c = 0; c < 4; ++c) worstRotation = std::max(worstRotation, std::fabs(o[c] - r.c[c]));

            ACT_fn_pEvalRotationCurve(asCurve(floatSampled), 0, tf, &out);
            const MATH_st_Quaternion& s0 = samples[i];
            const MATH_st_Quaternion& s1 = samples[lastSample ? i : i + 1];
            r = referenceNlerp({{s0.x, s0.y, s0.z, s0.w}}, {{s1.x, s1.y, s1.z, s1.w}}, lastSample ? 0 : f);
            for (int c = 0; c < 4; ++c) worstRotation = std::max(worstRotation, std::fabs(o[c] - r.c[c]));

            ACT_fn_vSeekCurve(asCurve(packedKeyed), &keyedCursor, i);
            ACT_fn_pEvalRotationCurve(asCurve(packedKeyed), keyedCursor, tf, &out);
            size_t a = 0;
            while (a + 1 < packedKeys.size() && packedKeys[a + 1].first <= i) ++a;
            // On the last key both ends are the same key, and the fraction is set to 0 below to
            // avoid dividing 0 by 0.
            const size_t b = a + 1 < packedKeys.size() ? a + 1 : a;
            const double fa = packedKeys[a].first, fb = packedKeys[b].first;
            r = referenceNlerp(referenceDecode(w::packRotation(packedKeys[a].second, 9, packedKeys[a].first), true),
                               referenceDecode(w::packRotation(packedKeys[b].second, 9, packedKeys[b].first), true),
                               a == b ? 0 : (tf - fa) / (fb - fa));
            for (int c = 0; c < 4; ++c) worstRotation = std::max(worstRotation, std::fabs(o[c] - r.c[c]));
        }
    }
    // The float bound is relative to scale, while the rotation bound is absolute because unit
    // components never exceed 1. Both are a little under the float epsilon of about 1.19e-7.
    EXPECT_LE(worstFloat, 1e-7);
    EXPECT_LE(worstRotation, 1e-7);
}

}  // namespace
