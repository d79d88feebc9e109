// The virtual-memory layer: reserve, commit, decommit, release and query,
// never replacing a mapping that is already there, and its test side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel/detail/vm.h"
#include "platform/kernel/detail/vm_testing.h"

namespace {

constexpr SIZE_T kRegion = 1 << 20;

MEMORY_BASIC_INFORMATION query(const void* at) {
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(VirtualQuery(at, &info, sizeof info), sizeof info);
    return info;
}

// Whether every page of [p, p + size) can be written: the system refuses to
// read into a page without write access instead of faulting. Writes a zero
// byte at the start of each page.
bool writable(char* p, SIZE_T size) {
    const int zero = open("/dev/zero", O_RDONLY);
    bool ok = zero >= 0;
    for (SIZE_T at = 0; ok && at < size; at += 4096) ok = read(zero, p + at, 1) == 1;
    if (zero >= 0) close(zero);
    return ok;
}

}  // namespace

TEST(VirtualMemory, ReserveCommitDecommitReleaseAndTheirStates) {
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u) << "reservations start on the granularity";
    MEMORY_BASIC_INFORMATION info = query(base + 100);
    EXPECT_EQ(info.State, MEM_RESERVE);
    EXPECT_EQ(info.BaseAddress, base);
    EXPECT_EQ(info.AllocationBase, base);
    EXPECT_EQ(info.RegionSize, kRegion);

    // Commit part of it: the address is rounded down to its page.
    char* page = base + 8192;
    EXPECT_EQ(VirtualAlloc(page + 10, 5000, MEM_COMMIT, PAGE_READWRITE), page);
    std::memset(page, 0x5A, 8192);
    info = query(page);
    EXPECT_EQ(info.State, MEM_COMMIT);
    EXPECT_EQ(info.RegionSize, 8192u);
    EXPECT_EQ(query(base).RegionSize, 8192u) << "the reserved run before the committed pages";
    EXPECT_EQ(query(page + 8192).State, MEM_RESERVE);

    EXPECT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
    EXPECT_EQ(query(page).State, MEM_RESERVE);
    EXPECT_EQ(query(page + 4096).State, MEM_COMMIT);
    EXPECT_EQ(page[4096], 0x5A);

    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_EQ(query(base).State, MEM_FREE);
}

