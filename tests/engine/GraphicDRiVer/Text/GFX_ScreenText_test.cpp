// Screen text drawn through the rendering layer on the in-memory device: the
// triangles the text builder wrote, in the current font's texture, with the
// alpha states off for the draw and restored after it.
#include <string>

#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GFX/GFX_Draw2D.h"
#include "tests/engine/GraphicDRiVer/Text/TextKit.h"

namespace {

class ScreenTextTest : public textkit::TextTest {
protected:
    // The base set-up comes first because the device is read from the driver, and the declarations
    // are created after that.
    void SetUp() override {
        TextTest::SetUp();
        device = GDRV_g_pstDriver->m_pstDevice;
        GDRV_fn_vCreateScreenDeclarations();
    }
    void TearDown() override {
        // The declarations go before the kit counts the device objects left.
        GDRV_fn_vResizeVertexDeclarationTable(0);
        TextTest::TearDown();
    }
    // The odd start value makes a failed query show up as a mismatch, because it equals none of
    // the values the tests expect.
    DWORD state(D3DRENDERSTATETYPE id) const {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(id, &value);
        return value;
    }
    // Borrowed from the driver without taking a reference, so the fixture does not release it.
    IDirect3DDevice9* device = nullptr;
};

TEST_F(ScreenTextTest, DrawsTheBuiltTrianglesAndRestoresTheAlphaStates) {
    layoutFont();
    // Fifty characters go past the limit of 42, so the draw is cut to 42 * 2 = 84 triangles, while
    // "ab" gives 2 * 2 = 4.
    const std::string fifty(50, 'a');
    struct Case {
        const char* text;
        UINT triangles;  // two a character, at most 42 characters
    };
    for (const Case& c : {Case{"ab", 4}, Case{fifty.c_str(), 84}}) {
        // All four alpha states get known values before the draw, so that a state left changed by
        // the text drawing is caught by the checks below.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_ALPHAREF, 50);
        device->BeginScene();
        d3d9_testing::ClearDraws(device);
        GFX_fn_vDrawScreenText(320, 240, c.text);
        device->EndScene();
        const auto draws = d3d9_testing::Draws(device);
        // Stops here on a wrong count, because the next line reads the first record.
        ASSERT_EQ(draws.size(), 1u) << c.text;
        const d3d9_testing::DrawRecord& d = draws[0];
        EXPECT_EQ(d.result, D3D_OK) << d.refusal;
        EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(d.primitiveCount, c.triangles) << c.text;
        EXPECT_EQ(d.stride, sizeof(GDRV_st_ScreenTextVertex));
        EXPECT_EQ(d.declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[GDRV_C_ScreenTextDeclaration]);
        uint32_t count = 0;
        // Builds the same text at the same place again to get the expected vertices. The sizes are
        // compared before memcmp, which would otherwise read past the shorter buffer.
        const GDRV_st_ScreenTextVertex* built = GDRV_fn_pBuildScreenText(c.text, 320.0f, 240.0f, &count);
        ASSERT_EQ(d.vertices.size(), count * sizeof(GDRV_st_ScreenTextVertex));
        EXPECT_EQ(std::memcmp(d.vertices.data(), built, d.vertices.size()), 0);
        EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(state(D3DRS_ALPHATESTENABLE), 1u);
        EXPECT_EQ(state(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_LESS));
        EXPECT_EQ(state(D3DRS_ALPHAREF), 50u);
        IDirect3DBaseTexture9* bound = nullptr;
        // GetTexture and GetVertexDeclaration add a reference to what they return, so both results
        // are released; a reference kept here would leave a device object alive at tear-down.
        device->GetTexture(0, &bound);
        EXPECT_EQ(bound, nullptr);
        if (bound) bound->Release();
        IDirect3DVertexDeclaration9* declaration = nullptr;
        device->GetVertexDeclaration(&declaration);
        EXPECT_EQ(declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[GDRV_C_Shape2DDeclaration]);
        if (declaration) declaration->Release();
    }
}

// Both calls must return without drawing, the second one with a null string. Success is an empty
// draw list, cleared just before the calls.
TEST_F(ScreenTextTest, NothingWithoutAFontTextureOrText) {
    textkit::fw::Font glyphs;
    currentFont(glyphs, 64, 64, false);
    device->BeginScene();
    d3d9_testing::ClearDraws(device);
    GFX_fn_vDrawScreenText(10, 10, "ab");
    GFX_fn_vDrawScreenText(10, 10, nullptr);
    device->EndScene();
    EXPECT_TRUE(d3d9_testing::Draws(device).empty());
}

}  // namespace
