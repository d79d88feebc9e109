/*
 * Keeps a list of game objects, each with a bit mask, and holds in memory those whose mask shares
 * a bit with the world mask. Building the list from its record requests the matching elements;
 * later updates request elements that have come to match and release loaded ones that no longer
 * do. Requests finish through a callback, and the two share the list's count of loads in flight
 * and its released mark. Those two decide when the block may be freed: at once if nothing is in
 * flight, else when the last load comes in.
 */
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"

#include <cstddef>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_Services.h"


namespace {

constexpr uint32_t k_MaskBytes = OBJ_k_MaskWords * 4;

// Without a world mask each word counts as all ones, so an element with any bit set overlaps. An
// element whose mask is all zero overlaps nothing in either case.
bool Overlaps(const uint32_t* mask) {
    const uint32_t* world = OBJ_g_stWorldServices.m_pfnWorldMask();
    for (uint32_t j = 0; j < OBJ_k_MaskWords; ++j)
        if (mask[j] & (world ? world[j] : 0xFFFFFFFFu)) return true;
    return false;
}

// One bit per element, so element 37 is bit 5 of word 1. The bit stays set while a load is on its
// way, which keeps updates from requesting the element a second time.
bool Requested(const OBJ_st_MaskedObjectList* l, uint32_t i) { return (l->aulRequested[i / 32] >> (i % 32)) & 1u; }
void SetRequested(OBJ_st_MaskedObjectList* l, uint32_t i, bool on) {
    if (on) l->aulRequested[i / 32] |= 1u << (i % 32);
    else l->aulRequested[i / 32] &= ~(1u << (i % 32));
}

void FreeList(OBJ_st_MaskedObjectList* l) {
    for (uint32_t i = 0; i < l->uwCount; ++i)
        if (OBJ_cl_GameObject* o = l->apoObjects[i]) {
            // The slot is emptied before the release, so the list no longer points at the object
            // while it is being torn down.
            l->apoObjects[i] = nullptr;
            OBJ_fn_vReleaseGameObject(o, 1);
        }
    MEM_fn_vFree(l);
}

// The list and the element index come back as the plain integers that Request handed to the
// loader.
void OnElementDone(uintptr_t ulList, uintptr_t ulIndex, uintptr_t, uintptr_t) {
    auto* l = reinterpret_cast<OBJ_st_MaskedObjectList*>(ulList);
    if (l->uwInFlight) --l->uwInFlight;
    if (!l->ucReleased) return;
    // Released while the object was on its way: it goes at once.
    const uint32_t i = static_cast<uint32_t>(ulIndex);
    if (OBJ_cl_GameObject* o = l->apoObjects[i]) {
        l->apoObjects[i] = nullptr;
        OBJ_fn_vReleaseGameObject(o, 1);
    }
    // The last load to arrive frees the list. Nothing may touch l after this call.
    if (l->uwInFlight == 0) FreeList(l);
}

// Only game-object records go into the slots: the list releases each one as
// a game object.
void Request(OBJ_st_MaskedObjectList* l, uint32_t i) {
    // Set even for a key that is refused below: its slot stays empty, so no update clears the bit
    // and the error is not repeated at each update.
    SetRequested(l, i, true);
    if (BIG_fn_uwGetEntryType(l->aulKeys[i]) != OBJ_k_GameObjectType) {
        DBG_fn_vError("Masked object list: key %08X is no game object\n", l->aulKeys[i]);
        return;
    }
    // Counted before the request goes out, so that a completion during the call would already find
    // its load in the count.
    ++l->uwInFlight;
    LOA_fn_vSetGroupCallback(1, &OnElementDone, reinterpret_cast<uintptr_t>(l), i, 0, 0);
    // The loader gets the address of the slot itself. The list block must therefore stay allocated
    // until the load is done, which is what the in-flight count is for.
    LOA_fn_bRequestLoad(l->aulKeys[i], LOA_k_AddReference, 0, reinterpret_cast<void**>(&l->apoObjects[i]));
}

}  // namespace

OBJ_st_MaskedObjectList* OBJ_fn_pNewMaskedObjectList(uint16_t n) {
    const size_t bytes = offsetof(OBJ_st_MaskedObjectList, apoObjects) + sizeof(OBJ_cl_GameObject*) * (n ? n : 1);
    auto* l = static_cast<OBJ_st_MaskedObjectList*>(MEM_fn_pvAlloc(static_cast<uint32_t>(bytes)));
    std::memset(l, 0, bytes);
    l->uwCount = n;
    return l;
}

