// Fixed outputs of placement and of the vertex pass on many marks at once:
// a full pool of quads and triangles with varied corners, colours, fades,
// owners and local frames, and point marks on a large triangle, on a
// rotated object, crowded, cut at a border and at a crease. The figures are
// digests of every corner, colour and written byte as the straightforward
// form of both paths produced them, so that a faster form that changes a
// single bit fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/game/impacts/detail/IMP_VertexCopy.h"
#include "engine/foundation/math/MATH.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/game/impacts/ImpactKit.h"

namespace {

using impactkit::Manager;
using impactkit::Surface;

struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T> void Add(const T& value) { Add(&value, sizeof value); }
};

// Every live mark in pool order: key, life, flags and its polygons' bytes.
uint64_t MarksDigest(const Manager& k) {
    Digest d;
    for (uint32_t i = 0; i < k.m->m_stImpacts.m_ulCount; ++i) {
        const IMP_st_Impact* r = k.Record(int32_t(i));
        if (!r->m_pstOwner) continue;
        d.Add(i);
        d.Add(r->m_ulKey);
        d.Add(r->m_fLife);
        d.Add(r->m_ucFlags);
        for (int32_t p = r->m_lFirstPolygon; p >= 0;) {
            const IMP_st_ImpactPolygon* polygon = BAS_fn_pGetElement(&k.m->m_stPolygons, uint32_t(p));
            d.Add(polygon->m_astVertices);
            d.Add(polygon->m_lShape);
            p = polygon->m_lNext;
        }
    }
    return d.h;
}

class ImpactOutputs : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        ASSERT_TRUE(create());
        MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    }
    // The bytes the last pass wrote.
    static uint64_t WrittenDigest(IMP_st_ImpactManager* m) {
        auto* vb = static_cast<IDirect3DVertexBuffer9*>(IMP_fn_pstGetDrawBuffer(m)->m_poBuffer);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        Digest d;
        d.Add(data, m->m_ulWritten * sizeof(IMP_st_ImpactVertex));
        vb->Unlock();
        d.Add(m->m_ulWritten);
        d.Add(m->m_fLoad);
        for (uint32_t t = 0; t < m->m_stTypes.m_ulCount; ++t)
            d.Add(BAS_fn_pGetElement(&m->m_stTypes, t)->m_aulVertexCount);
        return d.h;
    }
};

TEST_F(ImpactOutputs, TheVertexPassWritesTheSameBytes) {
    Manager k;
    // Owners: one at a position, one with a rotated and moved matrix (for
    // marks kept in local space), one half faded, one out of sight.
    MATH_st_Vector position{3.0f, -2.0f, 1.5f};
    MATH_st_Matrix turned = MATH_g_stIdentityMatrix;
    turned.X = {0.0f, 1.0f, 0.0f};
    turned.Y = {-0.6f, 0.0f, 0.8f};
    turned.Z = {0.8f, 0.0f, 0.6f};
    turned.T = {10.0f, 20.0f, -5.0f};
    GFX_st_Visual* owners[4];
    for (GFX_st_Visual*& v : owners) {
        v = GFX_fn_pstCreateVisual();
        v->m_ucSeenCountdown = 255;
        v->m_uwFadeProduct = 65025;
        v->m_pvTransform = &position;
        v->m_ulFlags |= GFX_k_VisualPositionOnly;
    }
    owners[1]->m_pvTransform = &turned;
    owners[1]->m_ulFlags &= ~GFX_k_VisualPositionOnly;
    owners[2]->m_uwFadeProduct = 40000;
    owners[3]->m_ucSeenCountdown = 240;
    const int32_t types[3] = {k.Type(1.0f, 10.0f, 1.0f), k.Type(1.0f, 3.0f, 4.0f), k.Type(2.0f, 0.5f, 0.25f)};
    // A full pool: mostly quads, some triangles and some marks of two
    // polygons, so that the budget drops some and later triangles still fit.
    for (uint32_t i = 0; i < IMP_k_MaxLiveImpacts; ++i) {
        GFX_st_Visual* owner = owners[i % 7 == 3 ? 1 : i % 11 == 5 ? 2 : i % 13 == 7 ? 3 : 0];
        const int32_t r = IMP_fn_lAllocImpact(k.m, owner, types[i % 3], true, uint8_t(i));
        if (owner == owners[1]) k.Record(r)->m_ucFlags |= IMP_k_ImpactLocal;
        k.Record(r)->m_fLife -= float(i % 17) * 0.125f;
        const uint32_t polygons = i % 9 == 4 ? 2 : 1;
        for (uint32_t p = 0; p < polygons; ++p) {
            IMP_st_ImpactPolygon* polygon =
                IMP_fn_pstAllocPolygon(k.m, r, i % 5 == 2 ? IMP_k_PolygonTriangle : IMP_k_PolygonQuad);
            for (uint32_t c = 0; c < 4; ++c) {
                IMP_st_ImpactVertex& v = polygon->m_astVertices[c];
                const float f = float(i * 8 + p * 4 + c);
                v = {{f, f * 0.5f, -f}, 0u, 0.25f * float(c), 1.0f - 0.25f * float(c), {0.0f, 1.0f, 0.0f},
                     {1.0f, 0.0f, 0.0f}};
                // Base opacity, second shade and shade vary; a stale alpha
                // byte is overwritten.
                v.m_ulColor = 0xAB000000u | uint32_t((i * 37 + c * 61) & 0xFF) << 16 | (i & 0xFF) << 8 | c;
            }
        }
    }
    IMP_g_pstManager = k.m;
    // The benchmark's step, then two ageing steps (marks die, fade and the
    // load grows), the last reading the other buffer.
    const float steps[3] = {0.0f, 0.75f, 0.2f};
    const uint64_t expected[3][2] = {
        {0x01b3d61f77f93cfcull, 0x9c5768277b265836ull},
        {0xa970019dc23c49cbull, 0x50b01729a19781faull},
        {0xa81d89d6ab0f2e83ull, 0xdcc0407ad12b52a4ull},
    };
    for (uint32_t s = 0; s < 3; ++s) {
        IMP_fn_vBuildImpactVertices(steps[s]);
        EXPECT_EQ(WrittenDigest(k.m), expected[s][0]) << "step " << s << std::hex << " 0x" << WrittenDigest(k.m);
        EXPECT_EQ(MarksDigest(k), expected[s][1]) << "step " << s << std::hex << " 0x" << MarksDigest(k);
    }
    EXPECT_EQ(k.m->m_ulLive, 167u);
    IMP_fn_vRemoveAllImpacts(k.m);
    for (GFX_st_Visual* v : owners) GFX_fn_vDestroyVisual(v);
}

