// The overlapped read scheduler over a real file opened for overlapped,
// unbuffered reads, with the platform's scripted reads for late, short and
// failing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"

namespace {

constexpr uint32_t kBlock = AIO_k_BlockSize;
constexpr uint32_t kKB = 1024;
constexpr uint32_t kMB = 1024 * 1024;

// Each byte depends on its position in the file, so data delivered from a wrong offset shows up as
// a mismatch. The multiplication is done in 64 bits because of the parameter type.
uint8_t PatternAt(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13 ^ (i >> 8)); }

// One record for each callback. The comparison is made inside the callback and only its result is
// kept, since the buffer may be recycled for another read afterwards.
struct Done {
    uint32_t position;
    uint32_t length;
    uintptr_t user;
    bool failed;
    bool matches;  // the data is the file's bytes at the position
};

class ReadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        file_testing::ClearReadScripts();
        file_testing::ClearIssuedReads();
        // Set before the queue exists, because OnDone writes through this pointer.
        s_done = &m_done;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = ::testing::TempDir() + "kolm-aio-" + name + "-" + std::to_string(std::random_device{}()) + ".bin";
        makeQueue();
    }

    void TearDown() override {
        // The queue goes first, while the handle it was given is still open. The file is removed
        // after the handle is closed, since it was opened without delete sharing and Windows would
        // refuse to delete it.
        freeQueue();
        if (m_file) CloseHandle(m_file);
        std::remove(m_path.c_str());
        file_testing::ClearReadScripts();
        s_done = nullptr;
    }

    void makeQueue() {
        m_queue = static_cast<AIO_st_ReadQueue*>(MEM_fn_pvAlloc(sizeof(AIO_st_ReadQueue)));
        AIO_fn_vCreateQueue(m_queue);
        // Registering the callback and setting the file take no queue argument and work on this
        // global, so it has to be set before them. The first callback of a fresh queue is expected
        // to get number 0.
        AIO_g_pstReadQueue = m_queue;
        ASSERT_EQ(AIO_fn_lRegisterCallback(&OnDone), 0);
        // Still null when called from SetUp; makeFile passes the real handle later. A queue made
        // again within a test gets the open file here.
        AIO_fn_vSetFile(m_file);
    }

    void freeQueue() {
        AIO_fn_vFreeQueue(m_queue);
        MEM_fn_vFree(m_queue);
        AIO_g_pstReadQueue = nullptr;
    }

    void makeFile(uint32_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = PatternAt(i);
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
        std::fclose(f);
        m_size = size;
        // Without buffering, Windows demands sector-aligned offsets, lengths and buffer addresses.
        // That is why the tests expect issued reads in whole blocks.
        m_file = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
        ASSERT_NE(m_file, INVALID_HANDLE_VALUE);
        AIO_fn_vSetFile(m_file);
    }

    // Null data means that the read failed. A read of zero length with data counts as matching,
    // because there is no byte to compare.
    static void OnDone(void* data, uint32_t position, uint32_t length, uintptr_t user) {
        bool matches = data != nullptr;
        for (uint32_t i = 0; matches && i < length; ++i)
            matches = static_cast<const uint8_t*>(data)[i] == PatternAt(uint64_t(position) + i);
        s_done->push_back({position, length, user, data == nullptr, matches});
    }

    // Issues and polls until nothing is queued or in flight.
    void drain() {
        // The round limit turns a queue that never empties into a failed assertion below instead
        // of a hang. Issuing comes before polling, so a read that completes at once is delivered
        // in the same round.
        for (int i = 0; i < 1000000 && (AIO_fn_ulQueuedReads() > 0 || AIO_fn_bAnyReadInFlight()); ++i) {
            AIO_fn_vIssueNextRead();
            AIO_fn_vPoll();
            if (AIO_fn_bAnyReadInFlight()) std::this_thread::yield();
        }
        ASSERT_EQ(AIO_fn_ulQueuedReads(), 0u);
        ASSERT_FALSE(AIO_fn_bAnyReadInFlight());
    }

    // For tests that do not depend on the order of delivery. The pointer goes into m_done and is
    // valid only until another record is added; null means that no callback came for this user
    // value.
    const Done* doneFor(uintptr_t user) const {
        for (const Done& d : m_done)
            if (d.user == user) return &d;
        return nullptr;
    }

    // The callback is a plain function without a fixture pointer, so it reaches the running test's
    // records through this static.
    static inline std::vector<Done>* s_done = nullptr;
    std::vector<Done> m_done;
    AIO_st_ReadQueue* m_queue = nullptr;
    HANDLE m_file = nullptr;
    uint32_t m_size = 0;
    std::string m_path;
};

