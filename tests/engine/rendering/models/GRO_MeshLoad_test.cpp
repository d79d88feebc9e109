// The mesh record as the loader reads it: each flag's fields, the vertex
// layouts on devices with and without DEC3N and compressed vertices, and
// damaged records refused whole.
#include <functional>
#include <random>

#include "tests/engine/rendering/models/MeshKit.h"

namespace {

namespace mw = meshwriters;
using meshkit::MeshTest;
using MeshLoadTest = MeshTest;

// Writes mesh descriptions into record bytes, reads them back as meshes and compares buffers,
// elements and optional blocks with the description. The device capabilities are set before a
// read, because the loader picks the vertex layout from them and may widen or unpack the vertices.
// Other tests damage, cut or randomly change the bytes: a refused record must leave no device
// object behind, and a mesh that does load must draw inside its buffers. The last test goes
// through the bigfile and the loader's context, where a key can be resolved to a second mesh.
mw::Mesh load_noVertices() {
    mw::Mesh m;
    m.flags = 0x8;
    mw::Element e;
    e.primitiveCount = 1;
    m.elements.push_back(e);
    m.indices = {0, 1, 2};
    return m;
}

// Nine indices make three triangles, starting at 0, 3 and 6, shared by two elements with one range
// entry each. The second part of range 0 is two triangles from index 3, so it ends at 3 + 2 x 3 =
// 9, exactly the index count. The damaged records below start from this mesh and break one of
// these relations at a time.
mw::Mesh load_lodMesh() {
    mw::Mesh m = load_noVertices();
    m.flags = 0x8 | 0x10000;
    m.elements.push_back(m.elements[0]);
    m.indices = {0, 1, 2, 2, 1, 0, 0, 0, 0};
    m.lodSteps = {{3, 1, 0x80}, {0, 1, 1}, {6, 1, 0}};
    m.lodLevels = {{0, 5}, {2, 9}};
    m.lodRanges = {{1, 0, 2, 3, 11}, {1, 3, 1, 6, 12}};
    return m;
}

// `make` builds the description and `dec3n` and `compressed` describe the device it is loaded on.
// `check` gets the same description back along with the mesh, so expected bytes can be taken from
// it instead of being written out again.
struct LoadCase {
    const char* name;
    std::function<mw::Mesh()> make;
    bool dec3n;
    bool compressed;
    std::function<void(GRO_cl_Mesh*, const mw::Mesh&)> check;
};

TEST_F(MeshLoadTest, FixturesReadAsTheirFlagsSay) {
    const LoadCase cases[] = {
        {"no vertex data, indices still read", load_noVertices, true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             EXPECT_EQ(m->m_pstVertexBuffer, nullptr);
             EXPECT_EQ(GRO_fn_ulMeshIndexCount(m), 3u);
             EXPECT_EQ(m->m_ulFlags & 0x2u, 0u);
         }},
        {"LOD data without 0x8 skips the indices",
         [] {
             mw::Mesh m = mw::plainTriangles(2);
             // Only the LOD flag is added, so the record carries no LOD block that the loader
             // would read; the mesh must load with vertices and without an index buffer.
             m.flags |= 0x10000;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_NE(m->m_pstVertexBuffer, nullptr);
             EXPECT_EQ(m->m_pstIndexBuffer, nullptr);
             EXPECT_EQ(MeshTest::vertexBytes(m), w.vertices);
             // The tail is the record's last byte. It reads correctly only if the loader consumed
             // the fields before it at their true sizes, so several cases use it to show that
             // nothing shifted.
             EXPECT_EQ(m->m_ucTail, w.tail);
         }},
        {"primitive types 0 and 6 become triangle lists",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.elements[0].primitiveType = 0;
             m.elements.push_back(m.elements[0]);
             m.elements[1].primitiveType = 6;
             m.elements.push_back(m.elements[0]);
             m.elements[2].primitiveType = 5;
             // A strip needs two indices more than it has triangles, so one triangle uses three,
             // the same as a list. That keeps the third element inside the single triangle's data
             // while its type 5 must come through unchanged.
             m.elements[2].primitiveCount = 1;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             EXPECT_EQ(m->element(0).m_ucPrimitiveType, 4);
             EXPECT_EQ(m->element(1).m_ucPrimitiveType, 4);
             EXPECT_EQ(m->element(2).m_ucPrimitiveType, 5);
         }},
        {"skinned bytes 31 and 35 read as 0", [] { return mw::skinnedTriangles(2); }, true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_EQ(m->m_ucVertexDecl, 31);
             const auto bytes = MeshTest::vertexBytes(m);
             ASSERT_EQ(bytes.size(), w.vertices.size());
             // Vertices are 64 bytes apart. Bytes 28 and 34 are compared as well, so clearing more
             // than the two single bytes, such as the whole four-byte groups around them, would be
             // noticed.
             for (size_t v = 0; v < bytes.size() / 64; ++v) {
                 EXPECT_EQ(bytes[64 * v + 31], 0);
                 EXPECT_EQ(bytes[64 * v + 35], 0);
                 EXPECT_EQ(bytes[64 * v + 28], w.vertices[64 * v + 28]);
                 EXPECT_EQ(bytes[64 * v + 34], w.vertices[64 * v + 34]);
             }
         }},
        {"names of length 0 are no name; others are not terminated",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.elements.push_back(m.elements[0]);
             m.elements[1].name = "";
             m.elements[0].name = "hull";
             m.elements[0].materialSlot = 3;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             ASSERT_NE(m->element(0).m_pstName, nullptr);
             EXPECT_EQ(m->element(0).m_pstName->m_ucLength, 4);
             // The characters have no terminator, so the string is built from the stored length;
             // reading up to a zero byte would run past the name.
             EXPECT_EQ(std::string(m->element(0).m_pstName->m_acChars, 4), "hull");
             EXPECT_EQ(m->element(0).m_ucMaterialSlot, 3);
             EXPECT_EQ(m->element(1).m_pstName, nullptr);
         }},
        {"a skipped 16-bit field and the 28-byte block; lead and box kept",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.flags |= 0x100000 | 0x20000;
             m.lead = 2.5f;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             // The flag describes the layout of the record, not the mesh in memory, so it must be
             // gone after the read.
             EXPECT_EQ(m->m_ulFlags & 0x100000u, 0u);
             EXPECT_FLOAT_EQ(m->m_fLead, 2.5f);
             for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m->m_afBox[i], w.box[i]);
         }},
        {"compressed without DEC3N widens to 40 bytes (declaration 8)", [] { return mw::compressedTriangles(2); },
         false, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_EQ(m->m_ucVertexDecl, 8);
             EXPECT_EQ(m->m_ucVertexSize, 40);
             const auto bytes = MeshTest::vertexBytes(m);
             ASSERT_EQ(bytes.size(), 40u * w.vertexCount);
             // The first 24 bytes are copied as they are and the last 8 become 16, which gives 24
             // + 16 = 40. The 10-bit value 0x1FF, 511 and the largest positive one, must become
             // 32767, the largest positive short, so that both formats decode to the same full
             // scale.
             EXPECT_EQ(std::memcmp(bytes.data(), w.vertices.data(), 24), 0);
             EXPECT_EQ(GRO_fn_wReadShort(bytes.data() + 24), 32767);   // 0x1FF
         }},
        {"compressed second colour without DEC3N is declaration 24",
         [] {
             mw::Mesh m = mw::compressedTriangles(1);
             m.flags |= 0x100;
             return m;
         },
         false, true, [](GRO_cl_Mesh* m, const mw::Mesh&) { EXPECT_EQ(m->m_ucVertexDecl, 24); }},
        {"compressed skinned without DEC3N is declaration 43",
         [] {
             mw::Mesh m = mw::compressedTriangles(1);
             // The two skinning bits together select declaration 43; with 0x1 alone the record has
             // the older head, which a later case covers.
             m.flags |= 0x1 | 0x2;
             return m;
         },
         false, true, [](GRO_cl_Mesh* m, const mw::Mesh&) { EXPECT_EQ(m->m_ucVertexDecl, 43); }},
        {"an older compressed skinned head turns its second pair into COLOR0",
         [] {
             mw::Mesh m = mw::compressedTriangles(1);
             m.flags |= 0x1;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_EQ(m->m_ucVertexDecl, 37);
             const auto bytes = MeshTest::vertexBytes(m);
             ASSERT_EQ(bytes.size(), w.vertices.size());
             // 0.75 x 255 = 191.25 gives 191 and 0.5 x 255 = 127.5 gives 127, so the fractions are
             // cut off. The pair is stored twice, second value first, in the four bytes at offset
             // 12, and the bytes from 16 on must stay as they were written.
             const uint8_t colour[4] = {191, 127, 191, 127};   // pair (0.5, 0.75) as b, a, b, a
             EXPECT_EQ(std::memcmp(bytes.data() + 12, colour, 4), 0);
             EXPECT_EQ(std::memcmp(bytes.data() + 16, w.vertices.data() + 16, 16), 0);
         }},
        {"compressed with DEC3N stays 32 bytes", [] { return mw::compressedTriangles(1); }, true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_EQ(m->m_ucVertexDecl, 4);
             EXPECT_EQ(MeshTest::vertexBytes(m), w.vertices);
         }},
        {"without compressed-vertex support the vertices become 64-byte floats",
         [] { return mw::compressedTriangles(1); }, true, false,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_EQ(m->m_ucVertexDecl, 0);
             EXPECT_EQ(m->m_ucVertexSize, 64);
             EXPECT_EQ(m->m_ulFlags & 0x4u, 0u);
             const auto bytes = MeshTest::vertexBytes(m);
             ASSERT_EQ(bytes.size(), 64u * w.vertexCount);
             // GRO_fn_vDecodePosition works from the shared unpack state, so the state must be set
             // from this record's box before the loop; with another mesh's box the expected
             // positions would be wrong.
             GRO_fn_vSetUnpackStateFromBox(w.box);
             for (uint32_t v = 0; v < w.vertexCount; ++v) {
                 GRD_st_PositionCompressed p;
                 GRO_fn_vReadPosition(w.vertices.data() + 32 * v, &p);
                 float expected[3];
                 GRO_fn_vDecodePosition(&p, expected);
                 for (int i = 0; i < 3; ++i)
                     EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * v + 4 * i), expected[i]);
                 // Source vertices are 32 bytes apart and the unpacked ones 64. The float at
                 // offset 40 comes from the 10-bit value 511 times the DEC3N scale, and the one at
                 // offset 12 + 8 = 20 is 256 x 2 / 1024 = 0.5.
                 EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * v + 40), 511 * GRO_C_Dec3NScale);
                 EXPECT_FLOAT_EQ(GRO_fn_fReadFloat(bytes.data() + 64 * v + 12 + 8), 256.0f * 2 / 1024);
             }
         }},
        {"decompressed skinned vertices take declaration 31",
         [] {
             mw::Mesh m = mw::compressedTriangles(1);
             m.flags |= 0x1 | 0x2;
             return m;
         },
         false, false,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             EXPECT_EQ(m->m_ucVertexDecl, 31);
             EXPECT_EQ(m->m_ucVertexSize, 64);
         }},
        {"surface block version 1: no sizes, no key",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.flags |= 0x200000;
             m.surface.version = 1;
             m.surface.value = 0xABCDEF;
             m.surface.params[0] = 7;
             m.surface.params[2] = 9;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             EXPECT_EQ(m->m_stSurface.m_ulValue, 0xABCDEFu);
             EXPECT_FLOAT_EQ(m->m_stSurface.m_afParams[0], 7);
             // Parameter 2 of the mesh is a size, which a version 1 block does not hold, so it
             // falls back to 1. The record's own third parameter therefore lands at index 4,
             // behind the sizes.
             EXPECT_FLOAT_EQ(m->m_stSurface.m_afParams[2], 1.0f);   // default size
             EXPECT_FLOAT_EQ(m->m_stSurface.m_afParams[4], 9);
             EXPECT_EQ(m->m_stSurface.m_ulTriangleCount, 0u);
         }},
        {"surface block version 3: sizes and a key, no triangles",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.flags |= 0x200000;
             m.surface.version = 3;
             m.surface.sizes[0] = 4;
             m.surfaceKey = 0x1234;
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             EXPECT_FLOAT_EQ(m->m_stSurface.m_afParams[2], 4);
             EXPECT_EQ(m->m_stSurface.m_pstTriangles, nullptr);
             EXPECT_EQ(m->m_stSurface.m_pvLinked, nullptr);   // no loader: refused
             // A link that cannot be resolved costs only the link: the mesh still loads, and the
             // bytes after the surface block are still read in place.
             EXPECT_EQ(m->m_ucTail, w.tail);
         }},
        {"surface block version 4: triangles scattered corner by corner",
         [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.flags |= 0x200000;
             m.surface.version = 4;
             mw::SurfaceTriangle t;
             for (int i = 0; i < 34; ++i) t.values[i] = float(i);
             m.surface.triangles = {t, t};
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             ASSERT_EQ(m->m_stSurface.m_ulTriangleCount, 2u);
             // Values run from 0 to 33, so a field's value is its place in the record. A corner
             // takes 11 floats: corner 1 starts at 11, its colour ends at 11 + 7 = 18, and corner
             // 2 has its second texture coordinate at 22 + 9 = 31. The corner value is the last of
             // the 11, at 10 for corner 0, and value 33 follows the three corners. Looking at the
             // second triangle also tests the step from one triangle to the next.
             const GDRV_st_ScatterTriangle& t = m->m_stSurface.m_pstTriangles[1];
             EXPECT_FLOAT_EQ(t.m_aafPosition[1][0], 11);
             EXPECT_FLOAT_EQ(t.m_aafColour[1][3], 18);
             EXPECT_FLOAT_EQ(t.m_aafTexCoord[2][1], 31);
             EXPECT_FLOAT_EQ(t.m_afCornerValue[0], 10);
             EXPECT_FLOAT_EQ(t.m_fValue, 33);
         }},
        {"morph targets", [] {
             mw::Mesh m = mw::plainTriangles(1);
             m.flags |= 0x20;
             m.morph.values = {5, 6};
             m.morph.vertexCount = 3;
             for (int i = 0; i < 18; ++i) m.morph.positions.push_back(float(i));
             return m;
         },
         true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh& w) {
             ASSERT_NE(m->m_pstMorphTargets, nullptr);
             EXPECT_EQ(m->m_pstMorphTargets->m_uwRefCount, 1);
             EXPECT_EQ(m->m_pstMorphTargets->m_ucTargetCount, 2);
             EXPECT_EQ(m->m_pstMorphTargets->m_astTargets[1].m_ulKey, 6u);
             // Two targets of three vertices at 12 bytes each make 72; the keys are kept in the
             // set and take no room in the buffer.
             EXPECT_EQ(m->m_pstMorphTargets->m_pstBuffer->m_ulByteSize, 72u);
             EXPECT_EQ(m->m_ucTail, w.tail);
         }},
        {"a LOD block", load_lodMesh, true, true,
         [](GRO_cl_Mesh* m, const mw::Mesh&) {
             ASSERT_NE(m->m_pstLod, nullptr);
             EXPECT_EQ(m->m_pstLod->m_ulStepCount, 3u);
             EXPECT_EQ(m->m_pstLod->m_pstSteps[0].m_ucElement, 0x80);
             EXPECT_EQ(m->m_pstLod->m_pstLevels[1].m_ulValue, 9u);
             EXPECT_EQ(m->m_pstLod->m_pstRanges[1].m_uwStart1, 6);
             EXPECT_EQ(m->m_pstLod->m_pstRanges[1].m_uwPrimitives1, 1);
             EXPECT_EQ(m->m_pstLod->m_pstRanges[0].m_ulLevel1, 11u);
             // A loaded LOD block starts with a factor of -1, before one has been chosen for
             // drawing.
             EXPECT_FLOAT_EQ(m->m_pstLod->m_fCurrentFactor, -1.0f);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This must come before the read, because the vertex layout is settled when the mesh is
        // loaded and not when it is drawn.
        setCaps(c.dec3n, c.compressed);
        const mw::Mesh w = c.make();
        GRO_cl_Mesh* m = read(w);
        ASSERT_NE(m, nullptr);
        c.check(m, w);
        // drawAll gives back the draws that were refused, so an empty list means that the elements
        // fit the buffers the loader made, after any change of vertex size or primitive type.
        EXPECT_TRUE(drawAll(m).empty());
    }
}

