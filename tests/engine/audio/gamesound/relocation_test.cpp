// A compaction of the engine heap, in a child process, moves the pools, banks
// with their event records, sound records, mixes, sound sets, actions and a
// sound component (with its exclusive counters); their relocation steps
// translate every pointer they hold, and the addresses of the live mixes,
// banks and records follow them.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/OBJ_SoundExclusive.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "tests/kit/CompactionKit.h"

namespace {

// These are globals because the relocation callback receives nothing but a uint32_t.
// SoundRelocateAll rewrites each of them in place, and the checks after the compaction then reach
// the moved blocks through them.
SND_tdstObjectSoundComponent* g_pstRelocComponent = nullptr;
SND_tdstSoundBank* g_pstRelocBank = nullptr;
SND_tdstSoundBank* g_pstRelocRunBank = nullptr;
SND_tdstSoundRecord* g_pstRelocRecord = nullptr;
SND_tdstSoundSet* g_pstRelocSet = nullptr;
SND_cl_MTParams* g_pstRelocMixAction = nullptr;
SND_tdstSoundMix* g_pstRelocMix = nullptr;
SND_tdstSoundManagerData* g_pstRelocManager = nullptr;

// Handed to compactThroughHole as the relocation step. The pools and live records go first, then
// the test's own pointers, and last the two fix-ups, which need addresses that are already
// translated.
void SoundRelocateAll(uint32_t) {
    SND_fn_vRelocateSoundPools();
    SND_fn_vRelocateLiveRecords();
    // The casts to void** let one loop handle eight pointer types, each rewritten through its
    // address. A new global block must be added to this list, or the checks would read it at its
    // old address.
    for (void** p : {reinterpret_cast<void**>(&g_pstRelocComponent), reinterpret_cast<void**>(&g_pstRelocBank),
                     reinterpret_cast<void**>(&g_pstRelocRunBank), reinterpret_cast<void**>(&g_pstRelocRecord),
                     reinterpret_cast<void**>(&g_pstRelocSet), reinterpret_cast<void**>(&g_pstRelocMixAction),
                     reinterpret_cast<void**>(&g_pstRelocMix), reinterpret_cast<void**>(&g_pstRelocManager)})
        MEM_fn_vRelocatePointer(p);
    // Both fix-ups take the pointer by value, so they can't run before the loop above has replaced
    // it with the new address.
    SND_fn_vFixUpObjectSoundComponent(g_pstRelocComponent);
    SND_fn_vFixUpSoundManagerData(g_pstRelocManager);
}

// Builds a bank holding one reference and three events whose ids run up from firstId:
// RelocBank(200) stores 200, 201 and 202. The ids are written through plIdSlot, so they lie
// outside the event records and their storage has to survive the move too.
SND_tdstSoundBank* RelocBank(int32_t firstId) {
    SND_tdstSoundBank* b = SND_fn_poNewSoundBank();
    b->uwReferenceCount = 1;
    for (int32_t i = 0; i < 3; ++i) {
        SND_tdstEventRecord* e = SND_fn_poNewEventRecord();
        // The place equals the order of pushing, so index i later finds the id firstId + i.
        e->ucBankPlace = static_cast<uint8_t>(i);
        *e->plIdSlot = firstId + i;
        BAS_fn_ulPushValue(&b->stEvents, &e);
    }
    return b;
}

bool SoundCompactAndCheck() {
    // The hole is taken before anything else the test allocates. Once it is given up, the blocks
    // behind it can slide down, which the first check measures.
    void* hole = compactionkit::takeCompactionHole();
    SND_fn_vCreateSoundPools();
    g_pstRelocBank = RelocBank(100);
    g_pstRelocRunBank = RelocBank(200);
    g_pstRelocRecord = SND_fn_poNewSoundRecord();
    g_pstRelocRecord->uwReferenceCount = 1;
    g_pstRelocRecord->pvOwned = MEM_fn_pvAlloc(32);
    g_pstRelocMix = SND_fn_poNewSoundMix();
    g_pstRelocMix->uwReferenceCount = 1;
    // A recognisable value away from the start of the array, read back later to show that the
    // contents travelled with the mix.
    g_pstRelocMix->afOffsets[7] = -7.0f;
    g_pstRelocMixAction = static_cast<SND_cl_MTParams*>(MEM_fn_pvAlloc(sizeof(SND_cl_MTParams)));
    std::memset(g_pstRelocMixAction, 0, sizeof(SND_cl_MTParams));
    g_pstRelocMixAction->stHeader.ucType = SND_k_ActionMix;
    // A plain assignment that adds no reference: the mix keeps the count of 1 set above, which the
    // test itself gives back at the end.
    g_pstRelocMixAction->pstMix = g_pstRelocMix;
    g_pstRelocMixAction->stHeader.uwReferenceCount = 1;
    g_pstRelocSet = static_cast<SND_tdstSoundSet*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundSet)));
    std::memset(g_pstRelocSet, 0, sizeof(SND_tdstSoundSet));
    SND_fn_vAddSoundSetRecord(g_pstRelocSet, g_pstRelocMixAction);
    g_pstRelocManager = static_cast<SND_tdstSoundManagerData*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundManagerData)));
    std::memset(g_pstRelocManager, 0, sizeof(SND_tdstSoundManagerData));
    SND_fn_vInitSoundManagerData(g_pstRelocManager);
    // The index changes after the initialisation, so the fix-up runs again to make pstLine agree
    // with it. Type 4 then points at astVolumeLines[2], inside the same block.
    g_pstRelocManager->astSoundTypes[4].ucLineIndex = 2;
    SND_fn_vFixUpSoundManagerData(g_pstRelocManager);

    SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
    g_pstRelocComponent = c;
    c->ulFlags |= SND_k_Comp_BankList;
    // Slot 3 is used rather than slot 0, so a translation that handled just the first entry would
    // be noticed.
    c->apstBanks[3] = g_pstRelocBank;
    c->apstRunBanks[0] = g_pstRelocRunBank;
    // The bank sits in two run-time slots, 0 and 7. RelocBank gave it one reference and this adds
    // the second, so that deleting the component can drop one for each slot.
    ++g_pstRelocRunBank->uwReferenceCount;
    c->apstRunBanks[7] = g_pstRelocRunBank;
    c->pstRecord = g_pstRelocRecord;
    c->pstActionList = g_pstRelocSet;
    g_pstRelocSet->uwReferenceCount = 1;
    c->ucActionKind = 1;
    SND_fn_vAllocComponentParameters(c);
    c->pstParameters->aulValues[5] = 55;
    SND_fn_vSetComponentValue(c, 9, 99);
    // Key 12 is taken twice and key 40000 once, hence the counts 2 and 1 expected after the move.
    // 40000 doesn't fit in a signed 16-bit value, so it also covers large keys.
    OBJ_fn_vTakeExclusiveCounter(12, c);
    OBJ_fn_vTakeExclusiveCounter(12, c);
    OBJ_fn_vTakeExclusiveCounter(40000, c);

    // The old addresses are kept for comparison and distance; the test doesn't read through them
    // once the blocks have moved.
    const char* oldComponent = reinterpret_cast<const char*>(c);
    const char* oldRecord = reinterpret_cast<const char*>(g_pstRelocRecord);
    const void* oldMix = g_pstRelocMix;
    const void* oldBank = g_pstRelocBank;
    const int32_t* oldSlot = SND_fn_ulGetBankEventData(g_pstRelocRunBank, 2);
    compactionkit::compactThroughHole(hole, SoundRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    // The local still holds the address from before the compaction. The global was translated by
    // the callback, so it is read again here.
    c = g_pstRelocComponent;
    // Old minus new is positive because blocks move towards lower addresses, and it must cover at
    // least the size of the hole.
    KIT_CHECK(oldComponent - reinterpret_cast<const char*>(c) >= compactionkit::kCompactionHoleSize, "moved");
    KIT_CHECK(oldRecord != reinterpret_cast<const char*>(g_pstRelocRecord), "the record moved");
    KIT_CHECK(c->apstBanks[3] == g_pstRelocBank, "the data's bank followed");
    KIT_CHECK(c->apstRunBanks[0] == g_pstRelocRunBank, "the first run-time bank followed");
    KIT_CHECK(c->apstRunBanks[7] == g_pstRelocRunBank, "every run-time bank followed");
    KIT_CHECK(c->pstRecord == g_pstRelocRecord);
    KIT_CHECK(c->pstActionList == g_pstRelocSet);
    KIT_CHECK(g_pstRelocSet->apvActions[0] == g_pstRelocMixAction, "the set's action followed");
    KIT_CHECK(g_pstRelocMixAction->pstMix == g_pstRelocMix, "the action's mix followed");
    KIT_CHECK(g_pstRelocMix->afOffsets[7] == -7.0f);
    // Both halves matter: the new address must be known and the old one forgotten. A list that
    // merely gained an entry would fail the second half.
    KIT_CHECK(SND_fn_bIsLiveSoundMix(g_pstRelocMix) && !SND_fn_bIsLiveSoundMix(oldMix), "the live mix followed");
    KIT_CHECK(SND_fn_bIsLiveSoundBank(g_pstRelocBank) && !SND_fn_bIsLiveSoundBank(oldBank), "the live bank followed");
    KIT_CHECK(SND_fn_bIsLiveSoundRecord(g_pstRelocRecord) && !SND_fn_bIsLiveSoundRecord(oldRecord),
              "the live record followed");
    KIT_CHECK(c->pstParameters->aulValues[5] == 55u);
    uint32_t value = 0;
    KIT_CHECK(SND_fn_bGetComponentValue(c, 9, &value) && value == 99u, "the keyed values followed");
    KIT_CHECK(OBJ_fn_ulGetExclusiveCounter(12, c) == 2u && OBJ_fn_ulGetExclusiveCounter(40000, c) == 1u,
              "the exclusive counters followed");
    KIT_CHECK(SND_fn_ulGetBankEventData(g_pstRelocRunBank, 2) != oldSlot, "the id slots' pool moved");
    for (int32_t i = 0; i < 3; ++i) {
        KIT_CHECK(*SND_fn_ulGetBankEventData(g_pstRelocBank, i) == 100 + i, "bank events");
        KIT_CHECK(*SND_fn_ulGetBankEventData(g_pstRelocRunBank, i) == 200 + i, "run-time bank events");
    }
    KIT_CHECK(g_pstRelocManager->astSoundTypes[4].pstLine == &g_pstRelocManager->astVolumeLines[2],
              "the manager's types point into it");
    // Everything is released through the moved records.
    SND_fn_vDeleteObjectSoundComponent(c);
    // The component goes first, since its action still refers to the mix; the test's own reference
    // is dropped after that.
    SND_fn_vReleaseSoundMix(g_pstRelocMix);
    KIT_CHECK(!SND_fn_bIsLiveSoundMix(g_pstRelocMix) && !SND_fn_bIsLiveSoundBank(g_pstRelocBank) &&
                  !SND_fn_bIsLiveSoundRecord(g_pstRelocRecord),
              "released through their moved addresses, they are forgotten");
    MEM_fn_vFree(g_pstRelocManager);
    // The two banks held six event records. A reference left over on either bank, such as the
    // doubled run-time one, would keep this above zero. It has to be read before the pools are
    // destroyed.
    KIT_CHECK(SND_g_stEventRecordPool.m_ulInUse == 0u);
    SND_fn_vDestroySoundPools();
    return true;
}

TEST(SoundRecordRelocation, ACompactionMovesPoolsRecordsAndComponents) {
    // The child keeps the pools, the reset memory services and the moved heap away from the other
    // tests of this program.
    KIT_EXPECT_PASSES_IN_CHILD(SoundCompactAndCheck);
}

}  // namespace
