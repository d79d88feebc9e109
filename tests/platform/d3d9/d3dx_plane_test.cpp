// Planes carried by matrices: the plane as a row vector times the matrix,
// so that the inverse transpose of a transform moves a plane with it.
#include <gtest/gtest.h>

#include "platform/d3d9/detail/d3dx.h"

namespace {

D3DMATRIX planeMatrix(std::initializer_list<float> values) {
    D3DMATRIX m{};
    auto it = values.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = *it++;
    return m;
}

TEST(D3DXPlane, TransformIsTheRowVectorTimesTheMatrix) {
    struct Case {
        const char* what;
        D3DXPLANE plane;
        D3DMATRIX matrix;
        D3DXPLANE expected;
    };
    const Case cases[] = {
        {"identity keeps the plane", {0, 0, 1, -2},
         planeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1, -2}},
        // The inverse transpose of a move by +3 along z: z = 2 becomes z = 5.
        {"inverse transpose of a translation", {0, 0, 1, -2},
         planeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -3, 0, 0, 0, 1}), {0, 0, 1, -5}},
        // Every element counts once, rows by the plane's components.
        {"general matrix", {1, 2, 3, 4},
         planeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), {90, 100, 110, 120}},
    };
    for (const Case& c : cases) {
        D3DXPLANE out{};
        EXPECT_EQ(D3DXPlaneTransform(&out, &c.plane, &c.matrix), &out) << c.what;
        EXPECT_FLOAT_EQ(out.a, c.expected.a) << c.what;
        EXPECT_FLOAT_EQ(out.b, c.expected.b) << c.what;
        EXPECT_FLOAT_EQ(out.c, c.expected.c) << c.what;
        EXPECT_FLOAT_EQ(out.d, c.expected.d) << c.what;
    }
}

TEST(D3DXPlane, TransformInPlace) {
    D3DXPLANE plane{1, 2, 3, 4};
    const D3DMATRIX m = planeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    D3DXPlaneTransform(&plane, &plane, &m);
    EXPECT_FLOAT_EQ(plane.a, 90.0f);
    EXPECT_FLOAT_EQ(plane.d, 120.0f);
}

}  // namespace
