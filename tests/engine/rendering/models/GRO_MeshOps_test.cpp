// Operations on loaded meshes: material slots, copies, de-indexing, the box
// from the vertices, triangle records, levels of detail and index counts.
#include "tests/engine/rendering/models/MeshKit.h"

namespace {

namespace mw = meshwriters;
using MeshOpsTest = meshkit::MeshTest;

// A one-element mesh of n plain vertices at x = 0, 1, 2, ... and the given indices.
GRO_cl_Mesh* meshops_pstBuild(uint32_t vertices, const std::vector<uint16_t>& indices) {
    // The mesh is handed to the caller, and the tests pass it to own(). Its single element is left
    // for the test to fill in.
    GRO_cl_Mesh* m = GRO_fn_pstCreateMesh(1);
    m->m_ucVertexDecl = 0;
    m->m_ucVertexSize = 64;
    GDRV_st_BufferHandle* vb = nullptr;
    GRO_fn_vNewMeshVertexBuffer(vertices * 64, &vb);
    GRO_fn_vSetMeshVertexBuffer(m, vb, vertices);
    void* data = nullptr;
    if (GRO_fn_bLockMeshVertices(m, vertices, &data)) {
        // With everything else zero, x alone tells the vertices apart, and it equals the vertex
        // number.
        std::memset(data, 0, vertices * 64);
        for (uint32_t v = 0; v < vertices; ++v) GRO_fn_vWriteFloat(static_cast<uint8_t*>(data) + 64 * v, float(v));
        GRO_fn_vUnlockMeshVertices(m);
    }
    // An empty list leaves the mesh with no index buffer at all, which the de-indexing and box
    // tests rely on.
    if (!indices.empty()) {
        GDRV_st_BufferHandle* ib = nullptr;
        // The size is given as a number of indices, whereas the vertex buffer above is sized in
        // bytes.
        GRO_fn_vNewMeshIndexBuffer(uint32_t(indices.size()), &ib);
        GRO_fn_vSetMeshIndexBuffer(m, ib);
        void* out = nullptr;
        if (GRO_fn_bLockMeshIndices(m, &out)) {
            std::memcpy(out, indices.data(), indices.size() * 2);
            GRO_fn_vUnlockMeshIndices(m);
        }
    }
    return m;
}

TEST_F(MeshOpsTest, MaterialSlotsCountDistinctSlots) {
    // Repeats count once wherever they stand: 3, 1, 3, 1, 0 holds three slots. No elements give 0,
    // and 255 counts like any other slot.
    struct Case {
        std::vector<uint8_t> slots;
        uint8_t expected;
    } cases[] = {{{0, 0, 1}, 2}, {{}, 0}, {{5}, 1}, {{3, 1, 3, 1, 0}, 3}, {{255, 0}, 2}};
    for (const Case& c : cases) {
        GRO_cl_Mesh* m = own(GRO_fn_pstCreateMesh(uint32_t(c.slots.size())));
        for (size_t i = 0; i < c.slots.size(); ++i) m->element(uint32_t(i)).m_ucMaterialSlot = c.slots[i];
        EXPECT_EQ(GRO_fn_ucCountMaterialSlots(m), c.expected);
    }
}

TEST_F(MeshOpsTest, CopiesShareBuffersAndGrowWithEmptyElements) {
    mw::Mesh w = mw::plainTriangles(2);
    // A strip of six vertices makes 6 - 2 = 4 triangles, hence the primitive count on the next
    // line.
    w.elements[0].primitiveType = 5;
    w.elements[0].primitiveCount = 4;
    w.flags |= 0x20;
    w.morph.values = {1};
    w.morph.vertexCount = 6;
    GRO_cl_Mesh* m = read(w);
    ASSERT_NE(m, nullptr);
    GRO_cl_Mesh* copy = own(GRO_fn_pstCopyMeshResized(m, 3));
    EXPECT_EQ(copy->m_pstVertexBuffer, m->m_pstVertexBuffer);
    // Two references: the source mesh and its copy hold the same buffer.
    EXPECT_EQ(m->m_pstVertexBuffer->m_uwRefCount, 2);
    EXPECT_EQ(copy->m_pstMorphTargets, m->m_pstMorphTargets);
    EXPECT_EQ(copy->m_ucTail, m->m_ucTail);
    EXPECT_EQ(copy->element(0).m_pstName, m->element(0).m_pstName);
    EXPECT_EQ(m->element(0).m_pstName->m_ucRefCount, 2);
    // The added elements take over the primitive type of element 0 but have zero counts, so they
    // draw nothing until they are filled.
    for (uint32_t e = 1; e < 3; ++e) {
        EXPECT_EQ(copy->element(e).m_ucPrimitiveType, 5);
        EXPECT_EQ(copy->element(e).m_uwPrimitiveCount, 0);
        EXPECT_EQ(copy->element(e).m_uwVertexCount, 0);
    }
    EXPECT_EQ(copy->m_pstLod, nullptr);
}

TEST_F(MeshOpsTest, DeIndexingUpTo65535Indices) {
    // Each index becomes a vertex of its own, so the index count must fit the 16-bit vertex count:
    // 65535 fits and 65536 does not. The third case fails on an index outside the vertex buffer
    // instead.
    struct Case {
        uint32_t indices;
        uint16_t largest;   // largest index value written
        bool succeeds;
    } cases[] = {{65535, 2, true}, {65536, 2, false}, {6, 3, false}};   // index 3 of 3 vertices
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indices);
        std::vector<uint16_t> indices(c.indices);
        for (uint32_t i = 0; i < c.indices; ++i) indices[i] = uint16_t(i % 3);
        // Only the last index carries the value under test; the others cycle through 0, 1, 2. In
        // the first case it would have been 65534 % 3 = 2 anyway, so that list stays regular.
        indices.back() = c.largest;
        GRO_cl_Mesh* m = own(meshops_pstBuild(3, indices));
        m->element(0).m_uwStartIndex = 3;
        m->element(0).m_uwPrimitiveCount = 2;
        m->element(0).m_uwVertexCount = 3;
        GDRV_st_BufferHandle* before = m->m_pstVertexBuffer;
        EXPECT_EQ(GRO_fn_bDeIndexMesh(m), c.succeeds);
        if (!c.succeeds) {
            // A refusal must leave the mesh as it was, with the same vertex buffer and its indices
            // still attached.
            EXPECT_EQ(m->m_pstVertexBuffer, before);
            EXPECT_NE(m->m_pstIndexBuffer, nullptr);
            continue;
        }
        EXPECT_EQ(m->m_pstIndexBuffer, nullptr);
        EXPECT_EQ(m->m_uwVertexCount, 65535);
        // Output vertex i is a copy of vertex index[i], so the old start index 3 turns into the
        // first vertex, and two triangles need 2 * 3 = 6 vertices.
        EXPECT_EQ(m->element(0).m_uwFirstVertex, 3);
        EXPECT_EQ(m->element(0).m_uwVertexCount, 6);
        EXPECT_EQ(m->element(0).m_uwStartIndex, 0);
        const auto bytes = vertexBytes(m);
        ASSERT_EQ(bytes.size(), 65535u * 64);
        EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * 4), 1.0f);   // vertex index[4] = 1
        EXPECT_TRUE(drawAll(m).empty());
    }
    GRO_cl_Mesh* plain = own(meshops_pstBuild(3, {}));
    // A mesh without indices is already in the wanted form, which counts as success.
    EXPECT_TRUE(GRO_fn_bDeIndexMesh(plain));
}

