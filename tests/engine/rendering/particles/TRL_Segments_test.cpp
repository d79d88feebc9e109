// The ribbon trails' segment pools: capacities, the header, and a segment's
// ageing, colour ramp and motion.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/particles/effects/PAR_Effects.h"

namespace {

// Checks how a pool lays out its header and segments, then follows one segment through its life.
// The pool cases create, inspect and free a pool for each size asked. The segment cases share a
// fixture that sets up two end points with their targets. An update adds its step to the age, then
// either moves and colours the segment or, once age 1 is reached, only frees it.
TEST(SegmentPool, CapacityIsAPowerOfTwoUpTo512AndEverySegmentIsFree) {
    const struct { uint32_t asked, capacity; } cases[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {300, 512}, {512, 512}, {5000, 512}};
    for (const auto& c : cases) {
        TRL_st_SegmentPool* pool = TRL_fn_pstNewSegmentPool(c.asked);
        EXPECT_EQ(pool->m_uwCapacity, c.capacity) << c.asked;
        EXPECT_EQ(pool->m_fOne, 1.0f);
        EXPECT_EQ(pool->m_fLength, 0.0f);
        for (uint16_t w : pool->m_auwWords) EXPECT_EQ(w, 0);
        for (uint32_t i = 0; i < c.capacity; ++i) EXPECT_EQ(TRL_fn_pstSegmentAt(pool, i)->m_ucActive, 0);
        // The capacity itself is the first index out of range, and it yields null instead of an
        // address past the pool.
        EXPECT_EQ(TRL_fn_pstSegmentAt(pool, c.capacity), nullptr);
        // The last segment ends exactly where the pool's bytes do.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(TRL_fn_pstSegmentAt(pool, c.capacity - 1) + 1),
                  reinterpret_cast<uint8_t*>(pool) + TRL_fn_ulSegmentPoolBytes(c.capacity));
        TRL_fn_vFreeSegmentPool(pool);
    }
    EXPECT_EQ(TRL_fn_ulSegmentPoolBytes(512), 32u + 64u * 512u);
}

class SegmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const float p0[3] = {0, 0, 0}, p1[3] = {0, 0, 1};
        const float t0[3] = {2, 0, 0}, t1[3] = {0, 4, 1};
        // Velocity is target minus start: (0, 0, 1) to (0, 4, 1) gives (0, 4, 0), so after a step
        // of 0.5 y is 2 and z is still 1.
        TRL_fn_vInitSegment(&segment, p0, p1, t0, t1, 7.5f);
    }
    TRL_st_Segment segment{};
    // Breakpoints 0.25 and 0.5, spans of 0.25, 0.25 and 0.5.
    const TRL_st_ColourRamp ramp{0.25f, 0.5f, {4.0f, 4.0f, 2.0f}};
    const float keys[4][4] = {{0, 0, 0, 0}, {100, 0, 0, 255}, {200, 50, 0, 255}, {255, 255, 255, 0}};
};

TEST_F(SegmentTest, ANewSegmentMovesTowardsItsTargets) {
    EXPECT_EQ(segment.m_fAge, 0.0f);
    EXPECT_EQ(segment.m_ucActive, 1);
    EXPECT_EQ(segment.m_ucCreated, 1);
    EXPECT_EQ(segment.m_fValue, 7.5f);
    EXPECT_EQ(segment.m_afFirstVelocity[0], 2.0f);
    EXPECT_EQ(segment.m_afSecondVelocity[1], 4.0f);
    TRL_fn_vUpdateSegment(&segment, 0.5f, 1.0f, &ramp, keys);
    EXPECT_EQ(segment.m_afFirst[0], 1.0f);
    EXPECT_EQ(segment.m_afSecond[1], 2.0f);
    EXPECT_EQ(segment.m_afSecond[2], 1.0f);
}

TEST_F(SegmentTest, TheColourFollowsTheRampSpanOfItsAge) {
    const struct {
        const char* what;
        float age, alphaScale;
        uint8_t colour[4];
    } cases[] = {
        {"first span, halfway", 0.125f, 1.0f, {50, 0, 0, 128}},
        {"the first breakpoint closes the first span", 0.25f, 1.0f, {100, 0, 0, 255}},
        {"second span", 0.375f, 1.0f, {150, 25, 0, 255}},
        {"third span with the alpha halved", 0.75f, 0.5f, {228, 153, 128, 64}},
    };
    // In the last case the span fraction is (0.75 - 0.5) * 2 = 0.5, so red is 227.5, stored as
    // 228, and alpha is 127.5 * 0.5 = 63.75, stored as 64.
    for (const auto& c : cases) {
        // Puts the age back to 0, so the step passed below is also the age reached; otherwise the
        // ages of the cases would add up.
        SetUp();
        TRL_fn_vUpdateSegment(&segment, c.age, c.alphaScale, &ramp, keys);
        EXPECT_EQ(segment.m_ucActive, 1) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(segment.m_aucColour[i], c.colour[i]) << c.what << " component " << i;
    }
    // The scale is global and still holds the last case's alpha factor.
    EXPECT_EQ(TRL_g_afColourScale[3], 0.5f);
    EXPECT_EQ(TRL_g_afColourScale[0], 1.0f);
}

TEST_F(SegmentTest, ASegmentThatReachesAgeOneGoesFreeUnchanged) {
    // One step of 0.1 takes the age to 1.05, past the end.
    segment.m_fAge = 0.95f;
    const uint8_t colour[4] = {1, 2, 3, 4};
    std::memcpy(segment.m_aucColour, colour, 4);
    TRL_fn_vUpdateSegment(&segment, 0.1f, 1.0f, &ramp, keys);
    EXPECT_EQ(segment.m_ucActive, 0);
    EXPECT_EQ(std::memcmp(segment.m_aucColour, colour, 4), 0);
    EXPECT_EQ(segment.m_afFirst[0], 0.0f);  // nor does it move
}

}  // namespace
