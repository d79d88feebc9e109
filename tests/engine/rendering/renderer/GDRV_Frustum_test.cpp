// The view frustum: the planes built from a view-projection matrix, the box
// tests on their edges, the cull flags the renderer's test writes, and the
// SSE tests against a plain reference on random boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

namespace {

// A left-handed perspective looking down +z from the origin: row vectors,
// clip z from 0 at the near distance to 1 at the far one.
MATH_st_Matrix Perspective(float xs, float ys, float zn, float zf) {
    const float q = zf / (zf - zn);
    MATH_st_Matrix m{};
    m.X = {xs, 0.0f, 0.0f};
    m.Y = {0.0f, ys, 0.0f};
    m.Z = {0.0f, 0.0f, q};
    m.Zw = 1.0f;
    m.T = {0.0f, 0.0f, -q * zn};
    return m;
}

float PlaneValue(const float p[4], float x, float y, float z) { return p[0] * x + p[1] * y + p[2] * z + p[3]; }

// The cube |x|, |y|, |z| <= 10 as six exact planes in the frustum's order.
struct CubePlanes {
    alignas(16) float p[6][4] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, -1, 0, 10},
                                 {0, 1, 0, 10},  {0, 0, 1, 10}, {0, 0, -1, 10}};
};

struct VisualBox {
    GEO_st_Box box{};
    GFX_st_Visual visual{};
    VisualBox() { visual.m_pvBoundingVolume = &box; }
    void place(MATH_st_Vector mn, MATH_st_Vector mx) {
        box.stMin = mn;
        box.stMax = mx;
    }
};

// The plain classification, plane by plane, each value summed as the SSE
// form sums it: (a x + b y) + (c z + d).
struct Reference {
    uint32_t result;
    uint16_t flags;
    float distance;
};
Reference Classify(const float (*planes)[4], const GEO_st_Box& b, uint16_t flags, uint32_t count = 6) {
    flags = static_cast<uint16_t>(flags & ~(0x3F | 0x0E00 | 0xE000));
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = planes[i];
        const float nx = p[0] < 0 ? b.stMax.x : b.stMin.x, fx = p[0] < 0 ? b.stMin.x : b.stMax.x;
        const float ny = p[1] < 0 ? b.stMax.y : b.stMin.y, fy = p[1] < 0 ? b.stMin.y : b.stMax.y;
        const float nz = p[2] < 0 ? b.stMax.z : b.stMin.z, fz = p[2] < 0 ? b.stMin.z : b.stMax.z;
        const float nearValue = (p[0] * nx + p[1] * ny) + (p[2] * nz + p[3]);
        const float farValue = (p[0] * fx + p[1] * fy) + (p[2] * fz + p[3]);
        if (!(farValue > 0.0f)) return {0, static_cast<uint16_t>(flags | (i << 9) | 0x2000), std::fabs(farValue)};
        if (nearValue >= 0.0f) flags = static_cast<uint16_t>(flags | (1u << i));
    }
    const uint32_t all = (1u << count) - 1;
    return {(flags & all) == all ? 1u : 2u, static_cast<uint16_t>(flags | (6 << 9)), 0.0f};
}

TEST(Frustum, ANewFrustumHasTheConstructionOrderAndTheIdentity) {
    GDRV_st_Frustum* f = GDRV_fn_pstNewFrustum();
    const uint32_t order[6] = {3, 4, 5, 0, 1, 2};
    EXPECT_EQ(std::memcmp(f->m_aulPlaneOrder, order, sizeof order), 0);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&f->m_stMatrix, &MATH_g_stIdentityMatrix));
    EXPECT_EQ(f->m_pstCameraMatrix, nullptr);
    EXPECT_EQ(f->m_astPlanes[5][3], 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->m_astPlanes) % 16, 0u);
    MEM_fn_vFree(f);
}

