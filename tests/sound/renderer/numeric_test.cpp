#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/renderer/detail/SNDnumeric.h"

namespace {

TEST(SoundNumeric, TableArcTanGivesTheWholeDegreeBelow) {
    struct Case {
        float ratio;
        float turn;
    };
    const Case cases[] = {
        {1.0f, 0.1222f},     // tan 45 exactly: the degree below
        {-1.5f, -0.1556f},   // 56 degrees, the sign kept
        {1e20f, 0.25f},      // past the last tangent
        {0.001f, 0.0028f},   // below tan 1: index 0 reads as 1
        {0.0f, 0.0f},
        {-0.0f, 0.0f},
        {1.01f, 0.125f},     // just past tan 45
        {INFINITY, 0.25f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SND_fn_fTableArcTan(c.ratio), c.turn) << c.ratio;
    // NaN does not walk the table.
    EXPECT_FLOAT_EQ(SND_fn_fTableArcTan(NAN), 0.0f);
}

TEST(SoundNumeric, IsNearIncludesBothBounds) {
    EXPECT_EQ(SND_fn_bIsNear(1.5f, 1.0f, 0.5f), 1);
    EXPECT_EQ(SND_fn_bIsNear(0.5f, 1.0f, 0.5f), 1);
    EXPECT_EQ(SND_fn_bIsNear(1.51f, 1.0f, 0.5f), 0);
    EXPECT_EQ(SND_fn_bIsNear(1.0f, 1.0f, 0.0f), 1);
    EXPECT_EQ(SND_fn_lSign(-0.001f), -1);
    EXPECT_EQ(SND_fn_lSign(0.0f), 1);
    EXPECT_EQ(SND_fn_lSign(-0.0f), 1);
}

TEST(SoundNumeric, CompareBytesExceptToleratesOnlyItsRanges) {
    uint8_t a[32], b[32];
    for (int i = 0; i < 32; ++i) a[i] = b[i] = static_cast<uint8_t>(i);
    const SND_tdstByteRange ranges[] = {{4, 8}, {20, 21}};
    EXPECT_EQ(SND_fn_bCompareBytesExcept(a, b, 32, ranges, 2), 1);
    b[4] = b[7] = b[20] = 0xFF;  // inside: start included, the byte before the end
    EXPECT_EQ(SND_fn_bCompareBytesExcept(a, b, 32, ranges, 2), 1);
    b[8] = 0xFF;  // the end is excluded
    EXPECT_EQ(SND_fn_bCompareBytesExcept(a, b, 32, ranges, 2), 0);
    EXPECT_EQ(SND_fn_bCompareBytesExcept(a, b, 8, ranges, 2), 1);  // only the count is compared
    EXPECT_EQ(SND_fn_bCompareBytesExcept(a, b, 32, nullptr, 0), 0);
}

}  // namespace
