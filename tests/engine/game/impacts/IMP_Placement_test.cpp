// Marks laid on a collision mesh: kept whole inside their triangle, cut at
// the mesh's border (transparent) and at a crease (opaque), walking on over
// a flat seam; sized by distance; thinned and refused when crowded; and the
// hit records and type indices the AI hands over checked before use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/math/MATH.h"
#include "tests/engine/game/impacts/ImpactKit.h"

namespace {

using impactkit::Manager;
using impactkit::Surface;

uint32_t Opacity(const IMP_st_ImpactVertex& v) { return (v.m_ulColor >> 16) & 0xFFu; }

void ExpectAt(const IMP_st_ImpactVertex& v, float x, float y, uint32_t opacity) {
    EXPECT_NEAR(v.m_afPosition[0], x, 1e-5f);
    EXPECT_NEAR(v.m_afPosition[1], y, 1e-5f);
    EXPECT_NEAR(v.m_afPosition[2], 0.0f, 1e-5f);
    EXPECT_EQ(Opacity(v), opacity);
}

class ImpactPlacement : public ::testing::Test {
protected:
    Manager k;
    Surface s;
    int32_t type = k.Type();
    // The mark of the key just made: its first polygon.
    IMP_st_ImpactPolygon* Mark() { return k.FirstPolygon(s.visual->m_lImpactChain); }
};

TEST_F(ImpactPlacement, AMarkWellInsideItsTriangleKeepsItsCorners) {
    const PHY_st_RaycastHit hit = s.Hit(7.0f, 3.0f, 0);
    ASSERT_EQ(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 2u);
    // Facing +z without twist: A = (1, 0, 0), B = A x n = (0, -1, 0).
    const IMP_st_ImpactPolygon* p = Mark();
    ExpectAt(p->m_astVertices[0], 6.0f, 4.0f, 255);
    ExpectAt(p->m_astVertices[1], 8.0f, 4.0f, 255);
    ExpectAt(p->m_astVertices[2], 8.0f, 2.0f, 255);
    ExpectAt(p->m_astVertices[3], 6.0f, 2.0f, 255);
    EXPECT_EQ(p->m_astVertices[1].m_fU, 1.0f);
    EXPECT_EQ(p->m_astVertices[1].m_fV, 1.0f);
    EXPECT_EQ(p->m_astVertices[3].m_fU, 0.0f);
    EXPECT_EQ(p->m_astVertices[0].m_afTangent[1], 1.0f) << "tangent -B";
    EXPECT_EQ(k.m->m_stPending.m_ulCount, 0u);
}

TEST_F(ImpactPlacement, AtTheMeshBorderOutsideCornersLandOnItTransparent) {
    const PHY_st_RaycastHit hit = s.Hit(5.0f, 0.5f, 0);
    ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    const IMP_st_ImpactPolygon* p = Mark();
    ExpectAt(p->m_astVertices[0], 4.0f, 1.5f, 255);
    ExpectAt(p->m_astVertices[1], 6.0f, 1.5f, 255);
    ExpectAt(p->m_astVertices[2], 6.0f, 0.0f, 0);
    ExpectAt(p->m_astVertices[3], 4.0f, 0.0f, 0);
    // Three quarters of the way from the inner corner.
    EXPECT_NEAR(p->m_astVertices[2].m_fU, 0.25f, 1e-6f);
    EXPECT_NEAR(p->m_astVertices[2].m_fV, 1.0f, 1e-6f);
    EXPECT_NEAR(p->m_astVertices[3].m_fU, 0.25f, 1e-6f);
    EXPECT_NEAR(p->m_astVertices[3].m_fV, 0.0f, 1e-6f);
}

TEST_F(ImpactPlacement, ACreaseCutsOpaqueAndAFlatSeamIsWalkedOver) {
    // The wall stands at x = 10: a right angle.
    PHY_st_RaycastHit hit = s.Hit(9.5f, 5.0f, 0);
    ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    const IMP_st_ImpactPolygon* p = Mark();
    ExpectAt(p->m_astVertices[0], 8.5f, 6.0f, 255);
    ExpectAt(p->m_astVertices[1], 10.0f, 6.0f, 255);
    ExpectAt(p->m_astVertices[2], 10.0f, 4.0f, 255);
    ExpectAt(p->m_astVertices[3], 8.5f, 4.0f, 255);
    // Across the diagonal into the coplanar second floor triangle: uncut.
    hit = s.Hit(5.0f, 4.0f, 0);
    ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    p = Mark();
    ExpectAt(p->m_astVertices[0], 4.0f, 5.0f, 255);
    ExpectAt(p->m_astVertices[2], 6.0f, 3.0f, 255);
}

TEST_F(ImpactPlacement, SizeFollowsDistanceAndQuartersPickTheirOrigin) {
    struct Case {
        float distance, size;
    } cases[] = {
        {5.0f, 1.0f}, {10.0f, 1.0f}, {80.0f, 220.0f / 290.0f}, {150.0f, 150.0f / 290.0f}, {200.0f, 150.0f / 290.0f}};
    for (const Case& c : cases) EXPECT_NEAR(IMP_fn_fSizeAtDistance(1.0f, c.distance), c.size, 1e-6f) << c.distance;
    struct Quarter {
        float draw, u, v;
    } quarters[] = {{0.0f, 0.0f, 0.0f},  {0.99f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.5f},
                    {2.99f, 0.0f, 0.5f}, {3.0f, 0.5f, 0.5f},  {3.99f, 0.5f, 0.5f}};
    for (const Quarter& q : quarters) {
        float u = -1.0f, v = -1.0f;
        IMP_fn_vQuarterOrigin(q.draw, &u, &v);
        EXPECT_EQ(u, q.u) << q.draw;
        EXPECT_EQ(v, q.v) << q.draw;
    }
}

TEST_F(ImpactPlacement, MarksCrowdingOneSpotFadeThenAreRefused) {
    const PHY_st_RaycastHit hit = s.Hit(5.0f, 2.0f, 0);
    const uint32_t expected[] = {255, 204, 153, 101, 50, 0};
    for (uint32_t opacity : expected) {
        ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
        for (const IMP_st_ImpactVertex& v : Mark()->m_astVertices) EXPECT_EQ(Opacity(v), opacity);
    }
    const int32_t freeBefore = k.m->m_lFreeImpact;
    EXPECT_EQ(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    EXPECT_EQ(k.m->m_ulLive, 6u);
    EXPECT_EQ(k.m->m_lFreeImpact, freeBefore) << "the refused record went back";
    // Another type is not counted.
    const int32_t other = k.Type(2.0f);
    EXPECT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, other, 0, nullptr), 0u);
}

