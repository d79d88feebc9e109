/*
 * Turns loader records into sound records, sound banks and sound actions, and takes them apart
 * again. Each load function opens an entry, parses its bytes and keys, and queues a sound-engine
 * bank or requests linked records. The bank and action readers also take a null target, which
 * makes them parse without keeping anything, and that is how the length of a record is checked
 * before one is built. Release functions count references down and at zero hand back what the
 * object holds, forget its address and free it. The loaders are reached by record type, through
 * the registration at the end.
 */
#include "engine/audio/gamesound/detail/SND_Resources.h"

#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Takes an address out of the loader's tables before the memory behind it is freed. With no
// bigfile reader open there is nothing to ask, so the call does nothing.
void ResForget(void* record) {
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(record, BIG_g_pstReader);
}

// Gives up what the slot held, then asks for the object under the key. The loader is handed the
// address of the slot itself, so the slot must stay where it is until the request is answered.
// With no key the slot simply stays null.
void ResHoldObject(uint32_t key, void** slot) {
    SND_fn_vReleaseHeldObject(*slot);
    *slot = nullptr;
    // Released as a game object: a key of another type (damaged data) holds
    // nothing, as a missing key does.
    if (key != SND_k_NoKey) LOA_fn_bRequestLoadAs(key, SND_k_TypeGameObject, LOA_k_AddReference, 0, slot);
}

// Takes the pointer by reference so that it can clear it: a second call on the same field then
// finds null and frees nothing.
void ResFreeOwned(void*& owned) {
    if (owned) MEM_fn_vFree(owned);
    owned = nullptr;
}

// The three bytes that open each of the action layouts. The readers must call this before anything
// else, because the type byte read here decides which fields follow in two of them.
void ResReadActionHeader(SND_tdstSoundAction* h, ByteReader& data) {
    h->ucFlags = data.u8();
    h->ucType = data.u8();
    h->ucTriggerKind = data.u8();
}

template <class T> T* ResNewAction() {
    // Zeroing gives null pointers and a reference count of 0. A release call on a count of 0 is
    // ignored, so a new action has to gain a reference before it can be released.
    auto* a = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(a, 0, sizeof(T));
    return a;
}

// Runs the reader twice: once over copies that ask for nothing, then for
// real only when the first pass read the whole record, so that no request
// is left pointing into a record that is thrown away.
template <class T, class Read> T* ResLoadChecked(LOA_cl_Record& e, const char* what, T* (*make)(), Read read) {
    // Copies of the two cursors, so that the check leaves the record's own cursors at the start
    // for the real pass.
    ByteReader checkData = e.data();
    ByteReader checkKeys = e.keys();
    if (!read(nullptr, checkData, checkKeys)) {
        DBG_fn_vError("%s %08X: the record is cut short (%zu bytes, %zu keys)\n", what, e.key(), e.data().size(),
                      e.keys().size() / 4);
        return nullptr;
    }
    // Made only after the check has passed, so the early return above has no memory to free and no
    // live-list entry to take back.
    T* record = make();
    read(record, e.data(), e.keys());
    return record;
}

}  // namespace

// ---- Sound records ------------------------------------------------------------------------------

SND_tdstSoundRecord* SND_fn_poNewSoundRecord() {
    // Defaults for a record that no data has filled: ids of -1 mean no event, and the bank key is
    // none. The version 0x10003 is the newer layout (0x10000 and up) with bits 0x01 and 0x02 both
    // set, so the volume offset, the kind and the list mode count as present.
    auto* r = static_cast<SND_tdstSoundRecord*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundRecord)));
    std::memset(r, 0, sizeof(*r));
    r->ulVersionFlags = 0x10003;
    r->fParam6 = 0.01f;
    r->fAngle = 45.0f;
    for (int32_t& id : r->alIds) id = -1;
    r->lEventId = -1;
    r->fParam5 = 0.1f;
    r->fParam3 = 0.01f;
    r->ulBankKey = SND_k_NoKey;
    r->ucListMode = 1;
    // The record is on the live list from here on, so each path that frees it must call
    // SND_fn_vForgetLiveRecord first.
    SND_fn_vNoteLiveRecord(SND_e_LiveKind::Record, r);
    return r;
}

