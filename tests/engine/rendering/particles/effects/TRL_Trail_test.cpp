// Ribbon trails: the stored form of every version and its refusals, pools
// and their sizes, emission pacing, stopping and finishing, the colour ramp,
// and the strips written into the shared trail stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/particles/effects/detail/TRL_Trail.h"
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"
#include "tests/kit/Kit.h"
#include "tools/effect_writers/EffectWriters.h"

namespace {

using effectwriters::Trail;

struct Anchors {
    TRL_st_History histories[3]{};
    static const TRL_st_History* Find(uint32_t id, void* user) {
        auto* self = static_cast<Anchors*>(user);
        return id >= 1 && id <= 3 ? &self->histories[id - 1] : nullptr;
    }
};

bool Read(TRL_st_Trail* t, const Trail& w, Anchors* anchors = nullptr) {
    const std::vector<uint8_t> bytes = effectwriters::trailRecord(w);
    const uint32_t key = 0xFFFFFFFFu;
    ByteReader data(bytes.data(), bytes.size());
    ByteReader keys(&key, 4);
    return TRL_fn_bReadTrail(t, data, keys, w.version, Anchors::Find, anchors);
}

class TrailTest : public ::testing::Test {
protected:
    void SetUp() override { trail = TRL_fn_pstNewTrail(); }
    void TearDown() override {
        TRL_fn_vDeleteTrail(trail);
        BAS_fn_vFreeArray(&TRL_g_stSharedStream.m_stEntries);
        TRL_g_stSharedStream = {};
    }
    // A trail of two anchors at x = 1 and x = 2, lifetime 1.5 s, rate 20.
    void TwoAnchors() {
        Trail w;
        w.lifetime = 1.5f;
        w.anchors = {1, 2};
        ASSERT_TRUE(Read(trail, w, &anchors));
        const MATH_st_Vector at[2] = {{1, 0, 0}, {2, 0, 0}};
        for (int i = 0; i < 2; ++i)
            for (MATH_st_Vector& p : anchors.histories[i].m_astPositions) p = at[i];
        const MATH_st_Vector origin{0, 0, 0};
        TRL_fn_vResetTrailHistory(trail, &origin);
    }
    TRL_st_Trail* trail = nullptr;
    Anchors anchors;
};

TEST_F(TrailTest, EveryVersionReadsBack) {
    for (uint32_t v = 0; v <= 7; ++v) {
        Trail w;
        w.version = v;
        w.lifetime = 2.0f;
        w.rate = 30.0f;
        w.anchors = {2, 7};
        w.flags = v >= 6 ? uint8_t(0x80 | 0x10 | 0x01) : uint8_t(1);
        w.driftMode = 4;
        w.spread = 0.5f;
        ASSERT_TRUE(Read(trail, w, &anchors)) << v;
        EXPECT_EQ(trail->m_fLifetime, 2.0f) << v;
        EXPECT_EQ(trail->m_fInvLifetime, 0.5f) << v;
        EXPECT_EQ(trail->m_fRate, v >= 7 ? 30.0f : 20.0f) << v;
        EXPECT_EQ(trail->m_ucAnchorCount, 2) << v;
        EXPECT_EQ(trail->m_apvAnchors[0], &anchors.histories[1]) << v;
        EXPECT_EQ(trail->m_apvAnchors[1], nullptr) << v;   // no component 7
        EXPECT_EQ(trail->m_ucDriftMode, v >= 6 ? 4 : 1) << v;
        EXPECT_EQ(trail->m_ucFlags & TRL_k_FlagRankV, 1) << v;
        // Before 6 the ramp is colour A three times, then colour B.
        EXPECT_EQ(trail->m_ucKey1, v >= 6 ? 85 : 0) << v;
        EXPECT_FLOAT_EQ(trail->m_fKey1, v >= 6 ? 85.0f / 255.0f : 0.0f) << v;
        EXPECT_EQ(trail->m_aafColorKeys[2][3], v >= 6 ? 128.0f : 136.0f) << v;
        EXPECT_EQ(trail->m_aafColorKeys[3][3], 0.0f) << v;
    }
}

TEST_F(TrailTest, BadRecordsAreRefused) {
    kit::DbgCapture capture;
    Trail w;
    w.anchors = {1};
    w.flags = 0x80;
    const std::vector<uint8_t> bytes = effectwriters::trailRecord(w);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TRL_st_Trail* t = TRL_fn_pstNewTrail();
        ByteReader data(bytes.data(), cut);
        ByteReader keys(nullptr, 0);
        EXPECT_FALSE(TRL_fn_bReadTrail(t, data, keys, 7, nullptr, nullptr)) << cut;
        TRL_fn_vDeleteTrail(t);
    }
    // Nine anchor slots; the ages divide by the lifetime.
    const struct { uint32_t anchors; float lifetime; const char* message; } cases[] = {
        {10, 1.0f, "more than the 9"}, {1, 0.0f, "not above 0"}, {1, -1.0f, "not above 0"}};
    for (const auto& c : cases) {
        capture.clear();
        Trail bad;
        bad.anchors.assign(c.anchors, 1u);
        bad.lifetime = c.lifetime;
        EXPECT_FALSE(Read(trail, bad, &anchors));
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.message;
    }
    Trail nine;
    nine.anchors.assign(9, 1u);
    EXPECT_TRUE(Read(trail, nine, &anchors));
}

