// File handles: synchronous calls, overlapped reads (real and scripted) and
// file times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_testing.h"
#include "platform/kernel/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

// A read of 131072 bytes at 262144 therefore crosses the end and gets 37856.
constexpr DWORD k_FileSize = 300000;  // not a multiple of the sector size

// The byte expected at a file offset, so that data can be checked without a second copy of the
// file. i * 7 alone repeats every 256 bytes and would look the same at every sector; i / 251 tells
// sectors apart: patternAt(0) is 0, patternAt(256) is 1 and patternAt(4096) is 16.
uint8_t patternAt(size_t i) { return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF); }

// Memory from aligned_alloc must go back through free; the default deleter of unique_ptr would use
// delete[].
struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedFree>;
// The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 8193 becomes
// 12288. A start on a 4096-byte boundary also meets the address rule of unbuffered reads.
AlignedBuffer alignedBuffer(size_t size) {
    return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096)));
}

// Every test starts with a new folder holding one file of k_FileSize pattern bytes, and with no
// read scripts or logged overlapped reads from an earlier test. The log of synchronous reads is
// not cleared here; tests that count those clear it themselves.
class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "kolm-file-XXXXXX";
        std::string base = (fs::temp_directory_path() / name).string();
        // mkdtemp overwrites the X characters in place, so it needs the writable buffer of base
        // and not a constant string.
        m_root = fs::path(::mkdtemp(base.data()));
        m_path = (m_root / "Data.big").string();
        std::ofstream out(m_path, std::ios::binary);
        for (size_t i = 0; i < k_FileSize; ++i) out.put(static_cast<char>(patternAt(i)));
        file_testing::ClearReadScripts();
        file_testing::ClearIssuedReads();
    }
    void TearDown() override {
        file_testing::ClearReadScripts();
        // Checked before the folder goes, so that a test which forgets to close a handle fails
        // itself instead of disturbing the next one.
        EXPECT_EQ(file_testing::OpenFileCount(), 0u);
        fs::remove_all(m_root);
    }
    // Opened without buffering: offset, length and buffer address of each read must be
    // sector-aligned, which is why callers use alignedBuffer. Sharing for reading lets a second
    // read handle be open at the same time.
    HANDLE openOverlapped() {
        return CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
    }
    // An overlapped read takes its position from the record, not from the handle. The 64-bit
    // offset is split in two: 0x100000005 gives Offset 5 and OffsetHigh 1. All else is zero, so
    // there is no event unless the caller sets one.
    static OVERLAPPED at(uint64_t offset) {
        OVERLAPPED o{};
        o.Offset = static_cast<DWORD>(offset);
        o.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return o;
    }
    // offset is the place in the file that data[0] came from. A count of 0 matches, so failed
    // reads can go through the same check.
    static bool matches(const uint8_t* data, uint64_t offset, DWORD count) {
        for (DWORD i = 0; i < count; ++i)
            if (data[i] != patternAt(offset + i)) return false;
        return true;
    }
    fs::path m_root;
    std::string m_path;
};

