// Writes completed by alertable waits, renames that replace, failures at
// creation and flush, and the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_testing.h"
#include "tests/platform/kernel/FileFolderKit.h"

namespace fs = std::filesystem;

namespace {

// What the completion routine leaves for the test. The calls are counted, not just flagged, so
// that a routine run twice is noticed.
struct AsyncDone {
    int calls = 0;
    DWORD error = 0;
    DWORD bytes = 0;
};

void RecordDone(DWORD error, DWORD bytes, LPOVERLAPPED o) {
    // A completion routine gets no context argument of its own, so the tests pass their AsyncDone
    // through hEvent. It must outlive the write.
    auto* done = static_cast<AsyncDone*>(o->hEvent);
    ++done->calls;
    done->error = error;
    done->bytes = bytes;
}

class FileAsyncTest : public filekit::FolderTest {
protected:
    FileAsyncTest() : FolderTest("kolm-file-async-") {}
    // A completion still queued here would refer to an OVERLAPPED and an AsyncDone that were
    // locals of the finished test, so none may be left.
    void TearDown() override {
        EXPECT_EQ(file_testing::PendingWriteCompletions(), 0u);
        FolderTest::TearDown();
    }
    // WriteFileEx needs the overlapped flag, hence the default; pass 0 for a plain handle.
    // CREATE_ALWAYS empties an existing file, which lets a test use one name several times.
    HANDLE create(const char* name, DWORD flags = FILE_FLAG_OVERLAPPED) const {
        return CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | flags,
                           nullptr);
    }
};

TEST_F(FileAsyncTest, CompletionRunsOnlyInAnAlertableWaitOfTheStartingThread) {
    HANDLE h = create("a.bin");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AsyncDone done;
    OVERLAPPED o{};
    o.hEvent = &done;  // the event field is the caller's with these writes
    ASSERT_TRUE(WriteFileEx(h, "hello", 5, &o, &RecordDone));
    EXPECT_EQ(file_testing::PendingWriteCompletions(), 1u);
    // Three waits that must not run the routine: SleepEx that is not alertable, plain Sleep, and
    // an alertable wait on another thread. The count is still 0 after all of them.
    EXPECT_EQ(SleepEx(0, FALSE), 0u);
    Sleep(0);
    std::thread other([] { SleepEx(0, TRUE); });
    other.join();
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(SleepEx(1000, TRUE), WAIT_IO_COMPLETION);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.error, ERROR_SUCCESS);
    EXPECT_EQ(done.bytes, 5u);
    EXPECT_EQ(o.hEvent, &done);
    DWORD moved = 0;
    // The record holds the result as well, so it can be asked for without waiting even after the
    // routine has run.
    EXPECT_TRUE(GetOverlappedResult(h, &o, &moved, FALSE));
    EXPECT_EQ(moved, 5u);
    EXPECT_EQ(SleepEx(0, TRUE), 0u);  // nothing left to run
    CloseHandle(h);
    EXPECT_EQ(get("a.bin"), "hello");
}

TEST_F(FileAsyncTest, ScriptedWritesCompleteLateShortOrWithAnError) {
    using file_testing::FileOp;
    // error and bytes are what the routine must be given; onDisk is the whole file after the
    // handle is closed.
    struct Case {
        const char* what;
        file_testing::FailureScript script;
        DWORD error;
        DWORD bytes;
        const char* onDisk;
    };
    // The fifth script value limits the bytes written. In the "short" case the limit of 3 wins
    // over the disk-full error beside it: the routine gets success and 3 bytes. With 0xFFFFFFFF
    // there, the error is delivered, with 0 bytes and an empty file.
    const Case cases[] = {
        {"late", {FileOp::Write, "s.bin", 0, false, 0xFFFFFFFFu, ERROR_SUCCESS, 2}, ERROR_SUCCESS, 6, "abcdef"},
        {"short", {FileOp::Write, "s.bin", 0, false, 3, ERROR_HANDLE_DISK_FULL, 0}, ERROR_SUCCESS, 3, "abc"},
        {"short and late", {FileOp::Write, "", 0, false, 2, ERROR_SUCCESS, 1}, ERROR_SUCCESS, 2, "ab"},
        {"error", {FileOp::Write, "s.bin", 0, false, 0xFFFFFFFFu, ERROR_HANDLE_DISK_FULL, 1}, ERROR_HANDLE_DISK_FULL, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts find their write by file name, so one can be set before the file is opened. An
        // empty name matches too, as the third case shows.
        file_testing::ScriptFailure(c.script);
        HANDLE h = create("s.bin");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        AsyncDone done;
        OVERLAPPED o{};
        o.hEvent = &done;
        // Even the write scripted to fail starts successfully; its error reaches only the routine.
        ASSERT_TRUE(WriteFileEx(h, "abcdef", 6, &o, &RecordDone));
        // Each alertable wait uses up one late step. With lateWaits 2, two waits return 0 and the
        // third runs the routine; with 0 the loop is skipped and the first wait runs it.
        for (DWORD i = 0; i < c.script.lateWaits; ++i) {
            EXPECT_FALSE(HasOverlappedIoCompleted(&o));
            EXPECT_EQ(SleepEx(0, TRUE), 0u);
            EXPECT_EQ(done.calls, 0);
        }
        EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.error, c.error);
        EXPECT_EQ(done.bytes, c.bytes);
        CloseHandle(h);
        EXPECT_EQ(get("s.bin"), c.onDisk);
    }
}

