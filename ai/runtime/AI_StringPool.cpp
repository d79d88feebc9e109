/*
 * Keeps the temporary strings of AI code, narrow and wide, in one pool of equal slots, where a
 * text takes a run of consecutive slots. A run belongs to the variable whose word points at its
 * first slot, or it has no owner and is an intermediate result that an assignment takes over and
 * an append or concatenation reuses or frees. Allocator bitmaps, owners and sweep marks describe
 * the same slots and must change together. Marked runs are freed in one go by
 * AI_fn_vSweepTempStrings. While the AI module is loaded, owners are not consulted.
 */
#include "ai/runtime/detail/AI_StringPool.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"

AI_st_TempStringPool* AI_g_pstTempStringPool = nullptr;

namespace {

const char g_szEmpty[1] = {0};
const char16_t g_wszEmpty[1] = {0};

// The map holds 32 slots per word: slot 37 is word 1 (37 >> 5), bit 5 (37 & 31).
bool Bit(const uint32_t* map, int32_t i) { return (map[i >> 5] >> (i & 31)) & 1; }
void SetBit(uint32_t* map, int32_t i) { map[i >> 5] |= 1u << (i & 31); }
void ClearBit(uint32_t* map, int32_t i) { map[i >> 5] &= ~(1u << (i & 31)); }

// Rounds up to whole slots. Zero bytes still take one slot, because AI_fn_lAllocPoolSlots refuses
// a count of 0.
int32_t SlotsFor(size_t bytes) { return bytes == 0 ? 1 : int32_t((bytes + AI_k_PoolSlotBytes - 1) / AI_k_PoolSlotBytes); }

// Consecutive free slots from 'from' while below 'to'; the first slot of the
// run found, or -1.
int32_t FindRun(const AI_st_SlotAllocator* a, int32_t from, int32_t to, int32_t n) {
    int32_t count = 0;
    for (int32_t i = from; i < to; ++i) {
        if (Bit(a->m_aulUsed, i)) {
            count = 0;
            continue;
        }
        // For n = 3 with slots 4, 5 and 6 free, the count reaches 3 at i = 6 and the run starts at
        // 6 - 3 + 1 = 4.
        if (++count == n) return i - n + 1;
    }
    return -1;
}

template <class C> size_t Length(const C* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

template <class C> const C* EmptyText();
template <> const char* EmptyText<char>() { return g_szEmpty; }
template <> const char16_t* EmptyText<char16_t>() { return g_wszEmpty; }

// A slot of -1 is not ownerless, so text outside the pool is never taken over or released. With
// the module loaded nothing counts as ownerless, which turns off adoption and the ordinary
// release.
bool Ownerless(int32_t slot) {
    return slot >= 0 && !AI_g_bDLLLoaded && AI_g_pstTempStringPool->m_apOwners[slot] == nullptr;
}

// Marks or unmarks the whole run that starts at this slot. Marking also raises m_ucSweep, without
// which the sweep returns at once; unmarking leaves it raised, since other runs may still be
// marked.
void MarkSwept(int32_t first, bool swept) {
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    const int32_t n = AI_fn_lRunLength(&pool->m_stAllocator, first);
    for (int32_t i = first; i < first + n; ++i) swept ? SetBit(pool->m_aulSwept, i) : ClearBit(pool->m_aulSwept, i);
    if (swept) pool->m_ucSweep = 1;
}

// Makes the variable the owner of the run. The owner is recorded by address and on the first slot
// only, which is where AI_fn_lTempStringSlot looks for it when it decides whether the variable may
// change or free the text.
void Adopt(void* variable, int32_t slot, bool inValueStack) {
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    const int32_t n = AI_fn_lRunLength(&pool->m_stAllocator, slot);
    pool->m_apOwners[slot] = variable;
    for (int32_t i = slot + 1; i < slot + n; ++i) pool->m_apOwners[i] = nullptr;
    if (inValueStack) MarkSwept(slot, true);
    AI_fn_vStorePointerWord(variable, pool->m_acSlots[slot]);
}

template <class C> C* SlotText(int32_t slot) { return reinterpret_cast<C*>(AI_g_pstTempStringPool->m_acSlots[slot]); }

// Tries the cheapest way first: text already in the variable's own run, then an ownerless run
// taken over without a copy, then a rewrite in place, and last a new run. A null text leaves the
// variable as it was.
template <class C> void Assign(AI_Word* variable, const C* s, bool inValueStack) {
    if (!AI_g_pstTempStringPool || !s) return;
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    const int32_t own = AI_fn_lTempStringSlot(variable);
    const int32_t textSlot = AI_fn_lPoolSlotOf(s);
    if (own >= 0) {
        const C* ownText = SlotText<C>(own);
        const auto runBytes = size_t(AI_fn_lRunLength(&pool->m_stAllocator, own)) * AI_k_PoolSlotBytes;
        // The text already lies in the variable's own run: nothing to copy.
        if (reinterpret_cast<const char*>(s) >= reinterpret_cast<const char*>(ownText) &&
            reinterpret_cast<const char*>(s) < reinterpret_cast<const char*>(ownText) + runBytes) {
            // The text may start further inside the run, as when "cdef" is the tail of "abcdef";
            // it is moved to the front, and since both ranges overlap this needs memmove.
            if (s != ownText) std::memmove(SlotText<C>(own), s, (Length(s) + 1) * sizeof(C));
            return;
        }
    }
    if (Ownerless(textSlot)) {
        // The two runs differ here, as a text within the variable's own run has already returned
        // above.
        if (own >= 0) AI_fn_lFreePoolSlots(own);
        Adopt(variable, textSlot, inValueStack);
        return;
    }
    const size_t bytes = (Length(s) + 1) * sizeof(C);
    // Only an equal slot count is rewritten in place. A shorter text that needs fewer slots moves
    // to a smaller run, so the surplus goes back to the pool.
    if (own >= 0 && AI_fn_lRunLength(&pool->m_stAllocator, own) == SlotsFor(bytes)) {
        std::memmove(SlotText<C>(own), s, bytes);
        return;
    }
    // Take the new run before giving the old one back: a full pool leaves the
    // variable as it was.
    const int32_t slot = AI_fn_lAllocTempRun(uint32_t(bytes), nullptr, false);
    if (slot < 0) return;
    std::memcpy(SlotText<C>(slot), s, bytes);
    if (own >= 0) AI_fn_lFreePoolSlots(own);
    Adopt(variable, slot, inValueStack);
}

template <class C> void Release(const C* s) { AI_fn_ulReleaseTempStringIndex(s); }

// Grows the variable's own run in place when it has room, otherwise builds the joined text in a
// new run. When no run is free the variable keeps its old text, but an ownerless s is released all
// the same.
template <class C> void Append(AI_Word* variable, const C* s, bool inValueStack) {
    if (!AI_g_pstTempStringPool || !s) return;
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    const auto* held = static_cast<const C*>(AI_fn_pLoadPointerWord(variable));
    const C* current = held ? held : EmptyText<C>();
    const size_t currentLength = Length(current);
    const size_t addLength = Length(s);
    const size_t bytes = (currentLength + addLength + 1) * sizeof(C);
    const int32_t own = AI_fn_lTempStringSlot(variable);
    if (own >= 0 && size_t(AI_fn_lRunLength(&pool->m_stAllocator, own)) * AI_k_PoolSlotBytes >= bytes) {
        C* text = SlotText<C>(own);
        // s may be the variable's own text. Appending "ab" to itself copies 2 characters to offset
        // 2, over the old terminator, and ends the text at offset 4; the lengths were measured
        // before this write.
        std::memmove(text + currentLength, s, addLength * sizeof(C));
        text[currentLength + addLength] = 0;
    } else {
        const int32_t slot = AI_fn_lAllocTempRun(uint32_t(bytes), nullptr, false);
        if (slot >= 0) {
            C* text = SlotText<C>(slot);
            // The old text is copied before its run is freed below, because current may point into
            // that run.
            std::memmove(text, current, currentLength * sizeof(C));
            std::memmove(text + currentLength, s, addLength * sizeof(C));
            text[currentLength + addLength] = 0;
            if (own >= 0) AI_fn_lFreePoolSlots(own);
            Adopt(variable, slot, inValueStack);
        }
    }
    // Text that is now the variable's own is kept; Release frees any other only if it is an
    // ownerless run of the pool.
    if (AI_fn_lPoolSlotOf(s) != AI_fn_lTempStringSlot(variable)) Release(s);
}

// Returns a run without an owner, so that a following assignment can take it over uncopied. A null
// operand counts as empty, and without a pool or a free run the result is the shared empty text,
// which must not be written to.
template <class C> const C* Concat(const C* a, const C* b) {
    if (!AI_g_pstTempStringPool) return EmptyText<C>();
    if (!a) a = EmptyText<C>();
    if (!b) b = EmptyText<C>();
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    const size_t la = Length(a), lb = Length(b);
    const size_t bytes = (la + lb + 1) * sizeof(C);
    const int32_t slotA = AI_fn_lPoolSlotOf(a);
    // An ownerless left operand with enough room receives b behind its own text, so a chain of
    // concatenations can keep growing one run.
    if (Ownerless(slotA) && size_t(AI_fn_lRunLength(&pool->m_stAllocator, slotA)) * AI_k_PoolSlotBytes >= bytes) {
        C* text = SlotText<C>(slotA);
        std::memmove(text + la, b, lb * sizeof(C));
        text[la + lb] = 0;
        // When both operands are the same text, releasing b would free the result just built.
        if (b != a) Release(b);
        return text;
    }
    const int32_t slot = AI_fn_lAllocTempRun(uint32_t(bytes), nullptr, false);
    const C* result = EmptyText<C>();
    if (slot >= 0) {
        C* text = SlotText<C>(slot);
        std::memmove(text, a, la * sizeof(C));
        std::memmove(text + la, b, lb * sizeof(C));
        text[la + lb] = 0;
        result = text;
    }
    Release(a);
    if (b != a) Release(b);
    return result;
}

}  // namespace

AI_st_TempStringPool* AI_fn_pNewTempStringPool() {
    auto* pool = static_cast<AI_st_TempStringPool*>(MEM_fn_pvAlloc(sizeof(AI_st_TempStringPool)));
    std::memset(pool, 0, sizeof(AI_st_TempStringPool));
    return pool;
}

// Drops every text at once. Variables keep their old pointers, but AI_fn_lTempStringSlot no longer
// accepts them because the used bits are clear.
void AI_fn_vResetTempStringPool() {
    if (AI_g_pstTempStringPool) std::memset(AI_g_pstTempStringPool, 0, sizeof(AI_st_TempStringPool));
}

// Forgets owners and sweep marks only: the slots stay in use and their text stays readable.
void AI_fn_vClearTempMarks(AI_st_TempStringPool* pool) {
    std::memset(pool->m_aulSwept, 0, sizeof(pool->m_aulSwept));
    std::memset(pool->m_apOwners, 0, sizeof(pool->m_apOwners));
    pool->m_ucSweep = 0;
}

void AI_fn_vFreeTempStringPool() {
    if (AI_g_pstTempStringPool) MEM_fn_vFree(AI_g_pstTempStringPool);
    AI_g_pstTempStringPool = nullptr;
}

// Searches from the cursor to the end, then from the start up to the cursor. A run never wraps
// round the end of the pool, since its text must be contiguous. Returns -1 for a bad count or when
// no run is long enough.
int32_t AI_fn_lAllocPoolSlots(AI_st_SlotAllocator* a, int32_t n) {
    if (n <= 0 || n > AI_k_PoolSlots) return -1;
    const int32_t cursor = int32_t(a->m_ulCursor) < AI_k_PoolSlots ? int32_t(a->m_ulCursor) : 0;
    int32_t first = FindRun(a, cursor, AI_k_PoolSlots, n);
    if (first < 0 && cursor > 0) first = FindRun(a, 0, cursor, n);
    if (first < 0) return -1;
    for (int32_t i = first; i < first + n; ++i) {
        // Every slot but the first is also marked as continued: a run of 3 at slot 4 sets used on
        // 4, 5 and 6 and continued on 5 and 6. This is what separates neighbouring runs.
        SetBit(a->m_aulUsed, i);
        (i == first) ? ClearBit(a->m_aulContinued, i) : SetBit(a->m_aulContinued, i);
    }
    // Next fit: the cursor goes to the first free slot at or after it.
    int32_t next = -1;
    for (int32_t i = cursor; i < AI_k_PoolSlots && next < 0; ++i)
        if (!Bit(a->m_aulUsed, i)) next = i;
    for (int32_t i = 0; i < cursor && next < 0; ++i)
        if (!Bit(a->m_aulUsed, i)) next = i;
    a->m_ulCursor = uint32_t(next < 0 ? 0 : next);
    return first;
}

// Counts the continued bits behind the first slot, so it must be asked before those bits are
// cleared. A single slot gives 1, an index out of range 0.
int32_t AI_fn_lRunLength(const AI_st_SlotAllocator* a, int32_t first) {
    if (first < 0 || first >= AI_k_PoolSlots) return 0;
    int32_t n = 1;
    while (first + n < AI_k_PoolSlots && Bit(a->m_aulContinued, first + n)) ++n;
    return n;
}

int32_t AI_fn_lFreeRun(AI_st_SlotAllocator* a, int32_t first) {
    if (first < 0 || first >= AI_k_PoolSlots) return 0;
    const int32_t n = AI_fn_lRunLength(a, first);
    for (int32_t i = first; i < first + n; ++i) {
        ClearBit(a->m_aulUsed, i);
        ClearBit(a->m_aulContinued, i);
    }
    // Pulling the cursor back lets the next search reach the slots just freed.
    if (uint32_t(first) < a->m_ulCursor) a->m_ulCursor = uint32_t(first);
    return n;
}

int32_t AI_fn_lAllocTempRun(uint32_t bytes, AI_Word* owner, bool swept) {
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    if (!pool) return -1;
    const int32_t first = AI_fn_lAllocPoolSlots(&pool->m_stAllocator, SlotsFor(bytes));
    if (first < 0) return -1;
    const int32_t n = AI_fn_lRunLength(&pool->m_stAllocator, first);
    for (int32_t i = first; i < first + n; ++i) {
        pool->m_apOwners[i] = nullptr;
        ClearBit(pool->m_aulSwept, i);
    }
    if (owner) {
        AI_fn_vStorePointerWord(owner, pool->m_acSlots[first]);
        pool->m_apOwners[first] = owner;
    }
    if (swept) MarkSwept(first, true);
    return first;
}

// chars leaves out the terminator. Only the first character is written, so the rest may hold old
// text until the caller fills it.
char* AI_fn_szNewPoolString(uint32_t chars) {
    const int32_t slot = AI_fn_lAllocTempRun(chars + 1, nullptr, false);
    if (slot < 0) return nullptr;
    char* text = SlotText<char>(slot);
    text[0] = 0;
    return text;
}

char16_t* AI_fn_wszNewPoolString(uint32_t chars) {
    const int32_t slot = AI_fn_lAllocTempRun(2 * chars + 2, nullptr, false);
    if (slot < 0) return nullptr;
    char16_t* text = SlotText<char16_t>(slot);
    text[0] = 0;
    return text;
}

// Accepts only an address at the start of a slot; one byte further gives -1. It does not tell
// whether the slot is in use.
int32_t AI_fn_lPoolSlotOf(const void* text) {
    const AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    if (!pool || !text) return -1;
    const auto p = reinterpret_cast<uintptr_t>(text);
    const auto base = reinterpret_cast<uintptr_t>(pool->m_acSlots);
    if (p < base || p >= base + sizeof(pool->m_acSlots) || (p - base) % AI_k_PoolSlotBytes) return -1;
    return int32_t((p - base) / AI_k_PoolSlotBytes);
}

// Gives the slot only when the word points at a used slot whose recorded owner is this very
// variable. A second variable holding a copy of the pointer gets -1 and so cannot free the text.
// With the module loaded the pointer alone decides.
int32_t AI_fn_lTempStringSlot(const void* variable) {
    if (!AI_g_pstTempStringPool || !variable) return -1;
    const int32_t slot = AI_fn_lPoolSlotOf(AI_fn_pLoadPointerWord(variable));
    if (slot < 0) return -1;
    if (!Bit(AI_g_pstTempStringPool->m_stAllocator.m_aulUsed, slot)) return -1;
    if (AI_g_bDLLLoaded) return slot;
    return AI_g_pstTempStringPool->m_apOwners[slot] == variable ? slot : -1;
}

uint32_t AI_fn_ulReleaseTempStringIndex(const void* text) {
    const int32_t slot = AI_fn_lPoolSlotOf(text);
    if (slot < 0 || !Ownerless(slot) || !Bit(AI_g_pstTempStringPool->m_stAllocator.m_aulUsed, slot)) return 0;
    return uint32_t(AI_fn_lFreePoolSlots(slot));
}

void AI_fn_vReleaseTempString(const char* text) { AI_fn_ulReleaseTempStringIndex(text); }
void AI_fn_vReleaseTempWString(const char16_t* text) { AI_fn_ulReleaseTempStringIndex(text); }

// Frees the run even if a variable owns it or the module is loaded. The variable's word is not
// cleared.
void AI_fn_vForceReleaseTempString(const void* text) {
    const int32_t slot = AI_fn_lPoolSlotOf(text);
    if (slot >= 0 && Bit(AI_g_pstTempStringPool->m_stAllocator.m_aulUsed, slot)) AI_fn_lFreePoolSlots(slot);
}

void AI_fn_vReleaseVariableString(void* variable) {
    const int32_t slot = AI_fn_lTempStringSlot(variable);
    if (slot < 0) return;
    AI_g_pstTempStringPool->m_apOwners[slot] = nullptr;
    AI_fn_lFreePoolSlots(slot);
}

// Gives up ownership but keeps the text and takes it off the sweep, so it lives on as an ownerless
// run.
void AI_fn_vDisownVariableString(void* variable) {
    const int32_t slot = AI_fn_lTempStringSlot(variable);
    if (slot < 0) return;
    AI_g_pstTempStringPool->m_apOwners[slot] = nullptr;
    if (AI_g_pstTempStringPool->m_ucSweep) MarkSwept(slot, false);
}

int32_t AI_fn_lLockTempString(const void* text, bool swept) {
    const int32_t slot = AI_fn_lPoolSlotOf(text);
    if (slot < 0 || !Bit(AI_g_pstTempStringPool->m_stAllocator.m_aulUsed, slot)) return 0;
    MarkSwept(slot, swept);
    return 1;
}

int32_t AI_fn_lFreePoolSlots(int32_t first) {
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    if (!pool || first < 0 || first >= AI_k_PoolSlots) return 0;
    // The allocator forgets the run's length here, so the count it returns is what bounds the
    // clearing of owners and marks.
    const int32_t n = AI_fn_lFreeRun(&pool->m_stAllocator, first);
    for (int32_t i = first; i < first + n; ++i) {
        pool->m_apOwners[i] = nullptr;
        ClearBit(pool->m_aulSwept, i);
    }
    return n;
}

void AI_fn_vAssignTempString(AI_Word* v, const char* s, bool inStack) { Assign(v, s, inStack); }
void AI_fn_vAssignTempWString(AI_Word* v, const char16_t* s, bool inStack) { Assign(v, s, inStack); }
void AI_fn_vAppendTempString(AI_Word* v, const char* s, bool inStack) { Append(v, s, inStack); }
void AI_fn_vAppendTempWString(AI_Word* v, const char16_t* s, bool inStack) { Append(v, s, inStack); }
const char* AI_fn_pConcatTempStrings(const char* a, const char* b) { return Concat(a, b); }
const char16_t* AI_fn_pConcatTempWStrings(const char16_t* a, const char16_t* b) { return Concat(a, b); }

void AI_fn_vSweepTempStrings() {
    AI_st_TempStringPool* pool = AI_g_pstTempStringPool;
    if (!pool || !pool->m_ucSweep) return;
    for (int32_t i = 0; i < AI_k_PoolSlots; ++i) {
        if (!Bit(pool->m_aulSwept, i)) continue;
        if (!Bit(pool->m_stAllocator.m_aulUsed, i)) {
            ClearBit(pool->m_aulSwept, i);
            continue;
        }
        // A mark may sit inside a run, so this walks back to its first slot: a mark on 5 in the
        // run 4 to 6 frees from 4. Freeing clears the marks of the whole run, and the loop passes
        // over the rest.
        int32_t first = i;
        while (first > 0 && Bit(pool->m_stAllocator.m_aulContinued, first)) --first;
        AI_fn_lFreePoolSlots(first);
    }
    pool->m_ucSweep = 0;
}

const char* AI_fn_szEmptyText() { return g_szEmpty; }
const char16_t* AI_fn_wszEmptyText() { return g_wszEmpty; }

// Owners are compared by address, so their entries have to follow when the memory of the variables
// moves.
void AI_fn_vRelocateTempStringPool(AI_st_TempStringPool* pool) {
    if (!pool || !MEM_fn_bBeginRelocation(pool)) return;
    for (int32_t i = 0; i < AI_k_PoolSlots; ++i) {
        if (!pool->m_apOwners[i]) continue;
        // The variable's word needs nothing: the text's handle follows
        // through the pointer-word table.
        MEM_fn_vRelocate(pool->m_apOwners[i]);
    }
}
