// The occlusion set: the unit box in its two buffers, the query stock taken
// from the end and refilled by 50 when empty, and the indices handed back
// to the driver when the set is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_OcclusionSet.h"
#include "engine/rendering/driver/detail/GDRV_RendererScratch.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

class OcclusionSetTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        std::memset(static_cast<void*>(&m_set), 0, sizeof m_set);
    }
    GDRV_st_OcclusionSet m_set;
};

TEST_F(OcclusionSetTest, TheUnitBoxCoversPlusMinusHalfWithTwelveTriangles) {
    const size_t live = d3d9_testing::LiveObjectCount();
    GDRV_fn_poCreateOcclusionSet(&m_set);
    ASSERT_NE(GDRV_fn_pVertexBuffer(m_set.m_pstBoxVertices), nullptr);
    ASSERT_NE(GDRV_fn_pIndexBuffer(m_set.m_pstBoxIndices), nullptr);
    EXPECT_EQ(m_set.m_pstBoxVertices->m_ulByteSize, 96u);
    EXPECT_EQ(m_set.m_pstBoxVertices->m_ulCreationFlags, 0u) << "static, managed";
    EXPECT_EQ(m_set.m_pstBoxIndices->m_ulCount, 36u);
    EXPECT_EQ(m_set.m_pstBoxVertices->m_uwRefCount, 1);
    EXPECT_EQ(m_set.m_pstBoxIndices->m_uwRefCount, 1);
    void* data = nullptr;
    ASSERT_EQ(GDRV_fn_pVertexBuffer(m_set.m_pstBoxVertices)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const float*>(data);
    float low[3] = {1, 1, 1}, high[3] = {-1, -1, -1};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(std::abs(v[3 * i + a]), 0.5f);
            low[a] = std::min(low[a], v[3 * i + a]);
            high[a] = std::max(high[a], v[3 * i + a]);
        }
    for (int a = 0; a < 3; ++a) EXPECT_EQ(high[a] - low[a], 1.0f);
    EXPECT_EQ(v[3 * 6], 0.5f);   // vertex 6 is (0.5, 0.5, 0.5)
    EXPECT_EQ(v[3 * 6 + 1], 0.5f);
    EXPECT_EQ(v[3 * 6 + 2], 0.5f);
    GDRV_fn_pVertexBuffer(m_set.m_pstBoxVertices)->Unlock();
    ASSERT_EQ(GDRV_fn_pIndexBuffer(m_set.m_pstBoxIndices)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* idx = static_cast<const uint16_t*>(data);
    EXPECT_EQ(std::memcmp(idx, GDRV_k_auwUnitBoxIndices, sizeof GDRV_k_auwUnitBoxIndices), 0);
    // Every triangle is a half of a face: its three corners share one
    // coordinate, and each face's corners are used by exactly two triangles.
    int faceTriangles[6] = {};
    for (int t = 0; t < 12; ++t) {
        const float* c[3] = {v + 3 * idx[3 * t], v + 3 * idx[3 * t + 1], v + 3 * idx[3 * t + 2]};
        int shared = -1;
        for (int a = 0; a < 3; ++a)
            if (c[0][a] == c[1][a] && c[0][a] == c[2][a]) shared = a * 2 + (c[0][a] > 0);
        ASSERT_GE(shared, 0) << "triangle " << t;
        ++faceTriangles[shared];
    }
    for (int f = 0; f < 6; ++f) EXPECT_EQ(faceTriangles[f], 2) << "face " << f;
    GDRV_fn_pIndexBuffer(m_set.m_pstBoxIndices)->Unlock();
    GDRV_fn_vReleaseOcclusionSet(&m_set);
    EXPECT_EQ(m_set.m_pstBoxVertices, nullptr);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
}

TEST_F(OcclusionSetTest, AnEmptySetGetsFiftyBeforeOneIsTakenFromTheEnd) {
    EXPECT_EQ(GDRV_fn_lTakeQueryIndex(), -1) << "no set without a renderer";
    GDRV_fn_poCreateOcclusionSet(&m_set);
    GDRV_g_pstOcclusionSet = &m_set;
    const int32_t index = GDRV_fn_lTakeQueryIndex();
    EXPECT_EQ(BAS_fn_ulGetCount(&m_set.m_stFreeQueries), 49u);
    EXPECT_EQ(uint32_t(index), *BAS_fn_pGetElement(&m_set.m_stFreeQueries, 48) + 1) << "the last of the fifty";
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stOcclusionQueries), 50u);
    // Given back, it is the next one taken, and no query is made for it.
    GDRV_fn_vGiveBackQueryIndex(index);
    EXPECT_EQ(BAS_fn_ulGetCount(&m_set.m_stFreeQueries), 50u);
    EXPECT_EQ(GDRV_fn_lTakeQueryIndex(), index);
    GDRV_fn_vGiveBackQueryIndex(index);
    GDRV_g_pstOcclusionSet = nullptr;
    // Released: every index goes back to the driver, whose next queries reuse them.
    GDRV_fn_vReleaseOcclusionSet(&m_set);
    EXPECT_EQ(m_set.m_stFreeQueries.m_ulCapacity, 0u);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stFreeQueryIndices), 50u);
    GDRV_fn_vAddOcclusionQueries(&m_set, 50);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stOcclusionQueries), 50u) << "no new query made";
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stFreeQueryIndices), 0u);
    GDRV_fn_vReleaseOcclusionSet(&m_set);
}

