// The noise table and the grid sampling of a triangle: the hash, the
// between test, rows without grid points, the last raised index, rows
// through a vertex, weights, the maximum and stable jitter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_NoiseTable.h"

namespace {

class NoiseTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GDRV_g_pstNoiseTable, nullptr); }
    void TearDown() override { GDRV_fn_vFreeGlobalNoiseTable(); }
    // Entry i of the table holds i, so a point tells which entries it read.
    static void NumberTheTable() {
        GDRV_fn_pstCreateNoiseHolder(true);
        for (uint32_t i = 0; i < GDRV_k_NoiseValueCount; ++i) GDRV_g_pstNoiseTable->m_pfValues[i] = float(i);
    }
    // Positions (u, v, 0) at texture coordinates (u, v): a point's place is its grid point.
    static GDRV_st_ScatterTriangle Triangle(const float uv[3][2], float alpha = 1.0f) {
        GDRV_st_ScatterTriangle t{};
        for (int i = 0; i < 3; ++i) {
            t.m_aafPosition[i][0] = uv[i][0];
            t.m_aafPosition[i][1] = uv[i][1];
            t.m_aafPosition[i][3] = 1.0f;
            t.m_aafColour[i][0] = t.m_aafColour[i][1] = t.m_aafColour[i][2] = 0.5f;
            t.m_aafColour[i][3] = alpha;
            t.m_aafTexCoord[i][0] = uv[i][0];
            t.m_aafTexCoord[i][1] = uv[i][1];
        }
        return t;
    }
    uint32_t Sample(const GDRV_st_ScatterTriangle& t, uint32_t maximum, float a, float b, float amplitude = 0.0f) {
        return GDRV_fn_ulScatterTriangle(points, maximum, &t, a, b, amplitude, false);
    }
    GDRV_st_ScatterPoint points[64]{};
};

TEST_F(NoiseTableTest, TheTableHoldsValuesInRangeAndTheGlobalHolderIsKept) {
    GDRV_st_NoiseTable* holder = GDRV_fn_pstCreateNoiseHolder(true);
    ASSERT_NE(holder->m_pfValues, nullptr);
    for (uint32_t i = 0; i < GDRV_k_NoiseValueCount; ++i) {
        ASSERT_GE(holder->m_pfValues[i], -5.0f);
        ASSERT_LE(holder->m_pfValues[i], 5.0f);
    }
    EXPECT_EQ(GDRV_fn_pstCreateNoiseHolder(true), holder);
}

TEST(NoiseIndex, BetweenAndTheHash) {
    const struct { float value, a, b; bool between; } cases[] = {
        {1, 1, 2, true}, {2, 1, 2, true}, {1.5f, 2, 1, true}, {1, 1, 1, false}, {0.5f, 1, 2, false}, {2.5f, 2, 1, false}};
    for (const auto& c : cases) EXPECT_EQ(GDRV_fn_bBetween(c.value, c.a, c.b), c.between) << c.value << " " << c.a << " " << c.b;

    EXPECT_EQ(GDRV_fn_ulNoiseIndex(0, 0), 0u);
    EXPECT_EQ(GDRV_fn_ulNoiseIndex(1, 0), 1593u);                  // trunc(1.5564321 x 1024)
    EXPECT_EQ(GDRV_fn_ulNoiseIndex(-1, 0), uint32_t(-1593) & 0x7FF);  // truncated toward zero, then masked
    // Far-scrolled coordinates beyond 32 bits still give an index in the table.
    EXPECT_LT(GDRV_fn_ulNoiseIndex(3e9f, 1e9f), 2048u);
    EXPECT_EQ(GDRV_fn_ulNoiseIndex(1e30f, 0), 0u);
    EXPECT_EQ(GDRV_fn_ulNoiseIndex(std::nanf(""), 0), 0u);
}

TEST_F(NoiseTableTest, HashIndex2047ReadsTheLastEntries) {
    NumberTheTable();
    // u = 0, v such that trunc(v x 3.465988 x 1024) = 2047.
    const float v = 2047.5f / (3.465988f * 1024.0f);
    ASSERT_EQ(GDRV_fn_ulNoiseIndex(0.0f, v), 2047u);
    GDRV_st_ScatterEdgePoint left{{0, 0, 0, 1}, {1, 1, 1, 1}, 0.0f, v};
    GDRV_st_ScatterEdgePoint right{{0, 1, 0, 1}, {1, 1, 1, 1}, 0.0f, v + 1.0f};
    GDRV_g_pstNoiseTable->m_fAmplitude = 1.0f;
    GDRV_st_ScatterPoint p{};
    ASSERT_TRUE(GDRV_fn_bScatterSpanPoint(&left, &right, v, false, &p));
    EXPECT_EQ(p.m_afPosition[0], 2048.0f);  // jitter x from entry 2048
    EXPECT_EQ(p.m_afPosition[1], 2049.0f);  // jitter y from entry 2049
    EXPECT_FLOAT_EQ(p.m_fRandom1, (2048.0f + 5.0f) * 0.1f);
}

