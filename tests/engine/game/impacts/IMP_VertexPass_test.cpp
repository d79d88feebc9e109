// The vertex pass over the marks, on the in-memory device: ageing and its
// edge at life 0, the vertex budget, the frozen byte, the owner's seen
// counter and opacity, the load measure, group order in the buffer, and a
// mark whose type left the table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/game/impacts/ImpactKit.h"

namespace {

using impactkit::Manager;

class ImpactVertexPass : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        ASSERT_TRUE(create());
        k = std::make_unique<Manager>();
        owner = GFX_fn_pstCreateVisual();
        owner->m_ucSeenCountdown = 255;
        owner->m_uwFadeProduct = 65025;
    }
    void TearDown() override {
        k.reset();
        GFX_fn_vDestroyVisual(owner);
        driverkit::DriverTest::TearDown();
    }
    // A live mark of the type with one polygon of the shape, base opacity 255.
    int32_t Mark(int32_t type, int32_t shape = IMP_k_PolygonQuad, float life = -2.0f) {
        const int32_t i = IMP_fn_lAllocImpact(k->m, owner, type, true, 0);
        IMP_st_ImpactPolygon* p = IMP_fn_pstAllocPolygon(k->m, i, shape);
        std::memset(p->m_astVertices, 0, sizeof p->m_astVertices);
        for (uint32_t c = 0; c < 4; ++c) {
            p->m_astVertices[c].m_ulColor = 0x00FF0000u | c;
            p->m_astVertices[c].m_afPosition[0] = float(i);
        }
        if (life != -2.0f) k->Record(i)->m_fLife = life;
        return i;
    }
    // The buffer the pass just wrote.
    std::vector<IMP_st_ImpactVertex> Written() {
        auto* vb = static_cast<IDirect3DVertexBuffer9*>(IMP_fn_pstGetDrawBuffer(k->m)->m_poBuffer);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        std::vector<IMP_st_ImpactVertex> out(k->m->m_ulWritten);
        std::memcpy(out.data(), data, out.size() * sizeof(IMP_st_ImpactVertex));
        vb->Unlock();
        return out;
    }
    std::unique_ptr<Manager> k;
    GFX_st_Visual* owner = nullptr;
};

TEST_F(ImpactVertexPass, AgeingWritesQuadsAsTwoTrianglesAndKeepsLifeZero) {
    const int32_t type = k->Type(1.0f, 10.0f, 1.0f);
    const int32_t quad = Mark(type);
    const int32_t zero = Mark(type, IMP_k_PolygonTriangle, 0.0f);
    IMP_fn_vBuildImpactVertices(0.0f);   // dt 0: nothing ages, vertices are still written
    EXPECT_EQ(k->Record(quad)->m_fLife, 10.0f);
    EXPECT_NE(k->Record(zero)->m_pstOwner, nullptr) << "life exactly 0 survives";
    ASSERT_EQ(k->m->m_ulWritten, 9u);
    EXPECT_EQ(IMP_fn_ulGetTypeTriangleCount(k->m, uint32_t(type)), 3u);
    const std::vector<IMP_st_ImpactVertex> v = Written();
    // In pool order: the quad as (0, 1, 3) and (1, 2, 3), fully opaque:
    // (255 x 255) >> 8 = 254; then the triangle, whose life 0 fades it out.
    const uint32_t order[6] = {0, 1, 3, 1, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].m_ulColor & 0xFFu, order[i]);
        EXPECT_EQ(v[i].m_ulColor >> 24, 254u);
    }
    EXPECT_EQ(v[6].m_ulColor >> 24, 0u);
    EXPECT_EQ(v[7].m_ulColor, v[6].m_ulColor) << "a triangle's corners share corner 0's colour";
    EXPECT_EQ(v[8].m_ulColor, v[6].m_ulColor);
    IMP_fn_vBuildImpactVertices(0.1f);
    EXPECT_EQ(k->Record(zero)->m_pstOwner, nullptr);
    EXPECT_NEAR(k->Record(quad)->m_fLife, 9.9f, 1e-5f);
}