TEST_F(FileIoTest, SynchronousReadWriteSeekAndSize) {
    std::string path = (m_root / "Cache.sdf").string();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a new file
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // Starts at a wrong value, so the 0 expected below must have been written by the call.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    // From the end at 10, four back gives 6. The read asks for 16 bytes and gets the 4 that
    // remain; the zeroed buffer supplies the terminator for the comparison.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 6u);
    char text[16] = {};
    EXPECT_TRUE(ReadFile(h, text, 16, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_STREQ(text, "6789");
    EXPECT_TRUE(ReadFile(h, text, 16, &done, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(done, 0u);

    // A 64-bit move through the high word, and the failures.
    LONG moveHigh = 1;
    // The target is 2^32 + 5, far beyond this 10-byte file, which is allowed. The low word is
    // returned and the high word comes back through moveHigh.
    EXPECT_EQ(SetFilePointer(h, 5, &moveHigh, FILE_BEGIN), 5u);
    EXPECT_EQ(moveHigh, 1);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // 7 is none of the three starting points (begin, current, end).
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(h));

    // Opening again: existing file reported, read-only handle refuses writes.
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(h, text, 1, &done, nullptr));  // closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // CREATE_NEW fails on an existing file with ERROR_FILE_EXISTS, whereas OPEN_ALWAYS above
    // succeeded and only noted ERROR_ALREADY_EXISTS. Callers that test the code must not mix up
    // the two.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFileA(m_root.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);  // a folder
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A named pipe or a socket where a file is looked for (a save folder, a
// shader folder) is refused at once: an open that waited for the pipe's
// other end would hold the program for ever.
TEST_F(FileIoTest, APipeOrSocketIsNoFile) {
    const std::string pipe = (m_root / "Pipe.KPX").string();
    const std::string link = (m_root / "Link.KPX").string();
    const std::string socket = (m_root / "Socket.KPX").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    // Through the link, the check has to look at what the link leads to and not at the link
    // itself.
    fs::create_symlink(pipe, link);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The path must fit with its terminator, which the copy below
    // includes; a very long temporary directory would stop the test here.
    ASSERT_LT(socket.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    struct Case {
        const std::string* path;
        DWORD access;
        DWORD disposition;
    };
    const Case cases[] = {
        {&pipe, GENERIC_READ, OPEN_EXISTING},
        {&pipe, GENERIC_WRITE, OPEN_ALWAYS},
        {&pipe, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS},
        {&link, GENERIC_READ, OPEN_EXISTING},
        {&socket, GENERIC_READ, OPEN_EXISTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path + " access " + std::to_string(c.access));
        // The open runs on a thread of its own so that one which blocks can be timed out. The last
        // error belongs to the thread that made the call, so it has to be read in here, before
        // CloseHandle can change it.
        auto open = std::async(std::launch::async, [&c] {
            HANDLE h = CreateFileA(c.path->c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
            const DWORD error = GetLastError();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            return std::make_pair(h, error);
        });
        if (open.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free the waiting open with the pipe's other end, then fail.
            const int other = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            // Opening the pipe for both reading and writing frees a waiting reader as well as a
            // waiting writer. That end is kept until the blocked open has returned; without it,
            // the future's destructor would wait for ever.
            open.wait();
            if (other >= 0) ::close(other);
            ADD_FAILURE() << "the open waited for the pipe's other end";
            continue;
        }
        const auto [handle, error] = open.get();
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    }
    ::close(s);
}

// A new open is checked in both directions: its access against what the open handles share, and
// its own sharing against the access they have. Either mismatch gives ERROR_SHARING_VIOLATION.
TEST_F(FileIoTest, SharingRulesBetweenHandles) {
    // The bigfile's two read handles share reading.
    HANDLE data = openOverlapped();
    HANDLE sync = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(data, INVALID_HANDLE_VALUE);
    ASSERT_NE(sync, INVALID_HANDLE_VALUE);
    struct Case {
        DWORD access;
        DWORD share;
        DWORD disposition;
        bool opens;
    } cases[] = {
        {GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, false},    // the others do not share writing
        {GENERIC_READ, 0, OPEN_EXISTING, false},                   // it would not share the others' reading
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true},
        {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, false},    // refused before anything is truncated
        {0, 0, OPEN_EXISTING, true},                               // no access: attributes only
    };
    for (const Case& c : cases) {
        HANDLE h = CreateFileA(m_path.c_str(), c.access, c.share, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.access << " " << c.share;
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(h);
        }
    }
    // The refused CREATE_ALWAYS must not have emptied the file.
    EXPECT_EQ(fs::file_size(m_path), k_FileSize);
    EXPECT_TRUE(CloseHandle(data));
    EXPECT_TRUE(CloseHandle(sync));
    // Asks for writing and shares nothing, so it can only succeed if both earlier handles are
    // really gone from the sharing check.
    HANDLE writer = CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);  // once they are closed
    EXPECT_TRUE(CloseHandle(writer));
}

TEST_F(FileIoTest, RealOverlappedReadsCompleteOnTheWorker) {
    HANDLE h = openOverlapped();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AlignedBuffer buffer = alignedBuffer(k_FileSize + 4096);
    // The file ends at 300000. A read that starts before the end succeeds with what is there; one
    // that starts beyond it fails with ERROR_HANDLE_EOF; a read of no bytes succeeds with none.
    struct Case {
        uint64_t offset;
        DWORD length;
        DWORD expectedBytes;
        DWORD expectedError;  // 0: success
    } cases[] = {
        {0, 131072, 131072, 0},
        {131072, 131072, 131072, 0},
        {262144, 131072, k_FileSize - 262144, 0},  // crosses the end: a short, successful read
        {393216, 131072, 0, ERROR_HANDLE_EOF},      // starts past the end
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OVERLAPPED o = at(c.offset);
        DWORD done = 99;
        // Every accepted overlapped read answers FALSE with ERROR_IO_PENDING, even one past the
        // end or of length 0. The real outcome comes only from GetOverlappedResult.
        EXPECT_FALSE(ReadFile(h, buffer.get(), c.length, &done, &o));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        // o is local to this round, so the read must have ended before the loop moves on.
        while (!HasOverlappedIoCompleted(&o)) {
        }
        // Clears the ERROR_IO_PENDING left by ReadFile, so that the code checked below can only
        // come from GetOverlappedResult.
        SetLastError(0);
        BOOL ok = GetOverlappedResult(h, &o, &done, FALSE);
        EXPECT_EQ(ok != FALSE, c.expectedError == 0) << c.offset;
        EXPECT_EQ(done, c.expectedBytes) << c.offset;
        if (c.expectedError) {
            EXPECT_EQ(GetLastError(), c.expectedError);
        }
        EXPECT_TRUE(matches(buffer.get(), c.offset, done)) << c.offset;
    }

    // Waiting for the result, and an event set on completion.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED o = at(4096);
    o.hEvent = event;
    // The byte count may be null for an overlapped read, as the count is taken from the record
    // later.
    EXPECT_FALSE(ReadFile(h, buffer.get(), 8192, nullptr, &o));
    DWORD done = 0;
    EXPECT_TRUE(GetOverlappedResult(h, &o, &done, TRUE));
    EXPECT_EQ(done, 8192u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));

    auto issued = file_testing::IssuedReads();
    // Five cases and the read with the event, in the order they were issued. The read past the end
    // and the empty one are logged too.
    ASSERT_EQ(issued.size(), 6u);
    EXPECT_EQ(issued[1].offset, 131072u);
    EXPECT_EQ(issued[1].length, 131072u);
    EXPECT_EQ(issued[1].path, m_path);
    EXPECT_TRUE(CloseHandle(h));
}

// A read in flight keeps its event: the caller may close the handle before
// the read ends, and events made meanwhile (which may get the same handle
// back) are not signalled by its completion.
TEST_F(FileIoTest, AReadInFlightKeepsItsEventWhenTheHandleIsClosed) {
    HANDLE h = openOverlapped();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AlignedBuffer buffer = alignedBuffer(65536);
    // The baseline for the check at the end of each round, taken while no event exists yet.
    const size_t objectsBefore = kernel_testing::LiveObjectCount();
    for (bool scripted : {true, false}) {
        SCOPED_TRACE(scripted ? "scripted read" : "read on the worker");
        // The scripted read stays pending until it is polled or waited for, so one round is
        // enough. With the worker, the close races against the completion, and many rounds are
        // needed to meet the different orders.
        for (int round = 0; round < (scripted ? 1 : 200); ++round) {
            if (scripted) file_testing::ScriptOverlappedRead({2, 0xFFFFFFFFu, 0});
            HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
            OVERLAPPED o = at(4096);
            o.hEvent = event;
            EXPECT_FALSE(ReadFile(h, buffer.get(), 65536, nullptr, &o));
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            // From here only the read itself keeps the event alive, while o.hEvent still holds the
            // old handle value.
            EXPECT_TRUE(CloseHandle(event));
            // One event resets by hand and one by itself. Either may get the closed event's handle
            // value, so a completion that looked its event up again by value would signal the
            // wrong object.
            HANDLE fresh[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
            DWORD done = 0;
            EXPECT_TRUE(GetOverlappedResult(h, &o, &done, TRUE));
            EXPECT_EQ(done, 65536u);
            // Lets the worker finish everything that belongs to the completion before the events
            // are tested and the objects counted.
            file_testing::WaitForWorker();
            for (HANDLE e : fresh) {
                EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "round " << round;
                EXPECT_TRUE(CloseHandle(e));
            }
            // The completion let go of the closed event.
            EXPECT_EQ(kernel_testing::LiveObjectCount(), objectsBefore);
        }
    }
    EXPECT_TRUE(CloseHandle(h));
}

// Large reads are copied in parts, by the worker and by the thread that polls
// or waits: the caller sees one read, whose count stops at the end of the file.
class LargeReadTest : public FileIoTest {
protected:
    // More than 1048576, so a read of that size can lie wholly inside the file or run over its
    // end, depending on the offset. Like k_FileSize it is no multiple of the sector size.
    static constexpr DWORD k_LargeSize = 1300000;
    void SetUp() override {
        // The base comes first: it creates m_root, where the large file goes.
        FileIoTest::SetUp();
        m_large = (m_root / "Large.big").string();
        std::ofstream out(m_large, std::ios::binary);
        for (size_t i = 0; i < k_LargeSize; ++i) out.put(static_cast<char>(patternAt(i)));
    }
    HANDLE openLarge() {
        return CreateFileA(m_large.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
    }
    std::string m_large;
};

TEST_F(LargeReadTest, ALargeReadGivesWhatOneReadWould) {
    HANDLE h = openLarge();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AlignedBuffer buffer = alignedBuffer(1048576);
    // With the end at 1300000, the read at 524288 gets 775712 bytes, more than half of its length.
    // The one at 1048576 gets 251424, less than its half of 262144, so a second part would find
    // nothing and must not turn the result into an error.
    struct Case {
        uint64_t offset;
        DWORD length;
        DWORD expectedBytes;
        DWORD expectedError;
    } cases[] = {
        {0, 1048576, 1048576, 0},
        {524288, 1048576, k_LargeSize - 524288, 0},  // the end falls in the second half
        {1048576, 524288, k_LargeSize - 1048576, 0},  // in the first half: the second reads nothing
        {1310720, 1048576, 0, ERROR_HANDLE_EOF},      // starts past the end
    };
    // The same cases run twice, because the copying may be done by a thread that polls or by one
    // that waits, and both ways must give the same result.
    for (bool poll : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(poll ? "polled" : "waited for") + " at " + std::to_string(c.offset));
            // Bytes left by the case before could otherwise pass for freshly read ones.
            std::memset(buffer.get(), 0, 1048576);
            HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
            OVERLAPPED o = at(c.offset);
            o.hEvent = event;
            EXPECT_FALSE(ReadFile(h, buffer.get(), c.length, nullptr, &o));
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            if (poll) {
                while (!HasOverlappedIoCompleted(&o)) {
                }
            }
            DWORD done = 99;
            SetLastError(0);
            const BOOL ok = GetOverlappedResult(h, &o, &done, TRUE);
            EXPECT_EQ(ok != FALSE, c.expectedError == 0);
            if (c.expectedError) {
                EXPECT_EQ(GetLastError(), c.expectedError);
            }
            EXPECT_EQ(done, c.expectedBytes);
            EXPECT_TRUE(matches(buffer.get(), c.offset, done));
            EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // set once the whole read is done
            EXPECT_TRUE(CloseHandle(event));
        }
    }
    EXPECT_TRUE(CloseHandle(h));
}

// Cancelling stops only reads no thread has started: each read ends whole or
// cancelled, never with a part of its bytes.
TEST_F(LargeReadTest, CancellingEndsEachReadWholeOrNotAtAll) {
    HANDLE h = openLarge();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    constexpr int kReads = 8;
    // Up to eight reads are in flight together, so each has its own buffer and its own record.
    // Both must stay in place until their read has ended.
    AlignedBuffer buffers[kReads];
    OVERLAPPED records[kReads];
    int cancelled = 0;
    int completed = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < kReads; ++i) {
            // Allocated in the first round and used again later, which works because each round
            // waits for all its reads before the next one starts.
            if (!buffers[i]) buffers[i] = alignedBuffer(1048576);
            // The last read ends at 28672 + 1048576 = 1077248, inside the file. A completed read
            // therefore always has its full length, and any smaller count is an error.
            records[i] = at(static_cast<uint64_t>(i) * 4096);
            EXPECT_FALSE(ReadFile(h, buffers[i].get(), 1048576, nullptr, &records[i]));
        }
        // Later each round, so that the worker is caught at different points.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 40));
        // The pause before this grows from 0 to 1560 microseconds. The call succeeds whether it
        // finds reads to cancel or none.
        EXPECT_TRUE(CancelIo(h));
        for (int i = 0; i < kReads; ++i) {
            DWORD done = 99;
            // Waits for a read that had already started, and returns at once with
            // ERROR_OPERATION_ABORTED and no bytes for a cancelled one.
            if (GetOverlappedResult(h, &records[i], &done, TRUE)) {
                EXPECT_EQ(done, 1048576u) << i;
                EXPECT_TRUE(matches(buffers[i].get(), static_cast<uint64_t>(i) * 4096, done)) << i;
                ++completed;
            } else {
                EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED) << i;
                EXPECT_EQ(done, 0u) << i;
                ++cancelled;
            }
        }
    }
    file_testing::WaitForWorker();
    // Both outcomes must turn up among the 320 reads, or one branch above was never tested. This
    // depends on timing: the reads have to be large enough to keep the worker busy.
    EXPECT_GT(cancelled, 0) << "the worker never fell behind: nothing was left to cancel";
    EXPECT_GT(completed, 0);
    EXPECT_TRUE(CloseHandle(h));
}

