/*
 * Queues events for AI instances in two rings: one of data words and one of entries, with one
 * entry per receiver. A sender pushes the words of a post and then calls AI_fn_vPostEvent, which
 * adds a receiver count as the last word and queues the entries that share those words. A receiver
 * opens the oldest matching entry, which consumes it, and reads the words through a cursor in the
 * order they were pushed. The last receiver to consume a post frees its words. Events that nobody
 * reads leave when their expiry frame comes.
 */
#include "ai/runtime/detail/AI_Event.h"

#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

AI_st_EventQueue* AI_g_pstEventQueue = nullptr;

namespace {

uint32_t g_ulEventsRead = 0;

AI_st_EventQueue* Q() { return AI_g_pstEventQueue; }

// One bit per data word: word 37 is bit 5 of m_aulUsed[1].
bool Used(const AI_st_EventQueue* q, uint32_t w) { return (q->m_aulUsed[w >> 5] >> (w & 31)) & 1u; }
void SetUsed(AI_st_EventQueue* q, uint32_t w) { q->m_aulUsed[w >> 5] |= 1u << (w & 31); }
void ClearUsed(AI_st_EventQueue* q, uint32_t w) { q->m_aulUsed[w >> 5] &= ~(1u << (w & 31)); }

// Clears the used bits of the words [from, to] (over the ring's end when
// needed) and moves the oldest live word on when it was the first of them.
void FreeWords(AI_st_EventQueue* q, uint32_t from, uint32_t to) {
    // The end is tested after clearing because the last word belongs to the range, and the mask
    // carries the walk over the ring's end.
    for (uint32_t w = from;; w = (w + 1) & AI_k_EventWordMask) {
        ClearUsed(q, w);
        if (w == to) break;
    }
    if (q->m_ulOldest != from) return;
    q->m_ulOldest = (to + 1) & AI_k_EventWordMask;
    // Words behind the oldest may have been freed earlier, out of order; they are passed over
    // until a used word or the write position.
    while (q->m_ulOldest != q->m_ulDataWrite && !Used(q, q->m_ulOldest))
        q->m_ulOldest = (q->m_ulOldest + 1) & AI_k_EventWordMask;
}

void Consume(AI_st_EventQueue* q, uint32_t i) {
    AI_st_QueuedEvent& e = q->m_astEntries[i];
    // Without this test a second call would lower the pending count and the shared receiver count
    // twice.
    if (e.m_uwValue == AI_k_EventConsumed) return;
    e.m_uwValue = AI_k_EventConsumed;
    // The receiver is written to here, so its entries must be removed or moved to its new address
    // before its memory goes away.
    if (e.m_pstInstance && e.m_pstInstance->m_uwPendingEvents) --e.m_pstInstance->m_uwPendingEvents;
    // The data end is exclusive and the count is the post's last word. Two payload words starting
    // at 10 with three receivers put the count 3 in word 12 and the end at 13; the third consume
    // brings it to 0 and frees words 10 to 12.
    const uint32_t countWord = (e.m_uwDataEnd - 1u) & AI_k_EventWordMask;
    if (q->m_aulData[countWord] && --q->m_aulData[countWord] == 0) FreeWords(q, e.m_uwDataStart, countWord);
    // Only consuming the oldest entry moves the read index. One consumed in the middle stays as a
    // gap until the index reaches it or Compact removes it.
    if (i == q->m_ulRead)
        while (q->m_ulRead != q->m_ulWrite && q->m_astEntries[q->m_ulRead].m_uwValue == AI_k_EventConsumed)
            q->m_ulRead = (q->m_ulRead + 1) & AI_k_EventEntryMask;
}

// Squeezes the consumed entries out: the live ones move toward the write end
// in their order and the read index follows.
void Compact(AI_st_EventQueue* q) {
    // Works backwards from the newest entry, so the ring must not be empty. With A, gap, B in
    // entries 0 to 2, B stays, A moves to 1 and the read index becomes 1.
    uint32_t to = (q->m_ulWrite - 1) & AI_k_EventEntryMask;
    uint32_t removed = 0;
    for (uint32_t from = to;; from = (from - 1) & AI_k_EventEntryMask) {
        if (q->m_astEntries[from].m_uwValue != AI_k_EventConsumed) {
            if (from != to) q->m_astEntries[to] = q->m_astEntries[from];
            to = (to - 1) & AI_k_EventEntryMask;
        } else {
            ++removed;
        }
        if (from == q->m_ulRead) break;
    }
    // The vacated entries still hold copies of moved events and would count as live if they were
    // not marked.
    for (uint32_t n = 0, i = q->m_ulRead; n < removed; ++n, i = (i + 1) & AI_k_EventEntryMask)
        q->m_astEntries[i].m_uwValue = AI_k_EventConsumed;
    q->m_ulRead = (q->m_ulRead + removed) & AI_k_EventEntryMask;
}

uint32_t LiveEntries(const AI_st_EventQueue* q) {
    uint32_t n = 0;
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite; i = (i + 1) & AI_k_EventEntryMask)
        n += q->m_astEntries[i].m_uwValue != AI_k_EventConsumed;
    return n;
}

