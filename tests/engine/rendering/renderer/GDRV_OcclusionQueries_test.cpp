// Occlusion queries: answers of 4 and 5 pixels and a device error, taken in
// by the list draws of the same view and by the slot collection (which stops
// at an answer still to come and keeps the rest), the first frame of a view
// drawing everything, box queries never made from inside the box, the reset
// of all 16 slot lists, slot 15 keeping no result, and the purge.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_PassLists.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/renderer/RendererKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

using d3d9_testing::DwordAnswer;
using d3d9_testing::PendingAnswer;
const d3d9_testing::QueryAnswer kDeviceError{D3DERR_DEVICELOST, {}};

class OcclusionTest : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        context->m_ulFlags &= ~GDRV_C_RendererNoOcclusion;
        context->m_ulViewRenderFlags = GDRV_k_ViewRenderOcclusion;
        context->m_ucSlotIndex = 3;
    }
    void TearDown() override {
        for (BAS_st_Array<void*>& list : context->m_astPassLists) list.m_ulCount = 0;
        GDRV_fn_vResetSlotObjectLists();
        RendererTest::TearDown();
    }
    static IDirect3DQuery9* query(int32_t index) {
        return *BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, uint32_t(index));
    }
    // A query of the renderer's set that gives these answers.
    static int32_t scriptedQuery(const std::vector<d3d9_testing::QueryAnswer>& answers) {
        const int32_t index = GDRV_fn_lTakeQueryIndex();
        d3d9_testing::ScriptQuery(query(index), answers);
        return index;
    }
    // Every query the set holds answers "not yet" as many times as asked.
    static void everyQueryWaits(uint32_t times) {
        const BAS_st_Array<uint32_t>& free = GDRV_g_pstOcclusionSet->m_stFreeQueries;
        for (uint32_t i = 0; i < free.m_ulCount; ++i)
            d3d9_testing::ScriptQuery(query(int32_t(*BAS_fn_pGetElement(&free, i))),
                                      std::vector<d3d9_testing::QueryAnswer>(times, PendingAnswer()));
    }
    void inList(uint32_t list, GFX_st_Visual* v) {
        void* item = v;
        BAS_fn_ulPushValue(&context->m_astPassLists[list], &item);
    }
    OBJ_cl_GameObject* object(GFX_st_Visual* v) {
        objects.push_back(std::make_unique<OBJ_cl_GameObject>());
        OBJ_cl_GameObject* o = objects.back().get();
        o->m_ulIdentity = OBJ_k_Id_Visual;
        o->m_pstVisual = v;
        v->m_poGameObject = o;
        return o;
    }
    GDRV_st_SlotList& slotList(uint32_t slot) { return context->m_astSlotLists[slot]; }
    uint32_t freeQueries() const { return GDRV_g_pstOcclusionSet->m_stFreeQueries.m_ulCount; }

    std::vector<std::unique_ptr<OBJ_cl_GameObject>> objects;
};