TEST_F(ImpactPlacement, BadHitsAndTypesLeaveNothingBehind) {
    struct Case {
        const char* what;
        uint8_t element;
        uint32_t triangle;
        int32_t type;
    } cases[] = {
        {"an element beyond the model", 3, 0, 0},
        {"a triangle beyond the mesh", 0, 4, 0},
        {"a type beyond the table", 0, 0, 7},
        {"a negative type", 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHY_st_RaycastHit hit = s.Hit(7.0f, 3.0f, c.triangle);
        hit.m_ucIndex = c.element;
        const uint32_t counter = k.m->m_ulKeyCounter;
        EXPECT_EQ(IMP_fn_ulAddImpactAtHit(k.m, &hit, c.type, 0, nullptr), 0u);
        EXPECT_EQ(k.m->m_ulLive, 0u);
        EXPECT_EQ(s.visual->m_lImpactChain, -1);
        EXPECT_EQ(k.m->m_stPending.m_ulCount, 0u);
        if (c.type >= 0 && c.type < 1) EXPECT_EQ(k.m->m_lFreeImpact, 0);
        (void)counter;
    }
    // An object that takes no marks, and none at all.
    PHY_st_RaycastHit hit = s.Hit(7.0f, 3.0f, 0);
    s.object.m_uwStatus = OBJ_k_St_OutOfBroadPhase;
    EXPECT_EQ(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    hit.m_poObject = nullptr;
    EXPECT_EQ(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
    EXPECT_EQ(IMP_fn_ulAddImpactAtHit(nullptr, &hit, type, 0, nullptr), 0u);
}

TEST_F(ImpactPlacement, AnAreaMarkKeepsEveryFacingTouchingTriangleWhole) {
    static OBJ_cl_GameObject* s_found = nullptr;
    s_found = &s.object;
    const IMP_st_Services saved = IMP_g_stServices;
    IMP_g_stServices.m_pfnQueryObjectsInBox = [](const MATH_st_Vector*, const MATH_st_Vector*,
                                                 OBJ_cl_GameObject** out) { *out = s_found; };
    // From below, along +z: the floor's first triangle faces the direction
    // and holds the mark's square; the second lies beyond it, the wall faces across.
    const MATH_st_Vector point{5.0f, 2.0f, 0.0f}, source{5.0f, 2.0f, -5.0f};
    const uint32_t key = IMP_fn_ulAddProjectedImpact(k.m, &point, &source, type, 0, nullptr);
    EXPECT_NE(key, 0u);
    ASSERT_EQ(k.m->m_ulLive, 1u);
    const int32_t mark = s.visual->m_lImpactChain;
    EXPECT_TRUE(k.Record(mark)->m_ucFlags & IMP_k_ImpactArea);
    const IMP_st_ImpactPolygon* p = k.FirstPolygon(mark);
    EXPECT_EQ(p->m_lShape, IMP_k_PolygonTriangle);
    EXPECT_EQ(p->m_lNext, -1) << "one triangle";
    // Unclipped: the triangle's own corners, coordinates beyond the square.
    ExpectAt(p->m_astVertices[0], 0.0f, 0.0f, 255);
    ExpectAt(p->m_astVertices[1], 10.0f, 0.0f, 255);
    ExpectAt(p->m_astVertices[2], 10.0f, 10.0f, 255);
    EXPECT_NEAR(p->m_astVertices[0].m_fU, -4.5f, 1e-5f);
    EXPECT_NEAR(p->m_astVertices[0].m_fV, 2.5f, 1e-5f);
    EXPECT_NEAR(p->m_astVertices[2].m_fV, -7.5f, 1e-5f);
    // Nothing found around the point: no mark, 0.
    s_found = nullptr;
    EXPECT_EQ(IMP_fn_ulAddProjectedImpact(k.m, &point, &source, type, 0, nullptr), 0u);
    IMP_g_stServices = saved;
}

TEST_F(ImpactPlacement, TheMeshArraysComeInOneQueryAsInFour) {
    const NxTriangleMesh* mesh = PHY_fn_poGetElementMesh(PHY_fn_pstGetCollisionElement(&s.object, 0));
    ASSERT_NE(mesh, nullptr);
    const PHY_st_MeshArrays arrays = PHY_fn_stGetMeshArrays(mesh);
    EXPECT_EQ(arrays.m_pfVertices, PHY_fn_pGetMeshVertices(mesh));
    EXPECT_EQ(arrays.m_ulVertexCount, PHY_fn_ulGetMeshVertexCount(mesh));
    EXPECT_EQ(arrays.m_pulTriangles, PHY_fn_pGetMeshTriangles(mesh));
    EXPECT_EQ(arrays.m_ulTriangleCount, PHY_fn_ulGetMeshTriangleCount(mesh));
    EXPECT_GT(arrays.m_ulTriangleCount, 0u);
    const PHY_st_MeshArrays none = PHY_fn_stGetMeshArrays(nullptr);
    EXPECT_EQ(none.m_pfVertices, nullptr);
    EXPECT_EQ(none.m_pulTriangles, nullptr);
    EXPECT_EQ(none.m_ulVertexCount + none.m_ulTriangleCount, 0u);
}

// The element's mesh in one query gives what the four give, whether the
// list has no edge table, one built over the arrays alone, one built over
// this mesh (whose arrays it then hands out) or one of another mesh.
TEST_F(ImpactPlacement, TheElementMeshInOneQueryAsInFour) {
    const NxTriangleMesh* mesh = s.Mesh();
    const auto expectMeshArrays = [&](const char* table, const PHY_st_MeshEdges* edges) {
        const PHY_st_ElementMesh e = PHY_fn_stGetElementMesh(&s.object, 0);
        EXPECT_EQ(e.m_stArrays.m_pfVertices, PHY_fn_pGetMeshVertices(mesh)) << table;
        EXPECT_EQ(e.m_stArrays.m_ulVertexCount, PHY_fn_ulGetMeshVertexCount(mesh)) << table;
        EXPECT_EQ(e.m_stArrays.m_pulTriangles, PHY_fn_pGetMeshTriangles(mesh)) << table;
        EXPECT_EQ(e.m_stArrays.m_ulTriangleCount, PHY_fn_ulGetMeshTriangleCount(mesh)) << table;
        EXPECT_EQ(e.m_pstEdges, edges) << table;
    };
    expectMeshArrays("none", nullptr);
    PHY_st_MeshEdges* loose =
        PHY_fn_pstBuildMeshEdges(PHY_fn_pGetMeshVertices(mesh), PHY_fn_ulGetMeshVertexCount(mesh),
                                 PHY_fn_pGetMeshTriangles(mesh), PHY_fn_ulGetMeshTriangleCount(mesh));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->m_poMesh, nullptr);
    s.SetEdgeTable(loose);
    expectMeshArrays("over the arrays", loose);
    s.BuildEdgeTable();
    const PHY_st_MeshEdges* own = PHY_fn_stGetElementMesh(&s.object, 0).m_pstEdges;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_poMesh, mesh);
    expectMeshArrays("over this mesh", own);
    Surface other({-1000, -1000, 0, 1000, -1000, 0, 0, 1000, 0}, {0, 1, 2});
    PHY_st_MeshEdges* foreign = PHY_fn_pstBuildMeshEdgesOfMesh(other.Mesh());
    ASSERT_NE(foreign, nullptr);
    s.SetEdgeTable(foreign);
    expectMeshArrays("of another mesh", foreign);
    EXPECT_EQ(PHY_fn_stGetElementMesh(&s.object, 1).m_stArrays.m_pfVertices, nullptr) << "no second element";
    EXPECT_EQ(PHY_fn_pstBuildMeshEdgesOfMesh(nullptr), nullptr);
}

// Without twist the tilt is +0 whatever the draw and whichever zero the
// twist is: the axes of a mark facing straight up or down lie along x.
TEST_F(ImpactPlacement, AxesWithoutTwistTakeNoTilt) {
    const MATH_st_Vector up{0, 0, 1}, down{0, 0, -1};
    const float plus = 0.0f;
    for (const float twist : {0.0f, -0.0f}) {
        for (uint32_t draw = 0; draw < 3; ++draw) {
            MATH_fn_vSeedRandom17(draw == 0 ? 0u : draw == 1 ? MATH_k_Random17Seed : MATH_k_Random17Max);
            MATH_st_Vector A, B;
            IMP_fn_fBuildImpactBasis(&up, twist, nullptr, &A, &B);
            EXPECT_EQ(A.x, 1.0f);
            EXPECT_EQ(std::memcmp(&A.y, &plus, 4), 0) << "twist " << twist << ", draw " << draw;
            EXPECT_EQ(A.z, 0.0f);
            IMP_fn_fBuildImpactBasis(&down, twist, nullptr, &A, &B);
            EXPECT_EQ(A.x, -1.0f);
            EXPECT_EQ(std::memcmp(&A.y, &plus, 4), 0) << "twist " << twist << ", draw " << draw;
        }
    }
}

TEST_F(ImpactPlacement, TheCutSideTests) {
    const MATH_st_Vector a{0, 0, 0}, b{10, 0, 0}, c{5, 5, 0};
    const MATH_st_Vector in{5, 1, 0}, on{5, 0, 0}, out{5, -1, 0};
    EXPECT_TRUE(IMP_fn_bSameSideOfEdge(&in, &a, &b, &c));
    EXPECT_FALSE(IMP_fn_bSameSideOfEdge(&on, &a, &b, &c)) << "strictly";
    EXPECT_FALSE(IMP_fn_bSameSideOfEdge(&out, &a, &b, &c));
    EXPECT_FALSE(IMP_fn_bSameSideOfEdge(&in, &a, &a, &c)) << "a zero-length edge";
    EXPECT_TRUE(IMP_fn_bInsideEdgeByMargin(&in, &a, &b, &c, 0.5f));
    EXPECT_FALSE(IMP_fn_bInsideEdgeByMargin(&in, &a, &b, &c, 1.0f));
    IMP_st_ImpactVertex s0{}, s1{};
    EXPECT_EQ(IMP_fn_fCutAtEdge(&s0, &s1, &a, &a, &c, true, 1.0f), 11.0f) << "never cut along a zero-length edge";
    const float p0[2] = {0, 0}, p1[2] = {1, 1}, p2[2] = {0, 1}, p3[2] = {1, 0}, p4[2] = {2, 2}, p5[2] = {3, 3};
    EXPECT_TRUE(IMP_fn_bSegmentsCross2D(p0, p1, p2, p3));
    EXPECT_FALSE(IMP_fn_bSegmentsCross2D(p0, p2, p4, p5));
    const float inside[2] = {0.25f, 0.5f};
    EXPECT_TRUE(IMP_fn_bPointInTriangle2D(inside, p0, p1, p2));
    EXPECT_FALSE(IMP_fn_bPointInTriangle2D(p3, p0, p1, p2));
}

}  // namespace