TEST(Frustum, ThePlanesOfAPerspectivePointInwardsThroughTheirFaces) {
    GDRV_st_Frustum* f = GDRV_fn_pstNewFrustum();
    MATH_st_Matrix camera = MATH_g_stIdentityMatrix;
    camera.T = {5.0f, 0.0f, 0.0f};   // the translation row does not enter the centre's projection
    f->m_pstCameraMatrix = &camera;
    const MATH_st_Matrix m = Perspective(1.0f, 2.0f, 1.0f, 100.0f);
    GDRV_fn_vSetupViewFrustum(&m, f);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&f->m_stMatrix, &m));
    for (uint32_t i = 0; i < 6; ++i) {
        const float* p = f->m_astPlanes[i];
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f) << i;
        EXPECT_GT(PlaneValue(p, 0.0f, 0.0f, 50.0f), 0.0f) << "a point on the axis is inside plane " << i;
    }
    // Each face: a point just beyond it is outside that plane only.
    struct Face {
        uint32_t plane;
        float x, y, z;
    } faces[] = {{GDRV_k_PlaneRight, 11.0f, 0, 10}, {GDRV_k_PlaneLeft, -11.0f, 0, 10}, {GDRV_k_PlaneTop, 0, 5.5f, 10},
                 {GDRV_k_PlaneBottom, 0, -5.5f, 10}, {GDRV_k_PlaneNear, 0, 0, 0.9f}, {GDRV_k_PlaneFar, 0, 0, 101.0f}};
    for (const Face& face : faces)
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(PlaneValue(f->m_astPlanes[i], face.x, face.y, face.z) < 0.0f, i == face.plane)
                << "plane " << i << " at face " << face.plane;
    EXPECT_NEAR(f->m_astPlanes[GDRV_k_PlaneNear][3], -1.0f, 1e-4f);
    EXPECT_NEAR(f->m_astPlanes[GDRV_k_PlaneFar][3], 100.0f, 1e-2f);
    // The corners' mean lies on the axis, halfway in depth.
    EXPECT_NEAR(f->m_stCentre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(f->m_stCentre.z, 50.5f, 1e-2f);
    EXPECT_NEAR(f->m_stCentreInCamera.z, 50.5f, 1e-2f);
    // Masks from the normals' signs: near (0, 0, 1) and far (0, 0, -1).
    EXPECT_EQ(f->m_auwCornerMasks[GDRV_k_PlaneNear], 3 + 32 + 320);
    EXPECT_EQ(f->m_auwCornerMasks[GDRV_k_PlaneFar], 3 + 32 + 128);
    EXPECT_EQ(f->m_auwCornerMasks[GDRV_k_PlaneRight], 0 + 32 + 320);
    MEM_fn_vFree(f);
}

