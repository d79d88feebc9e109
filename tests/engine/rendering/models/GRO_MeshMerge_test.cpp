// Merging placed copies of meshes: the centre, rebased indices, the 16-bit
// limits, element order with several elements, regrouping by material and
// the normal transform.
#include "engine/foundation/math/MATH.h"
#include "tests/engine/rendering/models/MeshKit.h"

namespace {

namespace mw = meshwriters;
using MeshMergeTest = meshkit::MeshTest;

// The matrix scales x by sx and then moves it by tx, and leaves y and z alone, so an expected
// position is sx * x + tx. With tx = 2, the vertex at x = 1 lands at x = 3.
MATH_st_Matrix merge_stPlaced(float tx, float sx = 1.0f) {
    MATH_st_Matrix m{};
    m.X.x = sx;
    m.Y.y = 1;
    m.Z.z = 1;
    m.T = {tx, 0, 0};
    m.Tw = 1;
    return m;
}

// n triangles per element over their own vertices; elements' slots given.
mw::Mesh merge_elements(const std::vector<uint8_t>& slots) {
    // Vertex k of element e lies at (k, e, 0), so the y of a merged vertex tells which source
    // element it came from.
    mw::Mesh m;
    for (size_t e = 0; e < slots.size(); ++e) {
        mw::Element el;
        el.firstVertex = uint16_t(3 * e);
        el.vertexCount = 3;
        el.startIndex = uint16_t(3 * e);
        el.primitiveCount = 1;
        el.materialSlot = slots[e];
        m.elements.push_back(el);
        for (int k = 0; k < 3; ++k) {
            mw::appendPlainVertex(m, float(k), float(e), 0);
            // Indices count from the start of the mesh's vertices, not from the element's first
            // vertex: element 1 uses 3, 4 and 5.
            m.indices.push_back(uint16_t(3 * e + k));
        }
    }
    return m;
}

TEST_F(MeshMergeTest, TwoInstancesAroundTheirCentre) {
    GRO_cl_Mesh* mesh = read(merge_elements({0}));
    ASSERT_NE(mesh, nullptr);
    const MATH_st_Matrix a = merge_stPlaced(0), b = merge_stPlaced(2);
    const GRO_st_MergeInstance instances[2] = {{mesh, &a, nullptr, nullptr, 0}, {mesh, &b, nullptr, nullptr, 0}};
    GRO_st_MergeRequest request{2, {}, 0, 0, 0};
    // Three floats for each merged vertex, here two instances of three vertices.
    std::vector<float> scratch(3 * 6);
    GRO_cl_Mesh* merged = GRO_fn_pstMergeMeshes(&request, instances, scratch.data());
    ASSERT_NE(merged, nullptr);
    own(merged);
    // The centre is the mean of the two translations, (0 + 2) / 2 = 1. It is not the middle of the
    // merged extent, which runs from 0 to 4 and would give 2.
    EXPECT_FLOAT_EQ(request.m_afCentre[0], 1.0f);
    EXPECT_EQ(merged->m_uwVertexCount, 6);
    // The second instance's indices 0, 1, 2 are raised by the three vertices that the first one
    // put before them.
    EXPECT_EQ(indexValues(merged), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    const auto bytes = vertexBytes(merged);
    // Positions are stored relative to the centre: 0, 1, 2 and 2, 3, 4, each less 1.
    const float xs[6] = {-1, 0, 1, 1, 2, 3};
    for (int v = 0; v < 6; ++v) EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * v), xs[v]);
    EXPECT_FLOAT_EQ(merged->m_afBox[0], -1.0f);
    EXPECT_FLOAT_EQ(merged->m_afBox[3], 3.0f);
    EXPECT_EQ(request.m_lByteSize, 6 * 64 + 6 * 2);
    EXPECT_TRUE(drawAll(merged).empty());
}