TEST_F(MeshLoadTest, APackedRecordReadsLikeThePlainOne) {
    mw::Mesh plain = mw::skinnedTriangles(3);
    plain.flags |= 0x200000 | 0x100000;
    plain.surface.version = 2;
    plain.elements[0].name = "abc";
    mw::Mesh packed = plain;
    // Both records come from the same description and differ only in this bit, which has the body
    // packed. The loader clears it after unpacking, so the flags of the two meshes must be equal
    // too.
    packed.flags |= 0x80000000u;
    GRO_cl_Mesh* a = read(plain);
    GRO_cl_Mesh* b = read(packed);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->m_ulFlags, a->m_ulFlags);
    EXPECT_EQ(b->m_ulFlags & 0x80000000u, 0u);
    EXPECT_EQ(MeshTest::vertexBytes(a), MeshTest::vertexBytes(b));
    EXPECT_EQ(MeshTest::indexValues(a), MeshTest::indexValues(b));
    // Compared as raw bytes, so even a difference in the last bit of a float counts: 24 bytes are
    // the six box values and 28 are seven surface parameters.
    EXPECT_EQ(std::memcmp(a->m_afBox, b->m_afBox, 24), 0);
    EXPECT_EQ(std::memcmp(&a->m_stSurface.m_afParams, &b->m_stSurface.m_afParams, 28), 0);
    EXPECT_EQ(a->m_ucTail, b->m_ucTail);
}

