/*
 * Growable arrays of fixed-size elements that AI code reaches through 32-bit handles. A handle
 * decodes to a slot of the one current table, and the slot holds either an array's address or an
 * odd link in the list of free slots. Element writes go through a range check, then Grow when they
 * append, then StoreValue; growing and reserving both end in Reallocate, which replaces the data
 * block. Text elements need extra care throughout, because the string pool tracks which element
 * owns a text: they are disowned and reassigned instead of copied as bytes, unless the AI module
 * is loaded.
 */
#include "ai/runtime/detail/AI_Array.h"

#include <cstring>

#include "ai/runtime/detail/AI_StringPool.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

// The handle functions resolve against this table, so it must be set before arrays can be
// allocated; without it allocation answers AI_k_NoHandle and lookups find nothing.
AI_st_HandleTable* AI_g_pstHandleTable = nullptr;

namespace {

// The two halves of a handle: the slot with one mask in the low 16 bits and
// with the other in the high 16 bits.
constexpr uint32_t kHandleMasks = 0xC3A55A3Cu;

bool IsText(const AI_st_Array* a) { return a->m_ucType == AI_k_ArrayText || a->m_ucType == AI_k_ArrayWideText; }
// A slot in use holds an array's address, which must be even for this test to work; free slots
// hold odd values.
bool IsFree(uintptr_t slot) { return slot & 1u; }

AI_Word* TextElement(AI_st_Array* a, int32_t i) { return reinterpret_cast<AI_Word*>(a->m_pucData + size_t(i) * 4); }

// The element at i takes the text (adopting an ownerless one, copying others).
void AssignText(AI_st_Array* a, int32_t i, AI_Word text) {
    AI_Word* e = TextElement(a, i);
    if (a->m_ucType == AI_k_ArrayText) AI_fn_vAssignTempString(e, AI_fn_pWordAs<const char>(text), false);
    else AI_fn_vAssignTempWString(e, AI_fn_pWordAs<const char16_t>(text), false);
}

// The word is zeroed afterwards so that no later move or assignment releases the same text twice.
void ReleaseText(AI_st_Array* a, int32_t i) {
    AI_Word* e = TextElement(a, i);
    if (AI_g_bDLLLoaded) {
        if (void* p = AI_fn_pWordPointer(*e)) AI_fn_vForceReleaseTempString(p);
    } else {
        AI_fn_vReleaseVariableString(e);
    }
    *e = 0;
}

// The limit is inclusive: writes and inserts pass the count, so that index count appends, while
// reads pass count - 1, which is -1 for an empty array and refuses every index. A null array is
// refused too.
bool InRange(const AI_st_Array* a, int32_t i, int32_t limit, const char* what) {
    if (a && i >= 0 && i <= limit) return true;
    DBG_fn_vError("AI: array %s at %d is refused: the array holds %d elements\n", what, i, a ? a->m_lCount : 0);
    return false;
}

// Moves the data to a block of n elements; texts are handed to their new
// elements so that the pool names the elements where they are now.
void Reallocate(AI_st_Array* a, int32_t n) {
    const size_t size = a->m_uwElementSize;
    uint8_t* data = n ? static_cast<uint8_t*>(MEM_fn_pvAlloc(static_cast<uint32_t>(size * size_t(n)))) : nullptr;
    if (data) std::memset(data, 0, size * size_t(n));
    if (a->m_pucData && data) {
        if (IsText(a) && !AI_g_bDLLLoaded) {
            uint8_t* old = a->m_pucData;
            for (int32_t i = 0; i < a->m_lCount; ++i) {
                AI_Word* from = reinterpret_cast<AI_Word*>(old + size_t(i) * 4);
                const AI_Word text = *from;
                // Disowned first, the text can be adopted by its new element instead of being
                // copied.
                AI_fn_vDisownVariableString(from);
                // AssignText finds its element through m_pucData, so the array points at the new
                // block for this one call and back at the old one afterwards, which is still to be
                // freed.
                a->m_pucData = data;
                AssignText(a, i, text);
                a->m_pucData = old;
            }
        } else {
            std::memcpy(data, a->m_pucData, size * size_t(a->m_lCount));
        }
    }
    if (a->m_pucData) MEM_fn_vFree(a->m_pucData);
    a->m_pucData = data;
    a->m_lCapacity = n;
}

void StoreValue(AI_st_Array* a, int32_t i, AI_Word v) {
    if (IsText(a)) return AssignText(a, i, v);
    uint8_t* e = a->m_pucData + size_t(i) * a->m_uwElementSize;
    // Up to 4 bytes the word is the value itself; above that it is the address of the value, and a
    // word naming no pointer stores zeros.
    if (a->m_uwElementSize <= 4) {
        std::memcpy(e, &v, a->m_uwElementSize);
    } else if (const void* src = AI_fn_pWordPointer(v)) {
        std::memcpy(e, src, a->m_uwElementSize);
    } else {
        std::memset(e, 0, a->m_uwElementSize);
    }
}

// Makes room for one more element at the end (count + 1).
void Grow(AI_st_Array* a) {
    const int32_t count = a->m_lCount + 1;
    if (count > a->m_lCapacity) {
        const int32_t twice = a->m_lCapacity * 2;
        Reallocate(a, twice > count ? twice : count);
    }
    a->m_lCount = count;
    // A pop or a clear can leave old bytes behind the count; a text assigned over such a word
    // would meet a text the element no longer owns.
    std::memset(a->m_pucData + size_t(a->m_lCount - 1) * a->m_uwElementSize, 0, a->m_uwElementSize);
}

// Moves element from into element to (texts by assignment).
void MoveElement(AI_st_Array* a, int32_t to, int32_t from) {
    if (IsText(a) && !AI_g_bDLLLoaded) {
        AI_Word* f = TextElement(a, from);
        const AI_Word text = *f;
        AI_fn_vDisownVariableString(f);
        *f = 0;
        // The target's own text goes before the moved one arrives; the source was zeroed above, so
        // just one element holds the text at the end.
        AI_fn_vReleaseVariableString(TextElement(a, to));
        *TextElement(a, to) = 0;
        AssignText(a, to, text);
        return;
    }
    std::memmove(a->m_pucData + size_t(to) * a->m_uwElementSize, a->m_pucData + size_t(from) * a->m_uwElementSize,
                 a->m_uwElementSize);
}

}  // namespace

