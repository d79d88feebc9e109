/*
 * Keeps event records and their id slots in two pools, fills records from byte streams, and
 * manages sound sets, which are reference-counted lists of actions. A new record takes an id slot
 * and a record element together, and freeing it gives both back. Reading a set allocates it and
 * requests its actions from the loader; a completion callback then counts one reference per
 * action, which the last release of the set drops again. The relocation functions bring the stored
 * pointers up to date after memory has moved.
 */
#include "engine/audio/gamesound/detail/SND_EventRecords.h"

#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

SND_st_HandlePool SND_g_stEventRecordPool = {{}, sizeof(SND_tdstEventRecord), 0, 0, 0, 0, 0, 1};
SND_st_HandlePool SND_g_stIdSlotPool = {{}, 4, 0, 0, 0, 0, 0, 1};

namespace {

constexpr uint32_t kEvNoKey = 0xFFFFFFFFu;

// Copies at most cap - 1 bytes and adds the terminator, so cap must be at least 1. With a cap of
// 32, a name of 40 characters keeps its first 31. A null what cuts the name without a message.
void EvCopyName(char* out, size_t cap, const std::string& name, const char* what) {
    if (name.size() >= cap && what)
        DBG_fn_vError("sound %s: a name of %zu characters is cut to %zu\n", what, name.size(), cap - 1);
    const size_t n = name.size() < cap ? name.size() : cap - 1;
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

// Completion of a sound set's batch: each present action gets the set's reference.
void EvOnSoundSetLoaded(uintptr_t ulSet, uintptr_t, uintptr_t, uintptr_t) {
    // The loads are requested without LOA_k_AddReference, so the references are counted here, once
    // the whole batch is in. SND_fn_vReleaseSoundSet gives them up again.
    auto* set = reinterpret_cast<SND_tdstSoundSet*>(ulSet);
    for (void* a : set->apvActions)
        if (a) ++static_cast<SND_tdstSoundAction*>(a)->uwReferenceCount;
}

}  // namespace

void SND_fn_vReleaseHeldObject(void* pvObject) {
    if (pvObject) SND_g_stServices.m_pfnReleaseObject(static_cast<OBJ_cl_GameObject*>(pvObject), 0);
}

// ---- Pools -------------------------------------------------------------------------------------

void SND_fn_vCreateSoundPools() {
    // Initialising comes before reserving, as it forgets any blocks the pool holds without freeing
    // them. It must not be run on a pool already filled.
    SND_fn_vInitPool(&SND_g_stEventRecordPool, sizeof(SND_tdstEventRecord));
    SND_fn_vInitPool(&SND_g_stIdSlotPool, 4);
    SND_fn_vReservePool(&SND_g_stEventRecordPool, SND_k_PoolReserve);
    SND_fn_vReservePool(&SND_g_stIdSlotPool, SND_k_PoolReserve);
}

void SND_fn_vDestroySoundPools() {
    // Every record and id slot address handed out earlier becomes invalid here, since the blocks
    // themselves are freed.
    SND_fn_vFreePool(&SND_g_stEventRecordPool);
    SND_fn_vFreePool(&SND_g_stIdSlotPool);
}

void SND_fn_vRelocateSoundPools() {
    // Only the pools' own block addresses are updated here. Pointers inside a record are left to
    // SND_fn_vRelocateEventRecord.
    SND_fn_vRelocatePool(&SND_g_stEventRecordPool);
    SND_fn_vRelocatePool(&SND_g_stIdSlotPool);
}

// ---- Event records ----------------------------------------------------------------------------------

SND_tdstEventRecord* SND_fn_poNewEventRecord() {
    if (SND_g_stEventRecordPool.m_ulElementSize < sizeof(SND_tdstEventRecord))
        SND_fn_vInitPool(&SND_g_stEventRecordPool, sizeof(SND_tdstEventRecord));
    const uint32_t slotIndex = SND_fn_ulPoolTake(&SND_g_stIdSlotPool);
    if (slotIndex == SND_k_NoHandle) return nullptr;
    auto* slot = static_cast<int32_t*>(SND_fn_pPoolElement(&SND_g_stIdSlotPool, slotIndex));
    const uint32_t recordIndex = SND_fn_ulPoolTake(&SND_g_stEventRecordPool);
    if (recordIndex == SND_k_NoHandle) {
        // Undo the first take, so that a failed creation leaves neither pool with an element in
        // use that nobody holds.
        SND_fn_vPoolGiveBack(&SND_g_stIdSlotPool, slot);
        return nullptr;
    }
    auto* r = static_cast<SND_tdstEventRecord*>(SND_fn_pPoolElement(&SND_g_stEventRecordPool, recordIndex));
    // A reused element still holds old bytes and a free-list link in its first word. Clearing it
    // also empties the object places, which are released later when they are not null.
    std::memset(r, 0, sizeof(*r));
    r->ucBankPlace = SND_k_NoBankPlace;
    std::strcpy(r->szName, "no name");
    *slot = -1;
    // The id lives in this slot, outside the record. It stays -1 until a read stores one.
    r->plIdSlot = slot;
    r->uwMajorVersion = 1;
    r->fRange = 10.0f;
    return r;
}

void SND_fn_vFreeEventRecord(SND_tdstEventRecord* r) {
    if (!r) return;
    if (r->plIdSlot) {
        *r->plIdSlot = -1;
        SND_fn_vPoolGiveBack(&SND_g_stIdSlotPool, r->plIdSlot);
        r->plIdSlot = nullptr;
    }
    // The objects are let go before the record goes back to its pool, because giving it back
    // writes a free-list link over its first word.
    for (void*& o : r->apvObjects) {
        SND_fn_vReleaseHeldObject(o);
        o = nullptr;
    }
    SND_fn_vPoolGiveBack(&SND_g_stEventRecordPool, r);
}

// A missing record, a missing slot and an id not yet read give the same answer, -1.
int32_t SND_fn_lGetEventRecordId(const SND_tdstEventRecord* r) {
    return r && r->plIdSlot ? *r->plIdSlot : -1;
}

bool SND_fn_bReadEventRecord(SND_tdstEventRecord* r, ByteReader& data, ByteReader& keys) {
    // Without a record the stream is only stepped over, and nothing is asked for.
    const bool dry = r == nullptr;
    SND_tdstEventRecord scratch{};
    if (dry) r = &scratch;
    r->ucBankPlace = data.u8();
    EvCopyName(r->szName, sizeof(r->szName), data.cstr(), dry ? nullptr : "event record");
    const int32_t id = data.i32();
    // A stream that ended early stores -1 instead of whatever the failed read returned.
    if (r->plIdSlot) *r->plIdSlot = data.ok() ? id : -1;
    data.skip(16);
    r->ucDefaultSoundType = data.u8();
    r->ucDefaultChannel = data.u8();
    const uint32_t version = data.u32();
    // A version word of 0x00010002 gives minor version 2 and major version 1, the pair that leads
    // to the optional fields below.
    r->uwMinorVersion = static_cast<uint16_t>(version & 0xFFFF);
    r->uwMajorVersion = static_cast<uint16_t>(version >> 16);
    // Defaults for the optional fields are set before the version is examined, so a record without
    // them does not keep values from an earlier read.
    r->ulFlags = 0;
    r->fRange = 10.0f;
    r->ucLinked = 0;
    r->ucLinkedMode = 0;
    r->ulObjectCount = 0;
    if (!data.ok()) return false;
    // An old record is stepped over by 18 bytes of data and 4 bytes of keys, then treated as major
    // version 1. It still goes through the minor version test below.
    if (r->uwMajorVersion == 0) {
        // The older form's fields, of no use any more.
        data.skip(4);
        keys.skip(4);
        data.skip(4 + 1 + 1 + 4 + 4);
        r->uwMajorVersion = 1;
    } else if (r->uwMajorVersion != 1) {
        // Other major versions keep the defaults and leave the rest of the stream unread; this
        // counts as success while both streams are good.
        return data.ok() && keys.ok();
    }
    if (r->uwMinorVersion == 2) {
        r->ulFlags = data.u32();
        r->fRange = data.f32();
        r->ucLinked = data.u8();
        if (r->ucLinked) {
            r->ucLinkedMode = data.u8();
            // Only linked mode 0 is followed by a list of objects; for other modes nothing more is
            // read.
            if (r->ucLinkedMode == 0) {
                const uint32_t count = data.u32();
                if (!data.ok()) return false;
                if (count > SND_k_EventMaxObjects)
                    if (!dry)
                        DBG_fn_vError("sound event record %08X: %u linked objects, the first %u are kept\n",
                                      static_cast<uint32_t>(id), count, SND_k_EventMaxObjects);
                // Keys beyond the limit are still read, so the key stream ends up behind the whole
                // list. A damaged, huge count stops as soon as the keys run out.
                for (uint32_t i = 0; i < count && keys.ok(); ++i) {
                    const uint32_t key = keys.u32();
                    if (i >= SND_k_EventMaxObjects || !keys.ok()) continue;
                    // The count covers places, not loaded objects: when the first of two keys is
                    // kEvNoKey and both fit, the count is 2 and place 0 stays null. Readers must
                    // test each place.
                    r->ulObjectCount = i + 1;
                    // Held and released as game objects: a key of another
                    // type (damaged data) leaves its place empty.
                    if (key != kEvNoKey && !dry)
                        LOA_fn_bRequestLoadAs(key, SND_k_TypeGameObject, LOA_k_AddReference, 0, &r->apvObjects[i]);
                }
            }
        }
    }
    return data.ok() && keys.ok();
}

void SND_fn_vRelocateEventRecord(SND_tdstEventRecord* r) {
    if (!r) return;
    // The id slot lies in a block of its pool, which a compaction may move
    // like any other block.
    MEM_fn_vRelocate(r->plIdSlot);
    for (void*& o : r->apvObjects) MEM_fn_vRelocate(o);
}

// ---- Sound sets ----------------------------------------------------------------------------------------

SND_tdstSoundSet* SND_fn_poReadSoundSet(ByteReader& data, ByteReader& keys) {
    // An empty set and a record without a count both give null, with nothing allocated or
    // requested.
    const uint8_t count = data.u8();
    if (!data.ok() || count == 0) return nullptr;
    // Check the places first, so that nothing is asked for from a record cut short.
    if (!keys.has(size_t(count) * 4)) {
        DBG_fn_vError("sound set: %u places, but only %zu keys\n", count, keys.remaining() / 4);
        return nullptr;
    }
    auto* set = static_cast<SND_tdstSoundSet*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundSet)));
    // The places must be null before the first request, as the completion callback and the release
    // tell an empty place by its null pointer.
    std::memset(set, 0, sizeof(*set));
    const uint32_t kept = count < SND_k_SoundSetPlaces ? count : SND_k_SoundSetPlaces;
    if (count > SND_k_SoundSetPlaces)
        DBG_fn_vError("sound set: %u places, the first %u are kept\n", count, SND_k_SoundSetPlaces);
    set->ucCount = static_cast<uint8_t>(kept);
    // The group is announced with the number of kept places, and the loop below makes exactly that
    // many requests. Change the two together.
    LOA_fn_vSetGroupCallback(static_cast<int32_t>(kept), &EvOnSoundSetLoaded, reinterpret_cast<uintptr_t>(set), 0,
                             0, 0);
    // A place holds an action of one of three types, which the set plays and
    // releases by its header: a key naming a record of another type (damaged
    // data) leaves its place empty, as a missing key does.
    static constexpr uint16_t kActionTypes[] = {SND_k_TypeBankEventAction, SND_k_TypeMixAction,
                                                SND_k_TypeVolumetricAction};
    for (uint32_t i = 0; i < count; ++i) {
        // Each key is read, even past the kept places, so that the stream ends behind the set.
        const uint32_t key = keys.u32();
        if (i < kept) LOA_fn_bRequestLoadAsOneOf(key, kActionTypes, 3, 0, 0, &set->apvActions[i]);
    }
    return set;
}