TEST_F(ReadQueueTest, ARangeInsideADoneSlotIsDeliveredAtOnce) {
    makeFile(1 * kMB);
    AIO_fn_vRequestRead(1000, 500, 1, 0);
    drain();
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_TRUE(m_done[0].matches);

    file_testing::ClearIssuedReads();
    // The first request brought in the whole first block, so bytes 2000 to 2099 are already in
    // memory and the callback runs inside the request call.
    AIO_fn_vRequestRead(2000, 100, 2, 0);
    ASSERT_EQ(m_done.size(), 2u);  // before the request returned
    EXPECT_TRUE(m_done[1].matches);
    EXPECT_EQ(AIO_fn_ulQueuedReads(), 0u);
    EXPECT_TRUE(file_testing::IssuedReads().empty());
    EXPECT_NE(AIO_fn_pvFindCached(0, kBlock), nullptr);
    // Ten of these 20 bytes lie in the second block, which was never read, so the range is not
    // cached as a whole.
    EXPECT_EQ(AIO_fn_pvFindCached(kBlock - 10, 20), nullptr);
}

TEST_F(ReadQueueTest, ARangeInsideTheReadInFlightIsDeliveredWithIt) {
    makeFile(1 * kMB);
    // The script gives the number of polls that still find the read pending, the most bytes it
    // returns and its error code. Here it stays pending for three polls, with no byte limit and no
    // error.
    file_testing::ScriptOverlappedRead({3, 0xFFFFFFFFu, 0});
    AIO_fn_vRequestRead(0, 100, 1, 0);
    AIO_fn_vIssueNextRead();
    ASSERT_TRUE(AIO_fn_bAnyReadInFlight());
    AIO_fn_vRequestRead(5000, 100, 2, 0);
    EXPECT_TRUE(m_done.empty());
    AIO_fn_vIssueNextRead();  // merges; the new read is already covered
    // Both requests now belong to the one read in flight, so no second read goes to the disk.
    EXPECT_EQ(m_queue->m_ulAssignedCount, 2u);
    EXPECT_EQ(m_queue->m_ulUnassignedCount, 0u);
    EXPECT_EQ(file_testing::IssuedReads().size(), 1u);
    drain();
    ASSERT_EQ(m_done.size(), 2u);
    EXPECT_EQ(m_done[0].user, 1u);
    EXPECT_EQ(m_done[1].user, 2u);
    EXPECT_TRUE(m_done[0].matches && m_done[1].matches);
}

