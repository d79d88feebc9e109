// The impact pool: records taken lowest first and given back in index
// order, the 500-mark rule, keys, the owners' chains with their removals,
// the type table's groups, and the pending cuts that go with their mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/materials/MAT.h"
#include "tests/engine/game/impacts/ImpactKit.h"

namespace {

using impactkit::Manager;

struct Owner {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    explicit Owner(uint8_t seen = 255) { v->m_ucSeenCountdown = seen; }
    ~Owner() { GFX_fn_vDestroyVisual(v); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
};

// The keys of an owner's chain, first to last.
std::vector<uint32_t> ChainKeys(const Manager& k, const GFX_st_Visual* v) {
    std::vector<uint32_t> out;
    for (int32_t i = v->m_lImpactChain; i >= 0; i = k.Record(i)->m_lNext) out.push_back(k.Record(i)->m_ulKey);
    return out;
}

TEST(ImpactPool, ANewManagerHoldsFreeRecordsAndKeysStartAtTwo) {
    Manager k;
    EXPECT_EQ(k.m->m_stImpacts.m_ulCount, 10u);
    EXPECT_EQ(k.m->m_stPolygons.m_ulCount, 20u);
    EXPECT_EQ(k.FreeList(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(k.m->m_ulKeyCounter, 1u);
    Owner o;
    const int32_t t = k.Type();
    EXPECT_EQ(k.Record(IMP_fn_lAllocImpact(k.m, o.v, t, true, 0))->m_ulKey, 2u);
    EXPECT_EQ(k.Record(IMP_fn_lAllocImpact(k.m, o.v, t, false, 0))->m_ulKey, 2u) << "no new key: the last one";
    // The counter wraps past 0.
    k.m->m_ulKeyCounter = 0xFFFFFFFFu;
    EXPECT_EQ(k.Record(IMP_fn_lAllocImpact(k.m, o.v, t, true, 0))->m_ulKey, 1u);
    EXPECT_EQ(ChainKeys(k, o.v), (std::vector<uint32_t>{1, 2, 2})) << "new records go to the chain's front";
    EXPECT_EQ(k.m->m_ulLive, 3u);
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stTypes, 0)->m_ulLive, 3u);
    EXPECT_EQ(k.m->m_ulLiveEnd, 3u);
}

TEST(ImpactPool, FreedRecordsReturnInIndexOrderAndAreTakenLowestFirst) {
    Manager k;
    Owner o;
    const int32_t t = k.Type();
    for (int i = 0; i < 12; ++i) IMP_fn_lAllocImpact(k.m, o.v, t, true, 0);
    EXPECT_TRUE(k.FreeList().empty());
    EXPECT_EQ(k.m->m_stImpacts.m_ulCount, 12u) << "appended past the ten made at creation";
    for (int32_t i : {5, 2, 8}) IMP_fn_vRemoveImpact(k.m, i);
    EXPECT_EQ(k.FreeList(), (std::vector<int32_t>{2, 5, 8}));
    EXPECT_EQ(k.Record(5)->m_fLife, -1.0f);
    IMP_fn_vRemoveImpact(k.m, 5);   // a free record: nothing
    EXPECT_EQ(k.m->m_ulLive, 9u);
    for (int32_t expected : {2, 5, 8}) EXPECT_EQ(IMP_fn_lAllocImpact(k.m, o.v, t, true, 0), expected);
    EXPECT_EQ(IMP_fn_lAllocImpact(k.m, o.v, t, true, 0), 12);
    // A removed mark's polygons go in front of the free polygons.
    const int32_t freeBefore = k.m->m_lFreePolygon;
    IMP_fn_pstAllocPolygon(k.m, 12, IMP_k_PolygonQuad);
    IMP_fn_pstAllocPolygon(k.m, 12, IMP_k_PolygonTriangle);
    EXPECT_EQ(k.Record(12)->m_ulVertices, 9u) << "the buffer's vertices of a quad and a triangle";
    const int32_t first = k.Record(12)->m_lFirstPolygon;
    IMP_fn_vRemoveImpact(k.m, 12);
    EXPECT_EQ(k.m->m_lFreePolygon, first);
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stPolygons, uint32_t(first))->m_lNext, freeBefore + 0)
        << "the second polygon of the list: the first taken";
    // The record taken again starts with no polygons and counts only its own.
    EXPECT_EQ(IMP_fn_lAllocImpact(k.m, o.v, t, true, 0), 12);
    EXPECT_EQ(k.Record(12)->m_ulVertices, 0u);
    IMP_fn_pstAllocPolygon(k.m, 12, IMP_k_PolygonTriangle);
    EXPECT_EQ(k.Record(12)->m_ulVertices, 3u);
}

