// The members of a static group drawn from one mesh: the builder merges the
// placed meshes of the members' shared model when it fills the set.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/GRO_Model.h"
#include "engine/GraphicDRiVer/GRO/GRO_ModelElement.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/objects/OBJ_GameObject.h"
#include "tests/engine/GraphicDRiVer/GRO/MeshKit.h"

namespace {

namespace mw = meshwriters;

// Places several static objects that share one model, lets the group builder merge them and checks
// the resulting mesh. TriangleModel makes the shared model, Static places an object with it and
// records it in m_objects, and Build offers all recorded objects to a builder that fills m_set.
// Objects must therefore be made before Build is called. The set outlives the builder, which is
// freed at the end of each Build.
class StaticGroupMerge : public meshkit::MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_set = GRO_fn_pstNewStaticGroupSet();
    }
    // The set goes first, while the objects whose visuals its groups refer to still exist. The
    // flush then frees the queued geometries before the base class ends the mesh test.
    void TearDown() override {
        GRO_fn_vReleaseStaticGroupSet(m_set);
        MEM_fn_vFree(m_set);
        GRO_fn_vFlushGeometryReleases();
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        MeshTest::TearDown();
    }
    // A model of one element over a mesh of one triangle per slot.
    GRO_st_Model* TriangleModel(uint8_t slots) {
        mw::Mesh m;
        for (uint8_t s = 0; s < slots; ++s) {
            mw::Element el;
            el.firstVertex = uint16_t(3 * s);
            el.vertexCount = 3;
            el.startIndex = uint16_t(3 * s);
            el.primitiveCount = 1;
            el.materialSlot = s;
            m.elements.push_back(el);
            for (int k = 0; k < 3; ++k) {
                mw::appendPlainVertex(m, float(k), float(s), 0);
                // Indices count from the start of the mesh, not of the element: slot 1 uses
                // vertices 3, 4 and 5.
                m.indices.push_back(uint16_t(3 * s + k));
            }
        }
        GRO_cl_Mesh* mesh = read(m);
        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        GRO_fn_vSetElementMesh(GRO_fn_pstModelElement(model, 0), mesh);
        return model;
    }
    OBJ_cl_GameObject* Static(GRO_st_Model* model, float x) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, 0xB);
        OBJ_fn_vAddReference(o);
        OBJ_fn_pstMatrix(o)->T = {x, 0.0f, 0.0f};
        GFX_fn_vSetVisualModel(o->m_pstVisual, model);
        // The static bit is added to the status the object already has. It is set after the model,
        // so that the visual is complete when the object becomes static.
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_Static));
        m_objects.push_back(o);
        return o;
    }
    void Build() {
        const GEO_st_Box world = {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
        GRO_st_GroupBuilder* b = GRO_fn_pstNewGroupBuilder(&world);
        for (OBJ_cl_GameObject* o : m_objects) GRO_fn_vOfferObject(b, o);
        // The merge needs somewhere to put its counts; this test does not read them.
        uint32_t counts[2] = {};
        GRO_fn_vMergeGroups(&b->m_stGroups, counts, 0);
        GRO_fn_vFillGroupSet(b, m_set);
        // Finishing comes before the free, because it still works on the builder.
        GRO_fn_vFinishBuilder(b);
        MEM_fn_vFree(b);
    }

    GRO_st_StaticGroupSet* m_set = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(StaticGroupMerge, MembersMeshesAreMergedAroundTheirCentreByMaterial) {
    struct Case {
        uint8_t slots;
        std::vector<float> xs;
        // The mean of the members' positions, not the middle of their range: (-3 + 0 + 6) / 3 = 1,
        // where the middle would be 1.5.
        float centre;
    } cases[] = {{1, {0.0f, 4.0f}, 2.0f}, {2, {-3.0f, 0.0f, 6.0f}, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.slots));
        GRO_st_Model* model = TriangleModel(c.slots);
        std::vector<OBJ_cl_GameObject*> members;
        for (float x : c.xs) members.push_back(Static(model, x));
        Build();
        GRO_st_StaticGroup* group = members[0]->m_pstVisual->m_pstStaticGroup;
        ASSERT_NE(group, nullptr);
        ASSERT_NE(group->m_pstMergedGeometry, nullptr);
        const GRO_st_MergedGeometry& g = *group->m_pstMergedGeometry;
        ASSERT_NE(g.m_pstMesh, nullptr);
        EXPECT_EQ(g.m_pstMesh->m_uwRefCount, 1) << "the group's";
        EXPECT_FLOAT_EQ(g.m_afCentre[0], c.centre);
        // Each member adds its own copy of the vertices: 3 * 1 * 2 = 6 in the first case and 3 * 2
        // * 3 = 18 in the second.
        EXPECT_EQ(g.m_pstMesh->m_uwVertexCount, 3 * c.slots * c.xs.size());
        EXPECT_EQ(g.m_pstMesh->m_ucElementCount, c.slots) << "one element per material";
        // Around the centre: the leftmost member's first vertex.
        EXPECT_FLOAT_EQ(g.m_pstMesh->m_afBox[0], c.xs.front() - c.centre);
        // Dissolving queues the merged mesh with the geometry, released after the draw.
        GRO_fn_vDissolveStaticGroup(group);
        EXPECT_EQ(GRO_fn_ulPendingGeometryReleases(), 1u);
        GRO_fn_vFlushGeometryReleases();
        // m_objects keeps these objects, so the next case's Build offers them again; without a
        // model they bring no mesh to merge.
        for (OBJ_cl_GameObject* o : members) GFX_fn_vSetVisualModel(o->m_pstVisual, nullptr);
        GRO_fn_vClearStaticGroupSet(m_set);
    }
}

}  // namespace