TEST(VirtualMemory, ReservingAtAnAddressInUseFailsAndKeepsTheMapping) {
    char* held = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(held, nullptr);
    held[kRegion / 2] = 42;
    EXPECT_EQ(VirtualAlloc(held + 65536, 65536, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(held[kRegion / 2], 42) << "the existing mapping is untouched";

    // A free range right after it can be taken by address.
    char* after = held + kRegion;
    if (query(after).State == MEM_FREE && query(after).RegionSize >= 65536) {
        EXPECT_EQ(VirtualAlloc(after, 65536, MEM_RESERVE, PAGE_NOACCESS), after);
        EXPECT_TRUE(VirtualFree(after, 0, MEM_RELEASE));
    }
    EXPECT_TRUE(VirtualFree(held, 0, MEM_RELEASE));
}

TEST(VirtualMemory, RefusedCalls) {
    int local = 0;
    // Commit outside any reservation.
    EXPECT_EQ(VirtualAlloc(&local, 16, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // Past the reservation's end.
    EXPECT_EQ(VirtualAlloc(base + kRegion - 4096, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Release needs the base and a size of 0.
    EXPECT_FALSE(VirtualFree(base, kRegion, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    // A process mapping that is not ours is reported in use, not free.
    EXPECT_EQ(query(&local).State, MEM_COMMIT);
}

TEST(VirtualMemory, RecorderSeesEveryCallAndFailuresCanBeInjected) {
    vm_testing::Recorder recorder;
    const size_t committedBefore = vm_testing::CommittedBytes();
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    VirtualAlloc(base, 16384, MEM_COMMIT, PAGE_READWRITE);
    EXPECT_EQ(vm_testing::CommittedBytes(), committedBefore + 16384);

    vm_testing::FailNextAllocs(2);
    EXPECT_EQ(VirtualAlloc(base + 16384, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    EXPECT_NE(VirtualAlloc(base + 16384, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr) << "only two fail";

    vm_testing::FailAllocsUntilRelease();
    EXPECT_EQ(VirtualAlloc(base + 20480, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_TRUE(VirtualFree(base, 8192, MEM_DECOMMIT));
    EXPECT_EQ(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr) << "a decommit is no release";
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    char* again = static_cast<char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    EXPECT_NE(again, nullptr);
    VirtualFree(again, 0, MEM_RELEASE);

    using vm_testing::Op;
    const auto events = recorder.events();
    const Op expected[] = {Op::Reserve, Op::Commit,  Op::Commit,  Op::Reserve, Op::Commit, Op::Commit,
                           Op::Decommit, Op::Commit, Op::Release, Op::Reserve, Op::Commit, Op::Release};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].op, expected[i]) << "event " << i;
    EXPECT_FALSE(events[2].ok);
    EXPECT_TRUE(events[4].ok);
    EXPECT_EQ(events[8].address, reinterpret_cast<uintptr_t>(base));
    EXPECT_EQ(events[8].size, kRegion);
    EXPECT_EQ(vm_testing::CommittedBytes(), committedBefore);
}

TEST(VirtualMemory, RegionsAllocatedAfterAReleaseReadZeroAndReleasedAddressesStayFree) {
    // Regions reserved and committed in one call, written and released over
    // and over: each new one reads as zero, and the counts come back.
    const size_t committed = vm_testing::CommittedBytes();
    const size_t reserved = vm_testing::ReservedBytes();
    const SIZE_T sizes[] = {kRegion + 4096, kRegion + 4096, 8192, kRegion + 4096};
    void* last = nullptr;
    for (SIZE_T size : sizes) {
        auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        size_t nonZero = 0;
        for (SIZE_T i = 0; i < size; ++i) nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0u) << "size " << size;
        std::memset(p, 0xAB, size);
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "released once only";
        last = p;
    }
    EXPECT_EQ(query(last).State, MEM_FREE);
    EXPECT_EQ(vm_testing::CommittedBytes(), committed);
    EXPECT_EQ(vm_testing::ReservedBytes(), reserved);

    // A released address can be reserved again at that very address.
    void* p = VirtualAlloc(nullptr, kRegion, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(p, kRegion, MEM_RESERVE, PAGE_NOACCESS), p);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualMemory, PagesCommittedAgainAfterADecommitReadZero) {
    // Decommitted pages may be kept in memory for the next commit: a plain
    // commit must still see zeros, round after round, and the counts must
    // follow. A commit that takes any contents gets usable pages too.
    const size_t committed = vm_testing::CommittedBytes();
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    const SIZE_T part = 256 * 1024;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(VirtualAlloc(base, part, MEM_COMMIT, PAGE_READWRITE), base);
        size_t nonZero = 0;
        for (SIZE_T i = 0; i < part; ++i) nonZero += base[i] != 0;
        EXPECT_EQ(nonZero, 0u) << "round " << round;
        std::memset(base, 0x5A, part);
        EXPECT_EQ(vm_testing::CommittedBytes(), committed + part);
        // Half of it goes, then all of it: pages in and out of the range.
        EXPECT_TRUE(VirtualFree(base + part / 2, part / 2, MEM_DECOMMIT));
        EXPECT_EQ(query(base + part / 2).State, MEM_RESERVE);
        EXPECT_EQ(base[0], 0x5A) << "pages below the range keep their contents";
        EXPECT_TRUE(VirtualFree(base, part, MEM_DECOMMIT));
        EXPECT_EQ(vm_testing::CommittedBytes(), committed);
    }
    ASSERT_EQ(VirtualAlloc(base, part, MEM_COMMIT | MEM_ANY_CONTENTS, PAGE_READWRITE), base);
    EXPECT_EQ(query(base).State, MEM_COMMIT);
    std::memset(base, 0x77, part);
    EXPECT_TRUE(VirtualFree(base, part, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base + 4096, 4096, MEM_COMMIT, PAGE_READWRITE), base + 4096);
    EXPECT_EQ(base[4096], 0);
    EXPECT_EQ(base[8191], 0);
    // Committed without access first, then read/write: zeros all the same.
    ASSERT_EQ(VirtualAlloc(base + 8192, 8192, MEM_COMMIT, PAGE_NOACCESS), base + 8192);
    ASSERT_EQ(VirtualAlloc(base + 8192, 8192, MEM_COMMIT, PAGE_READWRITE), base + 8192);
    EXPECT_EQ(base[8192], 0);
    EXPECT_EQ(base[16383], 0);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_EQ(vm_testing::CommittedBytes(), committed);
}

TEST(VirtualMemory, ReleasedRegionsComeBackReadWriteWhateverTheirPagesWere) {
    // A region reserved and committed in one call, part of it then made
    // inaccessible, released: the next region of that length must be
    // read/write throughout, cleared unless any contents will do.
    const SIZE_T size = kRegion;
    for (DWORD extra : {DWORD(0), MEM_ANY_CONTENTS}) {
        char* p = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xAB, size);
        ASSERT_EQ(VirtualAlloc(p + 65536, 65536, MEM_COMMIT, PAGE_NOACCESS), p + 65536);
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));

        char* q = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | extra, PAGE_READWRITE));
        ASSERT_NE(q, nullptr);
        if (!extra) {
            size_t nonZero = 0;
            for (SIZE_T i = 0; i < size; ++i) nonZero += q[i] != 0;
            EXPECT_EQ(nonZero, 0u);
        }
        std::memset(q, 0xCD, size);  // faults here if it came back without access
        EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));

        // Released whole and read/write: the same length again, also usable.
        char* r = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | extra, PAGE_READWRITE));
        ASSERT_NE(r, nullptr);
        std::memset(r, 0xEF, size);
        EXPECT_TRUE(VirtualFree(r, 0, MEM_RELEASE));
    }
}

