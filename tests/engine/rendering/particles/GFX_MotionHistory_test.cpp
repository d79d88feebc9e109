// The motion history of a point-following effect component: pushes shift
// the positions and derive the step and the two tangents; the copy and the
// accessors see the same record.
#include <gtest/gtest.h>

#include "engine/rendering/particles/effects/PAR_Effects.h"

namespace {

void ExpectVector(const MATH_st_Vector& v, float x, float y, float z, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(MotionHistory, FourPushesGiveTheStepAndTangents) {
    GFX_st_MotionHistory* h = GFX_fn_pstCreateMotionHistory();
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
        const MATH_st_Vector p{x, 0.0f, 0.0f};
        GFX_fn_vPushMotionPoint(h, &p);
    }
    ExpectVector(h->m_astPositions[0], 3, 0, 0, "newest");
    ExpectVector(h->m_astPositions[3], 0, 0, 0, "oldest");
    ExpectVector(h->m_stStep, 1, 0, 0, "step");
    ExpectVector(h->m_astTangents[0], 0.5f, 0, 0, "tangent 0");
    ExpectVector(h->m_astTangents[1], 2, 0, 0, "tangent 1");

    // A fifth push drops the oldest position.
    const MATH_st_Vector p{3.0f, 4.0f, 0.0f};
    GFX_fn_vPushMotionPoint(h, &p);
    ExpectVector(h->m_astPositions[3], 1, 0, 0, "oldest after a fifth push");
    ExpectVector(h->m_stStep, 0, 4, 0, "step after a fifth push");
    ExpectVector(h->m_astTangents[0], 0.25f, 1, 0, "tangent 0 after a fifth push");

    GFX_st_MotionHistory copy{};
    GFX_fn_vCopyMotionHistory(&copy, h);
    EXPECT_EQ(GFX_fn_pstMotionPoint(&copy, 0)->y, 4.0f);
    EXPECT_EQ(GFX_fn_pstMotionVector(&copy, 0)->y, 4.0f);
    EXPECT_EQ(GFX_fn_pstMotionVector(&copy, 2), &copy.m_astTangents[1]);
    EXPECT_EQ(GFX_fn_pstMotionPoint(&copy, 4), nullptr);
    EXPECT_EQ(GFX_fn_pstMotionVector(&copy, 3), nullptr);
    GFX_fn_vFreeMotionHistory(h);
}

}  // namespace
