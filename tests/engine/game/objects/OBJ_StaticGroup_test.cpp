// Static object groups: which objects are grouped (selection, grid cells,
// classes), the merge into one model within the budget, lending the group to
// a member's visual, dissolving on member changes, and the release of a
// dissolved group's model by the sixth release step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "tests/engine/rendering/models/MeshKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

namespace mw = meshwriters;

// The grid over this world box starts at 0 with cells of 128 x 128.
constexpr GEO_st_Box kWorld = {{128.0f, 128.0f, 0.0f}, {3968.0f, 3968.0f, 10.0f}};
// 4 x 1024 x 1024 bytes, far more than these small meshes need, so the budget matters only where a
// test passes its own.
constexpr uint32_t kBudget = 4194304;

// Crate places objects over models made by Model, and Build runs the whole grouping over every
// crate made so far. The tests then read the outcome from the visuals, from the group and from the
// release list of the set.
class StaticGroups : public meshkit::MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_set = GRO_fn_pstCreateStaticGroupSet();
    }
    void TearDown() override {
        // As a world goes: its objects first (their visuals leave their
        // groups), then the set.
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        // Clearing comes before the set itself is freed, and the fixture's references to models
        // and materials are dropped only after the groups are gone.
        GRO_fn_vClearStaticGroupSet(m_set);
        MEM_fn_vFree(m_set);
        for (GRO_st_Model* m : m_models) GRO_fn_vReleaseModel(m);
        for (MAT_st_Material* m : m_materials) MAT_fn_vReleaseMaterial(m);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        MeshTest::TearDown();
    }
    MAT_st_Material* Material() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(0);
        // The fixture's own reference, given back in TearDown, so a material outlives the models
        // that use it.
        ++m->m_uwRefCount;
        m_materials.push_back(m);
        return m;
    }
    // One element over a mesh of one triangle per slot, each slot with its
    // own new material unless given.
    GRO_st_Model* Model(uint8_t slots, std::vector<MAT_st_Material*> materials = {}) {
        mw::Mesh m;
        // Each slot gets three vertices and three indices of its own: slot 0 uses 0 to 2, slot 1
        // uses 3 to 5. A model of two slots therefore has six vertices.
        for (uint8_t s = 0; s < slots; ++s) {
            mw::Element el;
            el.firstVertex = uint16_t(3 * s);
            el.vertexCount = 3;
            el.startIndex = uint16_t(3 * s);
            el.primitiveCount = 1;
            el.materialSlot = s;
            m.elements.push_back(el);
            for (int k = 0; k < 3; ++k) {
                // The vertices of a triangle lie at x 0, 0.1 and 0.2, which is the 0.2 that shows
                // up in the upper bound of a merged box.
                mw::appendPlainVertex(m, 0.1f * float(k), 0.1f * float(s), 0);
                m.indices.push_back(uint16_t(3 * s + k));
            }
        }
        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        GRO_fn_vAddModelRef(model);
        GRO_st_ModelElement* e = GRO_fn_pstModelElement(model, 0);
        GRO_fn_vSetElementMesh(e, read(m));
        // The slot count is set before the loop below fills the slots.
        GFX_fn_vSetElementMaterialCount(e, slots);
        for (uint8_t s = 0; s < slots; ++s)
            GRO_fn_vSetElementMaterial(e, s, s < materials.size() ? materials[s] : Material());
        m_models.push_back(model);
        return model;
    }
    // A crate: a visual of the model at (x, y) with a box of the given half
    // width in x (2 in y), linked to the lights.
    OBJ_cl_GameObject* Crate(GRO_st_Model* model, float x, float y, float half = 2.0f) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        // These bits give the object the matrix, the visual and the world box that the next lines
        // write to.
        OBJ_fn_vChangeIdentityFlags(o, 0xB | OBJ_k_Id_WorldBox);
        OBJ_fn_vAddReference(o);
        OBJ_fn_pstMatrix(o)->T = {x, y, 0.0f};
        // The box is written by hand and does not follow the mesh, so a test can widen a crate for
        // the grid without another model.
        o->m_pstBoundingVolume->stWorldBox = {{x - half, y - 2.0f, 0.0f}, {x + half, y + 2.0f, 1.0f}};
        GFX_fn_vSetVisualModel(o->m_pstVisual, model);
        // A crate without this flag is not grouped. Tests that build several times clear it to
        // take old crates out of the next Build.
        o->m_pstVisual->m_ulFlags |= GFX_k_VisualLinkedToLights;
        m_objects.push_back(o);
        return o;
    }
    // Offers every crate in the order of creation, forms the groups and merges them only if some
    // were formed. The collector is needed for this one pass and is freed either way.
    void Build(uint32_t budget = kBudget) {
        GRO_st_StaticGroupCollector* c = GRO_fn_pstCreateStaticGroupCollector(&kWorld, m_set);
        for (OBJ_cl_GameObject* o : m_objects) GRO_fn_bOfferStaticObject(c, o);
        if (GRO_fn_bFormStaticGroups(c)) GRO_fn_vBuildStaticGroupList(m_set, budget);
        GRO_fn_vFreeStaticGroupCollector(c);
    }
    // The object must still have its visual; a test that takes the visual away asks another member
    // instead.
    static GRO_st_StaticGroup* GroupOf(const OBJ_cl_GameObject* o) { return o->m_pstVisual->m_pstStaticGroup; }

    // Owns the groups and the list of models waiting for release, so it has to outlive every
    // visual that points at a group.
    GRO_st_StaticGroupSet* m_set = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
    std::vector<GRO_st_Model*> m_models;
    std::vector<MAT_st_Material*> m_materials;
};