AI_st_HandleTable* AI_fn_pNewHandleTable() {
    auto* t = static_cast<AI_st_HandleTable*>(MEM_fn_pvAlloc(sizeof(AI_st_HandleTable)));
    std::memset(t, 0, sizeof(*t));
    // Zero would name slot 0 as free, so the empty list needs -1.
    t->m_lFreeHead = -1;
    t->m_lUsedCount = 0;
    return t;
}

void AI_fn_vFreeHandleTable() {
    if (!AI_g_pstHandleTable) return;
    // Must run while the table is still the global one, as releasing goes through it; the loop
    // after it deletes what this call kept.
    AI_fn_vReleaseHandlesForLevel(AI_g_pstHandleTable, 0);
    // Arrays of persistence 4 or more outlive level 0: they go with the table.
    for (int32_t s = 0; s < AI_g_pstHandleTable->m_lUsedCount; ++s)
        if (!IsFree(AI_g_pstHandleTable->m_aulSlots[s]))
            AI_fn_vDeleteArray(reinterpret_cast<AI_st_Array*>(AI_g_pstHandleTable->m_aulSlots[s]));
    MEM_fn_vFree(AI_g_pstHandleTable);
    AI_g_pstHandleTable = nullptr;
}

// Multiplying by 0x10001 puts the slot in both halves before masking: slot 3 gives 0x00030003, and
// the handle 0xC3A65A3F.
AI_Handle AI_fn_hHandleFromSlot(uint32_t s) { return (s * 0x10001u) ^ kHandleMasks; }

// Unmasking must give two equal halves, below the used count and naming a slot in use, else -1. A
// word of 0 unmasks to 0xC3A5 and 0x5A3C, which differ, so it names no array.
int32_t AI_fn_lSlotFromHandle(const AI_st_HandleTable* t, AI_Handle h) {
    if (!t) return -1;
    const uint32_t x = h ^ kHandleMasks;
    const uint32_t low = x & 0xFFFF, high = x >> 16;
    if (low != high || int32_t(low) >= t->m_lUsedCount || IsFree(t->m_aulSlots[low])) return -1;
    return int32_t(low);
}