// A compaction moves the set, its box holders and its array, and the
// scratch block; the set's step run a second time in the same compaction
// changes nothing.
GDRV_st_OcclusionSet* g_pstMovedSet = nullptr;
void occlusion_vRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstMovedSet);
    GDRV_fn_vRelocateOcclusionSet(g_pstMovedSet);
    GDRV_fn_vRelocateOcclusionSet(g_pstMovedSet);
    GDRV_fn_vRelocateRendererScratchA();
}

bool occlusion_bCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    auto* set = static_cast<GDRV_st_OcclusionSet*>(MEM_fn_pvAlloc(sizeof(GDRV_st_OcclusionSet)));
    std::memset(static_cast<void*>(set), 0, sizeof *set);
    // Holders without a device: blocks all the same.
    set->m_pstBoxVertices = GDRV_fn_pstCreateVertexBuffer(96, 0);
    set->m_pstBoxIndices = GDRV_fn_poCreateIndexBuffer(36, 0);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t index = 10 + i;
        BAS_fn_ulPushValue(&set->m_stFreeQueries, &index);
    }
    GDRV_fn_vCreateRendererScratchA();
    static_cast<uint8_t*>(GDRV_g_pvRendererScratchA)[2399] = 0x5A;
    g_pstMovedSet = set;
    const void* oldArray = set->m_stFreeQueries.m_pvData;
    const void* oldScratch = GDRV_g_pvRendererScratchA;
    compactionkit::compactThroughHole(hole, occlusion_vRelocateAll);
    set = g_pstMovedSet;
    KIT_CHECK(set != nullptr && set->m_stFreeQueries.m_pvData != oldArray, "the array moved");
    KIT_CHECK(set->m_pstBoxVertices->m_ulByteSize == 96);
    KIT_CHECK(set->m_pstBoxIndices->m_ulByteSize == 72);
    KIT_CHECK(BAS_fn_ulGetCount(&set->m_stFreeQueries) == 5 && *BAS_fn_pGetElement(&set->m_stFreeQueries, 4) == 14);
    KIT_CHECK(GDRV_g_pvRendererScratchA != oldScratch, "the scratch block moved");
    KIT_CHECK(static_cast<uint8_t*>(GDRV_g_pvRendererScratchA)[2399] == 0x5A);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GDRV_fn_vReleaseVertexBuffer(set->m_pstBoxVertices);
    GDRV_fn_vReleaseIndexBuffer(set->m_pstBoxIndices);
    BAS_fn_vFreeArray(&set->m_stFreeQueries);
    MEM_fn_vFree(set);
    GDRV_fn_vFreeRendererScratchA();
    return compactionkit::checksHeld();
}

TEST(OcclusionSetRelocation, ACompactionMovesTheSetOnceWhateverTheStepsRuns) {
    KIT_EXPECT_PASSES_IN_CHILD(occlusion_bCompactAndCheck);
}

}  // namespace