// Fills r straight from the bytes and answers false when they run out. By then r may be half
// written, so the caller has to throw it away. It makes no requests, which is why this reader
// needs no checking pass.
bool SND_fn_bReadSoundRecord(SND_tdstSoundRecord* r, ByteReader& data, uint32_t ulOwnKey) {
    r->ulVersionFlags = data.u32();
    data.bytes(r->aucBytes, 4);
    // Bit 0x02 of the fourth byte says that a bank key is stored. Without it no key is in the
    // data, and the record's own key names its bank.
    r->ulBankKey = (r->aucBytes[3] & 0x02) ? data.u32() : ulOwnKey;
    r->fParam6 = data.f32();
    r->fAngle = data.f32();
    const uint32_t count = data.u32();
    r->fParam5 = data.f32();
    r->fParam4 = data.f32();
    if (!data.ok()) return false;
    // Versions below 0x10000 store each id in 20 bytes, of which the first 4 are used and 16 are
    // skipped. Three ids thus take 60 bytes in the old layout and 12 in the new one.
    const bool old = r->ulVersionFlags < 0x10000;
    const size_t idSize = old ? 20 : 4;
    if (count > SND_k_SoundRecordIds) {
        DBG_fn_vError("sound record %08X: %u ids, the first %u are kept\n", ulOwnKey, count, SND_k_SoundRecordIds);
        // A count above the limit is accepted only when the bytes for all its ids are there, so a
        // damaged count is turned down before the loop starts.
        if (!data.has(size_t(count) * idSize)) return false;
    }
    r->ulIdCount = count < SND_k_SoundRecordIds ? count : SND_k_SoundRecordIds;
    // Runs over the stored count, not the kept one: surplus ids must still be read, or the fields
    // behind them would be taken from the wrong place.
    for (uint32_t i = 0; i < count && data.ok(); ++i) {
        const int32_t id = data.i32();
        if (old) data.skip(16);
        if (i < SND_k_SoundRecordIds) r->alIds[i] = id;
    }
    r->lEventId = data.i32();
    if (old) data.skip(16);
    r->ucSoundType = data.u8();
    r->ucListMode = data.u8();
    // The mode byte is in the data either way and has to be consumed. Without bit 0x02 its value
    // is dropped and mode 1 is used.
    if (!(r->ulVersionFlags & 0x02)) r->ucListMode = 1;
    r->fParam3 = data.f32();
    r->fParam2 = data.f32();
    r->ulParam1 = data.u32();
    // These two fields are in the data only with bit 0x01. Without it they keep what r already
    // held, which is zero in a fresh record.
    if (r->ulVersionFlags & 0x01) {
        r->fVolumeOffset = data.f32();
        r->ucKind = data.u8();
    }
    // Marks the record as the newer layout now that it is in memory, keeping the low flag bits:
    // version 0x0003 becomes 0x10003.
    if (old) r->ulVersionFlags = (r->ulVersionFlags & 0xFFFF) | 0x10000;
    return data.ok();
}

// Answers null when the entry cannot be opened or is cut short. The bank is queued only after a
// full read, so a record that is thrown away leaves no bank load behind.
void* SND_fn_pvLoadSoundRecord(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy of the bytes: requests made while reading may start reads into
    // the loader's buffer.
    LOA_cl_Record e = LOA_fn_oOpenRecord(lEntry, SND_k_TypeSoundRecord, "sound record");
    if (!e.ok()) return nullptr;
    SND_tdstSoundRecord* r = SND_fn_poNewSoundRecord();
    if (!SND_fn_bReadSoundRecord(r, e.data(), e.key())) {
        DBG_fn_vError("sound record %08X: the record is cut short (%zu bytes)\n", e.key(), e.data().size());
        // Undoes SND_fn_poNewSoundRecord by hand, since the record has no reference yet and the
        // release function would ignore it.
        SND_fn_vForgetLiveRecord(r);
        MEM_fn_vFree(r);
        return nullptr;
    }
    // Tells the release function that the loader knows this address and has to forget it. Records
    // made in other ways keep 0 and skip that step.
    r->ucLoaded = 1;
    // The sound-engine bank the record needs (the queue refuses a key still
    // waiting to be unloaded).
    if (r->ulBankKey != SND_k_NoKey) SND_fn_bQueueBankLoad(r->ulBankKey);
    return r;
}