// Takes the next word of the post being built; false (and the post marked
// failed) when that word still belongs to a live post.
bool TakeWord(AI_st_EventQueue* q, uint32_t* pulWord) {
    // The first word of a post fixes its start at the write position and clears the last post's
    // failure.
    if (!q->m_ucRecordOpen) {
        q->m_ucRecordOpen = 1;
        q->m_ucPostFailed = 0;
        q->m_ulRecordStart = q->m_ulRecordWrite = q->m_ulDataWrite;
    }
    // After one failure the rest of the post is ignored, so it cannot be queued with a hole in it.
    if (q->m_ucPostFailed) return false;
    const uint32_t w = q->m_ulRecordWrite;
    // A post may not come round to its own start either.
    const bool full = Used(q, w) || ((w + 1) & AI_k_EventWordMask) == q->m_ulRecordStart;
    if (full) {
        q->m_ucPostFailed = 1;
        return false;
    }
    SetUsed(q, w);
    q->m_ulRecordWrite = q->m_ulDataWrite = (w + 1) & AI_k_EventWordMask;
    *pulWord = w;
    return true;
}

// Drops the post being built: its words are freed and the write position
// goes back to its start.
void DropPost(AI_st_EventQueue* q, const char* why) {
    DBG_fn_vError("AI: an event post is dropped: %s\n", why);
    // The write position is exclusive here, unlike the end passed to FreeWords.
    for (uint32_t w = q->m_ulRecordStart; w != q->m_ulRecordWrite; w = (w + 1) & AI_k_EventWordMask) ClearUsed(q, w);
    q->m_ulDataWrite = q->m_ulRecordStart;
    q->m_ucRecordOpen = 0;
    q->m_ucPostFailed = 0;
}

// Three words, so that a vector read without an open event still has valid memory to point at.
const AI_Word kZeros[3] = {};
// Shared scratch for data that crosses the ring's end; a pointer into it holds until the next such
// read.
AI_Word g_gathered[AI_k_EventWords];

bool Open(const char* what) {
    if (Q() && Q()->m_ucEventOpen) return true;
    DBG_fn_vError("AI: %s with no event open\n", what);
    return false;
}

}  // namespace

// The new queue is not installed; the caller has to store it in AI_g_pstEventQueue.
AI_st_EventQueue* AI_fn_pNewEventQueue() {
    auto* q = static_cast<AI_st_EventQueue*>(MEM_fn_pvAlloc(sizeof(AI_st_EventQueue)));
    AI_fn_vInitEventQueue(q);
    return q;
}

void AI_fn_vInitEventQueue(AI_st_EventQueue* q) {
    if (!q) return;
    std::memset(q, 0, sizeof(*q));
    // Zero is an ordinary event value, so after the clearing each entry must be marked consumed
    // explicitly.
    for (AI_st_QueuedEvent& e : q->m_astEntries) e.m_uwValue = AI_k_EventConsumed;
}

