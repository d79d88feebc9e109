// The sample bigfile's font loads with its material and measures through the
// material's texture.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "tests/engine/rendering/fonts/TextKit.h"
#include "tools/sample/SampleData.h"

namespace {

using textkit::TextTest;

TEST_F(TextTest, TheSampleFontMeasuresThroughItsTexture) {
    open(sample::entries());
    auto* font = static_cast<GDRV_st_Font*>(load(sample::kFontKey, LOA_k_AddReference));
    ASSERT_NE(font, nullptr);
    fonts.push_back(font);
    ASSERT_NE(font->m_pstMaterial, nullptr);
    const MAT_cl_Texture* texture = GDRV_fn_pstFontTexture(font);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_uwWidth, 64);
    GDRV_fn_vSetDefaultFontKey(sample::kFontKey);
    EXPECT_EQ(GDRV_fn_pstGetFont(3), font);
    // Cells of 1/16 by 1/6 of a 64 x 64 texture.
    EXPECT_NEAR(GDRV_fn_fAutoTextWidth("Kolm"), 4 * 64.0f / 16 / 640, 1e-6);
    EXPECT_NEAR(GDRV_fn_fFontLineHeight(), 64.0f / 6 / 480, 1e-6);
}

}  // namespace
