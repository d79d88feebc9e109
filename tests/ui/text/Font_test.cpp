// The bitmap font file in every version, its refusals, the glyph lookups,
// the framework's own font draw and the font server.
#include <gtest/gtest.h>

#include <cmath>

#include "TextKit.h"
#include "tests/kit/Kit.h"
#include "tests/ui/package/UiKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace {

using uiwrite::FontFile;
using uiwrite::FontGlyph;

// Three glyphs: "A" (page 0), "B" (page 1), space; two pages.
FontFile SmallFont(int16_t version) {
    // Builds a font description that many tests below compute with: "A" advances 9, "B" 8 and the
    // space 5. "B" has the offset -1 and page 1, so a lost sign or a wrong page shows up.
    FontFile f;
    f.version = version;
    // The marker follows the version passed in. A test that changes the version afterwards keeps
    // the marker chosen here.
    f.marker = version >= 141 ? 0xAB00 : 0;
    f.name = "Small";
    f.height = 12;
    f.flag = 1;
    f.metrics[0] = 7;
    f.glyphs = {FontGlyph{u'A', 8, 10, 1, 9, 9, 0.25f, 0.75f, 0.5f, 0.5f, 0},
                FontGlyph{u'B', 7, 10, -1, 9, 8, 0.5f, 0.75f, 0.75f, 0.5f, 1},
                FontGlyph{u' ', 0, 0, 0, 0, 5, 0.0f, 0.0f, 0.0f, 0.0f, 0}};
    // Pairs of a character and an index into the glyph list above; the order of the glyphs
    // therefore matters.
    f.map = {{u'A', 0}, {u'B', 1}, {u' ', 2}};
    f.underlineOffset = -2.0f;
    f.underlineThickness = 1.0f;
    f.pages = {"small 0.tga", "small 1.tga"};
    return f;
}

// 224 glyphs, as a version 110 file has without a count.
FontFile OldFont() {
    FontFile f;
    f.version = 110;
    f.marker = 0;
    f.name = "Old";
    // Glyph i stands for the character 32 + i, up to 255. Its advance is i below 200 and starts
    // again from 0 there, so glyph 150 is known by its advance of 150.
    for (uint16_t i = 0; i < 224; ++i) {
        FontGlyph g;
        g.code = static_cast<uint16_t>(32 + i);
        g.width = 6;
        g.advance = static_cast<uint16_t>(i % 200);
        g.uLeft = 0.125f;
        f.glyphs.push_back(g);
    }
    return f;
}

TEST(FontFileTest, EveryVersionBranchReadsTheFieldsItCarries) {
    // Starts at 120, since three glyphs need a file that carries a count.
    const int16_t versions[] = {120, 130, 140, 142, 143, 145, 146, 147, 148, 150, 160};
    for (int16_t v : versions) {
        SCOPED_TRACE(v);
        // A new font for each version, so a field the file does not carry shows its default and
        // not the value of the version before.
        quarn::PixmapFont font;
        ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(SmallFont(v))));
        EXPECT_EQ(font.m_sVersion, v);
        EXPECT_EQ(font.GetName(), "Small");
        EXPECT_EQ(font.GetNativeHeight(), 12);
        EXPECT_EQ(font.GetGlyphCount(), 3u);
        EXPECT_EQ(font.GetPageCount(), 2u);
        EXPECT_EQ(font.GetCharWidth(u'A'), 9);
        EXPECT_EQ(font.GetCharWidth(u'B'), 8);
        // The description sets 7 and the flag 1 for each version, but a file carries the metrics
        // from 140 on and the flag from 142 on; before that the font must keep 0.
        EXPECT_EQ(font.m_aucMetrics[0], v >= 140 ? 7 : 0);
        EXPECT_EQ(font.m_ucFlag, v >= 142 ? 1 : 0);
        EXPECT_EQ(font.m_lTextureFormat, quarn::PixmapFont::kFormatTga32);
        EXPECT_FLOAT_EQ(font.m_fUnderlineOffset, -2.0f);
        const quarn::Glyph* b = font.FindGlyph(u'B');
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_wOffsetX,
                  -1);  // sign-extended from one byte before version 150
        EXPECT_EQ(b->m_uwPage, 1);
        EXPECT_FLOAT_EQ(b->m_fULeft, 0.5f);
        EXPECT_FLOAT_EQ(b->m_fVBottom, 0.5f);
    }
}

