// sound.fat tables on any bytes: built or refused whole, and a built table
// holds only item lists that its counts describe; its entries are then
// searched and listed as the sound thread does.
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "tests/kit/FuzzKit.h"
#include "tools/sound_writers/SoundWriters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)s_quiet;
    SND_g_lCurrentLanguageId = 4;
    if (!SND_fn_bBuildSoundFat(data, size)) {
        if (SND_g_pstSoundFat) std::abort();
        return 0;
    }
    const SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat;
    if (SND_g_ulCurrentLanguagePosition >= SND_k_ulMaxFatLanguages) std::abort();
    for (uint32_t e = 0; e < pstTable->ulCount; ++e) {
        const SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
        // Touch every item the counts claim: an over-read shows under ASan.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < stEntry.ulSharedCount; ++i) sum += stEntry.pShared[i].ulSize;
        for (const SND_tdstSoundFatItem* pList : stEntry.apLanguage)
            for (uint32_t i = 0; pList && i < stEntry.ulLanguageCount; ++i) sum += pList[i].ulSize;
        (void)sum;
        SND_fn_lFindFatEntry(stEntry.ulEntryId, true);
        uint32_t ulCount = 0;
        SND_fn_pGetFatItems(e, true, &ulCount);
        SND_fn_pGetFatItems(e, false, &ulCount);
    }
    SND_fn_vFreeSoundFat();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    auto table = [](std::vector<int32_t> languages, std::optional<uint32_t> count) {
        sndfat::Table t;
        t.languageIds = std::move(languages);
        t.languageCount = count;
        for (uint32_t key : {0xB0u, 0xB1u, 0xB0u}) {
            sndfat::Entry e;
            e.key = key;
            e.common = {{0x30000001u + key, std::vector<uint8_t>(24, 1)}, {0x50000000u, std::vector<uint8_t>(8, 2)}};
            e.languages.assign(t.languageIds.size(), {sndfat::Item{0x30000100u + key, std::vector<uint8_t>(16, 3)}});
            t.entries.push_back(e);
        }
        return sndfat::build(t).fat;
    };
    return {table({1}, 0), table({3}, 1), table({4, 1, 3}, std::nullopt), table({1, 2, 3, 4, 5, 6}, std::nullopt)};
}