TEST_F(StaticGroups, TwoIdenticalCratesInOneCellShareOneMergedModel) {
    GRO_st_Model* crate = Model(2);
    OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
    OBJ_cl_GameObject* b = Crate(crate, 60.0f, 40.0f);
    // The counters run on across builds, so the test compares differences and not totals.
    const uint32_t built = GRO_fn_ulStaticGroupsBuilt(), members = GRO_fn_ulStaticGroupMembersBuilt();
    Build();
    GRO_st_StaticGroup* group = GroupOf(a);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(GroupOf(b), group);
    EXPECT_EQ(GRO_fn_ulStaticGroupsBuilt(), built + 1);
    EXPECT_EQ(GRO_fn_ulStaticGroupMembersBuilt(), members + 2);
    ASSERT_NE(group->m_pstModel, nullptr);
    EXPECT_NE(group->m_pstModel, crate) << "a copy around the merged mesh";
    // The group holds the only reference, so the merged model goes when the group lets go of it.
    EXPECT_EQ(group->m_pstModel->m_uwReferenceCount, 1);
    const GRO_st_ModelElement* e = GRO_fn_pstModelElement(group->m_pstModel, 0);
    ASSERT_NE(e->m_pstMesh, nullptr);
    // Two crates of two triangles with three vertices each.
    EXPECT_EQ(e->m_pstMesh->m_uwVertexCount, 12);
    EXPECT_EQ(e->m_ucSlotCount, 2) << "both crates use the same two materials";
    EXPECT_NE(group->m_ucFlags & GRO_k_GroupRemapped, 0);
    // Placed at the members' mean, the box in the world.
    EXPECT_FLOAT_EQ(group->m_stMatrix.T.x, 40.0f);
    EXPECT_FLOAT_EQ(group->m_stMatrix.T.y, 40.0f);
    // The box follows the merged vertices, from 20 to 60 + 0.2, and not the crates' own world
    // boxes, which would give 18 to 62.
    EXPECT_FLOAT_EQ(group->m_stBox.stMin.x, 20.0f);
    EXPECT_FLOAT_EQ(group->m_stBox.stMax.x, 60.2f);
    EXPECT_EQ(group->m_ulFrameStamp, 0xFFFFFFFFu);
    EXPECT_EQ(group->m_ucLightBit, 255);
}

