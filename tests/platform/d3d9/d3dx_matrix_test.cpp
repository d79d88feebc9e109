// The perspective projection helper: near maps to depth 0, far to 1, x and
// y follow the field of view and the aspect.
#include <gtest/gtest.h>

#include "platform/d3d9/detail/d3dx.h"

namespace {

// A point at the near plane lands on depth 0 and one at the far plane on
// depth 1 after the divide by w; x and y follow the field of view and aspect.
TEST(D3DXMatrix, PerspectiveFovLHMapsNearToZeroAndFarToOne) {
    D3DMATRIX m;
    const float fov = 1.5707964f;   // 90 degrees: cot(45) = 1
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, fov, 2.0f, 1.0f, 101.0f), &m);
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][3], 0.0f);
    auto depthAt = [&](float z) { return (z * m.m[2][2] + m.m[3][2]) / (z * m.m[2][3]); };
    EXPECT_NEAR(depthAt(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depthAt(101.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[0][1] + m.m[0][2] + m.m[0][3] + m.m[1][0] + m.m[1][2] + m.m[1][3] + m.m[3][0] + m.m[3][1], 0.0f);
}

}  // namespace
