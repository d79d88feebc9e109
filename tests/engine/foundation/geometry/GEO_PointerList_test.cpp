/*
 * Checks how a pointer list is created, grows, drops its holes and behaves when relocated with no
 * heap compaction running. Lists start from the init or the new call, are filled by pushes that
 * return the entry's index, and have their array released at the end. The entries are made-up
 * numbers cast to pointers, so nothing here may dereference them. An odd value stands for a hole,
 * that is, a removed entry still occupying its slot.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/detail/GEO_PointerList.h"

namespace {

void* Ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Copies only the first m_ulCount slots, since the rest of the capacity holds no entries, and
// returns integers so that a test can compare the whole list with a literal.
std::vector<uintptr_t> Entries(const GEO_st_PointerList& l) {
    std::vector<uintptr_t> out;
    for (uint32_t i = 0; i < l.m_ulCount; ++i) out.push_back(reinterpret_cast<uintptr_t>(l.m_ppvData[i]));
    return out;
}

TEST(PointerList, NewListIsZeroWithFactorTwo) {
    // The list structure itself comes from the heap and must be freed. It has no array until
    // something is pushed, so one free is enough.
    GEO_st_PointerList* list = GEO_fn_pNewPointerList();
    EXPECT_EQ(list->m_ppvData, nullptr);
    EXPECT_EQ(list->m_ulCapacity, 0u);
    EXPECT_EQ(list->m_ulHoleCount, 0u);
    EXPECT_EQ(list->m_ulCount, 0u);
    EXPECT_EQ(list->m_fGrowthFactor, 2.0f);
    EXPECT_EQ(list->m_ulReadCursor, 0u);
    EXPECT_EQ(list->m_ulHoleThreshold, 0u);
    EXPECT_EQ(list->m_ulHolesBelowThreshold, 0u);
    MEM_fn_vFree(list);
}

TEST(PointerList, GrowsFrom256ByTheFactor) {
    GEO_st_PointerList list;
    GEO_fn_vInitPointerList(&list);
    EXPECT_EQ(WOR_fn_ulPushPointer(&list, Ptr(0x10)), 0u);
    EXPECT_EQ(list.m_ulCapacity, 256u);
    // Entry i holds 0x10 * (i + 1), so the last one, index 255, is 0x1000; it is checked again
    // after growth to show that the old contents were carried over.
    for (uintptr_t i = 1; i < 256; ++i) EXPECT_EQ(WOR_fn_ulPushPointer(&list, Ptr(0x10 * (i + 1))), i);
    EXPECT_EQ(list.m_ulCapacity, 256u);
    EXPECT_EQ(WOR_fn_ulPushPointer(&list, Ptr(0x5000)), 256u);
    EXPECT_EQ(list.m_ulCapacity, 512u);
    EXPECT_EQ(list.m_ppvData[255], Ptr(0x1000));
    EXPECT_EQ(list.m_ppvData[256], Ptr(0x5000));

    list.m_fGrowthFactor = 1.5f;
    // Raising the count to the capacity fakes a full list, so the next push must grow it: 512 *
    // 1.5 = 768. The skipped slots are not read.
    list.m_ulCount = list.m_ulCapacity;
    WOR_fn_ulPushPointer(&list, Ptr(0x20));
    EXPECT_EQ(list.m_ulCapacity, 768u);
    // A factor that would not grow the block still makes room.
    list.m_fGrowthFactor = 1.0f;
    // With factor 1.0 the product stays at 768, so the capacity rises by the single slot the push
    // needs.
    list.m_ulCount = list.m_ulCapacity;
    EXPECT_EQ(WOR_fn_ulPushPointer(&list, Ptr(0x30)), 768u);
    EXPECT_EQ(list.m_ulCapacity, 769u);

    GEO_fn_vReservePointerArray(&list, 100);  // never shrinks
    EXPECT_EQ(list.m_ulCapacity, 769u);
    GEO_fn_vFreeArrayData(&list);
    EXPECT_EQ(list.m_ulCapacity, 0u);
    EXPECT_EQ(list.m_ulCount, 769u);  // left as it was: the list is initialised again before use
    GEO_fn_vFreeArrayData(&list);     // capacity 0: nothing
    GEO_fn_vInitPointerList(&list);
}

TEST(PointerList, CompactionDropsHolesAndKeepsTheOrder) {
    GEO_st_PointerList list;
    GEO_fn_vInitPointerList(&list);
    WOR_fn_ulPushPointer(&list, Ptr(0xA0));
    WOR_fn_ulPushPointer(&list, Ptr(0xA1));  // hole
    WOR_fn_ulPushPointer(&list, Ptr(0xB0));
    WOR_fn_ulPushPointer(&list, Ptr(0xB1));  // hole
    // The bookkeeping is set by hand. The read cursor and both threshold fields must survive
    // compaction even though the count drops from 4 to 2, so their owner has to adjust them.
    list.m_ulHoleCount = 2;
    list.m_ulReadCursor = 3;
    list.m_ulHoleThreshold = 4;
    list.m_ulHolesBelowThreshold = 2;
    GEO_fn_vCompactPointerList(&list);
    EXPECT_EQ(Entries(list), (std::vector<uintptr_t>{0xA0, 0xB0}));
    EXPECT_EQ(list.m_ulHoleCount, 0u);
    EXPECT_EQ(list.m_ulCapacity, 256u);
    EXPECT_EQ(list.m_ulReadCursor, 3u);  // the world tables' words are theirs
    EXPECT_EQ(list.m_ulHoleThreshold, 4u);
    EXPECT_EQ(list.m_ulHolesBelowThreshold, 2u);

    // The count of 5 is deliberately false, showing that holes are found from the entries
    // themselves and not from this field.
    list.m_ulHoleCount = 5;  // no holes: only the hole count changes
    GEO_fn_vCompactPointerList(&list);
    EXPECT_EQ(Entries(list), (std::vector<uintptr_t>{0xA0, 0xB0}));
    EXPECT_EQ(list.m_ulHoleCount, 0u);
    GEO_fn_vFreeArrayData(&list);
}

TEST(PointerList, RelocationOutsideACompactionChangesNothing) {
    GEO_st_PointerList list;
    GEO_fn_vInitPointerList(&list);
    WOR_fn_ulPushPointer(&list, Ptr(0xA0));
    WOR_fn_ulPushPointer(&list, Ptr(0xA1));
    void** data = list.m_ppvData;
    // With no compaction in progress there is no shift to apply, so the array address and the
    // entries stay the same. The odd entry remains too: relocation does not remove holes.
    GEO_fn_vRelocatePointerList(&list);
    EXPECT_EQ(list.m_ppvData, data);
    EXPECT_EQ(Entries(list), (std::vector<uintptr_t>{0xA0, 0xA1}));
    GEO_fn_vFreeArrayData(&list);
}

}  // namespace
