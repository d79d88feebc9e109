// The world's merged set and the per-frame selection: the cells around the
// camera, detail levels, interactors, the vertex switch, and a compaction.
#include <algorithm>
#include <set>

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "tests/engine/rendering/vegetation/VegetationKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

using vegkit::VegetationTest;

// A loaded set holding the fields, merged into the world and attached.
VGT_st_FieldSet* update_pstMergeFields(WOR_cl_World* world, std::vector<VGT_st_Field*> fields) {
    VGT_st_FieldSet* set = VGT_fn_pstNewFieldSet(0, 1);
    set->m_uwReferenceCount = 1;
    for (VGT_st_Field* f : fields) {
        // The set gets a reference of its own to each field, so the caller still has to release
        // both the returned set and its fields.
        ++f->m_uwReferenceCount;
        BAS_fn_ulPushValue(&set->m_stFields, &f);
    }
    // The merge comes first because it gives the world its merged set; that set, not the loaded
    // one, is then attached.
    VGT_fn_vMergeFieldSet(world, set);
    VGT_fn_vAttachFieldSet(world->m_pstVegetationSet);
    return set;
}

// What the two frame tasks run on a world: every field of its merged set.
void update_vPreUpdateWorld(WOR_cl_World* world) {
    // The set is tested in the loop condition, so a world without a merged set runs no field.
    for (uint32_t i = 0; world->m_pstVegetationSet && i < world->m_pstVegetationSet->m_stFields.m_ulCount; ++i)
        VGT_fn_vPreUpdateField(world, *BAS_fn_pGetElement(&world->m_pstVegetationSet->m_stFields, i));
}
// Meant to run after update_vPreUpdateWorld, whose bounds and band lists it hands to the graphic
// objects; it needs the world only to find the fields.
void update_vVertexUpdateWorld(WOR_cl_World* world) {
    for (uint32_t i = 0; world->m_pstVegetationSet && i < world->m_pstVegetationSet->m_stFields.m_ulCount; ++i)
        VGT_fn_vUpdateFieldVertices(*BAS_fn_pGetElement(&world->m_pstVegetationSet->m_stFields, i));
}

// Gives the cells the last pre-update registered for drawing as column and row pairs; being a set,
// it hides their order and any repeats.
std::set<std::pair<uint32_t, uint32_t>> update_registeredCells(const VGT_st_Field* f) {
    std::set<std::pair<uint32_t, uint32_t>> places;
    const GRO_st_VegetationObject* g = f->m_pstGraphicObject;
    for (uint32_t i = 0; i < g->m_stCells.m_ulCount; ++i) {
        const auto* c = static_cast<const VGT_st_Cell*>(*BAS_fn_pGetElement(&g->m_stCells, i));
        places.insert({c->m_ulColumn, c->m_ulRow});
    }
    return places;
}

