/*
 * Checks key curves, made of cubic Hermite segments, against slower references computed here. Most
 * curves are written to bytes and read back, so the tests see keys, tangents and lengths as the
 * reader leaves them. Evaluation goes from a fraction of a segment's length to an arc parameter,
 * counted in 32768ths of the segment, and from there to a point. hermite64 and arcLength64 redo
 * this in double precision from the curve's own keys and tangents, while bruteForceY repeats the
 * lookup of y by x. The table test swaps a global table for its own and must put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/detail/CRV_KeyCurve.h"
#include "tests/kit/MathKit.h"
#include "tools/math_writers/MathWriters.h"

using namespace mathkit;
namespace mw = mathwriters;

namespace {

// A curve read from its stored form (always keys in place and prepared),
// released with the fixture.
class CurveFixture {
public:
    // Tension, continuity and bias go in before the read, because the read computes the tangents
    // and mode 2 depends on them. The count of 1 is the fixture's own reference, so the single
    // release in the destructor frees the curve.
    explicit CurveFixture(const mw::KeyCurve& stored, float tension = 0, float continuity = 0, float bias = 0) {
        m_curve = CRV_fn_pNewKeyCurve();
        m_curve->uwRefCount = 1;
        m_curve->fTension = tension;
        m_curve->fContinuity = continuity;
        m_curve->fBias = bias;
        ByteWriter w;
        mw::writeKeyCurveBody(w, stored);
        ByteReader r(w.bytes().data(), w.size());
        CRV_fn_vReadKeyCurve(m_curve, r);
        // Both checks together catch a layout mismatch: the reader must neither run out of bytes
        // nor leave some unread.
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.remaining(), 0u);
    }
    ~CurveFixture() { CRV_fn_vReleaseKeyCurve(m_curve); }
    CRV_st_KeyCurve* get() const { return m_curve; }
    CRV_st_KeyCurve* operator->() const { return m_curve; }

private:
    CRV_st_KeyCurve* m_curve;
};

mw::KeyCurve curveOf(std::vector<MATH_st_Vector> keys, uint8_t mode = 0) {
    mw::KeyCurve s;
    s.keys = std::move(keys);
    s.tangentMode = mode;
    return s;
}

struct V64 {
    double x, y, z;
};

// Needs keys and tangents at both i and i + 1, so i may not be the last key. At u = 0.5 the
// weights are 0.5, 0.125, 0.5 and -0.125: keys 0 and 10 with tangents 10 and 10 give 5, the equal
// tangents cancelling.
V64 hermite64(const CRV_st_KeyCurve* c, uint32_t i, double u) {
    const MATH_st_Vector *p0 = CRV_fn_pGetKey(c, i), *p1 = CRV_fn_pGetKey(c, i + 1);
    const MATH_st_Vector *t0 = CRV_fn_pGetTangent(c, i), *t1 = CRV_fn_pGetTangent(c, i + 1);
    double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u,
           h11 = u * u * u - u * u;
    return {h00 * p0->x + h10 * t0->x + h01 * p1->x + h11 * t1->x, h00 * p0->y + h10 * t0->y + h01 * p1->y + h11 * t1->y,
            h00 * p0->z + h10 * t0->z + h01 * p1->z + h11 * t1->z};
}

// Arc length of segment i from u = 0 to u = end, in double precision.
double arcLength64(const CRV_st_KeyCurve* c, uint32_t i, double end, int samples = 20000) {
    double sum = 0;
    V64 prev = hermite64(c, i, 0.0);
    for (int k = 1; k <= samples; ++k) {
        // The product end * k is already a double, so dividing by the integer sample count loses
        // no fraction.
        V64 p = hermite64(c, i, end * k / samples);
        sum += std::sqrt((p.x - prev.x) * (p.x - prev.x) + (p.y - prev.y) * (p.y - prev.y) + (p.z - prev.z) * (p.z - prev.z));
        prev = p;
    }
    return sum;
}

// The curve as y of x, scanned literally: every position j x 0.5 of every segment.
float bruteForceY(const CRV_st_KeyCurve* c, float x) {
    uint32_t n = CRV_fn_ulGetKeyCount(c);
    if (n < 2) return 0.0f;
    // Writing i + 1 < n leaves out the last key, which starts no segment.
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = 0; j < 32768; ++j) {
            MATH_st_Vector P;
            CRV_fn_vEvaluateKeyCurveAt(c, i, &P, j * 0.5f);
            // The first position within 0.1 wins, in segment order, even if a later one lies
            // closer. The answer is the y of that position, not a y interpolated at x.
            if (std::fabs(x - P.x) <= 0.1f) return P.y;
        }
    return 0.0f;
}

}  // namespace

TEST(KeyCurve, AStraightCurveMeasuresItsLength) {
    mw::KeyCurve line = curveOf({{0, 0, 0}, {10, 0, 0}});
    line.autoTangents = 0;
    // With both tangents equal to the key difference, the Hermite weights sum to u and the point
    // is exactly 10u. Length then grows evenly with u, so a fraction s of the length must land on
    // x = 10s.
    line.tangents = {{10, 0, 0}, {10, 0, 0}};
    CurveFixture c(line);
    ASSERT_EQ(c->stLengths.m_ulCount, 1u);
    EXPECT_NEAR(*BAS_fn_pGetElement(&c->stLengths, 0), 10.0f, 1e-5f);
    EXPECT_NEAR(c->fTotalLength, 10.0f, 1e-5f);
    MATH_st_Vector p;
    EXPECT_EQ(CRV_fn_vEvaluateKeyCurveAt(c.get(), 0, &p, 0.5f), &p);
    // The allowance is one 4096th of the length, about 0.0024 here.
    expectVectorNear(p, {5, 0, 0}, 10.0f / 4096);
    for (float s : {0.1f, 0.25f, 0.8f}) {
        CRV_fn_vEvaluateKeyCurveAt(c.get(), 0, &p, s);
        EXPECT_NEAR(p.x, 10.0f * s, 10.0f / 4096) << s;
    }
    // The last key whatever the fraction; it starts no segment to measure.
    CRV_fn_vEvaluateKeyCurveAt(c.get(), 1, &p, 0.3f);
    expectVectorNear(p, {10, 0, 0}, 0.0f);
    EXPECT_EQ(CRV_fn_ulArcParameter(c.get(), 1, 0.3f), 0u);

    EXPECT_EQ(CRV_fn_ulArcParameter(c.get(), 0, 0.0f), 0u);
    // On a straight segment the coarse chords add up to the length exactly:
    // the full count of steps.
    EXPECT_EQ(CRV_fn_ulArcParameter(c.get(), 0, 1.0f), 32768u);

    // On a bent one they fall short of it: just below the full count.
    CurveFixture bent(curveOf({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}));
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t end = CRV_fn_ulArcParameter(bent.get(), i, 1.0f);
        // The upper bound is 4095 * 8 = 32760, the last of 4096 steps that are 8 apart. The lower
        // bound allows a shortfall of one 64th, 32768 - 512 = 32256.
        EXPECT_LE(end, (64u * 63 + 63) * 32768u / 4096);
        EXPECT_GE(end, 32768u - 32768u / 64);
    }
}

TEST(KeyCurve, ArcParameterMatchesADoublePrecisionArcLength) {
    for (int n = 0; n < 20; ++n) {
        std::vector<MATH_st_Vector> keys;
        for (int k = 0; k < 5; ++k) keys.push_back(randomVector(5.0f));
        // n % 3 runs through tangent modes 0, 1 and 2, so each kind of tangent gets measured.
        CurveFixture c(curveOf(keys, static_cast<uint8_t>(n % 3)), uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f));
        ASSERT_EQ(c->stLengths.m_ulCount, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            double L = arcLength64(c.get(), i, 1.0);
            // The tolerance is relative to the length, with a small fixed part so that a very
            // short segment does not demand an impossible match.
            EXPECT_NEAR(*BAS_fn_pGetElement(&c->stLengths, i), L, 1e-3 * L + 1e-5);
            for (float s : {0.0f, 0.2f, 0.5f, 0.73f, 0.95f}) {
                uint32_t e = CRV_fn_ulArcParameter(c.get(), i, s);
                // Tests the parameter as an inverse: the length measured up to e must come back as
                // s times the whole. No expected value of e is needed, and fewer samples suffice
                // under the looser tolerance.
                double reached = arcLength64(c.get(), i, e / 32768.0, 4000);
                EXPECT_NEAR(reached, s * L, 2e-3 * L + 1e-5) << "segment " << i << " s " << s;
                // The evaluated point is the Hermite point at that position.
                MATH_st_Vector p;
                CRV_fn_vEvaluateKeyCurveAt(c.get(), i, &p, s);
                // Compared at e, not at the ideal position for s, so the rounding of the arc
                // parameter does not count as an evaluation error.
                V64 want = hermite64(c.get(), i, e / 32768.0);
                expectVectorNear(p, {float(want.x), float(want.y), float(want.z)}, 1e-4f);
            }
        }
    }
}

TEST(KeyCurve, LookupByXMatchesTheFullScan) {
    CurveFixture c(curveOf({{0, 0, 0}, {4, 3, 1}, {10, -2, 0}, {13, 5, 2}}));
    // Hits at starts, midpoints and ends of segments, near misses and misses.
    const float xs[] = {0.0f, 0.05f, 4.0f, 3.95f, 7.0f, 13.0f, 12.95f, -0.5f, 20.0f};
    for (float x : xs) {
        float fast = CRV_fn_fEvaluateKeyCurve(c.get(), x);
        // Exact equality is intended: the lookup must pick the same position as the scan, not
        // merely a nearby one. Where nothing lies within 0.1, both give 0.
        EXPECT_EQ(fast, bruteForceY(c.get(), x)) << x;
    }
    // Midpoint of a two-key curve at x 4.95, within 0.1 of its x 5.
    mw::KeyCurve two = curveOf({{0, 0, 0}, {10, 6, 0}});
    two.autoTangents = 0;
    two.tangents = {{10, 6, 0}, {10, 6, 0}};
    CurveFixture line(two);
    MATH_st_Vector mid;
    CRV_fn_vEvaluateKeyCurveAt(line.get(), 0, &mid, 0.5f);
    // The result is the midpoint's y, about 3, and not the 2.97 that the line has at x = 4.95.
    EXPECT_EQ(CRV_fn_fEvaluateKeyCurve(line.get(), 4.95f), mid.y);
    EXPECT_EQ(CRV_fn_fEvaluateKeyCurve(line.get(), 4.95f), bruteForceY(line.get(), 4.95f));

    CurveFixture single(curveOf({{1, 2, 3}}));
    // x equals the key's own x, yet the answer is 0 and not 2, since one key makes no segment to
    // search.
    EXPECT_EQ(CRV_fn_fEvaluateKeyCurve(single.get(), 1.0f), 0.0f);
}

TEST(KeyCurve, TangentModes) {
    const std::vector<MATH_st_Vector> keys = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    {
        CurveFixture c(curveOf(keys, 0));
        ASSERT_EQ(c->stTangents.m_ulCount, 3u);
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 0), {1, 0, 0}, 0.0f);
        // Mode 0 takes next minus previous at an inner key without halving it: 3 - 0 = 3. The ends
        // use their only neighbour: 1 - 0 = 1 and 3 - 1 = 2.
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 1), {3, 0, 0}, 0.0f);
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 2), {2, 0, 0}, 0.0f);
    }
    const std::vector<MATH_st_Vector> bent = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 4}};
    {
        CurveFixture c(curveOf(bent, 1));
        for (uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(MATH_fn_fVectorLength(CRV_fn_pGetTangent(c.get(), i)), 1.0f, 1e-6f);
    }
    {
        CurveFixture c(curveOf(bent, 2));  // tension, continuity and bias 0: Catmull-Rom
        for (uint32_t i = 1; i < 3; ++i) {
            MATH_st_Vector want;
            MATH_fn_vSubVectors(&want, &bent[i + 1], &bent[i - 1]);
            // Here the difference is halved, unlike mode 0: key 1 gets half of (3,1,1), that is
            // (1.5,0.5,0.5).
            MATH_fn_vScaleVectorInPlace(&want, 0.5f);
            expectVectorNear(*CRV_fn_pGetTangent(c.get(), i), want, 1e-6f);
        }
        MATH_st_Vector end;
        // The last key has no next one, so its tangent is the plain step from the key before,
        // (1,3,3), not halved.
        MATH_fn_vSubVectors(&end, &bent[3], &bent[2]);
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 3), end, 0.0f);
    }
    {
        CurveFixture c(curveOf(bent, 2), 1.0f, 0.3f, -0.2f);  // tension 1: flat inner keys
        // Tension scales the inner tangents by 1 - tension, here 0, so the nonzero continuity and
        // bias must have no effect.
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 1), {0, 0, 0}, 0.0f);
        expectVectorNear(*CRV_fn_pGetTangent(c.get(), 2), {0, 0, 0}, 0.0f);
    }
    {
        // An unknown mode computes no tangents: the curve stays put at its keys.
        CurveFixture c(curveOf(bent, 7));
        EXPECT_EQ(c->stTangents.m_ulCount, 0u);
        // Lengths are measured from tangents, so without tangents there are none. Arc parameter,
        // evaluation and lookup must all cope with the empty arrays.
        EXPECT_EQ(c->stLengths.m_ulCount, 0u);
        EXPECT_EQ(CRV_fn_ulArcParameter(c.get(), 0, 0.5f), 0u);
        MATH_st_Vector p;
        CRV_fn_vEvaluateKeyCurveAt(c.get(), 1, &p, 0.5f);
        expectVectorNear(p, bent[1], 0.0f);
        EXPECT_EQ(CRV_fn_fEvaluateKeyCurve(c.get(), 99.0f), 0.0f);
    }
}

TEST(KeyCurve, CopyTranslateAndRelease) {
    CurveFixture src(curveOf({{0, 0, 0}, {2, 2, 0}, {4, 0, 0}}, 2), 0.2f, 0.1f, 0.3f);
    // A count different from the copy's shows whether copying overwrites it: the check below would
    // then find 3 instead of 1.
    src->uwRefCount = 3;
    CRV_st_KeyCurve* dst = CRV_fn_pNewKeyCurve();
    dst->uwRefCount = 1;
    CRV_fn_vCopyKeyCurve(dst, src.get());
    EXPECT_EQ(dst->uwRefCount, 1) << "a copy keeps its own holders";
    EXPECT_EQ(dst->stKeys.m_ulCount, 3u);
    // The copy has its own key block, which is why translating it below leaves the source's keys
    // where they were.
    EXPECT_NE(dst->stKeys.m_pvData, src->stKeys.m_pvData);
    EXPECT_EQ(dst->fTension, 0.2f);
    EXPECT_EQ(dst->fTotalLength, src->fTotalLength);
    EXPECT_EQ(CRV_fn_fEvaluateKeyCurve(dst, 2.0f), CRV_fn_fEvaluateKeyCurve(src.get(), 2.0f));

    const MATH_st_Vector shift = {1, -1, 5};
    CRV_fn_vTranslateKeyCurve(&shift, dst);
    expectVectorNear(*CRV_fn_pGetKey(dst, 1), {3, 1, 5}, 0.0f);
    expectVectorNear(*CRV_fn_pGetLastKey(dst), {5, -1, 5}, 0.0f);
    expectVectorNear(*CRV_fn_pGetKey(src.get(), 1), {2, 2, 0}, 0.0f);

    CRV_fn_vReleaseKeyCurve(src.get());  // 3 -> 2: nothing freed
    EXPECT_EQ(src->uwRefCount, 2);
    EXPECT_EQ(src->stKeys.m_ulCount, 3u);
    src->uwRefCount = 1;                  // the fixture releases the last reference
    CRV_fn_vReleaseKeyCurve(dst);          // 1 -> 0: freed (LeakSanitizer checks)
}

TEST(CurveTable, SlotsKeysAndRelease) {
    CRV_st_CurveTable* saved = CRV_g_pstCurveTable;
    // Setting keys takes a slot number and no table, so it acts on the global one. The test
    // installs its own table there and restores the saved pointer at the end.
    CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
    CRV_st_CurveTable* table = CRV_g_pstCurveTable;
    EXPECT_EQ(table->uwCount, 0);
    for (auto* slot : table->apstSlots) EXPECT_EQ(slot, nullptr);

    for (uint32_t s : {1u, 5u}) {
        CRV_st_KeyCurve* curve = CRV_fn_pNewKeyCurve();
        curve->uwRefCount = 1;
        curve->ucKeysInPlace = 1;
        table->apstSlots[s] = curve;
        // The slots are filled by hand, so the count has to be kept in step by hand too.
        ++table->uwCount;
    }
    const MATH_st_Vector points[] = {{0, 0, 0}, {3, 4, 0}, {6, 8, 0}};
    CRV_fn_vSetTableCurveKeys(1, points, 3, nullptr);
    CRV_st_KeyCurve* c1 = table->apstSlots[1];
    EXPECT_EQ(c1->stKeys.m_ulCount, 3u);
    EXPECT_EQ(c1->stTangents.m_ulCount, 3u);
    // The points lie on one line, 5 apart (a 3-4-5 triangle), so three keys measure 10 and the
    // first two alone 5.
    EXPECT_NEAR(c1->fTotalLength, 10.0f, 1e-4f);
    // Setting again replaces the keys (the old blocks are released).
    CRV_fn_vSetTableCurveKeys(1, points, 2, nullptr);
    EXPECT_EQ(c1->stKeys.m_ulCount, 2u);
    EXPECT_NEAR(c1->fTotalLength, 5.0f, 1e-4f);

    // Keys by reference, with given tangents, set twice.
    CRV_st_KeyCurve* c5 = table->apstSlots[5];
    // With this flag at 0 the curve keeps pointers to the caller's points instead of copies, so
    // the array must outlive the curve's use of it. The address check below confirms this.
    c5->ucKeysInPlace = 0;
    c5->ucAutoTangents = 0;
    const MATH_st_Vector tangents[] = {{3, 4, 0}, {3, 4, 0}, {3, 4, 0}};
    CRV_fn_vSetTableCurveKeys(5, points, 3, tangents);
    CRV_fn_vSetTableCurveKeys(5, points, 3, tangents);
    // After two calls the count is 3 and not 6: the second call replaces the references instead of
    // appending.
    EXPECT_EQ(c5->stKeyRefs.m_ulCount, 3u);
    EXPECT_EQ(CRV_fn_pGetKey(c5, 2), &points[2]);
    EXPECT_EQ(c5->stTangents.m_ulCount, 3u);
    EXPECT_NEAR(c5->fTotalLength, 10.0f, 1e-4f);

    // Out of range and free slots are left alone.
    CRV_fn_vSetTableCurveKeys(256, points, 3, nullptr);
    CRV_fn_vSetTableCurveKeys(2, points, 3, nullptr);
    EXPECT_EQ(table->apstSlots[2], nullptr);

    // Releasing empties the slots and the count but leaves the table itself readable, so the
    // checks must come before it is freed.
    CRV_fn_vReleaseCurveTable(table);
    EXPECT_EQ(table->uwCount, 0);
    EXPECT_EQ(table->apstSlots[1], nullptr);
    EXPECT_EQ(table->apstSlots[5], nullptr);
    CRV_fn_vFreeCurveTable(table);
    CRV_g_pstCurveTable = saved;
}