TEST(FontFileTest, AVersion120FileHas224GlyphsA64ByteNameAndOnePage) {
    FontFile f = OldFont();
    f.version = 120;
    // This version stores its map, so the test writes one. The 110 file below is written without
    // one, and its map must come from the reader.
    for (uint16_t i = 0; i < 224; ++i) f.map.emplace_back(static_cast<uint16_t>(32 + i), i);
    // The count field exists from version 111 on; the 110 layout has none.
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(f)));
    EXPECT_EQ(font.GetGlyphCount(), 224u);
    EXPECT_EQ(font.GetPageCount(), 1u);
    EXPECT_EQ(font.GetName(), "Old");

    FontFile oldest = OldFont();
    oldest.pages = {};
    quarn::PixmapFont v110;
    ASSERT_TRUE(textkit::ReadFont(v110, uiwrite::WriteFont(oldest)));
    EXPECT_EQ(v110.GetGlyphCount(), 224u);
    EXPECT_EQ(v110.GetPageCount(), 1u);
    // Characters 32 to 255 map to glyphs 0 to 223; the rest to glyph 0.
    EXPECT_EQ(v110.GetMap().Find(32), 0);
    EXPECT_EQ(v110.GetMap().Find(255), 223);
    // Character 182 goes to glyph 150, whose advance is 150, so the map and the glyph order are
    // checked together.
    EXPECT_EQ(v110.GetCharWidth(static_cast<quarn::WChar>(32 + 150)), 150);
    EXPECT_EQ(v110.GetMap().Find(0x1234), 0);
    // The page of a file before 147 is the first coordinate's integer part.
    EXPECT_EQ(v110.GetGlyph(5)->m_uwPage, 0);
    EXPECT_FLOAT_EQ(v110.GetGlyph(5)->m_fULeft, 0.125f);
}

TEST(FontFileTest, CoordinatesLoseTheirPageBefore160AndStayFrom160) {
    for (int16_t v : {int16_t(146), int16_t(160)}) {
        SCOPED_TRACE(v);
        FontFile f = SmallFont(v);
        f.pages = {"p0", "p1", "p2", "p3"};
        f.glyphs[0].page = 3;
        std::vector<uint8_t> bytes = uiwrite::WriteFont(f);
        // Stored values 3.25, 3.0, 3.75, 3.5 in both files.
        const size_t at = uiwrite::GlyphRecordsOffset(f) + (v >= 150 ? 12 : 7);
        const float stored[4] = {3.25f, 3.0f, 3.75f, 3.5f};
        for (int i = 0; i < 4; ++i) {
            uint32_t bits = 0;
            // Copies the float's bits into an integer, which can then be written in two halves of
            // 16 bits, the low half first, as the file stores them.
            std::memcpy(&bits, &stored[i], 4);
            uiwrite::Patch16(bytes, at + 4 * i, static_cast<uint16_t>(bits));
            uiwrite::Patch16(bytes, at + 4 * i + 2, static_cast<uint16_t>(bits >> 16));
        }
        quarn::PixmapFont font;
        ASSERT_TRUE(textkit::ReadFont(font, bytes));
        const quarn::Glyph* a = font.FindGlyph(u'A');
        EXPECT_EQ(a->m_uwPage, 3);
        // Version 146 takes the page from the whole part of 3.25 and keeps 0.25, 0, 0.75 and 0.5.
        // Version 160 has its own page field, so 3.25 stays as stored and the page 3 comes from
        // the record.
        const float base = v < 160 ? 3.0f : 0.0f;
        EXPECT_FLOAT_EQ(a->m_fULeft, 3.25f - base);
        EXPECT_FLOAT_EQ(a->m_fVTop, 3.0f - base);
        EXPECT_FLOAT_EQ(a->m_fURight, 3.75f - base);
        EXPECT_FLOAT_EQ(a->m_fVBottom, 3.5f - base);
    }
}

