// The world side of vegetation: the two frame tasks' work on the world's
// merged set, an object leaving the world leaving every vegetation list, and
// the merged set going with its world.
#include <gtest/gtest.h>

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_Vegetation.h"
#include "tests/engine/game/world/HostKit.h"
#include "tests/kit/WorldKit.h"

namespace {

// A set of one default field with one layer that takes every channel,
// merged into the world; the set itself is released (the world keeps the field).
VGT_st_Field* vegetation_pstMergeOneField(WOR_cl_World* w) {
    // The field starts with one reference, owned by the temporary set. Merging adds the world's
    // reference and releasing the set drops the first, so the count ends at 1. The returned
    // pointer is borrowed and is valid only while the world's merged set lives.
    VGT_st_Field* f = VGT_fn_pstNewField();
    VGT_st_Layer* layer = VGT_fn_pstNewLayer(0);
    layer->m_uwChannelMask = 0xFFFF;
    BAS_fn_ulPushValue(&f->m_stLayers, &layer);
    VGT_st_FieldSet* set = VGT_fn_pstNewFieldSet(0, 1);
    f->m_uwReferenceCount = 1;
    BAS_fn_ulPushValue(&set->m_stFields, &f);
    VGT_fn_vMergeFieldSet(w, set);
    VGT_fn_vReleaseFieldSet(set);
    return f;
}

TEST(WorldVegetation, TasksRunOnTheMergedSetAndAWorldWithoutOneIsLeftAlone) {
    worldkit::World world;
    WOR_fn_vVegetationPreUpdate(world.w);
    WOR_fn_vVegetationVertexUpdate(world.w);
    // A null world must be accepted too, not just a world without a merged set.
    WOR_fn_vVegetationPreUpdate(nullptr);
    EXPECT_EQ(world.w->m_pstVegetationSet, nullptr);

    VGT_st_Field* f = vegetation_pstMergeOneField(world.w);
    EXPECT_EQ(f->m_uwReferenceCount, 1) << "held by the merged set alone";
    // The two tasks work as a pair: the pre-update raises both marks and the vertex update clears
    // them, so the checks between the calls depend on this order.
    WOR_fn_vVegetationPreUpdate(world.w);
    EXPECT_EQ(f->m_ucBoundsChanged, 1);
    EXPECT_EQ(f->m_pstGraphicObject->m_ucUpdate, 1);
    WOR_fn_vVegetationVertexUpdate(world.w);
    EXPECT_EQ(f->m_ucBoundsChanged, 0);
    EXPECT_EQ(f->m_pstGraphicObject->m_ucUpdate, 0);
    // The merged set held the last reference, so f must not be used after this.
    WOR_fn_vReleaseVegetation(world.w);
    EXPECT_EQ(world.w->m_pstVegetationSet, nullptr);
}

TEST(WorldVegetation, AnObjectLeavingTheWorldLeavesEveryVegetationList) {
    worldkit::World world;
    VGT_st_Field* f = vegetation_pstMergeOneField(world.w);
    OBJ_cl_GameObject* stays = world.Make(1.0f);
    OBJ_cl_GameObject* leaves = world.Make(2.0f);
    // Both objects go into all three kinds of list, so each list has one entry to lose and one to
    // keep.
    for (OBJ_cl_GameObject* o : {stays, leaves}) {
        WOR_fn_vAddGameObject(world.w, o, WOR_k_SlotActive, 0);
        BAS_fn_ulPushValue(&f->m_stCandidates, &o);
        BAS_fn_ulPushValue(&(*BAS_fn_pGetElement(&f->m_stLayers, 0))->m_stInteractors, &o);
        // Both entries carry the same value, 1.0, so only the object pointer tells them apart when
        // one is removed.
        VGT_st_SortedInteractor e{1.0f, o};
        BAS_fn_ulPushValue(&f->m_stSorted, &e);
    }
    WOR_fn_vRemoveGameObject(leaves, world.w);
    // The count is asserted before element 0 is read, so a list emptied by mistake ends the test
    // here.
    ASSERT_EQ(f->m_stCandidates.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&f->m_stCandidates, 0), stays);
    ASSERT_EQ(f->m_stSorted.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&f->m_stSorted, 0)->poObject, stays);
    EXPECT_EQ((*BAS_fn_pGetElement(&f->m_stLayers, 0))->m_stInteractors.m_ulCount, 1u);
    WOR_fn_vReleaseVegetation(world.w);
}

using WorldVegetationRelease = hostkit::Worlds;

TEST_F(WorldVegetationRelease, TheMergedSetGoesWithItsWorld) {
    // The live counters are global, so the test compares against their values at the start rather
    // than against zero.
    const uint32_t fields = VGT_g_ulLiveFields, sets = VGT_g_ulLiveSets, graphics = GRO_g_ulLiveGraphicObjects;
    WOR_cl_World* w = SubWorld(0x200);
    // The result is dropped on purpose, as the field dies with the world below.
    vegetation_pstMergeOneField(w);
    EXPECT_EQ(VGT_g_ulLiveFields, fields + 1);
    // No separate vegetation release comes first: releasing the world alone has to bring all three
    // counters back.
    WOR_fn_vReleaseWorldAtOnce(w, 0);
    EXPECT_EQ(VGT_g_ulLiveFields, fields);
    EXPECT_EQ(VGT_g_ulLiveSets, sets);
    EXPECT_EQ(GRO_g_ulLiveGraphicObjects, graphics);
}

}  // namespace
