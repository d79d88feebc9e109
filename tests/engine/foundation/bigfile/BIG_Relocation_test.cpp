// The reader's and the alternatives table's relocation steps, run by a real
// heap compaction in a child process (a compaction moves every block of the
// process's heap).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

// Handed to compactThroughHole as its relocation step. It ignores its argument and works on the
// globals, so both must be set up before the compaction runs.
void RelocateAll(uint32_t) {
    BIG_fn_vRelocateReader(BIG_g_pstReader);
    BIG_fn_vRelocateAlternatives();
}

bool CompactAndCheck(const std::string& path) {
    // Taken before the blocks below are allocated and handed to compactThroughHole once they are
    // all in place.
    void* hole = compactionkit::takeCompactionHole();

    auto* types = static_cast<uint16_t*>(MEM_fn_pvAlloc(8));
    auto* typeCount = static_cast<uint32_t*>(MEM_fn_pvAlloc(4));
    // The same type that the test gives its entries, so the type list matches the directory read
    // below.
    types[0] = 0x4E21;
    *typeCount = 1;
    BIG_g_pstReader = static_cast<BIG_st_Reader*>(MEM_fn_pvAlloc(sizeof(BIG_st_Reader)));
    BIG_fn_vInitReader(BIG_g_pstReader);
    BIG_fn_vSetTypeList(BIG_g_pstReader, types, typeCount);
    KIT_CHECK(BIG_fn_bOpenSync(true, path.c_str(), BIG_g_pstReader, false));
    KIT_CHECK(BIG_fn_bReadDirectory());
    BIG_fn_vCreateAlternatives();
    // The table is filled by hand: two 32-bit words take the 8 bytes allocated for them.
    BIG_g_pstAlternatives->m_ulCount = 2;
    BIG_g_pstAlternatives->m_pulWords = static_cast<uint32_t*>(MEM_fn_pvAlloc(8));
    BIG_g_pstAlternatives->m_pulWords[0] = 11;
    BIG_g_pstAlternatives->m_pulWords[1] = 22;

    // Kept to compare addresses after the move; once the compaction has run, it must not be
    // dereferenced.
    BIG_st_Reader* old = BIG_g_pstReader;
    const uint32_t count = old->m_ulEntryCount;
    // Bounds the entry count at 64; the test builds five entries.
    void* records[64];
    for (uint32_t i = 0; i < count; ++i) {
        records[i] = MEM_fn_pvAlloc(32);
        // Each block is filled with its entry's index, so entry 3's holds 0x03 throughout and its
        // last byte identifies it after the move.
        std::memset(records[i], int(i), 32);
        LOA_fn_bSetEntryAddress(int32_t(i), old, records[i]);
    }
    uint32_t size = 0;
    auto* data = static_cast<uint8_t*>(BIG_fn_pvReadEntrySync(2, &size));
    KIT_CHECK(data && BIG_fn_bSetCursors(old, data, size));
    // Saved as an offset because the buffer's address may change, while the distance into it must
    // not.
    const ptrdiff_t cursorOffset = old->m_pucDataCursor - old->m_pucOwnBuffer;

    compactionkit::compactThroughHole(hole, RelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    BIG_st_Reader* r = BIG_g_pstReader;
    KIT_CHECK(r != old);  // the reader's own block moved and the global followed
    KIT_CHECK(r->m_ulEntryCount == count);
    // A changed pointer shows the list moved, and the values read through it show that the
    // contents came along.
    KIT_CHECK(r->m_puwTypes != types && r->m_puwTypes[0] == 0x4E21 && *r->m_pulTypeCount == 1);
    KIT_CHECK(r->m_pucDataCursor - r->m_pucOwnBuffer == cursorOffset);
    KIT_CHECK(r->m_pucPayloadStart == r->m_pucDataCursor);
    KIT_CHECK(r->m_pucKeyCursor == r->m_pucOwnBuffer + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const BIG_st_Entry& e = r->m_pstEntries[i];
        KIT_CHECK(BIG_fn_lFindKey(r, e.m_ulKey) == int32_t(i));
        KIT_CHECK(e.m_pvAddress != records[i]);
        KIT_CHECK(static_cast<uint8_t*>(e.m_pvAddress)[31] == i);
        // The reverse lookup must find the new address, so updating the entries alone would not be
        // enough.
        KIT_CHECK(BIG_fn_lFindAddress(r, e.m_pvAddress) == int32_t(i));
    }
    KIT_CHECK(r->m_ulLoadedCount == count);
    KIT_CHECK(BIG_g_pstAlternatives->m_ulCount == 2 && BIG_g_pstAlternatives->m_pulWords[1] == 22);
    // Comes last because it drops entry 0's address, which the lookups and the loaded count above
    // still need.
    KIT_CHECK(LOA_fn_bForgetAddress(r->m_pstEntries[0].m_pvAddress, r));
    return compactionkit::checksHeld();
}

TEST(BigfileRelocation, CompactionTranslatesTheReaderAndItsTables) {
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < 5; ++i) {
        bigbuild::Entry e;
        e.key = 0x300 + i;
        e.type = 0x4E21;
        e.keys = {1};
        // Sizes run from 40 to 44 bytes, so entry 2, the one read synchronously, carries 42 bytes
        // of value 2.
        e.payload.assign(40 + i, uint8_t(i));
        entries.push_back(e);
    }
    const std::string path = kit::ScratchPath("bigfile-relocation.big");
    ASSERT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    KIT_EXPECT_PASSES_IN_CHILD([&] { return CompactAndCheck(path); });
    std::remove(path.c_str());
}

}  // namespace