TEST_F(MeshMergeTest, SeveralElementsMergeInElementOrderWithExactTotals) {
    GRO_cl_Mesh* mesh = read(merge_elements({0, 1, 2}));
    ASSERT_NE(mesh, nullptr);
    const MATH_st_Matrix a = merge_stPlaced(0), b = merge_stPlaced(4);
    const GRO_st_MergeInstance instances[2] = {{mesh, &a, nullptr, nullptr, 0}, {mesh, &b, nullptr, nullptr, 0}};
    GRO_st_MergeRequest request{2, {}, 0, 0, 0};
    std::vector<float> scratch(3 * 18);
    GRO_cl_Mesh* merged = own(GRO_fn_pstMergeMeshes(&request, instances, scratch.data()));
    EXPECT_EQ(merged->m_uwVertexCount, 18);
    EXPECT_EQ(merged->m_pstVertexBuffer->m_ulByteSize, 18u * 64);
    EXPECT_EQ(GRO_fn_ulMeshIndexCount(merged), 18u);
    for (uint32_t e = 0; e < 3; ++e) {
        // Output runs element by element and, within an element, instance by instance, so merged
        // element e gathers 2 * 3 vertices and starts at 6 * e.
        EXPECT_EQ(merged->element(e).m_uwFirstVertex, 6 * e);
        EXPECT_EQ(merged->element(e).m_uwVertexCount, 6);
        EXPECT_EQ(merged->element(e).m_uwStartIndex, 6 * e);
        EXPECT_EQ(merged->element(e).m_uwPrimitiveCount, 2);
    }
    // Element 1 of the second instance: its vertices lie at y = 1.
    const auto bytes = vertexBytes(merged);
    // Merged element 1 holds vertices 6 to 11 and the second instance fills the latter half, so
    // vertex 9 is its first there. Byte 4 of a vertex is y.
    EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * 9 + 4), 1.0f);
    EXPECT_EQ(indexValues(merged)[9], 9);
    EXPECT_TRUE(drawAll(merged).empty());
}

TEST_F(MeshMergeTest, ByMaterialRegroupsAndDropsUnmappedSlots) {
    GRO_cl_Mesh* mesh = read(merge_elements({0, 1, 2}));
    ASSERT_NE(mesh, nullptr);
    // The map is indexed by source slot and gives the output element. Slots 0 and 1 swap places,
    // so a merge that merely kept the source order would fail below.
    const uint8_t map[3] = {1, 0, 0xFF};   // slot 2 maps to no output
    const MATH_st_Matrix a = merge_stPlaced(0);
    const GRO_st_MergeInstance instances[1] = {{mesh, &a, map, nullptr, 0}};
    GRO_st_MergeRequest request{1, {}, 0, GRO_C_MergeByMaterial, 2};
    std::vector<float> scratch(3 * 9);
    GRO_cl_Mesh* merged = own(GRO_fn_pstMergeMeshes(&request, instances, scratch.data()));
    ASSERT_EQ(merged->m_ucElementCount, 2);
    // Nine source vertices less the three of slot 2, whose element is left out altogether.
    EXPECT_EQ(merged->m_uwVertexCount, 6);
    // A merged element's slot is its output number: this one was filled from source slot 1.
    EXPECT_EQ(merged->element(0).m_ucMaterialSlot, 0);
    EXPECT_EQ(merged->element(1).m_ucMaterialSlot, 1);
    EXPECT_EQ(merged->element(0).m_uwVertexCount, 3);   // from source element 1
    const auto bytes = vertexBytes(merged);
    EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 4), 1.0f);
    EXPECT_TRUE(drawAll(merged).empty());
}

