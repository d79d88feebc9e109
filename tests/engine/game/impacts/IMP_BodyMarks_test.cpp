// Marks on objects moved by physics: a hit on a body's box stays within the
// box's faces (other shapes leave the square whole), and a mark on the
// collision mesh of such an object, cut later by the "Impact manager" task
// against the triangles near it, ends exactly as the same mark cut at once
// on a static object.
#include <gtest/gtest.h>

#include <vector>

#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/engine/game/impacts/ImpactKit.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

using impactkit::Manager;
using impactkit::Surface;
using physkit::DynObject;

class ImpactOnBodies : public physkit::SceneTest {};

TEST_F(ImpactOnBodies, AMarkOnABoxBodyStaysWithinTheBox) {
    struct Case {
        const char* what;
        uint8_t kind;
        std::vector<float> geometry;
        float reach;   // how far the corners lie from the centre in x and y
    };
    const Case cases[] = {
        {"a box clamps the corners to its faces", COL_k_PrimBox, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
        {"a sphere leaves the square whole", COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager k;
        dynwrite::Config config = dynwrite::freeBody();
        config.parts = {dynwrite::part(0, 0x82, 0)};
        DynObject o({config});   // the body at (0, 0, 2)
        PHY_st_ShapeSet* set = physkit::NewHeldShapeSet(1, physkit::NewPrimitive(c.kind, c.geometry));
        o.UseShapeSet(set);
        physkit::StartDynamics(o);
        ASSERT_NE(o.actor(0), nullptr);
        MATH_st_Vector half;
        EXPECT_EQ(PHY_fn_bGetShapeBoxExtents(o.body(0), &half), c.kind == COL_k_PrimBox);
        GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
        visual->m_ucSeenCountdown = 255;
        o.object.m_ulIdentity |= OBJ_k_Id_Visual;
        o.object.m_pstVisual = visual;

        // Size 2 at distance 10: corners 2 away from the hit on the top face,
        // in the body's frame (a local mark).
        const int32_t type = k.Type(2.0f);
        PHY_st_RaycastHit hit{};
        hit.m_stImpact = {0.0f, 0.0f, 2.5f};
        hit.m_stNormal = {0.0f, 0.0f, 1.0f};
        hit.m_poObject = &o.object;
        hit.m_fDistance = 10.0f;
        hit.m_ucFlags = PHY_k_HitValid | PHY_k_HitPrimitive;
        hit.m_ucPartIndex = 0;
        ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr), 0u);
        const int32_t mark = visual->m_lImpactChain;
        EXPECT_EQ(k.Record(mark)->m_pvShape, o.body(0));
        EXPECT_TRUE(k.Record(mark)->m_ucFlags & IMP_k_ImpactLocal);
        // A = (1, 0, 0), B = (0, -1, 0): corners 0 to 3 at (-, +), (+, +), (+, -), (-, -).
        const float sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
        const IMP_st_ImpactPolygon* p = k.FirstPolygon(mark);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(p->m_astVertices[i].m_afPosition[0], sx[i] * c.reach) << i;
            EXPECT_FLOAT_EQ(p->m_astVertices[i].m_afPosition[1], sy[i] * c.reach) << i;
            EXPECT_FLOAT_EQ(p->m_astVertices[i].m_afPosition[2], 0.5f) << i;
        }
        EXPECT_EQ(k.m->m_stPending.m_ulCount, 0u) << "nothing left to cut";

        IMP_fn_vRemoveImpactChain(visual->m_lImpactChain);
        GFX_fn_vDestroyVisual(visual);
        o.object.m_pstVisual = nullptr;
        PHY_fn_vReleaseShapeSet(set);
    }
}

