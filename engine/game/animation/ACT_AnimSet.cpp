/*
 * Loads, looks up, releases and relocates animation sets and the lists that map action ids to
 * them. A list requests its sets and an active set requests its animations, each request passing
 * the address of the slot that is to receive the result. A callback then adds up the set's playing
 * time from its chain of entries. Lists and sets carry a reference count, and freeing one passes
 * the release down to what it holds.
 */
#include "engine/game/animation/detail/ACT_AnimSet.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_Record.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t kNoAnimKey = 0xFFFFFFFFu;

// The loaded worlds' mask; every bit when nobody provides it.
bool setMaskIsActive(const uint32_t (&mask)[8]) {
    // A set is active when some bit is on in the same word of both masks. A set whose eight words
    // are all zero is never active, even when the world mask is null.
    const uint32_t* world = ACT_g_stServices.m_pfnWorldContentMask();
    for (uint32_t i = 0; i < 8; ++i)
        if (mask[i] & (world ? world[i] : 0xFFFFFFFFu)) return true;
    return false;
}

}  // namespace

// ---- Lists -------------------------------------------------------------------------------------

void* ACT_fn_pLoadAnimSetList(int32_t lEntry, const LOA_st_LoadContext&) {
    ACT_st_RecordCopy copy;
    // Once this succeeds the record copy belongs to this function, and each later exit has to free
    // it.
    if (!ACT_fn_bCopyRecord(lEntry, ACT_k_AnimSetListType, "Animation-set list", &copy)) return nullptr;
    ByteReader body(copy.Body(), copy.BodySize());
    const uint8_t count = body.u8();
    const uint8_t defaultSlot = body.u8();
    const uint16_t first = body.u16();
    // The loop below takes one key for each slot, so fewer keys than slots is refused. Spare keys
    // are accepted.
    if (!body.ok() || copy.ulKeyCount < count) {
        DBG_fn_vError("Animation-set list: %s; it is not loaded\n",
                      body.ok() ? "fewer keys than slots" : "the body is cut short");
        ACT_fn_vFreeRecordCopy(&copy);
        return nullptr;
    }
    const uint32_t bytes = sizeof(ACT_st_AnimSetList) + count * sizeof(ACT_st_AnimSet*);
    auto* list = static_cast<ACT_st_AnimSetList*>(MEM_fn_pvAlloc(bytes));
    // Zeroing leaves the reference count at 0 and the slots null, so a slot without a key reads as
    // empty.
    std::memset(list, 0, bytes);
    list->m_uwFirstAction = first;
    list->m_ucCount = count;
    list->m_ucDefaultSlot = defaultSlot;
    for (uint32_t i = 0; i < count; ++i) {
        // A key is taken even for an empty slot, which keeps key i paired with slot i.
        const uint32_t key = copy.TakeKey();
        if (key != kNoAnimKey)
            LOA_fn_bRequestLoadAs(key, ACT_k_AnimSetType, LOA_k_AddReference, reinterpret_cast<uintptr_t>(list),
                                  reinterpret_cast<void**>(&list->Sets()[i]));
    }
    ACT_fn_vCopyRead(copy, body.offset());
    ACT_fn_vFreeRecordCopy(&copy);
    return list;
}

// The slot is the distance from the list's first action. With first action 100 and five slots, id
// 103 gives slot 3, while id 105 gives slot 5 and returns null.
ACT_st_AnimSet* ACT_fn_pFindSetInList(const ACT_st_AnimSetList* pstList, uint16_t uwActionId) {
    if (!pstList || uwActionId < pstList->m_uwFirstAction) return nullptr;
    const uint32_t slot = uint32_t{uwActionId} - pstList->m_uwFirstAction;
    return slot < 255 && slot < pstList->m_ucCount ? pstList->Sets()[slot] : nullptr;
}