// The benchmark's meshes (20,000 triangles): the vertex buffer holds the
// stream's vertices (widened one by one without DEC3N), the index buffer its
// indices; and an index outside its element anywhere in a long index list,
// in a full group of eight or in the tail, refuses the record with the same
// message as before the bounds were taken eight at a time.
TEST_F(MeshLoadTest, LargeMeshesLoadTheirStreamBytesAndCheckEveryIndex) {
    for (const bool compressed : {false, true}) {
        for (const bool dec3n : {true, false}) {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + (dec3n ? ", DEC3N" : ", widened"));
            setCaps(dec3n, compressed);
            const mw::Mesh w = compressed ? mw::compressedTriangles(20000) : mw::plainTriangles(20000);
            GRO_cl_Mesh* m = read(w);
            ASSERT_NE(m, nullptr);
            std::vector<uint8_t> expected = w.vertices;
            // Only compressed vertices contain the 10-bit fields that need widening, so plain
            // vertices must match the stream whatever the DEC3N setting. Here the expected buffer
            // is made vertex by vertex, 32 bytes in and 40 out.
            if (compressed && !dec3n) {
                expected.assign(size_t(w.vertexCount) * 40, 0);
                for (uint32_t v = 0; v < w.vertexCount; ++v)
                    GRO_fn_vWidenVertex(w.vertices.data() + 32 * v, expected.data() + 40 * v);
            }
            EXPECT_TRUE(MeshTest::vertexBytes(m) == expected);
            EXPECT_TRUE(MeshTest::indexValues(m) == w.indices);
        }
    }
    // Positions 9 and 16 lie near the start of the 60,000 indices and 59998 and 59999 at the very
    // end, so a check that stops early or skips a stretch at either end is noticed.
    const struct {
        size_t at;
        int kind;  // 0: at the vertex count, 1: below the element's first vertex, 2: past its range
        const char* message;
    } damaged[] = {
        {9, 0, "an index lies at or beyond its vertex count"},
        {59999, 0, "an index lies at or beyond its vertex count"},
        {16, 1, "an index lies outside its element's vertex range"},
        {59998, 2, "an index lies outside its element's vertex range"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.at);
        mw::Mesh w = mw::plainTriangles(20000);
        if (d.kind == 1) {
            // The element now covers vertices 1 up to the last. Existing zeros are moved to 1
            // first, so the 0 planted afterwards is the only index outside the range and must be
            // the one that causes the refusal.
            w.elements[0].firstVertex = 1;
            w.elements[0].vertexCount = uint16_t(w.vertexCount - 1);
            for (uint16_t& index : w.indices) index = index == 0 ? 1 : index;
            w.indices[d.at] = 0;
        } else if (d.kind == 2) {
            // The element gives up the last vertex, and indices naming it are moved to 0. The
            // planted index is still below the mesh's vertex count, so it can fail only the
            // element's range check, and the message must say so.
            w.elements[0].vertexCount = uint16_t(w.vertexCount - 1);
            for (uint16_t& index : w.indices) index = index == w.vertexCount - 1 ? 0 : index;
            w.indices[d.at] = uint16_t(w.vertexCount - 1);
        } else {
            w.indices[d.at] = w.vertexCount;
        }
        kit::DbgCapture capture;
        EXPECT_EQ(read(w), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, d.message));
    }
}