AI_st_Array* AI_fn_pObjectFromHandle(AI_Handle h) {
    const int32_t s = AI_fn_lSlotFromHandle(AI_g_pstHandleTable, h);
    return s < 0 ? nullptr : reinterpret_cast<AI_st_Array*>(AI_g_pstHandleTable->m_aulSlots[s]);
}

AI_Handle AI_fn_hAllocObjectHandle(uint16_t size, int32_t capacity, uint8_t type, AI_Word descriptor, AI_Word value) {
    AI_st_HandleTable* t = AI_g_pstHandleTable;
    if (!t) return AI_k_NoHandle;
    int32_t s;
    if (t->m_lFreeHead >= 0) {
        s = t->m_lFreeHead;
        // The signed shift undoes the link's encoding: 15 gives slot 7, and all bits set gives -1,
        // the end of the list.
        t->m_lFreeHead = static_cast<int32_t>(static_cast<intptr_t>(t->m_aulSlots[s]) >> 1);
    } else if (t->m_lUsedCount < int32_t(AI_k_HandleSlots)) {
        // The used count is one past the highest slot handed out, free slots below it included,
        // not the number of live arrays.
        s = t->m_lUsedCount++;
    } else {
        DBG_fn_vError("AI: no array handle is left: all 5000 are in use\n");
        return AI_k_NoHandle;
    }
    t->m_aulSlots[s] = reinterpret_cast<uintptr_t>(AI_fn_pNewArray(size, capacity, type, descriptor, value));
    return AI_fn_hHandleFromSlot(uint32_t(s));
}

bool AI_fn_bReleaseHandle(AI_Handle h) {
    AI_st_HandleTable* t = AI_g_pstHandleTable;
    const int32_t s = AI_fn_lSlotFromHandle(t, h);
    if (s < 0) return false;
    AI_fn_vDeleteArray(reinterpret_cast<AI_st_Array*>(t->m_aulSlots[s]));
    // Releasing the top slot lowers the used count instead of listing the slot, so listed slots
    // stay below the count.
    if (s == t->m_lUsedCount - 1) {
        --t->m_lUsedCount;
        t->m_aulSlots[s] = 0;
    } else {
        // The old head is stored as head * 2 + 1, odd so that IsFree sees it: head 7 becomes 15,
        // head -1 stays -1.
        t->m_aulSlots[s] = static_cast<uintptr_t>(static_cast<intptr_t>(t->m_lFreeHead) * 2 + 1);
        t->m_lFreeHead = s;
    }
    return true;
}

// Releases arrays whose persistence plus the level is below 4: level 0 takes persistence 0 to 3,
// level 3 only persistence 0.
void AI_fn_vReleaseHandlesForLevel(AI_st_HandleTable* t, uint32_t ulLevel) {
    if (!t) return;
    AI_st_HandleTable* const saved = AI_g_pstHandleTable;
    // AI_fn_bReleaseHandle works on the global table, so the given one stands in for it during the
    // loop.
    AI_g_pstHandleTable = t;
    // Going from the top down lets releases at the end shrink the used count rather than lengthen
    // the free list.
    for (int32_t s = t->m_lUsedCount - 1; s >= 0; --s) {
        if (s >= t->m_lUsedCount || IsFree(t->m_aulSlots[s])) continue;
        const auto* a = reinterpret_cast<const AI_st_Array*>(t->m_aulSlots[s]);
        if (uint32_t(a->m_ucPersistence) + ulLevel < 4) AI_fn_bReleaseHandle(AI_fn_hHandleFromSlot(uint32_t(s)));
    }
    AI_g_pstHandleTable = saved;
}