TEST(FontFileTest, DamagedFilesAreRefusedWithAMessageAndKeepNothing) {
    // Damages one 16-bit value of an otherwise good file, so the refusal can be traced to that
    // value.
    auto patched = [](int16_t version, size_t offset, uint16_t value) {
        std::vector<uint8_t> bytes = uiwrite::WriteFont(SmallFont(version));
        uiwrite::Patch16(bytes, offset, value);
        return bytes;
    };
    std::vector<uint8_t> wrongTag = uiwrite::WriteFont(SmallFont(160));
    wrongTag[0] = 'q';
    FontFile noPages = SmallFont(160);
    noPages.pages = {};
    // Written from the description of version 150 and renumbered afterwards, so the marker is in
    // place and the version is what gets refused.
    FontFile v109 = SmallFont(150);
    v109.version = 109;
    FontFile v161 = SmallFont(150);
    v161.version = 161;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"wrong tag", wrongTag, "tag"},
        {"marker in the other byte order", patched(160, 13, 0x00AB), "marker"},
        {"no marker from 141 on", patched(141, 13, 0), "marker"},
        {"version 109", uiwrite::WriteFont(v109), "version"},
        {"version 161", uiwrite::WriteFont(v161), "version"},
        {"page count 0", uiwrite::WriteFont(noPages), "pages"},
        {"empty", {}, "ends"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message logged by one cannot satisfy the next.
        kit::DbgCapture capture;
        quarn::PixmapFont font;
        EXPECT_FALSE(textkit::ReadFont(font, c.bytes)) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.what;
        // A refused font must be as empty as one that was not loaded, with neither glyphs nor
        // pages left from the part already read.
        EXPECT_EQ(font.GetGlyphCount(), 0u) << c.what;
        EXPECT_EQ(font.GetPageCount(), 0u) << c.what;
    }
}

TEST(FontFileTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    for (int16_t v : {int16_t(110), int16_t(146), int16_t(160)}) {
        // Version 110 has no glyph count and needs the full 224 glyphs, so it uses the other
        // description.
        const std::vector<uint8_t> whole = uiwrite::WriteFont(v == 110 ? OldFont() : SmallFont(v));
        kit::DbgCapture quiet;
        for (size_t size = 0; size < whole.size(); ++size) {
            quarn::PixmapFont font;
            // The copy holds exactly the bytes kept, with nothing of the file behind them. Sizes
            // run from 0 to one byte short of the whole, so even the last byte must be missed.
            const bool read = textkit::ReadFont(font, std::vector<uint8_t>(whole.begin(), whole.begin() + size));
            EXPECT_FALSE(read) << "version " << v << ", " << size << " of " << whole.size() << " bytes";
            EXPECT_EQ(font.GetPageCount(), 0u);
        }
        quarn::PixmapFont font;
        // The uncut file reads, which shows that the refusals above come from the cut alone.
        EXPECT_TRUE(textkit::ReadFont(font, whole)) << v;
    }
}

TEST(FontFileTest, AnIndexNotBelowTheGlyphCountIsNoGlyph) {
    FontFile f = SmallFont(160);
    // Three glyphs have the indices 0 to 2, so 3 is the first one out of range. The file itself is
    // still accepted; the check is made at lookup.
    f.map.push_back({u'C', 3});       // equal to the count
    f.map.push_back({u'D', 0xFFFF});
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(f)));
    EXPECT_EQ(font.FindGlyph(u'C'), nullptr);
    EXPECT_EQ(font.GetCharWidth(u'C'), 0);
    EXPECT_EQ(font.GetCharWidth(u'D'), 0);
    // Widths stop at the first code below 32 and skip characters without a glyph.
    EXPECT_EQ(font.GetTextWidth(u"ACB D"), 9 + 8 + 5);
    EXPECT_EQ(font.GetTextWidth(u"\nAB"), 0);
    EXPECT_EQ(font.GetTextWidth(u"A\rB"), 9);
    // A font without glyphs has none to give.
    quarn::PixmapFont empty;
    EXPECT_EQ(empty.FindGlyph(u'A'), nullptr);
    EXPECT_EQ(empty.GetTextWidth(u"AB"), 0);
}

