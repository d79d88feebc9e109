/*
 * Creates, loads, copies, edits and frees the sound component of a game object, with its banks,
 * sound record, actions, parameters and keyed values. Banks, records and actions are shared by
 * reference count, so a change of pointer has to pair a hold on the new one with a drop of the old
 * one. The flag word tells which parts apply: with SND_k_Comp_BankList the banks sit in a slot
 * array, without it in a single pointer. Loading takes plain values from one stream and record
 * keys from another, both in a fixed order, and load requests fill the pointers.
 */
#include "engine/audio/gamesound/detail/SND_Component.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

SND_tdstSoundRecord* CompDefaultRecord() {
    const SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    return in ? in->m_pstDefaultSoundRecord : nullptr;
}

void CompHoldBank(SND_tdstSoundBank* b) {
    if (b) ++b->uwReferenceCount;
}

// The default record is left out of the count here and in CompDropRecord alike. Counting it on one
// side alone would unbalance it.
void CompHoldRecord(SND_tdstSoundRecord* r) {
    if (r && r != CompDefaultRecord()) ++r->uwReferenceCount;
}

// Takes the pointer by reference so that the slot is null afterwards and a second drop does
// nothing.
void CompDropRecord(SND_tdstSoundRecord*& r) {
    if (r && r != CompDefaultRecord()) SND_fn_vReleaseSoundRecord(r);
    r = nullptr;
}

void CompDropBank(SND_tdstSoundBank*& b) {
    SND_fn_vReleaseSoundBank(b);
    b = nullptr;
}

// Drops the list and the single action whatever ucActionKind says, so a change of kind leaves no
// old reference behind. The setters write the new kind and pointer after this call.
void CompDropActions(SND_tdstObjectSoundComponent* c) {
    SND_fn_vReleaseSoundSet(c->pstActionList);
    c->pstActionList = nullptr;
    SND_fn_vReleaseSoundReference(c->pvAction);
    c->pvAction = nullptr;
}

// The single action arrived: it gets the component's reference.
void CompOnActionLoaded(uintptr_t ulComponent, uintptr_t, uintptr_t, uintptr_t) {
    auto* c = reinterpret_cast<SND_tdstObjectSoundComponent*>(ulComponent);
    if (c->pvAction) ++static_cast<SND_tdstSoundAction*>(c->pvAction)->uwReferenceCount;
}

// Asks for the record of the type the slot holds (LOA_k_NoType: any): a key
// naming a record of another type (damaged data) is refused like a missing one.
bool CompRequest(bool dry, uint32_t key, uint16_t type, uint16_t flags, uintptr_t user, void** slot) {
    // A dry run or an empty key counts as accepted. The caller has already read the key from its
    // stream by then, so skipping the request does not shift later reads.
    if (dry || key == SND_k_NoKey) return true;
    return LOA_fn_bRequestLoadAs(key, type, flags, user, slot);
}

}  // namespace

SND_tdstObjectSoundComponent* SND_fn_poNewObjectSoundComponent() {
    auto* c = static_cast<SND_tdstObjectSoundComponent*>(MEM_fn_pvAlloc(sizeof(SND_tdstObjectSoundComponent)));
    std::memset(c, 0, sizeof(*c));
    c->ulFlags = 1;
    c->fDistance1 = 10.0f;
    c->fDistance2 = 15.0f;
    // The block is zeroed first, so from here on only the fields whose start value is not zero are
    // written. The request fields get -1 for the same reason: it marks "no request", which zero
    // would not.
    for (float& f : c->afRollOff) f = -1.0f;
    c->ucUseDefaultRollOff = 1;
    c->ulLipCode1 = SND_k_LipNone;
    c->ulLipCode2 = SND_k_LipNone;
    c->lTalkRequest = -1;
    BAS_fn_vInitArray(&c->stValues);
    BAS_fn_vInitArray(&c->stExclusiveCounters);
    c->m_lCurrentRequest = -1;
    c->m_stEvent.m_lRequest = -1;
    return c;
}

// Gives back what the component holds before freeing its own memory. pvShape is not dropped,
// because neither the loader nor the copy takes a reference for it.
void SND_fn_vDeleteObjectSoundComponent(SND_tdstObjectSoundComponent* c) {
    if (!c) return;
    CompDropBank(c->pstBank);
    CompDropRecord(c->pstRecord);
    CompDropActions(c);
    if (c->pstParameters) MEM_fn_vFree(c->pstParameters);
    for (SND_tdstSoundBank*& b : c->apstBanks) CompDropBank(b);
    for (SND_tdstSoundBank*& b : c->apstRunBanks) CompDropBank(b);
    BAS_fn_vFreeArray(&c->stValues);
    BAS_fn_vFreeArray(&c->stExclusiveCounters);
    MEM_fn_vFree(c);
}