// Drops one reference and tears the record down with the last one. A count already at 0 is left
// alone, because taking one more from the unsigned counter would wrap it to 65535.
void SND_fn_vReleaseSoundRecord(SND_tdstSoundRecord* r) {
    if (!r || r->uwReferenceCount == 0) return;
    if (--r->uwReferenceCount != 0) return;
    // The counterpart of the bank load queued by the loader. It has to come before the free, as
    // the key is read from the record.
    if (SND_fn_bEngineStarted() && r->ulBankKey != SND_k_NoKey) SND_fn_bQueueBankUnload(r->ulBankKey);
    ResFreeOwned(r->pvOwned);
    for (int32_t& id : r->alIds) id = -1;
    r->lEventId = -1;
    if (r->ucLoaded) ResForget(r);
    SND_fn_vForgetLiveRecord(r);
    MEM_fn_vFree(r);
}

// Carries on only when MEM_fn_bBeginRelocation agrees for this record. pvOwned is the one pointer
// adjusted here; the bank is named by key and needs no change.
void SND_fn_vFixUpSoundRecord(SND_tdstSoundRecord* r) {
    if (!r || !MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->pvOwned);
}

// Copies the sound settings but leaves the destination its own bookkeeping. References, the two
// state flags and the owned block are saved around the assignment: with a shared pvOwned, both
// records would free the same block.
void SND_fn_vCopySoundRecord(SND_tdstSoundRecord* d, const SND_tdstSoundRecord* s) {
    if (!d || !s || d == s) return;
    const uint16_t references = d->uwReferenceCount;
    const uint8_t created = d->ucVolumetricCreated;
    const uint8_t loaded = d->ucLoaded;
    void* const owned = d->pvOwned;
    const float volume = d->fVolumeOffset;
    const uint8_t kind = d->ucKind;
    *d = *s;
    d->uwReferenceCount = references;
    d->ucVolumetricCreated = created;
    d->ucLoaded = loaded;
    d->pvOwned = owned;
    // The volume offset and kind mean something only when the source has bit 0x01. Otherwise the
    // destination gets back its earlier values, although its version flags now come from the
    // source.
    if (!(s->ulVersionFlags & 0x01)) {
        d->fVolumeOffset = volume;
        d->ucKind = kind;
    }
}

// ---- Sound banks ------------------------------------------------------------------------------------

SND_tdstSoundBank* SND_fn_poNewSoundBank() {
    // A radius of -1 stands for no distance limit in the proximity update. The event array starts
    // empty but initialised, so a bank without events can be released like any other.
    auto* b = static_cast<SND_tdstSoundBank*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundBank)));
    std::memset(b, 0, sizeof(*b));
    b->ulBankId = SND_k_NoKey;
    b->fRadius = -1.0f;
    BAS_fn_vInitArray(&b->stEvents);
    SND_fn_vNoteLiveRecord(SND_e_LiveKind::Bank, b);
    return b;
}

namespace {

// The array holds pointers to records that the bank owns, so the records go first and the array
// storage after them. The array must be initialised again before it is reused.
void ResFreeBankEvents(SND_tdstSoundBank* b) {
    for (uint32_t i = 0; i < b->stEvents.m_ulCount; ++i) SND_fn_vFreeEventRecord(*BAS_fn_pGetElement(&b->stEvents, i));
    BAS_fn_vFreeArray(&b->stEvents);
}

}  // namespace