TEST_F(NoiseTableTest, RowsAndColumnsOfTheGrid) {
    GDRV_fn_pstCreateNoiseHolder(true);
    const float inside[3][2] = {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.1f, 0.4f}};   // no grid row of spacing 1
    EXPECT_EQ(Sample(Triangle(inside), 64, 1.0f, 1.0f), 0u);
    const float big[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_EQ(Sample(Triangle(big, 0.01f), 64, 1.0f, 1.0f), 0u) << "alpha 0.01 everywhere";
    // Alpha 1: every grid point of the triangle, rows u = 0 to 4; the last
    // row meets the triangle in its vertex (4, 0) alone.
    const uint32_t n = Sample(Triangle(big), 64, 1.0f, 1.0f);
    EXPECT_EQ(n, 5u + 4u + 3u + 2u + 1u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_LE(points[i].m_afPosition[0] + points[i].m_afPosition[1], 4.0f + 1e-5f);
        EXPECT_EQ(points[i].m_afColour[3], 1.0f);
    }
    // The maximum reached inside a row stops the sampling at once.
    EXPECT_EQ(Sample(Triangle(big), 3, 1.0f, 1.0f), 3u);
}

TEST_F(NoiseTableTest, ARowThroughAVertexAtU0WithV0GivesNoNaN) {
    GDRV_fn_pstCreateNoiseHolder(true);
    // The first row (u = 0) passes through vertex 0 at (0, 0), the extreme
    // vertex: two edges meet there with the same v.
    const float uv[3][2] = {{0, 0}, {2, -1}, {2, 1}};
    const uint32_t n = Sample(Triangle(uv), 64, 1.0f, 1.0f, 0.5f);
    ASSERT_EQ(n, 5u);
    // The row at u = 0 gives the vertex itself, jittered, never a NaN.
    EXPECT_NEAR(points[0].m_afPosition[0], 0.0f, 2.5f);
    for (uint32_t i = 0; i < n; ++i)
        for (float f : {points[i].m_afPosition[0], points[i].m_afPosition[1], points[i].m_afPosition[2],
                        points[i].m_afColour[0], points[i].m_afColour[3], points[i].m_fVariant})
            EXPECT_TRUE(std::isfinite(f)) << "point " << i;
}

TEST_F(NoiseTableTest, TheSamePointsEveryCallAndTheTableIsMadeWhenMissing) {
    ASSERT_EQ(GDRV_g_pstNoiseTable, nullptr);
    const float uv[3][2] = {{0, 0}, {3, 0}, {0, 3}};
    const GDRV_st_ScatterTriangle t = Triangle(uv);
    const uint32_t n = GDRV_fn_ulScatterTriangle(points, 64, &t, 0.5f, 0.5f, 0.2f, true);
    ASSERT_NE(GDRV_g_pstNoiseTable, nullptr);
    EXPECT_EQ(GDRV_g_pstNoiseTable->m_fAmplitude, 0.2f);
    GDRV_st_ScatterPoint again[64]{};
    ASSERT_EQ(GDRV_fn_ulScatterTriangle(again, 64, &t, 0.5f, 0.5f, 0.2f, true), n);
    EXPECT_EQ(std::memcmp(points, again, n * sizeof(GDRV_st_ScatterPoint)), 0);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_GE(again[i].m_fVariant, 0.0f);
        EXPECT_LE(again[i].m_fVariant, 15.0f);
        EXPECT_LE(std::fabs(again[i].m_afColour[0]), 3.15f);  // a random angle when rotated
    }
}

TEST_F(NoiseTableTest, FarCoordinatesAndNoSpacingEndTheSampling) {
    GDRV_fn_pstCreateNoiseHolder(true);
    // Where a spacing vanishes in the float's precision the rows cannot advance.
    const float far[3][2] = {{1e9f, 1e9f}, {1e9f + 256, 1e9f}, {1e9f, 1e9f + 256}};
    EXPECT_LE(Sample(Triangle(far), 64, 0.1f, 0.1f), 64u);
    const float uv[3][2] = {{0, 0}, {3, 0}, {0, 3}};
    EXPECT_EQ(Sample(Triangle(uv), 64, 0.0f, 1.0f), 0u);
}

}  // namespace