// A count above 1 is only lowered. At 1 or 0 the list is freed, so a list that nobody took a
// reference on goes at its first release.
void ACT_fn_vReleaseAnimSetList(ACT_st_AnimSetList* pstList) {
    if (!pstList) return;
    if (pstList->m_uwReferenceCount > 0 && --pstList->m_uwReferenceCount != 0) return;
    for (uint32_t i = 0; i < pstList->m_ucCount; ++i)
        if (pstList->Sets()[i]) ACT_fn_vReleaseAnimSet(pstList->Sets()[i]);
    ACT_fn_vForgetLoadedRecord(pstList);
    MEM_fn_vFree(pstList);
}

void ACT_fn_vRelocateAnimSetList(ACT_st_AnimSetList* pstList) {
    if (!pstList || !MEM_fn_bBeginRelocation(pstList)) return;
    for (uint32_t i = 0; i < pstList->m_ucCount; ++i) {
        // The pointer is corrected in place before it is followed, because the set is read through
        // it.
        ACT_st_AnimSet*& set = pstList->Sets()[i];
        MEM_fn_vRelocate(set);
        if (MEM_fn_bShouldFollow(set)) ACT_fn_vRelocateAnimSet(set);
    }
}

// ---- Sets --------------------------------------------------------------------------------------

void* ACT_fn_pLoadAnimSet(int32_t lEntry, const LOA_st_LoadContext&) {
    ACT_st_RecordCopy copy;
    if (!ACT_fn_bCopyRecord(lEntry, ACT_k_AnimSetType, "Animation set", &copy)) return nullptr;
    ByteReader body(copy.Body(), copy.BodySize());
    const uint8_t count = body.u8();
    const uint8_t setByte = body.u8();
    // Two bytes read and six skipped make up the 8 header bytes that the mask size below
    // subtracts.
    body.skip(6);
    // The mask block lies between the header and the entries.
    const int64_t maskBytes = int64_t{copy.BodySize()} - 8 - 4 * int64_t{count};
    // The header test comes first, since the count means nothing without it. A body of 44 bytes
    // with 3 entries leaves 44 - 8 - 12 = 24 mask bytes, or six words. A body of 12 gives -8,
    // which the signed type keeps visible as negative.
    const char* damage = !body.ok()               ? "the header is cut short"
                         : copy.ulKeyCount < count ? "fewer keys than entries"
                         : maskBytes < 0           ? "the entries do not fit the body"
                         : maskBytes % 4 != 0      ? "a content mask that is not whole words"
                                                   : nullptr;
    if (damage) {
        DBG_fn_vError("Animation set: %s; it is not loaded\n", damage);
        ACT_fn_vFreeRecordCopy(&copy);
        return nullptr;
    }
    const uint32_t bytes = sizeof(ACT_st_AnimSet) + count * sizeof(ACT_st_AnimSetEntry);
    auto* set = static_cast<ACT_st_AnimSet*>(MEM_fn_pvAlloc(bytes));
    std::memset(set, 0, bytes);
    set->m_ucCount = count;
    set->m_ucSetByte = setByte;
    // Words the record does not supply stay all ones, so a set without a mask block matches any
    // world that has a bit set.
    for (uint32_t& word : set->m_aulMask) word = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) set->Entries()[i].m_ucNext = ACT_k_EndOfChain;

    // The first 32 bytes fill the mask; the rest are skipped.
    for (uint32_t i = 0; i < static_cast<uint32_t>(maskBytes) / 4; ++i) {
        const uint32_t word = body.u32();
        if (i < 8) set->m_aulMask[i] = word;
    }
    const bool active = setMaskIsActive(set->m_aulMask);
    // An inactive set still gets its entries and keys below, but no animation is requested and its
    // duration stays 0. The callback is set up with the number of requests before the first of
    // them is made.
    if (active) {
        set->m_ucFlags |= ACT_k_SetRequested;
        if (count > 0) LOA_fn_vSetGroupCallback(count, ACT_fn_vOnAnimSetLoaded, reinterpret_cast<uintptr_t>(set), 0, 0, 0);
    }
    for (uint32_t i = 0; i < count; ++i) {
        ACT_st_AnimSetEntry& entry = set->Entries()[i];
        entry.m_ulAnimationKey = copy.TakeKey();
        entry.m_ucRepeat = body.u8();
        entry.m_ucRate = body.u8();
        entry.m_ucNext = body.u8();
        body.skip(1);
        if (active)
            LOA_fn_bRequestLoadAs(entry.m_ulAnimationKey, ACT_k_AnimationType, LOA_k_AddReference,
                                  static_cast<uintptr_t>(lEntry), reinterpret_cast<void**>(&entry.m_pstAnimation));
    }
    ACT_fn_vCopyRead(copy, body.offset());
    ACT_fn_vFreeRecordCopy(&copy);
    return set;
}