TEST(VirtualMemory, ACommitMakesEveryPageOfItsRangeReadWriteWhateverEachPageWas) {
    // A commit over pages in different states (committed, never committed,
    // committed without access, decommitted and kept, decommitted and given
    // back) must leave all of them read/write, and zero unless any contents
    // will do.
    char* base = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), base);
    std::memset(base, 0x11, 4096);
    // Committed page, then one never committed.
    ASSERT_EQ(VirtualAlloc(base, 8192, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(base[0], 0x11) << "a page committed twice keeps its contents";
    EXPECT_EQ(base[4096], 0);
    EXPECT_TRUE(writable(base, 8192));
    // Decommitted and kept, then committed again beside a page without access.
    EXPECT_TRUE(VirtualFree(base, 8192, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base + 8192, 4096, MEM_COMMIT, PAGE_NOACCESS), base + 8192);
    ASSERT_EQ(VirtualAlloc(base, 3 * 4096, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(base[1], 0);
    EXPECT_TRUE(writable(base, 3 * 4096));
    // A page committed without access among read/write ones.
    ASSERT_EQ(VirtualAlloc(base + 4096, 4096, MEM_COMMIT, PAGE_NOACCESS), base + 4096);
    ASSERT_EQ(VirtualAlloc(base, 3 * 4096, MEM_COMMIT | MEM_ANY_CONTENTS, PAGE_READWRITE), base);
    EXPECT_TRUE(writable(base, 3 * 4096));
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));

    // Reserved and committed without access in one call.
    char* shut = static_cast<char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    ASSERT_NE(shut, nullptr);
    ASSERT_EQ(VirtualAlloc(shut, 65536, MEM_COMMIT, PAGE_READWRITE), shut);
    EXPECT_TRUE(writable(shut, 65536));
    EXPECT_TRUE(VirtualFree(shut, 0, MEM_RELEASE));

    // More decommitted than is kept: part of it goes back to the system.
    const SIZE_T big = SIZE_T(48) << 20;
    char* wide = static_cast<char*>(VirtualAlloc(nullptr, big, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(VirtualAlloc(wide, big, MEM_COMMIT | MEM_ANY_CONTENTS, PAGE_READWRITE), wide);
    for (SIZE_T at = 0; at < big; at += 4096) wide[at] = 1;
    EXPECT_TRUE(VirtualFree(wide, big, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(wide, big, MEM_COMMIT | MEM_ANY_CONTENTS, PAGE_READWRITE), wide);
    EXPECT_TRUE(writable(wide, big));
    EXPECT_TRUE(VirtualFree(wide, 0, MEM_RELEASE));
}
