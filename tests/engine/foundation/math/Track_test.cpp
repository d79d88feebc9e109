/*
 * Checks the engine's keyed track from its stored form through to release. Each test builds a
 * stored track with the math writers, lets TrackFixture initialise an engine track and read it
 * back from bytes, then queries it forwards (x to y) or backwards (y to x). Forward results are
 * compared with a double precision Hermite formula written independently here. The engine track
 * remembers its last segment between queries, so several tests change the query order to show that
 * this cache never alters a result.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/detail/CRV_Track.h"
#include "tests/kit/Kit.h"
#include "tools/math_writers/MathWriters.h"

namespace mw = mathwriters;

namespace {

// A track read from its stored form, released with the fixture.
class TrackFixture {
public:
    // The track is initialised before the read because m_track starts with indeterminate contents.
    // The marker written after the body shows that the reader consumes exactly the body: a read
    // too short or too long would return other bytes here.
    explicit TrackFixture(const mw::Track& stored) {
        ByteWriter w;
        mw::writeTrackBody(w, stored);
        w.u32(0xABCDEF01);  // what follows in the record
        CRV_fn_vInitTrack(&m_track);
        ByteReader r(w.bytes().data(), w.size());
        CRV_fn_vReadTrack(&m_track, r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.u32(), 0xABCDEF01u) << "the reader stops right after the trailer";
    }
    ~TrackFixture() { CRV_fn_vFreeTrackKeys(&m_track); }
    CRV_st_Track* operator->() { return &m_track; }
    CRV_st_Track* get() { return &m_track; }
    float y(float x) { return CRV_fn_fEvaluateTrack(&m_track, x); }

private:
    // Owns its key array, which the destructor releases. A fixture has to stay where it was built,
    // since a memberwise copy would share the pointer and release it twice.
    CRV_st_Track m_track;
};

mw::Track keys(std::initializer_list<mw::TrackKey> list) {
    mw::Track t;
    t.keys = list;
    return t;
}

// Hermite on the segment holding x, in double precision: the reference.
double referenceY(const mw::Track& stored, double x) {
    const auto& k = stored.keys;
    if (k.empty()) return 0.0;
    if (x <= k.front().x) return k.front().y;
    if (x > k.back().x) return k.back().y;
    // The strict comparison in the search picks the segment with k[j].x < x <= k[j + 1].x, so dx
    // is never zero even when two keys share an x. The two returns above keep j + 1 in range.
    size_t j = 0;
    while (k[j + 1].x < x) ++j;
    double dx = k[j + 1].x - k[j].x, u = (x - k[j].x) / dx;
    // Slopes are per unit of x, so they are scaled by dx to suit u, which runs from 0 to 1. For
    // keys (0,0) and (10,10) with slopes 1, both become 10, and x = 1 gives 0.81 + 0.28 - 0.09 =
    // 1.
    double m0 = k[j].outSlope * dx, m1 = k[j + 1].inSlope * dx;
    double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u,
           h11 = u * u * u - u * u;
    return h00 * k[j].y + h10 * m0 + h01 * k[j + 1].y + h11 * m1;
}

}  // namespace

TEST(KeyedTrack, StoredFormDefaultsAndInverseSpans) {
    mw::Track stored = keys({{0, 1, 0, 0}, {4, 2, 0, 0}, {4, 3, 0, 0}, {8, 0, 0, 0}});
    stored.maxY = 2.5f;
    stored.extra = 0x1234;
    // These bits must not leak into the limit flags: ucHasMinX still has to read 0 below.
    stored.unusedFlags = 0xFFC0;
    TrackFixture t(stored);
    ASSERT_EQ(t->lCount, 4);
    // Each key stores 1 / (next x - own x), here 1 / (4 - 0). Where that distance is zero or there
    // is no next key, 0 is stored instead of dividing.
    EXPECT_FLOAT_EQ(t->pstKeys[0].fInvSpan, 0.25f);
    EXPECT_EQ(t->pstKeys[1].fInvSpan, 0.0f) << "equal x";
    EXPECT_FLOAT_EQ(t->pstKeys[2].fInvSpan, 0.25f);
    EXPECT_EQ(t->pstKeys[3].fInvSpan, 0.0f) << "last key";
    EXPECT_EQ(t->ucHasMaxY, 1);
    EXPECT_EQ(t->fMaxY, 2.5f);
    // A limit that is not stored still gets a value, the extreme of the float range, which no
    // finite x can pass.
    EXPECT_EQ(t->ucHasMinX, 0);
    EXPECT_EQ(t->fMinX, -FLT_MAX);
    EXPECT_EQ(t->fMaxX, FLT_MAX);
    EXPECT_EQ(t->ulExtra, 0x1234u);
    EXPECT_EQ(t->fInvRange, 0.0f);
    EXPECT_EQ(t->lCachedSegment, -1);

    TrackFixture plain(keys({{0, 0, 0, 0}}));
    EXPECT_EQ(plain->ulExtra, CRV_k_TrackDefaultExtra);
}

TEST(KeyedTrack, EvaluationMatchesAHermiteReference) {
    mw::Track stored = keys({{-2, 1, 0.5f, -1}, {0, 0, 2, 2}, {1.5f, 3, -1, 0.3f}, {6, -2, 0, 4}, {7, 1, 1, 1}});
    TrackFixture t(stored);
    // The sweep runs from -4 to 10 while the keys span -2 to 7, so the constant values held beyond
    // both ends are covered too.
    for (int i = -40; i <= 100; ++i) {
        float x = i * 0.1f;
        EXPECT_NEAR(t.y(x), referenceY(stored, x), 2e-5) << x;
    }
    // Backwards and forwards: the cache never changes a result.
    for (float x : {6.5f, 0.2f, 6.9f, -1.0f, 7.5f, -3.0f, 1.5f, 1.4f}) {
        float cached = t.y(x);
        // Resetting the cache to -1 forces a fresh search. The comparison is exact because both
        // paths must reach the same segment and do the same arithmetic.
        t->lCachedSegment = -1;
        EXPECT_EQ(cached, t.y(x)) << x;
    }
}

TEST(KeyedTrack, EdgeCases) {
    {
        TrackFixture one(keys({{3, 7, 1, 1}}));
        for (float x : {-100.0f, 3.0f, 50.0f}) EXPECT_EQ(one.y(x), 7.0f);
    }
    {
        mw::Track stored = keys({{3, 7, 1, 1}});
        stored.looping = true;  // no effect with one key
        TrackFixture one(stored);
        EXPECT_EQ(one->fInvRange, 0.0f);
        EXPECT_EQ(one.y(11.0f), 7.0f);
    }
    {
        TrackFixture none(keys({}));
        EXPECT_EQ(none.y(1.0f), 0.0f);
        float out = 99.0f;
        EXPECT_FALSE(CRV_fn_bSolveTrack(none.get(), 0.5f, 0.0f, 1.0f, &out));
        EXPECT_EQ(out, 99.0f);
    }
    {
        mw::Track stored = keys({{0, 0, 1, 1}, {10, 10, 1, 1}});
        // The keys lie on y = x, so any difference between query and result comes from the limit:
        // x = 1 would give 1 and is raised to 2.
        stored.minY = 2.0f;
        TrackFixture t(stored);
        EXPECT_FLOAT_EQ(t.y(5.0f), 5.0f);
        EXPECT_EQ(t.y(1.0f), 2.0f) << "interpolated values are clamped";
        EXPECT_EQ(t.y(0.0f), 0.0f) << "the first key's value is not";
    }
    {
        mw::Track stored = keys({{0, 0, 1, 1}, {10, 10, 1, 1}});
        stored.looping = true;
        TrackFixture loop(stored);
        // The range is 10 wide, so 12 wraps to 2, -3 to 7 and 25 to 5. For -10 the result is x =
        // 10 and not x = 0, which matters because the two end values differ.
        EXPECT_FLOAT_EQ(loop.y(12.0f), loop.y(2.0f));
        EXPECT_FLOAT_EQ(loop.y(-3.0f), loop.y(7.0f));
        EXPECT_EQ(loop.y(-10.0f), 10.0f) << "an exact negative multiple maps to the last key";
        EXPECT_FLOAT_EQ(loop.y(25.0f), 5.0f);
    }
    {
        // Keys at 0, 5, 10: x = 9 then x = 3 give what fresh evaluations give.
        mw::Track stored = keys({{0, 0, 0, 0}, {5, 4, 1, 1}, {10, 1, 0, 0}});
        TrackFixture t(stored);
        // The initialisers run left to right, so the query at 3 starts with the later segment
        // cached and has to move back.
        float at9 = t.y(9.0f), at3 = t.y(3.0f);
        EXPECT_NEAR(at9, referenceY(stored, 9.0), 1e-5);
        EXPECT_NEAR(at3, referenceY(stored, 3.0), 1e-5);
        // A query at a key's x lands on the segment ending there.
        EXPECT_EQ(CRV_fn_lFindTrackSegment(t.get(), 5.0f), 0);
        // Valid segments here are 0 and 1. The search returns -1 at or before the first key and
        // the last key's index beyond the last one.
        EXPECT_EQ(CRV_fn_lFindTrackSegment(t.get(), 0.0f), -1);
        EXPECT_EQ(CRV_fn_lFindTrackSegment(t.get(), 11.0f), 2);
    }
}

TEST(KeyedTrack, InverseLookup) {
    struct Case {
        const char* what;
        mw::Track stored;
        float target, lo, hi;
        bool found;
        float x;  // expected root when found
    };
    mw::Track rising = keys({{0, 0, 1, 1}, {10, 10, 1, 1}});
    mw::Track falling = keys({{0, 10, -1, -1}, {10, 0, -1, -1}});
    // The values at both ends are equal, so the lookup has no direction to search in and fails,
    // although y = 1 is crossed twice.
    mw::Track flatEnds = keys({{0, 0, 0, 0}, {5, 3, 0, 0}, {10, 0, 0, 0}});
    // The ends rise from 0 to 10 but the middle key drops to -10. The lookup refuses this track
    // even though y = 5 is reached between x = 5 and x = 10.
    mw::Track dip = keys({{0, 0, 0, 0}, {5, -10, 0, 0}, {10, 10, 0, 0}});
    mw::Track limited = rising;
    limited.maxX = 4.0f;
    mw::Track capped = rising;
    capped.maxY = 6.0f;
    const Case cases[] = {
        {"rising", rising, 3.3f, 0, 10, true, 3.3f},
        {"falling", falling, 7.5f, 0, 10, true, 2.5f},
        {"equal ends", flatEnds, 1.0f, 0, 10, false, 0},
        {"not monotonic", dip, 5.0f, 0, 10, false, 0},
        {"empty interval", rising, 5.0f, 4, 4, false, 0},
        {"max x limits the interval", limited, 6.0f, 0, 10, true, 4.0f},
        {"target lowered to max y", capped, 9.0f, 0, 10, true, 6.0f},
        {"target beyond the values converges on the nearer end", rising, 20.0f, 2, 8, true, 8.0f},
    };
    for (const Case& c : cases) {
        TrackFixture t(c.stored);
        // No case can yield -1 as a root, so finding it afterwards proves that a failed lookup
        // leaves the output untouched.
        float out = -1.0f;
        EXPECT_EQ(CRV_fn_bSolveTrack(t.get(), c.target, c.lo, c.hi, &out), c.found) << c.what;
        if (c.found) EXPECT_NEAR(out, c.x, 2e-4f) << c.what;
        else EXPECT_EQ(out, -1.0f) << c.what;
    }

    // Random rising tracks: the root is within 0.0001 of the exact one.
    for (int n = 0; n < 50; ++n) {
        mw::Track stored;
        float x = 0, y = 0;
        for (int k = 0; k < 6; ++k) {
            // Steps of 0.5 to 3 keep the average slope of a segment at 1/6 or more. A key slope of
            // 0.5 is at most three times that, which keeps each cubic from turning back, so every
            // target has a single root.
            stored.keys.push_back({x, y, 0.5f, 0.5f});
            x += std::uniform_real_distribution<float>(0.5f, 3.0f)(kit::rng());
            y += std::uniform_real_distribution<float>(0.5f, 3.0f)(kit::rng());
        }
        TrackFixture t(stored);
        float lo = stored.keys.front().x, hi = stored.keys.back().x;
        float want = std::uniform_real_distribution<float>(lo + 0.1f, hi - 0.1f)(kit::rng());
        float target = t.y(want), out;
        ASSERT_TRUE(CRV_fn_bSolveTrack(t.get(), target, lo, hi, &out));
        EXPECT_NEAR(out, want, 2e-4f);
    }
}

TEST(KeyedTrack, InverseLookupEndsOnIntervalsThatAreNotFinite) {
    TrackFixture t(keys({{0, 0, 1, 1}, {10, 10, 1, 1}}));
    float out = -1.0f;
    // Halving an infinite interval never shrinks it: the search gives up
    // instead of looping for ever.
    EXPECT_FALSE(CRV_fn_bSolveTrack(t.get(), 5.0f, -INFINITY, 10.0f, &out));
    EXPECT_FALSE(CRV_fn_bSolveTrack(t.get(), 5.0f, 0.0f, INFINITY, &out));
    EXPECT_EQ(out, -1.0f);
    // The widest finite interval still converges.
    ASSERT_TRUE(CRV_fn_bSolveTrack(t.get(), 5.0f, -FLT_MAX, FLT_MAX, &out));
    // Beyond the keys the track holds 0 and 10, so even these remote ends enclose the target 5.
    EXPECT_NEAR(out, 5.0f, 2e-4f);
}

TEST(KeyedTrack, CopyKeepsTheDestinationsCache) {
    mw::Track stored = keys({{0, 0, 1, 1}, {10, 10, 1, 1}});
    stored.minX = 1.0f;
    stored.looping = true;
    TrackFixture src(stored);
    CRV_st_Track dst;
    CRV_fn_vInitTrack(&dst);
    // The source still has -1 here, so a 0 after the copy can only be the destination's own value.
    dst.lCachedSegment = 0;
    CRV_fn_vCopyTrack(&dst, src.get());
    EXPECT_EQ(dst.lCount, 2);
    // The copy has its own key array, which is why it is released separately from the fixture's.
    EXPECT_NE(dst.pstKeys, src->pstKeys);
    EXPECT_EQ(dst.ucHasMinX, 1);
    EXPECT_EQ(dst.fMinX, 1.0f);
    EXPECT_EQ(dst.fInvRange, src->fInvRange);
    EXPECT_EQ(dst.lCachedSegment, 0);
    EXPECT_FLOAT_EQ(CRV_fn_fEvaluateTrack(&dst, 13.0f), 3.0f);
    CRV_fn_vFreeTrackKeys(&dst);
    EXPECT_EQ(dst.pstKeys, nullptr);
    EXPECT_EQ(dst.lCount, 0);
}
