/*
 * Holds one global list of messages, each a kind with a payload, that collect until the next
 * reset; the program's main loop resets it every frame. The list must be created first: until
 * then, and after release, added messages are dropped and searches return null.
 */
#include "engine/foundation/base/detail/BAS_FrameMessages.h"

#include "engine/foundation/memory/MEM.h"

BAS_st_FrameMessageList* BAS_g_pstFrameMessages = nullptr;

void BAS_fn_vCreateFrameMessages() {
    // A second call keeps the existing list and its messages.
    if (BAS_g_pstFrameMessages) return;
    auto* list = static_cast<BAS_st_FrameMessageList*>(MEM_fn_pvAlloc(sizeof(BAS_st_FrameMessageList)));
    list->m_ucReady = 0;
    BAS_g_pstFrameMessages = list;
    if (!list->m_ucReady) {
        BAS_fn_vInitArray(&list->m_stMessages);
        BAS_fn_vSetCapacity(&list->m_stMessages, 10);
        list->m_ucReady = 1;
    }
}

void BAS_fn_vResetFrameMessages() {
    if (BAS_g_pstFrameMessages) BAS_fn_vClearArray(&BAS_g_pstFrameMessages->m_stMessages);
}

void BAS_fn_vAddFrameMessage(uint32_t ulKind, uint32_t ulPayload) {
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    if (!list || !list->m_ucReady) return;
    BAS_st_FrameMessage message;
    message.m_ulKind = ulKind;
    message.m_uPayload.m_ulValue = ulPayload;
    BAS_fn_ulPushValue(&list->m_stMessages, &message);
}

BAS_st_FrameMessage* BAS_fn_pFindFrameMessage(uint32_t ulKind) {
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    if (!list || !list->m_ucReady) return nullptr;
    // The result points into the array itself, so use it before the next add, reset or release. If
    // a kind occurs more than once, the lowest index wins.
    BAS_st_FrameMessage* messages = BAS_fn_pGetData(&list->m_stMessages);
    for (uint32_t i = 0; i < list->m_stMessages.m_ulCount; ++i)
        if (messages[i].m_ulKind == ulKind) return &messages[i];
    return nullptr;
}

void BAS_fn_vReleaseFrameMessages() {
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    if (!list) return;
    if (list->m_ucReady) {
        BAS_fn_vClearArray(&list->m_stMessages);
        // The array's storage must go before the list block, which holds the only pointer to it.
        BAS_fn_vFreeArray(&list->m_stMessages);
        list->m_ucReady = 0;
    }
    MEM_fn_vFree(list);
    BAS_g_pstFrameMessages = nullptr;
}

void BAS_fn_vRelocateFrameMessages() {
    MEM_fn_vRelocate(BAS_g_pstFrameMessages);
    // Read only after the global has been relocated, so that the array is reached through the
    // updated pointer.
    BAS_st_FrameMessageList* list = BAS_g_pstFrameMessages;
    if (!MEM_fn_bShouldFollow(list) || !MEM_fn_bBeginRelocation(list)) return;
    BAS_fn_vRelocateArray(&list->m_stMessages);
}