TEST_F(ImpactOutputs, PointMarksKeepTheirCornersAndColours) {
    Manager k;
    // A large triangle carrying many owners' marks, each over older ones
    // (far apart, then at the same spot so that crowding thins and refuses).
    Surface large({-1000, -1000, 0, 1000, -1000, 0, 0, 1000, 0}, {0, 1, 2});
    Surface floor;   // floor and wall: border and crease cuts
    floor.BuildEdgeTable();
    const int32_t plain = k.Type(1.0f, 10.0f, 1.0f);
    const int32_t twisted = IMP_fn_lGetImpactType(k.m, nullptr, 0.75f, 0.4f, 10.0f, 1.0f, 0, 1);
    std::vector<uint32_t> keys;
    PHY_st_RaycastHit hit = large.Hit(0.0f, 0.0f, 0);
    for (uint32_t i = 0; i < 64; ++i) {
        hit.m_fDistance = 4.0f + float(i) * 3.0f;
        hit.m_stImpact = {float(i % 8) * 4.0f + 0.3f, float(i / 8) * 4.0f + 100.0f, 0.0f};
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, i % 4 == 1 ? twisted : plain, uint8_t(i), nullptr));
    }
    // Seven at one spot: five thinned, the seventh refused.
    hit.m_fDistance = 10.0f;
    for (uint32_t i = 0; i < 7; ++i) {
        hit.m_stImpact = {-50.0f + 0.01f * float(i), -40.0f, 0.0f};
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, plain, 0, nullptr));
    }
    // A row whose spacing straddles the crowding distance.
    for (uint32_t i = 0; i < 6; ++i) {
        hit.m_stImpact = {-80.0f, -40.0f + 0.45f * float(i), 0.0f};
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, plain, 0, nullptr));
    }
    // A tilted normal and an up vector.
    const MATH_st_Vector up{0.0f, 0.6f, 0.8f};
    hit.m_stNormal = {0.3f, -0.2f, 0.9f};
    hit.m_stImpact = {12.0f, -30.0f, 0.0f};
    keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, plain, 0, &up));
    keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, twisted, 0, nullptr));
    // The same surface on a rotated, moved object.
    MATH_st_Matrix turned = MATH_g_stIdentityMatrix;
    turned.X = {0.0f, 1.0f, 0.0f};
    turned.Y = {-0.6f, 0.0f, 0.8f};
    turned.Z = {0.8f, 0.0f, 0.6f};
    turned.T = {10.0f, 20.0f, -5.0f};
    large.object.m_ulIdentity |= OBJ_k_Id_Matrix;
    large.object.m_pvTransform = &turned;
    large.visual->m_pvTransform = &turned;
    large.visual->m_ulFlags &= ~GFX_k_VisualPositionOnly;
    hit.m_stNormal = {0.8f, 0.0f, 0.6f};
    for (uint32_t i = 0; i < 4; ++i) {
        hit.m_stImpact = {10.0f + float(i), 20.0f - float(i) * 0.5f, -5.0f};
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &hit, i % 2 ? twisted : plain, 0, nullptr));
    }
    // Cuts: at the floor's border, across the crease under the wall and
    // over the flat seam of the diagonal.
    const float spots[][3] = {{5.0f, 0.5f, 0}, {9.5f, 5.0f, 0}, {5.0f, 4.0f, 0}, {0.4f, 9.3f, 1}, {9.7f, 0.2f, 0}};
    for (const auto& p : spots) {
        const PHY_st_RaycastHit h = floor.Hit(p[0], p[1], uint32_t(p[2]));
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &h, twisted, 0, nullptr));
        keys.push_back(IMP_fn_ulAddImpactAtHit(k.m, &h, plain, 0, nullptr));
    }
    Digest d;
    d.Add(keys.data(), keys.size() * sizeof keys[0]);
    EXPECT_EQ(keys[64 + 6], 0u) << "the seventh mark at one spot is refused";
    EXPECT_EQ(d.h, 0x3f47b7490ec48c85ull) << std::hex << " 0x" << d.h;
    EXPECT_EQ(MarksDigest(k), 0x9f340e67ba70cdfcull) << std::hex << " 0x" << MarksDigest(k);
    large.object.m_pvTransform = nullptr;
    IMP_fn_vRemoveAllImpacts(k.m);
}