TEST_F(TrailTest, PoolsAreSizedByAnchorsLifetimeAndRate) {
    TwoAnchors();
    TRL_st_SegmentPool* pool = TRL_fn_pstStartTrailPool(trail);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->m_uwCapacity, 64);   // 2 x 1.5 x 20 = 60 asked
    EXPECT_TRUE(trail->m_ucFlags & TRL_k_FlagEmitting);
    // Starting an emitting trail changes nothing.
    EXPECT_EQ(TRL_fn_pstStartTrailPool(trail), nullptr);
    EXPECT_EQ(trail->m_ucPoolCount, 1);
    // With four pools the oldest goes (marked: a new pool may reuse its block).
    TRL_st_SegmentPool* first = trail->m_apstPools[0];
    first->m_fLength = 123.0f;
    for (int i = 0; i < 3; ++i) {
        trail->m_ucFlags &= uint8_t(~TRL_k_FlagEmitting);
        TRL_fn_pstStartTrailPool(trail);
    }
    EXPECT_EQ(trail->m_ucPoolCount, 4);
    EXPECT_EQ(trail->m_apstPools[3], first);
    trail->m_ucFlags &= uint8_t(~TRL_k_FlagEmitting);
    TRL_fn_pstStartTrailPool(trail);
    EXPECT_EQ(trail->m_ucPoolCount, 4);
    for (TRL_st_SegmentPool* p : trail->m_apstPools) EXPECT_NE(p->m_fLength, 123.0f);
}

TEST_F(TrailTest, EmissionIsPacedByTheRate) {
    TwoAnchors();
    TRL_fn_pstStartTrailPool(trail);
    // A long frame emits no more than 0.1 s at the rate: 2 steps of 2 columns.
    TRL_fn_vUpdateTrail(trail, 0.5f, 1.0f, false);
    EXPECT_EQ(TRL_fn_ulTrailLiveSections(trail), 4u);
    EXPECT_NEAR(trail->m_fPending, 0.0f, 1e-6f);

    TRL_fn_vResetTrailPools(trail);
    trail->m_ucFlags &= uint8_t(~TRL_k_FlagEmitting);
    trail->m_fPending = 0.0f;
    TRL_fn_pstStartTrailPool(trail);
    // 20 a second at 60 frames a second: a step about every third frame.
    std::vector<int> emittedOn;
    uint32_t before = 0;
    for (int frame = 0; frame < 9; ++frame) {
        TRL_fn_vUpdateTrail(trail, 1.0f / 60.0f, 1.0f, false);
        const uint32_t now = TRL_fn_ulTrailLiveSections(trail);
        if (now > before) emittedOn.push_back(frame);
        before = now;
    }
    EXPECT_EQ(emittedOn, (std::vector<int>{2, 5, 8}));
}

