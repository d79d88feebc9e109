// A font payload from any bytes: the reader refuses it while its material
// cannot be had, leaving nothing behind; then the same rectangles (padded
// when short) measure and lay out a text, the bytes after the payload when
// there are any, on a 256 x 256 font texture.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/fonts/detail/GDRV_TextLayout.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/materials/fuzz/FuzzTextureDevice.h"
#include "tests/kit/FuzzKit.h"
#include "tools/font_writers/FontWriter.h"

// Four starting inputs: rectangles alone, which leads to the built-in text; rectangles with a
// text; the same with very wide glyphs; and a payload cut short, which leads to the padding.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace fw = fontwriters;
    std::vector<uint8_t> grid = fw::writeFontPayload(fw::gridFont());
    std::vector<uint8_t> withText = grid;
    const char text[] = "Kolm text  wraps\\nand cuts averyveryverylongword";
    // The array's closing zero is left out; the text is ended by the end of the input.
    withText.insert(withText.end(), text, text + sizeof(text) - 1);
    fw::Font wide = fw::gridFont();
    for (auto& r : wide.glyphs) r.right = r.left + 4.0f;
    std::vector<uint8_t> wideText = fw::writeFontPayload(wide);
    wideText.insert(wideText.end(), text, text + sizeof(text) - 1);
    return {grid, withText, wideText, std::vector<uint8_t>(grid.begin(), grid.begin() + 100)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Device, loader and text context are made once and shared by all inputs, so each run has to
    // leave the context without a font.
    static const bool started = [] {
        fuzztexturedevice::start();
        LOA_fn_vCreateContext();
        GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
        return true;
    }();
    (void)started;
    if (GDRV_fn_pstReadFont(data, size, 0x1234) != nullptr || GDRV_g_ulLiveFonts != 0) std::abort();

    // Takes at most one payload and fills a short one up with zeros, so the copies below stay
    // inside the buffer.
    std::vector<uint8_t> payload(data, data + std::min<size_t>(size, GDRV_C_FontPayloadSize));
    payload.resize(GDRV_C_FontPayloadSize);
    std::string text;
    // Stops at a zero byte, at 300 characters or at the end of the input.
    for (size_t i = GDRV_C_FontPayloadSize; i < size && data[i] && text.size() < 300; ++i)
        text.push_back(static_cast<char>(data[i]));
    if (text.empty()) text = "ab cd\\nef";

    GDRV_st_Font* font = GDRV_fn_pstNewFont();
    std::memcpy(&font->m_stFallback, payload.data(), 16);
    std::memcpy(font->m_astRects, payload.data() + 16, 256 * 16);
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    material->m_uwRefCount = 1;
    MAT_fn_vSetStageTexture(MAT_fn_pstGetLayer(material, 0), 0, 0, 1, 1, MAT_fn_pstCreateTexture(256, 256, 5, 0));
    font->m_pstMaterial = material;
    font->m_uwRefCount = 1;
    GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    // The context now holds the font's only reference; selecting no font at the end gives it back,
    // and the live count must then be 0.
    c->m_pstFont = font;
    // Kind, value and ramp come from the size alone, so an input repeats exactly. A size of 4112
    // gives kind 2, value 1.0 and ramp 0.
    GDRV_fn_vSetTextKind(static_cast<int32_t>(size % 3), float(size % 5) * 0.5f);
    GDRV_fn_vSetTextScaleRamp(static_cast<uint8_t>(size % 4), 1.0f, 2.0f);

    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    mesh->m_uwRefCount = 1;
    GDRV_fn_vBuildTextMesh(c, mesh, text.c_str(), 0.0f, 0.0f);
    // The second build reuses the mesh of the first with other sizes.
    GDRV_fn_vBuildTextMesh(c, mesh, text.c_str(), 0.3f, 0.2f);
    uint32_t vertices = 0;
    GDRV_fn_pBuildScreenText(text.c_str(), 320.0f, 240.0f, &vertices);
    // Screen text may use six vertices a character, the mesh four.
    if (vertices > GDRV_C_ScreenTextMaxChars * 6) std::abort();
    if (mesh->element(0).m_uwVertexCount > 4 * text.size()) std::abort();
    GRO_fn_vReleaseMesh(mesh);
    GDRV_fn_vSelectFontKey(GDRV_C_FontNoKey, c);
    if (GDRV_g_ulLiveFonts != 0) std::abort();
    return 0;
}