// Distances are taken from a point 128 KB behind the head. For the first case dF is 100 + 128 =
// 228 KB and dB is 500 - 128 = 372 KB, so half of dB is 186 KB. In the third case the request lies
// 28 KB ahead of that point and counts as forward. The expected offsets are rounded down to a
// block: 3596 KB becomes 3584 KB.
TEST_F(ReadQueueTest, TheNextReadIsChosenByItsDistanceFromTheHead) {
    makeFile(8 * kMB);
    struct Case {
        const char* what;
        uint32_t head;
        int64_t ahead;   // position relative to the head, or 0 for none
        int64_t behind;
        uint32_t issuedAt;
    } cases[] = {
        // dF = 228 KB > dB / 2 = 186 KB: the read behind goes first.
        {"100 KB ahead, 500 KB behind", 4 * kMB, 100 * kKB, -500 * int64_t(kKB), (4 * kMB - 500 * kKB) & ~(kBlock - 1)},
        // dF = 178 KB <= dB / 2 = 448 KB: the read ahead goes first.
        {"50 KB ahead, 1 MB behind", 4 * kMB, 50 * kKB, -int64_t(kMB), 4 * kMB},
        // Behind the head but ahead of the look-behind point: a forward read.
        {"100 KB behind only", 4 * kMB, 0, -100 * int64_t(kKB), 4 * kMB - kBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh queue for each case, because slots cached by the case before could satisfy the
        // requests at once and nothing would be issued.
        freeQueue();
        makeQueue();
        m_done.clear();
        file_testing::ClearIssuedReads();
        // Placed by hand before the requests, so that the choice depends on the case's numbers
        // alone.
        m_queue->m_ulHead = c.head;
        if (c.ahead) AIO_fn_vRequestRead(static_cast<uint32_t>(c.head + c.ahead), 100, 1, 0);
        AIO_fn_vRequestRead(static_cast<uint32_t>(c.head + c.behind), 100, 2, 0);
        AIO_fn_vIssueNextRead();
        const auto issued = file_testing::IssuedReads();
        ASSERT_EQ(issued.size(), 1u);
        EXPECT_EQ(issued[0].offset, c.issuedAt);
        drain();
        EXPECT_EQ(m_done.size(), c.ahead ? 2u : 1u);
        for (const Done& d : m_done) EXPECT_TRUE(d.matches);
    }
}

TEST_F(ReadQueueTest, ReadsSpreadOver6MbAreGatheredIntoReadsOfAtMost4Mb) {
    makeFile(7 * kMB);
    // Makes 24 small requests, 256 KB apart, with the position as the user value. They span more
    // than 5.7 MB, so a single read within the limit cannot cover them.
    for (uint32_t p = 0; p < 6 * kMB; p += 256 * kKB) AIO_fn_vRequestRead(p + 10, 1000, p, 0);
    drain();
    const auto issued = file_testing::IssuedReads();
    ASSERT_GE(issued.size(), 2u);
    EXPECT_LE(issued.size(), 3u);
    for (const auto& r : issued) {
        // The extra block leaves room for rounding the ends of a gathered range out to block
        // boundaries.
        EXPECT_LE(r.length, 4 * kMB + kBlock);
        EXPECT_EQ(r.offset % kBlock, 0u);
        EXPECT_EQ(r.length % kBlock, 0u);
    }
    ASSERT_EQ(m_done.size(), 24u);
    for (const Done& d : m_done) EXPECT_TRUE(d.matches) << d.position;
}

TEST_F(ReadQueueTest, AZeroLengthReadAtABlockBoundaryReadsAWholeBlock) {
    makeFile(1 * kMB);
    // Start and end both lie on the same boundary, so plain rounding would give a read of zero
    // bytes.
    AIO_fn_vRequestRead(2 * kBlock, 0, 7, 0);
    drain();
    const auto issued = file_testing::IssuedReads();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].length, kBlock);
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_FALSE(m_done[0].failed);
}

// New requests wait in a pending list, and the sixteenth triggers the merge into the index.
// Position 5000 is requested as numbers 0, 2 and 8 and must come out as 8, 2, 0. The request
// number is the user value, which makes that order checkable.
TEST_F(ReadQueueTest, SixteenRequestsMergeIntoTheSortedIndex) {
    makeFile(1 * kMB);
    const uint32_t positions[16] = {5000, 300, 5000, 100, 9000, 300, 7000, 100, 5000, 1, 2, 3, 8000, 4, 300, 6};
    for (uint32_t i = 0; i < 15; ++i) AIO_fn_vRequestRead(positions[i], 10, i, 0);
    EXPECT_EQ(m_queue->m_ulIndexCount, 0u);
    EXPECT_EQ(m_queue->m_ulPendingCount, 15u);
    AIO_fn_vRequestRead(positions[15], 10, 15, 0);
    EXPECT_EQ(m_queue->m_ulPendingCount, 0u);
    ASSERT_EQ(m_queue->m_ulIndexCount, 16u);
    for (uint32_t i = 1; i < 16; ++i) {
        // The index holds element numbers into m_stReads, not the reads themselves, so each one
        // has to be looked up.
        const AIO_st_Read& a = *BAS_fn_pGetElement(&m_queue->m_stReads, m_queue->m_auwIndex[i - 1]);
        const AIO_st_Read& b = *BAS_fn_pGetElement(&m_queue->m_stReads, m_queue->m_auwIndex[i]);
        ASSERT_LE(a.m_ulPosition, b.m_ulPosition);
        if (a.m_ulPosition == b.m_ulPosition) {
            EXPECT_GT(a.m_ulUser, b.m_ulUser) << "latest request first";
        }
    }
    drain();
    EXPECT_EQ(m_done.size(), 16u);
}

