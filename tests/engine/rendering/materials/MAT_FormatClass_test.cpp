// The format-class questions of the material layer, over every class number
// and past the last one.
#include <gtest/gtest.h>

#include "engine/rendering/materials/detail/MAT_FormatClass.h"

TEST(MAT_FormatClass, BlockIndexedAndDXTClasses) {
    for (uint32_t c = 0; c <= 50; ++c) {
        const bool blockOrIndexed = (c >= 8 && c <= 13) || c == 39 || c == 40;
        EXPECT_EQ(MAT_fn_bIsBlockOrIndexedClass(c), blockOrIndexed) << c;
        EXPECT_EQ(MAT_fn_bIsDXTClass(c), c >= 8 && c <= 12) << c;
    }
    EXPECT_FALSE(MAT_fn_bIsBlockOrIndexedClass(0xFFFFFFFFu));
    EXPECT_FALSE(MAT_fn_bIsDXTClass(0xFFFFFFFFu));
}