void AI_fn_vRelocateHandleTable(AI_st_HandleTable* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    for (int32_t s = 0; s < t->m_lUsedCount; ++s) {
        if (IsFree(t->m_aulSlots[s])) continue;
        auto* a = reinterpret_cast<AI_st_Array*>(t->m_aulSlots[s]);
        MEM_fn_vRelocate(a);
        // The slot stores the address as an integer, so the relocated pointer has to be written
        // back.
        t->m_aulSlots[s] = reinterpret_cast<uintptr_t>(a);
        if (MEM_fn_bShouldFollow(a)) AI_fn_vRelocateArray(a);
    }
}

void AI_fn_vRelocateArray(AI_st_Array* a) {
    // Reference and text elements, and a record's descriptor, are pointer
    // words: the pointer-word table follows their targets.
    if (!a || !MEM_fn_bBeginRelocation(a)) return;
    MEM_fn_vRelocate(a->m_pucData);
}

// The array starts with count 0 whatever the capacity. A record array counts itself in the first
// 16 bits of its type descriptor, and AI_fn_vDeleteArray takes that count back.
AI_st_Array* AI_fn_pNewArray(uint16_t size, int32_t capacity, uint8_t type, AI_Word descriptor, AI_Word value) {
    auto* a = static_cast<AI_st_Array*>(MEM_fn_pvAlloc(sizeof(AI_st_Array)));
    std::memset(a, 0, sizeof(*a));
    // Texts are pointer words.
    a->m_uwElementSize = (type == AI_k_ArrayText || type == AI_k_ArrayWideText || size == 0) ? 4 : size;
    a->m_ucType = type;
    a->m_ulDescriptor = (type == 0xFE || type == 0xFF) ? value : descriptor;
    if (type == AI_k_ArrayRecord)
        if (auto* count = AI_fn_pWordAs<uint16_t>(descriptor)) ++*count;
    if (capacity > 0) Reallocate(a, capacity);
    return a;
}

void AI_fn_vDeleteArray(AI_st_Array* a) {
    if (!a) return;
    // Texts are released through their elements, so this comes before the data block is freed.
    AI_fn_vArrayClear(a);
    if (a->m_ucType == AI_k_ArrayRecord)
        if (auto* count = AI_fn_pWordAs<uint16_t>(a->m_ulDescriptor); count && *count) --*count;
    if (a->m_pucData) MEM_fn_vFree(a->m_pucData);
    MEM_fn_vFree(a);
}

// The data block and its capacity are kept for reuse.
void AI_fn_vArrayClear(AI_st_Array* a) {
    if (!a) return;
    if (IsText(a))
        for (int32_t i = 0; i < a->m_lCount; ++i) ReleaseText(a, i);
    a->m_lCount = 0;
}

// Sets the capacity exactly, and can shrink it: a request below the count is raised to the count,
// so 0 trims the spare room.
void AI_fn_vArrayReserve(AI_st_Array* a, int32_t n) {
    if (!a) return;
    if (n < a->m_lCount) n = a->m_lCount;
    if (n != a->m_lCapacity) Reallocate(a, n);
}

void AI_fn_vArraySetAt(AI_st_Array* a, int32_t i, AI_Word v) {
    if (!InRange(a, i, a ? a->m_lCount : 0, "write")) return;
    if (i == a->m_lCount) Grow(a);
    StoreValue(a, i, v);
}

// Elements of 1 and 2 bytes come back sign-extended: a byte 0xFF reads as 0xFFFFFFFF. For sizes
// other than 1, 2 and 4 the answer is the element's address, good only until the block is
// reallocated.
AI_Word AI_fn_ulArrayGetAt(AI_st_Array* a, int32_t i) {
    if (!InRange(a, i, a ? a->m_lCount - 1 : -1, "read")) return 0;
    const uint8_t* e = a->m_pucData + size_t(i) * a->m_uwElementSize;
    switch (a->m_uwElementSize) {
        case 1: return static_cast<AI_Word>(int32_t(int8_t(e[0])));
        case 2: {
            int16_t v;
            std::memcpy(&v, e, 2);
            return static_cast<AI_Word>(int32_t(v));
        }
        case 4: {
            AI_Word v;
            std::memcpy(&v, e, 4);
            return v;
        }
        default: return AI_fn_ulPointerWord(e);
    }
}