TEST_F(ReadQueueTest, AFailingReadIsTriedAgainAndThenFailsItsReads) {
    makeFile(1 * kMB);
    kit::DbgCapture capture;
    struct Case {
        // One error less than AIO_k_ReadAttempts still ends in success; only when every attempt
        // fails do the reads fail and the error get logged.
        uint32_t errors;
        bool fails;
    } cases[] = {{1, false}, {AIO_k_ReadAttempts - 1, false}, {AIO_k_ReadAttempts, true}};
    uint32_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        m_done.clear();
        capture.clear();
        for (uint32_t i = 0; i < c.errors; ++i) file_testing::ScriptOverlappedRead({0, 0xFFFFFFFFu, ERROR_READ_FAULT});
        AIO_fn_vRequestRead(at + 10, 100, 1, 0);
        // Lies in the same block as the request before it, so one disk read serves both and they
        // succeed or fail together.
        AIO_fn_vRequestRead(at + 5000, 100, 2, 0);
        drain();
        ASSERT_EQ(m_done.size(), 2u);
        for (const Done& d : m_done) {
            EXPECT_EQ(d.failed, c.fails);
            EXPECT_EQ(d.matches, !c.fails);
        }
        EXPECT_EQ(capture.contains(DBG_k_Error, "failed with error"), c.fails);
        file_testing::ClearReadScripts();
        at += 2 * kBlock;  // a range no slot holds yet
    }
    // The scheduler goes on after a failure.
    m_done.clear();
    AIO_fn_vRequestRead(at + 10, 100, 3, 0);
    drain();
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_TRUE(m_done[0].matches);
}

TEST_F(ReadQueueTest, AShortReadFailsOnlyTheReadsBeyondWhatCame) {
    makeFile(1 * kMB);
    kit::DbgCapture capture;
    // Only the first 4096 bytes arrive. The request at 100 lies within them and succeeds, the one
    // at 10000 does not.
    file_testing::ScriptOverlappedRead({1, 4096, 0});
    AIO_fn_vRequestRead(100, 100, 1, 0);
    AIO_fn_vRequestRead(10000, 100, 2, 0);
    drain();
    ASSERT_NE(doneFor(1), nullptr);
    ASSERT_NE(doneFor(2), nullptr);
    EXPECT_TRUE(doneFor(1)->matches);
    EXPECT_TRUE(doneFor(2)->failed);
    // What came stays cached; what did not is never handed out as data.
    EXPECT_NE(AIO_fn_pvFindCached(0, 4096), nullptr);
    EXPECT_EQ(AIO_fn_pvFindCached(0, 4097), nullptr);
}

TEST_F(ReadQueueTest, ARangePastTheEndOfTheFileFails) {
    // The file ends inside its second block, which runs from 131072 to 262144. The first request
    // ends exactly on the last byte and must succeed, although its block is only partly filled.
    makeFile(200000);
    kit::DbgCapture capture;
    AIO_fn_vRequestRead(199990, 10, 1, 0);
    AIO_fn_vRequestRead(199995, 10, 2, 0);   // ends 5 bytes past the end
    AIO_fn_vRequestRead(300000, 10, 3, 0);   // in a block that holds nothing
    drain();
    ASSERT_EQ(m_done.size(), 3u);
    EXPECT_TRUE(doneFor(1)->matches);
    EXPECT_TRUE(doneFor(2)->failed);
    EXPECT_TRUE(doneFor(3)->failed);
}

TEST_F(ReadQueueTest, ALateReadKeepsTheNextOneWaiting) {
    makeFile(6 * kMB);
    file_testing::ScriptOverlappedRead({5, 0xFFFFFFFFu, 0});
    AIO_fn_vRequestRead(0, 100, 1, 0);
    AIO_fn_vRequestRead(5 * kMB, 100, 2, 0);  // too far to be gathered with it
    AIO_fn_vIssueNextRead();
    // Five polls find the read pending and the sixth, after the loop, delivers it. Trying to issue
    // in between must not start the second read, as one is still in flight.
    for (int i = 0; i < 5; ++i) {
        AIO_fn_vPoll();
        AIO_fn_vIssueNextRead();
        ASSERT_TRUE(AIO_fn_bAnyReadInFlight());
        ASSERT_EQ(file_testing::IssuedReads().size(), 1u);
        ASSERT_TRUE(m_done.empty());
    }
    AIO_fn_vPoll();
    ASSERT_EQ(m_done.size(), 1u);
    drain();
    EXPECT_EQ(file_testing::IssuedReads().size(), 2u);
    EXPECT_EQ(m_done.size(), 2u);
}

