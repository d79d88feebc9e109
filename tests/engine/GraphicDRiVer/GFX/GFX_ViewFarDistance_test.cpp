// A view's far distance: the camera's far distance times the view-range
// setting, held under the camera's maximum distance when it has one.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/GFX/GFX_View.h"

namespace {

TEST(GFXViewFarDistance, RangeSettingAndMaximum) {
    struct Case {
        float far, range, maximum, expected;
    };
    const Case cases[] = {
        {100.0f, 1.0f, 0.0f, 100.0f},     // no maximum
        {100.0f, 0.5f, 0.0f, 50.0f},
        {100.0f, 1.0f, 80.0f, 80.0f},     // the maximum holds it
        {100.0f, 0.5f, 80.0f, 50.0f},     // a maximum above it changes nothing
        {100.0f, 1.0f, -5.0f, 100.0f},    // a maximum of 0 or less is none
    };
    const float saved = GFX_g_fViewRangeSetting;
    GFX_st_View* view = GFX_fn_pCreateView();
    for (const Case& c : cases) {
        view->m_stCamera.m_fFar = c.far;
        view->m_stCamera.m_fMaxDistance = c.maximum;
        GFX_g_fViewRangeSetting = c.range;
        EXPECT_EQ(GFX_fn_fGetViewFarDistance(view), c.expected)
            << "far " << c.far << ", range " << c.range << ", maximum " << c.maximum;
    }
    GFX_g_fViewRangeSetting = saved;
    GFX_fn_vDestroyView(view);
}

}  // namespace