// The crowding test measures a mark where the box leaves it. A box 6 wide
// in x, size 2 marks (corners 2 from the centre): a first mark at the
// centre, then one hit 2.9 along x. Its square reaches past the face to
// x = 4.9, and clamped to x = 3 its centre moves to x = 1.95, inside the
// crowding distance of 2 from the first mark's centre: the second mark
// fades (opacity 204) as a mark near one other does. Measured from the hit,
// 2.9 away, it would not.
TEST_F(ImpactOnBodies, TheCrowdingTestMeasuresTheMarkAsTheBoxClampsIt) {
    Manager k;
    dynwrite::Config config = dynwrite::freeBody();
    config.parts = {dynwrite::part(0, 0x82, 0)};
    DynObject o({config});   // the body at (0, 0, 2)
    PHY_st_ShapeSet* set =
        physkit::NewHeldShapeSet(1, physkit::NewPrimitive(COL_k_PrimBox, {-3.0f, -10.0f, -0.5f, 3.0f, 10.0f, 0.5f}));
    o.UseShapeSet(set);
    physkit::StartDynamics(o);
    ASSERT_NE(o.actor(0), nullptr);
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    visual->m_ucSeenCountdown = 255;
    o.object.m_ulIdentity |= OBJ_k_Id_Visual;
    o.object.m_pstVisual = visual;

    const int32_t type = k.Type(2.0f);
    const auto add = [&](float x) {
        PHY_st_RaycastHit hit{};
        hit.m_stImpact = {x, 0.0f, 2.5f};
        hit.m_stNormal = {0.0f, 0.0f, 1.0f};
        hit.m_poObject = &o.object;
        hit.m_fDistance = 10.0f;
        hit.m_ucFlags = PHY_k_HitValid | PHY_k_HitPrimitive;
        hit.m_ucPartIndex = 0;
        return IMP_fn_ulAddImpactAtHit(k.m, &hit, type, 0, nullptr);
    };
    const auto opacity = [&](int corner) {
        return (k.FirstPolygon(visual->m_lImpactChain)->m_astVertices[corner].m_ulColor >> 16) & 0xFFu;
    };
    ASSERT_NE(add(0.0f), 0u);
    EXPECT_EQ(opacity(0), 255u) << "alone";
    ASSERT_NE(add(2.9f), 0u);
    const IMP_st_ImpactPolygon* p = k.FirstPolygon(visual->m_lImpactChain);
    EXPECT_FLOAT_EQ(p->m_astVertices[1].m_afPosition[0], 3.0f) << "clamped to the face";
    EXPECT_FLOAT_EQ(p->m_astVertices[0].m_afPosition[0], 0.9f);
    for (int corner = 0; corner < 4; ++corner) EXPECT_EQ(opacity(corner), 204u) << corner;

    IMP_fn_vRemoveImpactChain(visual->m_lImpactChain);
    GFX_fn_vDestroyVisual(visual);
    o.object.m_pstVisual = nullptr;
    PHY_fn_vReleaseShapeSet(set);
}

TEST(ImpactClamp, EveryCornerCoordinateIsClampedAlone) {
    IMP_st_ImpactPolygon p{};
    const float in[4][3] = {{-3, 0.25f, 9}, {3, -3, -9}, {0.1f, 0.2f, 0.3f}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) p.m_astVertices[i].m_afPosition[a] = in[i][a];
    p.m_astVertices[2].m_fU = 0.75f;
    const MATH_st_Vector lo{-1, -2, -0.5f}, hi{1, 2, 0.5f};
    IMP_fn_vClampPolygonToBox(&p, &lo, &hi);
    const float out[4][3] = {{-1, 0.25f, 0.5f}, {1, -2, -0.5f}, {0.1f, 0.2f, 0.3f}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) EXPECT_EQ(p.m_astVertices[i].m_afPosition[a], out[i][a]) << i << "." << a;
    EXPECT_EQ(p.m_astVertices[2].m_fU, 0.75f) << "only positions change";
}

// The deferred cut: the floor-and-wall surface carries a body (at the
// origin, so its frame is the world's); its marks wait for the task.
TEST_F(ImpactOnBodies, TheDeferredCutEndsAsTheImmediateCut) {
    struct Case {
        const char* what;
        float x, y;
    };
    const Case cases[] = {
        {"over the mesh border", 5.0f, 0.5f},
        {"over the crease at the wall", 9.5f, 5.0f},
        {"over the flat seam", 5.0f, 4.0f},
        {"in both border corners", 9.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager k;
        const int32_t type = k.Type();
        Surface still;
        const PHY_st_RaycastHit stillHit = still.Hit(c.x, c.y, 0);
        ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &stillHit, type, 0, nullptr), 0u);
        ASSERT_EQ(k.m->m_stPending.m_ulCount, 0u);
        const IMP_st_ImpactPolygon want = *k.FirstPolygon(still.visual->m_lImpactChain);

        Surface moved;
        DynObject o({dynwrite::freeBody()}, 0.0f);
        physkit::StartDynamics(o);
        ASSERT_NE(o.body(0), nullptr);
        moved.object.m_ulIdentity |= OBJ_k_Id_Dynamics;
        moved.object.m_pstDynamics = o.dynamics;
        const PHY_st_RaycastHit movedHit = moved.Hit(c.x, c.y, 0);
        ASSERT_NE(IMP_fn_ulAddImpactAtHit(k.m, &movedHit, type, 0, nullptr), 0u);
        const int32_t mark = moved.visual->m_lImpactChain;
        ASSERT_EQ(k.m->m_stPending.m_ulCount, 1u) << "the cut waits for the task";
        IMP_fn_vUpdate();
        EXPECT_EQ(k.m->m_stPending.m_ulCount, 0u);
        const IMP_st_ImpactPolygon* got = k.FirstPolygon(mark);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const IMP_st_ImpactVertex &g = got->m_astVertices[i], &w = want.m_astVertices[i];
            for (int a = 0; a < 3; ++a) EXPECT_EQ(g.m_afPosition[a], w.m_afPosition[a]) << a;
            EXPECT_EQ(g.m_fU, w.m_fU);
            EXPECT_EQ(g.m_fV, w.m_fV);
            EXPECT_EQ(g.m_ulColor, w.m_ulColor);
            for (int a = 0; a < 3; ++a) EXPECT_EQ(g.m_afTangent[a], w.m_afTangent[a]) << a;
        }
        IMP_fn_vRemoveImpactChain(mark);
        moved.object.m_pstDynamics = nullptr;
        moved.object.m_ulIdentity &= ~OBJ_k_Id_Dynamics;
    }
}

}  // namespace
