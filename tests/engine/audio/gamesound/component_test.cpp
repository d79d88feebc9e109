// The sound component of a game object: its section of game-object records
// through the writer, banks by slot, actions, references on copy and delete,
// byte-keyed values, and the own event the object code stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/base/ByteStream.h"
#include "tools/sound_writers/SoundWriters.h"

namespace {

using sndrecords::kNoKey;

// The starting count stands for references the test accounts for by hand. A bank stored straight
// into a component's field hands one of them over. One passed through SND_fn_vSetComponentBank
// gains a reference, so the test must still release its own.
SND_tdstSoundBank* CompBank(uint16_t references = 1) {
    SND_tdstSoundBank* b = SND_fn_poNewSoundBank();
    b->uwReferenceCount = references;
    return b;
}

// A section comes in two streams, bytes and 32-bit keys, because the loader reads them through
// separate readers and each can run short on its own.
struct CompSection {
    std::vector<uint8_t> data;
    std::vector<uint32_t> keys;
};

CompSection CompWrite(const sndrecords::Component& c) {
    CompSection s;
    ByteWriter w;
    sndrecords::writeComponent(w, s.keys, c);
    s.data = w.take();
    return s;
}

// Reads a section whose keys are all -1 (nothing is asked of a loader); the
// readers' offsets tell what was consumed.
struct CompRead {
    bool ok;
    size_t dataRead, keysRead;
};
// The key reader works in bytes, so the size is multiplied by 4 going in and the offset divided by
// 4 coming out: 20 keys are 80 bytes. With a null component the section is still stepped over,
// which lets callers check offsets alone.
CompRead CompLoad(SND_tdstObjectSoundComponent* c, const CompSection& s) {
    ByteReader data(s.data.data(), s.data.size());
    ByteReader keys(s.keys.data(), s.keys.size() * 4);
    const bool ok = SND_fn_bLoadObjectSoundComponent(c, data, keys, 0);
    return {ok, data.offset(), keys.offset() / 4};
}

TEST(SoundComponent, TheSectionLayoutFollowsItsFlags) {
    struct Case {
        const char* name;
        uint32_t flags;
        size_t keys;  // keys read
        size_t data;  // bytes read
    };
    // The base is 16 bytes and one bank key; flag 0x40 turns that key into 10 or 20. Roll-off adds
    // four floats and a byte, 17 in all. In the last case 20 bank keys, a record and a shape make
    // 22, and the data is 16 + 17 = 33: bit 3 beside 0x02 means a shape, so the extra byte of the
    // actions case is absent.
    const Case cases[] = {
        {"one bank", 0x0, 1, 16},
        {"version 1 bank list: 20 keys", 0x10000 | 0x40, 20, 16},
        {"version 0 bank list: 10 keys", 0x40, 10, 16},
        {"version 2 bank list: 10 keys", 0x20000 | 0x40, 10, 16},
        {"sound record", 0x02, 2, 16},
        {"sound record and shape: no action keys", 0x02 | 0x08, 3, 16},
        {"actions", 0x08, 2, 17},
        {"roll-off values", 0x80, 1, 33},
        {"everything", 0x10000 | 0x40 | 0x02 | 0x08 | 0x80, 22, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sndrecords::Component w;
        w.flags = c.flags;
        w.distance1 = 3.0f;
        w.volume = -6.0f;
        // Four different values, so that a mix-up of the stored order shows, and a default flag of
        // 0, the opposite of the 1 expected when the section has no roll-off.
        w.rollOff = {1.0f, 2.0f, 3.0f, 4.0f};
        w.useDefaultRollOff = 0;
        const CompSection s = CompWrite(w);
        SND_tdstObjectSoundComponent* comp = SND_fn_poNewObjectSoundComponent();
        const CompRead r = CompLoad(comp, s);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.keysRead, c.keys);
        EXPECT_EQ(r.keysRead, s.keys.size()) << "the writer and the reader agree";
        EXPECT_EQ(r.dataRead, c.data);
        EXPECT_EQ(r.dataRead, s.data.size());
        EXPECT_EQ(comp->fDistance1, 3.0f);
        EXPECT_EQ(comp->fVolume, -6.0f);
        if (c.flags & 0x80) {
            EXPECT_EQ(comp->afRollOff[2], 3.0f) << "stored first, second, fourth, third";
            EXPECT_EQ(comp->afRollOff[3], 4.0f);
            EXPECT_EQ(comp->ucUseDefaultRollOff, 0);
        } else {
            EXPECT_EQ(comp->afRollOff[0], -1.0f);
            EXPECT_EQ(comp->ucUseDefaultRollOff, 1);
        }
        // Bit 3 has two meanings in the data: a shape when 0x02 is set too, actions otherwise.
        // After loading it must mean actions alone, so flags 0x0A give 0 here and 0x08 stays 0x08.
        EXPECT_EQ(comp->ulFlags & 0x08, (c.flags & 0x0A) == 0x08 ? 0x08u : 0u) << "bit 3 cleared after a shape";
        // The same section stepped over without a component.
        EXPECT_EQ(CompLoad(nullptr, s).keysRead, c.keys);
        SND_fn_vDeleteObjectSoundComponent(comp);
    }
}

TEST(SoundComponent, ASectionCutShortIsReported) {
    sndrecords::Component w;
    // These flags give 33 bytes and 20 keys, so the loop tries each length from 0 to 32 with the
    // keys complete.
    w.flags = 0x10000 | 0x40 | 0x80;
    const CompSection whole = CompWrite(w);
    for (size_t n = 0; n < whole.data.size(); ++n) {
        CompSection cut = whole;
        cut.data.resize(n);
        EXPECT_FALSE(CompLoad(nullptr, cut).ok) << n;
    }
    CompSection fewKeys = whole;
    // One key short of the 20 the bank list needs, with the bytes complete. A real component is
    // used here, so deleting it after a failed load is exercised as well.
    fewKeys.keys.resize(19);
    SND_tdstObjectSoundComponent* comp = SND_fn_poNewObjectSoundComponent();
    EXPECT_FALSE(CompLoad(comp, fewKeys).ok);
    SND_fn_vDeleteObjectSoundComponent(comp);
}

TEST(SoundComponent, BanksBySlot) {
    SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
    SND_tdstSoundBank* b = CompBank();
    SND_tdstSoundBank* n = CompBank();
    // Stored without counting: the bank's one reference now belongs to the component, and the test
    // must not release it.
    c->pstBank = b;
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 0), b);
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 1), nullptr) << "a single bank has only slot 0";
    // The check for the bank already held comes before the switch to a bank list, so slot 3 has no
    // effect and the component stays single.
    SND_fn_vSetComponentBank(c, b, 3);
    EXPECT_EQ(c->pstBank, b) << "the bank it holds: nothing happens";
    SND_fn_vSetComponentBank(c, n, 3);
    EXPECT_NE(c->ulFlags & SND_k_Comp_BankList, 0u);
    EXPECT_EQ(c->pstBank, nullptr);
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 0), b) << "the old bank moves to slot 0";
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 3), n);
    EXPECT_EQ(n->uwReferenceCount, 2);
    EXPECT_EQ(b->uwReferenceCount, 1) << "moved, not counted again";
    SND_fn_vSetComponentBank(c, n, 3);
    EXPECT_EQ(n->uwReferenceCount, 2);
    // Slots run from 0 to 19, matching the 20 keys of the longest bank list.
    SND_fn_vSetComponentBank(c, n, 20);
    EXPECT_EQ(n->uwReferenceCount, 2) << "slot 20 is ignored";
    // A run-time bank hides the data's bank of its slot.
    SND_tdstSoundBank* run = CompBank(2);
    c->apstRunBanks[3] = run;
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 3), run);
    // Removal acts on the data's bank, n, which drops from 2 to 1. The run-time bank keeps its
    // count of 2 until the component is deleted.
    SND_fn_vRemoveComponentBank(c, 3);
    EXPECT_EQ(n->uwReferenceCount, 1);
    SND_fn_vDeleteObjectSoundComponent(c);  // releases b (to 0) and run (to 1)
    EXPECT_EQ(run->uwReferenceCount, 1);
    SND_fn_vReleaseSoundBank(run);
    SND_fn_vReleaseSoundBank(n);

    // A single-bank component given a bank for slot 0 releases its bank.
    c = SND_fn_poNewObjectSoundComponent();
    // One reference for the component and one for the test, so the count can still be read once
    // the component has let go: 2 becomes 1.
    SND_tdstSoundBank* old = CompBank(2);
    c->pstBank = old;
    SND_tdstSoundBank* fresh = CompBank();
    SND_fn_vSetComponentBank(c, fresh, 0);
    EXPECT_EQ(old->uwReferenceCount, 1);
    EXPECT_EQ(SND_fn_pGetComponentBank(c, 0), fresh);
    SND_fn_vDeleteObjectSoundComponent(c);
    SND_fn_vReleaseSoundBank(old);
    SND_fn_vReleaseSoundBank(fresh);
}