// Follows the chain from entry 0 and adds repeat times length. Two entries with repeat 2, length
// 30 and repeat 1, length 45 give 60 + 45 = 105.
void ACT_fn_vComputeSetDuration(ACT_st_AnimSet* pstSet) {
    pstSet->m_uwDuration = 0;
    if (pstSet->m_ucCount == 0) return;
    bool visited[256] = {};
    uint16_t duration = 0;
    // A next at or beyond the count is outside the format: it ends the chain.
    for (uint32_t i = 0; i < pstSet->m_ucCount; i = pstSet->Entries()[i].m_ucNext) {
        const ACT_st_AnimSetEntry& entry = pstSet->Entries()[i];
        // Coming back to a visited entry means the chain loops, and a repeat of 0 also counts as
        // endless, so the sum so far is dropped.
        if (visited[i] || entry.m_ucRepeat == 0) {
            pstSet->m_uwDuration = ACT_k_EndlessDuration;
            return;
        }
        visited[i] = true;
        // An entry whose animation is absent adds nothing, but the chain goes on through it.
        if (entry.m_pstAnimation)
            duration = static_cast<uint16_t>(duration + entry.m_ucRepeat * entry.m_pstAnimation->m_uwLength);
    }
    pstSet->m_uwDuration = duration;
}

// The set's address travels as an integer from ACT_fn_pLoadAnimSet. The other three arguments were
// registered as 0 and are ignored.
void ACT_fn_vOnAnimSetLoaded(uintptr_t ulSet, uintptr_t, uintptr_t, uintptr_t) {
    ACT_fn_vComputeSetDuration(reinterpret_cast<ACT_st_AnimSet*>(ulSet));
}

// Follows the same counting rule as ACT_fn_vReleaseAnimSetList. The entries lie inside the set's
// block, so their animations are released before the block is freed.
void ACT_fn_vReleaseAnimSet(ACT_st_AnimSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwReferenceCount > 0 && --pstSet->m_uwReferenceCount != 0) return;
    ACT_fn_vForgetLoadedRecord(pstSet);
    for (uint32_t i = 0; i < pstSet->m_ucCount; ++i)
        if (pstSet->Entries()[i].m_pstAnimation) ACT_fn_vReleaseAnimation(pstSet->Entries()[i].m_pstAnimation);
    MEM_fn_vFree(pstSet);
}

void ACT_fn_vRelocateAnimSet(ACT_st_AnimSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    for (uint32_t i = 0; i < pstSet->m_ucCount; ++i) {
        ACT_st_Animation*& animation = pstSet->Entries()[i].m_pstAnimation;
        MEM_fn_vRelocate(animation);
        if (MEM_fn_bShouldFollow(animation)) ACT_fn_vRelocateAnimation(animation);
    }
}

// The types are registered together because loading a list leads to set loads, and these lead to
// animation loads.
void ACT_fn_vRegisterLoaders() {
    LOA_fn_lRegisterLoader(ACT_k_AnimSetType, ACT_fn_pLoadAnimSet);
    LOA_fn_lRegisterLoader(ACT_k_AnimSetListType, ACT_fn_pLoadAnimSetList);
    LOA_fn_lRegisterLoader(ACT_k_ActionBankType, ACT_fn_pLoadActionBank);
    LOA_fn_lRegisterLoader(ACT_k_AnimationType, ACT_fn_pLoadAnimation);
}
