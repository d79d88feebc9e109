#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"

using shellkit::ShellTest;

namespace {

class UserFoldersTest : public ShellTest {
protected:
    std::string Valdren() const { return documents_ + "/Morvane/Valdren/"; }
};

TEST_F(UserFoldersTest, TheFoldersAreCreatedAndTheIniIsCopiedWhenMissing) {
    WriteFile("Valdren.ini", "[VideoSettings]\nWidth=1024\n");
    ENG_fn_vCreateUserFolders();
    EXPECT_TRUE(IsFolder(Valdren()));
    EXPECT_TRUE(IsFolder(Valdren() + "SaveGame"));
    EXPECT_TRUE(IsFolder(Valdren() + "Shaders"));
    EXPECT_EQ(std::string(ENG_g_szUserIniPath), documents_ + "\\Morvane\\Valdren\\Valdren.ini");
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "[VideoSettings]\nWidth=1024\n");

    // A second start with everything in place changes nothing.
    ENG_fn_vCreateUserFolders();
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "[VideoSettings]\nWidth=1024\n");
}

TEST_F(UserFoldersTest, TheUsersOwnIniIsNeverOverwritten) {
    WriteFile("Valdren.ini", "[VideoSettings]\nWidth=1024\n");
    ENG_fn_vCreateUserFolders();
    const std::string mine = "[VideoSettings]\nWidth=1920\n";
    {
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
    EXPECT_NE(ENG_g_szUserIniPath[0], '\0');
    EXPECT_EQ(ReadFile(Valdren() + "Valdren.ini"), "");
}

TEST_F(UserFoldersTest, WithoutADocumentsFolderNothingIsMadeAndThePathIsEmpty) {
    WriteFile("Valdren.ini", "x");
    WriteFile("blocker", "a file where the documents folder would go");
    setenv("KOLM_DOCUMENTS", (program_ + "/blocker/Documents").c_str(), 1);
    std::strcpy(ENG_g_szUserIniPath, "stale");
    kit::DbgCapture capture;
    ENG_fn_vCreateUserFolders();
    EXPECT_STREQ(ENG_g_szUserIniPath, "");
    // The run goes on without it, and says so.
    EXPECT_TRUE(capture.contains(DBG_k_Error,
                                 "documents folder: it cannot be found, or made where it is missing: the "
                                 "settings and the shader cache are not kept, and the saves go to the "
                                 "program's folder"));
}

TEST_F(UserFoldersTest, ADocumentsPathTooLongIsTreatedAsMissing) {
    std::string deep = documents_;
    while (deep.size() < ENG_k_UserIniPathSize - 10) deep += "/abcdefghijklmnopqrstuvwxyz";
    setenv("KOLM_DOCUMENTS", deep.c_str(), 1);
    kit::DbgCapture capture;
    ENG_fn_vCreateUserFolders();
    EXPECT_STREQ(ENG_g_szUserIniPath, "");
    EXPECT_TRUE(capture.contains(DBG_k_Error, "documents folder: "));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "the settings and the shader cache are not kept"));
}

}  // namespace
