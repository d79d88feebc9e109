// Files under a data folder, and font files opened through them.
#include <gtest/gtest.h>

#include <cstring>

#include "UiKit.h"
#include "tests/kit/Kit.h"

namespace {

class RootedFilesTest : public ::testing::Test {
protected:
    uikit::Services m_services;
};

TEST_F(RootedFilesTest, ReadsFilesBelowTheRootThroughTheBufferedReader) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    m_services.WriteFile("ui/data.bin", bytes);

    quarn::FileFactory* files = quarn::FileFactory::Get();
    quarn::FileName* name = files->CreateFileName(1);
    name->Set("ui/data.bin");
    quarn::FileReader* reader = files->CreateBufferedReader(1);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->Open(name), 0);
    EXPECT_EQ(reader->GetSize(), 100u);
    uint8_t skip[95];
    reader->Read(skip, 95);
    uint8_t tail[10] = {};
    reader->Read(tail, 10);
    EXPECT_EQ(tail[4], 99);
    EXPECT_EQ(tail[5], 0);
    reader->Close();
    delete reader;
    delete name;
}

TEST_F(RootedFilesTest, NamesThatLeaveTheRootAreRefusedWithAMessage) {
    m_services.WriteFile("inside.qrb", {1, 2, 3});
    quarn::FileFactory* files = quarn::FileFactory::Get();
    quarn::FileReader* reader = files->CreateFileReader(1);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"inside.qrb", true}, {"..\\outside.qrb", false}, {"ui/../../outside.qrb", false},
        {"\\etc\\passwd", false}, {"/etc/passwd", false}, {"c:\\x.qrb", false}, {"", false}, {"missing.qrb", false},
    };
    for (const auto& c : cases) {
        quarn::FileNameStd name;
        name.Set(c.name);
        kit::DbgCapture capture;
        EXPECT_EQ(reader->Open(&name) != 0, c.opens) << c.name;
        const bool refused = capture.contains(DBG_k_Error, "leaves the data folder");
        EXPECT_EQ(refused, !c.opens && std::strcmp(c.name, "missing.qrb") != 0) << c.name;
        reader->Close();
    }
    delete reader;
}

std::vector<uint8_t> FontHeader(int16_t version, uint16_t marker) {
    std::vector<uint8_t> bytes(11);
    std::memcpy(bytes.data(), "Quarn Font", 11);
    bytes.push_back(static_cast<uint8_t>(version & 0xFF));
    bytes.push_back(static_cast<uint8_t>(version >> 8));
    bytes.push_back(static_cast<uint8_t>(marker & 0xFF));
    bytes.push_back(static_cast<uint8_t>(marker >> 8));
    bytes.resize(64, 0);  // the rest of the file, read with the glyphs
    return bytes;
}

TEST_F(RootedFilesTest, APixmapFontChecksItsFileHeader) {
    m_services.WriteFile("fonts/good.qrf", FontHeader(150, 0xAB01));
    m_services.WriteFile("fonts/swapped.qrf", FontHeader(150, 0x01AB));
    m_services.WriteFile("fonts/old.qrf", FontHeader(120, 0));
    m_services.WriteFile("fonts/newnomarker.qrf", FontHeader(150, 0));
    m_services.WriteFile("fonts/future.qrf", FontHeader(161, 0xAB00));
    std::vector<uint8_t> notFont = FontHeader(150, 0xAB00);
    notFont[0] = 'X';
    m_services.WriteFile("fonts/notfont.qrf", notFont);
    m_services.WriteFile("fonts/short.qrf", {'Q', 'u'});
    const struct {
        const char* file;
        bool loads;
    } cases[] = {
        {"fonts/good.qrf", true},       {"fonts/swapped.qrf", false}, {"fonts/old.qrf", true},
        {"fonts/newnomarker.qrf", false}, {"fonts/future.qrf", false}, {"fonts/notfont.qrf", false},
        {"fonts/short.qrf", false},     {"fonts/missing.qrf", false},
    };
    kit::DbgCapture quiet;  // the refused files say so
    for (const auto& c : cases) {
        quarn::FileNameStd name;
        name.Set(c.file);
        quarn::PixmapFont font;
        EXPECT_EQ(font.Load(&name, "Body", nullptr), c.loads) << c.file;
        EXPECT_EQ(font.GetName(), "Body");
    }
    quarn::PixmapFont font;
    quarn::FileNameStd good;
    good.Set("fonts/good.qrf");
    EXPECT_FALSE(font.Load(nullptr, "Body", nullptr));
    EXPECT_FALSE(font.Load(&good, nullptr, nullptr));
}

TEST_F(RootedFilesTest, TheFontServerLoadsSharedPixmapFontsRelativeToItsBaseName) {
    m_services.WriteFile("fonts/good.qrf", FontHeader(150, 0xAB01));
    quarn::FontServer& server = m_services.Fonts();
    server.SetBaseFileName("fonts/index.txt");
    kit::DbgCapture quiet;  // the missing file says so
    quarn::RefPtr<quarn::Font> font =
        server.GetSharedFont(&quarn::PixmapFont::s_TypeInfo, "Body", "good.qrf", nullptr);
    ASSERT_NE(font.Get(), nullptr);
    EXPECT_EQ(server.GetSharedFont(&quarn::PixmapFont::s_TypeInfo, "body", "other.qrf", nullptr).Get(), font.Get());
    EXPECT_EQ(server.GetSharedFont(&quarn::PixmapFont::s_TypeInfo, "Title", "missing.qrf", nullptr).Get(), nullptr);
    EXPECT_EQ(server.GetFontCount(), 1u);
    font = nullptr;
    server.ReleaseUnusedFonts();
    EXPECT_EQ(server.GetFontCount(), 0u);
}

}  // namespace
