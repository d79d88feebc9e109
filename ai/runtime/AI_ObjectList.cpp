/*
 * Collects game objects that run a given AI model into lists, addressed by index in one table.
 * Lists for a single frame take records from index 0 upwards and store their entries one after
 * another in a shared pool. Lists that are kept take records from the top downwards and own a heap
 * copy of their entries. m_uwPersistentMark is the highest record a frame list may take, which
 * keeps the two ends apart. AI_fn_vEndFrameLists must run between frames to give the frame records
 * and the pool back.
 */
#include "ai/runtime/detail/AI_ObjectList.h"

#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"

AI_st_ListTable* AI_g_pstListTable = nullptr;
BAS_st_Array<OBJ_cl_GameObject*> AI_g_stObjectList;

namespace {

constexpr uint32_t kIdentityAIInstance = 0x1000;
// The world's tables of objects that run AI: those it runs itself, then those
// driven by AI.
constexpr uint32_t kWorldAITables[] = {7, 8};

// Frees a kept list's block before wiping the record. The record must hold either zeros or a valid
// list, since its flags and pointer are read first.
void ClearRecord(AI_st_ObjectList* l) {
    if ((l->m_ucFlags & AI_k_ListOwnStorage) && l->m_ppstStorage) MEM_fn_vFree(l->m_ppstStorage);
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
}

// The owner doubles as the in-use mark, so a list without an owner counts as free.
bool InUse(const AI_st_ObjectList& l) { return l.m_pstOwner != nullptr; }

// A kept list that is empty has no block and falls through to the pool, which does no harm because
// its count is 0.
OBJ_cl_GameObject** Entries(AI_st_ListTable* t, AI_st_ObjectList* l) {
    return l->m_ppstStorage ? l->m_ppstStorage : &t->m_apstPool[l->m_uwStart];
}

struct FillState {
    AI_st_ListTable* table;
    AI_st_ObjectList* list;
    uint32_t key;
    uint32_t mask;
    bool cut;
};

// Called for each object of the world's tables; it appends those with an AI instance that has a
// slot for the wanted model. A mask of 0 accepts all identities, otherwise one shared bit is
// enough. Pointers with the lowest bit set are passed over.
void Offer(OBJ_cl_GameObject* o, void* argument) {
    auto* s = static_cast<FillState*>(argument);
    if (!o || (reinterpret_cast<uintptr_t>(o) & 1) || !(o->m_ulIdentity & kIdentityAIInstance)) return;
    if (s->mask && !(o->m_ulIdentity & s->mask)) return;
    const AI_st_Instance* a = o->m_pstAIInstance;
    if (!a || AI_fn_ucFindModelSlot(a, s->key) == AI_k_NoSlot) return;
    // Computed in 32 bits so that the sum cannot wrap before the pool limit is tested.
    const uint32_t at = static_cast<uint32_t>(s->list->m_uwStart) + s->list->m_uwCount;
    if (at >= AI_k_ListPoolWords) {
        s->cut = true;
        return;
    }
    s->table->m_apstPool[at] = o;
    ++s->list->m_uwCount;
}

}  // namespace

AI_st_ListTable* AI_fn_pNewListTable() {
    auto* t = static_cast<AI_st_ListTable*>(MEM_fn_pvAlloc(sizeof(AI_st_ListTable)));
    // Zeroing comes first because the reset clears the records, and that would otherwise free
    // through garbage pointers.
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    AI_fn_vResetListTable(t);
    return t;
}

void AI_fn_vResetListTable(AI_st_ListTable* t) {
    if (!t) return;
    for (AI_st_ObjectList& l : t->m_astLists) ClearRecord(&l);
    std::memset(t->m_apstPool, 0, sizeof(t->m_apstPool));
    t->m_ulUsedWords = 0;
    t->m_uwFrameLists = 0;
    // With no kept list, every record is open to frame lists.
    t->m_uwPersistentMark = AI_k_ListCount - 1;
}

void AI_fn_vFreeListTable() {
    if (!AI_g_pstListTable) return;
    for (AI_st_ObjectList& l : AI_g_pstListTable->m_astLists) ClearRecord(&l);
    MEM_fn_vFree(AI_g_pstListTable);
    AI_g_pstListTable = nullptr;
}

