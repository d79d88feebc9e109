#pragma once
// Fonts and text over the real loader and the in-memory device: the
// material kit's driver, bigfile and material loader, the font loader, and a
// text context made for the test. Fonts built in memory get a material whose
// first layer shows a texture of the size asked; every test ends with no
// font record alive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/fonts/detail/GDRV_TextLayout.h"
#include "tests/engine/rendering/materials/MAT_MaterialKit.h"
#include "tools/font_writers/FontWriter.h"

namespace textkit {

namespace fw = fontwriters;

class TextTest : public materialkit::MaterialTest {
protected:
    void SetUp() override {
        MaterialTest::SetUp();
        LOA_fn_lRegisterLoader(GDRV_C_FontType, GDRV_fn_pstLoadFont);
        liveFonts = GDRV_g_ulLiveFonts;
        GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    }
    void TearDown() override {
        for (GRO_cl_Mesh* m : meshes) GRO_fn_vReleaseMesh(m);
        meshes.clear();
        for (GDRV_st_Font* f : fonts) GDRV_fn_vReleaseFont(f);
        fonts.clear();
        GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
        EXPECT_EQ(GDRV_g_pstTextContext, nullptr);
        LOA_fn_vFlush();
        EXPECT_EQ(GDRV_g_ulLiveFonts, liveFonts) << "font records left alive";
        MaterialTest::TearDown();
    }
    // A font in memory whose material's first layer shows a texture of that
    // size, made the context's current font (one reference, the context's).
    GDRV_st_Font* currentFont(const fw::Font& glyphs, uint32_t texWidth, uint32_t texHeight, bool withTexture = true) {
        GDRV_st_Font* font = GDRV_fn_pstNewFont();
        const std::vector<uint8_t> bytes = fw::writeFontPayload(glyphs);
        std::memcpy(&font->m_stFallback, bytes.data(), 16);
        std::memcpy(font->m_astRects, bytes.data() + 16, 256 * 16);
        MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
        material->m_uwRefCount = 1;
        if (withTexture)
            MAT_fn_vSetStageTexture(MAT_fn_pstGetLayer(material, 0), 0, 0, 1, 1,
                                    MAT_fn_pstCreateTexture(texWidth, texHeight, 5, 0));
        font->m_pstMaterial = material;
        font->m_uwRefCount = 1;
        GDRV_g_pstTextContext->m_pstFont = font;
        return font;
    }
    // Letters and digits 0.125 wide and 'A' 0.25 high on a 640 x 480
    // texture; a space 0.0625 wide.
    GDRV_st_Font* layoutFont() {
        fw::Font f;
        for (int c = 33; c < 127; ++c) f.glyphs[c] = {0.0f, 0.25f, 0.0f, 0.125f};
        f.glyphs[' '] = {0.0f, 0.25f, 0.5f, 0.5625f};
        f.glyphs['b'] = {0.25f, 0.5f, 0.125f, 0.25f};   // told apart by its texture coordinates
        return currentFont(f, 640, 480);
    }
    GRO_cl_Mesh* newMesh() {
        GRO_cl_Mesh* m = GRO_fn_pstCreateMesh(1);
        m->m_uwRefCount = 1;
        meshes.push_back(m);
        return m;
    }
    struct Quad {
        float left, right, top, bottom, u0, v0;
    };
    // The quads of a text mesh as its vertex buffer holds them.
    static std::vector<Quad> quads(GRO_cl_Mesh* mesh) {
        std::vector<Quad> out;
        const GRO_st_MeshElement& e = mesh->element(0);
        IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer);
        void* p = nullptr;
        if (!vb || vb->Lock(0, 0, &p, D3DLOCK_READONLY) != D3D_OK) return out;
        const auto* bytes = static_cast<const uint8_t*>(p);
        auto f = [&](uint32_t vertex, uint32_t at) {
            float v;
            std::memcpy(&v, bytes + vertex * GDRV_C_TextVertexSize + at, 4);
            return v;
        };
        for (uint32_t q = 0; q + 3 < e.m_uwVertexCount; q += 4)
            out.push_back({f(q, 0), f(q + 2, 0), f(q, 8), f(q + 1, 8), f(q, 12), f(q, 16)});
        vb->Unlock();
        return out;
    }

    std::vector<GDRV_st_Font*> fonts;
    std::vector<GRO_cl_Mesh*> meshes;
    uint32_t liveFonts = 0;
};

}  // namespace textkit