// Where the crates stand decides: one cell, neighbouring cells, a box that
// spreads into the next column by at most or more than half a cell.
TEST_F(StaticGroups, OnlyCratesOfOneGridCellAreGrouped) {
    // The first crate stays at x 18 to 22 in the first column, so only the second one's place and
    // width decide. In the last case its box runs from -4 to 124, a full 128 wide.
    struct Case {
        const char* what;
        float secondX, secondHalf;
        bool grouped;
    } cases[] = {
        {"one cell", 60.0f, 2.0f, true},
        {"neighbouring cells", 140.0f, 2.0f, false},
        {"64 into the next column", 142.0f, 50.0f, true},    // 92 .. 192: 64 past 128
        {"65 into the next column", 143.0f, 50.0f, false},   // 93 .. 193
        {"as wide as a cell", 60.0f, 64.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GRO_st_Model* crate = Model(1);
        OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
        OBJ_cl_GameObject* b = Crate(crate, c.secondX, 40.0f, c.secondHalf);
        Build();
        EXPECT_EQ(GroupOf(a) != nullptr, c.grouped);
        // Covers both outcomes: the same group for both, or none for either.
        EXPECT_EQ(GroupOf(b), GroupOf(a));
        GRO_fn_vClearStaticGroupSet(m_set);
        // The groups were cleared away just above, so no visual may keep its pointer to one.
        for (OBJ_cl_GameObject* o : {a, b}) o->m_pstVisual->m_pstStaticGroup = nullptr;
        // The next case's crates stand on their own.
        for (OBJ_cl_GameObject* o : {a, b}) o->m_pstVisual->m_ulFlags &= ~GFX_k_VisualLinkedToLights;
    }
}

// A box far past the grid, as a damaged record can place one: narrower than
// a cell, yet its cell would not fit an int. Such a crate stays alone and the
// crates inside the grid still group.
TEST_F(StaticGroups, CratesFarPastTheGridAreLeftAlone) {
    GRO_st_Model* crate = Model(1);
    OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
    OBJ_cl_GameObject* b = Crate(crate, 60.0f, 40.0f);
    // At this size a float cannot tell x - 2 from x + 2, so the box has no width and passes as
    // narrower than a cell. Its column would be near 7.8e15, far beyond an int.
    OBJ_cl_GameObject* farInX = Crate(crate, 1.0e18f, 40.0f);
    OBJ_cl_GameObject* farInY = Crate(crate, 20.0f, 40.0f);
    // The same in y: x stays within the first column, so only the row is out of range.
    farInY->m_pstBoundingVolume->stWorldBox = {{18.0f, 1.0e18f, 0.0f}, {22.0f, 1.0e18f, 1.0f}};
    Build();
    // The two far crates must not spoil the pass: the group inside the grid is still formed.
    ASSERT_NE(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(b), GroupOf(a));
    EXPECT_EQ(GroupOf(farInX), nullptr);
    EXPECT_EQ(GroupOf(farInY), nullptr);
}

// A second crate that differs from the first in a way the merged draw cannot
// keep never joins it.
TEST_F(StaticGroups, ObjectsThatCannotShareADrawAreLeftAlone) {
    // Each change is made to the second crate alone and before Build, since these traits are read
    // when the crate is offered and sorted into a class.
    struct Case {
        const char* what;
        std::function<void(OBJ_cl_GameObject*)> change;
    } cases[] = {
        {"deletion deferred", [](OBJ_cl_GameObject* o) { o->m_ucRuntimeFlags |= 0x10; }},
        {"replayed by a sequence", [](OBJ_cl_GameObject* o) { o->m_ucRuntimeFlags |= 0x04; }},
        {"facing the camera", [](OBJ_cl_GameObject* o) { o->m_pstVisual->m_ulFlags |= 0x1; }},
        {"not linked to the lights", [](OBJ_cl_GameObject* o) { o->m_pstVisual->m_ulFlags &= ~0x800u; }},
        {"another light mask", [](OBJ_cl_GameObject* o) { o->m_pstVisual->m_uwLightMask ^= 0x2; }},
        {"another distance class", [](OBJ_cl_GameObject* o) { o->m_ucDistanceClasses ^= 0x40; }},
        {"a group key of its own", [](OBJ_cl_GameObject* o) { o->m_pstVisual->m_ulFlags |= 0x2000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, so the pair shares nothing with crates of earlier cases.
        GRO_st_Model* crate = Model(1);
        OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
        OBJ_cl_GameObject* b = Crate(crate, 60.0f, 40.0f);
        c.change(b);
        Build();
        // The unchanged crate stays alone too, because a single object makes no group.
        EXPECT_EQ(GroupOf(a), nullptr);
        EXPECT_EQ(GroupOf(b), nullptr);
        // Build offers all crates the fixture holds; without this the pairs of earlier cases would
        // take part in the next one.
        for (OBJ_cl_GameObject* o : {a, b}) o->m_pstVisual->m_ulFlags &= ~GFX_k_VisualLinkedToLights;
    }
}

TEST_F(StaticGroups, ModelsWhoseMeshesShareAFormatJoinOneClassAndMergeTheirMaterials) {
    MAT_st_Material* shared = Material();
    // Slot 0 takes the shared material and slot 1 a new one, while the second model has the shared
    // one only. Three slots in all thus merge into two.
    GRO_st_Model* first = Model(2, {shared});
    GRO_st_Model* second = Model(1, {shared});
    OBJ_cl_GameObject* a = Crate(first, 20.0f, 40.0f);
    OBJ_cl_GameObject* b = Crate(second, 60.0f, 40.0f);
    Build();
    ASSERT_NE(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(b), GroupOf(a));
    const GRO_st_ModelElement* e = GRO_fn_pstModelElement(GroupOf(a)->m_pstModel, 0);
    EXPECT_EQ(e->m_ucSlotCount, 2) << "the shared material once, the other one";
    // The shared material comes first, as it is met first in the first crate.
    EXPECT_EQ(e->m_ppstSlots[0], shared);
}

TEST_F(StaticGroups, SixtyFiveMaterialsLeaveTheGroupUnbuilt) {
    // Five crates of 13 slots each, every slot its own material.
    for (int i = 0; i < 5; ++i) Crate(Model(13), 10.0f + 20.0f * float(i), 40.0f);
    Build();
    // The group keeps its place in the list as a null entry, so code that walks the list must
    // expect nulls. This differs from a group over the budget, which leaves no entry.
    ASSERT_EQ(m_set->m_stGroups.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&m_set->m_stGroups, 0), nullptr);
    for (OBJ_cl_GameObject* o : m_objects) EXPECT_EQ(GroupOf(o), nullptr);
}

TEST_F(StaticGroups, GroupsOverTheBudgetAreNotBuilt) {
    GRO_st_Model* crate = Model(1);
    OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
    Crate(crate, 60.0f, 40.0f);
    // Two triangles make 6 vertices, and 6 x 64 is 384 bytes against a budget of 100.
    Build(100);   // two triangles of 64-byte vertices take more
    EXPECT_EQ(m_set->m_stGroups.m_ulCount, 0u);
    EXPECT_EQ(GroupOf(a), nullptr);
    // The group over the budget was merged, then dissolved: its model waits
    // like any dissolved group's.
    EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, 1u);
}

TEST_F(StaticGroups, ALightMaskChangeDissolvesTheGroupWhoseModelGoesBySixthReleaseStep) {
    GFX_st_Services entries{};
    // The graphics code reaches the dissolve function through this service entry, so the setter
    // below can break up a group without calling the model code directly. The scoped object holds
    // the entry for the length of the test.
    entries.m_pfnDissolveStaticGroup = &GRO_fn_vDissolveStaticGroup;
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, GFX_k_stDefaultServices, entries);
    GRO_st_Model* crate = Model(1);
    OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
    OBJ_cl_GameObject* b = Crate(crate, 60.0f, 40.0f);
    Build();
    GRO_st_StaticGroup* group = GroupOf(a);
    ASSERT_NE(group, nullptr);
    GRO_st_Model* merged = group->m_pstModel;
    // With this reference the count is 2 and the model survives the group's release, so the count
    // can still be read after the last step.
    GRO_fn_vAddModelRef(merged);   // the test's, to see the group's go

    // One member is changed, but the merged model can no longer stand for either of them, so both
    // lose the group.
    GFX_fn_vSetVisualLightMask(a->m_pstVisual, 3);
    EXPECT_EQ(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(b), nullptr);
    // The group record itself stays readable after it is dissolved; only its members and its model
    // are gone.
    EXPECT_EQ(group->m_stMembers.m_ulCount, 0u);
    EXPECT_EQ(group->m_pstModel, nullptr);
    ASSERT_EQ(m_set->m_stReleaseList.m_ulCount, 1u);
    // The model waits through five steps with its count unchanged at 2, and the sixth drops the
    // group's reference.
    for (int step = 1; step <= 6; ++step) {
        GRO_fn_vProcessReleaseList(m_set, false);
        EXPECT_EQ(merged->m_uwReferenceCount, step < 6 ? 2 : 1) << "after release step " << step;
    }
    EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, 0u);
    GRO_fn_vReleaseModel(merged);
}