// With a null bank this only walks the data and tells whether all of it is there. The header takes
// 19 bytes: flags 1, id 4, skipped 4, radius 4, skipped 5, count 1. After it come as many event
// records as the count says.
bool SND_fn_bReadSoundBank(SND_tdstSoundBank* b, ByteReader& data, ByteReader& keys) {
    const bool dry = b == nullptr;
    uint8_t flags = data.u8();
    const uint32_t id = data.u32();
    data.skip(4);
    const float radius = data.f32();
    data.skip(5);
    const uint8_t count = data.u8();
    if (!data.ok()) return false;
    if (dry) {
        for (uint32_t i = 0; i < count; ++i)
            if (!SND_fn_bReadEventRecord(nullptr, data, keys)) return false;
        return true;
    }
    // Bit 0x10 says that the stored id is the bank's own. It moves to ucOwnId and leaves the
    // flags, so a stored 0x11 becomes flags 0x01 with ucOwnId 1.
    if (flags & 0x10) {
        b->ucOwnId = 1;
        flags &= static_cast<uint8_t>(~0x10);
    }
    b->ucFlags = flags;
    b->ulBankId = id;
    b->fRadius = radius;
    // The number of records in the data. The event array can grow longer than this when gaps
    // between places are filled.
    b->ucRecordCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        SND_tdstEventRecord* r = SND_fn_poNewEventRecord();
        if (!r) return false;
        if (!SND_fn_bReadEventRecord(r, data, keys)) {
            // The record is not in the array yet, so freeing the bank's events would not reach it.
            SND_fn_vFreeEventRecord(r);
            return false;
        }
        // Fresh records fill the places before this one's, so that a bank
        // written in order of places finds each event at its place.
        while (b->stEvents.m_ulCount < r->ucBankPlace) {
            // With one record in the array and the next one marked for place 3, two fresh records
            // take places 1 and 2 and the new one lands at 3. A place already passed adds no gap,
            // and the record goes to the end.
            SND_tdstEventRecord* gap = SND_fn_poNewEventRecord();
            if (!gap) {
                SND_fn_vFreeEventRecord(r);
                return false;
            }
            BAS_fn_ulPushValue(&b->stEvents, &gap);
        }
        BAS_fn_ulPushValue(&b->stEvents, &r);
    }
    return true;
}

// Builds the bank, tells the loader its address, settles its id and then queues the sound-engine
// load. The id has to be settled first, since the queue, the table lookup and the later unload all
// go by it.
void* SND_fn_pvLoadSoundBank(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy of the bytes: requests made while reading may start reads into
    // the loader's buffer.
    LOA_cl_Record e = LOA_fn_oOpenRecord(lEntry, SND_k_TypeSoundBank, "sound bank");
    if (!e.ok()) return nullptr;
    SND_tdstSoundBank* b = ResLoadChecked<SND_tdstSoundBank>(
        e, "sound bank", &SND_fn_poNewSoundBank,
        [](SND_tdstSoundBank* bank, ByteReader& d, ByteReader& k) { return SND_fn_bReadSoundBank(bank, d, k); });
    if (!b) return nullptr;
    // Release takes this back through ResForget. A negative entry number has no place in the
    // loader's table to fill.
    if (BIG_g_pstReader && lEntry >= 0) LOA_fn_bSetEntryAddress(lEntry, BIG_g_pstReader, b);
    // The id the sound engine knows the bank by: its own, or its entry's key.
    if (b->ucOwnId == 0) b->ulBankId = e.key();
    // With the sound engine not started the bank is returned without being queued or checked. The
    // order of the tests matters: the second one is what queues the load, so the table lookup
    // after it concerns a bank that is already queued and only reports.
    if (SND_fn_bEngineStarted()) {
        // A bank without an id, or whose id still waits to be unloaded,
        // answers no events; one the sound data does not list has nothing
        // to play. Each is damaged data that would go missing without a word.
        if (b->ulBankId == SND_k_NoKey) {
            DBG_fn_vError("sound bank %08X: its own bank id is FFFFFFFF (none); the bank is not loaded into the "
                          "sound engine and answers no events\n",
                          e.key());
            // This flag makes SND_fn_pGetBankEvent answer null for every index, while the bank
            // itself stays loaded and its event count is unchanged.
            b->ucFailed = 1;
        } else if (!SND_fn_bQueueBankLoad(b->ulBankId)) {
            DBG_fn_vError("sound bank %08X: bank id %08X still waits to be unloaded, so its load cannot be "
                          "queued; the bank answers no events\n",
                          e.key(), b->ulBankId);
            b->ucFailed = 1;
        } else if (SND_g_pstSoundFat && SND_fn_lFirstFatEntry(b->ulBankId) < 0) {
            DBG_fn_vError("sound bank %08X: bank id %08X is not in the sound data table; its events have no "
                          "sound data to play\n",
                          e.key(), b->ulBankId);
        }
    }
    return b;
}

