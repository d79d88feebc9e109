// The occlusion pass's box draw: the state it sets (simple shaders, the box
// declaration, the set's buffers, culling, no depth writes) and the unit box
// placed onto a box through the view-projection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Checks the occlusion pass's state setter and box draw against a test Direct3D device that
// records draw calls. SetUp fills what the two functions read from globals: two shader table
// entries, one vertex declaration slot and the current occlusion set. The drawBox helper adds the
// last global, a temporary renderer context carrying the view-projection, and hands back the
// recorded draw for comparison. The other two tests take pieces away and look at what is left
// bound or drawn. TearDown undoes the setup in an order that matters: unbind from the device,
// clear the globals, then release the objects.
class OcclusionDrawTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        IDirect3DDevice9* device = GDRV_fn_pGetDevice();
        // Each shader is just a version token and the end token, without instructions. That is
        // enough here, because the tests compare shader pointers and constants, not shaded output.
        const DWORD vsTokens[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
        const DWORD psTokens[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        device->CreateVertexShader(vsTokens, &vs);
        device->CreatePixelShader(psTokens, &ps);
        vertexShader = GDRV_st_ShaderHandle{1, 0, vs, sizeof vsTokens, 0, {0, 0}};
        pixelShader = GDRV_st_ShaderHandle{1, 0, ps, sizeof psTokens, 0, {0, 0}};
        // The global tables now point at members of this fixture, so the entries must be cleared
        // again before the fixture is destroyed.
        SHD_g_apstSimpleVertexShaders[GDRV_C_OcclusionBoxVertexShader] = &vertexShader;
        SHD_g_apstSimplePixelShaders[GDRV_C_OcclusionBoxPixelShader] = &pixelShader;
        GDRV_fn_vResizeVertexDeclarationTable(81);
        // One three-float position at offset 0 makes a vertex of 12 bytes, which matches the
        // stride the draw test expects.
        const D3DVERTEXELEMENT9 position[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END()};
        GDRV_fn_vCreateVertexDeclarationAt(GDRV_C_OcclusionBoxDeclaration, position);
        GDRV_fn_poCreateOcclusionSet(&set);
        GDRV_g_pstOcclusionSet = &set;
    }
    void TearDown() override {
        IDirect3DDevice9* device = GDRV_fn_pGetDevice();
        // A Direct3D 9 device keeps references to what is bound, so everything is unbound before
        // the buffers, shaders and declarations are released.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        // The global is cleared before the set is released, so that it does not point at a
        // released set.
        GDRV_g_pstOcclusionSet = nullptr;
        GDRV_fn_vReleaseOcclusionSet(&set);
        SHD_g_apstSimpleVertexShaders[GDRV_C_OcclusionBoxVertexShader] = nullptr;
        SHD_g_apstSimplePixelShaders[GDRV_C_OcclusionBoxPixelShader] = nullptr;
        vertexShader.m_poShader->Release();
        pixelShader.m_poShader->Release();
        GDRV_fn_vResizeVertexDeclarationTable(0);
        DriverTest::TearDown();
    }
    // One box drawn with the context's view-projection, inside a scene; its
    // draw record.
    static d3d9_testing::DrawRecord drawBox(const float* box, const MATH_st_Matrix* viewProjection) {
        IDirect3DDevice9* device = GDRV_fn_pGetDevice();
        // Dropping earlier records makes the count of one below refer to this call alone.
        d3d9_testing::ClearDraws(device);
        auto context = std::make_unique<GDRV_st_RendererContext>();
        context->m_stViewProjectionMatrix = *viewProjection;
        // The context lives only as long as this function, so the global is set just for the scene
        // and reset before the return frees it.
        GDRV_g_pstRenderer = context.get();
        device->BeginScene();
        GDRV_fn_vSetOcclusionBoxState();
        GDRV_fn_vDrawOcclusionBox(box);
        device->EndScene();
        GDRV_g_pstRenderer = nullptr;
        const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device);
        EXPECT_EQ(draws.size(), 1u);
        // An empty record is returned when nothing was drawn, so the caller's checks fail instead
        // of reading past an empty vector.
        return draws.empty() ? d3d9_testing::DrawRecord{} : draws[0];
    }

    GDRV_st_OcclusionSet set{};
    GDRV_st_ShaderHandle vertexShader{};
    GDRV_st_ShaderHandle pixelShader{};
};