TEST_F(ReadQueueTest, ACachedFirstBlockIsReusedAndNotReadAgain) {
    makeFile(1 * kMB);
    AIO_fn_vRequestRead(0, 100, 1, 0);
    drain();
    file_testing::ClearIssuedReads();
    m_done.clear();
    // Bytes 100000 to 131071 come from the cached block and the rest from the disk. The callback
    // gets one continuous range, so the match also covers the seam between the two.
    AIO_fn_vRequestRead(100000, 100000, 2, 0);  // from the first block into the second
    drain();
    const auto issued = file_testing::IssuedReads();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].offset, kBlock);
    EXPECT_EQ(issued[0].length, kBlock);
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_TRUE(m_done[0].matches);
}

// A read that needs the whole pool can only get its buffer by recycling the
// slot that holds its cached first block: the block must survive that.
TEST_F(ReadQueueTest, ACachedFirstBlockSurvivesTheRecyclingOfItsSlot) {
    makeFile(11 * kMB);
    AIO_fn_vRequestRead(0, 100, 1, 0);
    drain();
    file_testing::ClearIssuedReads();
    m_done.clear();
    // The pool holds 10 MB at most, and this end rounds up to exactly that. The file is 11 MB
    // long, so its end plays no part here.
    const uint32_t end = AIO_k_PoolMaxTopPages * AIO_k_PageSize - 1000;  // the read fills the pool
    AIO_fn_vRequestRead(100000, end - 100000, 2, 0);
    drain();
    const auto issued = file_testing::IssuedReads();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].offset, kBlock);
    // The buffer spans the whole pool, but its first block is filled from the cached copy and left
    // out of the disk read.
    EXPECT_EQ(issued[0].length, AIO_k_PoolMaxTopPages * AIO_k_PageSize - kBlock);
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_FALSE(m_done[0].failed);
    EXPECT_TRUE(m_done[0].matches);
}

TEST_F(ReadQueueTest, AReadNoBufferCanHoldFailsInsteadOfWaitingForever) {
    makeFile(1 * kMB);
    kit::DbgCapture capture;
    // 11 MB is more than the pool can ever provide, so recycling slots cannot help. The read has
    // to fail, and the request after it must still get its answer.
    AIO_fn_vRequestRead(0, 11 * kMB, 1, 0);
    AIO_fn_vRequestRead(20 * kMB, 10, 2, 0);
    drain();
    ASSERT_EQ(m_done.size(), 2u);
    EXPECT_TRUE(doneFor(1)->failed);
    EXPECT_TRUE(doneFor(2)->failed);  // past the end of the file
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no buffer"));
}

TEST_F(ReadQueueTest, ManyRandomReadsAllArriveIntact) {
    makeFile(9 * kMB);
    // The longest read is 65536 bytes, so even one from the last position ends 4464 bytes before
    // the end of the file and no request may fail.
    std::uniform_int_distribution<uint32_t> position(0, 9 * kMB - 70000);
    std::uniform_int_distribution<uint32_t> length(0, 65536);
    for (uint32_t i = 0; i < 3000; ++i) {
        AIO_fn_vRequestRead(position(kit::rng()), length(kit::rng()), i, 0);
        // Issuing and polling only now and then lets requests arrive in mixed states: with reads
        // pending, in flight or already cached.
        if (i % 97 == 0) {
            AIO_fn_vIssueNextRead();
            AIO_fn_vPoll();
        }
    }
    drain();
    // One callback for each request, so a lost or doubled delivery shows in the count.
    ASSERT_EQ(m_done.size(), 3000u);
    for (const Done& d : m_done) ASSERT_TRUE(d.matches) << d.position << " " << d.length;
}

}  // namespace