// A null component makes this a dry run: the same bytes and keys are consumed into a scratch
// component and nothing is requested, so both streams end where a real load would leave them. On a
// false result the fields filled so far stay as they are.
bool SND_fn_bLoadObjectSoundComponent(SND_tdstObjectSoundComponent* c, ByteReader& data, ByteReader& keys,
                                      uintptr_t ulUser) {
    const bool dry = c == nullptr;
    SND_tdstObjectSoundComponent scratch{};
    if (dry) c = &scratch;
    bool accepted = true;
    c->fDistance1 = data.f32();
    c->fDistance2 = data.f32();
    c->fVolume = data.f32();
    uint32_t flags = data.u32();
    if (!data.ok()) return false;
    // The upper 16 bits of the flags choose how many bank keys follow. An upper half of 1 means
    // SND_k_ComponentBanks keys, any other value means 10. A wrong count here would make every
    // later key be read from the wrong place.
    const uint32_t banks = (flags >> 16) == 1 ? SND_k_ComponentBanks : 10;
    if (flags & SND_k_Comp_BankList) {
        // The &= does not short-circuit, so after a refused bank the remaining keys are still read
        // and the key stream stays in step.
        for (uint32_t i = 0; i < banks; ++i)
            accepted &= CompRequest(dry, keys.u32(), SND_k_TypeSoundBank, LOA_k_AddReference, 0,
                                    reinterpret_cast<void**>(&c->apstBanks[i]));
    } else {
        accepted &= CompRequest(dry, keys.u32(), SND_k_TypeSoundBank, LOA_k_AddReference, 0,
                                reinterpret_cast<void**>(&c->pstBank));
    }
    if (flags & SND_k_Comp_RecordKey) {
        const uint32_t key = keys.u32();
        // A record flag with an empty key selects the default record, which is stored without a
        // reference.
        if (key == SND_k_NoKey) c->pstRecord = dry ? nullptr : CompDefaultRecord();
        else
            accepted &= CompRequest(dry, key, SND_k_TypeSoundRecord, LOA_k_AddReference, 0,
                                    reinterpret_cast<void**>(&c->pstRecord));
        if (flags & SND_k_Comp_Actions) {
            // After a record key the actions bit has another meaning: one more key follows, for
            // pvShape. The bit is then cleared, so the action block below is skipped and the
            // stored flags do not claim any actions.
            accepted &= CompRequest(dry, keys.u32(), LOA_k_NoType, 0, ulUser, &c->pvShape);
            flags &= ~SND_k_Comp_Actions;
        }
    }
    if (flags & SND_k_Comp_Actions) {
        // The kind comes from the data stream and the key from the key stream. Kind 1 is a whole
        // action list, any other value a single action.
        const uint8_t kind = data.u8();
        const uint32_t key = keys.u32();
        if (kind == 1) {
            c->ucActionKind = 1;
            accepted &= CompRequest(dry, key, SND_k_TypeSoundSet, LOA_k_AddReference, 0,
                                    reinterpret_cast<void**>(&c->pstActionList));
        } else {
            c->ucActionKind = 0;
            // The request for a single action goes out without LOA_k_AddReference, so
            // CompOnActionLoaded takes the reference instead. It is queued only for a key that was
            // really read, and it checks pvAction for null itself.
            if (!dry && key != SND_k_NoKey && keys.ok()) LOA_fn_vPushLoadCallback(&CompOnActionLoaded, reinterpret_cast<uintptr_t>(c));
            accepted &= CompRequest(dry, key, LOA_k_NoType, 0, 0, &c->pvAction);
        }
    }
    if (flags & SND_k_Comp_RollOff) {
        c->afRollOff[0] = data.f32();
        c->afRollOff[1] = data.f32();
        // The stream stores the last two values swapped: the third float read goes to index 3 and
        // the fourth to index 2.
        c->afRollOff[3] = data.f32();
        c->afRollOff[2] = data.f32();
        c->ucUseDefaultRollOff = data.u8();
    }
    c->ulFlags = flags;
    return accepted && data.ok() && keys.ok();
}