// Records that do not hold together, each refused with nothing kept.
mw::Mesh load_damaged(int which) {
    // Two plain triangles with 6 vertices, to which one damage is applied. Case 5 claims 7
    // vertices for the element and case 6 needs 9 indices. In case 10 the range would end at 8 + 2
    // x 3 = 14, beyond the 9 indices. Case 11 keeps the range itself valid, vertices 1 to 5, so
    // only index 0 is wrong. Case 13 needs 9 vertices when drawn without indices. A number with no
    // case returns the intact record.
    mw::Mesh m = mw::plainTriangles(2);
    switch (which) {
        case 0: m.indices[4] = m.vertexCount; break;                        // an index at the vertex count
        case 1: m.vertexCount += 1; break;                                  // more vertices than the payload
        case 2: m.indexCountWritten = 0x7FFFFFFF; break;                    // more indices than the payload
        case 3: m.flags |= 0x80000000u; m.unpackedSizeWritten = 0xFFFFFFFFll; break;   // 4 GB unpacked
        case 4: m = load_lodMesh(); m.lodSteps[1].element = 5; break;       // a step naming a missing element
        case 5: m.elements[0].vertexCount += 1; break;                      // a range outside its buffer
        case 6: m.elements[0].primitiveCount += 1; break;                   // indices past the index buffer
        case 7: m.vertexSize = 32; break;                                   // size not of its layout
        case 8: m = load_lodMesh(); m.lodRanges.pop_back(); break;          // ranges not one per element
        case 9: m = load_lodMesh(); m.lodLevels[1].firstStep = 9; break;    // a level past its steps
        case 10: m = load_lodMesh(); m.lodRanges[0].start1 = 8; break;      // a range past the indices
        case 11: m.elements[0].firstVertex = 1; m.elements[0].vertexCount = 5; break;   // index 0 outside the element
        case 12: m.flags |= 0x80000000u; m.unpackedSizeWritten = 1; break;    // unpacks to another size
        case 13: m.indices.clear(); m.elements[0].primitiveCount = 3; break;  // drawn without indices past the end
    }
    return m;
}

