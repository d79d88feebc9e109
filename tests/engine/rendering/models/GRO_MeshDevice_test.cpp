// What a mesh sets on the device: the mesh declarations in the driver's
// table, the position-unpack constant, and morph targets read at
// the loader's cursor.
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/models/MeshKit.h"

namespace {

using MeshDeviceTest = meshkit::MeshTest;

// Checks three places where mesh data meets the device: the driver's vertex declarations, the
// shader constant that unpacks compressed positions, and the vertex buffer filled from a
// morph-target block. The first two tests use the driver that is already set up and read its
// tables and registers. The last points the global reader at an entry built in memory and puts the
// previous reader back at the end.
TEST_F(MeshDeviceTest, EveryDeclarationIsCreatedAndMeshLayoutsFitTheirVertexSize) {
    ASSERT_GE(GDRV_g_pstDriver->m_uwVertexDeclarationCount, GDRV_C_VertexDeclarationCount);
    for (uint32_t i = 0; i < GDRV_C_VertexDeclarationCount; ++i) {
        EXPECT_NE(GDRV_g_pstDriver->m_ppstVertexDeclarations[i], nullptr) << i;
    }
    // Each declaration's vertex ends within its layout's size.
    for (uint8_t decl : GDRV_C_MeshDeclarations) {
        uint8_t expectedSize = decl == 0 || decl == 12 || decl == 31 ? 64 : (decl == 8 || decl == 24 || decl == 43 ? 40 : 32);
        uint32_t end = 0;
        // The list ends at an element whose stream is 0xFF. `end` keeps the furthest byte reached,
        // so the elements need not be in offset order; types not named here count as 4 bytes.
        for (const D3DVERTEXELEMENT9* e = GDRV_fn_pstVertexDeclarationElements(decl); e->Stream != 0xFF; ++e) {
            const uint32_t size = e->Type == D3DDECLTYPE_FLOAT3 ? 12 : e->Type == D3DDECLTYPE_FLOAT2 || e->Type == D3DDECLTYPE_SHORT4 || e->Type == D3DDECLTYPE_SHORT4N ? 8 : 4;
            end = std::max(end, uint32_t(e->Offset) + size);
        }
        EXPECT_LE(end, expectedSize) << int(decl);
        // At most seven bytes may stay unused: a 32-byte layout must reach at least byte 25, so
        // losing an 8-byte element at its end would fail here.
        EXPECT_GT(end, expectedSize - 8u) << int(decl);
    }
}

TEST_F(MeshDeviceTest, ThePositionUnpackConstantFollowsTheBox) {
    GRO_cl_Mesh* m = own(GRO_fn_pstCreateMesh(1));
    const float box[6] = {-1, 0, 2, 3, 1, 2.5f};   // centre (1, 0.5, 2.25), largest side 4
    GRO_fn_vSetMeshBox(m, box);
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
    const float marker[4] = {9, 9, 9, 9};
    device->SetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, marker, 1);
    m->m_ucVertexSize = 64;
    GRO_fn_vSetPositionUnpackConstants(m);
    float value[4];
    device->GetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, value, 1);
    EXPECT_FLOAT_EQ(value[0], 9.0f);   // float vertices: nothing set
    m->m_ucVertexSize = 32;
    GRO_fn_vSetPositionUnpackConstants(m);
    device->GetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, value, 1);
    EXPECT_FLOAT_EQ(value[0], 1.0f);
    EXPECT_FLOAT_EQ(value[1], 0.5f);
    EXPECT_FLOAT_EQ(value[2], 2.25f);
    EXPECT_FLOAT_EQ(value[3], 4.0f * 4.656897e-10f);
    // The same factor as the processor's decoder: e / 32767^2.
    GRO_fn_vSetUnpackState(m);
    // The constant is 4 x 4.656897e-10, about 1.8628e-9, which equals 2 / 32767^2; the decoder's
    // extent must therefore be 2, half the largest side.
    EXPECT_NEAR(value[3], GRO_g_stUnpackState.m_fExtent / (32767.0f * 32767.0f), 1e-15f);
}

TEST_F(MeshDeviceTest, MorphTargetsAreReadAtTheLoaderCursor) {
    static BIG_st_Reader reader;
    std::memset(&reader, 0, sizeof reader);
    BIG_st_Reader* previous = BIG_g_pstReader;
    BIG_g_pstReader = &reader;
    ByteWriter w;
    w.u32(0);        // no keys
    w.u8(2);         // targets
    w.u16(2);        // vertices
    for (int t = 0; t < 2; ++t) {
        w.u32(40 + t);
        // Two vertices of three floats for each target. Target 1 holds 10 to 15, so float 6 + 5 of
        // the buffer is 15 only if the keys between the targets were left out.
        for (int f = 0; f < 6; ++f) w.f32(float(10 * t + f));
    }
    w.u8(0xEE);      // what follows
    std::vector<uint8_t> entry = w.take();
    ASSERT_TRUE(BIG_fn_bSetCursors(&reader, entry.data(), uint32_t(entry.size())));
    GRO_st_MorphTargetSet* set = GRO_fn_pstLoadMorphTargetSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwRefCount, 1);
    EXPECT_EQ(set->m_astTargets[1].m_ulKey, 41u);
    EXPECT_EQ(*reader.m_pucDataCursor, 0xEE);
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(set->m_pstBuffer);
    ASSERT_NE(vb, nullptr);
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(vb->Lock(0, 0, &data, D3DLOCK_READONLY)));
    EXPECT_FLOAT_EQ(static_cast<float*>(data)[6 + 5], 15.0f);
    vb->Unlock();
    GRO_fn_vReleaseMorphTargetSet(set);
    // A block that runs past its entry gives no set and moves nothing.
    entry.resize(entry.size() - 10);
    // The full entry is 64 bytes: 4 for the key count, 3 for the two counts, 28 per target and the
    // byte that follows. Ten fewer cut into the second target's floats. The cursors are set again
    // so that the reader knows the shorter end.
    ASSERT_TRUE(BIG_fn_bSetCursors(&reader, entry.data(), uint32_t(entry.size())));
    kit::DbgCapture capture;
    EXPECT_EQ(GRO_fn_pstLoadMorphTargetSet(), nullptr);
    EXPECT_EQ(reader.m_pucDataCursor, reader.m_pucPayloadStart);
    BIG_g_pstReader = previous;
}

}  // namespace