// Each hold comes before the drop, so a bank or record used by both sides never dips on the way.
// With a shared bank at count 2, the hold makes 3 and the drop makes 2 again. Actions, parameters,
// run banks and keyed values are not copied; the target keeps its own.
void SND_fn_vCopyObjectSoundComponent(SND_tdstObjectSoundComponent* d, const SND_tdstObjectSoundComponent* s) {
    if (!d || !s || d == s) return;
    CompHoldBank(s->pstBank);
    CompDropBank(d->pstBank);
    d->pstBank = s->pstBank;
    for (uint32_t i = 0; i < SND_k_ComponentBanks; ++i) {
        CompHoldBank(s->apstBanks[i]);
        CompDropBank(d->apstBanks[i]);
        d->apstBanks[i] = s->apstBanks[i];
    }
    CompHoldRecord(s->pstRecord);
    CompDropRecord(d->pstRecord);
    d->pstRecord = s->pstRecord;
    // Copied as a plain pointer, with no count to adjust.
    d->pvShape = s->pvShape;
    d->fDistance1 = s->fDistance1;
    d->fDistance2 = s->fDistance2;
    d->fVolume = s->fVolume;
    d->ulFlags = s->ulFlags;
    std::memcpy(d->afRollOff, s->afRollOff, sizeof(d->afRollOff));
    d->ucUseDefaultRollOff = s->ucUseDefaultRollOff;
    // The copy names the same event but plays nothing yet.
    d->m_ucKind = s->m_ucKind;
    d->m_stEvent.m_ucKind = s->m_stEvent.m_ucKind;
    d->m_stEvent.m_lRequest = -1;
    d->m_uwPlaying = 0;
    d->m_lCurrentRequest = -1;
}

// Works in two passes: first the component's own pointers are moved to their new addresses, then
// the banks, record and actions behind them are fixed up. Following a pointer before its
// relocation would read the old address.
void SND_fn_vFixUpObjectSoundComponent(SND_tdstObjectSoundComponent* c) {
    if (!c || !MEM_fn_bBeginRelocation(c)) return;
    MEM_fn_vRelocate(c->pstBank);
    MEM_fn_vRelocate(c->pstRecord);
    MEM_fn_vRelocate(c->pstActionList);
    MEM_fn_vRelocate(c->pvAction);
    MEM_fn_vRelocate(c->pstParameters);
    MEM_fn_vRelocate(c->pvShape);
    for (SND_tdstSoundBank*& b : c->apstBanks) MEM_fn_vRelocate(b);
    for (SND_tdstSoundBank*& b : c->apstRunBanks) MEM_fn_vRelocate(b);
    BAS_fn_vRelocateArrayData(&c->stValues);
    BAS_fn_vRelocateArrayData(&c->stExclusiveCounters);
    // MEM_fn_bShouldFollow decides for each target whether to descend. The shape and the parameter
    // block have their pointers relocated but are not followed.
    if (MEM_fn_bShouldFollow(c->pstBank)) SND_fn_vFixUpSoundBank(c->pstBank);
    for (SND_tdstSoundBank* b : c->apstBanks)
        if (MEM_fn_bShouldFollow(b)) SND_fn_vFixUpSoundBank(b);
    for (SND_tdstSoundBank* b : c->apstRunBanks)
        if (MEM_fn_bShouldFollow(b)) SND_fn_vFixUpSoundBank(b);
    if (MEM_fn_bShouldFollow(c->pstRecord)) SND_fn_vFixUpSoundRecord(c->pstRecord);
    if (MEM_fn_bShouldFollow(c->pstActionList)) SND_fn_vRelocateSoundSet(c->pstActionList);
    if (MEM_fn_bShouldFollow(c->pvAction)) SND_fn_vFixUpSoundAction(c->pvAction);
}

// Setting a bank turns a single-bank component into one with a bank list. With bank A in pstBank
// and B set at slot 2, A moves to slot 0 with its count unchanged and B enters slot 2 with one
// reference more. With B set at slot 0, A is dropped instead. A null bank is ignored;
// SND_fn_vRemoveComponentBank empties a slot.
void SND_fn_vSetComponentBank(SND_tdstObjectSoundComponent* c, SND_tdstSoundBank* b, uint32_t slot) {
    if (!c || !b) return;
    if (!(c->ulFlags & SND_k_Comp_BankList)) {
        if (c->pstBank == b) return;
        if (slot == 0) {
            CompDropBank(c->pstBank);
        } else {
            // Slot 0 may still hold a reference from earlier use, which has to go before the moved
            // pointer overwrites it.
            CompDropBank(c->apstBanks[0]);
            c->apstBanks[0] = c->pstBank;
            c->pstBank = nullptr;
        }
        c->ulFlags |= SND_k_Comp_BankList;
    }
    if (slot >= SND_k_ComponentBanks) {
        DBG_fn_vError("sound component: bank slot %u, the slots go from 0 to %u\n", slot, SND_k_ComponentBanks - 1);
        return;
    }
    if (c->apstBanks[slot] == b) return;
    CompDropBank(c->apstBanks[slot]);
    c->apstBanks[slot] = b;
    CompHoldBank(b);
}