TEST(FontFileTest, TheAdvanceTableAnswersAsTheGlyphsDoAndGoesStaleOnWritableAccess) {
    FontFile f = OldFont();
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(f)));
    // The table covers the codes 0 to 255 and must agree with the lookup through map and glyph for
    // each of them.
    const int16_t* table = font.GetAdvanceTable();
    ASSERT_NE(table, nullptr);
    for (uint32_t c = 0; c < 256; ++c) EXPECT_EQ(table[c], font.GetCharWidth(static_cast<quarn::WChar>(c))) << c;
    // A glyph changed through writable access: the layout must not measure
    // with the old advance.
    font.GetGlyph(0)->m_wAdvance = 77;
    EXPECT_EQ(font.GetAdvanceTable(), nullptr);
    EXPECT_EQ(font.GetCharWidth(u' '), 77);
    // A refused file leaves no table either.
    quarn::PixmapFont refused;
    ASSERT_FALSE(textkit::ReadFont(refused, uiwrite::Cut(uiwrite::WriteFont(f), 40)));
    EXPECT_EQ(refused.GetAdvanceTable(), nullptr);
}

TEST(FontFileTest, OlderFilesMakeTheirPageNamesFromTheFontName) {
    uikit::Services services;
    for (int16_t v : {int16_t(130), int16_t(143), int16_t(144)}) {
        SCOPED_TRACE(v);
        FontFile f = SmallFont(v);
        f.format = v == 143 ? "dxt3" : "TGA";
        services.WriteFile("fonts/small.qrf", uiwrite::WriteFont(f));
        quarn::FileNameStd name;
        name.Set("fonts/small.qrf");
        quarn::PixmapFont font;
        ASSERT_TRUE(font.Load(&name, "Given", nullptr));
        EXPECT_EQ(font.m_lTextureFormat, v == 143 ? quarn::PixmapFont::kFormatDxt3 : quarn::PixmapFont::kFormatTga);
        const quarn::String page1 = font.GetPage(1)->m_pFileName->GetText();
        // The stored names begin with a small letter and the font's name with a capital, which
        // tells the two sources apart. Version 144 uses the stored name. Versions 130 and 143 join
        // the font name, the page number and an extension chosen by the format.
        const char* expected = v == 144 ? "small 1.tga" : v == 143 ? "Small 1.dds" : "Small 1.tga";
        // Searches instead of comparing whole, so a directory in front of the name does not
        // matter.
        EXPECT_NE(page1.find(expected), quarn::String::npos) << page1;
        // Each page has its material, its texture loaded from the page's name.
        const quarn::Material* material = font.GetPage(1)->m_pMaterial;
        ASSERT_NE(material, nullptr);
        const auto* texture = dynamic_cast<const uikit::TestTexture*>(material->GetTexture());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_LoadedName, page1);
        EXPECT_EQ(font.GetPageMaterial(*font.FindGlyph(u'B')), material);
    }
}