TEST_F(OcclusionDrawTest, TheUnitBoxCoversTheBoxThroughTheViewProjection) {
    // Minimum corner first, then maximum corner: the extents are 2, 4 and 8 and the centre is (2,
    // 4, 7).
    const float box[6] = {1.0f, 2.0f, 3.0f, 3.0f, 6.0f, 11.0f};
    MATH_st_Matrix viewProjection = MATH_g_stIdentityMatrix;
    viewProjection.T = {10.0f, 0.0f, 0.0f};  // row vectors: the box moves first, then this
    const d3d9_testing::DrawRecord draw = drawBox(box, &viewProjection);
    EXPECT_EQ(draw.result, D3D_OK) << draw.refusal;
    EXPECT_EQ(draw.kind, d3d9_testing::DrawKind::IndexedPrimitive);
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.numVertices, 8u);
    EXPECT_EQ(draw.primitiveCount, 12u);
    EXPECT_EQ(draw.stream0, GDRV_fn_pVertexBuffer(set.m_pstBoxVertices));
    EXPECT_EQ(draw.streams[0].stride, 12u);
    EXPECT_EQ(draw.indices, GDRV_fn_pIndexBuffer(set.m_pstBoxIndices));
    EXPECT_EQ(draw.declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[GDRV_C_OcclusionBoxDeclaration]);
    EXPECT_EQ(draw.vertexShader, vertexShader.m_poShader);
    EXPECT_EQ(draw.pixelShader, pixelShader.m_poShader);
    EXPECT_EQ(draw.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(draw.RenderState(D3DRS_ZWRITEENABLE), 0u);

    // c0 to c3: the transposed product, so that the unit corners land on the
    // box's corners moved by the view-projection.
    float c[16];
    GDRV_fn_pGetDevice()->GetVertexShaderConstantF(0, c, 4);
    // The extents stand on the diagonal and the moved centre in the last column. For x, the unit
    // box's -0.5 and 0.5 give 2 * -0.5 + 12 = 11 and 13, which is the box's 1 to 3 moved by 10.
    const float expected[16] = {2, 0, 0, 12, 0, 4, 0, 4, 0, 0, 8, 7, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c[i], expected[i]) << i;
}

TEST_F(OcclusionDrawTest, MissingPiecesAreLeftUnset) {
    // No white pixel shader: none bound. No set: no stream and no indices.
    SHD_g_apstSimplePixelShaders[GDRV_C_OcclusionBoxPixelShader] = nullptr;
    // TearDown releases the set through the member, so clearing the global does not lose it.
    GDRV_g_pstOcclusionSet = nullptr;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // A shader is bound first, so that finding none afterwards shows the state call removed it.
    device->SetPixelShader(pixelShader.m_poShader ? static_cast<IDirect3DPixelShader9*>(pixelShader.m_poShader) : nullptr);
    GDRV_fn_vSetOcclusionBoxState();
    IDirect3DPixelShader9* ps = nullptr;
    device->GetPixelShader(&ps);
    EXPECT_EQ(ps, nullptr);
    // The getter adds a reference, which has to be given back.
    if (ps) ps->Release();
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    if (stream) stream->Release();
    IDirect3DIndexBuffer9* indices = nullptr;
    device->GetIndices(&indices);
    EXPECT_EQ(indices, nullptr);
    if (indices) indices->Release();
}

TEST_F(OcclusionDrawTest, WithoutAContextNoBoxIsDrawn) {
    // The matrix is the context's: without one there is nothing to place
    // the box with.
    ASSERT_EQ(GDRV_g_pstRenderer, nullptr);
    EXPECT_EQ(GDRV_fn_pGetViewProjection(), nullptr);
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    d3d9_testing::ClearDraws(device);
    // The box has a volume, so an empty draw list cannot be put down to a degenerate box.
    const float box[6] = {0, 0, 0, 1, 1, 1};
    device->BeginScene();
    GDRV_fn_vSetOcclusionBoxState();
    GDRV_fn_vDrawOcclusionBox(box);
    device->EndScene();
    EXPECT_TRUE(d3d9_testing::Draws(device).empty());
}

}  // namespace