TEST_F(StaticGroups, AReleaseStepReleasesAtMostThreeModels) {
    for (int i = 0; i < 5; ++i) {
        // The group may live on the stack for one pass, because dissolving it hands the model to
        // the set's release list and nothing needs the group afterwards.
        GRO_st_StaticGroup group{};
        group.m_pstSet = m_set;
        group.m_pstModel = GRO_fn_pstCreateModel(1);
        // This is the group's reference; it passes to the release list and is dropped there.
        GRO_fn_vAddModelRef(group.m_pstModel);
        GRO_fn_vDissolveStaticGroup(&group);
    }
    // All five models are queued before the first step, so they come due together at the sixth.
    for (int step = 0; step < 5; ++step) GRO_fn_vProcessReleaseList(m_set, false);
    EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, 5u);
    // Three of the five due models go in this step and two are left for the next.
    GRO_fn_vProcessReleaseList(m_set, false);
    EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, 2u);
    GRO_fn_vProcessReleaseList(m_set, true);
    EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, 0u);
}

// Member changes that the merged model cannot follow dissolve the group;
// showing or hiding a member, or setting what it already has, does not.
TEST_F(StaticGroups, MemberChangesDissolveTheGroupTheyBreak) {
    GFX_st_Services entries{};
    entries.m_pfnDissolveStaticGroup = &GRO_fn_vDissolveStaticGroup;
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, GFX_k_stDefaultServices, entries);
    struct Case {
        const char* what;
        void (*change)(OBJ_cl_GameObject*);
        bool dissolves;
    } cases[] = {
        {"another draw factor", [](OBJ_cl_GameObject* o) { GFX_fn_vSetVisualDrawFactor(o->m_pstVisual, 0.5f); }, true},
        {"the same light mask",
         [](OBJ_cl_GameObject* o) { GFX_fn_vSetVisualLightMask(o->m_pstVisual, o->m_pstVisual->m_uwLightMask); }, false},
        {"another flag",
         [](OBJ_cl_GameObject* o) { GFX_fn_vSetVisualFlags(o->m_pstVisual, o->m_pstVisual->m_ulFlags | 0x2000); }, true},
        {"hidden only",
         [](OBJ_cl_GameObject* o) {
             // Turns over the hidden bit alone, so the setter sees a real change of flags that
             // still must not dissolve the group.
             GFX_fn_vSetVisualFlags(o->m_pstVisual, o->m_pstVisual->m_ulFlags ^ GFX_k_VisualHidden);
         },
         false},
        {"the static status",
         [](OBJ_cl_GameObject* o) {
             // Turned over and not set, so the status changes whatever it was before.
             OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus ^ OBJ_k_St_Static));
         },
         true},
        {"the visual lost", [](OBJ_cl_GameObject* o) { OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_Visual); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GRO_st_Model* crate = Model(1);
        OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
        OBJ_cl_GameObject* b = Crate(crate, 60.0f, 40.0f);
        Build();
        GRO_st_StaticGroup* group = GroupOf(a);
        ASSERT_NE(group, nullptr);
        // Earlier cases may have left models in the list, so only the growth is checked.
        const uint32_t queued = m_set->m_stReleaseList.m_ulCount;
        c.change(a);
        // Asked of the unchanged member, because the last case takes the visual away from the
        // other one.
        EXPECT_EQ(GroupOf(b) == nullptr, c.dissolves);
        // The group pointer is kept from before the change, so the members can be counted even
        // after the visuals have let go of it.
        EXPECT_EQ(group->m_stMembers.m_ulCount, c.dissolves ? 0u : 2u);
        EXPECT_EQ(m_set->m_stReleaseList.m_ulCount, queued + (c.dissolves ? 1u : 0u));
        GRO_fn_vFreeStaticGroupSet(m_set);
        // In the last case one of the two has no visual left to write to.
        for (OBJ_cl_GameObject* o : {a, b})
            if (o->m_ulIdentity & OBJ_k_Id_Visual) o->m_pstVisual->m_ulFlags &= ~GFX_k_VisualLinkedToLights;
    }
}