TEST(FontFileTest, LoadNeedsAFileAndANameAndRefusesWhatDoesNotRead) {
    uikit::Services services;
    services.WriteFile("fonts/good.qrf", uiwrite::WriteFont(SmallFont(150)));
    services.WriteFile("fonts/short.qrf", {'Q', 'u'});
    kit::DbgCapture quiet;
    quarn::FileNameStd good, shortName, missing;
    good.Set("fonts/good.qrf");
    shortName.Set("fonts/short.qrf");
    missing.Set("fonts/missing.qrf");
    // One font goes through the four refusals and then the good file, so a failed load must leave
    // it usable.
    quarn::PixmapFont font;
    EXPECT_FALSE(font.Load(nullptr, "Body", nullptr));
    EXPECT_FALSE(font.Load(&good, nullptr, nullptr));
    EXPECT_FALSE(font.Load(&shortName, "Body", nullptr));
    EXPECT_FALSE(font.Load(&missing, "Body", nullptr));
    EXPECT_TRUE(font.Load(&good, "Body", nullptr));
    EXPECT_EQ(font.GetName(),
              "Small");  // the file's own name replaces the given one
}

// ---- The framework's own draw
// ----------------------------------------------------------------

TEST(FontDrawTest, TheGenericDrawDescribesOneQuadPerGlyphThroughTheRenderHooks) {
    textkit::DrawScope scope;
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(SmallFont(160))));
    // A colour on the display stack must be worked into that of the text, which the last two
    // checks on the first quad compare.
    scope.display.PushColor(quarn::ScreenColor(0x80FFFFFFu));
    quarn::text::FontDrawParams params;
    params.m_fScale = 2.0f;
    params.m_Colour = quarn::ScreenColor(0xFF0000FFu);
    params.m_fTracking = 1.0f;
    // 480 high display: the baseline at y = 100 is row 380.
    ASSERT_TRUE(font.Draw(u"A\nB", 10.0f, 100.0f, params, 0, false, 0.0f, 3));
    ASSERT_EQ(scope.render.quads.size(), 2u);
    const auto& a = scope.render.quads[0];
    EXPECT_EQ(a.widget, &quarn::Text::s_TypeInfo);
    // Corner 0 is the top left, 1 the top right, 2 the bottom right and 3 the bottom left. "A" has
    // the offset 1 and width 8, so at scale 2 it runs from 12 to 28, less the half pixel taken
    // from each coordinate.
    EXPECT_FLOAT_EQ(a.x[0], 10 + 2 * 1 - 0.5f);
    EXPECT_FLOAT_EQ(a.x[1], 10 + 2 * 9 - 0.5f);
    EXPECT_FLOAT_EQ(a.y[0], 380 - 2 * 9 - 0.5f);
    EXPECT_FLOAT_EQ(a.y[3], 380 - 2 * (9 - 10) - 0.5f);
    EXPECT_FLOAT_EQ(a.u[0], 0.25f);
    EXPECT_FLOAT_EQ(a.v[0], 0.75f);
    EXPECT_FLOAT_EQ(a.u[2], 0.5f);
    EXPECT_FLOAT_EQ(a.v[2], 0.5f);
    // Multiplied by the display stack's colour.
    EXPECT_EQ(a.colour[0], scope.display.GetModulatedColor(params.m_Colour).m_uiColor);
    EXPECT_NE(a.colour[0], params.m_Colour.m_uiColor);
    // The line feed is skipped without advance: B follows A's advance and
    // tracking.
    const auto& b = scope.render.quads[1];
    // "A" advances 2 * 9 = 18 and the tracking adds 1, which the scale does not double. With the
    // offset -1 doubled, the left edge is 10 + 18 + 1 - 2 - 0.5 = 26.5.
    EXPECT_FLOAT_EQ(b.x[3], 10 + 2 * 9 + 1 + 2 * -1 - 0.5f);
}