// Threads that poll for their own reads at the same time each get their own
// bytes.
TEST_F(LargeReadTest, ThreadsPollingTheirOwnReadsGetTheirOwnBytes) {
    HANDLE h = openLarge();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    constexpr int kThreads = 4;
    // Each thread writes only its own element and the main thread reads them after joining, so no
    // lock is needed.
    int failures[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            AlignedBuffer buffer = alignedBuffer(786432);
            for (int round = 0; round < 25; ++round) {
                // The sum runs from 0 to 99, so no two reads of the test share an offset and bytes
                // delivered to the wrong thread would not match. The last read ends at 405504 +
                // 786432 = 1191936, inside the file, so all of them must be complete.
                const uint64_t offset = static_cast<uint64_t>((t * 25 + round) % 120) * 4096;
                // The record lives for one round only; the polling loop below must see the read
                // finish before it goes away.
                OVERLAPPED o = at(offset);
                ReadFile(h, buffer.get(), 786432, nullptr, &o);
                while (!HasOverlappedIoCompleted(&o)) {
                }
                DWORD done = 0;
                if (!GetOverlappedResult(h, &o, &done, FALSE) || done != 786432 ||
                    !matches(buffer.get(), offset, done))
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileIoTest, UnbufferedReadsMustBeSectorAligned) {
    HANDLE h = openOverlapped();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AlignedBuffer buffer = alignedBuffer(8192);
    struct Case {
        uint64_t offset;
        DWORD length;
        size_t bufferShift;
    } refused[] = {{100, 512, 0}, {512, 100, 0}, {512, 512, 16}};
    // Each case breaks one rule and keeps the other two: the offset, then the length, then the
    // buffer address, moved by 16 bytes. The refusal comes from ReadFile itself, so there is no
    // pending read to wait for.
    for (const Case& c : refused) {
        OVERLAPPED o = at(c.offset);
        EXPECT_FALSE(ReadFile(h, buffer.get() + c.bufferShift, c.length, nullptr, &o));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // A refused read never started, so it does not appear in the log.
    EXPECT_TRUE(file_testing::IssuedReads().empty());
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileIoTest, ScriptedReadsCompleteLateShortOrWithAnError) {
    HANDLE h = openOverlapped();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    AlignedBuffer buffer = alignedBuffer(131072);
    // The script gives the number of polls to hold back, the limit on bytes and the error. The
    // other members are what the caller must see.
    struct Case {
        file_testing::ReadScript script;
        DWORD pendingPolls;   // polls answered "still running"
        BOOL ok;
        DWORD bytes;
        DWORD error;
    } cases[] = {
        {{0, 0xFFFFFFFFu, 0}, 0, TRUE, 65536, 0},
        {{3, 0xFFFFFFFFu, 0}, 3, TRUE, 65536, 0},          // late
        {{1, 1000, 0}, 1, TRUE, 1000, 0},                  // short
        {{2, 0xFFFFFFFFu, ERROR_CRC}, 2, FALSE, 0, ERROR_CRC},  // error
        {{0, 0xFFFFFFFFu, ERROR_READ_FAULT}, 0, FALSE, 0, ERROR_READ_FAULT},
    };
    for (const Case& c : cases) {
        // A script is used up by the next overlapped read, so it has to be queued before ReadFile.
        file_testing::ScriptOverlappedRead(c.script);
        // The buffer is twice the length of the read, so there is a byte to check beyond even a
        // full one. In the short case the file's byte at that place is 0x66, so copying too much
        // would show.
        std::memset(buffer.get(), 0xEE, 131072);
        OVERLAPPED o = at(131072);
        EXPECT_FALSE(ReadFile(h, buffer.get(), 65536, nullptr, &o));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        DWORD polls = 0;
        while (!HasOverlappedIoCompleted(&o)) ++polls;
        // Only the polls answered "still running" are counted: a script with 3 finishes on the
        // fourth.
        EXPECT_EQ(polls, c.pendingPolls);
        DWORD done = 1234;
        EXPECT_EQ(GetOverlappedResult(h, &o, &done, FALSE), c.ok);
        EXPECT_EQ(done, c.bytes);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_TRUE(matches(buffer.get(), 131072, done));
        EXPECT_EQ(buffer[done], 0xEE);  // nothing past the bytes reported
    }

    // GetOverlappedResult polls too: without waiting it answers incomplete.
    file_testing::ScriptOverlappedRead({2, 0xFFFFFFFFu, 0});
    OVERLAPPED o = at(0);
    EXPECT_FALSE(ReadFile(h, buffer.get(), 4096, nullptr, &o));
    DWORD done = 0;
    // Asking without waiting uses up one of the two scripted polls; the waiting call below does
    // not have to go through the rest.
    EXPECT_FALSE(GetOverlappedResult(h, &o, &done, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_TRUE(GetOverlappedResult(h, &o, &done, TRUE));  // waiting finishes it at once
    EXPECT_EQ(done, 4096u);

    // Closing the handle cancels a scripted read still waiting for polls.
    file_testing::ScriptOverlappedRead({100, 0xFFFFFFFFu, 0});
    o = at(0);
    EXPECT_FALSE(ReadFile(h, buffer.get(), 4096, nullptr, &o));
    EXPECT_TRUE(CloseHandle(h));
    // Closing has to leave the record finished, or a caller that polls it would loop for ever. It
    // also writes to the record, so o must still exist when the handle is closed.
    EXPECT_TRUE(HasOverlappedIoCompleted(&o));
    EXPECT_EQ(o.Internal, STATUS_CANCELLED);
    // A script leaves the queue when its read is issued, so even the cancelled read's script is
    // gone.
    EXPECT_EQ(file_testing::QueuedReadScripts(), 0u);
}

TEST(FileTime, CalendarConversionsAndLocalTime) {
    // 31 December 2007, 13:05:00.250 UTC, a Monday.
    SYSTEMTIME st{2007, 12, 0, 31, 13, 5, 0, 250};
    FILETIME ft;
    // The third member of SYSTEMTIME is the day of the week. It is given as 0 here, which is wrong
    // for this date, and is ignored; the conversion back works out 1, Monday.
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // A FILETIME counts steps of 100 nanoseconds from the start of 1601. The first number is the
    // date in Unix seconds, the second the seconds from 1601 to 1970, and the quarter of a second
    // adds 2500000 steps.
    EXPECT_EQ(ticks, (1199106300ull + 11644473600ull) * 10000000ull + 2500000ull);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2007);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 31);
    EXPECT_EQ(back.wDayOfWeek, 1);
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wMilliseconds, 250);

    // Zero is a valid time: 1 January 1601, also a Monday.
    FILETIME epoch{0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&epoch, &back));
    EXPECT_EQ(back.wYear, 1601);
    EXPECT_EQ(back.wDayOfWeek, 1);
    // 29 February exists in 2008 but not in 2007, and the wrong date must be refused, not carried
    // over to 1 March.
    SYSTEMTIME leap{2008, 2, 0, 29, 0, 0, 0, 0}, notLeap{2007, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    EXPECT_FALSE(SystemTimeToFileTime(&notLeap, &ft));

    // The bias is in minutes and is added to UTC to get local time: 13:05 less 150 minutes is
    // 10:35.
    file_testing::SetLocalTimeBias(-150);  // 2 h 30 west of UTC
    // Converted again because the leap-year check above wrote its own date into ft.
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    FILETIME local, utc;
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &back));
    EXPECT_EQ(back.wHour, 10);
    EXPECT_EQ(back.wMinute, 35);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(utc.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(utc.dwHighDateTime, ft.dwHighDateTime);
    // The bias is not tied to this test, so it is cleared for those that follow.
    file_testing::ClearLocalTimeBias();
}

}  // namespace