TEST_F(ImpactVertexPass, TheBudgetSkipsWhatDoesNotFit) {
    // Marks before the probes write `before` vertices; the pass writes in
    // pool order, so the probes come last. Nothing ever reaches the
    // buffer's last slot.
    // Two probes, a quad then a triangle: at 1992 + 6 = 1998 the quad fits
    // and the triangle (2001) does not; at 1995 the quad (2001) is dropped
    // and the triangle (1998) still fits; at 1998 neither fits.
    // A mark of a triangle and a quad (9 vertices, the triangle first in its
    // list), then a triangle: the mark whole, or its triangle alone with the
    // quad dropped, or nothing of it once not even a triangle fits.
    struct Case {
        bool twoPolygonMark;
        uint32_t before;   // vertices written by earlier marks
        uint32_t written;  // after the probes
        bool markTriangleAtBefore;
    } cases[] = {{false, 1992, 1998, false}, {false, 1995, 1998, false}, {false, 1998, 1998, false},
                 {true, 1986, 1998, true},   {true, 1992, 1998, true},    {true, 1995, 1998, true},
                 {true, 1998, 1998, false}};
    for (const Case& c : cases) {
        Manager fresh;
        IMP_st_ImpactManager* saved = IMP_g_pstManager;
        IMP_g_pstManager = fresh.m;
        const int32_t t = fresh.Type();
        const auto add = [&](int32_t mark, int32_t shape) { return IMP_fn_pstAllocPolygon(fresh.m, mark, shape); };
        const auto mark = [&] { return IMP_fn_lAllocImpact(fresh.m, owner, t, true, 0); };
        // c.before / 6 quads, then 2 triangles if needed to reach c.before.
        uint32_t n = 0;
        for (; n + 6 <= c.before; n += 6) add(mark(), IMP_k_PolygonQuad);
        for (; n < c.before; n += 3) add(mark(), IMP_k_PolygonTriangle);
        if (c.twoPolygonMark) {
            const int32_t both = mark();
            add(both, IMP_k_PolygonQuad);
            add(both, IMP_k_PolygonTriangle)->m_astVertices[0].m_afPosition[0] = 77.0f;
        } else {
            add(mark(), IMP_k_PolygonQuad);
        }
        add(mark(), IMP_k_PolygonTriangle);
        IMP_fn_vBuildImpactVertices(0.0f);
        EXPECT_EQ(fresh.m->m_ulWritten, c.written) << c.before;
        auto* vb = static_cast<IDirect3DVertexBuffer9*>(IMP_fn_pstGetDrawBuffer(fresh.m)->m_poBuffer);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const float x = static_cast<const IMP_st_ImpactVertex*>(data)[c.before].m_afPosition[0];
        vb->Unlock();
        EXPECT_EQ(x == 77.0f, c.markTriangleAtBefore) << c.before;
        IMP_g_pstManager = saved;
    }
}

TEST_F(ImpactVertexPass, FrozenKeepsBothBuffersAndUnseenOwnersWriteNothing) {
    const int32_t type = k->Type();
    Mark(type);
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_EQ(k->m->m_ulBuffer, 1u);
    IMP_fn_vSetFrozen(k->m, 1);
    IMP_fn_vBuildImpactVertices(0.1f);
    EXPECT_EQ(k->m->m_ulBuffer, 1u) << "no swap: the draw keeps the last written buffer";
    EXPECT_EQ(IMP_fn_ulGetTypeTriangleCount(k->m, uint32_t(type)), 2u);
    IMP_fn_vSetFrozen(k->m, 0);
    struct Case {
        uint8_t seen;
        uint16_t opacity;
        uint32_t written, alpha;
    } cases[] = {{255, 65025, 6, 254}, {255, 32512, 6, 126}, {251, 65025, 6, 254}, {250, 65025, 0, 0}};
    for (const Case& c : cases) {
        owner->m_ucSeenCountdown = c.seen;
        owner->m_uwFadeProduct = c.opacity;
        IMP_fn_vBuildImpactVertices(0.0f);
        ASSERT_EQ(k->m->m_ulWritten, c.written) << int(c.seen);
        if (c.written) EXPECT_EQ(Written()[0].m_ulColor >> 24, c.alpha) << c.opacity;
    }
}

TEST_F(ImpactVertexPass, TheLoadFollowsLiveMarksAndGroupsLieInBufferOrder) {
    const int32_t first = k->Type(1.0f);
    for (int i = 0; i < 400; ++i) IMP_fn_lAllocImpact(k->m, owner, first, true, 0);   // nothing to write
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_NEAR(k->m->m_fLoad, 0.1f, 1e-6f);
    IMP_fn_vRemoveAllImpacts(k->m);
    // Two groups (each its own textures) written one after the other.
    MAT_st_Material* material = nullptr;
    (void)material;
    const int32_t a = k->Type(2.0f), b = k->Type(3.0f);
    Mark(b);
    Mark(a, IMP_k_PolygonTriangle);
    IMP_fn_vBuildImpactVertices(0.0f);
    // One group (no textures): the types' vertices are counted on the leader.
    EXPECT_EQ(IMP_fn_ulGetTypeTriangleCount(k->m, uint32_t(first)), 3u);
    EXPECT_EQ(IMP_fn_ulGetTypeTriangleCount(k->m, uint32_t(a)), 0u);
    // A mark whose type left the table is removed, not read past it.
    const int32_t stale = Mark(b);
    k->Record(stale)->m_lType = 40;
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_EQ(k->Record(stale)->m_pstOwner, nullptr);
    EXPECT_EQ(k->m->m_ulLive, 2u);
}

TEST_F(ImpactVertexPass, DeviceLossReleasesTheBuffersAndTheResetMakesThemAgain) {
    const int32_t type = k->Type();
    Mark(type);
    IMP_fn_vOnDeviceLost(k->m, nullptr);
    EXPECT_EQ(k->m->m_astVertexBuffers[0].m_poBuffer, nullptr);
    const float life = k->Record(0)->m_fLife;
    IMP_fn_vBuildImpactVertices(0.5f);
    EXPECT_EQ(k->Record(0)->m_fLife, life) << "without a buffer the pass does nothing";
    IMP_fn_vOnDeviceReset(k->m, nullptr);
    ASSERT_NE(k->m->m_astVertexBuffers[1].m_poBuffer, nullptr);
    IMP_fn_vBuildImpactVertices(0.5f);
    EXPECT_EQ(k->m->m_ulWritten, 6u);
}

}  // namespace
