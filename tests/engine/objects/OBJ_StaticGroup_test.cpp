// Static objects drawn from a merged group: a change of the static status
// bit, or the loss of the visual, dissolves the group the visual belongs to.
#include <gtest/gtest.h>

#include <vector>

#include "engine/GraphicDRiVer/GFX/GFX_LightList.h"
#include "engine/GraphicDRiVer/GFX/GFX_Services.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/MEMory/MEM.h"
#include "engine/MEMory/MEM_Testing.h"
#include "engine/objects/OBJ_GameObject.h"
#include "tests/kit/ServiceKit.h"

namespace {

class StaticGroups : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_model = Model();
        m_other = Model();
        m_set = GRO_fn_pstNewStaticGroupSet();
    }
    void TearDown() override {
        GRO_fn_vReleaseStaticGroupSet(m_set);
        MEM_fn_vFree(m_set);
        GRO_fn_vFlushGeometryReleases();
        for (OBJ_cl_GameObject* o : m_objects) {
            if (o->m_pstVisual) o->m_pstVisual->m_pstModel = nullptr;
            OBJ_fn_vReleaseGameObject(o, 0);
        }
        MEM_fn_vFree(m_model);
        MEM_fn_vFree(m_other);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    static GRO_st_Model* Model() {
        auto* m = static_cast<GRO_st_Model*>(MEM_fn_pvAlloc(sizeof(GRO_st_Model)));
        *m = GRO_st_Model{};
        m->m_stBox = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
        return m;
    }
    OBJ_cl_GameObject* Static(GRO_st_Model* model, float x) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, 0xB);
        OBJ_fn_vAddReference(o);
        OBJ_fn_pstMatrix(o)->T = {x, 0.0f, 0.0f};
        o->m_pstVisual->m_pstModel = model;
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_Static));
        m_objects.push_back(o);
        return o;
    }
    // Offers every object to a builder over the world, merges and fills the set.
    void Build() {
        const GEO_st_Box world = {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
        GRO_st_GroupBuilder* b = GRO_fn_pstNewGroupBuilder(&world);
        for (OBJ_cl_GameObject* o : m_objects) GRO_fn_vOfferObject(b, o);
        uint32_t counts[2] = {};
        GRO_fn_vMergeGroups(&b->m_stGroups, counts, 0);
        m_kept = counts[0];
        m_grouped = counts[1];
        GRO_fn_vFillGroupSet(b, m_set);
        GRO_fn_vFinishBuilder(b);
        MEM_fn_vFree(b);
    }
    static GRO_st_StaticGroup* GroupOf(const OBJ_cl_GameObject* o) { return o->m_pstVisual->m_pstStaticGroup; }

    GRO_st_Model* m_model = nullptr;
    GRO_st_Model* m_other = nullptr;
    GRO_st_StaticGroupSet* m_set = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
    uint32_t m_kept = 0;
    uint32_t m_grouped = 0;
};

TEST_F(StaticGroups, StaticVisualsOfOneModelShareAGroup) {
    OBJ_cl_GameObject* a = Static(m_model, 0.0f);
    OBJ_cl_GameObject* b = Static(m_model, 10.0f);
    OBJ_cl_GameObject* lone = Static(m_other, 20.0f);
    OBJ_cl_GameObject* moving = Static(m_model, 30.0f);
    OBJ_fn_vChangeStatusFlags(moving, static_cast<OBJ_fl_Status>(moving->m_uwStatus & ~OBJ_k_St_Static));
    Build();
    EXPECT_EQ(m_kept, 1u);
    EXPECT_EQ(m_grouped, 2u);
    ASSERT_NE(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(a), GroupOf(b));
    EXPECT_EQ(GroupOf(lone), nullptr);     // nothing to merge with
    EXPECT_EQ(GroupOf(moving), nullptr);   // not static
    ASSERT_NE(GroupOf(a)->m_pstMergedGeometry, nullptr);
    EXPECT_FLOAT_EQ(GroupOf(a)->m_pstMergedGeometry->m_stBox.stMax.x, 11.0f);
}

TEST_F(StaticGroups, LeavingTheStaticStatusDissolvesTheWholeGroup) {
    OBJ_cl_GameObject* a = Static(m_model, 0.0f);
    OBJ_cl_GameObject* b = Static(m_model, 10.0f);
    Build();
    GRO_st_StaticGroup* group = GroupOf(a);
    ASSERT_NE(group, nullptr);

    // Other status changes leave the group alone.
    OBJ_fn_vChangeStatusFlags(a, static_cast<OBJ_fl_Status>(a->m_uwStatus | OBJ_k_St_HiddenAtReset));
    EXPECT_EQ(GroupOf(a), group);
    EXPECT_EQ(GRO_fn_ulPendingGeometryReleases(), 0u);

    OBJ_fn_vChangeStatusFlags(a, static_cast<OBJ_fl_Status>(a->m_uwStatus & ~OBJ_k_St_Static));
    EXPECT_EQ(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(b), nullptr);   // every member is drawn on its own again
    EXPECT_EQ(group->m_stMembers.m_ulCount, 0u);
    EXPECT_EQ(group->m_pstMergedGeometry, nullptr);
    // The merged geometry waits for the end of the draw.
    EXPECT_EQ(GRO_fn_ulPendingGeometryReleases(), 1u);
    GRO_fn_vFlushGeometryReleases();
    EXPECT_EQ(GRO_fn_ulPendingGeometryReleases(), 0u);
}