// A camera placed in the world, plain or mirrored: the render-to-texture
// views look through the reflection of the display camera about their
// plane, a matrix that turns the handedness of space round. Whatever the
// camera, a point the camera sees in front of it must be inside every
// plane, and a point beyond one face outside exactly that plane.
TEST(Frustum, PlanesFaceInwardsForPlainAndMirroredCameras) {
    // Rotation rows I - 2 n n^T and translation -2 d n: the reflection
    // about the plane n . p + d = 0.
    auto reflection = [](MATH_st_Vector n, float d) {
        MATH_st_Matrix r = MATH_g_stIdentityMatrix;
        float* m = MATH_fn_pfMatrix(&r);
        const float nv[3] = {n.x, n.y, n.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[4 * i + j] = (i == j ? 1.0f : 0.0f) - 2.0f * nv[i] * nv[j];
        r.T = {-2.0f * d * n.x, -2.0f * d * n.y, -2.0f * d * n.z};
        return r;
    };
    MATH_st_Matrix placed = MATH_g_stIdentityMatrix;   // looking along +y from (3, -10, 2), z up
    placed.X = {1, 0, 0};
    placed.Y = {0, 0, 1};
    placed.Z = {0, 1, 0};
    placed.T = {3, -10, 2};
    struct Case {
        const char* what;
        MATH_st_Matrix camera;
    } cases[] = {
        {"identity camera", MATH_g_stIdentityMatrix},
        {"placed camera", placed},
        {"mirrored across x = 0", reflection({1, 0, 0}, 0.0f)},
        {"placed camera reflected about the ground z = -1", MATH_g_stIdentityMatrix},
    };
    const MATH_st_Matrix ground = reflection({0, 0, 1}, 1.0f);
    MATH_fn_vMulMatrix(&cases[3].camera, &placed, &ground);
    const MATH_st_Matrix projection = Perspective(1.0f, 2.0f, 1.0f, 100.0f);
    // In the camera's own space: the point in front, then one point beyond each face.
    const MATH_st_Vector inside{0, 0, 50};
    const struct {
        uint32_t plane;
        MATH_st_Vector p;
    } beyond[] = {{GDRV_k_PlaneRight, {11, 0, 10}}, {GDRV_k_PlaneLeft, {-11, 0, 10}}, {GDRV_k_PlaneTop, {0, 5.5f, 10}},
                  {GDRV_k_PlaneBottom, {0, -5.5f, 10}}, {GDRV_k_PlaneNear, {0, 0, 0.9f}}, {GDRV_k_PlaneFar, {0, 0, 101}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GDRV_st_Frustum* f = GDRV_fn_pstNewFrustum();
        MATH_st_Matrix view, vp;
        MATH_fn_vInvertGeneralMatrix(&view, &c.camera);
        MATH_fn_vMulMatrix(&vp, &view, &projection);
        GDRV_fn_vSetupViewFrustum(&vp, f);
        auto world = [&](const MATH_st_Vector& p) {
            MATH_st_Vector out;
            MATH_fn_vTransformPoint(&out, &c.camera, &p);
            return out;
        };
        const MATH_st_Vector in = world(inside);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_GT(PlaneValue(f->m_astPlanes[i], in.x, in.y, in.z), 0.0f) << i;
        for (const auto& b : beyond) {
            const MATH_st_Vector w = world(b.p);
            for (uint32_t i = 0; i < 6; ++i)
                EXPECT_EQ(PlaneValue(f->m_astPlanes[i], w.x, w.y, w.z) < 0.0f, i == b.plane)
                    << "plane " << i << " at face " << b.plane;
        }
        // A small box around the point in front is inside; one beyond the far face is outside.
        const float mn[3] = {in.x - 1, in.y - 1, in.z - 1}, mx[3] = {in.x + 1, in.y + 1, in.z + 1};
        EXPECT_EQ(GDRV_fn_ulTestBoxesInFrustum(mn, mx, f->m_astPlanes), GDRV_k_BoxInside);
        const MATH_st_Vector far = world({0, 0, 150});
        const float fmn[3] = {far.x - 1, far.y - 1, far.z - 1}, fmx[3] = {far.x + 1, far.y + 1, far.z + 1};
        EXPECT_EQ(GDRV_fn_ulTestBoxesInFrustum(fmn, fmx, f->m_astPlanes), GDRV_k_BoxOutside);
        MEM_fn_vFree(f);
    }
}

TEST(Frustum, ABoxOnAPlaneIsOutsideByItsFarCornerAndInsideByItsNearCorner) {
    CubePlanes cube;
    VisualBox v;
    struct Case {
        const char* what;
        MATH_st_Vector mn, mx;
        uint32_t result;
        uint16_t insideBits;
    } cases[] = {
        // The far plane is z <= 10: the box's far corner (its lowest z) at 10.
        {"far value 0 is outside", {0, 0, 10}, {1, 1, 12}, GDRV_k_BoxOutside, 0x1F},
        // The near corner (highest z) exactly on the far plane still counts as inside it.
        {"near value 0 is inside that plane", {0, 0, 5}, {1, 1, 10}, GDRV_k_BoxInside, 0x3F},
        {"across the right plane", {9, 0, 0}, {11, 1, 1}, GDRV_k_BoxCut, 0x3E},
        {"around everything", {-20, -20, -20}, {20, 20, 20}, GDRV_k_BoxCut, 0},
    };
    for (const Case& c : cases) {
        v.place(c.mn, c.mx);
        const float mn[3] = {c.mn.x, c.mn.y, c.mn.z}, mx[3] = {c.mx.x, c.mx.y, c.mx.z};
        EXPECT_EQ(GDRV_fn_bClassifyBoxInFrustum(cube.p, &v.visual), c.result) << c.what;
        EXPECT_EQ(v.visual.m_uwDrawWord & GDRV_k_CullInsideBits, c.insideBits) << c.what;
        EXPECT_EQ(GDRV_fn_ulTestBoxesInFrustum(mn, mx, cube.p), c.result) << c.what;
    }
    // Only the first two planes: a box beyond the far plane is not refused.
    const float mn[3] = {0, 0, 30}, mx[3] = {1, 1, 31};
    EXPECT_EQ(GDRV_fn_ulTestBoxTwoPlanes(mn, mx, cube.p), GDRV_k_BoxInside);
    EXPECT_EQ(GDRV_fn_ulTestBoxesInFrustum(mn, mx, cube.p), GDRV_k_BoxOutside);
}

TEST(Frustum, ANearPlaneRejectionWritesThePlaneTheOutsideBitAndTheDistance) {
    CubePlanes cube;
    VisualBox v;
    // Inside planes 0 to 3, 2.5 below the near plane z >= -10.
    v.place({-1, -1, -15}, {1, 1, -12.5f});
    // Bits 6-8 and 12 stay; 0-5, 9-11 and 13-15 are the test's.
    v.visual.m_uwDrawWord = 0xFFFF;
    EXPECT_EQ(GDRV_fn_bClassifyBoxInFrustum(cube.p, &v.visual), GDRV_k_BoxOutside);
    const uint16_t w = v.visual.m_uwDrawWord;
    EXPECT_EQ((w >> GDRV_k_CullPlaneShift) & 7, GDRV_k_PlaneNear);
    EXPECT_TRUE(w & GDRV_k_CullOutside);
    EXPECT_EQ(w & 0x01C0, 0x01C0) << "bits 6-8 kept";
    EXPECT_EQ(w & 0x1000, 0x1000) << "bit 12 kept";
    EXPECT_EQ(w & 0xC000, 0) << "bits 14 and 15 cleared";
    EXPECT_EQ(w & GDRV_k_CullInsideBits, 0x0F) << "the planes before the near one hold the box";
    EXPECT_FLOAT_EQ(v.visual.m_fOutsideDistance, 2.5f);
    // Brought back inside, the same word loses the outside marks.
    v.place({-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(GDRV_fn_bClassifyBoxInFrustum(cube.p, &v.visual), GDRV_k_BoxInside);
    EXPECT_EQ(v.visual.m_uwDrawWord, 0x01C0 | 0x1000 | (6 << 9) | 0x3F);
    // A visual without a box cannot be culled.
    v.visual.m_pvBoundingVolume = nullptr;
    EXPECT_EQ(GDRV_fn_bClassifyBoxInFrustum(cube.p, &v.visual), GDRV_k_BoxCut);
}

TEST(Frustum, TheSseTestsEqualThePlainReferenceOnRandomBoxes) {
    std::mt19937 rng(104);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    GDRV_st_Frustum* f = GDRV_fn_pstNewFrustum();
    VisualBox v;
    uint32_t seen[3] = {};
    for (uint32_t n = 0; n < 100000; ++n) {
        if (n % 1000 == 0) {
            // A new view now and then: the perspective turned and moved.
            MATH_st_Matrix view = MATH_g_stIdentityMatrix, vp;
            const float a = unit(rng) * 3.14159f;
            view.X = {std::cos(a), 0.0f, -std::sin(a)};
            view.Z = {std::sin(a), 0.0f, std::cos(a)};
            view.T = {unit(rng) * 20.0f, unit(rng) * 20.0f, unit(rng) * 20.0f};
            const MATH_st_Matrix projection = Perspective(1.0f, 1.3f, 0.5f, 60.0f);
            MATH_fn_vMulMatrix(&vp, &view, &projection);
            GDRV_fn_vSetupViewFrustum(&vp, f);
        }
        MATH_st_Vector c{unit(rng) * 80.0f, unit(rng) * 80.0f, unit(rng) * 80.0f};
        MATH_st_Vector h{std::fabs(unit(rng)) * 10.0f, std::fabs(unit(rng)) * 10.0f, std::fabs(unit(rng)) * 10.0f};
        v.place({c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z + h.z});
        const uint16_t before = static_cast<uint16_t>(rng());
        v.visual.m_uwDrawWord = before;
        v.visual.m_fOutsideDistance = -1.0f;
        const Reference r = Classify(f->m_astPlanes, v.box, before);
        const uint32_t got = GDRV_fn_bClassifyBoxInFrustum(f->m_astPlanes, &v.visual);
        ASSERT_EQ(got, r.result) << n;
        ASSERT_EQ(v.visual.m_uwDrawWord, r.flags) << n;
        if (r.result == GDRV_k_BoxOutside) ASSERT_EQ(v.visual.m_fOutsideDistance, r.distance) << n;
        const float mn[3] = {v.box.stMin.x, v.box.stMin.y, v.box.stMin.z};
        const float mx[3] = {v.box.stMax.x, v.box.stMax.y, v.box.stMax.z};
        ASSERT_EQ(GDRV_fn_ulTestBoxesInFrustum(mn, mx, f->m_astPlanes), r.result) << n;
        ASSERT_EQ(GDRV_fn_ulTestBoxTwoPlanes(mn, mx, f->m_astPlanes), Classify(f->m_astPlanes, v.box, 0, 2).result)
            << n;
        ++seen[r.result];
    }
    // Every outcome came up often enough to matter.
    for (uint32_t s : seen) EXPECT_GT(s, 1000u);
    MEM_fn_vFree(f);
}

}  // namespace