void AI_fn_vFreeEventQueue() {
    if (!AI_g_pstEventQueue) return;
    MEM_fn_vFree(AI_g_pstEventQueue);
    AI_g_pstEventQueue = nullptr;
}

void AI_fn_vRelocateEventQueue(AI_st_EventQueue* q) {
    if (!q || !MEM_fn_bBeginRelocation(q)) return;
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite; i = (i + 1) & AI_k_EventEntryMask) {
        AI_st_QueuedEvent& e = q->m_astEntries[i];
        // Consumed entries keep old pointers that may no longer name anything, so they are not
        // relocated.
        if (e.m_uwValue == AI_k_EventConsumed) continue;
        MEM_fn_vRelocate(e.m_pstInstance);
        MEM_fn_vRelocate(e.m_pstSender);
    }
}

// A word that does not fit is dropped without a message here; AI_fn_vPostEvent reports it and
// drops the whole post.
void AI_fn_vPushEvent(AI_st_EventQueue* q, AI_Word ulWord) {
    if (!q) return;
    uint32_t w;
    if (TakeWord(q, &w)) q->m_aulData[w] = ulWord;
}

void AI_fn_vPushEventWord(AI_Word ulWord) { AI_fn_vPushEvent(Q(), ulWord); }
void AI_fn_vPushEventFloat(float f) { AI_fn_vPushEvent(Q(), AI_fn_ulFloatWord(f)); }
void AI_fn_vPushEventVector(const float af[3]) {
    for (int i = 0; i < 3; ++i) AI_fn_vPushEventFloat(af[i]);
}

// Writes the byte length, the data rounded up to words and one reserved word. A record of 6 bytes
// takes 1 + 2 + 1 = 4 words, and AI_fn_ulReadEventRecord skips the same number.
void AI_fn_vPushEventRecord(const void* pvData, uint32_t ulBytes) {
    AI_st_EventQueue* q = Q();
    if (!q) return;
    AI_fn_vPushEvent(q, ulBytes);
    if (!q->m_ucRecordOpen || q->m_ucPostFailed) return;
    // The record's words, then one reserved word after them.
    const uint32_t words = (ulBytes + 3) / 4 + 1;
    if (ulBytes == 0 || !pvData || words >= AI_k_EventWords) {
        q->m_ucPostFailed = 1;
        return;
    }
    uint32_t first = 0;
    for (uint32_t n = 0; n < words; ++n) {
        uint32_t w;
        if (!TakeWord(q, &w)) return;
        if (n == 0) first = w;
    }
    const auto* src = static_cast<const uint8_t*>(pvData);
    // Bytes left before the ring's end. If the data starts two words before it, head is 8, and a
    // 12-byte record is copied as 8 bytes there and 4 at word 0.
    const uint32_t head = (AI_k_EventWords - first) * 4;
    if (ulBytes <= head) {
        std::memcpy(&q->m_aulData[first], src, ulBytes);
    } else {
        std::memcpy(&q->m_aulData[first], src, head);
        std::memcpy(&q->m_aulData[0], src + head, ulBytes - head);
    }
}

