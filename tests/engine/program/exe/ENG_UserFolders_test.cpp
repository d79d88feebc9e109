/*
 * Checks how the program prepares the user's folders under the documents folder, and what it
 * reports when it can't. Each test arranges files and the KOLM_DOCUMENTS or HOME variable, calls
 * ENG_fn_vCreateUserFolders, then looks at the disk, at ENG_g_szUserIniPath and at the captured
 * error lines. An unusable documents folder leaves that path empty, whereas an obstacle further
 * inside costs only the part it blocks. The variables are read on each call, so they must be set
 * before it.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"

using shellkit::ShellTest;

namespace {

class UserFoldersTest : public ShellTest {
protected:
    // Ends in a slash so that file and folder names can be appended directly.
    std::string Valdren() const { return documents_ + "/Morvane/Valdren/"; }
};

TEST_F(UserFoldersTest, TheFoldersAreCreatedAndTheIniIsCopiedWhenMissing) {
    WriteFile("Valdren.ini", "[VideoSettings]\nWidth=1024\n");
    ENG_fn_vCreateUserFolders();
    EXPECT_TRUE(IsFolder(Valdren()));
    EXPECT_TRUE(IsFolder(Valdren() + "SaveGame"));
    EXPECT_TRUE(IsFolder(Valdren() + "Shaders"));
    // The program keeps this path with backslashes after the documents part, while the tests reach
    // the same file on disk with forward slashes.
    EXPECT_EQ(std::string(ENG_g_szUserIniPath), documents_ + "\\Morvane\\Valdren\\Valdren.ini");
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "[VideoSettings]\nWidth=1024\n");

    // A second start with everything in place changes nothing.
    ENG_fn_vCreateUserFolders();
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "[VideoSettings]\nWidth=1024\n");
}

// The user's file differs from the program's (1920 against 1024), so a second copy over it would
// show, which equal contents could not reveal.
TEST_F(UserFoldersTest, TheUsersOwnIniIsNeverOverwritten) {
    WriteFile("Valdren.ini", "[VideoSettings]\nWidth=1024\n");
    ENG_fn_vCreateUserFolders();
    const std::string mine = "[VideoSettings]\nWidth=1920\n";
    {
        // Written directly because the file belongs in the user's folder, not beside the program.
        // It must be closed before the next call, or the text could still sit in the stream's
        // buffer.
        std::FILE* f = std::fopen((Valdren() + "Valdren.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(mine.c_str(), f);
        std::fclose(f);
    }
    ENG_fn_vCreateUserFolders();
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), mine);
}

TEST_F(UserFoldersTest, WithoutAnIniBesideTheProgramNoneIsMade) {
    ENG_fn_vCreateUserFolders();
    EXPECT_TRUE(IsFolder(Valdren() + "SaveGame"));
    // The path is given even though no file stands there yet.
    EXPECT_NE(ENG_g_szUserIniPath[0], '\0');
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "");
}

TEST_F(UserFoldersTest, WithoutADocumentsFolderNothingIsMadeAndThePathIsEmpty) {
    WriteFile("Valdren.ini", "x");
    // A plain file can't hold a Documents folder, so creating the path below it has to fail.
    WriteFile("blocker", "a file where the documents folder would go");
    setenv("KOLM_DOCUMENTS", (program_ + "/blocker/Documents").c_str(), 1);
    // An old value shows that the call itself empties the path, not that it was empty from the
    // start.
    std::strcpy(ENG_g_szUserIniPath, "stale");
    kit::DbgCapture capture;
    ENG_fn_vCreateUserFolders();
    EXPECT_STREQ(ENG_g_szUserIniPath, "");
    // The run goes on without it, and says so, naming the folder.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "documents folder: \"" + program_ +
                                                  "/blocker/Documents\" cannot be made (a file stands in its path, "
                                                  "or it may not be written): the shader cache and the video "
                                                  "settings are not kept, the key and pad settings go to the "
                                                  "program's Kolm.ini, and the saves to its SavedGame folder"));
}

// The documents folder itself a file, or no variable naming one: the message
// says which, so that the user can mend it.
TEST_F(UserFoldersTest, AnUnusableDocumentsFolderIsNamedWithWhatIsWrong) {
    WriteFile("blocker", "a file where the documents folder would go");
    // Copied into a string because the pointer getenv returns may no longer be valid once the
    // variable is changed.
    const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* label;
        std::string documents, home;  // empty: unset
        std::string said;
    };
    // KOLM_DOCUMENTS names the folder itself, while HOME is used with /Documents added. The second
    // case expects its trailing slash to be gone from the message. Each text stops at the colon,
    // as the consequence after it is the same for all cases and is checked separately.
    const Case cases[] = {
        {"a file", program_ + "/blocker", "",
         "documents folder: \"" + program_ + "/blocker\" is a file, not a folder: "},
        {"a file, with a trailing separator", program_ + "/blocker/", "",
         "documents folder: \"" + program_ + "/blocker\" is a file, not a folder: "},
        {"none named", "", "", "documents folder: neither KOLM_DOCUMENTS nor HOME names one: "},
        {"HOME's Documents a file", "", program_ + "/home",
         "documents folder: \"" + program_ + "/home/Documents\" is a file, not a folder: "},
    };
    WriteFile("home/Documents", "a file");
    // Both variables are set or unset for each case, so nothing carries over from the one before.
    for (const Case& c : cases) {
        if (c.documents.empty())
            unsetenv("KOLM_DOCUMENTS");
        else
            setenv("KOLM_DOCUMENTS", c.documents.c_str(), 1);
        if (c.home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", c.home.c_str(), 1);
        kit::DbgCapture capture;
        ENG_fn_vCreateUserFolders();
        EXPECT_STREQ(ENG_g_szUserIniPath, "") << c.label;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.said)) << c.label;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "the shader cache and the video settings are not kept")) << c.label;
    }
    // The loop uses only EXPECT checks, so a failing case still gets here and HOME is restored for
    // the tests that follow.
    if (saved.empty())
        unsetenv("HOME");
    else
        setenv("HOME", saved.c_str(), 1);
}

// Inside a usable documents folder, a file where one of its folders goes, or
// a folder where the settings file goes: the run goes on without that part
// and names it. Nothing the user had there is removed.
TEST_F(UserFoldersTest, AFileOrFolderInTheWayIsNamed) {
    struct Case {
        const char* label;
        std::string blocker;  // under the documents folder
        bool folder;          // a folder in the way, else a file
        std::string said;     // after the documents folder
        bool settings;        // the settings path is still given
    };
    // The message names the folder that could not be made, not the obstacle: with Morvane a file
    // it still speaks of Morvane/Valdren. The last case has no ini beside the program, so a folder
    // in the settings file's place is reported even with nothing to copy.
    const Case cases[] = {
        {"Morvane a file", "Morvane", false,
         "/Morvane/Valdren\" cannot be made (a file stands in its path): the settings and the shader cache are not "
         "kept, and no game is saved",
         true},
        {"Valdren a file", "Morvane/Valdren", false, "/Morvane/Valdren\" cannot be made", true},
        {"SaveGame a file", "Morvane/Valdren/SaveGame", false,
         "/Morvane/Valdren/SaveGame\" cannot be made (a file stands in its path): no game is saved", true},
        {"Shaders a file", "Morvane/Valdren/Shaders", false,
         "/Morvane/Valdren/Shaders\" cannot be made (a file stands in its path): the shaders are compiled again at "
         "every start",
         true},
        {"Valdren.ini a folder", "Morvane/Valdren/Valdren.ini", true,
         "/Morvane/Valdren/Valdren.ini\" is a folder, not a file: the settings are not kept", true},
    };
    for (const Case& c : cases) {
        // The case's index gives it a documents folder of its own, such as documents_/2 for the
        // third, so an earlier obstacle is not in its way.
        const std::string documents = documents_ + "/" + std::to_string(&c - cases);
        setenv("KOLM_DOCUMENTS", documents.c_str(), 1);
        const std::string blocker = documents + "/" + c.blocker;
        // Only the folders above the obstacle are made beforehand. For Morvane/Valdren/SaveGame
        // that is Morvane/Valdren, and SaveGame then becomes a file holding "mine", the mark
        // looked for afterwards.
        std::filesystem::create_directories(std::filesystem::path(blocker).parent_path());
        if (c.folder)
            std::filesystem::create_directories(blocker);
        else
            std::ofstream(blocker) << "mine";
        kit::DbgCapture capture;
        ENG_fn_vCreateUserFolders();
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.said)) << c.label;
        // The table's text begins after the documents folder, so this second search covers the
        // front of the path, from its opening quote.
        EXPECT_TRUE(capture.contains(DBG_k_Error, "\"" + documents + "/")) << c.label << ": the path is named";
        EXPECT_EQ(c.folder ? IsFolder(blocker) : ReadFile(blocker) == "mine", true) << c.label << ": left as it was";
    }
}

// A documents folder in order says nothing.
TEST_F(UserFoldersTest, AUsableDocumentsFolderSaysNothing) {
    kit::DbgCapture capture;
    ENG_fn_vCreateUserFolders();
    ENG_fn_vCreateUserFolders();
    EXPECT_EQ(capture.lines(DBG_k_Error), std::vector<std::string>{});
}

TEST_F(UserFoldersTest, ADocumentsPathTooLongIsTreatedAsMissing) {
    // Each round adds 27 characters until fewer than 11 are left of the path's size. The 28 of
    // \Morvane\Valdren\Valdren.ini can't fit then, although every single folder name is short
    // enough to be valid.
    std::string deep = documents_;
    while (deep.size() < ENG_k_UserIniPathSize - 10) deep += "/abcdefghijklmnopqrstuvwxyz";
    setenv("KOLM_DOCUMENTS", deep.c_str(), 1);
    kit::DbgCapture capture;
    ENG_fn_vCreateUserFolders();
    EXPECT_STREQ(ENG_g_szUserIniPath, "");
    EXPECT_TRUE(capture.contains(DBG_k_Error, "documents folder: "));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "the shader cache and the video settings are not kept"));
}

}  // namespace