void AI_fn_vRelocateListTable(AI_st_ListTable* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    for (OBJ_cl_GameObject*& o : t->m_apstPool) MEM_fn_vRelocate(o);
    for (AI_st_ObjectList& l : t->m_astLists) {
        if (!InUse(l)) continue;
        MEM_fn_vRelocate(l.m_pstOwner);
        MEM_fn_vRelocate(l.m_ppstStorage);
        if (l.m_ppstStorage && MEM_fn_bShouldFollow(l.m_ppstStorage))
            for (uint32_t i = 0; i < l.m_uwCount; ++i) MEM_fn_vRelocate(l.m_ppstStorage[i]);
    }
}

void AI_fn_vEndFrameLists(AI_st_ListTable* t) {
    if (!t) return;
    // A frame list whose record were kept would name pool words that the
    // next frame's lists overwrite.
    const uint32_t n = t->m_uwFrameLists < AI_k_ListCount ? t->m_uwFrameLists : AI_k_ListCount;
    // The mark bounds the loop, so kept lists survive the end of the frame.
    for (uint32_t i = 0; i < n && i <= t->m_uwPersistentMark; ++i) ClearRecord(&t->m_astLists[i]);
    t->m_uwFrameLists = 0;
    t->m_ulUsedWords = 0;
}

// Returns the new list's index, or AI_k_NoList when the records run out. The index is valid for
// this frame only, unless the list is copied with AI_fn_uwKeepObjectList.
uint16_t AI_fn_uwNewFrameList(OBJ_cl_GameObject* owner, uint32_t key, uint32_t mask) {
    AI_st_ListTable* t = AI_g_pstListTable;
    if (!t || !owner || t->m_uwFrameLists >= AI_k_ListCount || t->m_uwFrameLists > t->m_uwPersistentMark) {
        if (t && owner) DBG_fn_vError("AI: no frame list is left for this frame\n");
        return AI_k_NoList;
    }
    const uint16_t index = t->m_uwFrameLists++;
    AI_st_ObjectList* l = &t->m_astLists[index];
    ClearRecord(l);
    l->m_pstOwner = owner;
    AI_fn_vFillObjectList(t, l, key, mask);
    return index;
}

void AI_fn_vFillObjectList(AI_st_ListTable* t, AI_st_ObjectList* l, uint32_t key, uint32_t mask) {
    if (!t || !l) return;
    FillState s{t, l, key, mask, false};
    // The list starts where the last one ended. With 5 words used and 3 matching objects it takes
    // words 5 to 7, and the used count becomes 8. That count moves only after the fill, so fills
    // must not overlap.
    const uint32_t used = t->m_ulUsedWords < AI_k_ListPoolWords ? t->m_ulUsedWords : AI_k_ListPoolWords;
    l->m_uwStart = static_cast<uint16_t>(used);
    l->m_uwCount = 0;
    for (uint32_t table : kWorldAITables) AI_g_stObjectServices.m_pfnForEachObjectInTable(table, &Offer, &s);
    if (s.cut)
        DBG_fn_vError("AI: an object list is cut at %u objects: the pool's %u words are used up\n", l->m_uwCount,
                      AI_k_ListPoolWords);
    l->m_uwCursor = l->m_uwStart;
    t->m_ulUsedWords = used + l->m_uwCount;
}

AI_st_ObjectList* AI_fn_pstGetObjectList(uint16_t uwList) {
    AI_st_ListTable* t = AI_g_pstListTable;
    if (!t || uwList >= AI_k_ListCount || !InUse(t->m_astLists[uwList])) return nullptr;
    return &t->m_astLists[uwList];
}

OBJ_cl_GameObject** AI_fn_ppstObjectListEntries(AI_st_ObjectList* l) {
    return AI_g_pstListTable && l ? Entries(AI_g_pstListTable, l) : nullptr;
}

