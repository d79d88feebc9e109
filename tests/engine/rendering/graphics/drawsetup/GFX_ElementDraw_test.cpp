// One element of a visual drawn on its own on the in-memory device: the
// mesh's buffers bound, one draw per primitive group with primitives whose
// material the classic path prepares, and nothing for missing arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

struct Group {
    uint16_t startIndex;
    uint16_t primitives;
    uint8_t slot;
};

class ElementDraw : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        start();
        savedDefault = MAT_g_pstDefaultMaterial;
        MAT_g_pstDefaultMaterial = nullptr;
    }
    void TearDown() override {
        MAT_g_pstDefaultMaterial = savedDefault;
        if (element) GRO_fn_vDestroyModelElement(element);
        for (MAT_st_Material* m : materials) MAT_fn_vReleaseMaterial(m);
        releaseClassicSets();
        DrawSetupTest::TearDown();
    }
    MAT_st_Material* material(uint8_t layers = 1) {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(layers);
        m->m_uwRefCount = 1;
        materials.push_back(m);
        return m;
    }
    // An element over a mesh of eight vertices and 24 indices (triangle
    // lists over vertices 0 to 7), one mesh group per entry, with the slot
    // count given; with bIndexed false the mesh has no index buffer.
    GRO_st_ModelElement* makeElement(const std::vector<Group>& groups, uint8_t slotCount, bool bIndexed = true) {
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(uint32_t(groups.size()));
        GRO_fn_vSelectMeshFormat(mesh);
        GDRV_st_BufferHandle* vertices = GDRV_fn_pstCreateVertexBuffer(8u * mesh->m_ucVertexSize, 0);
        GRO_fn_vSetMeshVertexBuffer(mesh, vertices, 8);
        if (bIndexed) {
            GDRV_st_BufferHandle* indices = GDRV_fn_poCreateIndexBuffer(24, 0);
            GRO_fn_vSetMeshIndexBuffer(mesh, indices);
            void* data = nullptr;
            EXPECT_TRUE(GRO_fn_bLockMeshIndices(mesh, &data));
            if (data) {
                auto* index = static_cast<uint16_t*>(data);
                for (uint16_t i = 0; i < 24; ++i) index[i] = uint16_t(i % 8);
                GRO_fn_vUnlockMeshIndices(mesh);
            }
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            GRO_st_MeshElement& e = mesh->element(uint32_t(g));
            e.m_uwFirstVertex = 0;
            e.m_uwVertexCount = 8;
            e.m_uwStartIndex = groups[g].startIndex;
            e.m_uwPrimitiveCount = groups[g].primitives;
            e.m_ucPrimitiveType = uint8_t(D3DPT_TRIANGLELIST);
            e.m_ucMaterialSlot = groups[g].slot;
        }
        element = GRO_fn_pstCreateModelElement();
        GRO_fn_vInitModelElement(element, mesh, slotCount);
        return element;
    }
    std::vector<d3d9_testing::DrawRecord> drawn(GRO_st_ModelElement* e, GFX_st_Visual* v) {
        dev()->BeginScene();
        d3d9_testing::ClearDraws(dev());
        GFX_fn_vDrawSingleElement(e, v);
        dev()->EndScene();
        return d3d9_testing::Draws(dev());
    }

    GRO_st_ModelElement* element = nullptr;
    MAT_st_Material* savedDefault = nullptr;
    std::vector<MAT_st_Material*> materials;
};