TEST_F(MeshLoadTest, DamagedRecordsAreRefusedWithNothingKept) {
    // The bound must follow the last case of load_damaged: a higher number would build an
    // undamaged record, which loads.
    for (int which = 0; which <= 13; ++which) {
        SCOPED_TRACE(which);
        const std::vector<uint8_t> body = mw::writeMeshBody(load_damaged(which));
        const size_t live = d3d9_testing::LiveObjectCount();
        kit::DbgCapture capture;
        EXPECT_EQ(GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0), nullptr);
        const HeapMark mark = heapMark();
        // The record is refused a second time between the two heap marks. Anything allocated just
        // once during the first refusal is then already counted, and a difference means memory
        // kept by each refusal.
        EXPECT_EQ(GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0), nullptr);
        EXPECT_TRUE(heapMark() == mark);
        EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
    }
}

TEST_F(MeshLoadTest, EveryTruncationIsRefused) {
    std::vector<mw::Mesh> records = {mw::plainTriangles(2), load_lodMesh(), mw::compressedTriangles(1)};
    // Record 0 gets a surface block with one triangle and a morph-target set, so the cuts pass
    // through both optional blocks. Its copy, added last, is packed and runs through the same
    // contents in that form.
    records[0].flags |= 0x200000 | 0x20;
    records[0].surface.version = 4;
    records[0].surface.triangles.resize(1);
    records[0].morph.values = {1};
    records[0].morph.vertexCount = 6;
    records.push_back(records[0]);
    records.back().flags |= 0x80000000u;
    for (size_t r = 0; r < records.size(); ++r) {
        const std::vector<uint8_t> body = mw::writeMeshBody(records[r]);
        // The uncut body must load first; otherwise the refusals below could come from a record
        // that was never valid.
        ASSERT_NE(readBody(body), nullptr) << r;
        // A plain record cut inside its morph-target set loses only the set
        // (tested below); every other cut refuses the record.
        const bool plainMorph = (records[r].flags & 0x80000020u) == 0x20u;
        // The set lies directly before the one tail byte, so its start is counted back from the
        // end. For the other records the start is put at the body's end, which makes the skip
        // below match no length.
        const size_t morphStart =
            plainMorph ? body.size() - 1 - mw::writeMorphTargetSet(records[r].morph).size() : body.size();
        const size_t live = d3d9_testing::LiveObjectCount();
        kit::DbgCapture capture;
        for (size_t length = 0; length < body.size(); ++length) {
            // Cuts inside the set are passed over, but a body short of just its last byte is
            // tested: its set is whole and only the tail is missing, and that refuses the mesh.
            if (length >= morphStart && length < body.size() - 1) continue;
            EXPECT_EQ(GRO_fn_pstReadMesh(body.data(), length, nullptr, 0), nullptr) << r << " at " << length;
            EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
        }
    }
}