void* OBJ_fn_pLoadMaskedObjectList(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, OBJ_k_MaskedObjectListType, "Masked object list",
                                              LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    const uint32_t size = record.size();
    const uint32_t keyCount = record.keyCount();
    ByteReader& keys = record.keys();
    ByteReader& all = record.data();
    const uint16_t n = all.u16();
    const uint16_t value = all.u16();
    if (!all.ok()) {
        DBG_fn_vError("Masked object list: the record ends before its element count\n");
        return nullptr;
    }
    if (n == 0) {
        LOA_fn_vNothingToBuild();   // no elements: no list, and nothing wrong
        return nullptr;
    }
    if (n > OBJ_k_MaskedListMax || keyCount < n) {
        DBG_fn_vError("Masked object list: %u elements with %u keys (at most %u elements)\n", n, keyCount,
                      OBJ_k_MaskedListMax);
        return nullptr;
    }
    // Each element's mask takes M bytes, M = (size - 8) / n - 4.
    const int64_t m = (static_cast<int64_t>(size) - 8) / n - 4;
    // With 88 bytes and 4 elements, M = 80 / 4 - 4 = 16 and the masks take 64 bytes. With 20
    // bytes, M = 12 / 4 - 4 = -1, and the signed arithmetic lets the test catch it.
    if (m < 0 || static_cast<uint64_t>(m) * n > all.remaining()) {
        DBG_fn_vError("Masked object list: a record of %u bytes cannot hold %u masks\n", size, n);
        return nullptr;
    }
    // The masks are copied out before any request: requests may start reads
    // that reuse the entry's buffer.
    OBJ_st_MaskedObjectList* l = OBJ_fn_pNewMaskedObjectList(n);
    l->uwValue = value;
    for (uint32_t i = 0; i < n; ++i) {
        ByteReader mask = all.sub(static_cast<size_t>(m));
        // Words that the record does not carry become all ones. With M = 6 the first word is read,
        // since 4 <= 6, and the second is filled in, since 8 > 6.
        for (uint32_t j = 0; j < OBJ_k_MaskWords; ++j)
            l->aaulMasks[i][j] = (j + 1) * 4 <= static_cast<uint64_t>(m) && (j + 1) * 4 <= k_MaskBytes ? mask.u32()
                                                                                                       : 0xFFFFFFFFu;
        l->aulKeys[i] = keys.u32();
    }
    for (uint32_t i = 0; i < n; ++i)
        if (l->aulKeys[i] != BIG_k_NoKey && Overlaps(l->aaulMasks[i])) Request(l, i);
    return l;
}

void OBJ_fn_vMaskedObjectListLoaded(void* pvRecord, int32_t, uintptr_t) {
    OBJ_fn_vUpdateMaskedObjectList(static_cast<OBJ_st_MaskedObjectList*>(pvRecord));
}

void OBJ_fn_vUpdateMaskedObjectList(OBJ_st_MaskedObjectList* l) {
    if (!l) return;
    for (uint32_t i = 0; i < l->uwCount; ++i) {
        // An element that stops overlapping while its load is under way has an empty slot, so
        // neither branch acts on it. Once the object has arrived, the next update releases it.
        if (Overlaps(l->aaulMasks[i])) {
            if (!l->apoObjects[i] && !Requested(l, i) && l->aulKeys[i] != BIG_k_NoKey) Request(l, i);
        } else if (OBJ_cl_GameObject* o = l->apoObjects[i]) {
            l->apoObjects[i] = nullptr;
            OBJ_fn_vReleaseGameObject(o, 1);
            SetRequested(l, i, false);
        }
    }
}

void OBJ_fn_vReleaseMaskedObjectList(OBJ_st_MaskedObjectList* l) {
    if (!l) return;
    // A new list starts with a zero count, so 0 and 1 both mean that this is the last release.
    if (l->uwReferenceCount > 1) {
        --l->uwReferenceCount;
        OBJ_fn_vUpdateMaskedObjectList(l);
        return;
    }
    l->uwReferenceCount = 0;
    LOA_fn_bForgetAddress(l, BIG_g_pstReader);
    l->ucReleased = 1;
    // With loads still in flight the block stays, and OnElementDone frees it.
    if (l->uwInFlight == 0) FreeList(l);
}

uint32_t OBJ_fn_ulCountLoadedMaskedObjects(const OBJ_st_MaskedObjectList* l) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < l->uwCount; ++i) n += l->apoObjects[i] != nullptr;
    return n;
}

void OBJ_fn_vRelocateMaskedObjectList(OBJ_st_MaskedObjectList* l) {
    if (!l || !MEM_fn_bBeginRelocation(l)) return;
    for (uint32_t i = 0; i < l->uwCount; ++i) MEM_fn_vRelocate(l->apoObjects[i]);
}
