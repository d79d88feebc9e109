/*
 * Checks the single global list of frame messages from creation to release. Messages are added as
 * a kind with a payload, looked up by kind while the frame lasts, and dropped together by a reset.
 * Calls made while no list exists do nothing, and lookups then give null, so callers need not test
 * for the list first.
 */
#include <gtest/gtest.h>

#include "engine/foundation/base/detail/BAS_FrameMessages.h"

namespace {

class FrameMessages : public ::testing::Test {
protected:
    void SetUp() override { BAS_fn_vCreateFrameMessages(); }
    void TearDown() override { BAS_fn_vReleaseFrameMessages(); }
};

TEST_F(FrameMessages, CreatedEmptyWithRoomForTen) {
    ASSERT_NE(BAS_g_pstFrameMessages, nullptr);
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    BAS_fn_vCreateFrameMessages();  // exists already: nothing happens
    EXPECT_EQ(BAS_g_pstFrameMessages, list);
    EXPECT_EQ(list->m_ucReady, 1);
    EXPECT_EQ(list->m_stMessages.m_ulCapacity, 10u);
    EXPECT_EQ(list->m_stMessages.m_ulCount, 0u);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(0), nullptr);
}

TEST_F(FrameMessages, FirstMessageOfAKindIsFound) {
    BAS_fn_vAddFrameMessage(3, 0x11);
    BAS_fn_vAddFrameMessage(0, 1);
    BAS_fn_vAddFrameMessage(3, 0x22);
    // Two messages of kind 3 were added; the search stops at the earlier one, so a later one does
    // not replace it.
    const BAS_st_FrameMessage* m = BAS_fn_pFindFrameMessage(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_uPayload.m_ulValue, 0x11u);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(0)->m_uPayload.m_ulValue, 1u);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(12), nullptr);

    // More than the first capacity: the list grows.
    for (uint32_t i = 0; i < 20; ++i) BAS_fn_vAddFrameMessage(100 + i, i);
    // 23 messages are now held in a list that began with room for 10; kind 119 is the last, added
    // with payload 19.
    EXPECT_EQ(BAS_fn_pFindFrameMessage(119)->m_uPayload.m_ulValue, 19u);

    BAS_fn_vResetFrameMessages();  // a new frame
    EXPECT_EQ(BAS_fn_pFindFrameMessage(3), nullptr);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(0), nullptr);
}

// The fixture's TearDown releases once more after this test, so a repeated release must be
// harmless there too.
TEST_F(FrameMessages, ReleaseClearsTheGlobalAndLookupsAnswerNull) {
    BAS_fn_vAddFrameMessage(1, 5);
    BAS_fn_vReleaseFrameMessages();
    EXPECT_EQ(BAS_g_pstFrameMessages, nullptr);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(1), nullptr);
    BAS_fn_vAddFrameMessage(1, 5);  // no list: nothing
    BAS_fn_vResetFrameMessages();
    BAS_fn_vRelocateFrameMessages();
    BAS_fn_vReleaseFrameMessages();  // twice is harmless
}

// Neither the list nor its message storage may change address, so pointers taken before the call
// stay valid.
TEST_F(FrameMessages, RelocationOutsideACompactionChangesNothing) {
    BAS_fn_vAddFrameMessage(2, 9);
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    void* data = list->m_stMessages.m_pvData;
    BAS_fn_vRelocateFrameMessages();
    EXPECT_EQ(BAS_g_pstFrameMessages, list);
    EXPECT_EQ(list->m_stMessages.m_pvData, data);
    EXPECT_EQ(BAS_fn_pFindFrameMessage(2)->m_uPayload.m_ulValue, 9u);
}

}  // namespace
