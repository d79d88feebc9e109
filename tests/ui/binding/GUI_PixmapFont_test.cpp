// The binding's bitmap font: its file is a bigfile record that the loader
// delivers after the request, the registry and the loader's directory forget
// it when it goes, and its draw writes glyph quads into the UI quad batch.
#include <gtest/gtest.h>

#include "BindingKit.h"
#include "tests/kit/Kit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_PixmapFont.h"
#include "ui/text/Texts.h"

namespace {

constexpr uint32_t kPackageKey = 0x2000;
constexpr uint32_t kFontKey = 0x2001;

bigbuild::Entry FontRecord(uint32_t key, const uiwrite::Bytes& bytes) {
    bigbuild::Entry e;
    e.key = key;
    e.type = GUI_k_TypeFont;
    e.payload = bytes;
    return e;
}

uiwrite::FontFile BodyFont() {
    uiwrite::FontFile f = uiwrite::AsciiFont("Body", "00002002", 256, 128, 16, 12);
    f.glyphs[u'n' - 32].advance = 7;
    return f;
}

uiwrite::Package FontPackage() {
    uiwrite::Package p = bindingkit::PagePackage("Fonts");
    p.sharedFonts = {uiwrite::SharedFont{"PixmapFont", "Body", "00002001"}};
    p.families = {uiwrite::FontFamily{"regular", "Body", ""}};
    return p;
}

class PixmapFontTest : public bindingkit::BindingTest {
protected:
    quarn::PixmapFontZQV* NewFont() {
        return static_cast<quarn::PixmapFontZQV*>(
            quarn::FontServer::Get()->GetFontFactory()->Create(&quarn::PixmapFont::s_TypeInfo));
    }
};

TEST_F(PixmapFontTest, APackagesSharedFontArrivesWithItsRecordThroughTheFontServer) {
    ASSERT_TRUE(open({bindingkit::PackageRecord(kPackageKey, uiwrite::Write(FontPackage())),
                      FontRecord(kFontKey, uiwrite::WriteFont(BodyFont()))}));
    const uint32_t fontsBefore = GUI_g_stRunCounts.m_ulFonts;
    acquire({kPackageKey});
    const quarn::PackageSlot* slot = m_pEngine->FindEntryByKey(kPackageKey);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->m_pPackage->GetSharedFontCount(), 1u);
    auto* font = dynamic_cast<quarn::PixmapFontZQV*>(slot->m_pPackage->GetSharedFont(0).Get());
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(GUI_g_stRunCounts.m_ulFonts, fontsBefore + 1);
    EXPECT_EQ(font->GetGlyphCount(), 95u);
    EXPECT_EQ(font->GetPageCount(), 1u);
    EXPECT_EQ(font->GetCharWidth(u'n'), 7);
    EXPECT_EQ(slot->m_pPackage->GetFontFamily(0)->m_pFont, font);
    EXPECT_EQ(quarn::FontServer::Get()->Find("BODY").Get(), font);
    EXPECT_EQ(GUI_g_stFontRegistry.m_stEntries.m_ulCount, 1u);
    // The loader's directory names the font as the record's address.
    EXPECT_EQ(entryOf(kFontKey).m_pvAddress, font);

    // Released with its package: out of the registry, and the directory no
    // longer names the freed font, so that the key loads again.
    release({kPackageKey});
    if (quarn::FontServer* server = quarn::FontServer::Get()) server->ReleaseUnusedFonts();
    EXPECT_EQ(GUI_g_stFontRegistry.m_stEntries.m_ulCount, 0u);
    EXPECT_EQ(entryOf(kFontKey).m_pvAddress, nullptr);
}

TEST_F(PixmapFontTest, ARequestTheLoaderRefusesLeavesTheFontEmpty) {
    // A package record stands where a font key points (damaged data): the
    // request, which the font loader takes as its context, must reach no
    // other loader.
    ASSERT_TRUE(open({FontRecord(kFontKey, uiwrite::WriteFont(BodyFont())),
                      bindingkit::PackageRecord(kPackageKey, uiwrite::Write(FontPackage()))}));
    quarn::RefPtr<quarn::Font> held(NewFont());
    auto* font = static_cast<quarn::PixmapFontZQV*>(held.Get());
    kit::DbgCapture capture;
    quarn::FileNameKOLM absent, notAKey, another;
    absent.SetKey(0x7777);
    notAKey.Set("fonts/body.qrf");
    another.SetKey(kPackageKey);
    EXPECT_FALSE(font->Load(&absent, "Body", nullptr));
    EXPECT_FALSE(font->Load(&notAKey, "Body", nullptr));
    EXPECT_FALSE(font->Load(&another, "Body", nullptr));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "names no bigfile record"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(entryOf(kPackageKey).m_pvAddress, nullptr);
    LOA_fn_vFlush();
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_EQ(font->GetGlyphCount(), 0u);
}

TEST_F(PixmapFontTest, ADamagedRecordIsRefusedAndAFontGoneBeforeItsRecordIsNotWritten) {
    uiwrite::Bytes damaged = uiwrite::WriteFont(BodyFont());
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(open({FontRecord(kFontKey, damaged), FontRecord(0x2003, uiwrite::WriteFont(BodyFont()))}));
    kit::DbgCapture capture;
    {
        quarn::RefPtr<quarn::Font> held(NewFont());
        auto* font = static_cast<quarn::PixmapFontZQV*>(held.Get());
        quarn::FileNameKOLM name;
        name.SetKey(kFontKey);
        EXPECT_TRUE(font->Load(&name, "Body", nullptr));
        LOA_fn_vFlush();
        EXPECT_FALSE(font->IsLoaded());
        EXPECT_EQ(font->GetGlyphCount(), 0u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "refused"));
    }
    // The request outlives the font: its record arrives for no one (and the
    // request is freed all the same: LeakSanitizer).
    {
        quarn::RefPtr<quarn::Font> held(NewFont());
        quarn::FileNameKOLM name;
        name.SetKey(0x2003);
        EXPECT_TRUE(held->Load(&name, "Body", nullptr));
    }
    LOA_fn_vFlush();
    EXPECT_EQ(entryOf(0x2003).m_pvAddress, nullptr);
    EXPECT_EQ(GUI_g_stFontRegistry.m_stEntries.m_ulCount, 0u);
}

}  // namespace