TEST_F(ElementDraw, EachGroupWithPrimitivesIsOneIndexedDraw) {
    loadClassicSets();
    // Group 1 has no primitives, group 3 a material without layers, group 4
    // a slot past the element's slots with no default material.
    GRO_st_ModelElement* e = makeElement({{0, 2, 0}, {6, 0, 0}, {9, 5, 1}, {3, 1, 2}, {0, 1, 7}}, 3);
    GRO_fn_vSetElementMaterial(e, 0, material());
    GRO_fn_vSetElementMaterial(e, 1, material());
    GRO_fn_vSetElementMaterial(e, 2, material(0));
    const auto draws = drawn(e, visual());
    ASSERT_EQ(draws.size(), 2u);
    GRO_cl_Mesh* mesh = e->m_pstMesh;
    const struct {
        UINT start, primitives;
    } expected[] = {{0, 2}, {9, 5}};
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        const d3d9_testing::DrawRecord& d = draws[i];
        EXPECT_EQ(d.result, D3D_OK) << d.refusal;
        EXPECT_EQ(d.kind, d3d9_testing::DrawKind::IndexedPrimitive);
        EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(d.start, expected[i].start);
        EXPECT_EQ(d.primitiveCount, expected[i].primitives);
        EXPECT_EQ(d.minVertexIndex, 0u);
        EXPECT_EQ(d.numVertices, 8u);
        EXPECT_EQ(d.stream0, GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer));
        EXPECT_EQ(d.indices, GDRV_fn_pIndexBuffer(mesh->m_pstIndexBuffer));
        EXPECT_EQ(d.declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[mesh->m_ucVertexDecl]);
        EXPECT_NE(d.vertexShader, nullptr) << "the classic vertex variant is bound";
        EXPECT_NE(d.pixelShader, nullptr) << "the classic pixel variant is bound";
    }

    // An empty slot takes the default material once there is one.
    MAT_g_pstDefaultMaterial = material();
    const auto withDefault = drawn(e, visual());
    ASSERT_EQ(withDefault.size(), 3u);
    EXPECT_EQ(withDefault[2].primitiveCount, 1u);
    EXPECT_EQ(withDefault[2].start, 0u);
    EXPECT_EQ(withDefault[2].result, D3D_OK) << withDefault[2].refusal;
}

TEST_F(ElementDraw, AMeshWithoutIndicesDrawsItsVerticesDirectly) {
    loadClassicSets();
    GRO_st_ModelElement* e = makeElement({{0, 1, 0}}, 1, false);
    // Laid out as de-indexing leaves a group: its vertices from the first on.
    e->m_pstMesh->element(0).m_uwFirstVertex = 2;
    e->m_pstMesh->element(0).m_uwVertexCount = 3;
    GRO_fn_vSetElementMaterial(e, 0, material());
    const auto draws = drawn(e, visual());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].kind, d3d9_testing::DrawKind::Primitive);
    EXPECT_EQ(draws[0].start, 2u);
    EXPECT_EQ(draws[0].primitiveCount, 1u);
    EXPECT_EQ(draws[0].result, D3D_OK) << draws[0].refusal;
}

TEST_F(ElementDraw, GroupsWhoseMaterialCannotBePreparedAreSkipped) {
    // No classic variant sets: the classic path refuses every material.
    GRO_st_ModelElement* e = makeElement({{0, 2, 0}, {6, 1, 0}}, 1);
    GRO_fn_vSetElementMaterial(e, 0, material());
    EXPECT_TRUE(drawn(e, visual()).empty());
}

TEST_F(ElementDraw, MissingArgumentsDrawNothing) {
    loadClassicSets();
    GRO_st_ModelElement* e = makeElement({{0, 2, 0}}, 1);
    GRO_fn_vSetElementMaterial(e, 0, material());
    GFX_st_Visual* v = visual();
    EXPECT_TRUE(drawn(nullptr, v).empty());
    EXPECT_TRUE(drawn(e, nullptr).empty());
    GRO_st_ModelElement bare{};
    EXPECT_TRUE(drawn(&bare, v).empty()) << "an element without a mesh";
    // A mesh whose vertex data is gone.
    GRO_fn_vSetMeshVertexBuffer(e->m_pstMesh, nullptr, 0);
    EXPECT_TRUE(drawn(e, v).empty());
    ASSERT_EQ(drawn(nullptr, nullptr).size(), 0u);
}

}  // namespace
