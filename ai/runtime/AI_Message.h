#pragma once
// The message store of AI messages and their receivers. What exists so far is
// what the AI frame step resets: the depths of the delivery and of the send
// in progress, -1 when none runs.
#include <cstdint>

struct AI_st_MessageStore {
    int16_t m_wDeliveryDepth;
    int16_t m_wSendDepth;
};
// Created by the runtime's start (null before it and after shutdown).
extern AI_st_MessageStore* AI_g_pstMessageStore;
// Empties the store: no delivery and no send in progress.
void AI_fn_vInitMessageStore(AI_st_MessageStore* pstStore);

// The table of AI object lists. What exists so far is what the AI frame step
// resets: the number of words of its pool that this frame's lists use.
struct AI_st_ListTable {
    uint32_t m_ulUsedWords;
};
// Created by the runtime's start (null before it and after shutdown).
extern AI_st_ListTable* AI_g_pstListTable;
AI_st_ListTable* AI_fn_pNewListTable();
// Empties the table in place (world restart).
void AI_fn_vEmptyListTable(AI_st_ListTable* pstTable);

// The event queue's frame sweep: drops the events whose expiry frame is the
// given one (the low 16 bits of the AI frame counter).
void AI_fn_vExpireEvents(uint16_t uwFrame);