TEST_F(MeshOpsTest, TheBoxReadsUpToTheEndOfTheLastStartingElement) {
    GRO_cl_Mesh* m = own(meshops_pstBuild(20, {}));
    // The element covers vertices 10 to 14, yet the box starts from vertex 0 and ends at 10 + 5.
    // So x runs from 0 to 14, and vertices 15 to 19 have no effect.
    m->element(0).m_uwFirstVertex = 10;
    m->element(0).m_uwVertexCount = 5;
    float box[6];
    GRO_fn_vComputeMeshBox(m, box);
    EXPECT_FLOAT_EQ(box[0], 0.0f);
    EXPECT_FLOAT_EQ(box[3], 14.0f);
    GRO_cl_Mesh* empty = own(GRO_fn_pstCreateMesh(1));
    GRO_fn_vComputeMeshBox(empty, box);
    // With no vertices to read, the box falls back to a unit cube around the origin.
    const float unit[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(std::memcmp(box, unit, 24), 0);
}

TEST_F(MeshOpsTest, TriangleRecordsComeFromAFirstTriangleList) {
    mw::Mesh strip = mw::plainTriangles(2);
    strip.elements[0].primitiveType = 5;
    GRO_cl_Mesh* s = read(strip);
    ASSERT_NE(s, nullptr);
    GRO_fn_vBuildScatterTriangles(s);
    // A strip is not converted: it yields no records and no array rather than an error.
    EXPECT_EQ(s->m_stSurface.m_ulTriangleCount, 0u);
    EXPECT_EQ(s->m_stSurface.m_pstTriangles, nullptr);

    GRO_cl_Mesh* m = read(mw::plainTriangles(2));
    ASSERT_NE(m, nullptr);
    GRO_fn_vBuildScatterTriangles(m);
    ASSERT_EQ(m->m_stSurface.m_ulTriangleCount, 2u);
    ASSERT_NE(m->m_stSurface.m_pstTriangles, nullptr);
    // Record 1 is the second triangle, built from vertices 3, 4 and 5.
    const GDRV_st_ScatterTriangle& t = m->m_stSurface.m_pstTriangles[1];
    EXPECT_FLOAT_EQ(t.m_aafPosition[2][0], 2.0f);   // vertex 5 at (2, 1, 0.5)
    EXPECT_FLOAT_EQ(t.m_aafPosition[2][1], 1.0f);
    EXPECT_FLOAT_EQ(t.m_aafTexCoord[0][1], 0.25f);
    // Colour 0xFF808080: bytes blue, green, red, alpha.
    EXPECT_FLOAT_EQ(t.m_aafColour[0][0], 128 * 0.003921569f);
    // The factor is about 1/255, so a full byte of 255 comes out as 1.
    EXPECT_FLOAT_EQ(t.m_aafColour[0][3], 1.0f * 255 * 0.003921569f);
}

class MeshLodTest : public MeshOpsTest {
protected:
    GRO_cl_Mesh* lodMesh() {
        mw::Mesh w;
        w.flags = 0x8 | 0x10000;
        w.elements.resize(2);
        w.indices.assign(30, 0);
        // Each step starts with a start index. The low bits of its third value name the element,
        // and 0x80 there says that the next step belongs with it. Steps 0 and 1 thus form one
        // group for elements 0 and 1, and steps 2 and 3 another.
        w.lodSteps = {{3, 1, 0x80}, {6, 2, 1}, {12, 1, 0x80}, {15, 1, 1}, {18, 1, 0}};
        // Each level pairs its first step with the number reported for it: from step 2 on, level
        // 9.
        w.lodLevels = {{0, 5}, {2, 9}};
        // One row for each element: primitive count and start index for the low extreme, then
        // count, start index and level for the high one. Element 0 goes from start 0 to start 24
        // at level 11.
        w.lodRanges = {{4, 0, 1, 24, 11}, {2, 3, 1, 27, 12}};
        return read(w);
    }
};

TEST_F(MeshLodTest, ExtremeFactorsApplyTheRangesAndARepeatChangesNothing) {
    GRO_cl_Mesh* m = lodMesh();
    ASSERT_NE(m, nullptr);
    uint32_t levels[2] = {};
    // Factors this close to 0 or 1 bypass the steps and take the ranges directly.
    GRO_fn_vSelectMeshLod(m, 0.00005f, levels);
    EXPECT_EQ(m->element(0).m_uwStartIndex, 0);
    EXPECT_EQ(m->element(0).m_uwPrimitiveCount, 4);
    EXPECT_EQ(m->element(1).m_uwStartIndex, 3);
    GRO_fn_vSelectMeshLod(m, 0.99995f, levels);
    EXPECT_EQ(m->element(0).m_uwStartIndex, 24);
    EXPECT_EQ(m->element(1).m_uwStartIndex, 27);
    EXPECT_EQ(levels[0], 11u);
    EXPECT_EQ(levels[1], 12u);
    // The odd value acts as a marker: it would be overwritten if the repeated factor were applied
    // again. The levels must still be reported, hence the fresh array below.
    m->element(0).m_uwStartIndex = 99;
    uint32_t again[2] = {};
    GRO_fn_vSelectMeshLod(m, 0.99995f, again);
    EXPECT_EQ(m->element(0).m_uwStartIndex, 99);
    EXPECT_EQ(again[1], 12u);
}

TEST_F(MeshLodTest, MiddleFactorsTakeTheStepsBelowThem) {
    GRO_cl_Mesh* m = lodMesh();
    ASSERT_NE(m, nullptr);
    uint32_t levels[2] = {};
    // 0.3 * 5 steps = 1.5, which rounds to 2. Step 2 has the 0x80 bit, so step 3 is taken too:
    // element 0 starts at 12 and element 1 at 15.
    GRO_fn_vSelectMeshLod(m, 0.3f, levels);   // k = 2 advances past the continuation to 3
    EXPECT_EQ(m->element(0).m_uwStartIndex, 12);
    EXPECT_EQ(m->element(1).m_uwStartIndex, 15);
    EXPECT_EQ(levels[0], 9u);
    uint32_t down[2] = {};
    // Step 1 has no 0x80 bit, so the walk ends there. Going down has to replace the starts 12 and
    // 15 with 3 and 6 from the first group.
    GRO_fn_vSelectMeshLod(m, 0.1f, down);      // k = 1 (0.5 rounds to 1)
    EXPECT_EQ(m->element(1).m_uwStartIndex, 6);
    EXPECT_EQ(m->element(0).m_uwStartIndex, 3);
    EXPECT_EQ(down[0], 5u);
}

TEST_F(MeshLodTest, TheStepWalkStopsAtTheLastStep) {
    mw::Mesh w;
    w.flags = 0x8 | 0x10000;
    w.elements.resize(1);
    w.indices.assign(9, 0);
    // The last step has the bit as well, so the bit alone would lead past the table; the walk must
    // also be bounded by the number of steps.
    w.lodSteps = {{0, 1, 0x80}, {3, 1, 0x80}, {6, 1, 0x80}};   // every step says another follows
    w.lodLevels = {{0, 4}};
    w.lodRanges = {{1, 0, 1, 6, 3}};
    GRO_cl_Mesh* m = read(w);
    ASSERT_NE(m, nullptr);
    uint32_t levels[1] = {};
    GRO_fn_vSelectMeshLod(m, 0.99995f, levels);
    // The marker shows that the next call really writes the element.
    m->element(0).m_uwStartIndex = 99;
    // 0.9 * 3 steps = 2.7, which rounds to 3, while the last step is number 2.
    GRO_fn_vSelectMeshLod(m, 0.9f, levels);   // k = 3 rounds past the table: its last step
    EXPECT_EQ(m->element(0).m_uwStartIndex, 6);
    EXPECT_EQ(levels[0], 4u);
    uint16_t blend[1] = {};
    EXPECT_GT(GRO_fn_fSelectMeshLodBlend(m, 0.5f, levels, blend), 0.0f);
}

TEST_F(MeshOpsTest, IndexCountsFollowThePrimitiveType) {
    // For n primitives, types 1, 2 and 4 need n, 2n and 3n indices. Types 3 and 5 share indices
    // between neighbours and need n + 1 and n + 2, so each further primitive costs one. Types 6
    // and 0 count no indices but still report 3 per primitive.
    struct Case {
        uint8_t type;
        uint16_t primitives;
        uint32_t indices, perPrimitive;
    } cases[] = {{1, 5, 5, 1}, {2, 5, 10, 2}, {3, 5, 6, 1}, {4, 5, 15, 3}, {5, 5, 7, 1}, {6, 5, 0, 3}, {0, 5, 0, 3}};
    for (const Case& c : cases) {
        GRO_st_MeshElement e{};
        e.m_ucPrimitiveType = c.type;
        e.m_uwPrimitiveCount = c.primitives;
        // The cast makes a failure print the type as a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(GRO_fn_ulElementIndexCount(&e), c.indices) << int(c.type);
        EXPECT_EQ(GRO_fn_ulIndicesPerPrimitive(&e), c.perPrimitive) << int(c.type);
    }
}

TEST_F(MeshOpsTest, TheSecondColourBitReselectsTheDeclaration) {
    GRO_cl_Mesh* m = read(mw::plainTriangles(1));
    ASSERT_NE(m, nullptr);
    // The declaration follows from the flags, so they are changed through this call and not by
    // writing the field, which would leave the two out of step.
    GRO_fn_vSetMeshFlags(m, m->m_ulFlags | 0x100);
    EXPECT_EQ(m->m_ucVertexDecl, 12);
    GRO_fn_vSetMeshFlags(m, m->m_ulFlags & ~0x100u);
    EXPECT_EQ(m->m_ucVertexDecl, 0);
}

}  // namespace
