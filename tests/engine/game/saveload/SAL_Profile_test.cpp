// The user profile: its file, its write finished by alertable waits, its
// settings blocks and the achievement texts.
#include <thread>

#include "tests/engine/game/saveload/SaveTestKit.h"

namespace {

using savekit::ReadAll;
using savekit::WriteAll;
namespace fs = std::filesystem;

// Checks the user profile against its file in the save folder: what is accepted on load, how a
// change is written, and which achievement texts are found. A setter starts a write to a temporary
// file, and that file replaces the old one when the completion arrives in an alertable wait of the
// starting thread. The scripts can delay or fail that completion. A profile reads its file and
// texts for the language in force, so tests prepare both before calling profile() and delete the
// manager to begin afresh.
class ProfileTest : public savekit::SaveFixture {
protected:
    fs::path profileFile() const { return folder() / "tester"; }
    // A profile file image: achievement 3 set, settings block 1 of `length`.
    static std::string Image(uint32_t length = 3, size_t size = SAL_k_ProfileFileBytes) {
        // One byte for each of 50 achievements comes first, then three settings blocks of 1024
        // data bytes and a 32-bit length: 50 + 3 * 1028 = 3134.
        std::string s(SAL_k_ProfileFileBytes, '\0');
        s[3] = 1;
        // Block 1 follows the achievements and block 0, at 50 + 1028 = 1078, so its length field
        // is at 1078 + 1024 = 2102.
        const size_t block1 = SAL_k_Achievements + (SAL_k_SettingsBytes + 4);
        s[block1] = 'x';
        for (int i = 0; i < 4; ++i) s[block1 + SAL_k_SettingsBytes + i] = static_cast<char>(length >> (8 * i));
        // The image is built whole and then cut or padded with zeros, so a wrong size is the one
        // thing that differs from a good file.
        s.resize(size, '\0');
        return s;
    }
    void putProfile(const std::string& bytes) {
        fs::create_directories(folder());
        WriteAll(profileFile(), bytes);
    }
};

TEST_F(ProfileTest, OnlyAWholeSoundProfileFileIsRead) {
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t achievement;
    };
    // A length of 1,025 is one more than a block can hold. It makes the whole file count as
    // unreadable, so the achievement, which is intact, is not taken either.
    const Case cases[] = {
        {"3,134 bytes", Image(), 1},
        {"3,133 bytes", Image(3, 3133), 0},
        {"3,135 bytes", Image(3, 3135), 0},
        {"a block of 1,025 bytes", Image(1025), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putProfile(c.bytes);
        w32::SAL_cl_Profile* p = profile();
        EXPECT_EQ(p->GetAchievement(3, false), c.achievement);
        uint8_t data[SAL_k_SettingsBytes];
        uint32_t length = 99;
        EXPECT_EQ(p->LoadSettings(data, &length, 1), c.achievement == 1);
        if (c.achievement) {
            EXPECT_EQ(length, 3u);
        }
        EXPECT_EQ(p->m_astSettings[1].ulLength, c.achievement ? 3u : 0u);
        // Without this the next case would get the profile already loaded, and its own file would
        // not be read.
        SAL_fn_vDeleteManager();
    }
}

TEST_F(ProfileTest, AchievementsAndTextsRefuseWhatIsOutOfRange) {
    w32::SAL_cl_Profile* p = profile();
    EXPECT_FALSE(p->SetAchievement(50));
    EXPECT_EQ(p->GetAchievement(50, false), 0);
    char16_t text[SAL_k_TextChars] = u"junk";
    // The first pair has a valid index with kind 3, one past the last; the second has index 50,
    // also one past the last. The text is refilled each time, so an empty result shows that the
    // call cleared it.
    for (auto [index, kind] : {std::pair<uint32_t, uint32_t>{0, 3}, {50, 0}}) {
        text[0] = u'j';
        p->GetAchievementText(index, kind, text);
        EXPECT_EQ(text[0], 0);
    }
    EXPECT_FALSE(p->StoreSettings("abc", 3, 3));
    // The buffer really has 1025 bytes, so the length passed is true and the refusal is due to the
    // block's limit.
    std::string big(SAL_k_SettingsBytes + 1, 'b');
    EXPECT_FALSE(p->StoreSettings(big.data(), SAL_k_SettingsBytes + 1, 0));
    EXPECT_FALSE(p->CheckSettingsLength(0, 3));
    EXPECT_EQ(p->Fixed4(), 1);
    char name[SAL_k_UserNameChars + 1];
    p->GetUserName(name);
    EXPECT_STREQ(name, "tester");
}

TEST_F(ProfileTest, TheWriteFinishesInAnAlertableWaitAndReplacesTheFile) {
    putProfile(Image());
    w32::SAL_cl_Profile* p = profile();
    // The script has no error, and its last number holds the completion back for two waits. The
    // checks below therefore see false twice and then true.
    file_testing::ScriptFailure({file_testing::FileOp::Write, "tester.tmp", 0, false, 0xFFFFFFFFu, 0, 2});
    ASSERT_TRUE(p->SetAchievement(7));
    EXPECT_EQ(ReadAll(profileFile()), Image());   // the old file until the write completes
    EXPECT_FALSE(p->IsWriteFinished());
    EXPECT_FALSE(p->IsWriteFinished());
    EXPECT_TRUE(p->IsWriteFinished());
    // Asking again after the end must keep answering true, with no write left to wait for.
    EXPECT_TRUE(p->IsWriteFinished());
    std::string expected = Image();
    // The rest of the loaded image must come back unchanged: a write stores the whole profile, not
    // just the changed byte.
    expected[7] = 1;
    EXPECT_EQ(ReadAll(profileFile()), expected);
    EXPECT_FALSE(fs::exists(folder() / "tester.tmp"));

    ASSERT_TRUE(p->StoreSettings("settings", 8, 2));
    EXPECT_TRUE(p->CheckSettingsLength(8, 2));   // waits for the write, then reads it back
    uint8_t data[SAL_k_SettingsBytes];
    uint32_t length = 0;
    ASSERT_TRUE(p->LoadSettings(data, &length, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "settings");
    // The true flag is passed after a settings write, so this also shows that the settings write
    // kept the achievement stored earlier.
    EXPECT_EQ(p->GetAchievement(7, true), 1);
}

TEST_F(ProfileTest, TheDestructorWaitsForTheWrite) {
    w32::SAL_cl_Profile* p = profile();
    file_testing::ScriptFailure({file_testing::FileOp::Write, "tester.tmp", 0, false, 0xFFFFFFFFu, 0, 3});
    ASSERT_TRUE(p->SetAchievement(0));
    // A write must really be in flight here, otherwise the destructor would have nothing to wait
    // for and the test would prove nothing.
    EXPECT_EQ(file_testing::PendingWriteCompletions(), 1u);
    // Deleting the manager destroys the profile. Its destructor has to stay in alertable waits
    // until the completion, which takes three more, has been delivered.
    SAL_fn_vDeleteManager();
    EXPECT_EQ(file_testing::PendingWriteCompletions(), 0u);
    EXPECT_EQ(ReadAll(profileFile()).size(), SAL_k_ProfileFileBytes);
    EXPECT_EQ(ReadAll(profileFile())[0], 1);
}

// The write completes only in an alertable wait of the thread that started
// it. A write started on a thread other than the profile's own (the AI task
// on a frame worker) is finished by that thread before the call returns,
// even when its completion needs several waits: the main thread then finds
// nothing in flight, and its destructor returns.
TEST_F(ProfileTest, AWriteStartedOnAnotherThreadCompletesThere) {
    putProfile(Image());
    w32::SAL_cl_Profile* p = profile();
    file_testing::ScriptFailure({file_testing::FileOp::Write, "tester.tmp", 0, false, 0xFFFFFFFFu, 0, 3});
    std::thread writer([&] {
        EXPECT_TRUE(p->SetAchievement(4));
        // The count is taken inside the writer, right after the call returns, because once this
        // thread ends no wait could deliver its completion.
        EXPECT_EQ(file_testing::PendingWriteCompletions(), 0u);
    });
    writer.join();
    EXPECT_TRUE(p->IsWriteFinished());
    EXPECT_FALSE(fs::exists(folder() / "tester.tmp"));
    EXPECT_EQ(ReadAll(profileFile())[4], 1);
    SAL_fn_vDeleteManager();
    EXPECT_EQ(ReadAll(profileFile())[4], 1);
}

TEST_F(ProfileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    putProfile(Image());
    w32::SAL_cl_Profile* p = profile();
    using file_testing::FileOp;
    struct Case {
        const char* what;
        file_testing::FailureScript failure;
        // Tells whether the setter reports a started write. Only a failure to create the temporary
        // file is known before it returns; errors in writing, flushing and renaming appear later,
        // so the setter has already answered true.
        bool started;
    };
    const Case cases[] = {
        {"error", {FileOp::Write, "tester.tmp", 0, false, 0xFFFFFFFFu, ERROR_HANDLE_DISK_FULL, 0}, true},
        {"short", {FileOp::Write, "tester.tmp", 0, false, 100, ERROR_HANDLE_DISK_FULL, 1}, true},
        {"flush", {FileOp::Flush, "tester.tmp", 0, false, 0xFFFFFFFFu, ERROR_WRITE_FAULT}, true},
        {"rename", {FileOp::Move, "tester.tmp", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED}, true},
        {"create", {FileOp::Create, "tester.tmp", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file_testing::ClearFailureScripts();
        file_testing::ScriptFailure(c.failure);
        EXPECT_EQ(p->SetAchievement(9), c.started);
        // The result on disk is settled only after this wait, and one case delivers its short
        // write a wait later. Checking earlier could look at a write still in progress.
        p->WaitForWrite();
        EXPECT_EQ(ReadAll(profileFile()), Image());
        EXPECT_EQ(files(), (std::vector<std::string>{"tester"}));
    }
}

// An achievement file as the game's tools write it (UTF-16, little-endian).
std::string ProfileUtf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string ProfileStringEntry(int id, const std::vector<std::pair<const char16_t*, std::u16string>>& translations) {
    // Digits are plain ASCII, so copying them one by one into 16-bit characters gives the same
    // text.
    const std::string digits = std::to_string(id);
    std::u16string s = u"<LocalizedString clsid=\"{ABC}\" id=\"" + std::u16string(digits.begin(), digits.end()) +
                       u"\" friendlyName=\"n\">";
    for (const auto& [locale, text] : translations)
        s += u"<Translation locale=\"" + std::u16string(locale) + u"\">" + text + u"</Translation>";
    return s + u"</LocalizedString>\n";
}

std::u16string ProfileXlastFixture() {
    std::u16string s = u"\xFEFF<?xml?><Achievements>";
    // Ids in the text file count from 1 while the profile counts from 0, so id 2 is read back as
    // achievement 1.
    s += u"<Achievement clsid=\"{A1}\" id=\"2\" titleStringId=\"10\" descriptionStringId=\"11\" "
         u"unachievedStringId=\"12\"/>";
    s += u"<Achievement clsid=\"{A2}\" id=\"77\" titleStringId=\"10\"/>";   // no achievement 77
    s += u"</Achievements><LocalizedStrings>";
    s += ProfileStringEntry(10, {{u"en-US", u"Title"}, {u"de-DE", u"Titel"}, {u"fr-FR", u"Titre"}, {u"es-ES", u"T\x00EDtulo"},
                    {u"it-IT", u"Titolo"}});
    // German, Spanish and Italian are left out on purpose: their description must come back empty
    // and not fall back to English.
    s += ProfileStringEntry(11, {{u"en-US", u"Desc"}, {u"fr-FR", u"Descr"}});
    // The 150 characters are longer than a text buffer, and the lookup must return the first 99
    // with a terminator.
    s += ProfileStringEntry(12, {{u"en-US", std::u16string(150, u'z')}});
    return s + u"</LocalizedStrings>";
}

TEST_F(ProfileTest, AchievementTextsByLanguage) {
    WriteAll(root / "game.xlast", ProfileUtf16(ProfileXlastFixture()));
    struct Case {
        const char* code;
        std::u16string title, description;
    };
    const Case cases[] = {{"en", u"Title", u"Desc"},
                          {"de", u"Titel", u""},
                          {"fr", u"Titre", u"Descr"},
                          {"es", u"T\x00EDtulo", u""},
                          {"it", u"Titolo", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The language is set before the profile exists, because the texts are looked up under it;
        // the delete at the end of the loop lets the next language start anew.
        setLanguage(c.code);
        w32::SAL_cl_Profile* p = profile();
        char16_t text[SAL_k_TextChars];
        p->GetAchievementText(1, 0, text);
        EXPECT_EQ(std::u16string(text), c.title);
        p->GetAchievementText(1, 1, text);
        EXPECT_EQ(std::u16string(text), c.description);
        p->GetAchievementText(1, 2, text);
        EXPECT_EQ(std::u16string(text), c.code == std::string("en") ? std::u16string(99, u'z') : u"");
        // Achievement 0 would be id 1, which the fixture doesn't contain, so its title is empty in
        // every language.
        p->GetAchievementText(0, 0, text);
        EXPECT_EQ(text[0], 0);
        SAL_fn_vDeleteManager();
    }
}

TEST_F(ProfileTest, ATruncatedAchievementFileIsReadWithinItsEnd) {
    const std::u16string whole = ProfileXlastFixture();
    // Three characters past the start of "Titel" leave "Tit" as the last text. The title has no
    // closing tag then, and the parser must keep what it has and stop at the given length.
    const size_t cut = whole.find(u"Titel") + 3;   // inside the German title
    w32::SAL_cl_Profile* p = profile();
    p->ParseAchievementTexts(whole.data(), cut);
    EXPECT_EQ(std::u16string(p->m_awcTexts[0][1][0]), u"Title");
    EXPECT_EQ(std::u16string(p->m_awcTexts[2][1][0]), u"Tit");
    // This language's title comes after the cut, so it was not reached and stays empty.
    EXPECT_EQ(p->m_awcTexts[3][1][0][0], 0);
    // An odd byte count drops the last byte.
    std::string bytes = ProfileUtf16(whole);
    // The removed byte is the upper half of the last character. The remaining odd byte can't form
    // a character and is ignored, and the texts before it are still found.
    bytes.pop_back();
    WriteAll(root / "odd.xlast", bytes);
    SAL_fn_vDeleteManager();
    setLanguage("en");
    char16_t text[SAL_k_TextChars];
    profile()->GetAchievementText(1, 0, text);
    EXPECT_EQ(std::u16string(text), u"Title");
}

}  // namespace