TEST(FontDrawTest, BoldItalicAndUnderlineShapeTheQuads) {
    textkit::DrawScope scope;
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(SmallFont(160))));
    quarn::text::FontDrawParams params;
    params.m_ucFlags = quarn::text::FontDrawParams::kBold | quarn::text::FontDrawParams::kItalic |
                       quarn::text::FontDrawParams::kUnderline;
    ASSERT_TRUE(font.Draw(u"A", 0.0f, 0.0f, params, 0, false, 0.0f, 1));
    ASSERT_EQ(scope.render.quads.size(),
              3u);  // glyph, its bold copy, the underline
    const auto& plain = scope.render.quads[0];
    const auto& bold = scope.render.quads[1];
    // The space advances 5: the top corners lean 1.25 to the right.
    EXPECT_FLOAT_EQ(plain.x[0] - plain.x[3], 1.25f);
    // The plain glyph runs from 1 to 9 before the lean. The bold copy runs from 1.5 to 10.5, so it
    // is moved by half a pixel and is also one pixel wider.
    EXPECT_FLOAT_EQ(bold.x[0], 1.5f + 1.25f - 0.5f);
    EXPECT_FLOAT_EQ(bold.x[1], 10.5f + 1.25f - 0.5f);
    const auto& underline = scope.render.quads[2];
    EXPECT_EQ(underline.widget, &quarn::RectShape::s_TypeInfo);
    EXPECT_EQ(underline.material, nullptr);
    EXPECT_FLOAT_EQ(underline.y[0], 480 + 2.5f - 0.5f);
    EXPECT_FLOAT_EQ(underline.y[2], 480 + 1.5f - 0.5f);
}

TEST(FontDrawTest, AGlyphOnAPageTheFontLacksIsNotDrawnButAdvances) {
    textkit::DrawScope scope;
    FontFile f = SmallFont(160);
    // The font has two pages, so page 7 does not exist. Reading accepts such a glyph and the draw
    // leaves it out. "B" still starts after the advance of 9, and its offset -1 puts it at 8 less
    // the half pixel.
    f.glyphs[0].page = 7;
    quarn::PixmapFont font;
    ASSERT_TRUE(textkit::ReadFont(font, uiwrite::WriteFont(f)));
    quarn::text::FontDrawParams params;
    ASSERT_TRUE(font.Draw(u"AB", 0.0f, 0.0f, params, 0, false, 0.0f, 2));
    ASSERT_EQ(scope.render.quads.size(), 1u);
    EXPECT_FLOAT_EQ(scope.render.quads[0].x[3], 9 - 1 - 0.5f);
}

// ---- The font server
// ------------------------------------------------------------------------

TEST(FontServerTest, SharesFontsByNameInAnyCaseAndLetsGoOfTheUnused) {
    uikit::Services services;
    FontFile body = SmallFont(150);
    // Loading replaces the given name with the one in the file, so the file has to carry the name
    // the server is asked for.
    body.name = "Body";
    services.WriteFile("fonts/body.qrf", uiwrite::WriteFont(body));
    quarn::FontServer& server = services.Fonts();
    // Takes the path of a file and uses its directory: "body.qrf" is then found as
    // "fonts/body.qrf".
    server.SetBaseDirectory("fonts/index.txt");
    kit::DbgCapture quiet;  // the missing file says so
    quarn::RefPtr<quarn::Font> font = server.GetFont("Body", "body.qrf", &quarn::PixmapFont::s_TypeInfo, nullptr);
    ASSERT_NE(font.Get(), nullptr);
    // A known name is answered from the fonts already held, so it does not matter that "other.qrf"
    // does not exist. The failed "Title" below must not be counted as a font.
    EXPECT_EQ(server.GetFont("BODY", "other.qrf", &quarn::PixmapFont::s_TypeInfo, nullptr).Get(), font.Get());
    EXPECT_EQ(server.Find("body").Get(), font.Get());
    EXPECT_EQ(server.GetFont("Title", "missing.qrf", &quarn::PixmapFont::s_TypeInfo, nullptr).Get(), nullptr);
    EXPECT_EQ(server.GetFontCount(), 1u);
    // A text still holds it: kept; only the server holds it: freed.
    server.ReleaseUnusedFonts();
    EXPECT_EQ(server.GetFontCount(), 1u);
    // The pointers returned in the checks above ended with their statements, so this was the last
    // reference outside the server.
    font = nullptr;
    server.ReleaseUnusedFonts();
    EXPECT_EQ(server.GetFontCount(), 0u);
    EXPECT_EQ(server.Find("Body").Get(), nullptr);
}

}  // namespace