// Works like the release of a sound record: a null bank or a count of 0 is ignored, and only the
// last reference tears the bank down. The unload needs the id, so it is queued while the bank
// still exists.
void SND_fn_vReleaseSoundBank(SND_tdstSoundBank* b) {
    if (!b || b->uwReferenceCount == 0) return;
    if (--b->uwReferenceCount != 0) return;
    if (SND_fn_bEngineStarted() && b->ulBankId != SND_k_NoKey) SND_fn_bQueueBankUnload(b->ulBankId);
    ResFreeBankEvents(b);
    ResForget(b);
    SND_fn_vForgetLiveRecord(b);
    MEM_fn_vFree(b);
}

// The order is fixed, as each step reads through the address that the one before it corrected: the
// array storage, then each pointer in it, then the event record behind that pointer.
void SND_fn_vFixUpSoundBank(SND_tdstSoundBank* b) {
    if (!b || !MEM_fn_bBeginRelocation(b)) return;
    BAS_fn_vRelocateArrayData(&b->stEvents);
    for (uint32_t i = 0; i < b->stEvents.m_ulCount; ++i) {
        SND_tdstEventRecord** entry = BAS_fn_pGetElement(&b->stEvents, i);
        MEM_fn_vRelocate(*entry);
        SND_fn_vRelocateEventRecord(*entry);
    }
}

// Replaces the destination's settings and events with copies. Its reference count and ucFailed are
// not touched, so a destination marked as failed still answers no events afterwards.
void SND_fn_vCopySoundBank(SND_tdstSoundBank* d, const SND_tdstSoundBank* s) {
    if (!d || !s || d == s) return;
    d->ulBankId = s->ulBankId;
    d->fRadius = s->fRadius;
    d->ucFlags = s->ucFlags;
    d->ucOwnId = s->ucOwnId;
    ResFreeBankEvents(d);
    BAS_fn_vInitArray(&d->stEvents);
    // Records of the destination's own: each bank frees only what it holds.
    for (uint32_t i = 0; i < s->stEvents.m_ulCount; ++i) {
        const SND_tdstEventRecord* from = *BAS_fn_pGetElement(&s->stEvents, i);
        SND_tdstEventRecord* to = SND_fn_poNewEventRecord();
        // If no new record can be had, the copy ends here and the destination keeps the events
        // copied so far.
        if (!to) break;
        // Each event record has an id slot of its own. The assignment below overwrites the pointer
        // with the source's, so it is saved and put back, and the id is then copied by value;
        // otherwise both records would share one slot.
        int32_t* const slot = to->plIdSlot;
        *to = *from;
        to->plIdSlot = slot;
        *slot = SND_fn_lGetEventRecordId(from);
        // The copied pointers make the new record a second holder of these objects, so each object
        // that is set gains a reference of its own.
        for (void* o : to->apvObjects)
            if (o) OBJ_fn_vAddReference(static_cast<OBJ_cl_GameObject*>(o));
        BAS_fn_ulPushValue(&d->stEvents, &to);
    }
}

// The guarded way to a bank's events: a null bank, a failed bank and an index past the end all
// give null, so callers must test the result.
SND_tdstEventRecord* SND_fn_pGetBankEvent(const SND_tdstSoundBank* b, uint32_t i) {
    if (!b || b->ucFailed || i >= b->stEvents.m_ulCount) return nullptr;
    return *BAS_fn_pGetElement(&b->stEvents, i);
}

// Answers the address of the id slot, not the id. A record without a place in the bank counts as
// having no event, even though SND_fn_pGetBankEvent returns it.
int32_t* SND_fn_ulGetBankEventData(const SND_tdstSoundBank* b, uint32_t i) {
    SND_tdstEventRecord* r = SND_fn_pGetBankEvent(b, i);
    if (!r || r->ucBankPlace == SND_k_NoBankPlace) return nullptr;
    return r->plIdSlot;
}