TEST_F(TrailTest, StoppingAgesAtTheStopSpeedAndFinishes) {
    TwoAnchors();
    trail->m_fStopSpeed = 3.0f;
    TRL_fn_pstStartTrailPool(trail);
    for (int i = 0; i < 6; ++i) TRL_fn_vUpdateTrail(trail, 0.05f, 1.0f, false);
    ASSERT_GT(TRL_fn_ulTrailLiveSections(trail), 0u);
    TRL_fn_vPurgeTrailSegments(trail);
    EXPECT_FALSE(trail->m_ucFlags & TRL_k_FlagEmitting);
    EXPECT_EQ(trail->m_apstPools[0]->m_fOne, 3.0f);
    EXPECT_FALSE(trail->m_ucFlags & TRL_k_FlagFinished);
    // 1.5 s of life at three times the speed: gone within 0.5 s.
    for (int i = 0; i < 12 && trail->m_ucPoolCount; ++i) TRL_fn_vUpdateTrail(trail, 0.05f, 1.0f, false);
    EXPECT_EQ(trail->m_ucPoolCount, 0);
    EXPECT_TRUE(trail->m_ucFlags & TRL_k_FlagFinished);
}

TEST_F(TrailTest, AKeySpanOfNoLengthTakesTheKeyColour) {
    // Key bytes 0: the first two spans have no length.
    const TRL_st_ColourRamp ramp = TRL_fn_stTrailRamp(trail);
    EXPECT_EQ(ramp.m_afInverseSpan[0], 0.0f);
    EXPECT_EQ(ramp.m_afInverseSpan[1], 0.0f);
    EXPECT_EQ(ramp.m_afInverseSpan[2], 1.0f);
    TwoAnchors();
    TRL_fn_pstStartTrailPool(trail);
    TRL_fn_vUpdateTrail(trail, 0.1f, 1.0f, false);
    // The second step's cross-sections are born at age 0.
    for (uint32_t i : {2u, 3u}) {
        const TRL_st_Segment& s = trail->m_apstPools[0]->m_astSegments[i];
        EXPECT_EQ(s.m_fAge, 0.0f);
        EXPECT_EQ(s.m_aucColour[0], 255) << i;   // red of the stored colour
        EXPECT_EQ(s.m_aucColour[3], 0x88) << i;
    }
}

TEST_F(TrailTest, StripsFitOrAreSkippedWhole) {
    TwoAnchors();
    TRL_fn_pstStartTrailPool(trail);
    TRL_fn_vUpdateTrail(trail, 0.1f, 1.0f, false);   // 2 steps: 4 cross-sections
    ASSERT_EQ(TRL_fn_ulTrailLiveSections(trail), 4u);
    std::vector<uint8_t> memory(4096);
    GDRV_st_DynamicStream& s = TRL_g_stSharedStream;
    const struct { uint32_t room; bool drawn; } cases[] = {{4096, true}, {24 * 2 * (4 + 4) - 1, false}};
    for (const auto& c : cases) {
        s.m_pvData = memory.data();
        s.m_lWriteOffset = 0;
        s.m_ulBytesAvailable = c.room;
        s.m_stEntries.m_ulCount = 0;
        TRL_fn_vWriteTrailStrips(trail, &s);
        ASSERT_EQ(s.m_stEntries.m_ulCount, 1u);
        const GDRV_st_DynamicStreamEntry* e = GDRV_fn_pstDynamicStreamEntry(&s, 0);
        EXPECT_EQ(trail->m_awDrawIndex[0], 0);
        if (!c.drawn) {
            EXPECT_EQ(e->m_ulPrimitiveCount, 0u);
            EXPECT_EQ(s.m_lWriteOffset, 0);
            continue;
        }
        // Two columns of two cross-sections: 4 vertices each, 4 joining the
        // columns; the joins after the last column are not counted.
        EXPECT_EQ(e->m_ulPrimitiveCount, 12u - 2u);
        EXPECT_EQ(s.m_lWriteOffset, int32_t(24 * 12));
        EXPECT_EQ(s.m_ulBytesAvailable, c.room - 24u * 12u);
        float u;
        std::memcpy(&u, memory.data() + 24 * 1 + 16, 4);
        EXPECT_FLOAT_EQ(u, 0.5f);   // edge B of column 0
        uint32_t colour;
        std::memcpy(&colour, memory.data() + 24 * 4 + 12, 4);
        EXPECT_EQ(colour, 0u);      // a join
    }
    s.m_pvData = nullptr;
}

}  // namespace
