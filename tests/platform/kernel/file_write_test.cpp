// What a cache writer relies on: renames that never replace, create-new
// opens, opens without sharing, and the scripted failures of writes, seeks,
// deletions and renames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_testing.h"
#include "tests/platform/kernel/FileFolderKit.h"

namespace fs = std::filesystem;

namespace {

// Checks how files behave when they are renamed, created, opened without sharing and made to fail
// on purpose. Tests put files in the fixture's folder, act on them through the Windows-style
// calls, and then compare results, last error and the contents left on disk. Failures come from
// scripts queued in file_testing, each bound to one kind of operation and, if wanted, to part of a
// path. That queue is shared by the calls that follow, so a script left over has to be cleared or
// used up.
class FileWriteTest : public filekit::FolderTest {
protected:
    FileWriteTest() : FolderTest("kolm-file-write-") {}
    // A share mode of 0 keeps others out while the handle is open. OPEN_ALWAYS opens an existing
    // file with its contents, so a test that wants an empty one has to remove it first.
    HANDLE openWrite(const char* name, DWORD disposition = OPEN_ALWAYS) const {
        return CreateFileA(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(FileWriteTest, MoveRenamesButNeverReplaces) {
    put("a.txt", "alpha");
    put("b.txt", "beta");
    EXPECT_FALSE(MoveFileA(path("a.txt").c_str(), path("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(get("b.txt"), "beta");
    EXPECT_FALSE(MoveFileA(path("none.txt").c_str(), path("c.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(MoveFileA(path("a.txt").c_str(), path("c.txt").c_str()));
    EXPECT_FALSE(fs::exists(m_root / "a.txt"));
    EXPECT_EQ(get("c.txt"), "alpha");
    // Backslashes and another case of the old name, as engine paths come.
    const std::string spelled = m_root.string() + "\\C.TXT";
    ASSERT_TRUE(MoveFileA(spelled.c_str(), path("d.txt").c_str()));
    EXPECT_EQ(get("d.txt"), "alpha");
}

TEST_F(FileWriteTest, CreateNewRefusesAnExistingFileAndNoSharingRefusesASecondOpen) {
    HANDLE h = openWrite("new.sdf", CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file exists and is also held open without sharing; for CREATE_NEW the existence is what
    // gets reported.
    EXPECT_EQ(openWrite("new.sdf", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Opened without sharing: neither a reader nor a writer gets in.
    EXPECT_EQ(CreateFileA(path("new.sdf").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(openWrite("new.sdf", OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    h = openWrite("new.sdf", OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "free again once closed";
    CloseHandle(h);
}

TEST_F(FileWriteTest, ScriptedWriteFailures) {
    using file_testing::FileOp;
    struct Case {
        const char* name;
        file_testing::FailureScript script;
        // Results of four writes of "abcd" to cache.sdf (TRUE/FALSE and count).
        BOOL results[4];
        DWORD counts[4];
        const char* left;
    };
    auto s = [](const char* part, DWORD after, bool every, DWORD shortBytes, DWORD error) {
        file_testing::FailureScript f;
        f.op = FileOp::Write;
        f.pathPart = part;
        f.after = after;
        f.every = every;
        f.shortBytes = shortBytes;
        f.error = error;
        return f;
    };
    // With after at 1 and every off, the first write passes, the second fails with count 0, and
    // the last two pass: 12 bytes. The short write stores "ab" and still succeeds, then three
    // whole ones follow: 2 + 12 = 14 bytes. With every on, each write after the first two fails.
    const Case cases[] = {
        {"a full disk at the second write", s("", 1, false, 0xFFFFFFFFu, ERROR_HANDLE_DISK_FULL),
         {TRUE, FALSE, TRUE, TRUE}, {4, 0, 4, 4}, "abcdabcdabcd"},
        {"a short write", s("cache", 0, false, 2, 0), {TRUE, TRUE, TRUE, TRUE}, {2, 4, 4, 4}, "ababcdabcdabcd"},
        {"every write after the second", s("cache.sdf", 2, true, 0xFFFFFFFFu, ERROR_WRITE_FAULT),
         {TRUE, TRUE, FALSE, FALSE}, {4, 4, 0, 0}, "abcdabcd"},
        {"another file's script", s("other.sat", 0, true, 0xFFFFFFFFu, ERROR_WRITE_FAULT),
         {TRUE, TRUE, TRUE, TRUE}, {4, 4, 4, 4}, "abcdabcdabcdabcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the next case would open the last one's contents, as openWrite keeps them.
        fs::remove(m_root / "cache.sdf");
        file_testing::ScriptFailure(c.script);
        HANDLE h = openWrite("cache.sdf");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        for (int i = 0; i < 4; ++i) {
            // 99 is no possible count here, so a 0 after a failure was really stored by the call.
            DWORD done = 99;
            EXPECT_EQ(WriteFile(h, "abcd", 4, &done, nullptr), c.results[i]) << i;
            EXPECT_EQ(done, c.counts[i]) << i;
            if (!c.results[i]) {
                EXPECT_EQ(GetLastError(), c.script.error);
            }
        }
        CloseHandle(h);
        EXPECT_EQ(get("cache.sdf"), c.left);
        // A script for another file never fires and a repeating one is not used up, so either
        // could reach into the next case.
        file_testing::ClearFailureScripts();
    }
}

TEST_F(FileWriteTest, ScriptedSeekDeleteAndMoveFailures) {
    using file_testing::FileOp;
    put("a.sat", "0123456789");
    file_testing::FailureScript seek;
    seek.op = FileOp::Seek;
    // The first seek passes and the second fails. No path part is set, so the script is not tied
    // to a name.
    seek.after = 1;
    seek.error = ERROR_NEGATIVE_SEEK;
    file_testing::ScriptFailure(seek);
    HANDLE h = openWrite("a.sat", OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // Moving by 0 from the current place only asks for the position, which is still the 4 set by
    // the first seek.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u) << "the failed seek did not move; the script is spent";
    CloseHandle(h);

    for (FileOp op : {FileOp::Delete, FileOp::Move}) {
        file_testing::FailureScript f;
        f.op = op;
        f.pathPart = "a.sat";
        f.error = ERROR_ACCESS_DENIED;
        file_testing::ScriptFailure(f);
    }
    // The seek script is spent, so just the two new ones wait. Each is met by its own kind of
    // call: the deletion below leaves the move script in place.
    EXPECT_EQ(file_testing::QueuedFailureScripts(), 2u);
    EXPECT_FALSE(DeleteFileA(path("a.sat").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileA(path("a.sat").c_str(), path("b.sat").c_str()));
    EXPECT_EQ(get("a.sat"), "0123456789") << "left as it was";
    EXPECT_FALSE(fs::exists(m_root / "b.sat"));
    // One seek, one deletion and one move make three.
    EXPECT_EQ(file_testing::FailuresInjected(), 3u);
    EXPECT_EQ(file_testing::QueuedFailureScripts(), 0u);
    // With the queue empty the same deletion now goes through, so the refusal before came from the
    // script and not from the file.
    EXPECT_TRUE(DeleteFileA(path("a.sat").c_str()));
}

}  // namespace