TEST(SoundComponent, CopiesShareTheirRecordsWithReferences) {
    SND_tdstObjectSoundComponent* s = SND_fn_poNewObjectSoundComponent();
    SND_tdstSoundBank* single = CompBank();
    SND_tdstSoundBank* listed = CompBank();
    SND_tdstSoundRecord* record = SND_fn_poNewSoundRecord();
    record->uwReferenceCount = 1;
    // The three records below go in uncounted, so each count of 1 is the source's own. After the
    // copy each must be 2.
    s->pstBank = single;
    s->apstBanks[4] = listed;
    s->pstRecord = record;
    s->fVolume = -3.0f;
    s->ulFlags = 0x40;
    s->afRollOff[1] = 9.0f;
    s->m_ucKind = SND_k_ComponentKind_OwnEvent;
    s->m_stEvent.m_ucKind = 3;
    s->m_stEvent.m_lRequest = 9;
    s->m_lCurrentRequest = 9;
    SND_tdstObjectSoundComponent* d = SND_fn_poNewObjectSoundComponent();
    // A request other than -1 in the target shows that the copy resets the field rather than
    // leaving it as it was.
    d->m_stEvent.m_lRequest = 5;
    SND_fn_vCopyObjectSoundComponent(d, s);
    EXPECT_EQ(d->pstBank, single);
    EXPECT_EQ(d->apstBanks[4], listed);
    EXPECT_EQ(single->uwReferenceCount, 2);
    EXPECT_EQ(listed->uwReferenceCount, 2);
    EXPECT_EQ(record->uwReferenceCount, 2);
    EXPECT_EQ(d->fVolume, -3.0f);
    EXPECT_EQ(d->ulFlags, 0x40u);
    EXPECT_EQ(d->afRollOff[1], 9.0f);
    // The copy names the same event but plays nothing of its own.
    EXPECT_EQ(d->m_ucKind, SND_k_ComponentKind_OwnEvent);
    EXPECT_EQ(d->m_stEvent.m_ucKind, 3);
    EXPECT_EQ(d->m_stEvent.m_lRequest, -1);
    EXPECT_EQ(d->m_lCurrentRequest, -1);
    EXPECT_EQ(s->m_stEvent.m_lRequest, 9) << "the source keeps playing";
    // Deleting the copy gives back just what it took, 2 to 1, so the source still holds valid
    // records and its own deletion drops the last references.
    SND_fn_vDeleteObjectSoundComponent(d);
    EXPECT_EQ(single->uwReferenceCount, 1);
    EXPECT_EQ(record->uwReferenceCount, 1);
    SND_fn_vDeleteObjectSoundComponent(s);
}