// Counts the array with its gap records and does not look at ucFailed, so an index below this
// count can still give a null event.
uint32_t SND_fn_ulGetBankEventCount(const SND_tdstSoundBank* b) { return b ? b->stEvents.m_ulCount : 0; }
uint8_t SND_fn_ucGetBankFlags(const SND_tdstSoundBank* b) { return b ? b->ucFlags : 0; }
uint32_t SND_fn_ulGetBankId(const SND_tdstSoundBank* b) { return b ? b->ulBankId : SND_k_NoKey; }

// ---- Sound actions ----------------------------------------------------------------------------------

bool SND_fn_bReadBankEventAction(SND_tdstBankEventAction* a, ByteReader& data, ByteReader& keys) {
    // A null action means a checking pass. Parsing into a scratch object lets the same statements
    // run in both passes, so they cannot disagree about the length of the record.
    const bool dry = a == nullptr;
    SND_tdstBankEventAction scratch{};
    if (dry) a = &scratch;
    ResReadActionHeader(&a->stHeader, data);
    const uint32_t object = keys.u32();
    a->ucEventIndex = data.u8();
    a->fDelay = data.f32();
    // The caller byte is stored only under this type value. For any other value it is taken as 0,
    // and the type is corrected so that release and relocation, which switch on it, find the
    // object pointer.
    if (a->stHeader.ucType == SND_k_ActionBankEvent) {
        a->ucUseCaller = data.u8();
    } else {
        a->stHeader.ucType = SND_k_ActionBankEvent;
        a->ucUseCaller = 0;
    }
    // An optional field: without bit 0x40 no bytes are stored for it, and ulBankSlot stays at the
    // zero from ResNewAction.
    if (a->stHeader.ucFlags & 0x40) a->ulBankSlot = data.u32();
    if (!data.ok() || !keys.ok()) return false;
    // Asked for last, once both cursors are known to be good, and never for the scratch object,
    // whose slot is gone when this call returns.
    if (!dry) ResHoldObject(object, &a->pvObject);
    return true;
}

void* SND_fn_pvLoadBankEventAction(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy of the bytes: requests made while reading may start reads into
    // the loader's buffer.
    LOA_cl_Record e = LOA_fn_oOpenRecord(lEntry, SND_k_TypeBankEventAction, "bank-event action");
    if (!e.ok()) return nullptr;
    return ResLoadChecked<SND_tdstBankEventAction>(
        e, "bank-event action",
        +[]() {
            auto* a = ResNewAction<SND_tdstBankEventAction>();
            // -1 is the value for no request, as the sweep of the play lists also tests it. The
            // zero left by the memset would look like a request id.
            a->lRequest = -1;
            return a;
        },
        [](SND_tdstBankEventAction* a, ByteReader& d, ByteReader& k) { return SND_fn_bReadBankEventAction(a, d, k); });
}

bool SND_fn_bReadMixAction(SND_cl_MTParams* a, ByteReader& data, ByteReader& keys) {
    // The layout does not vary: 3 header bytes, 2 curve bytes and three floats make 17 bytes of
    // data, plus one key for the mix.
    const bool dry = a == nullptr;
    SND_cl_MTParams scratch{};
    if (dry) a = &scratch;
    ResReadActionHeader(&a->stHeader, data);
    // Whatever the byte says, this record holds a mix and is released as one.
    a->stHeader.ucType = SND_k_ActionMix;
    const uint32_t mix = keys.u32();
    a->ucFadeCurve = data.u8();
    a->ucReleaseCurve = data.u8();
    a->fFadeTime = data.f32();
    a->fReleaseFadeTime = data.f32();
    a->fDuration = data.f32();
    if (!data.ok() || !keys.ok()) return false;
    // The action drives and releases the record as a mix: a key of another
    // type (damaged data) leaves it without one, as a missing key does.
    if (!dry && mix != SND_k_NoKey)
        LOA_fn_bRequestLoadAs(mix, SND_k_TypeSoundMix, LOA_k_AddReference, 0, reinterpret_cast<void**>(&a->pstMix));
    return true;
}