TEST_F(MeshMergeTest, SixteenBitLimitsAndRefusals) {
    // 32767 + 32768 = 65535 is the most a 16-bit vertex count can hold. One vertex more would wrap
    // to 0, so that merge has to be refused.
    struct Case {
        uint16_t first, second;
        bool accepted;
    } cases[] = {{32767, 32768, true}, {32768, 32768, false}};
    for (const Case& c : cases) {
        mw::Mesh wa, wb;
        for (mw::Mesh* w : {&wa, &wb}) {
            const uint16_t n = w == &wa ? c.first : c.second;
            w->vertices.assign(size_t(n) * 64, 0);
            w->vertexCount = n;
            mw::Element e;
            e.vertexCount = n;
            w->elements.push_back(e);
        }
        GRO_cl_Mesh* a = read(wa);
        GRO_cl_Mesh* b = read(wb);
        ASSERT_TRUE(a && b);
        const MATH_st_Matrix at = merge_stPlaced(0);
        const GRO_st_MergeInstance instances[2] = {{a, &at, nullptr, nullptr, 0}, {b, &at, nullptr, nullptr, 0}};
        GRO_st_MergeRequest request{2, {}, 0, 0, 0};
        // Sized for the larger, refused total, so the buffer is big enough in both cases.
        std::vector<float> scratch(3 * 65536);
        GRO_cl_Mesh* merged = GRO_fn_pstMergeMeshes(&request, instances, scratch.data());
        EXPECT_EQ(merged != nullptr, c.accepted);
        // Null is the expected result of one case, so only a real mesh is handed to own().
        if (merged) own(merged);
    }
    mw::Mesh morph = merge_elements({0});
    morph.flags |= 0x20;
    morph.morph.values = {1};
    morph.morph.vertexCount = 3;
    GRO_cl_Mesh* m = read(morph);
    const MATH_st_Matrix at = merge_stPlaced(0);
    const GRO_st_MergeInstance one[1] = {{m, &at, nullptr, nullptr, 0}};
    GRO_st_MergeRequest request{1, {}, 0, 0, 0};
    // A null scratch buffer does not explain this refusal: the normals test below also passes null
    // and gets a mesh. What differs here is the morph data.
    EXPECT_EQ(GRO_fn_pstMergeMeshes(&request, one, nullptr), nullptr);
}

TEST_F(MeshMergeTest, ScaledNormalsGoThroughTheInverseTranspose) {
    mw::Mesh w = merge_elements({0});
    for (int v = 0; v < 3; ++v) {
        GRO_fn_vWriteFloat(w.vertices.data() + 64 * v + 40, 1.0f);   // normal (1, 1, 0)
        GRO_fn_vWriteFloat(w.vertices.data() + 64 * v + 44, 1.0f);
    }
    GRO_cl_Mesh* mesh = read(w);
    const MATH_st_Matrix scaled = merge_stPlaced(0, 2.0f);
    const GRO_st_MergeInstance one[1] = {{mesh, &scaled, nullptr, nullptr, 0}};
    GRO_st_MergeRequest request{1, {}, 0, 0, 0};
    GRO_cl_Mesh* merged = own(GRO_fn_pstMergeMeshes(&request, one, nullptr));
    const auto bytes = vertexBytes(merged);
    // The inverse transpose of a scale by (2, 1, 1) is a scale by (0.5, 1, 1), so (1, 1, 0)
    // becomes (0.5, 1, 0). The result is stored without being normalised; the plain matrix would
    // have given x = 2.
    EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 40), 0.5f);
    EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 44), 1.0f);
    EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64), 2.0f);   // x = 1 scaled by 2, the centre at 0
}

TEST_F(MeshMergeTest, CompressedPositionsAreEncodedAgainstTheMergedBox) {
    mw::Mesh w = mw::compressedTriangles(1);
    GRO_cl_Mesh* mesh = read(w);
    ASSERT_NE(mesh, nullptr);
    // The loop at the end steps through the merged vertices by this same 32-byte size.
    ASSERT_EQ(mesh->m_ucVertexSize, 32);
    // Ten units apart, the copies span a wider box than the source mesh, so encoded positions
    // copied over unchanged would decode to the wrong places.
    const MATH_st_Matrix a = merge_stPlaced(0), b = merge_stPlaced(10);
    const GRO_st_MergeInstance instances[2] = {{mesh, &a, nullptr, nullptr, 0}, {mesh, &b, nullptr, nullptr, 0}};
    GRO_st_MergeRequest request{2, {}, 0, 0, 0};
    std::vector<float> scratch(3 * 6);
    GRO_cl_Mesh* merged = own(GRO_fn_pstMergeMeshes(&request, instances, scratch.data()));
    // Decoding depends on state taken from the mesh, so the merged mesh must be set before its
    // positions are read.
    GRO_fn_vSetUnpackState(merged);
    const auto bytes = vertexBytes(merged);
    for (int v = 0; v < 6; ++v) {
        float p[3];
        GRO_fn_vReadVertexPosition(bytes.data() + 32 * v, 4, p);
        // The merge leaves the full-precision positions in scratch, which makes them the reference
        // here. The tolerance allows for the rounding of the compressed form.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], scratch[3 * v + i], 1e-3f);
    }
}

}  // namespace