// A list draw goes by the answer when it is in: fewer than 5 pixels hides
// (not drawn), 5 shows, a device error shows. While it is not in, an opaque
// visual is drawn and a transparent one keeps its last collected answer for
// the slot; slot 15 keeps none.
TEST_F(OcclusionTest, ListDrawsTakeTheAnswersAlreadyIn) {
    struct Case {
        const char* what;
        d3d9_testing::QueryAnswer answer;
        uint32_t list;
        uint8_t slot;
        bool hiddenInSlot;
        int32_t last;
        bool stillPending;
    };
    const Case cases[] = {
        {"4 pixels: hidden", DwordAnswer(4), GDRV_k_ListOpaqueRigid, 3, false, 0, false},
        {"5 pixels: visible", DwordAnswer(5), GDRV_k_ListOpaqueRigid, 3, false, 5, false},
        {"a device error: visible", kDeviceError, GDRV_k_ListOpaqueSkinned, 3, false, -1, false},
        {"4 pixels, transparent", DwordAnswer(4), GDRV_k_ListTransparentRigid, 3, false, 0, false},
        {"waiting, opaque: drawn", PendingAnswer(), GDRV_k_ListOpaqueRigid, 3, true, -1, true},
        {"waiting, transparent hidden in the slot", PendingAnswer(), GDRV_k_ListTransparentRigid, 3, true, 0, true},
        {"waiting, transparent seen in the slot", PendingAnswer(), GDRV_k_ListTransparentSkinned, 3, false, -1, true},
        {"waiting, transparent without a slot", PendingAnswer(), GDRV_k_ListTransparentRigid, 15, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Visual* v = visual(c.list == GDRV_k_ListOpaqueRigid || c.list == GDRV_k_ListOpaqueSkinned ? 65025 : 100);
        v->m_ulOcclusionWord = GDRV_k_OcclusionPending | (c.hiddenInSlot ? (1u << 3) : 0u);
        v->m_lQueryIndex = scriptedQuery({c.answer});
        v->m_ucVisible = 0;
        context->m_ucSlotIndex = c.slot;
        inList(c.list, v);
        GDRV_fn_vDrawPassList(context, c.list);
        EXPECT_EQ(v->m_lLastQueryResult, c.last);
        EXPECT_EQ((v->m_ulOcclusionWord & GDRV_k_OcclusionPending) != 0, c.stillPending);
        EXPECT_EQ(v->m_ucVisible, c.last == 0 || (c.stillPending && c.last == -1) ? 0 : 0xFF);
        context->m_astPassLists[c.list].m_ulCount = 0;
        GDRV_fn_vGiveBackQueryIndex(v->m_lQueryIndex);
    }
}

// Without occlusion (depth-only drawing) nothing is read: every visual counts
// as seen and is drawn.
TEST_F(OcclusionTest, WithoutOcclusionEveryVisualIsSeen) {
    GFX_st_Visual* v = visual();
    v->m_ulOcclusionWord = GDRV_k_OcclusionPending;
    v->m_lQueryIndex = scriptedQuery({DwordAnswer(0)});
    inList(GDRV_k_ListOpaqueRigid, v);
    GDRV_g_bDepthOnly = 1;
    GDRV_fn_vDrawPassList(context, GDRV_k_ListOpaqueRigid);
    EXPECT_EQ(v->m_lLastQueryResult, -1);
    EXPECT_EQ(v->m_ucVisible, 0xFF);
    EXPECT_NE(v->m_ulOcclusionWord & GDRV_k_OcclusionPending, 0u) << "the answer is left for the collection";
    GDRV_fn_vGiveBackQueryIndex(v->m_lQueryIndex);
}

// The collection takes answers in order and stops at the first still to
// come, keeping it and the entries behind it for a later call; answered
// queries go back to the set.
TEST_F(OcclusionTest, TheCollectionStopsAtAnAnswerStillToComeAndKeepsTheRest) {
    struct Entry {
        const char* what;
        std::vector<d3d9_testing::QueryAnswer> answers;   // empty: no query
        uint32_t wordBefore;
    };
    const std::vector<Entry> entries = {
        {"5 pixels: seen again", {DwordAnswer(5)}, 1u << 3},
        {"4 pixels: hidden", {DwordAnswer(4)}, 0},
        {"device error: seen", {kDeviceError}, 1u << 3},
        {"not yet, then 4 pixels", {PendingAnswer(), DwordAnswer(4)}, 0},
        {"no query: seen", {}, 1u << 3},
    };
    std::vector<GFX_st_Visual*> vs;
    for (const Entry& e : entries) {
        GFX_st_Visual* v = visual();
        v->m_ulOcclusionWord = e.wordBefore;
        v->m_lQueryIndex = e.answers.empty() ? -1 : scriptedQuery(e.answers);
        GDRV_fn_vPushSlotEntry(&slotList(3), object(v), v->m_lQueryIndex);
        vs.push_back(v);
    }
    GDRV_g_aulSlotReappearCount[3] = 0;
    const uint32_t freeBefore = freeQueries();

    ASSERT_EQ(GDRV_fn_ulCollectSlotQueryResults(false), 3u);
    EXPECT_EQ(vs[0]->m_ulOcclusionWord, 0u);
    EXPECT_EQ(vs[0]->m_ucVisible, 0xFF);
    EXPECT_EQ(vs[0]->m_lQueryIndex, -1);
    EXPECT_EQ(vs[1]->m_ulOcclusionWord, 1u << 3);
    EXPECT_EQ(vs[1]->m_ucVisible, 0);
    EXPECT_EQ(vs[2]->m_ulOcclusionWord, 0u);
    EXPECT_EQ(vs[2]->m_ucVisible, 0xFF);
    EXPECT_EQ(vs[3]->m_lQueryIndex, *BAS_fn_pGetElement(&slotList(3).m_stQueryIndices, 3)) << "still in flight";
    EXPECT_EQ(vs[4]->m_ulOcclusionWord, 1u << 3) << "behind the waiting entry: not yet handled";
    EXPECT_EQ(GDRV_g_aulSlotReappearCount[3], 4u) << "two hidden objects were found visible again";
    EXPECT_EQ(freeQueries(), freeBefore + 3);
    EXPECT_EQ(slotList(3).m_stObjects.m_ulCount, 5u) << "the caller drops the handled entries";

    GDRV_fn_vDropLeadingEntries(&slotList(3), 3);
    ASSERT_EQ(GDRV_fn_ulCollectSlotQueryResults(false), 2u);
    EXPECT_EQ(vs[3]->m_ulOcclusionWord, 1u << 3);
    EXPECT_EQ(vs[4]->m_ulOcclusionWord, 0u);
    EXPECT_EQ(vs[4]->m_ucVisible, 0xFF);
    EXPECT_EQ(freeQueries(), freeBefore + 4);
    GDRV_fn_vDropLeadingEntries(&slotList(3), 2);
    GDRV_g_aulSlotReappearCount[3] = 0;
}

// The first frame of a view has no answers yet: every visual is queried and
// every one is drawn.
TEST_F(OcclusionTest, TheFirstFrameDrawsEveryVisual) {
    GFX_st_Visual* rigid = visual(65025, 4.0f, false, true);
    GFX_st_Visual* skinned = visual(65025, 4.0f, true, true);
    GFX_st_Visual* transparent = visual(100, 9.0f, false, true);
    GFX_st_Visual* transparentSkinned = visual(100, 9.0f, true, true);
    const std::vector<GFX_st_Visual*> all = {rigid, skinned, transparent, transparentSkinned};
    for (GFX_st_Visual* v : all) v->m_ulOcclusionWord = GDRV_k_OcclusionPending;
    gather({rigid, skinned, transparent, transparentSkinned});
    everyQueryWaits(4);
    const uint32_t issued = GDRV_g_stViewPassCounts.m_ulOcclusionQueries;
    GDRV_fn_vRenderView(GDRV_k_ViewRenderOcclusion | GDRV_k_ViewRenderDepth, 0);
    EXPECT_EQ(GDRV_g_stViewPassCounts.m_ulOcclusionQueries, issued + 4);
    ASSERT_EQ(slotList(3).m_stQueryIndices.m_ulCount, 4u);
    for (GFX_st_Visual* v : all) {
        EXPECT_EQ(v->m_lLastQueryResult, -1) << "drawn";
        EXPECT_GE(v->m_lQueryIndex, 0) << "queried";
        EXPECT_NE(v->m_ulOcclusionWord & GDRV_k_OcclusionPending, 0u) << "its answer is still wanted";
    }
}

// A camera within 0.1 (squared) of a box would see the box clipped away: a
// transparent rigid visual is queried with its geometry instead, the others
// are not queried at all.
TEST_F(OcclusionTest, ACameraInsideTheBoxIsNeverBoxQueried) {
    struct Case {
        const char* what;
        uint32_t list;
        float distance;
        uint8_t renderByte;
        bool boxDrawn;
        bool queried;
    };
    const Case cases[] = {
        {"transparent rigid at 0.1: its geometry", GDRV_k_ListTransparentRigid, 0.1f, 0, false, true},
        {"transparent rigid beyond 0.1: its box", GDRV_k_ListTransparentRigid, 0.11f, 0, true, true},
        {"transparent skinned at 0.1: not queried", GDRV_k_ListTransparentSkinned, 0.1f, 0, false, false},
        {"transparent skinned beyond: its box", GDRV_k_ListTransparentSkinned, 0.11f, 0, true, true},
        {"box only at 0.1: not queried", GDRV_k_ListBoxOnly, 0.1f, 0, false, false},
        {"box only, opted out: not queried", GDRV_k_ListBoxOnly, 50.0f, GDRV_k_OcclusionOptOut & 0x04, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Visual* v = visual(100, c.distance, c.list == GDRV_k_ListTransparentSkinned, true);
        v->m_ulOcclusionWord = GDRV_k_OcclusionPending | (1u << 3);
        v->m_ucRenderByte = c.renderByte;
        inList(c.list, v);
        device()->BeginScene();
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vIssueOcclusionQueries(context);
        device()->EndScene();
        size_t boxes = 0;
        for (const d3d9_testing::DrawRecord& d : d3d9_testing::Draws(device()))
            if (d.primitiveCount == 12) ++boxes;
        EXPECT_EQ(boxes, c.boxDrawn ? 1u : 0u);
        ASSERT_EQ(slotList(3).m_stQueryIndices.m_ulCount, 1u);
        const int32_t recorded = *BAS_fn_pGetElement(&slotList(3).m_stQueryIndices, 0);
        EXPECT_EQ(recorded >= 0, c.queried);
        if (!c.queried) {
            EXPECT_EQ(v->m_ulOcclusionWord, 0u) << "marked visible in the slot";
            EXPECT_EQ(v->m_lQueryIndex, -1);
        }
        context->m_astPassLists[c.list].m_ulCount = 0;
        GDRV_fn_vResetSlotObjectList(context, 3);
    }
}

// The opaque skinned list is queried with geometry up to the first visual
// beyond (246.74008 / fov^2)^2, with boxes from there on; that limit is
// looked at only every count / 16 + 1 entries. A field of view of pi / 2
// puts it at 10000.
TEST_F(OcclusionTest, NearSkinnedVisualsAreQueriedWithGeometryAndFarOnesWithBoxes) {
    view->m_pstCamera->m_fFieldOfView = 1.5707964f;
    struct Case {
        const char* what;
        std::vector<uint32_t> far;   // the entries beyond the limit
        uint32_t count;
        size_t boxes;
    };
    const Case cases[] = {
        {"4 entries, every one looked at: the third is far", {2}, 4, 2},
        {"17 entries, every second looked at: the far second one is missed", {1}, 17, 0},
        {"17 entries: the far third one splits", {1, 2}, 17, 15},
        {"all near", {}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < c.count; ++i) {
            const bool far = std::find(c.far.begin(), c.far.end(), i) != c.far.end();
            GFX_st_Visual* v = visual(65025, far ? 10001.0f : 9999.0f, true, true);
            v->m_ulOcclusionWord = GDRV_k_OcclusionPending;
            inList(GDRV_k_ListOpaqueSkinned, v);
        }
        device()->BeginScene();
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vIssueOcclusionQueries(context);
        device()->EndScene();
        size_t boxes = 0;
        for (const d3d9_testing::DrawRecord& d : d3d9_testing::Draws(device()))
            if (d.primitiveCount == 12) ++boxes;
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(slotList(3).m_stQueryIndices.m_ulCount, c.count) << "every one is queried";
        context->m_astPassLists[GDRV_k_ListOpaqueSkinned].m_ulCount = 0;
        GDRV_fn_vResetSlotObjectList(context, 3);
    }
}

// A world change resets every slot list: each object's visual forgets its
// result in that slot (slot 15 has none) and counts as seen, and every query
// goes back to the set.
TEST_F(OcclusionTest, AResetEmptiesAll16ListsAndGivesBackEveryQuery) {
    servicekit::Scoped<GDRV_st_SlotServices> services(GDRV_g_stSlotServices, GDRV_k_stDefaultSlotServices, {&GDRV_fn_vReleaseSlotObject});
    std::vector<GFX_st_Visual*> vs;
    const uint32_t freeBefore = freeQueries();
    for (uint32_t slot = 0; slot < GDRV_C_SlotListCount; ++slot) {
        GFX_st_Visual* v = visual();
        v->m_ulOcclusionWord = 0x7FFF;
        v->m_lQueryIndex = GDRV_fn_lTakeQueryIndex();
        GDRV_fn_vPushSlotEntry(&slotList(slot), object(v), v->m_lQueryIndex);
        GDRV_fn_vPushSlotEntry(&slotList(slot), nullptr, GDRV_fn_lTakeQueryIndex());
        GDRV_fn_vPushSlotEntry(&slotList(slot), object(visual()), -1);
        vs.push_back(v);
    }
    ASSERT_EQ(freeQueries(), freeBefore - 32);
    GDRV_fn_vResetSlotObjectLists();
    EXPECT_EQ(freeQueries(), freeBefore);
    for (uint32_t slot = 0; slot < GDRV_C_SlotListCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(slotList(slot).m_stObjects.m_ulCount, 0u);
        EXPECT_EQ(slotList(slot).m_stQueryIndices.m_ulCount, 0u);
        EXPECT_EQ(vs[slot]->m_ulOcclusionWord, slot < 15 ? 0x7FFFu & ~(1u << slot) : 0x7FFFu);
        EXPECT_EQ(vs[slot]->m_ucVisible, 0xFF);
        EXPECT_EQ(vs[slot]->m_lQueryIndex, -1);
    }
}

// Slot 15 is "no slot": its answers, marks and resets never set or clear a
// slot bit.
TEST_F(OcclusionTest, SlotFifteenNeverSetsOrClearsBits) {
    context->m_ucSlotIndex = 15;
    GFX_st_Visual* hidden = visual();
    GFX_st_Visual* seen = visual();
    hidden->m_ulOcclusionWord = 0;
    seen->m_ulOcclusionWord = 0x7FFF;
    GDRV_fn_vPushSlotEntry(&slotList(15), object(hidden), scriptedQuery({DwordAnswer(0)}));
    GDRV_fn_vPushSlotEntry(&slotList(15), object(seen), scriptedQuery({DwordAnswer(500)}));
    GDRV_fn_vPushSlotEntry(&slotList(15), object(seen), -1);
    ASSERT_EQ(GDRV_fn_ulCollectSlotQueryResults(false), 3u);
    EXPECT_EQ(hidden->m_ulOcclusionWord, 0u);
    EXPECT_EQ(seen->m_ulOcclusionWord, 0x7FFFu);
    GDRV_fn_vMarkVisualVisibleInSlot(context, seen);
    EXPECT_EQ(seen->m_ulOcclusionWord, 0x7FFFu);
    GDRV_fn_vReleaseSlotObject(objects[1].get(), 15);
    EXPECT_EQ(seen->m_ulOcclusionWord, 0x7FFFu);
    GDRV_fn_vDropLeadingEntries(&slotList(15), 3);
}

// The purge nulls the objects being removed (their flag byte's bit 3 or 4)
// in every list and clears the counters of slots 0 to 14.
TEST_F(OcclusionTest, ThePurgeForgetsObjectsBeingRemoved) {
    OBJ_cl_GameObject* kept = object(visual());
    OBJ_cl_GameObject* requested = object(visual());
    OBJ_cl_GameObject* deferred = object(visual());
    requested->m_ucRuntimeFlags = 0x08;
    deferred->m_ucRuntimeFlags = 0x10;
    for (uint32_t slot : {0u, 7u, 15u})
        for (OBJ_cl_GameObject* o : {kept, requested, deferred}) GDRV_fn_vPushSlotEntry(&slotList(slot), o, -1);
    for (uint32_t& count : GDRV_g_aulSlotReappearCount) count = 6;
    GDRV_fn_vPurgeSlotObjects();
    for (uint32_t slot : {0u, 7u, 15u}) {
        SCOPED_TRACE(slot);
        ASSERT_EQ(slotList(slot).m_stObjects.m_ulCount, 3u);
        EXPECT_EQ(*BAS_fn_pGetElement(&slotList(slot).m_stObjects, 0), kept);
        EXPECT_EQ(*BAS_fn_pGetElement(&slotList(slot).m_stObjects, 1), nullptr);
        EXPECT_EQ(*BAS_fn_pGetElement(&slotList(slot).m_stObjects, 2), nullptr);
    }
    for (uint32_t slot = 0; slot < 15; ++slot) EXPECT_EQ(GDRV_g_aulSlotReappearCount[slot], 0u) << slot;
    EXPECT_EQ(GDRV_g_aulSlotReappearCount[15], 6u);
    GDRV_g_aulSlotReappearCount[15] = 0;
}

}  // namespace