AI_Word AI_fn_ulArrayPop(AI_st_Array* a) {
    if (!a || a->m_lCount == 0) {
        DBG_fn_vError("AI: a pop from an empty array is refused\n");
        return 0;
    }
    // Read before the count drops, or the range check would refuse the index.
    const AI_Word v = AI_fn_ulArrayGetAt(a, a->m_lCount - 1);
    // The last element's text goes with it (the value is handed out first).
    if (IsText(a) && !AI_g_bDLLLoaded) AI_fn_vDisownVariableString(TextElement(a, a->m_lCount - 1));
    --a->m_lCount;
    return v;
}

void AI_fn_vArrayInsertAt(AI_st_Array* a, int32_t i, AI_Word v) {
    if (!InRange(a, i, a ? a->m_lCount : 0, "insert")) return;
    Grow(a);
    // Runs from the end down so that no element is overwritten before it has moved: inserting at 1
    // in a, b, c moves c to 3, then b to 2.
    for (int32_t k = a->m_lCount - 1; k > i; --k) MoveElement(a, k, k - 1);
    StoreValue(a, i, v);
}

// Removing index 1 of a, b, c, d gives a, c, d when the order is kept, and a, d, c otherwise, with
// a single move.
void AI_fn_vArrayRemoveAt(AI_st_Array* a, int32_t i, bool bKeepOrder) {
    if (!InRange(a, i, a ? a->m_lCount - 1 : -1, "remove")) return;
    if (IsText(a)) ReleaseText(a, i);
    const int32_t last = a->m_lCount - 1;
    if (bKeepOrder) {
        for (int32_t k = i; k < last; ++k) MoveElement(a, k, k + 1);
    } else if (i != last) {
        MoveElement(a, i, last);
    }
    // With the AI module loaded a move copies the word and leaves it in the last element as well;
    // this drops that second copy.
    if (IsText(a)) *TextElement(a, last) = 0;
    --a->m_lCount;
}

int32_t AI_fn_lArrayFindNext(const AI_st_Array* a, int32_t start, AI_Word v) {
    if (!a) return -1;
    // The search begins after start, so passing the previous result finds the next match; a
    // negative start begins at 0, and one at or past the count finds nothing.
    for (int32_t i = start < 0 ? 0 : start >= a->m_lCount ? a->m_lCount : start + 1; i < a->m_lCount; ++i) {
        const uint8_t* e = a->m_pucData + size_t(i) * a->m_uwElementSize;
        AI_Word w = 0;
        std::memcpy(&w, e, a->m_uwElementSize < 4 ? a->m_uwElementSize : 4);
        if (a->m_ucType == AI_k_ArrayText) {
            const char* x = AI_fn_pWordAs<const char>(w);
            const char* y = AI_fn_pWordAs<const char>(v);
            if (x && y && std::strcmp(x, y) == 0) return i;
        } else if (a->m_ucType == AI_k_ArrayWideText) {
            const char16_t* x = AI_fn_pWordAs<const char16_t>(w);
            const char16_t* y = AI_fn_pWordAs<const char16_t>(v);
            while (x && y && *x && *x == *y) ++x, ++y;
            // The loop stops at the first difference or at the end of the texts, so equal
            // characters here mean both ended together. A null text matches nothing.
            if (x && y && *x == *y) return i;
        } else if (a->m_uwElementSize == 1) {
            if (uint8_t(w) == uint8_t(v)) return i;
        } else if (a->m_uwElementSize == 2) {
            if (uint16_t(w) == uint16_t(v)) return i;
        } else if (a->m_uwElementSize > 4) {
            // A larger value is its address: the bytes there are compared.
            const void* y = AI_fn_pWordPointer(v);
            if (y && std::memcmp(e, y, a->m_uwElementSize) == 0) return i;
        } else if (w == v) {
            return i;
        }
    }
    return -1;
}

// The address points into the data block, so a later reallocation makes it stale.
uint8_t* AI_fn_pArrayElement(AI_st_Array* a, int32_t i) {
    if (!InRange(a, i, a ? a->m_lCount - 1 : -1, "element")) return nullptr;
    return a->m_pucData + size_t(i) * a->m_uwElementSize;
}