void* SND_fn_pvLoadMixAction(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy of the bytes: requests made while reading may start reads into
    // the loader's buffer.
    LOA_cl_Record e = LOA_fn_oOpenRecord(lEntry, SND_k_TypeMixAction, "mix action");
    if (!e.ok()) return nullptr;
    return ResLoadChecked<SND_cl_MTParams>(
        e, "mix action",
        +[]() {
            auto* a = ResNewAction<SND_cl_MTParams>();
            a->fDuration = -1.0f;
            return a;
        },
        [](SND_cl_MTParams* a, ByteReader& d, ByteReader& k) { return SND_fn_bReadMixAction(a, d, k); });
}

// Reads three layouts, chosen by the stored type, into one form in memory. Type 2 takes 37 bytes,
// the current type 32, 36 or 41 for sub-versions 0, 1 and 2, and any other type 25, with the three
// middle overrides set to 0. Only the current type has a second key, the sound record's.
bool SND_fn_bReadVolumetricAction(SND_tdstVolumetricAction* a, ByteReader& data, ByteReader& keys) {
    const bool dry = a == nullptr;
    SND_tdstVolumetricAction scratch{};
    if (dry) a = &scratch;
    ResReadActionHeader(&a->stHeader, data);
    const uint32_t object = keys.u32();
    a->fOverride1 = data.f32();
    a->fOverride2 = data.f32();
    a->ulOverride3 = data.u32();
    a->ucMask = data.u8();
    uint32_t record = SND_k_NoKey;
    // Layouts that store no sub-version are read as 2, meaning that the seventh override, the fade
    // time and the curve all follow.
    uint32_t subVersion = 2;
    if (a->stHeader.ucType == 2) {
        // The older form: no sound record.
        for (float& f : a->afOverride456) f = data.f32();
    } else if (a->stHeader.ucType == SND_k_ActionVolumetric) {
        for (float& f : a->afOverride456) f = data.f32();
        record = keys.u32();
        subVersion = data.u32();
    } else {
        for (float& f : a->afOverride456) f = 0.0f;
    }
    // Changed only after the branches above have used the stored value. From here on, release and
    // relocation see one type for all three layouts.
    a->stHeader.ucType = SND_k_ActionVolumetric;
    if (subVersion >= 1) a->fOverride7 = data.f32();
    if (subVersion >= 2) {
        a->fFadeTime = data.f32();
        a->ucFadeCurve = data.u8();
    }
    // Bit 0x40 is set whatever the data says, so a stored mask of 0x03 becomes 0x43. The
    // sub-version likewise becomes 2, even when a shorter layout left the last fields at zero.
    a->ucMask |= 0x40;
    a->ulSubVersion = 2;
    if (!data.ok() || !keys.ok()) return false;
    // Both requests wait until the whole record has been read, and the checking pass makes
    // neither, because its slots lie in the scratch object.
    if (!dry) {
        ResHoldObject(object, &a->pvObject);
        // Played and released as a sound record: a key of another type
        // leaves the action without one.
        if (record != SND_k_NoKey)
            LOA_fn_bRequestLoadAs(record, SND_k_TypeSoundRecord, LOA_k_AddReference, 0,
                                  reinterpret_cast<void**>(&a->pstRecord));
    }
    return true;
}

void* SND_fn_pvLoadVolumetricAction(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy of the bytes: requests made while reading may start reads into
    // the loader's buffer.
    LOA_cl_Record e = LOA_fn_oOpenRecord(lEntry, SND_k_TypeVolumetricAction, "volumetric action");
    if (!e.ok()) return nullptr;
    return ResLoadChecked<SND_tdstVolumetricAction>(
        e, "volumetric action",
        +[]() {
            auto* a = ResNewAction<SND_tdstVolumetricAction>();
            a->ulSubVersion = 2;
            return a;
        },
        [](SND_tdstVolumetricAction* a, ByteReader& d, ByteReader& k) {
            return SND_fn_bReadVolumetricAction(a, d, k);
        });
}