TEST(SoundComponent, StoppingTheEventNeedsAnEventOfSomeKind) {
    struct Case {
        uint8_t eventKind;
        int32_t after;
    };
    // Kind 0 means no event, so request 7 is left alone. Kinds 1 and 255 stand for both ends of
    // the non-zero range, and there the request becomes -1.
    for (const Case c : {Case{0, 7}, Case{1, -1}, Case{255, -1}}) {
        SCOPED_TRACE(static_cast<int>(c.eventKind));
        SND_tdstObjectSoundComponent* sound = SND_fn_poNewObjectSoundComponent();
        sound->m_stEvent.m_ucKind = c.eventKind;
        sound->m_stEvent.m_lRequest = 7;
        SND_fn_vStopComponentEvent(sound);
        EXPECT_EQ(sound->m_stEvent.m_lRequest, c.after);
        SND_fn_vDeleteObjectSoundComponent(sound);
    }
    SND_fn_vStopComponentEvent(nullptr);
}

TEST(SoundComponent, ActionsValuesAndParameters) {
    // The pools are created before the component and destroyed after its deletion; keep that
    // order.
    SND_fn_vCreateSoundPools();
    SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
    // The action comes from the engine's allocator because the component frees it on the last
    // release. It is zeroed so that its reference count starts at 0 and setting it makes 1.
    auto* single = static_cast<SND_tdstBankEventAction*>(MEM_fn_pvAlloc(sizeof(SND_tdstBankEventAction)));
    std::memset(single, 0, sizeof(*single));
    single->stHeader.ucType = SND_k_ActionBankEvent;
    single->stHeader.ulFireCount = 3;
    // A made-up address that must never be followed. The test compares the slot's address and sets
    // the slot to null before the action is released.
    single->pvObject = reinterpret_cast<void*>(uintptr_t{0x1000});
    SND_fn_vSetComponentAction(c, single);
    c->ulFlags |= SND_k_Comp_Actions;
    EXPECT_EQ(single->stHeader.uwReferenceCount, 1);
    SND_fn_vResetComponentActions(c);
    EXPECT_EQ(single->stHeader.ulFireCount, 0u);
    void** slots[10];
    // The call fills the array with addresses of the object pointers, not the pointers themselves,
    // so a caller can change them in place. The count is asserted because slots[0] is read next.
    ASSERT_EQ(SND_fn_ulComponentActionObjectSlots(c, slots), 1u);
    EXPECT_EQ(slots[0], &single->pvObject);
    *slots[0] = nullptr;
    // A list replaces the single action, which is released (and freed).
    auto* set = static_cast<SND_tdstSoundSet*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundSet)));
    std::memset(set, 0, sizeof(*set));
    SND_fn_vSetComponentActionList(c, set);
    EXPECT_EQ(c->ucActionKind, 1);
    EXPECT_EQ(c->pvAction, nullptr);
    EXPECT_EQ(set->uwReferenceCount, 1);
    // This drops the list's one reference, so set must not be used afterwards.
    SND_fn_vClearComponentActions(c);
    EXPECT_EQ(c->ulFlags & SND_k_Comp_Actions, 0u);
    EXPECT_EQ(c->pstActionList, nullptr);

    // Byte-keyed values: set or append, find, remove (the last moves in).
    uint32_t v = 0;
    EXPECT_FALSE(SND_fn_bGetComponentValue(c, 5, &v));
    SND_fn_vSetComponentValue(c, 5, 50);
    SND_fn_vSetComponentValue(c, 6, 60);
    SND_fn_vSetComponentValue(c, 7, 70);
    // Key 5 exists, so its value is overwritten and the count stays 3.
    SND_fn_vSetComponentValue(c, 5, 55);
    EXPECT_EQ(c->stValues.m_ulCount, 3u);
    ASSERT_TRUE(SND_fn_bGetComponentValue(c, 5, &v));
    EXPECT_EQ(v, 55u);
    // Removal does not keep the order: 5, 6, 7 becomes 7, 6. Code that removes while walking by
    // index must look at the same index again.
    SND_fn_vRemoveComponentValue(c, 5);
    EXPECT_EQ(BAS_fn_pGetElement(&c->stValues, 0)->ucKey, 7);
    EXPECT_FALSE(SND_fn_bGetComponentValue(c, 5, &v));

    SND_fn_vAllocComponentParameters(c);
    ASSERT_NE(c->pstParameters, nullptr);
    EXPECT_NE(c->ulFlags & SND_k_Comp_Parameters, 0u);
    SND_tdstComponentParameters* block = c->pstParameters;
    // A second call keeps the existing block, so pointers to it stay good and nothing leaks.
    SND_fn_vAllocComponentParameters(c);
    EXPECT_EQ(c->pstParameters, block);
    SND_fn_vFreeComponentParameters(c);
    EXPECT_EQ(c->pstParameters, nullptr);
    // Without a parameter block the result points into the component itself, so it must not be
    // kept past the component's deletion.
    EXPECT_EQ(SND_fn_pGetComponentRollOff(c), c->afRollOff);
    EXPECT_EQ(c->ulLipCode1, 0x7878u);
    EXPECT_EQ(c->lTalkRequest, -1);
    SND_fn_vDeleteObjectSoundComponent(c);
    SND_fn_vDestroySoundPools();
}

}  // namespace