// A camera beside or far from the field sees the border cells of its range
// nearest to it, or none when the range misses the grid.
TEST_F(VegetationTest, CameraOutsideTheFieldSeesTheNearestBorderCells) {
    struct Case {
        float x, y;
        int32_t column, row;               // the camera's cell as computed, not clamped
        uint32_t cameraCell;               // clamped into the grid
        int firstColumn, lastColumn, firstRow, lastRow;   // -1: no cell
    };
    // The range is the camera's cell plus and minus the radius of 2, cut to 0 to 9. It starts from
    // the unclamped cell: at x -25 the column is -2 and the range -4 to 0 keeps column 0, where
    // clamping first would give 0 to 2. At 115 the range 9 to 13 keeps column 9, and at 150 the
    // range 13 to 17 keeps nothing, though the clamped camera cell is still 9.
    const Case cases[] = {
        {55.0f, 55.0f, 5, 5, 55, 3, 7, 3, 7},
        {-25.0f, 55.0f, -2, 5, 50, 0, 0, 3, 7},      // trunc(-2.5): -2
        {-35.0f, 55.0f, -3, 5, 50, -1, -1, -1, -1},  // range -5 .. -1 misses the grid
        {115.0f, 115.0f, 11, 11, 99, 9, 9, 9, 9},
        {150.0f, 5.0f, 15, 0, 9, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        vegkit::World world;
        VGT_st_Field* f = vegkit::readField(vegkit::gridField(10, 10));
        VGT_st_FieldSet* set = update_pstMergeFields(world.get(), {f});
        // Set after the merge in place of the radius of 20 that distances up to 200 give with
        // cells of 10; that one would cover the whole grid from each of these positions.
        f->m_lVisibleRadius = 2;
        world.camera(c.x, c.y, 0.5f);
        update_vPreUpdateWorld(world.get());
        EXPECT_EQ(f->m_lCameraColumn, c.column);
        EXPECT_EQ(f->m_lCameraRow, c.row);
        EXPECT_EQ(f->m_ulCameraCell, c.cameraCell);
        // Cells are numbered row by row, so with ten columns index 50 is column 0 of row 5.
        EXPECT_EQ(f->m_pstCameraCell, vegkit::cellAt(f, c.cameraCell % 10, c.cameraCell / 10));
        std::set<std::pair<uint32_t, uint32_t>> expected;
        // A first row of -1 ends the loop at once, which leaves the expected set empty for a range
        // that misses the grid.
        for (int row = c.firstRow; row >= 0 && row <= c.lastRow; ++row)
            for (int column = c.firstColumn; column <= c.lastColumn; ++column) expected.insert({column, row});
        EXPECT_EQ(update_registeredCells(f), expected);
        // The count also catches a cell drawn twice, which the set comparison above cannot see.
        EXPECT_EQ(vegkit::layerAt(f, 0)->m_stDrawList.m_ulCount, expected.size());
        VGT_fn_vReleaseFieldSet(set);
        VGT_fn_vReleaseField(f);
    }
}

TEST_F(VegetationTest, LayerDistancesScaleWithTheSquareOfTheSizeFactor) {
    struct Case {
        std::array<float, 4> field;
        float sizeFactor;
        bool large;
        std::array<float, 4> expected;
    };
    // Levels 1 and 2 are multiplied by the squared factor: 6400 at factor 2 gives 25600. Level 0
    // is scaled too but never falls below 6400: 900 gives 3600 and becomes 6400, while 2500 gives
    // 10000 and stays. Level 3 grows only for a large layer, 40000 to 160000; on other layers
    // factor 2 leaves it at 40000, yet factor 0.5 still lowers 5000 to 1250.
    const Case cases[] = {
        {{900, 6400, 14400, 40000}, 1.0f, false, {6400, 6400, 14400, 40000}},
        {{900, 6400, 14400, 40000}, 2.0f, false, {6400, 25600, 57600, 40000}},
        {{900, 6400, 14400, 40000}, 2.0f, true, {6400, 25600, 57600, 160000}},
        {{2500, 6400, 14400, 90000}, 2.0f, true, {10000, 25600, 57600, 360000}},
        {{2500, 3000, 4000, 5000}, 0.5f, false, {6400, 750, 1000, 1250}},
    };
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_fn_vAddModelRef(model);
    GRO_fn_vSetModelFloatTable(model, GRO_fn_pstCreateFloatTable());
    // The 1 in the first float is what makes a layer with this model count as large; the other
    // cases have no model at all.
    GRO_fn_pfModelFloatTable(model)[0] = 1.0f;
    for (const Case& c : cases) {
        VGT_st_Field* f = vegkit::readField(vegkit::gridField(1, 1));
        std::copy(c.field.begin(), c.field.end(), f->m_afDistances);
        VGT_st_Layer* l = vegkit::layerAt(f, 0);
        l->m_fSizeFactor = c.sizeFactor;
        l->m_pstGraphicData = c.large ? model : nullptr;
        float out[4];
        VGT_fn_vLayerDistances(f, l, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << "level " << i << ", factor " << c.sizeFactor;
        // The layer borrowed the model without adding a reference, so the pointer is cleared
        // before the field is released; the test's own reference is dropped after the loop.
        l->m_pstGraphicData = nullptr;
        VGT_fn_vReleaseField(f);
    }
    GRO_fn_vReleaseModel(model);
}

// Through a frame: each layer's level in a cell follows its own distances,
// the counters count the cells per level and a cell beyond level 3 is not drawn.
TEST_F(VegetationTest, FrameGivesEachLayerItsLevelPerCell) {
    vegkit::World world;
    vegwrite::Field w;
    w.columns = 3;
    w.rows = 1;
    // With cells of 100 and a last distance of 200 the radius is 2, so all three columns are in
    // range of a camera in column 0 and it is the distance that rules out the third.
    w.cellSize = 100;
    w.layers.resize(2);
    // Boxes at squared distances 0, 10000 and 250000 from the camera at the origin.
    w.cells = {{0, 0, {-1, -1, -1, 1, 1, 1}}, {1, 0, {100, 0, 0, 110, 1, 1}}, {2, 0, {500, 0, 0, 510, 1, 1}}};
    VGT_st_Field* f = vegkit::readField(w);
    VGT_st_FieldSet* set = update_pstMergeFields(world.get(), {f});
    vegkit::layerAt(f, 1)->m_fSizeFactor = 2.0f;
    world.camera(0.0f, 0.0f, 0.0f);
    update_vPreUpdateWorld(world.get());
    // Layer 0 has factor 1 and the limits 6400, 6400, 14400 and 40000, so the cell at 10000 gets
    // level 2. Layer 1 has factor 2, which raises the level 1 limit to 25600, so the same cell
    // gets level 1. The cell at 250000 is past the last limit of both.
    const uint8_t expected[3][2] = {{0, 0}, {2, 1}, {VGT_k_NoLevel, VGT_k_NoLevel}};
    for (uint32_t column = 0; column < 3; ++column)
        for (uint32_t layer = 0; layer < 2; ++layer)
            EXPECT_EQ(vegkit::cellAt(f, column, 0)->pstSlots()[layer].ucLevel, expected[column][layer])
                << "cell " << column << ", layer " << layer;
    EXPECT_EQ(vegkit::layerAt(f, 0)->m_auwCounters[0], 1);
    EXPECT_EQ(vegkit::layerAt(f, 0)->m_auwCounters[2], 1);
    EXPECT_EQ(vegkit::layerAt(f, 1)->m_auwCounters[1], 1);
    EXPECT_EQ(vegkit::layerAt(f, 1)->m_stDrawList.m_ulCount, 2u);
    // Each layer's batch holds the same cells in the band of their level,
    // and the object is marked for the copy.
    for (uint32_t layer = 0; layer < 2; ++layer) {
        const GRO_st_VegetationBatch* b = vegkit::layerAt(f, layer)->m_pstBatch;
        ASSERT_NE(b, nullptr);
        for (uint32_t band = 0; band < 4; ++band) {
            std::vector<const VGT_st_Cell*> want;
            // A cell without a level matches none of the four bands. Layer 0 should have column 0
            // in band 0 and column 1 in band 2; layer 1 has column 1 in band 1 instead, and the
            // remaining bands are empty.
            for (uint32_t column = 0; column < 3; ++column)
                if (vegkit::cellAt(f, column, 0)->pstSlots()[layer].ucLevel == band) want.push_back(vegkit::cellAt(f, column, 0));
            std::vector<const VGT_st_Cell*> got;
            for (uint32_t i = 0; i < b->m_astBandCells[band].m_ulCount; ++i) got.push_back(*BAS_fn_pGetElement(&b->m_astBandCells[band], i));
            EXPECT_EQ(got, want) << "layer " << layer << ", band " << band;
        }
    }
    EXPECT_EQ(f->m_pstGraphicObject->m_ucUpdate, 1);

    // The far limit drops the far cell of a layer that is not large.
    f->m_ucFarLimit = 1;
    world.view()->m_pstCamera->m_fFar = 50.0f;   // under the camera's far limit
    update_vPreUpdateWorld(world.get());
    // Cell 1 begins 100 away, past the far distance of 50, and loses the level 2 it had in the
    // first frame; the camera is inside cell 0, which keeps level 0.
    EXPECT_EQ(vegkit::cellAt(f, 1, 0)->pstSlots()[0].ucLevel, VGT_k_NoLevel);
    EXPECT_EQ(vegkit::cellAt(f, 0, 0)->pstSlots()[0].ucLevel, 0);
    VGT_fn_vReleaseFieldSet(set);
    VGT_fn_vReleaseField(f);
}

TEST_F(VegetationTest, SortOrdersNearestFirstOnBothPaths) {
    for (uint32_t n : {2u, 10u, 59u, 60u, 61u, 500u}) {
        std::vector<VGT_st_SortedInteractor> entries(n);
        std::uniform_real_distribution<float> d(0.0f, 1.0e6f);
        // Every seventh distance is 0, so there are ties at the front: with 10 entries, those at 0
        // and 7. Only distances are compared afterwards, since equal entries may come out in
        // either order.
        for (uint32_t i = 0; i < n; ++i) entries[i] = {i % 7 == 0 ? 0.0f : d(kit::rng()), nullptr};
        std::vector<float> expected;
        // The distances are copied before the call, as the sort works in place.
        for (const auto& e : entries) expected.push_back(e.fSquaredDistance);
        std::sort(expected.begin(), expected.end());
        VGT_fn_vSortInteractors(entries.data(), n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(entries[i].fSquaredDistance, expected[i]) << n << " entries, at " << i;
    }
}

// Interactors: kind 3 always (even far, even past the limit), the others
// nearest first up to the limit per layer, each layer by its channel mask;
// kind 4, objects without a record or without the asked-for channel flag never.
TEST_F(VegetationTest, InteractorsNearestFirstLimitedPerLayer) {
    vegkit::World world;
    VGT_st_Field* f = vegkit::readField(vegkit::gridField(10, 10, 2));
    VGT_st_FieldSet* set = update_pstMergeFields(world.get(), {f});
    f->m_ulInteractorsPerLayer = 3;
    f->m_ucNeedsChannelFlag = 1;
    vegkit::layerAt(f, 0)->m_uwChannelMask = 0x0001;
    vegkit::layerAt(f, 1)->m_uwChannelMask = 0x0002;
    world.camera(50.0f, 50.0f, 0.5f);
    using O = vegkit::Object;
    // Position, kind and channel mask. On the ground the squared distances from the camera are 4,
    // 25, 100 and 400 for near1 to near4, so near1 and near2 come first whatever order the objects
    // are listed in.
    O near1({52, 50, 0}, 1, 1), near2({55, 50, 0}, 2, 1), near3({60, 50, 0}, 1, 1), near4({70, 50, 0}, 1, 1);
    // The first is far outside the grid and must be taken for its kind; the other two are only 1
    // and 2 away and must be left out in spite of that.
    O always({500, 500, 0}, 3, 1), never({50, 51, 0}, 4, 1), none({50, 52, 0}, 0, 1);
    // A last argument of 0 takes away the channel flag the field asks for. The object called other
    // has mask 2, which only layer 1 accepts, and outside is of an ordinary kind but beyond the
    // field's bounds.
    O noFlag({51, 50, 0}, 1, 1, 0), other({58, 50, 0}, 1, 2), outside({900, 900, 0}, 1, 1);
    // Deleted this frame, still in the buckets of the last one.
    O gone({50, 50, 0}, 3, 1);
    // Its kind would otherwise place it in the list at any distance, so its absence shows that
    // world membership is checked for kind 3 as well.
    gone.object.m_ucWorldMember = 0;
    world.visible({&near4, &outside, &near3, &never, &always, &none, &noFlag, &gone, &near1, &other, &near2});
    // The first frame finds the bounds; candidates other than kind 3 need them.
    update_vPreUpdateWorld(world.get());
    update_vPreUpdateWorld(world.get());
    const VGT_st_Layer* l0 = vegkit::layerAt(f, 0);
    // The kind 3 object uses up one of the three places, so near1 and near2 fill the list and
    // near3 and near4 are left out.
    ASSERT_EQ(l0->m_stInteractors.m_ulCount, 3u);
    EXPECT_EQ(*BAS_fn_pGetElement(&l0->m_stInteractors, 0), &always.object);
    EXPECT_EQ(*BAS_fn_pGetElement(&l0->m_stInteractors, 1), &near1.object);
    EXPECT_EQ(*BAS_fn_pGetElement(&l0->m_stInteractors, 2), &near2.object);
    const VGT_st_Layer* l1 = vegkit::layerAt(f, 1);
    // Mask 2 matches only the object called other; the kind 3 object has mask 1 and does not reach
    // this layer, so its kind does not override the mask.
    ASSERT_EQ(l1->m_stInteractors.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&l1->m_stInteractors, 0), &other.object);
    // The sorted list is made before masks and limits apply, so it has near3, near4 and the object
    // for the other layer. Kind 3 objects are not in it, and those outside the bounds or without
    // the flag never got this far.
    ASSERT_EQ(f->m_stSorted.m_ulCount, 5u) << "near1 to near4 and other";
    EXPECT_EQ(BAS_fn_pGetElement(&f->m_stSorted, 0)->poObject, &near1.object);

    // A kind 3 object is given even to a full layer.
    f->m_ulInteractorsPerLayer = 1;
    O always2({-300, 0, 0}, 3, 1);
    world.visible({&near1, &always, &always2});
    update_vPreUpdateWorld(world.get());
    // Both kind 3 objects are in, one more than the limit of 1, while near1 finds the layer full.
    EXPECT_EQ(l0->m_stInteractors.m_ulCount, 2u);

    // An object leaving the world leaves every list.
    VGT_fn_vForgetInteractor(world.get()->m_pstVegetationSet, &always.object);
    // The second kind 3 object is the one that stays.
    EXPECT_EQ(l0->m_stInteractors.m_ulCount, 1u);
    for (uint32_t i = 0; i < f->m_stCandidates.m_ulCount; ++i)
        EXPECT_NE(*BAS_fn_pGetElement(&f->m_stCandidates, i), &always.object);
    VGT_fn_vResetInteractors(f);
    EXPECT_EQ(f->m_stCandidates.m_ulCount, 0u);
    EXPECT_EQ(l0->m_stInteractors.m_ulCount, 0u);
    EXPECT_EQ(f->m_pstGraphicObject->m_stCells.m_ulCount, 0u);
    // -1 is also what a newly read field has, so the next frame starts as if no camera cell had
    // been seen.
    EXPECT_EQ(f->m_lPreviousCameraCell, -1);
    VGT_fn_vReleaseFieldSet(set);
    VGT_fn_vReleaseField(f);
}

// Merging shares the fields and their graphic objects; the vertex update
// switches only fields whose bounds changed; removal and release free all.
TEST_F(VegetationTest, MergedSetSharesFieldsAndSwitchesChangedOnes) {
    vegkit::World world;
    VGT_st_Field* a = vegkit::readField(vegkit::gridField(2, 2));
    VGT_st_Field* b = vegkit::readField(vegkit::gridField(3, 1));
    VGT_st_FieldSet* set = update_pstMergeFields(world.get(), {a, b});
    VGT_st_FieldSet* merged = world.get()->m_pstVegetationSet;
    ASSERT_NE(merged, nullptr);
    // The world's set is put together from loaded ones and is not itself a loaded record, so it
    // does not carry the mark.
    EXPECT_EQ(merged->m_ucLoaded, 0);
    EXPECT_EQ(merged->m_stFields.m_ulCount, 2u);
    EXPECT_EQ(a->m_uwReferenceCount, 3) << "the test's, the set's and the merged set's";
    EXPECT_EQ(a->m_ucMerged, 1);
    EXPECT_EQ(a->m_ucAttached, 1);
    ASSERT_NE(merged->m_pstGraphicList, nullptr);
    EXPECT_EQ(merged->m_pstGraphicList->m_ulCount, 2u) << "each graphic object once";
    EXPECT_EQ(a->m_pstGraphicObject->m_uwReferenceCount, 2);
    EXPECT_EQ(a->m_pstGraphicObject->m_stBatches.m_ulCount, 1u) << "one batch per layer";
    // Visible radius: trunc(sqrt(40000) / 10).
    EXPECT_EQ(a->m_lVisibleRadius, 20);

    update_vPreUpdateWorld(world.get());
    EXPECT_EQ(a->m_ucBoundsChanged, 1);
    EXPECT_EQ(a->m_pstGraphicObject->m_ucUpdate, 1) << "the band lists changed";
    // Clearing a's marks by hand, as if it had been switched already, leaves b as the field with
    // changes pending.
    a->m_ucBoundsChanged = 0;
    a->m_pstGraphicObject->m_ucUpdate = 0;
    update_vVertexUpdateWorld(world.get());
    EXPECT_EQ(b->m_ucBoundsChanged, 0);
    EXPECT_EQ(b->m_pstGraphicObject->m_ucUpdate, 0) << "copied, the mark cleared";

    // The later field moves up to index 0, the graphic list shrinks with it, and a drops from
    // three references to two, the test's and the loaded set's.
    VGT_fn_vRemoveField(merged, a);
    EXPECT_EQ(merged->m_stFields.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&merged->m_stFields, 0), b);
    EXPECT_EQ(merged->m_pstGraphicList->m_ulCount, 1u);
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    // The loaded set still lists a, which has already left the merged set, so this removal also
    // meets a field that is no longer there.
    VGT_fn_vRemoveFieldSet(merged, set);
    EXPECT_EQ(merged->m_stFields.m_ulCount, 0u);
    VGT_fn_vReleaseFieldSet(set);
    VGT_fn_vReleaseField(a);
    VGT_fn_vReleaseField(b);
}

// ---- Compaction ---------------------------------------------------------------------------

VGT_st_FieldSet* g_pstUpdateRelocSet = nullptr;

// The callback gets no pointer to what it must fix, so the set goes through the global; fields,
// cells, layers and batches are all reached from that one reference.
void update_vRelocateAll(uint32_t) { VGT_fn_vRelocateFieldSetRef(&g_pstUpdateRelocSet); }

// Builds an attached set with one field, an interactor and a light above a hole in the heap,
// compacts, and finds everything again through the relocated set. Pointers taken before the
// compaction are stale afterwards and may only be compared, never followed.
bool update_bCompactAndCheck() {
    // Taken before anything else is allocated, so that the field and its parts lie above the hole
    // and have room to slide down.
    void* hole = compactionkit::takeCompactionHole();
    vegwrite::Field w = vegkit::gridField(3, 2, 2);
    w.origin = {1.0f, 2.0f, 3.0f};
    VGT_st_Field* f = vegkit::readField(w);
    VGT_st_FieldSet* set = VGT_fn_pstNewFieldSet(0, 1);
    set->m_uwReferenceCount = 1;
    // No reference is added here, unlike in update_pstMergeFields: the one that came with the
    // field passes to the set.
    BAS_fn_ulPushValue(&set->m_stFields, &f);
    VGT_fn_vAttachFieldSet(set);
    vegkit::World* world = new vegkit::World;
    world->camera(5.0f, 5.0f, 0.0f);
    // Kind 3 is accepted in the first frame, before the field's bounds are known. The object is a
    // local and does not move, so its address must be the same after the compaction.
    vegkit::Object interactor({6, 6, 0}, 3, 1);
    world->visible({&interactor});
    // The world borrows the set for one frame only; the callback does not update the world's
    // pointer, so it is cleared before anything moves.
    world->get()->m_pstVegetationSet = set;
    update_vPreUpdateWorld(world->get());
    world->get()->m_pstVegetationSet = nullptr;
    KIT_CHECK(vegkit::layerAt(f, 0)->m_stInteractors.m_ulCount == 1);
    // Eight places are more than the grid's six cells can fill, so a list with spare capacity is
    // moved too.
    BAS_fn_vReserveAtLeast(&vegkit::layerAt(f, 1)->m_stDrawList, 8);
    // A light reaching layer 0: the batch's list and the light both move.
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    light->m_fInfluenceRange = 42.0f;
    BAS_fn_ulPushValue(&vegkit::layerAt(f, 0)->m_pstBatch->m_stLights, &light);
    // Old addresses are kept as integers, to be compared once the blocks they named have moved.
    const uintptr_t lightsBefore = reinterpret_cast<uintptr_t>(vegkit::layerAt(f, 0)->m_pstBatch->m_stLights.m_pvData);
    const uintptr_t before = reinterpret_cast<uintptr_t>(f);
    g_pstUpdateRelocSet = set;
    compactionkit::compactThroughHole(hole, update_vRelocateAll);
    // The callback wrote the new address to the global; the local still has the old one.
    set = g_pstUpdateRelocSet;
    KIT_CHECK(reinterpret_cast<uintptr_t>(set) != 0);
    f = *BAS_fn_pGetElement(&set->m_stFields, 0);
    KIT_CHECK(reinterpret_cast<uintptr_t>(f) + compactionkit::kCompactionHoleSize <= before, "the field moved");
    KIT_CHECK(f->m_stOrigin.x == 1.0f);
    // The graphic object is reached from both the list and the field, and both pointers must have
    // been changed to the same new address.
    KIT_CHECK(*BAS_fn_pGetElement(set->m_pstGraphicList, 0) == f->m_pstGraphicObject);
    KIT_CHECK(f->m_pstGraphicObject->m_ulColumns == 3);
    // The camera at 5, 5 was in cell 0, 0, and the field's stored pointer must follow that cell to
    // its new place.
    KIT_CHECK(f->m_pstCameraCell == vegkit::cellAt(f, 0, 0));
    const VGT_st_Cell* c = vegkit::cellAt(f, 2, 1);
    // The field starts at x 1 and the cells are 10 wide, so column 2 begins at 21.
    KIT_CHECK(c->m_ulColumn == 2 && c->m_ulRow == 1 && c->m_stBox.stMin.x == 21.0f);
    VGT_st_Layer* l = vegkit::layerAt(f, 0);
    KIT_CHECK(l->m_ulIndex == 0 && l->m_fSizeFactor == 1.0f);
    KIT_CHECK(l->m_pstBatch == *BAS_fn_pGetElement(&f->m_pstGraphicObject->m_stBatches, 0));
    // The layer and the graphic object share the batch; moving it must change both pointers but
    // not the count.
    KIT_CHECK(l->m_pstBatch->m_uwReferenceCount == 2);
    KIT_CHECK(*BAS_fn_pGetElement(&l->m_stInteractors, 0) == &interactor.object);
    KIT_CHECK(*BAS_fn_pGetElement(&l->m_stDrawList, 0) == vegkit::cellAt(f, 0, 0));
    const BAS_st_Array<LIG_st_Light*>& lights = l->m_pstBatch->m_stLights;
    KIT_CHECK(lights.m_ulCount == 1);
    KIT_CHECK(reinterpret_cast<uintptr_t>(lights.m_pvData) < lightsBefore, "the light list moved");
    // The old pointer is only compared; the range of 42 read through the new one shows that the
    // light's contents moved with it.
    KIT_CHECK(reinterpret_cast<uintptr_t>(*BAS_fn_pGetElement(&lights, 0)) != reinterpret_cast<uintptr_t>(light));
    KIT_CHECK((*BAS_fn_pGetElement(&lights, 0))->m_fInfluenceRange == 42.0f);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(VegetationRelocation, CompactionMovesSetsFieldsCellsAndLayers) {
    // The compaction runs in a child process, so the moved heap and the changed memory services
    // cannot affect other tests.
    KIT_EXPECT_PASSES_IN_CHILD(update_bCompactAndCheck);
}

}  // namespace
