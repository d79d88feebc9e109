// The engine's folders and its synchronous file calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/foundation/base/detail/BAS_File.h"

namespace fs = std::filesystem;

namespace {

// Each test runs inside its own new folder, made the current one, so relative names and
// current-folder results stay within it.
class BasFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "kolm-bas-XXXXXX";
        std::string base = (fs::temp_directory_path() / name).string();
        // mkdtemp replaces the X's in the buffer it is given, so it needs a writable string, not a
        // literal.
        m_root = fs::path(::mkdtemp(base.data()));
        m_previous = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override {
        ::unsetenv("KOLM_DOCUMENTS");
        // Leave the folder before deleting it, or the process would be left with a current folder
        // that no longer exists and the next SetUp could not read it.
        fs::current_path(m_previous);
        fs::remove_all(m_root);
    }
    fs::path m_root, m_previous;
};

TEST_F(BasFileTest, FoldersEndInABackslash) {
    std::string cwd = m_root.string();
    // All these kinds, the largest 32-bit value included, give the current folder.
    for (uint32_t kind : {0u, 1u, 4u, 6u, 0xFFFFFFFFu}) {
        char folder[MAX_PATH];
        BAS_fn_vGetFolder(folder, kind);
        EXPECT_EQ(folder, cwd + "\\") << kind;
    }
    char folder[MAX_PATH];
    BAS_fn_vGetFolder(folder, BAS_k_FolderCurrent);
    // Appends in place, so the folder must already end in its separator.
    BAS_fn_vAppendLanguageFolder(folder);
    EXPECT_EQ(folder, cwd + "\\Language\\");

    // At the root the separator is doubled, as on a drive root.
    fs::current_path("/");
    BAS_fn_vGetFolder(folder, 0);
    EXPECT_STREQ(folder, "/\\");
}

TEST_F(BasFileTest, ShaderFolderIsUnderTheDocumentsFolder) {
    std::string documents = (m_root / "My Documents").string();
    ::setenv("KOLM_DOCUMENTS", documents.c_str(), 1);
    char folder[MAX_PATH];
    EXPECT_EQ(BAS_fn_szGetShaderFolder(folder), folder);
    // The direct call returns the caller's buffer without a closing backslash; asking for the same
    // folder by kind, below, adds one.
    EXPECT_EQ(folder, documents + "\\Morvane\\Valdren\\Shaders");
    EXPECT_TRUE(fs::is_directory(documents));  // created when missing
    BAS_fn_vGetFolder(folder, BAS_k_FolderShaders);
    EXPECT_EQ(folder, documents + "\\Morvane\\Valdren\\Shaders\\");

    // Without a documents folder: the current folder.
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    ::setenv("KOLM_DOCUMENTS", "", 1);
    ::unsetenv("HOME");
    // An empty KOLM_DOCUMENTS counts as unset, and with HOME gone too nothing names a documents
    // folder. HOME is put back straight after the call, before the result is checked.
    BAS_fn_vGetFolder(folder, BAS_k_FolderShaders);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(folder, m_root.string() + "\\Morvane\\Valdren\\Shaders\\");
}

TEST_F(BasFileTest, ReadWriteAndSeek) {
    HANDLE h = CreateFileA("Shaders.sat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint32_t done = 0;
    EXPECT_TRUE(FIL_fn_bWriteFile(h, "abcdefgh", 8, &done));
    EXPECT_EQ(done, 8u);
    EXPECT_TRUE(FIL_fn_bWriteFile(h, "ij", 2, nullptr));
    EXPECT_EQ(FIL_fn_llSeekFile(h, 0, FILE_END), 10);  // the length
    EXPECT_EQ(FIL_fn_llSeekFile(h, 3, FILE_BEGIN), 3);
    EXPECT_EQ(FIL_fn_llSeekFile(h, 2, FILE_CURRENT), 5);
    char text[8] = {};
    // From position 5 only five of the ten bytes are left. A short read still succeeds, so the
    // count is the only sign of it.
    EXPECT_TRUE(FIL_fn_bReadFile(h, text, 8, &done));
    EXPECT_EQ(done, 5u);  // short: the caller compares the counts
    EXPECT_STREQ(text, "fghij");
    EXPECT_EQ(FIL_fn_llSeekFile(h, 0x100000000LL, FILE_BEGIN), 0x100000000LL);  // through the high word
    // The file is still 10 bytes long, as seeking past its end did not extend it. Twenty back from
    // there would be position -10, so the seek fails, shown by all ones in the low 32 bits.
    EXPECT_EQ(FIL_fn_llSeekFile(h, -20, FILE_END) & 0xFFFFFFFF, 0xFFFFFFFF);  // failure
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(FIL_fn_bReadFile(h, text, 1, &done));
    // The failed read resets the count, which still held 5 from the earlier read.
    EXPECT_EQ(done, 0u);
}

}  // namespace
