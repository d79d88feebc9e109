// Screen text drawn through the rendering layer on the in-memory device: the
// triangles the text builder wrote, with the font's material prepared by the
// classic path (variants compiled from the two files the build put beside
// the program), the alpha states off for the draw and restored after it,
// and the text context's current font key selected again before each draw.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/ClassicSetsKit.h"
#include "tests/engine/rendering/fonts/TextKit.h"

namespace {

// Adds to the text fixture what a real draw needs: vertex declarations, a shader manager and the
// classic variants, all working inside the test's own folder.
class ScreenTextTest : public textkit::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        device = GDRV_g_pstDriver->m_pstDevice;
        GDRV_fn_vCreateVertexDeclarations();
        // The shader cache in the test's documents folder, the classic
        // sources in its working folder.
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        // The documents folder and the working folder are both set before the shader manager is
        // created and the sets are loaded, so the files come from the test's folder.
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        classickit::CopySources(folder, KOLM_CLASSIC_BIN_DIR);
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        classickit::LoadSets();
    }
    // Undoes SetUp from the end: the classic sets go while the shader manager still exists, and
    // the base fixture, which holds the device, comes last.
    void TearDown() override {
        releaseClassicSets();
        if (SHD_g_pstShaderManager) {
            SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
            MEM_fn_vFree(SHD_g_pstShaderManager);
            SHD_g_pstShaderManager = nullptr;
        }
        // Empty when SetUp stopped before it noted the old folder.
        if (!previous.empty()) std::filesystem::current_path(previous);
        unsetenv("KOLM_DOCUMENTS");
        // The declarations go before the kit counts the device objects left.
        GDRV_fn_vResizeVertexDeclarationTable(0);
        TextTest::TearDown();
    }
    // A test may release the sets early to take the variants away, and TearDown then calls this a
    // second time.
    static void releaseClassicSets() { classickit::ReleaseSets(); }
    DWORD state(D3DRENDERSTATETYPE id) const {
        // A marker that differs from the values compared here, so a failed read cannot pass for a
        // restored state.
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(id, &value);
        return value;
    }
    // Blending and testing are switched on, and the function and reference get particular values,
    // so a draw that turned the states off without putting them back would be noticed.
    void setAlphaStates() const {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_ALPHAREF, 50);
    }
    void expectRestored() const {
        EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(state(D3DRS_ALPHATESTENABLE), 1u);
        EXPECT_EQ(state(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_LESS));
        EXPECT_EQ(state(D3DRS_ALPHAREF), 50u);
        // GetTexture adds a reference to the texture it returns, so one found here has to be
        // released or the device would be left with an extra count.
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(0, &bound);
        EXPECT_EQ(bound, nullptr) << "stage 0 cleared";
        if (bound) bound->Release();
    }
    // The draws of one screen text.
    std::vector<d3d9_testing::DrawRecord> drawText(const char* text) const {
        // Clearing the records just before the call makes the returned list hold the draws of this
        // text alone.
        device->BeginScene();
        d3d9_testing::ClearDraws(device);
        GFX_fn_vDrawScreenText(320, 240, text);
        device->EndScene();
        return d3d9_testing::Draws(device);
    }
    IDirect3DDevice9* device = nullptr;
    std::filesystem::path previous;
};

TEST_F(ScreenTextTest, DrawsTheBuiltTrianglesAndRestoresTheAlphaStates) {
    layoutFont();
    const std::string fifty(50, 'a');
    struct Case {
        const char* text;
        UINT triangles;  // two a character, at most 42 characters
    };
    for (const Case& c : {Case{"ab", 4}, Case{fifty.c_str(), 84}}) {
        setAlphaStates();
        const auto draws = drawText(c.text);
        ASSERT_EQ(draws.size(), 1u) << c.text;
        const d3d9_testing::DrawRecord& d = draws[0];
        EXPECT_EQ(d.result, D3D_OK) << d.refusal;
        EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(d.primitiveCount, c.triangles) << c.text;
        EXPECT_EQ(d.stride, sizeof(GDRV_st_ScreenTextVertex));
        EXPECT_EQ(d.declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[GDRV_C_ScreenTextDeclaration]);
        EXPECT_NE(d.pixelShader, nullptr) << "the font material's classic pixel variant";
        uint32_t count = 0;
        // The builder is run again with the same text and centre, and its vertices are compared
        // byte for byte with those the device received, so the draw must pass them on unchanged.
        const GDRV_st_ScreenTextVertex* built = GDRV_fn_pBuildScreenText(c.text, 320.0f, 240.0f, &count);
        ASSERT_EQ(d.vertices.size(), count * sizeof(GDRV_st_ScreenTextVertex));
        EXPECT_EQ(std::memcmp(d.vertices.data(), built, d.vertices.size()), 0);
        expectRestored();
        IDirect3DVertexDeclaration9* declaration = nullptr;
        device->GetVertexDeclaration(&declaration);
        // The draw does not leave its own declaration bound but the one for 2D shapes.
        // GetVertexDeclaration adds a reference too, which is why the pointer is released after
        // the check.
        EXPECT_EQ(declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[GDRV_C_Shape2DDeclaration]);
        if (declaration) declaration->Release();
    }
}

// Giving up on the draw must still put the alpha states back: the path that finds no variant ends
// in the same device state as a finished draw.
TEST_F(ScreenTextTest, NotDrawnWhenTheFontMaterialCannotBePrepared) {
    layoutFont();
    releaseClassicSets();   // the classic path has no variant to bind
    setAlphaStates();
    EXPECT_TRUE(drawText("ab").empty());
    expectRestored();
}

// Selecting a key that is not loaded stores the key with no font. A draw selects the stored key
// again, so once the font has loaded, the next draw finds it without a further call from the user.
TEST_F(ScreenTextTest, AFontAskedForBeforeItLoadedIsTakenUpByTheNextDraw) {
    constexpr uint32_t kKey = 0x6301;
    bigbuild::Entry font;
    font.key = kKey;
    font.type = GDRV_C_FontType;
    font.keys = {materialkit::kMaterialKey};
    font.payload = textkit::fw::writeFontPayload(textkit::fw::gridFont());
    matwriters::Material m;
    m.layers.push_back(matwriters::Layer{});
    m.layerCount = 1;
    openWith(m, {font});
    GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    GDRV_fn_vSelectFontKey(kKey, c);
    EXPECT_EQ(c->m_pstFont, nullptr) << "not loaded yet";
    EXPECT_EQ(c->m_ulCurrentFontKey, kKey);
    EXPECT_TRUE(drawText("ab").empty());

    auto* loaded = static_cast<GDRV_st_Font*>(load(kKey, LOA_k_AddReference));
    ASSERT_NE(loaded, nullptr);
    fonts.push_back(loaded);
    // The material written above has a layer but no texture, and without one no text is drawn, so
    // the test gives the loaded layer a texture by hand.
    MAT_fn_vSetStageTexture(MAT_fn_pstGetLayer(loaded->m_pstMaterial, 0), 0, 0, 1, 1,
                            MAT_fn_pstCreateTexture(64, 64, 5, 0));
    EXPECT_EQ(drawText("ab").size(), 1u);
    EXPECT_EQ(c->m_pstFont, loaded);
    EXPECT_EQ(loaded->m_uwRefCount, 2) << "the test's and the context's";
}

// Covers a font whose material has no texture and a null text. Both calls share one scene and one
// list of records, which must stay empty.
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