void AI_fn_vPostEvent(AI_st_Instance* const* instances, uint8_t ucCount, OBJ_cl_GameObject* pstSender,
                      uint16_t uwValue, uint16_t uwExpiry) {
    AI_st_EventQueue* q = Q();
    if (!q) return;
    // The count goes in last and is what Consume lowers, so even an event without payload owns one
    // word.
    AI_fn_vPushEvent(q, ucCount);
    if (q->m_ucPostFailed) return DropPost(q, "its words would overwrite a queued event's");
    // One entry stays unused, because equal read and write indexes mean an empty ring.
    if (LiveEntries(q) + ucCount > AI_k_EventEntries - 1)
        return DropPost(q, "the entry ring is full of unread events");
    if (ucCount == 0 || !instances) return DropPost(q, "it has no receiver");
    for (uint32_t i = 0; i < ucCount; ++i) {
        // The check above ensures that a full ring holds at least one consumed entry for Compact
        // to squeeze out.
        if (((q->m_ulWrite + 1) & AI_k_EventEntryMask) == q->m_ulRead) Compact(q);
        AI_st_QueuedEvent& e = q->m_astEntries[q->m_ulWrite];
        e.m_pstInstance = instances[i];
        e.m_pstSender = pstSender;
        e.m_uwValue = uwValue;
        e.m_uwExpiry = uwExpiry;
        e.m_uwDataStart = static_cast<uint16_t>(q->m_ulRecordStart);
        e.m_uwDataEnd = static_cast<uint16_t>(q->m_ulRecordWrite);
        q->m_ulWrite = (q->m_ulWrite + 1) & AI_k_EventEntryMask;
        // A null receiver still gets an entry but has no pending count; Consume makes the same
        // distinction.
        if (instances[i]) ++instances[i]->m_uwPendingEvents;
    }
    // Closing the record makes the next pushed word start a new post.
    q->m_ucRecordOpen = 0;
}

namespace {
// Scans from the oldest entry, so events come out in posting order. The value is compared as
// signed with both bounds included: 0xFFFE counts as -2.
int32_t FindEntry(const AI_st_EventQueue* q, const AI_st_Instance* a, int16_t low, int16_t high) {
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite; i = (i + 1) & AI_k_EventEntryMask) {
        const AI_st_QueuedEvent& e = q->m_astEntries[i];
        // 0xFFFF marks a consumed entry even where -1 lies in the range.
        if (e.m_uwValue == AI_k_EventConsumed || e.m_pstInstance != a) continue;
        const int16_t v = static_cast<int16_t>(e.m_uwValue);
        if (low <= v && v <= high) return int32_t(i);
    }
    return -1;
}
}  // namespace

bool AI_fn_bFindQueuedEvent(const AI_st_Instance* a, int16_t low, int16_t high) {
    return Q() && FindEntry(Q(), a, low, high) >= 0;
}

uint16_t AI_fn_uwOpenQueuedEvent(AI_st_Instance* a, int16_t low, int16_t high) {
    AI_st_EventQueue* q = Q();
    if (!q) return AI_k_EventConsumed;
    const int32_t i = FindEntry(q, a, low, high);
    if (i < 0) return AI_k_EventConsumed;
    // Read before Consume, which overwrites the value with the consumed mark.
    const uint16_t value = q->m_astEntries[i].m_uwValue;
    q->m_ucEventOpen = 1;
    q->m_ulOpenEntry = uint32_t(i);
    q->m_ulCursor = q->m_astEntries[i].m_uwDataStart;
    // The words may be freed here, but their contents stay readable until a later post takes them.
    Consume(q, uint32_t(i));
    ++g_ulEventsRead;
    return value;
}

uint32_t AI_fn_ulEventsReadCount() { return g_ulEventsRead; }

OBJ_cl_GameObject* AI_fn_pOpenEventSender() {
    AI_st_EventQueue* q = Q();
    if (!q || !q->m_ucEventOpen) return nullptr;
    OBJ_cl_GameObject* o = q->m_astEntries[q->m_ulOpenEntry].m_pstSender;
    // The sender may have gone since the post, so it is handed out only while it is a live object.
    return AI_fn_bIsLiveObject(o) ? o : nullptr;
}

const AI_Word* AI_fn_pReadEventWord() {
    if (!Open("an event word is read")) return kZeros;
    AI_st_EventQueue* q = Q();
    // The result points into the ring, and the cursor has no check against the event's end. The
    // reader must take the same kinds of data in the same order as they were pushed.
    const AI_Word* p = &q->m_aulData[q->m_ulCursor];
    q->m_ulCursor = (q->m_ulCursor + 1) & AI_k_EventWordMask;
    return p;
}