// While lent, the visual draws with what belongs to the group, so each lending must be paired with
// a swap out before the visual's own values are used again.
TEST_F(StaticGroups, LendingGivesTheCarrierTheGroupsModelMatrixAndBoxUntilItIsSwappedOut) {
    GRO_st_Model* crate = Model(1);
    OBJ_cl_GameObject* a = Crate(crate, 20.0f, 40.0f);
    Crate(crate, 60.0f, 40.0f);
    Build();
    GRO_st_StaticGroup* group = GroupOf(a);
    ASSERT_NE(group, nullptr);
    GFX_st_Visual* v = a->m_pstVisual;
    // The visual's own pointers are noted before lending, to check that the very same ones come
    // back.
    void* const matrix = v->m_pvTransform;
    void* const box = v->m_pvBoundingVolume;
    // Set on purpose: lending has to clear this flag and the swap out has to bring it back, which
    // would not show with a flag that was off all along.
    v->m_ulFlags |= GFX_k_VisualColorStreams;
    EXPECT_EQ(GRO_fn_pstSwapInStaticGroup(group, v), v);
    EXPECT_EQ(v->m_pstModel, group->m_pstModel);
    EXPECT_EQ(v->m_pvTransform, &group->m_stMatrix);
    EXPECT_EQ(v->m_pvBoundingVolume, &group->m_stBox);
    EXPECT_EQ(v->m_ulFlags & GFX_k_VisualColorStreams, 0u);
    EXPECT_NE(v->m_uwDrawFlags & 0x800, 0);
    EXPECT_NE(group->m_ucFlags & GRO_k_GroupLent, 0);
    // Only the group is passed, so the group itself must remember which visual it was lent to and
    // what that visual held.
    GRO_fn_vSwapOutStaticGroup(group);
    EXPECT_EQ(v->m_pstModel, crate);
    EXPECT_EQ(v->m_pvTransform, matrix);
    EXPECT_EQ(v->m_pvBoundingVolume, box);
    EXPECT_NE(v->m_ulFlags & GFX_k_VisualColorStreams, 0u);
    EXPECT_EQ(v->m_uwDrawFlags & 0x800, 0);
    EXPECT_EQ(group->m_ucFlags & GRO_k_GroupLent, 0);
    // The flag served the check only and is taken off before TearDown releases the visual.
    v->m_ulFlags &= ~GFX_k_VisualColorStreams;
}

}  // namespace
