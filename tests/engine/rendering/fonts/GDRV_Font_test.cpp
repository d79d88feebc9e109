// Fonts: metrics from the material's texture, the text kinds, selection by
// key and by slot id, and fonts read from damaged entries.
#include <gtest/gtest.h>

#include "tests/engine/rendering/fonts/TextKit.h"

namespace {

using textkit::TextTest;
namespace fw = fontwriters;
namespace mw = matwriters;

// The opened bigfile stores its material under this key, so a font entry that lists it gets a
// material that really loads.
constexpr uint32_t kFontMaterialKey = materialkit::kMaterialKey;
// Position matters: FontSelection loads these in order, so fonts[i] is the font of kFontKeys[i]
// throughout its tests.
constexpr uint32_t kFontKeys[3] = {0x6201, 0x6202, 0x6203};

// ---- Metrics ------------------------------------------------------------------------------------------

TEST_F(TextTest, GlyphSizesComeFromTheFontTexture) {
    // The first pair of a rectangle spans its height and the second its width, both as fractions
    // of the texture. Sizes come out in units of a 640 by 480 screen: 'x' is 0.125 * 256 / 640 =
    // 0.05 wide and 0.0625 * 256 / 480 = 1/30 high.
    fw::Font f;
    f.glyphs['x'] = {0.5f, 0.5625f, 0.25f, 0.375f};   // 0.125 wide, 0.0625 high
    f.glyphs['A'] = {0.0f, 0.25f, 0.0f, 0.125f};
    f.fallback = {0.0f, 0.125f, 0.0f, 0.5f};
    GDRV_st_Font* font = currentFont(f, 256, 256);
    const GDRV_st_GlyphRect* x = GDRV_fn_pfGlyphRect(font, 'x');
    EXPECT_FLOAT_EQ(GDRV_fn_fRectWidth(x), 0.05f);
    EXPECT_FLOAT_EQ(GDRV_fn_fRectHeight(x), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(GDRV_fn_fCharWidth('x'), 0.05f);
    EXPECT_FLOAT_EQ(GDRV_fn_fFontLineHeight(), 0.25f * 256.0f / 480.0f) << "every line is as high as 'A'";
    EXPECT_EQ(GDRV_fn_pfGlyphRect(font, 256), &font->m_stFallback) << "codes from 256 on";
    // 0x1234 lies past the 256 glyph rectangles, so the fallback is measured: 0.5 * 256 / 640 =
    // 0.2.
    EXPECT_FLOAT_EQ(GDRV_fn_fCharWidth(0x1234), 0.2f);
    // The context's scale enters the line height but not the font's own line height, which is why
    // the two are asked for separately.
    GDRV_g_pstTextContext->m_fScale = 2.0f;
    EXPECT_FLOAT_EQ(GDRV_fn_fLineHeight(), 2.0f * 0.25f * 256.0f / 480.0f);
}

// One text kind with its factor and the context's scale, and the pen advance and centring offset
// they must give for the same glyph.
struct KindCase {
    const char* name;
    int32_t kind;
    float factor;
    float scale;
    float advance;   // for a glyph 0.05 wide and 1/30 high
    float centre;
};

class TextKinds : public TextTest, public ::testing::WithParamInterface<KindCase> {};

// Both results depend on the kind, factor and scale held by the context, so these are set before
// anything is measured.
TEST_P(TextKinds, AdvanceAndCentring) {
    fw::Font f;
    f.glyphs['x'] = {0.5f, 0.5625f, 0.25f, 0.375f};
    GDRV_st_Font* font = currentFont(f, 256, 256);
    const KindCase& c = GetParam();
    GDRV_fn_vSetTextKind(c.kind, c.factor);
    GDRV_g_pstTextContext->m_fScale = c.scale;
    const GDRV_st_GlyphRect* x = GDRV_fn_pfGlyphRect(font, 'x');
    EXPECT_NEAR(GDRV_fn_fGlyphWidth(GDRV_g_pstTextContext, x), c.advance, 1e-6);
    EXPECT_NEAR(GDRV_fn_fGlyphCentreOffset(GDRV_g_pstTextContext, x), c.centre, 1e-6);
}

// With w = 0.05 and h = 1/30, kind 1 advances by (w + factor * h) * scale: (0.05 + 3/30) * 2 =
// 0.3. Kind 2 advances by a cell of factor * w * scale and shifts the glyph by half the room left:
// the cell is 3 * 0.05 * 2 = 0.3, the scaled glyph 0.1, the offset (0.3 - 0.1) / 2 = 0.1.
const KindCase kKindCases[] = {
    {"InitialStyleIsTheGlyphWidth", 1, 0.0f, 1.0f, 0.05f, 0.0f},
    {"Kind1AddsSpaceByHeight", 1, 3.0f, 1.0f, 0.05f + 0.1f, 0.0f},
    {"Kind1Scaled", 1, 3.0f, 2.0f, 0.3f, 0.0f},
    {"Kind0ScalesTheWidth", 0, 2.0f, 1.0f, 0.1f, 0.0f},
    {"Kind2CentresInTheCell", 2, 2.0f, 1.0f, 0.1f, 0.025f},
    {"Kind2Scaled", 2, 3.0f, 2.0f, 0.3f, 0.1f},
    {"OtherKindsDoNotAdvance", 3, 2.0f, 1.0f, 0.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TextKinds, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// Asked with no font to measure, metrics are 0 instead of reading through null.
TEST_F(TextTest, MetricsWithoutAFontTextureAreZero) {
    fw::Font f = fw::gridFont();
    struct Case {
        const char* name;
        bool font;
        bool texture;
    };
    // The case without a font has to run first: currentFont in the second case gives the context a
    // font, and the loop goes on with the same context.
    for (const Case c : {Case{"no current font", false, false}, Case{"a material without texture", true, false}}) {
        SCOPED_TRACE(c.name);
        if (c.font) currentFont(f, 256, 256, c.texture);
        // The rectangle itself is not empty, so a zero size can come only from the missing texture
        // dimensions.
        GDRV_st_GlyphRect r{0.0f, 0.5f, 0.0f, 0.5f};
        EXPECT_EQ(GDRV_fn_fRectWidth(&r), 0.0f);
        EXPECT_EQ(GDRV_fn_fRectHeight(&r), 0.0f);
        EXPECT_EQ(GDRV_fn_fCharWidth('a'), 0.0f);
        EXPECT_EQ(GDRV_fn_fFontLineHeight(), 0.0f);
        EXPECT_EQ(GDRV_fn_fLineHeight(), 0.0f);
        EXPECT_EQ(GDRV_fn_fGlyphWidth(GDRV_g_pstTextContext, &r), 0.0f);
        EXPECT_EQ(GDRV_fn_fAutoTextWidth("abc"), 0.0f);
        GRO_cl_Mesh* mesh = newMesh();
        GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, "abc", 0.0f, 0.0f);
        EXPECT_EQ(mesh->element(0).m_uwPrimitiveCount, 0u) << "nothing laid out, and no endless loop";
    }
}

TEST_F(TextTest, AFontWithoutMaterialGetsOneKept) {
    // The font is made by hand instead of loaded, so it starts without a material. Its single
    // reference is the one the context holds, hence the count set here and no entry in the
    // fixture's list.
    GDRV_st_Font* font = GDRV_fn_pstNewFont();
    font->m_uwRefCount = 1;
    GDRV_g_pstTextContext->m_pstFont = font;
    MAT_st_Material* m = GDRV_fn_pstCurrentFontMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_ucLayerCount, 1);
    // Asking again through the font returns the same pointer, so the material was stored in the
    // font and not made anew for the caller.
    EXPECT_EQ(GDRV_fn_pstFontMaterial(font), m) << "made once";
}

// ---- Selection through the loader -----------------------------------------------------------------------

class FontSelection : public TextTest {
protected:
    // Loads three fonts that share one material. The loads ask for a reference, which stays with
    // the test through the fixture's list, so a font's count is 1 before a context selects it.
    void SetUp() override {
        TextTest::SetUp();
        std::vector<bigbuild::Entry> entries;
        for (uint32_t key : kFontKeys) entries.push_back(fontEntry(key, kFontMaterialKey, fw::gridFont()));
        openWith(materialOnly(), entries);
        for (uint32_t key : kFontKeys) {
            auto* f = static_cast<GDRV_st_Font*>(load(key, LOA_k_AddReference));
            ASSERT_NE(f, nullptr);
            fonts.push_back(f);
        }
    }
    // One default layer is enough here, as these tests compare pointers and counts and measure
    // nothing. The layer count is a field apart from the vector and has to be set to match it.
    static mw::Material materialOnly() {
        mw::Material m;
        m.layers.push_back(mw::Layer{});
        m.layerCount = 1;
        return m;
    }

public:
    // The material is named in the entry's key list, while the payload carries the font's own
    // data. It is public and static because FontEntryDamage, which does not derive from this
    // class, builds its entries with it too.
    static bigbuild::Entry fontEntry(uint32_t key, uint32_t materialKey, const fw::Font& f) {
        bigbuild::Entry e;
        e.key = key;
        e.type = GDRV_C_FontType;
        e.keys = {materialKey};
        e.payload = fw::writeFontPayload(f);
        return e;
    }
};

TEST_F(FontSelection, LoadedFontsHoldTheirMaterial) {
    EXPECT_NE(fonts[0]->m_pstMaterial, nullptr);
    EXPECT_EQ(fonts[0]->m_pstMaterial, fonts[1]->m_pstMaterial) << "one material shared by key";
    EXPECT_EQ(fonts[0]->m_astRects[uint8_t{'A'}].m_fRight, fw::gridFont().glyphs['A'].right);
}

// A selected font counts 2, the test's reference and the context's. Selecting another loaded font
// must drop the old one to 1 and raise the new one to 2, while a key that names no loaded font
// changes the remembered key at most.
TEST_F(FontSelection, SelectingKeysMovesTheReference) {
    GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    GDRV_fn_vSelectFontKey(kFontKeys[0], c);
    EXPECT_EQ(c->m_pstFont, fonts[0]);
    EXPECT_EQ(fonts[0]->m_uwRefCount, 2);
    EXPECT_EQ(c->m_ulCurrentFontKey, kFontKeys[0]);
    GDRV_fn_vSelectFontKey(0x7777, c);
    EXPECT_EQ(c->m_pstFont, fonts[0]) << "an unloaded key leaves the font";
    EXPECT_EQ(c->m_ulCurrentFontKey, 0x7777u) << "and is kept for when it loads";
    // The fonts' material is loaded too, but a key of another type names no font.
    GDRV_fn_vSelectFontKey(kFontMaterialKey, c);
    // The lookup has to check the type of the loaded entry: taking the material for a font would
    // put a wrong pointer in the context and count references in the wrong object.
    EXPECT_EQ(c->m_pstFont, fonts[0]);
    EXPECT_EQ(fonts[0]->m_uwRefCount, 2);
    GDRV_fn_vSelectFontKey(kFontKeys[1], c);
    EXPECT_EQ(c->m_pstFont, fonts[1]);
    EXPECT_EQ(fonts[0]->m_uwRefCount, 1) << "the previous font released";
    EXPECT_EQ(fonts[1]->m_uwRefCount, 2);
    GDRV_fn_vSelectFontKey(GDRV_C_FontNoKey, c);
    EXPECT_EQ(c->m_pstFont, nullptr) << "key -1 leaves no font";
    EXPECT_EQ(c->m_ulCurrentFontKey, GDRV_C_FontNoKey);
    EXPECT_EQ(fonts[1]->m_uwRefCount, 1);
}

// An id is looked up in the slots from the lowest up, passing over a slot without a key, and the
// default key answers when no slot matches.
TEST_F(FontSelection, SlotsByIdThenTheDefault) {
    GDRV_fn_vSetFontSlot(1, 7, GDRV_C_FontNoKey);   // skipped: no key
    GDRV_fn_vSetFontSlot(2, 7, kFontKeys[1]);
    GDRV_fn_vSetFontSlot(5, 7, kFontKeys[2]);
    GDRV_fn_vSetFontSlot(9, 7, kFontKeys[0]);        // no such slot: ignored
    GDRV_fn_vSetDefaultFontKey(kFontKeys[0]);
    struct Case {
        int32_t id;
        int font;
    };
    // Id 7 stands in slots 1, 2 and 5. Slot 1 has no key, so slot 2 answers with kFontKeys[1],
    // which is fonts[1]. Ids 3 and -1 are in no slot and get the default, fonts[0].
    for (const Case c : {Case{7, 1}, Case{3, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GDRV_fn_pstGetFont(c.id), fonts[c.font]);
    }
    // Giving slot 2 another id leaves slot 5 as the one usable slot with id 7, so the answer
    // becomes fonts[2]. That also makes it the font in use, which the last check relies on.
    GDRV_fn_vSetFontSlot(2, 8, kFontKeys[1]);
    EXPECT_EQ(GDRV_fn_pstGetFont(7), fonts[2]) << "the next slot with the id";
    GDRV_fn_vSetDefaultFontKey(kFontMaterialKey);
    EXPECT_EQ(GDRV_fn_pstGetFont(-1), fonts[2]) << "a default key of another type names no font: the one in use stays";
}

// ---- Damaged fonts -----------------------------------------------------------------------------------------

// Every payload shorter than a whole font is refused before the material is
// asked for, with nothing left allocated.
TEST_F(TextTest, EveryTruncatedPayloadIsRefused) {
    openWith(mw::fullMaterial(materialkit::kTextureA, materialkit::kTextureLow));
    const std::vector<uint8_t> whole = fw::writeFontPayload(fw::gridFont());
    ASSERT_EQ(whole.size(), GDRV_C_FontPayloadSize);
    // Runs from 0 bytes to one less than a whole font, so the length check is tried at each
    // possible cut, including those inside a rectangle.
    for (size_t n = 0; n < whole.size(); ++n) {
        GDRV_st_Font* f = GDRV_fn_pstReadFont(whole.data(), n, materialkit::kMaterialKey);
        // A font made by mistake joins the fixture's list like other fonts the test owns, and the
        // loop goes on to report further lengths.
        if (f) {
            ADD_FAILURE() << "a payload of " << n << " bytes made a font";
            fonts.push_back(f);
        }
    }
    // Flushing before the counts are compared lets a material request that a read had queued run
    // to its end, so it would show up in the live count.
    LOA_fn_vFlush();
    EXPECT_EQ(GDRV_g_ulLiveFonts, liveFonts);
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials) << "no material was requested";
}

// A named way to spoil a font entry; damage edits a sound entry in place.
struct FontEntryCase {
    const char* name;
    std::function<void(bigbuild::Entry&)> damage;
};

class FontEntryDamage : public TextTest, public ::testing::WithParamInterface<FontEntryCase> {};

TEST_P(FontEntryDamage, IsRefusedWithNothingKept) {
    // The entry starts complete and differs from a loadable one by the damage alone, so a refusal
    // can be put down to that one change.
    bigbuild::Entry e = FontSelection::fontEntry(kFontKeys[0], materialkit::kMaterialKey, fw::gridFont());
    GetParam().damage(e);
    openWith(mw::fullMaterial(materialkit::kTextureA, materialkit::kTextureLow), {e});
    // Starts as a non-null marker: finding null afterwards proves that the loader wrote the
    // failure into the result and did not just leave it alone.
    void* result = reinterpret_cast<void*>(1);
    LOA_fn_bRequestLoad(kFontKeys[0], LOA_k_AddReference, 0, &result);
    LOA_fn_vFlush();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(GDRV_g_ulLiveFonts, liveFonts);
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials);
    // A refused entry must not leave the loader waiting, for instance for a material that is not
    // in the bigfile.
    EXPECT_FALSE(LOA_fn_bBusy());
}

// The cases spoil either the payload's length or the list that names the material. The 16 bytes
// cut in one of them are one rectangle of four floats, so what remains still ends on a whole
// rectangle.
const FontEntryCase kFontEntryCases[] = {
    {"EmptyPayload", [](bigbuild::Entry& e) { e.payload.clear(); }},
    {"NoMaterialKey", [](bigbuild::Entry& e) { e.keys.clear(); }},
    {"MaterialKeyMinusOne", [](bigbuild::Entry& e) { e.keys = {0xFFFFFFFFu}; }},
    {"MaterialNotInTheBigfile", [](bigbuild::Entry& e) { e.keys = {0x7654}; }},
    {"OneRectangleShort", [](bigbuild::Entry& e) { e.payload.resize(e.payload.size() - 16); }},
    {"OneByteShort", [](bigbuild::Entry& e) { e.payload.pop_back(); }},
};

INSTANTIATE_TEST_SUITE_P(Entries, FontEntryDamage, ::testing::ValuesIn(kFontEntryCases),
                         [](const ::testing::TestParamInfo<FontEntryCase>& i) { return std::string(i.param.name); });

}  // namespace