// Copies a list into a free record at the top end and leaves the source as it is. The clearing
// sets start and cursor to 0, so the copy begins at its first entry wherever the source's cursor
// stood.
uint16_t AI_fn_uwKeepObjectList(uint16_t uwList, OBJ_cl_GameObject* owner) {
    AI_st_ListTable* t = AI_g_pstListTable;
    AI_st_ObjectList* from = AI_fn_pstGetObjectList(uwList);
    if (!t || !from || !owner) return AI_k_NoList;
    // Record 0 stays a frame list's: the mark below a kept list cannot pass it.
    uint16_t at = AI_k_NoList;
    for (uint16_t i = AI_k_ListCount - 1; i >= 1 && i >= t->m_uwFrameLists; --i)
        if (!InUse(t->m_astLists[i])) {
            at = i;
            break;
        }
    if (at == AI_k_NoList) {
        DBG_fn_vError("AI: no list record is left to keep a list\n");
        return AI_k_NoList;
    }
    OBJ_cl_GameObject** block = nullptr;
    if (from->m_uwCount) {
        block = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject*) * from->m_uwCount));
        if (!block) return AI_k_NoList;
        std::memcpy(static_cast<void*>(block), Entries(t, from), sizeof(OBJ_cl_GameObject*) * from->m_uwCount);
    }
    AI_st_ObjectList* l = &t->m_astLists[at];
    ClearRecord(l);
    l->m_pstOwner = owner;
    l->m_ppstStorage = block;
    l->m_uwCount = from->m_uwCount;
    l->m_ucFlags = AI_k_ListOwnStorage;
    // A free record above the mark, left by an earlier kept list, is reused without moving it.
    if (at <= t->m_uwPersistentMark) t->m_uwPersistentMark = static_cast<uint16_t>(at - 1);
    return at;
}

void AI_fn_vFreeObjectList(uint16_t uwList) {
    AI_st_ListTable* t = AI_g_pstListTable;
    if (!t || uwList >= AI_k_ListCount) return;
    ClearRecord(&t->m_astLists[uwList]);
    // The frame count shrinks only over free records at its end. With lists 0, 1 and 2, freeing 1
    // leaves the count at 3, and freeing 2 then brings it to 1. Pool words are not returned before
    // the frame ends.
    if (uwList < t->m_uwFrameLists && uwList <= t->m_uwPersistentMark) {
        while (t->m_uwFrameLists > 0 && !InUse(t->m_astLists[t->m_uwFrameLists - 1])) --t->m_uwFrameLists;
    } else if (uwList > t->m_uwPersistentMark) {
        // The mark climbs over free records until it meets a kept list that is still in use.
        while (t->m_uwPersistentMark + 1u < AI_k_ListCount && !InUse(t->m_astLists[t->m_uwPersistentMark + 1]))
            ++t->m_uwPersistentMark;
    }
}

// Must run while the objects still point to the instance, since owners and entries are matched
// through m_pstAIInstance. Lists owned by its object are freed, and the others lose its entries.
void AI_fn_vForgetInstanceInLists(const AI_st_Instance* a) {
    AI_st_ListTable* t = AI_g_pstListTable;
    if (!t || !a) return;
    for (uint32_t i = 0; i < AI_k_ListCount; ++i) {
        AI_st_ObjectList* l = &t->m_astLists[i];
        if (!InUse(*l)) continue;
        if (l->m_pstOwner->m_pstAIInstance == a) {
            AI_fn_vFreeObjectList(static_cast<uint16_t>(i));
            continue;
        }
        OBJ_cl_GameObject** e = Entries(t, l);
        const uint32_t cursor = static_cast<uint32_t>(l->m_uwCursor) - l->m_uwStart;
        uint32_t kept = 0, keptBeforeCursor = 0;
        // Moves the remaining entries down in place. With start 10, cursor 12 and entries A B C D,
        // removing A leaves one entry before the cursor, which becomes 11 and still names C. If
        // the cursor's own entry goes, it names the next one kept.
        for (uint32_t k = 0; k < l->m_uwCount; ++k) {
            if (e[k] && e[k]->m_pstAIInstance == a) continue;
            if (k < cursor) ++keptBeforeCursor;
            e[kept++] = e[k];
        }
        // The cursor stays on the entry it was on.
        l->m_uwCount = static_cast<uint16_t>(kept);
        l->m_uwCursor = static_cast<uint16_t>(l->m_uwStart + keptBeforeCursor);
    }
}

void AI_fn_vAppendObject(BAS_st_Array<OBJ_cl_GameObject*>* list, OBJ_cl_GameObject* const* object) {
    BAS_fn_ulPushValue(list, object);
}

// This overload frees the growable array AI_g_stObjectList and does not touch the list table.
void AI_fn_vFreeObjectList() { BAS_fn_vFreeArray(&AI_g_stObjectList); }