// Damaged morph-target sets: targets running past the record refuse the
// set with a message; the mesh loads without it (and keeps a new mesh's tail
// value, as the set's bytes took the place of the tail byte). Each cut body lies in a block of its own size, so
// the sanitizer sees any read past it.
TEST_F(MeshLoadTest, DamagedMorphSetsAreRefusedAndTheMeshLoadsWithoutThem) {
    mw::Mesh w = mw::plainTriangles(1);
    w.flags |= 0x20;
    w.morph.values = {5, 6};
    w.morph.vertexCount = 3;
    const std::vector<uint8_t> whole = mw::writeMeshBody(w);
    // The set takes 3 bytes of counts, then a 4-byte key and 3 x 12 bytes of floats for each of
    // two targets: 3 + 2 x 40 = 83. The cut lengths and patch offsets below are measured from its
    // start.
    const size_t setBytes = mw::writeMorphTargetSet(w.morph).size();
    const size_t morphStart = whole.size() - 1 - setBytes;
    struct Damage {
        const char* what;
        size_t length;       // bytes of the body kept
        int patchAt;         // offset from the set's start, or -1
        uint8_t value;
    } const damages[] = {
        {"no set bytes at all", morphStart, -1, 0},
        {"counts cut", morphStart + 2, -1, 0},
        {"cut in the first target's key", morphStart + 5, -1, 0},
        {"cut in the last target's floats", whole.size() - 3, -1, 0},
        {"target count raised to 255", whole.size(), 0, 255},
        {"vertex count raised to 65535", whole.size(), 2, 0xFF},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> body(whole.begin(), whole.begin() + std::ptrdiff_t(d.length));
        // Offset 0 is the target count. Offset 2 is the high byte of the 16-bit vertex count, so
        // the 3 stored there becomes 0xFF03, or 65,283. Either way the targets would need far more
        // bytes than the record has.
        if (d.patchAt >= 0) body[morphStart + size_t(d.patchAt)] = d.value;
        const size_t live = d3d9_testing::LiveObjectCount();
        kit::DbgCapture capture;
        GRO_cl_Mesh* m = GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_pstMorphTargets, nullptr);
        EXPECT_EQ(m->m_ucTail, 255);   // a new mesh's: the record holds none
        EXPECT_NE(m->m_pstVertexBuffer, nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "morph-target set is refused"));
        // Released by hand inside the loop, so that the device objects can be compared with the
        // count from before this read.
        GRO_fn_vReleaseMesh(m);
        EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
    }
    // The set alone: refused with nothing made and nothing used.
    std::vector<uint8_t> set = mw::writeMorphTargetSet(w.morph);
    set.pop_back();
    const size_t live = d3d9_testing::LiveObjectCount();
    const HeapMark mark = heapMark();
    kit::DbgCapture capture;
    // Starts at a value the function would not give, so that the 0 expected below must have been
    // written by the refused read.
    size_t used = 99;
    EXPECT_EQ(GRO_fn_pstReadMorphTargetSet(set.data(), set.size(), &used), nullptr);
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(heapMark() == mark);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
}