namespace {

// Floor triangles that repeat their shared corners under their own indices,
// and a wall on the x = 10 edge: each mark crossing a seam, a crease or the
// border comes out the same whether its walk finds neighbours through the
// cooked list's edge table or by scanning every triangle.
TEST(ImpactEdgeTable, MarksAreTheSameThroughTheTableAsByTheScan) {
    const std::vector<float> points = {0, 0,  0, 10, 0,  0, 10, 10, 0, 0,  0, 0, 10, 10, 0,
                                       0, 10, 0, 10, 10, 0, 10, 0,  0, 10, 0, 5, 10, 10, 5};
    const std::vector<NxU32> triangles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 8, 9};
    const float spots[][3] = {{5.0f, 0.5f, 0}, {9.5f, 5.0f, 0}, {5.0f, 4.0f, 0},
                              {9.5f, 9.5f, 1}, {0.5f, 9.5f, 1}, {5.0f, 5.0f, 0}};
    std::vector<IMP_st_ImpactPolygon> marks[2];
    for (int withTable = 0; withTable < 2; ++withTable) {
        Manager k;
        Surface s(points, triangles);
        if (withTable) s.BuildEdgeTable();
        const int32_t type = k.Type();
        for (const auto& spot : spots) {
            const PHY_st_RaycastHit hit = s.Hit(spot[0], spot[1], uint32_t(spot[2]));
            ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
            marks[withTable].push_back(*k.FirstPolygon(s.visual->m_lImpactChain));
        }
    }
    ASSERT_EQ(marks[0].size(), marks[1].size());
    for (size_t i = 0; i < marks[0].size(); ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
            const IMP_st_ImpactVertex &a = marks[0][i].m_astVertices[c], &b = marks[1][i].m_astVertices[c];
            EXPECT_EQ(std::memcmp(a.m_afPosition, b.m_afPosition, sizeof a.m_afPosition), 0) << "mark " << i;
            EXPECT_EQ(a.m_ulColor, b.m_ulColor) << "mark " << i;
            EXPECT_EQ(a.m_fU, b.m_fU) << "mark " << i;
            EXPECT_EQ(a.m_fV, b.m_fV) << "mark " << i;
        }
    }
    // The seam and the crease were crossed: the marks there are not all opaque squares.
    EXPECT_EQ(Opacity(marks[1][0].m_astVertices[2]), 0u) << "the border cut";
}

}  // namespace