// Synchronous reads are logged apart from the overlapped ones, each at the
// file position it started from, so that a test can count either kind.
// A long run reads far more than a test looks at: the log keeps the latest
// reads and stays bounded.
TEST_F(FileIoTest, TheReadLogKeepsTheLatestReadsWithinItsLimit) {
    // SetUp clears only the overlapped log, so reads logged by earlier tests have to be dropped
    // here.
    file_testing::ClearSynchronousReads();
    HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t byte = 0;
    DWORD done = 0;
    // Chosen above the 65536 entries the log may hold, so that old entries must have been dropped.
    constexpr DWORD kReads = 70000;
    for (DWORD i = 0; i < kReads; ++i) {
        // Each read moves the position on by one byte, so it is set again every time. The changing
        // offset, 0 to 999, lets the entries be told apart afterwards.
        ASSERT_EQ(SetFilePointer(h, static_cast<LONG>(i % 1000), nullptr, FILE_BEGIN), i % 1000);
        ASSERT_TRUE(ReadFile(h, &byte, 1, &done, nullptr));
    }
    const std::vector<file_testing::IssuedRead> logged = file_testing::SynchronousReads();
    // The size is only required to lie between the two limits, which leaves the log free to drop
    // old entries many at a time.
    EXPECT_LE(logged.size(), 65536u);
    EXPECT_GE(logged.size(), 32768u);
    ASSERT_FALSE(logged.empty());
    // The last two reads were made at 999 and 998. Finding both at the end shows that the newest
    // entries are kept, in order.
    EXPECT_EQ(logged.back().offset, (kReads - 1) % 1000);
    EXPECT_EQ(logged[logged.size() - 2].offset, (kReads - 2) % 1000);
    file_testing::ClearSynchronousReads();
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileIoTest, SynchronousReadsAreLoggedApart) {
    file_testing::ClearSynchronousReads();
    HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> buffer(40000);
    DWORD done = 0;
    // The last read starts at 299990 and gets only 10 bytes, yet its logged length must be 40000:
    // the log records what was asked for, not what was read.
    const struct {
        uint64_t offset;
        DWORD length;
    } reads[] = {{0, 100}, {32768, 32768}, {k_FileSize - 10, 40000}};  // the last runs out at the end
    for (const auto& r : reads) {
        // All offsets fit in the low word, so the call returns the full position and can be
        // compared directly.
        ASSERT_EQ(SetFilePointer(h, static_cast<LONG>(r.offset), nullptr, FILE_BEGIN), r.offset);
        ASSERT_TRUE(ReadFile(h, buffer.data(), r.length, &done, nullptr));
    }
    const std::vector<file_testing::IssuedRead> logged = file_testing::SynchronousReads();
    ASSERT_EQ(logged.size(), 3u);
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i].path, m_path);
        // The log must hold the position from before the read, since the read itself moves it.
        EXPECT_EQ(logged[i].offset, reads[i].offset);
        EXPECT_EQ(logged[i].length, reads[i].length);
    }
    EXPECT_TRUE(file_testing::IssuedReads().empty()) << "no overlapped read was made";
    file_testing::ClearSynchronousReads();
    EXPECT_TRUE(file_testing::SynchronousReads().empty());
    EXPECT_TRUE(CloseHandle(h));
}
