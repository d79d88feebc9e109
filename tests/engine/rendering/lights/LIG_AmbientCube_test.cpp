// The ambient light cube: lights added by kind, directions spread over the
// faces, blends, and the one colour packer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_AmbientCube.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"

namespace {

struct AcLight {
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    LIG_st_Light* l = LIG_fn_pstCreateLight();
    AcLight(uint8_t kind, float r, float g, float b) {
        l->m_ucKind = kind;
        l->m_pstMatrix = &matrix;
        l->m_afColor[0] = r;
        l->m_afColor[1] = g;
        l->m_afColor[2] = b;
        l->m_afColor[3] = 1.0f;
    }
    ~AcLight() {
        LIG_fn_vDestroyLight(l);
        LIG_fn_vCloseLightTable();
    }
};

float Sum(const GDRV_st_AmbientCube& c) {
    float s = 0.0f;
    for (const auto& face : c.m_aafColors)
        for (int k = 0; k < 3; ++k) s += face[k];
    return s;
}

TEST(AmbientCube, PointLightsByDistance) {
    AcLight point(LIG_k_KindPoint, 1.0f, 0.5f, 0.25f);
    point.l->m_fNear = 2.0f;
    point.l->m_fFar = 10.0f;
    LIG_fn_vUpdateLight(point.l);
    GDRV_st_AmbientCube cube{};
    // At the cube's own position: the zero direction adds nothing.
    GDRV_fn_vAddLightToCube(&cube, point.l);
    EXPECT_EQ(Sum(cube), 0.0f);
    // Beyond far: nothing.
    cube.m_stPosition = {12.0f, 0.0f, 0.0f};
    GDRV_fn_vAddLightToCube(&cube, point.l);
    EXPECT_EQ(Sum(cube), 0.0f);
    // Inside near: the full colour, on the face turned from the light.
    cube.m_stPosition = {1.0f, 0.0f, 0.0f};
    GDRV_fn_vAddLightToCube(&cube, point.l);
    EXPECT_FLOAT_EQ(cube.m_aafColors[GDRV_k_CubePosX][0], 1.0f);
    EXPECT_FLOAT_EQ(cube.m_aafColors[GDRV_k_CubePosX][2], 0.25f);
    EXPECT_EQ(cube.m_aafColors[GDRV_k_CubePosX][3], 0.0f) << "alpha untouched";
    EXPECT_FLOAT_EQ(Sum(cube), 1.75f);
    // Halfway between near and far: half.
    float colour[4];
    GDRV_fn_vPointLightColor(point.l, 6.0f, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_EQ(colour[3], 1.0f);
    // Kinds 0 and 4 and a null light add nothing.
    AcLight cubeMap(LIG_k_KindCubeMap, 1.0f, 1.0f, 1.0f);
    GDRV_st_AmbientCube other{};
    other.m_stPosition = {1.0f, 0.0f, 0.0f};
    GDRV_fn_vAddLightToCube(&other, cubeMap.l);
    GDRV_fn_vAddLightToCube(&other, nullptr);
    EXPECT_EQ(Sum(other), 0.0f);
}

TEST(AmbientCube, DirectionalAndSpotLights) {
    // Travelling along -Z: (1, 1, 1) on the -Z face only.
    AcLight sun(LIG_k_KindDirectional, 1.0f, 1.0f, 1.0f);
    sun.matrix.Y = {0.0f, 0.0f, -1.0f};
    GDRV_st_AmbientCube cube{};
    GDRV_fn_vAddLightToCube(&cube, sun.l);
    EXPECT_EQ(cube.m_aafColors[GDRV_k_CubeNegZ][1], 1.0f);
    EXPECT_EQ(Sum(cube), 3.0f);
    // (0.6, 0, 0.8) spreads 0.6 to +X and 0.8 to +Z.
    GDRV_st_AmbientCube spread{};
    const MATH_st_Vector d{0.6f, 0.0f, 0.8f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GDRV_fn_vAddDirectedColor(&spread, &d, white);
    EXPECT_FLOAT_EQ(spread.m_aafColors[GDRV_k_CubePosX][0], 0.6f);
    EXPECT_FLOAT_EQ(spread.m_aafColors[GDRV_k_CubePosZ][2], 0.8f);
    EXPECT_FLOAT_EQ(Sum(spread), 4.2f);
    // A spot light lights along its Y axis only, inside its cone.
    AcLight spot(LIG_k_KindSpot, 1.0f, 1.0f, 1.0f);
    spot.l->m_fNear = 5.0f;
    spot.l->m_fFar = 20.0f;
    spot.l->m_fInnerAngle = 0.4f;
    spot.l->m_fOuterAngle = 0.8f;
    LIG_fn_vUpdateLight(spot.l);
    GDRV_st_AmbientCube lit{}, dark{};
    lit.m_stPosition = {0.0f, 3.0f, 0.0f};
    dark.m_stPosition = {3.0f, 0.0f, 0.0f};
    GDRV_fn_vAddLightToCube(&lit, spot.l);
    GDRV_fn_vAddLightToCube(&dark, spot.l);
    EXPECT_FLOAT_EQ(lit.m_aafColors[GDRV_k_CubePosY][0], 1.0f);
    EXPECT_EQ(Sum(dark), 0.0f);
}

TEST(AmbientCube, InitReadBlendAndPack) {
    GDRV_st_AmbientCube a;
    GDRV_fn_vInitAmbientCube(&a, 0x80FF0000u);
    EXPECT_EQ(a.m_aafColors[GDRV_k_CubeNegY][0], 1.0f);
    EXPECT_FLOAT_EQ(a.m_aafColors[GDRV_k_CubePosZ][0], 0.5f);
    EXPECT_FLOAT_EQ(a.m_aafColors[GDRV_k_CubeNegZ][0], 1.3f);
    EXPECT_FLOAT_EQ(a.m_aafColors[GDRV_k_CubeNegZ][3], 128.0f / 255.0f);

    // Read: position then red, green, blue per face; alphas 0; a cut record changes nothing.
    ByteWriter w;
    for (int i = 0; i < 3; ++i) w.f32(float(i + 1));
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 3; ++k) w.f32(float(f) + 0.25f * float(k));
    GDRV_st_AmbientCube read = a;
    ByteReader cut(w.bytes().data(), w.size() - 1);
    GDRV_fn_vReadAmbientCube(&read, cut);
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(read.m_aafColors[0][0], a.m_aafColors[0][0]);
    ByteReader whole(w.bytes().data(), w.size());
    GDRV_fn_vReadAmbientCube(&read, whole);
    EXPECT_EQ(read.m_stPosition.z, 3.0f);
    EXPECT_EQ(read.m_aafColors[5][2], 5.5f);
    EXPECT_EQ(read.m_aafColors[5][3], 0.0f);

    // Blends at a point: the weights of the point against the three positions.
    GDRV_st_AmbientCube c0{}, c1{}, c2{};
    c0.m_stPosition = {0, 0, 0};
    c1.m_stPosition = {4, 0, 0};
    c2.m_stPosition = {0, 4, 0};
    c0.m_aafColors[0][0] = 1.0f;
    c1.m_aafColors[0][0] = 2.0f;
    c2.m_aafColors[0][0] = 3.0f;
    const GDRV_st_AmbientCube* three[3] = {&c0, &c1, &c2};
    const MATH_st_Vector p{1.0f, 2.0f, 0.0f};
    GDRV_st_AmbientCube out;
    GDRV_fn_vBlendCubesAtPoint(&out, three, &p);
    EXPECT_FLOAT_EQ(out.m_aafColors[0][0], 0.25f * 1.0f + 0.25f * 2.0f + 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(out.m_stPosition.y, 2.0f);
    GDRV_fn_vScaleAddCube(&out, &c0, &c1, 0.5f);
    EXPECT_FLOAT_EQ(out.m_aafColors[0][0], 2.0f);
    EXPECT_FLOAT_EQ(out.m_stPosition.x, 2.0f);

    // The packer: 127.5 goes to the even 128.
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(GDRV_fn_ulColorToARGB(colour), 0xFFFF8000u);
    float back[4];
    GDRV_fn_vColorToFloat4(0xFFFF8000u, back);
    EXPECT_EQ(GDRV_fn_ulColorToARGB(back), 0xFFFF8000u);
}

}  // namespace