TEST_F(FileAsyncTest, WriteFileExRefusesWhatItCannotStart) {
    AsyncDone done;
    OVERLAPPED o{};
    o.hEvent = &done;
    HANDLE plain = create("p.bin", 0);
    EXPECT_FALSE(WriteFileEx(plain, "x", 1, &o, &RecordDone));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(plain);
    EXPECT_FALSE(WriteFileEx(INVALID_HANDLE_VALUE, "x", 1, &o, &RecordDone));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A refused write must queue nothing, or the routine would run later with an error the caller
    // had already been told about.
    EXPECT_EQ(file_testing::PendingWriteCompletions(), 0u);
}

TEST_F(FileAsyncTest, MoveWithReplacementReplacesOnlyFiles) {
    std::ofstream(m_root / "new.txt") << "new";
    std::ofstream(m_root / "old.txt") << "old";
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("old.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The flag allows this replacement, so only the script can refuse it. The target must keep its
    // text, and since the script is then used up, the same call succeeds next.
    file_testing::ScriptFailure({file_testing::FileOp::Move, "new.txt", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED});
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(get("old.txt"), "old");

    ASSERT_TRUE(MoveFileExA(path("new.txt").c_str(), path("old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(get("old.txt"), "new");
    EXPECT_FALSE(fs::exists(m_root / "new.txt"));
    EXPECT_FALSE(MoveFileExA(path("none.txt").c_str(), path("old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder is not replaced even with the flag, and the source file has to survive the refusal.
    fs::create_directories(m_root / "folder");
    EXPECT_FALSE(MoveFileExA(path("old.txt").c_str(), path("folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(get("old.txt"), "new");
}

TEST_F(FileAsyncTest, CreationAndFlushFailuresAreScripted) {
    std::ofstream(m_root / "keep.txt") << "kept";
    // create() asks for CREATE_ALWAYS, so the scripted refusal has to come before the file is
    // opened: afterwards the old text would be gone, or an empty new file left behind.
    file_testing::ScriptFailure({file_testing::FileOp::Create, "keep.txt", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED});
    EXPECT_EQ(create("keep.txt", 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(get("keep.txt"), "kept");  // not truncated
    file_testing::ScriptFailure(
        {file_testing::FileOp::Create, "fresh.txt", 0, false, 0xFFFFFFFFu, ERROR_ACCESS_DENIED});
    EXPECT_EQ(create("fresh.txt", 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs::exists(m_root / "fresh.txt"));

    // The 1 is how many matching calls pass before the failure: the first flush succeeds, the
    // second fails, the third succeeds again.
    file_testing::ScriptFailure({file_testing::FileOp::Flush, "", 1, false, 0xFFFFFFFFu, ERROR_WRITE_FAULT});
    HANDLE h = create("f.txt", 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushFileBuffers(h));  // the first goes through
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(FlushFileBuffers(h));  // one-shot
    CloseHandle(h);
    // Two creations and one flush.
    EXPECT_EQ(file_testing::FailuresInjected(), 3u);
}

TEST_F(FileAsyncTest, EnvironmentVariables) {
    ::setenv("KOLM_ASYNC_TEST_VALUE", "abc", 1);
    ::unsetenv("KOLM_ASYNC_TEST_NONE");
    // Filled with a visible letter, so that the terminator written after "abc" is really tested.
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(GetEnvironmentVariableA("KOLM_ASYNC_TEST_VALUE", buffer, 8), 3u);
    EXPECT_STREQ(buffer, "abc");
    char small[3] = "zz";
    // On success the result leaves out the terminator (3); when the buffer is too small it counts
    // it (4). Three characters cannot hold "abc" and its terminator, so the buffer stays as it
    // was.
    EXPECT_EQ(GetEnvironmentVariableA("KOLM_ASYNC_TEST_VALUE", small, 3), 4u);  // the size it needs
    EXPECT_STREQ(small, "zz");
    EXPECT_EQ(GetEnvironmentVariableA("KOLM_ASYNC_TEST_NONE", buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    ::unsetenv("KOLM_ASYNC_TEST_VALUE");
}

}  // namespace