namespace {

// Point marks in their steady state: 64 owners on one large triangle, each
// over five older marks of the type far from the new one, a new mark laid on
// each and taken away again, round after round (the records and polygons
// come back from the free lists in a new order each time). The digest holds
// every key, record field, chain link, polygon, free-list head and
// counter, and the generator's state, as the straightforward adder left them.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    template <typename T>
    void Add(const T& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
};

TEST(ImpactPlacementSteadyState, MarksOverOlderOnesOfManyOwnersKeepEveryByte) {
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    Manager k;
    Surface s({-1000, -1000, 0, 1000, -1000, 0, 0, 1000, 0}, {0, 1, 2});
    const int32_t type = k.Type(1.0f, 10.0f, 1.0f);
    constexpr uint32_t kOwners = 64, kOlder = 5, kRounds = 3;
    std::vector<OBJ_cl_GameObject> owners(kOwners);
    for (OBJ_cl_GameObject& o : owners) {
        std::memcpy(static_cast<void*>(&o), &s.object, sizeof o);
        o.m_pstVisual = GFX_fn_pstCreateVisual();
        o.m_pstVisual->m_pvTransform = s.visual->m_pvTransform;
        o.m_pstVisual->m_ulFlags |= GFX_k_VisualPositionOnly;
        o.m_pstVisual->m_ucSeenCountdown = 255;
        o.m_pstVisual->m_uwFadeProduct = 65025;
    }
    PHY_st_RaycastHit hit = s.Hit(0.0f, 0.0f, 0);
    Fnv d;
    for (OBJ_cl_GameObject& o : owners) {
        hit.m_poObject = &o;
        for (uint32_t i = 0; i < kOlder; ++i) {
            hit.m_stImpact = {float(i) * 30.0f, 0.0f, 0.0f};
            d.Add(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr));
        }
    }
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t i = 0; i < kOwners; ++i) {
            hit.m_poObject = &owners[i];
            hit.m_stImpact = {float(i % 8) * 4.0f, float(i / 8) * 4.0f + 100.0f, 0.0f};
            const uint32_t key = IMP_fn_ulAddImpactAtHit(k.m, &hit, type, uint8_t(i), nullptr);
            EXPECT_NE(key, 0u) << "owner " << i << ", round " << round;
            d.Add(key);
        }
        for (uint32_t i = 0; i < k.m->m_stImpacts.m_ulCount; ++i) {
            const IMP_st_Impact* r = k.Record(int32_t(i));
            d.Add(r->m_ulKey), d.Add(r->m_lType), d.Add(r->m_fLife), d.Add(r->m_lPrev), d.Add(r->m_lNext);
            d.Add(r->m_lFirstPolygon), d.Add(r->m_ucFlags), d.Add(r->m_ucTag), d.Add(r->m_pvShape != nullptr);
            int32_t owner = -1;
            for (uint32_t o = 0; o < kOwners; ++o)
                if (owners[o].m_pstVisual == r->m_pstOwner) owner = int32_t(o);
            d.Add(owner);
            if (r->m_pstOwner) d.Add(*BAS_fn_pGetElement(&k.m->m_stPolygons, uint32_t(r->m_lFirstPolygon)));
        }
        d.Add(k.m->m_lFreeImpact), d.Add(k.m->m_lFreePolygon), d.Add(k.m->m_ulKeyCounter), d.Add(k.m->m_ulLive);
        d.Add(k.m->m_ulLiveEnd), d.Add(k.m->m_stPending.m_ulCount), d.Add(MATH_k_Random17.load());
        for (OBJ_cl_GameObject& o : owners) IMP_fn_vRemoveImpact(k.m, o.m_pstVisual->m_lImpactChain);
    }
    EXPECT_EQ(k.m->m_ulLive, kOwners * kOlder);
    EXPECT_EQ(d.h, 0x2d68ce622f6dad1dull) << std::hex << " 0x" << d.h;
    for (OBJ_cl_GameObject& o : owners) {
        IMP_fn_vRemoveImpactChain(o.m_pstVisual->m_lImpactChain);
        GFX_fn_vDestroyVisual(o.m_pstVisual);
    }
}

}  // namespace

