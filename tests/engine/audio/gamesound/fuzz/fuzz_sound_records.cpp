// Every loader of the game sound interface's bigfile records over any entry
// bytes: the first byte of the input picks the loader (manager data, sound
// record, bank, mix, the three actions, sound set), the rest is the entry's
// data. A record that comes out is released.
#include <cstdlib>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/sound_writers/SoundWriters.h"

namespace {

// The same key goes into the bigfile's single slot and to the call that opens it, so both must
// change together.
constexpr uint32_t kFuzzRecordKey = 0x5A01;
// Stays -1 until the first input has run the setup. Later inputs reuse the index found then, and a
// negative result makes each input return at once.
int32_t g_lFuzzRecordEntry = -1;

// The position in this table is the loader number: the first input byte selects it, FuzzSeed
// callers pass it and FuzzRelease switches on it. Moving or inserting a loader means changing the
// seeds and the release cases as well. Positions 4, 5 and 6 are the actions, which share the
// default release case.
constexpr LOA_tdpfn_Loader kFuzzLoaders[] = {
    SND_fn_pLoadSoundManagerData,  SND_fn_pvLoadSoundRecord,     SND_fn_pvLoadSoundBank,
    SND_fn_pvLoadSoundMix,         SND_fn_pvLoadBankEventAction, SND_fn_pvLoadMixAction,
    SND_fn_pvLoadVolumetricAction, SND_fn_pvLoadSoundSet,
};
// Taken from the table so that the modulo on the input byte cannot index past its end.
constexpr size_t kFuzzLoaderCount = sizeof(kFuzzLoaders) / sizeof(kFuzzLoaders[0]);

// Puts the loader number in front of the record's bytes, the layout that the entry point takes
// apart again.
std::vector<uint8_t> FuzzSeed(uint8_t loader, const sndrecords::Record& r) {
    std::vector<uint8_t> bytes = sndrecords::recordBytes(r);
    bytes.insert(bytes.begin(), loader);
    return bytes;
}

// Each case must cast to the type its loader produced. The reference count is set to 1 first,
// whatever the load left there, so that the single release that follows is the last one.
void FuzzRelease(size_t loader, void* record) {
    switch (loader) {
        case 0: break;  // the manager block stays (the module's)
        case 1: static_cast<SND_tdstSoundRecord*>(record)->uwReferenceCount = 1; SND_fn_vReleaseSoundRecord(static_cast<SND_tdstSoundRecord*>(record)); break;
        case 2: static_cast<SND_tdstSoundBank*>(record)->uwReferenceCount = 1; SND_fn_vReleaseSoundBank(static_cast<SND_tdstSoundBank*>(record)); break;
        case 3: static_cast<SND_tdstSoundMix*>(record)->uwReferenceCount = 1; SND_fn_vReleaseSoundMix(static_cast<SND_tdstSoundMix*>(record)); break;
        case 7: static_cast<SND_tdstSoundSet*>(record)->uwReferenceCount = 1; SND_fn_vReleaseSoundSet(static_cast<SND_tdstSoundSet*>(record)); break;
        default:
            static_cast<SND_tdstSoundAction*>(record)->uwReferenceCount = 1;
            SND_fn_vReleaseSoundReference(record);
            break;
    }
}

}  // namespace

// Gives every loader at least one well-formed record to mutate. The sound record and the
// volumetric action get two, so that an altered form and the default form are both starting
// points.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    sndrecords::ManagerData manager = sndrecords::sampleManagerData(3, 40);
    manager.format |= 0x02 | 0x08;
    manager.options = 0x03;
    sndrecords::SoundRecord old;
    old.versionFlags = 0x0001;
    old.ids = {1, 2};
    sndrecords::Bank bank;
    bank.flags = 0x11;
    bank.id = 0x77;
    sndrecords::EventRecord linked;
    linked.place = 2;
    linked.minor = 2;
    linked.linked = 1;
    linked.objectKeys = {sndrecords::kNoKey, sndrecords::kNoKey};
    sndrecords::EventRecord older;
    older.major = 0;
    older.minor = 2;
    // Three different events in one bank let a single seed reach the linked, the older and the
    // default form.
    bank.events = {linked, older, sndrecords::EventRecord{}};
    sndrecords::Mix mix;
    mix.parameters = {1.0f, 2.0f};
    mix.offsets = {-1.0f, -2.0f};
    mix.priority = 4;
    mix.flags = 1;
    sndrecords::BankEventAction bankEvent;
    bankEvent.flags = 0x40;
    bankEvent.bankSlot = 3;
    sndrecords::VolumetricAction olderVolumetric;
    olderVolumetric.type = 2;
    return {FuzzSeed(0, sndrecords::managerRecord(manager)),
            FuzzSeed(1, sndrecords::soundRecord(old)),
            FuzzSeed(1, sndrecords::soundRecord(sndrecords::SoundRecord{})),
            FuzzSeed(2, sndrecords::bankRecord(bank)),
            FuzzSeed(3, sndrecords::mixRecord(mix)),
            FuzzSeed(4, sndrecords::bankEventActionRecord(bankEvent)),
            FuzzSeed(5, sndrecords::mixActionRecord(sndrecords::MixAction{})),
            FuzzSeed(6, sndrecords::volumetricActionRecord(sndrecords::VolumetricAction{})),
            FuzzSeed(6, sndrecords::volumetricActionRecord(olderVolumetric)),
            FuzzSeed(7, sndrecords::soundSetRecord({sndrecords::kNoKey, sndrecords::kNoKey}))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader pointer doubles as the "already set up" mark: pools, manager data and the bigfile
    // are made on the first input and shared by the later ones.
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        SND_fn_vCreateSoundPools();
        SND_fn_vCreateSoundManagerData();
        bigbuild::Entry slot;
        slot.key = kFuzzRecordKey;
        slot.type = sndrecords::kBankType;
        slot.payload = {0};
        g_lFuzzRecordEntry = bigfilekit::openFuzzBigfile("sndrec", {slot}, kFuzzRecordKey);
    }
    // The size test must come before the read of data[0]. It also keeps data + 1 from passing data
    // + size below.
    if (g_lFuzzRecordEntry < 0 || size == 0) return 0;
    // With eight loaders a first byte of 10 gives 10 % 8 = 2, the bank loader, so no byte value is
    // wasted.
    const size_t loader = data[0] % kFuzzLoaderCount;
    // The copy is exactly as long as the entry, so a read past its end leaves the allocation. A
    // one-byte input gives an empty entry.
    std::vector<uint8_t> bytes(data + 1, data + size);
    void* record = bigfilekit::loadHandedOver(kFuzzLoaders[loader], g_lFuzzRecordEntry, bytes.data(), bytes.size());
    // Requests the record made are carried out (or refused) before it goes.
    LOA_fn_vFlush();
    // Null means the loader refused the bytes, and there is nothing to release.
    if (record) FuzzRelease(loader, record);
    // Checked after a release and after a refusal alike: an event record still in use here was
    // left behind by this input, and would otherwise pile up unseen over the run.
    if (SND_g_stEventRecordPool.m_ulInUse != 0) std::abort();
    return 0;
}