TEST(ImpactPool, The501stMarkRecyclesAnUnseenMarkElseTheLeastLife) {
    Manager k;
    Owner seen(255), unseen(250);
    const int32_t t = k.Type();
    for (uint32_t i = 0; i < IMP_k_MaxLiveImpacts; ++i) {
        const int32_t r = IMP_fn_lAllocImpact(k.m, i == 7 || i == 9 ? unseen.v : seen.v, t, true, 0);
        k.Record(r)->m_fLife = 100.0f - float(i % 50);
    }
    k.Record(7)->m_ucFlags |= IMP_k_ImpactArea;   // area marks are never taken by the first rule
    IMP_fn_vRemoveOldestImpact(k.m);
    EXPECT_EQ(k.Record(9)->m_pstOwner, nullptr);
    EXPECT_NE(k.Record(7)->m_pstOwner, nullptr);
    // Every owner seen this frame: the least life goes, the lowest index of equals.
    unseen.v->m_ucSeenCountdown = 255;
    IMP_fn_vRemoveOldestImpact(k.m);
    EXPECT_EQ(k.Record(49)->m_pstOwner, nullptr);
    EXPECT_NE(k.Record(99)->m_pstOwner, nullptr);
    EXPECT_EQ(k.FreeList(), (std::vector<int32_t>{9, 49}));
}