// A whole set: keys, offsets of target i at i x V x 12, the floats in the
// buffer in target order, one reference on the set and one on its buffer.
TEST_F(MeshLoadTest, MorphSetHoldsItsTargetsAtTheirOffsets) {
    mw::MorphTargets morph;
    morph.values = {0x51, 0x52, 0x53};
    morph.vertexCount = 2;
    // Three targets of two vertices take 18 floats. A target fills 2 x 12 = 24 bytes of the
    // buffer, so the offsets are 0, 24 and 48, and reading the buffer straight through gives 0 to
    // 17 without a gap.
    for (int i = 0; i < 18; ++i) morph.positions.push_back(float(i));
    const std::vector<uint8_t> bytes = mw::writeMorphTargetSet(morph);
    size_t used = 0;
    GRO_st_MorphTargetSet* set = GRO_fn_pstReadMorphTargetSet(bytes.data(), bytes.size(), &used);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(set->m_uwRefCount, 1);
    EXPECT_EQ(set->m_uwVertexCount, 2);
    ASSERT_EQ(set->m_ucTargetCount, 3);
    for (uint32_t t = 0; t < 3; ++t) {
        EXPECT_EQ(set->m_astTargets[t].m_ulKey, 0x51u + t);
        EXPECT_EQ(set->m_astTargets[t].m_ulOffset, t * 24u);
    }
    ASSERT_NE(set->m_pstBuffer, nullptr);
    EXPECT_EQ(set->m_pstBuffer->m_uwRefCount, 1);
    EXPECT_EQ(set->m_pstBuffer->m_ulCreationFlags, 0u);
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(GDRV_fn_pVertexBuffer(set->m_pstBuffer)->Lock(0, 0, &data, D3DLOCK_READONLY)));
    for (int i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(static_cast<float*>(data)[i], float(i));
    GDRV_fn_pVertexBuffer(set->m_pstBuffer)->Unlock();
    GRO_fn_vReleaseMorphTargetSet(set);
    // A fresh set waits for its keys.
    GRO_st_MorphTargetSet* fresh = GRO_fn_pstCreateMorphTargetSet(2, 4);
    // Creating a set takes no reference, whereas reading one leaves it with 1. The key is all ones
    // until it is filled in, but the offset is already known from the vertex count: 1 x 4 x 12 =
    // 48.
    EXPECT_EQ(fresh->m_uwRefCount, 0);
    EXPECT_EQ(fresh->m_astTargets[1].m_ulKey, 0xFFFFFFFFu);
    EXPECT_EQ(fresh->m_astTargets[1].m_ulOffset, 48u);
    GRO_fn_vReleaseMorphTargetSet(fresh);
}