// The vector forms of the copies the processor can run, as the pass picks them.
void WriteWith(imp::CopyForm form, IMP_st_ImpactVertex* dst, IMP_st_ImpactVertex* c, bool quad, uint32_t alpha) {
    if (form == imp::CopyForm::Avx512) {
        if (quad) imp::WriteQuadAvx512(dst, c, alpha);
        else imp::WriteTriangleAvx2(dst, c, alpha);
    } else if (form == imp::CopyForm::Avx2) {
        if (quad) imp::WriteQuadAvx2(dst, c, alpha);
        else imp::WriteTriangleAvx2(dst, c, alpha);
    } else {
        if (quad) imp::WriteQuad(dst, c, alpha);
        else imp::WriteTriangle(dst, c, alpha);
    }
}

TEST(ImpactVertexCopy, EveryVectorFormWritesThePlainBytes) {
    // Every base opacity against alphas across the range (257 is the most
    // an owner's opacity word can give), on vertices with no two bytes
    // alike; the output is a whole vertex wider on each side so that a store
    // past either end shows.
    const uint32_t alphas[] = {0, 1, 127, 128, 200, 254, 255, 256, 257};
    for (const imp::CopyForm form : {imp::CopyForm::Sse2, imp::CopyForm::Avx2, imp::CopyForm::Avx512}) {
        if (!imp::Runs(form)) continue;
        for (const uint32_t alpha : alphas) {
            for (uint32_t base = 0; base < 256; base += 5) {
                for (const bool quad : {true, false}) {
                    IMP_st_ImpactVertex corners[4], plainCorners[4], fast[8], plain[8];
                    auto* bytes = reinterpret_cast<uint8_t*>(corners);
                    for (uint32_t i = 0; i < sizeof corners; ++i) bytes[i] = uint8_t(i * 7 + base + alpha);
                    for (uint32_t k = 0; k < 4; ++k)
                        corners[k].m_ulColor = (corners[k].m_ulColor & 0xFF00FFFFu) | ((base + 50 * k) & 0xFFu) << 16;
                    std::memcpy(plainCorners, corners, sizeof corners);
                    std::memset(fast, 0xCD, sizeof fast);
                    std::memset(plain, 0xCD, sizeof plain);
                    WriteWith(form, fast + 1, corners, quad, alpha);
                    imp::SetAlpha(plainCorners, quad, alpha);
                    imp::CopyPolygon(plain + 1, plainCorners, quad);
                    ASSERT_EQ(std::memcmp(fast, plain, sizeof fast), 0)
                        << int(form) << " " << alpha << " " << base << " " << quad;
                    ASSERT_EQ(std::memcmp(corners, plainCorners, sizeof corners), 0)
                        << int(form) << " " << alpha << " " << base;
                }
            }
        }
    }
}

}  // namespace