namespace {

// Marks swept across a triangle's edges and corners at many sizes, so the
// test of a square lying well inside its triangle meets every edge on both
// sides of its margin; and marks on a triangle with a zero-length edge. Each
// mark is taken away again after its corners are read. The digest is what
// the straightforward three edge tests gave.
TEST(ImpactPlacementSweep, MarksAcrossTheEdgesKeepEveryByte) {
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    Manager k;
    // The floor's lower triangle (0, 0), (10, 0), (10, 10), a sliver and a
    // triangle whose first two corners coincide.
    Surface s({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 0, 0, 30, 0, 0, 30, 0.001f, 0, 40, 0, 0, 45, 5, 0},
              {0, 1, 2, 3, 4, 5, 6, 6, 7});
    const int32_t type = k.Type(1.0f, 10.0f, 1.0f);
    const int32_t twisted = IMP_fn_lGetImpactType(k.m, nullptr, 0.6f, 0.3f, 10.0f, 1.0f, 0, 1);
    Fnv d;
    uint32_t made = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        const float x = -0.5f + 0.0275f * float(i), y = float(i % 23) * 0.5f - 0.7f;
        const uint32_t triangle = i % 7 == 0 ? 2u : i % 11 == 0 ? 1u : 0u;
        const float base = triangle == 2 ? 40.0f : triangle == 1 ? 20.0f : 0.0f;
        PHY_st_RaycastHit hit = s.Hit(base + x, triangle ? 0.0f : y, triangle, 5.0f + float(i % 29) * 6.0f);
        const uint32_t key = IMP_fn_ulAddImpactAtHit(k.m, &hit, i % 3 ? type : twisted, 0, nullptr);
        d.Add(key);
        if (!key) continue;
        ++made;
        d.Add(*k.FirstPolygon(s.visual->m_lImpactChain));
        IMP_fn_vRemoveImpact(k.m, s.visual->m_lImpactChain);
    }
    EXPECT_GT(made, 300u);
    EXPECT_EQ(d.h, 0x50f3973f91a01f03ull) << std::hex << " 0x" << d.h;
}

}  // namespace