void* SND_fn_pvLoadSoundSet(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, SND_k_TypeSoundSet, "sound set");
    if (!record.ok()) return nullptr;
    return SND_fn_poReadSoundSet(record.data(), record.keys());
}

void SND_fn_vReleaseSoundSet(SND_tdstSoundSet* set) {
    // A count of 0 is left alone, since lowering it would wrap. A freshly read set starts at 0, so
    // its user must count a reference before this function can free it.
    if (!set || set->uwReferenceCount == 0) return;
    if (--set->uwReferenceCount != 0) return;
    for (void*& a : set->apvActions) {
        SND_fn_vReleaseSoundReference(a);
        a = nullptr;
    }
    if (set->pvData) MEM_fn_vFree(set->pvData);
    // The loader drops this address before the memory is freed, so it cannot go on naming a set
    // that is gone.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(set, BIG_g_pstReader);
    MEM_fn_vFree(set);
}

// Takes the first empty place and counts a reference for it. When the set is full, nothing is
// stored and no reference is taken.
void SND_fn_vAddSoundSetRecord(SND_tdstSoundSet* set, void* pvAction) {
    if (!set || !pvAction) return;
    for (uint32_t i = 0; i < SND_k_SoundSetPlaces; ++i) {
        if (set->apvActions[i]) continue;
        set->apvActions[i] = pvAction;
        ++static_cast<SND_tdstSoundAction*>(pvAction)->uwReferenceCount;
        set->ucCount = static_cast<uint8_t>(i + 1);
        return;
    }
}