TEST_F(MeshLoadTest, NoLoadedMeshDrawsOutsideItsBuffers) {
    const std::vector<mw::Mesh> seeds = {mw::plainTriangles(3), mw::skinnedTriangles(2), mw::compressedTriangles(2)};
    std::uniform_int_distribution<int> byte(0, 255);
    kit::DbgCapture capture;
    int loaded = 0;
    for (const mw::Mesh& seed : seeds) {
        const std::vector<uint8_t> body = mw::writeMeshBody(seed);
        std::uniform_int_distribution<size_t> at(0, body.size() - 1);
        // A round changes one, two or three bytes at random places, which may fall on the same
        // byte. Either outcome of the read is accepted; the rule under test is that a mesh the
        // loader lets through has no draw that reaches outside its buffers.
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> mutated = body;
            for (int n = 0; n < 1 + round % 3; ++n) mutated[at(kit::rng())] = uint8_t(byte(kit::rng()));
            GRO_cl_Mesh* m = GRO_fn_pstReadMesh(mutated.data(), mutated.size(), nullptr, 0);
            if (!m) continue;
            ++loaded;
            for (const std::string& refusal : drawAll(m)) ADD_FAILURE() << refusal;
            GRO_fn_vReleaseMesh(m);
        }
    }
    // If no changed record loaded, the loop would have drawn nothing and proved nothing.
    EXPECT_GT(loaded, 0);
}

}  // namespace

// Through the bigfile: the loader bound to type 13928, its key list and the
// surface block's linked object taking a reference.
#include <cstdio>

#include "engine/foundation/bigfile/BIG.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

TEST_F(MeshLoadTest, MeshesLoadThroughTheBigfileWithTheirLinkedObject) {
    BAS_fn_vInitScratchArea();
    // The context must exist before a loader can be registered in it, and the mesh type must be
    // registered before the request, or the entries could not be turned into meshes.
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(GRO_C_MeshType, GRO_fn_lLoadMeshEntry);
    const std::string path = ::testing::TempDir() + "kolm-gro-mesh-" + std::to_string(std::random_device{}()) + ".big";
    mw::Mesh linked = mw::plainTriangles(1);
    mw::Mesh owner = mw::compressedTriangles(2);
    owner.flags |= 0x200000 | 0x80000000u;
    owner.surface.version = 3;
    // The owner names the linked mesh by its key, so entry 0 must carry the same 0x2001. The owner
    // is packed as well, so the link has to be found in the unpacked surface block while its key
    // comes from the entry's key list.
    owner.surfaceKey = 0x2001;
    std::vector<bigbuild::Entry> entries(2);
    entries[0].key = 0x2001;
    entries[0].type = mw::kMeshType;
    entries[0].payload = mw::writeMeshBody(linked);
    entries[1].key = 0x2002;
    entries[1].type = mw::kMeshType;
    entries[1].keys = mw::meshKeys(owner);
    entries[1].payload = mw::writeMeshBody(owner);
    ASSERT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    ASSERT_TRUE(BIG_fn_bOpenRead(path.c_str()));
    ASSERT_TRUE(BIG_fn_bReadDirectory());
    void* result = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x2002, 2, 0, &result));
    // `result` is read only after the flush, which completes the requested load; the variable has
    // to stay in place until then because the loader was given its address.
    LOA_fn_vFlush();
    auto* mesh = static_cast<GRO_cl_Mesh*>(result);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_uwVertexCount, 6);
    EXPECT_EQ(mesh->m_uwRefCount, 1);
    // The vertex counts tell the two meshes apart: 6 for the owner's two triangles and 3 for the
    // linked one. The linked mesh was not requested here, so its single reference is the one taken
    // by the owner's link.
    auto* other = static_cast<GRO_cl_Mesh*>(mesh->m_stSurface.m_pvLinked);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_uwVertexCount, 3);
    EXPECT_EQ(other->m_uwRefCount, 1);
    EXPECT_TRUE(drawAll(mesh).empty());
    // Both meshes go before the loader's context and the scratch area, which are taken down in the
    // reverse of the order they were made.
    GRO_fn_vReleaseMesh(other);
    GRO_fn_vReleaseMesh(mesh);
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
    std::remove(path.c_str());
}

}  // namespace
