#pragma once
// The AI event queue: events that AI objects post each other and that wait
// until the receiving instance reads them or they expire. One post can reach
// several instances with one copy of its argument words, kept in a ring of
// 2048 words with a reference count as the post's last word; the entries sit
// in a ring of 512.
//
// A post that does not fit (the entry ring full of live entries, or words
// that would overwrite a live post) is dropped whole with a message; what was
// queued before stays readable.
#include <cstdint>

#include "ai/runtime/detail/AI_Engine.h"

struct OBJ_cl_GameObject;
struct AI_st_Instance;

constexpr uint32_t AI_k_EventEntries = 512;
constexpr uint32_t AI_k_EventEntryMask = 0x1FF;
constexpr uint32_t AI_k_EventWords = 2048;
constexpr uint32_t AI_k_EventWordMask = 0x7FF;
constexpr uint16_t AI_k_EventConsumed = 0xFFFF;

struct AI_st_QueuedEvent {
    AI_st_Instance* m_pstInstance;
    OBJ_cl_GameObject* m_pstSender;
    uint16_t m_uwValue;        // AI_k_EventConsumed once consumed
    uint16_t m_uwExpiry;       // low 16 bits of the AI frame at whose end it goes
    uint16_t m_uwDataStart;
    uint16_t m_uwDataEnd;      // one past the post's count word
};

struct AI_st_EventQueue {
    uint32_t m_ulRead;
    uint32_t m_ulWrite;
    AI_st_QueuedEvent m_astEntries[AI_k_EventEntries];
    uint32_t m_ulOldest;
    uint32_t m_ulDataWrite;
    AI_Word m_aulData[AI_k_EventWords];
    uint32_t m_aulUsed[AI_k_EventWords / 32];
    uint8_t m_ucRecordOpen;
    uint32_t m_ulRecordStart;
    uint32_t m_ulRecordWrite;
    uint8_t m_ucEventOpen;
    uint32_t m_ulOpenEntry;
    uint32_t m_ulCursor;
    // Set when a word of the post being built found its ring word in use:
    // the post is dropped when it is closed.
    uint8_t m_ucPostFailed;
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_EventQueue* AI_g_pstEventQueue;

AI_st_EventQueue* AI_fn_pNewEventQueue();
void AI_fn_vInitEventQueue(AI_st_EventQueue* pstQueue);
// Frees the global queue and clears its pointer.
void AI_fn_vFreeEventQueue();
// Relocation step: the receiving instances and senders of the entries.
void AI_fn_vRelocateEventQueue(AI_st_EventQueue* pstQueue);

// Building a post (the global queue for all but the first).
void AI_fn_vPushEvent(AI_st_EventQueue* pstQueue, AI_Word ulWord);
void AI_fn_vPushEventWord(AI_Word ulWord);
void AI_fn_vPushEventFloat(float f);
void AI_fn_vPushEventVector(const float af[3]);
void AI_fn_vPushEventRecord(const void* pvData, uint32_t ulBytes);
// Closes the post and queues one entry per instance.
void AI_fn_vPostEvent(AI_st_Instance* const* ppstInstances, uint8_t ucCount, OBJ_cl_GameObject* pstSender,
                      uint16_t uwValue, uint16_t uwExpiry);

bool AI_fn_bFindQueuedEvent(const AI_st_Instance* pstInstance, int16_t wLow, int16_t wHigh);
uint16_t AI_fn_uwOpenQueuedEvent(AI_st_Instance* pstInstance, int16_t wLow, int16_t wHigh);
// Events opened for reading since the program started (the run report).
uint32_t AI_fn_ulEventsReadCount();
OBJ_cl_GameObject* AI_fn_pOpenEventSender();
// Addresses of the open event's next word and next three words. With no
// open event they name zeros (reported); a vector over the ring's end is
// gathered into a copy.
const AI_Word* AI_fn_pReadEventWord();
const AI_Word* AI_fn_pReadEventVector();
// Reads a record (length word, then its bytes), pushes it as call
// arguments and returns its length; the cursor ends after the record's
// reserved word whether or not the record wrapped.
uint32_t AI_fn_ulReadEventRecord();
// The entries of an instance that moved (its address grew) name it again.
void AI_fn_vMoveQueuedInstance(uintptr_t ulOldAddress, AI_st_Instance* pstInstance);
void AI_fn_vRemoveQueuedByKey(AI_st_Instance* pstInstance, uint32_t ulCount);
void AI_fn_vExpireEvents(uint16_t uwFrame);