// In single-bank mode the slot number plays no part: the one bank is dropped and the component
// switches to an empty-handed pstBank with list mode on. In list mode a slot out of range is
// ignored.
void SND_fn_vRemoveComponentBank(SND_tdstObjectSoundComponent* c, uint32_t slot) {
    if (!c) return;
    if (!(c->ulFlags & SND_k_Comp_BankList)) {
        CompDropBank(c->pstBank);
        c->ulFlags |= SND_k_Comp_BankList;
        return;
    }
    if (slot < SND_k_ComponentBanks) CompDropBank(c->apstBanks[slot]);
}

// In list mode a run bank hides the component's own bank in the same slot. In single-bank mode
// slot 0 alone can give a bank. The result carries no extra reference.
SND_tdstSoundBank* SND_fn_pGetComponentBank(const SND_tdstObjectSoundComponent* c, uint32_t slot) {
    if (!c || slot >= SND_k_ComponentBanks) return nullptr;
    if (!(c->ulFlags & SND_k_Comp_BankList)) return slot == 0 ? c->pstBank : nullptr;
    return c->apstRunBanks[slot] ? c->apstRunBanks[slot] : c->apstBanks[slot];
}

void SND_fn_vSetComponentAction(SND_tdstObjectSoundComponent* c, void* pvAction) {
    if (!c) return;
    // Counted before the old action is dropped, because both may be the same. At count 1 this goes
    // to 2 and back to 1; dropping first would release the action still in use.
    if (pvAction) ++static_cast<SND_tdstSoundAction*>(pvAction)->uwReferenceCount;
    CompDropActions(c);
    c->ucActionKind = 0;
    c->pvAction = pvAction;
}

void SND_fn_vSetComponentActionList(SND_tdstObjectSoundComponent* c, SND_tdstSoundSet* set) {
    if (!c) return;
    // Same order as for a single action: the list may be the one already held.
    if (set) ++set->uwReferenceCount;
    CompDropActions(c);
    c->ucActionKind = 1;
    c->pstActionList = set;
}

void SND_fn_vClearComponentActions(SND_tdstObjectSoundComponent* c) {
    if (!c) return;
    c->ulFlags &= ~SND_k_Comp_Actions;
    CompDropActions(c);
}

// The notices are cleared even when the component has no actions. The fire counts need the actions
// flag, and they live in the shared action, so other components holding it see the reset too.
void SND_fn_vResetComponentActions(SND_tdstObjectSoundComponent* c) {
    if (c) std::memset(c->aucNotices, 0, sizeof(c->aucNotices));
    if (!c || !(c->ulFlags & SND_k_Comp_Actions)) return;
    if (c->ucActionKind == 1) SND_fn_vResetSoundSetFireCounts(c->pstActionList);
    else if (c->pvAction) static_cast<SND_tdstSoundAction*>(c->pvAction)->ulFireCount = 0;
}

void SND_fn_vSetComponentSoundRecord(SND_tdstObjectSoundComponent* c, SND_tdstSoundRecord* r) {
    if (!c || c->pstRecord == r) return;
    CompHoldRecord(r);
    CompDropRecord(c->pstRecord);
    c->pstRecord = r;
}

void SND_fn_vUseDefaultSoundRecord(SND_tdstObjectSoundComponent* c) {
    if (!c) return;
    SND_fn_vSetComponentSoundRecord(c, CompDefaultRecord());
    // Replaces the whole flag word, so every other bit is cleared, including the ones for banks
    // and actions.
    c->ulFlags = 2;
}