const AI_Word* AI_fn_pReadEventVector() {
    if (!Open("an event vector is read")) return kZeros;
    AI_st_EventQueue* q = Q();
    const uint32_t c = q->m_ulCursor;
    q->m_ulCursor = (c + 3) & AI_k_EventWordMask;
    // Three words that lie together are returned in place; a vector that crosses the ring's end is
    // gathered into the scratch array first.
    if (c + 3 <= AI_k_EventWords) return &q->m_aulData[c];
    for (uint32_t n = 0; n < 3; ++n) g_gathered[n] = q->m_aulData[(c + n) & AI_k_EventWordMask];
    return g_gathered;
}

uint32_t AI_fn_ulReadEventRecord() {
    if (!Open("an event record is read")) return 0;
    AI_st_EventQueue* q = Q();
    const uint32_t length = q->m_aulData[q->m_ulCursor];
    const uint32_t w = (q->m_ulCursor + 1) & AI_k_EventWordMask;
    const uint32_t words = (length + 3) / 4;
    // Refuses the sizes that AI_fn_vPushEventRecord does not accept. The cursor then stays on the
    // length word.
    if (length == 0 || words + 1 >= AI_k_EventWords) {
        DBG_fn_vError("AI: an event record of %u bytes is refused\n", length);
        return 0;
    }
    q->m_ulCursor = (w + words + 1) & AI_k_EventWordMask;
    // Interpreted code takes whole words; the module takes the record's address.
    const uint32_t bytes = AI_g_bDLLLoaded ? length : (length / 4) * 4;
    if (w + words <= AI_k_EventWords) {
        AI_fn_vPushArguments(&q->m_aulData[w], bytes);
    } else {
        for (uint32_t n = 0; n < words; ++n) g_gathered[n] = q->m_aulData[(w + n) & AI_k_EventWordMask];
        AI_fn_vPushArguments(g_gathered, bytes);
    }
    // The full length is returned even when interpreted code received less: for 6 bytes it gets 4.
    return length;
}

void AI_fn_vMoveQueuedInstance(uintptr_t ulOld, AI_st_Instance* a) {
    AI_st_EventQueue* q = Q();
    if (!q) return;
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite; i = (i + 1) & AI_k_EventEntryMask) {
        AI_st_QueuedEvent& e = q->m_astEntries[i];
        // The old address is compared as a number and not read through, since the instance has
        // already left it.
        if (e.m_uwValue != AI_k_EventConsumed && reinterpret_cast<uintptr_t>(e.m_pstInstance) == ulOld)
            e.m_pstInstance = a;
    }
}

// An n of 0 removes the instance's whole backlog; otherwise the n oldest entries go.
void AI_fn_vRemoveQueuedByKey(AI_st_Instance* a, uint32_t n) {
    AI_st_EventQueue* q = Q();
    if (!q) return;
    uint32_t removed = 0;
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite && (n == 0 || removed < n);
         i = (i + 1) & AI_k_EventEntryMask) {
        const AI_st_QueuedEvent& e = q->m_astEntries[i];
        if (e.m_uwValue == AI_k_EventConsumed || e.m_pstInstance != a) continue;
        Consume(q, i);
        ++removed;
    }
}

void AI_fn_vExpireEvents(uint16_t uwFrame) {
    AI_st_EventQueue* q = Q();
    if (!q) return;
    // An event left open ends here, and later reads give zeros until another one is opened.
    q->m_ucEventOpen = 0;
    for (uint32_t i = q->m_ulRead; i != q->m_ulWrite; i = (i + 1) & AI_k_EventEntryMask) {
        const AI_st_QueuedEvent& e = q->m_astEntries[i];
        // The frame must match exactly, so a skipped frame number leaves its events queued until
        // that 16-bit value comes round again.
        if (e.m_uwValue != AI_k_EventConsumed && e.m_uwExpiry == uwFrame) Consume(q, i);
    }
}