TEST(ImpactPool, ChainRemovalsTakeOnlyTheirOwnersMarks) {
    struct Case {
        const char* what;
        void (*remove)(GFX_st_Visual*);
        std::vector<uint32_t> left;   // the second owner's keys, first to last
    };
    // The second owner's chain, first to last (key/tag): 20/0, 20/1, 13/1, 12/0, 11/1, 10/0.
    const Case cases[] = {
        {"whole chain", [](GFX_st_Visual* v) { IMP_fn_vRemoveImpactChain(v->m_lImpactChain); }, {}},
        {"of a kind", [](GFX_st_Visual* v) { IMP_fn_vRemoveImpactsOfKind(v->m_lImpactChain, 1); }, {20, 12, 10}},
        {"first with a key", [](GFX_st_Visual* v) { IMP_fn_vRemoveImpactByKey(v->m_lImpactChain, 20); },
         {20, 13, 12, 11, 10}},
        {"key and kind", [](GFX_st_Visual* v) { IMP_fn_vRemoveImpactByKeyAndKind(v->m_lImpactChain, 11, 1); },
         {20, 20, 13, 12, 10}},
        // The first mark with the key has another tag: the search stops there.
        {"key and kind stop at the first key",
         [](GFX_st_Visual* v) { IMP_fn_vRemoveImpactByKeyAndKind(v->m_lImpactChain, 20, 1); },
         {20, 20, 13, 12, 11, 10}},
        {"a negative head", [](GFX_st_Visual*) { IMP_fn_vRemoveImpactChain(-1); }, {20, 20, 13, 12, 11, 10}},
        // Any impact of the chain names it: the head is read again from its owner.
        {"a head deep in the chain",
         [](GFX_st_Visual* v) {
             int32_t last = v->m_lImpactChain;
             while (BAS_fn_pGetElement(&IMP_g_pstManager->m_stImpacts, uint32_t(last))->m_lNext >= 0)
                 last = BAS_fn_pGetElement(&IMP_g_pstManager->m_stImpacts, uint32_t(last))->m_lNext;
             IMP_fn_vRemoveImpactChain(last);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager k;
        Owner first, second;
        const int32_t t = k.Type();
        for (uint32_t i = 0; i < 4; ++i) {
            IMP_fn_lAllocImpact(k.m, first.v, t, true, uint8_t(i & 1));
            k.m->m_ulKeyCounter = 9 + i;
            IMP_fn_lAllocImpact(k.m, second.v, t, true, uint8_t(i & 1));
        }
        k.m->m_ulKeyCounter = 19;
        IMP_fn_lAllocImpact(k.m, second.v, t, true, 1);
        IMP_fn_lAllocImpact(k.m, second.v, t, false, 0);
        c.remove(second.v);
        EXPECT_EQ(ChainKeys(k, second.v), c.left);
        EXPECT_EQ(ChainKeys(k, first.v).size(), 4u) << "the other owner keeps its marks";
        EXPECT_EQ(k.m->m_ulLive, 4u + c.left.size());
    }
    // Without a manager the removals do nothing.
    IMP_fn_vRemoveImpactChain(0);
}

TEST(ImpactPool, RemovingAMarkDropsItsPendingCuts) {
    Manager k;
    Owner o;
    const int32_t t = k.Type();
    const int32_t a = IMP_fn_lAllocImpact(k.m, o.v, t, true, 0);
    const int32_t b = IMP_fn_lAllocImpact(k.m, o.v, t, true, 0);
    for (int32_t i : {a, b, a}) {
        const IMP_st_PendingProjection p{nullptr, uint32_t(i), 0, 0, 0, 3};
        BAS_fn_ulPushValue(&k.m->m_stPending, &p);
    }
    // A deleted object's visual removes its chain: no entry may name its marks.
    IMP_fn_vRemoveImpact(k.m, a);
    ASSERT_EQ(k.m->m_stPending.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stPending, 0)->m_ulImpact, uint32_t(b));
    IMP_fn_vRemoveImpactChain(o.v->m_lImpactChain);
    EXPECT_EQ(k.m->m_stPending.m_ulCount, 0u);
}

TEST(ImpactPool, TypesGroupByTexturesAndEqualRequestsNameOneType) {
    Manager k;
    MAT_cl_Texture* textures[2] = {MAT_fn_pstAllocTexture(), MAT_fn_pstAllocTexture()};
    MAT_st_Material* materials[2];
    for (int i = 0; i < 2; ++i) {
        materials[i] = MAT_fn_pCreateMaterial(1);
        materials[i]->m_uwRefCount = 1;
        MAT_st_Layer* layer = MAT_fn_pstGetLayer(materials[i], 0);
        MAT_fn_vSetTextureStageCount(layer, 1);
        MAT_fn_vSetSlotOverride(&layer->m_pstStages[0].m_stSlot, textures[i]);
    }
    const uint16_t held = textures[0]->m_uwRefCount;
    const int32_t a = IMP_fn_lGetImpactType(k.m, materials[0], 1.0f, 0.0f, 5.0f, 1.0f, 0, 0);
    const int32_t b = IMP_fn_lGetImpactType(k.m, materials[1], 1.0f, 0.0f, 5.0f, 1.0f, 0, 0);
    EXPECT_EQ(IMP_fn_lGetImpactType(k.m, materials[0], 1.0f, 0.0f, 5.0f, 1.0f, 0, 0), a);
    EXPECT_EQ(textures[0]->m_uwRefCount, held + 1) << "the leader holds its textures";
    // Another lifetime: a new type joining the first group, after its last type.
    const int32_t c = IMP_fn_lGetImpactType(k.m, materials[0], 1.0f, 0.0f, 6.0f, 1.0f, 0, 0);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(textures[0]->m_uwRefCount, held + 1) << "a member takes no texture reference";
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stTypes, uint32_t(c))->m_lLeader, a);
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stTypes, uint32_t(c))->m_pstTexture, nullptr);
    EXPECT_NE(IMP_fn_lGetImpactType(k.m, materials[0], 1.0f, 0.0f, 5.0f, 1.0f, 0, 1), a) << "the quarter bit counts";
    std::vector<uint32_t> entries(BAS_fn_pGetData(&k.m->m_stGroupTypes),
                                  BAS_fn_pGetData(&k.m->m_stGroupTypes) + k.m->m_stGroupTypes.m_ulCount);
    EXPECT_EQ(entries, (std::vector<uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(BAS_fn_pGetElement(&k.m->m_stGroups, 1)->m_uwFirst, 3u);
    EXPECT_EQ(b, 1);
    IMP_fn_vClearImpactTypes(k.m);
    EXPECT_EQ(textures[0]->m_uwRefCount, held);
    EXPECT_EQ(IMP_fn_ulGetTypeCount(k.m), 0u);
    for (MAT_st_Material* m : materials) MAT_fn_vReleaseMaterial(m);
}

}  // namespace
