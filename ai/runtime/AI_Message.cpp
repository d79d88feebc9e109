#include "ai/runtime/AI_Message.h"

#include "engine/MEMory/MEM.h"

AI_st_MessageStore* AI_g_pstMessageStore = nullptr;
AI_st_ListTable* AI_g_pstListTable = nullptr;

void AI_fn_vInitMessageStore(AI_st_MessageStore* pstStore) {
    pstStore->m_wDeliveryDepth = -1;
    pstStore->m_wSendDepth = -1;
}

AI_st_ListTable* AI_fn_pNewListTable() {
    auto* pstTable = static_cast<AI_st_ListTable*>(MEM_fn_pvAlloc(sizeof(AI_st_ListTable)));
    AI_fn_vEmptyListTable(pstTable);
    return pstTable;
}

void AI_fn_vEmptyListTable(AI_st_ListTable* pstTable) { pstTable->m_ulUsedWords = 0; }

// No event is ever queued yet, so no event expires.
void AI_fn_vExpireEvents(uint16_t) {}
