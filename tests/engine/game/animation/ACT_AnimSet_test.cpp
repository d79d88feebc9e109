// Animation sets and lists: loading behind the world's content mask, the
// chain's duration, the lookup by action id, and release.
#include <gtest/gtest.h>

#include "AnimLoadKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = animwrite;
using animkit::animationEntry;
using animkit::entry;

class AnimSetTest : public animkit::LoaderFixture {};

TEST_F(AnimSetTest, ListLookupAndSharedSets) {
    open({animationEntry(0x10, 30),
          entry(0x20, ACT_k_AnimSetType, {0x10}, w::animSetBody(7, {}, {{1, 1, 0xFF}})),
          entry(0x30, ACT_k_AnimSetListType, {0x20, 0xFFFFFFFF, 0x20}, w::animSetListBody(3, 0xFF, 10))});
    auto* list = load<ACT_st_AnimSetList>(0x30);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_ucDefaultSlot, ACT_k_NoDefaultSlot);
    ACT_st_AnimSet* set = ACT_fn_pFindSetInList(list, 10);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ucSetByte, 7u);
    EXPECT_EQ(ACT_fn_pFindSetInList(list, 11), nullptr);  // an empty slot
    EXPECT_EQ(ACT_fn_pFindSetInList(list, 12), set);
    EXPECT_EQ(ACT_fn_pFindSetInList(list, 9), nullptr);
    EXPECT_EQ(ACT_fn_pFindSetInList(list, 13), nullptr);
    // One reference per slot that holds it.
    EXPECT_EQ(set->m_uwReferenceCount, 2u);
    EXPECT_EQ(set->m_uwDuration, 30u);
    ASSERT_NE(set->Entries()[0].m_pstAnimation, nullptr);
    EXPECT_EQ(set->Entries()[0].m_pstAnimation->m_uwReferenceCount, 1u);

    // Releasing the list releases the set twice and the animation once;
    // everything is forgotten, so the list loads afresh.
    ACT_fn_vReleaseAnimSetList(list);
    auto* again = load<ACT_st_AnimSetList>(0x30);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ACT_fn_pFindSetInList(again, 10)->m_uwReferenceCount, 2u);
    ACT_fn_vReleaseAnimSetList(again);
}

TEST_F(AnimSetTest, ChainDurations) {
    struct Case {
        const char* what;
        std::vector<w::SetEntry> entries;
        uint16_t expected;
    } cases[] = {
        // 0 -> 2 -> end, repeats 2 and 1, lengths 30 and 10; entry 1 (repeat 0) is never visited.
        {"chain skipping an entry", {{2, 1, 2}, {0, 1, 0xFF}, {1, 1, 0xFF}}, 70},
        {"an entry followed by itself", {{9, 1, 0}}, ACT_k_EndlessDuration},
        {"a cycle of two", {{1, 1, 1}, {1, 1, 0}}, ACT_k_EndlessDuration},
        {"a repeat count of 0", {{0, 1, 0xFF}}, ACT_k_EndlessDuration},
        {"a next beyond the entries ends the chain", {{1, 1, 5}}, 30},
    };
    std::vector<bigbuild::Entry> entries = {animationEntry(0x10, 30), animationEntry(0x11, 10)};
    uint32_t key = 0x40;
    for (const Case& c : cases) {
        std::vector<uint32_t> keys;
        for (size_t i = 0; i < c.entries.size(); ++i) keys.push_back(i == 2 ? 0x11 : 0x10);
        entries.push_back(entry(key++, ACT_k_AnimSetType, keys, w::animSetBody(0, {}, c.entries)));
    }
    open(entries);
    key = 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* set = load<ACT_st_AnimSet>(key++);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->m_uwDuration, c.expected);
        ACT_fn_vReleaseAnimSet(set);
    }
}

TEST_F(AnimSetTest, ContentMask) {
    open({animationEntry(0x10, 30),
          entry(0x50, ACT_k_AnimSetType, {0x10}, w::animSetBody(0, w::maskBlock({1, 2}), {{1, 1, 0xFF}})),
          entry(0x51, ACT_k_AnimSetType, {0x10},
                w::animSetBody(0, w::maskBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {{1, 1, 0xFF}})),
          entry(0x52, ACT_k_AnimSetType, {0x10}, w::animSetBody(0, w::maskBlock({4}), {{1, 1, 0xFF}}))});
    auto* short8 = load<ACT_st_AnimSet>(0x50);
    ASSERT_NE(short8, nullptr);
    EXPECT_EQ(short8->m_aulMask[0], 1u);
    EXPECT_EQ(short8->m_aulMask[1], 2u);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(short8->m_aulMask[i], 0xFFFFFFFFu);
    auto* long40 = load<ACT_st_AnimSet>(0x51);
    ASSERT_NE(long40, nullptr);
    EXPECT_EQ(long40->m_aulMask[7], 8u);
    EXPECT_EQ(long40->Entries()[0].m_ucRepeat, 1u);  // the two extra words were skipped

    // A set sharing no bit with the loaded worlds: nothing requested, duration 0.
    s_aulWorldMask[0] = 3;
    for (int i = 1; i < 8; ++i) s_aulWorldMask[i] = 0;
    auto* inactive = load<ACT_st_AnimSet>(0x52);
    ASSERT_NE(inactive, nullptr);
    EXPECT_EQ(inactive->m_ucFlags & ACT_k_SetRequested, 0);
    EXPECT_EQ(inactive->Entries()[0].m_pstAnimation, nullptr);
    EXPECT_EQ(inactive->m_uwDuration, 0u);
    for (ACT_st_AnimSet* s : {short8, long40, inactive}) ACT_fn_vReleaseAnimSet(s);
}

// Damaged records are refused with a message and leave nothing behind.
TEST_F(AnimSetTest, DamagedRecords) {
    w::Bytes uneven = w::animSetBody(0, {1, 2, 3}, {{1, 1, 0xFF}});
    w::Bytes overlong = w::animSetBody(0, {}, {{1, 1, 0xFF}, {1, 1, 0xFF}});
    overlong[0] = 9;  // nine entries claimed in a body that holds two
    open({animationEntry(0x10, 30), entry(0x60, ACT_k_AnimSetType, {0x10}, uneven),
          entry(0x61, ACT_k_AnimSetType, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, overlong),
          entry(0x62, ACT_k_AnimSetType, {}, w::animSetBody(0, {}, {{1, 1, 0xFF}})),
          entry(0x63, ACT_k_AnimSetListType, {0x10}, w::animSetListBody(2, 0, 0)),
          entry(0x64, ACT_k_AnimSetListType, {}, {1, 2})});
    for (uint32_t key : {0x60u, 0x61u, 0x62u, 0x63u, 0x64u}) {
        SCOPED_TRACE(key);
        kit::DbgCapture capture;
        EXPECT_EQ(load<void>(key), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
}

}  // namespace