// One release for all three actions, possible because each begins with the common header. The type
// there selects the cast, so it has to be one of the corrected values that the readers store. What
// the action refers to is given up first, then its owned block, its address and its memory.
void SND_fn_vReleaseSoundReference(void* pvAction) {
    auto* h = static_cast<SND_tdstSoundAction*>(pvAction);
    if (!h || h->uwReferenceCount == 0) return;
    if (--h->uwReferenceCount != 0) return;
    switch (h->ucType) {
        case SND_k_ActionBankEvent: {
            auto* a = static_cast<SND_tdstBankEventAction*>(pvAction);
            SND_fn_vReleaseHeldObject(a->pvObject);
            a->pvObject = nullptr;
            break;
        }
        case SND_k_ActionMix: {
            auto* a = static_cast<SND_cl_MTParams*>(pvAction);
            SND_fn_vReleaseSoundMix(a->pstMix);
            a->pstMix = nullptr;
            break;
        }
        case SND_k_ActionVolumetric: {
            auto* a = static_cast<SND_tdstVolumetricAction*>(pvAction);
            SND_fn_vReleaseHeldObject(a->pvObject);
            SND_fn_vReleaseSoundRecord(a->pstRecord);
            a->pvObject = nullptr;
            a->pstRecord = nullptr;
            break;
        }
        // An action of another type holds no reference known here; only its owned block and its
        // own memory are given up.
        default: break;
    }
    ResFreeOwned(h->pvOwned);
    ResForget(pvAction);
    MEM_fn_vFree(pvAction);
}

// Relies on the header type just as the release does. Object pointers are adjusted but not
// followed, while a mix or a sound record is also fixed up itself when MEM_fn_bShouldFollow says
// so.
void SND_fn_vFixUpSoundAction(void* pvAction) {
    auto* h = static_cast<SND_tdstSoundAction*>(pvAction);
    if (!h || !MEM_fn_bBeginRelocation(h)) return;
    MEM_fn_vRelocate(h->pvOwned);
    switch (h->ucType) {
        case SND_k_ActionBankEvent: MEM_fn_vRelocate(static_cast<SND_tdstBankEventAction*>(pvAction)->pvObject); break;
        case SND_k_ActionMix: {
            auto* a = static_cast<SND_cl_MTParams*>(pvAction);
            MEM_fn_vRelocate(a->pstMix);
            // The pointer has to be relocated first, since the call goes through the new address.
            if (MEM_fn_bShouldFollow(a->pstMix)) SND_fn_vFixUpSoundMix(a->pstMix);
            break;
        }
        case SND_k_ActionVolumetric: {
            auto* a = static_cast<SND_tdstVolumetricAction*>(pvAction);
            MEM_fn_vRelocate(a->pvObject);
            MEM_fn_vRelocate(a->pstRecord);
            if (MEM_fn_bShouldFollow(a->pstRecord)) SND_fn_vFixUpSoundRecord(a->pstRecord);
            break;
        }
        default: break;
    }
}

// Ties each record type to the function that builds it. The type given here has to match the one
// that the loader passes to LOA_fn_oOpenRecord when it opens the entry.
void SND_fn_vRegisterResourceLoaders() {
    LOA_fn_lRegisterLoader(SND_k_TypeSoundManager, &SND_fn_pLoadSoundManagerData);
    LOA_fn_lRegisterLoader(SND_k_TypeSoundRecord, &SND_fn_pvLoadSoundRecord);
    LOA_fn_lRegisterLoader(SND_k_TypeSoundBank, &SND_fn_pvLoadSoundBank);
    LOA_fn_lRegisterLoader(SND_k_TypeSoundMix, &SND_fn_pvLoadSoundMix);
    LOA_fn_lRegisterLoader(SND_k_TypeBankEventAction, &SND_fn_pvLoadBankEventAction);
    LOA_fn_lRegisterLoader(SND_k_TypeMixAction, &SND_fn_pvLoadMixAction);
    LOA_fn_lRegisterLoader(SND_k_TypeVolumetricAction, &SND_fn_pvLoadVolumetricAction);
    LOA_fn_lRegisterLoader(SND_k_TypeSoundSet, &SND_fn_pvLoadSoundSet);
}