void SND_fn_vAllocComponentParameters(SND_tdstObjectSoundComponent* c) {
    if (!c) return;
    c->ulFlags |= SND_k_Comp_Parameters;
    // An existing block is kept with its values, so a repeated call neither leaks nor resets it.
    if (c->pstParameters) return;
    c->pstParameters = static_cast<SND_tdstComponentParameters*>(MEM_fn_pvAlloc(sizeof(SND_tdstComponentParameters)));
    std::memset(c->pstParameters, 0, sizeof(SND_tdstComponentParameters));
}

void SND_fn_vFreeComponentParameters(SND_tdstObjectSoundComponent* c) {
    if (!c) return;
    c->ulFlags &= ~SND_k_Comp_Parameters;
    if (c->pstParameters) MEM_fn_vFree(c->pstParameters);
    c->pstParameters = nullptr;
}

namespace {

// Linear search by key. On a miss it returns null and leaves *index untouched, so index is valid
// only together with a non-null result.
SND_tdstKeyedValue* CompFindValue(const SND_tdstObjectSoundComponent* c, uint8_t key, uint32_t* index) {
    for (uint32_t i = 0; i < c->stValues.m_ulCount; ++i) {
        SND_tdstKeyedValue* v = BAS_fn_pGetElement(&c->stValues, i);
        if (v->ucKey == key) {
            if (index) *index = i;
            return v;
        }
    }
    return nullptr;
}

}  // namespace

// On a miss *value is left as it was. A null value pointer is allowed and merely tests whether the
// key exists.
bool SND_fn_bGetComponentValue(const SND_tdstObjectSoundComponent* c, uint8_t key, uint32_t* value) {
    const SND_tdstKeyedValue* v = c ? CompFindValue(c, key, nullptr) : nullptr;
    if (v && value) *value = v->ulValue;
    return v != nullptr;
}

// Overwrites an existing entry and appends otherwise, which keeps one entry per key. The lookup
// relies on that, as it stops at the first match.
void SND_fn_vSetComponentValue(SND_tdstObjectSoundComponent* c, uint8_t key, uint32_t value) {
    if (!c) return;
    if (SND_tdstKeyedValue* v = CompFindValue(c, key, nullptr)) {
        v->ulValue = value;
        return;
    }
    const SND_tdstKeyedValue added{value, key};
    BAS_fn_ulPushValue(&c->stValues, &added);
}

void SND_fn_vRemoveComponentValue(SND_tdstObjectSoundComponent* c, uint8_t key) {
    uint32_t index = 0;
    // The order of entries carries no meaning, since lookups go by key, so a removal may disturb
    // it. An index must not be kept across this call.
    if (c && CompFindValue(c, key, &index)) BAS_fn_vSwapRemoveAt(&c->stValues, index);
}

float* SND_fn_pGetComponentRollOff(SND_tdstObjectSoundComponent* c) { return c ? c->afRollOff : nullptr; }

void SND_fn_vStopComponentEvent(SND_tdstObjectSoundComponent* c) {
    if (!c || c->m_stEvent.m_ucKind == 0) return;
    c->m_stEvent.m_lRequest = -1;
}

// Collects the addresses of the pvObject fields, not their values, so the caller can change the
// objects in place. Two action types have such a field; a list with one bank event, one volumetric
// action and others gives 2. ucActionKind picks the list or the single action. Entries of slots
// past the returned count are not written.
uint32_t SND_fn_ulComponentActionObjectSlots(SND_tdstObjectSoundComponent* c, void** slots[10]) {
    if (!c) return 0;
    uint32_t n = 0;
    auto add = [&](void* action) {
        auto* h = static_cast<SND_tdstSoundAction*>(action);
        if (!h) return;
        if (h->ucType == SND_k_ActionBankEvent) slots[n++] = &static_cast<SND_tdstBankEventAction*>(action)->pvObject;
        else if (h->ucType == SND_k_ActionVolumetric) slots[n++] = &static_cast<SND_tdstVolumetricAction*>(action)->pvObject;
    };
    if (c->ucActionKind == 1) {
        if (c->pstActionList)
            for (void* a : c->pstActionList->apvActions) add(a);
    } else {
        add(c->pvAction);
    }
    return n;
}

uint8_t* SND_fn_pucGetSoundNotices(OBJ_cl_GameObject* o) {
    constexpr uint32_t kSound = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    // Both identity bits must be set; testing for a non-zero result would accept an object with
    // just one of them. The returned pointer leads into the live component, not to a copy.
    if (!o || (o->m_ulIdentity & kSound) != kSound || !o->m_pstExtended || !o->m_pstExtended->pstSound) return nullptr;
    return o->m_pstExtended->pstSound->aucNotices;
}