TEST_F(StaticGroups, OnlyAChangeOfTheStatusBitDissolves) {
    OBJ_cl_GameObject* a = Static(m_model, 0.0f);
    OBJ_cl_GameObject* b = Static(m_model, 10.0f);
    Build();
    // An animation component clears the static bit without a status change:
    // the group stays until the status itself changes.
    OBJ_fn_vChangeIdentityFlags(a, a->m_ulIdentity | 0x10);
    EXPECT_EQ(a->m_uwStatus & OBJ_k_St_Static, 0);
    EXPECT_NE(GroupOf(b), nullptr);
    // Setting it on an animated object is refused, and nothing is dissolved.
    OBJ_fn_vChangeStatusFlags(a, static_cast<OBJ_fl_Status>(a->m_uwStatus | OBJ_k_St_Static));
    EXPECT_NE(GroupOf(b), nullptr);
    // A member that stops being static dissolves it.
    OBJ_fn_vChangeStatusFlags(b, static_cast<OBJ_fl_Status>(b->m_uwStatus & ~OBJ_k_St_Static));
    EXPECT_EQ(GroupOf(a), nullptr);
    EXPECT_EQ(GroupOf(b), nullptr);
}

TEST_F(StaticGroups, ALostVisualTakesItsGroupWithIt) {
    OBJ_cl_GameObject* a = Static(m_model, 0.0f);
    OBJ_cl_GameObject* b = Static(m_model, 10.0f);
    Build();
    GRO_st_StaticGroup* group = GroupOf(a);
    a->m_pstVisual->m_pstModel = nullptr;
    OBJ_fn_vChangeIdentityFlags(a, a->m_ulIdentity & ~OBJ_k_Id_Visual);
    EXPECT_EQ(group->m_stMembers.m_ulCount, 0u);
    EXPECT_EQ(GroupOf(b), nullptr);
    // Dissolving again (the set's release) touches no freed visual.
    GRO_fn_vClearStaticGroupSet(m_set);
    EXPECT_EQ(m_set->m_stGroups.m_ulCount, 0u);
}

// Changes of a member's visual that the merged geometry cannot follow
// dissolve the group; showing or hiding it, or setting what it already has,
// does not.
TEST_F(StaticGroups, VisualChangesDissolveTheGroupTheyBreak) {
    GFX_st_Services entries{};
    entries.m_pfnDissolveStaticGroup = &GRO_fn_vDissolveStaticGroup;
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, entries);
    struct Case {
        const char* what;
        void (*change)(GFX_st_Visual*);
        bool dissolves;
    } cases[] = {
        {"another draw factor", [](GFX_st_Visual* v) { GFX_fn_vSetVisualDrawFactor(v, 0.5f); }, true},
        {"the same draw factor", [](GFX_st_Visual* v) { GFX_fn_vSetVisualDrawFactor(v, v->m_fDrawFactor); }, false},
        {"another flag", [](GFX_st_Visual* v) { GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x2000); }, true},
        {"hidden only", [](GFX_st_Visual* v) { GFX_fn_vSetVisualFlags(v, v->m_ulFlags ^ GFX_k_VisualHidden); }, false},
        {"another light mask", [](GFX_st_Visual* v) { GFX_fn_vSetVisualLightMask(v, 3); }, true},
        {"the same light mask", [](GFX_st_Visual* v) { GFX_fn_vSetVisualLightMask(v, v->m_uwLightMask); }, false},
        {"cleared", [](GFX_st_Visual* v) {
             v->m_pstModel = nullptr;   // the fixture's models are not counted
             GFX_fn_vClearVisual(v);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_cl_GameObject* a = Static(m_model, 0.0f);
        OBJ_cl_GameObject* b = Static(m_model, 10.0f);
        Build();
        GRO_st_StaticGroup* group = GroupOf(a);
        ASSERT_NE(group, nullptr);
        const uint32_t members = group->m_stMembers.m_ulCount;   // earlier cases' objects join too
        c.change(a->m_pstVisual);
        EXPECT_EQ(GroupOf(b) == nullptr, c.dissolves);
        EXPECT_EQ(group->m_stMembers.m_ulCount, c.dissolves ? 0u : members);
        EXPECT_EQ(GRO_fn_ulPendingGeometryReleases(), c.dissolves ? 1u : 0u);
        GRO_fn_vClearStaticGroupSet(m_set);
        GRO_fn_vFlushGeometryReleases();
    }
}

TEST_F(StaticGroups, WithoutTheServiceAVisualKeepsItsGroup) {
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, {});
    OBJ_cl_GameObject* a = Static(m_model, 0.0f);
    OBJ_cl_GameObject* b = Static(m_model, 10.0f);
    Build();
    GFX_fn_vSetVisualDrawFactor(a->m_pstVisual, 0.25f);
    EXPECT_NE(GroupOf(b), nullptr);
}

}  // namespace
