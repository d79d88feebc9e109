// The text system: which table is loaded for the current language, with the
// fallbacks to English and then to the languages 2 to 9. The tables are
// built by the string-table compiler.
#include <filesystem>
#include <set>
#include <string>

#include "engine/foundation/text/detail/LOC_Language.h"
#include "engine/foundation/text/detail/TXT_TextTable.h"
#include "tests/kit/TextKit.h"
#include "tools/strc/STR_Compiler.h"

namespace {

// Must not be 0, since the string table never finds that identifier.
constexpr uint16_t k_NameId = 7;

class TextTableTest : public textkit::TextFolderTest {
protected:
    // The base class goes first because the folder created here has a relative path and belongs
    // inside the test's own folder.
    void SetUp() override {
        TextFolderTest::SetUp();
        LOC_fn_vResetLanguage();
        std::filesystem::create_directory("Language");
    }
    void TearDown() override {
        // Closed before the base class cleans up its folder. Some tests have closed the system
        // already, so this call also runs with none open.
        TXT_fn_vClose();
        LOC_fn_vResetLanguage();
        TextFolderTest::TearDown();
    }
    void useLanguage(const char* code) {
        writeFile("Valdren.ini", std::string("[Language]\r\nLanguage=") + code + "\r\n");
        // The reset comes after the file is written, so that the language is determined again from
        // the new setting.
        LOC_fn_vResetLanguage();
    }
    // Language\<name>_PC.str whose text k_NameId is the language's name.
    void writeTable(int32_t language) {
        const std::string name = LOC_k_LanguageNames[language];
        writeFile("table.txt", "[Strings]\n" + std::to_string(k_NameId) + " = \"" + name + "\"\n");
        STR_st_BlobHeader* header = nullptr;
        void** sections = nullptr;
        // A failed assertion leaves only this helper; the calling test goes on and then fails on
        // the name it reads.
        ASSERT_EQ(STR_fn_lCompileStringTable(nullptr, "table.txt", &header, &sections, true, false, STR_k_CodePageUtf8),
                  0);
        ASSERT_TRUE(STR_fn_bWriteStringTable(("Language/" + name + "_PC.str").c_str(), header, sections));
    }
    // The language name the loaded table holds, or "" when none is loaded.
    static std::string loadedName() {
        std::string out;
        // Without a system or a table the pointer is null, which the string lookup accepts and
        // answers with an empty text.
        const STR_st_Blob* table = TXT_g_pstTextSystem ? TXT_g_pstTextSystem->m_poTable : nullptr;
        // Narrowing each unit to a char keeps the text intact only for plain ASCII names.
        for (const char16_t* s = STR_fn_szGetString(table, k_NameId); *s; ++s) out += static_cast<char>(*s);
        return out;
    }
};

TEST_F(TextTableTest, CurrentLanguageThenEnglishThenLanguagesTwoToNine) {
    // The setting, the tables on disk and the one that should win. For "de" with Italian and 9
    // present, German and English are both missing, and the rising search meets Italian before 9.
    struct Case {
        const char* code;
        std::set<int32_t> present;
        const char* expected;
    } cases[] = {
        {"fr", {LOC_k_French, LOC_k_English}, "French"},
        {"fr", {LOC_k_English, LOC_k_German}, "English"},
        {"us", {LOC_k_German, LOC_k_Japanese}, "Japanese"},  // 2 is tried before 3
        {"it", {LOC_k_Spanish, LOC_k_German}, "German"},      // 3 before 5
        {"de", {LOC_k_Italian, 9}, "Italian"},
        {"es", {9, 10}, "Portuguese"},                         // 9 is the last one tried
        {"es", {10, 14}, ""},                                  // 10 and above never are
        {"en", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " -> " + c.expected);
        // The folder is emptied for each case, or a table left by an earlier one could be picked.
        std::filesystem::remove_all("Language");
        std::filesystem::create_directory("Language");
        for (int32_t language : c.present) writeTable(language);
        useLanguage(c.code);
        TXT_fn_vInit();
        ASSERT_NE(TXT_g_pstTextSystem, nullptr);
        EXPECT_EQ(loadedName(), c.expected);
        // Checks the pointer as well as the name, because an empty name alone could also come from
        // a loaded table without the text.
        EXPECT_EQ(TXT_g_pstTextSystem->m_poTable != nullptr, *c.expected != 0);
        TXT_fn_vClose();
        EXPECT_EQ(TXT_g_pstTextSystem, nullptr);
    }
}

TEST_F(TextTableTest, FallbackTableKeepsTheLanguageFormats) {
    writeTable(LOC_k_English);
    useLanguage("fr");
    TXT_fn_vInit();
    EXPECT_EQ(loadedName(), "English");
    // Falling back changes the table only: the language stays French, and with it the space
    // between thousands.
    EXPECT_EQ(LOC_fn_lGetLanguage(), LOC_k_French);
    EXPECT_EQ(LOC_fn_cThousandsSeparator(), ' ');
}

TEST_F(TextTableTest, NoTableGivesEmptyTextsAndTheDefaultTextIsSet) {
    useLanguage("de");
    TXT_fn_vInit();
    ASSERT_NE(TXT_g_pstTextSystem, nullptr);
    // A missing table is not an error for the system itself, which exists and can be used with a
    // null table.
    EXPECT_EQ(TXT_g_pstTextSystem->m_poTable, nullptr);
    EXPECT_FALSE(STR_fn_bHasString(TXT_g_pstTextSystem->m_poTable, k_NameId));
    EXPECT_EQ(STR_fn_szGetString(TXT_g_pstTextSystem->m_poTable, k_NameId)[0], 0);
    ASSERT_NE(TXT_g_pstTextSystem->m_pwcDefaultText, nullptr);
    EXPECT_EQ(std::u16string(TXT_g_pstTextSystem->m_pwcDefaultText), u"Blob Error");
    TXT_fn_vSetDefaultText();  // a fresh copy replaces the old one (no leak)
    EXPECT_EQ(std::u16string(TXT_g_pstTextSystem->m_pwcDefaultText), u"Blob Error");
}

TEST_F(TextTableTest, FolderAndPaths) {
    useLanguage("fr");
    TXT_fn_vInit();
    const std::string folder = TXT_g_pstTextSystem->m_szFolder;
    // Guards the next line: with a shorter folder size() - 9 would wrap around and substr would
    // throw. Nine is the length of "Language" and its backslash.
    ASSERT_GE(folder.size(), 9u);
    EXPECT_EQ(folder.substr(folder.size() - 9), "Language\\");

    char path[TXT_k_PathSize];
    TXT_fn_vBuildTablePath(LOC_k_French, TXT_g_pstTextSystem, path);
    EXPECT_EQ(std::string(path), folder + "French_PC.str");
    TXT_fn_vBuildTablePath(14, TXT_g_pstTextSystem, path);
    EXPECT_EQ(std::string(path), folder + "Czech_PC.str");
    // The valid languages are 1 to 14. Just outside them the path is made empty, which also
    // overwrites the Czech path left in the buffer.
    for (int32_t bad : {0, 15, -1}) {
        TXT_fn_vBuildTablePath(bad, TXT_g_pstTextSystem, path);
        EXPECT_EQ(path[0], 0) << bad;
    }
}

TEST_F(TextTableTest, LoadingAgainReplacesTheTableAndKeepsOneLoaded) {
    writeTable(LOC_k_English);
    // The Italian table does not exist yet, so the first load has to fall back to English.
    useLanguage("it");
    TXT_fn_vInit();
    EXPECT_EQ(loadedName(), "English");
    // The Italian table appears: a reload closes the English one first.
    writeTable(LOC_k_Italian);
    EXPECT_TRUE(TXT_fn_bLoadTextTable(TXT_g_pstTextSystem));
    EXPECT_EQ(loadedName(), "Italian");
    // With a table loaded, a language is not opened over it.
    EXPECT_TRUE(TXT_fn_bLoadLanguageIfMissing(TXT_g_pstTextSystem, LOC_k_English));
    EXPECT_EQ(loadedName(), "Italian");
    std::filesystem::remove_all("Language");
    // The old table is closed even when no new one is found, so a failed reload leaves the system
    // without texts and not with the previous ones.
    EXPECT_FALSE(TXT_fn_bLoadTextTable(TXT_g_pstTextSystem));
    EXPECT_EQ(TXT_g_pstTextSystem->m_poTable, nullptr);
}

}  // namespace