// Releases one action and closes the gaps, keeping the order: removing place 1 from A, B, C leaves
// A, C and a count of 2. Places after the removed one therefore change their number.
void SND_fn_vRemoveSoundSetRecord(SND_tdstSoundSet* set, uint32_t ulPlace) {
    if (!set || ulPlace >= SND_k_SoundSetPlaces) return;
    SND_fn_vReleaseSoundReference(set->apvActions[ulPlace]);
    set->apvActions[ulPlace] = nullptr;
    uint32_t to = 0;
    for (uint32_t i = 0; i < SND_k_SoundSetPlaces; ++i) {
        void* a = set->apvActions[i];
        // Cleared before the write below, because to may equal i; clearing afterwards would wipe
        // an action that stays where it is.
        set->apvActions[i] = nullptr;
        if (a) set->apvActions[to++] = a;
    }
    set->ucCount = static_cast<uint8_t>(to);
}

void SND_fn_vRelocateSoundSet(SND_tdstSoundSet* set) {
    if (!set || !MEM_fn_bBeginRelocation(set)) return;
    MEM_fn_vRelocate(set->pvData);
    for (void*& a : set->apvActions) {
        // The pointer is updated first, so that the action is then followed at its new address.
        MEM_fn_vRelocate(a);
        if (MEM_fn_bShouldFollow(a)) SND_fn_vFixUpSoundAction(a);
    }
}

void SND_fn_vResetSoundSetFireCounts(SND_tdstSoundSet* set) {
    if (!set) return;
    for (void* a : set->apvActions)
        if (a) static_cast<SND_tdstSoundAction*>(a)->ulFireCount = 0;
}
