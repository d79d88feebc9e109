// The video settings' tables follow a real heap compaction (in a child
// process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_VideoSettings.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Global because the relocation callback receives just a number and has no other way to reach the
// settings.
GDRV_st_VideoSettings g_stSettings;
const void* g_apvOld[2];
void* g_apvNew[2];

// Runs during the compaction. It asks the heap for the new addresses from the saved old ones,
// independently of the settings' own step, so that the two results can be compared afterwards.
void RelocateAll(uint32_t) {
    g_apvNew[0] = MEM_fn_pvRelocatedAddress(g_apvOld[0]);
    g_apvNew[1] = MEM_fn_pvRelocatedAddress(g_apvOld[1]);
    GDRV_fn_vRelocateVideoSettings(&g_stSettings);
}

bool CompactAndCheck() {
    // Taken before the tables are filled, so that their blocks come after it and have a gap to
    // move into.
    void* hole = compactionkit::takeCompactionHole();
    g_stSettings = GDRV_st_VideoSettings{};
    for (uint16_t i = 0; i < 8; ++i) {
        const GDRV_st_Resolution mode{static_cast<uint16_t>(640 + i), static_cast<uint16_t>(480 + i)};
        BAS_fn_ulPushValue(&g_stSettings.m_stResolutions, &mode);
    }
    for (uint32_t t : {0u, 2u, 4u}) BAS_fn_ulPushValue(&g_stSettings.m_stMultisampleTypes, &t);
    // Saved after the last push, since a push that grows an array may move its block.
    g_apvOld[0] = g_stSettings.m_stResolutions.m_pvData;
    g_apvOld[1] = g_stSettings.m_stMultisampleTypes.m_pvData;

    compactionkit::compactThroughHole(hole, RelocateAll);
    KIT_CHECK(g_stSettings.m_stResolutions.m_pvData == g_apvNew[0]);
    KIT_CHECK(g_stSettings.m_stMultisampleTypes.m_pvData == g_apvNew[1]);
    // Without a real move the two address checks above would prove nothing.
    KIT_CHECK(g_apvNew[0] != g_apvOld[0], "the resolution table moved");
    KIT_CHECK(BAS_fn_ulGetCount(&g_stSettings.m_stResolutions) == 8);
    // The last mode pushed, i = 7: 640 + 7 by 480 + 7. Reading it shows that the contents moved
    // along with the pointer.
    KIT_CHECK(BAS_fn_pGetElement(&g_stSettings.m_stResolutions, 7)->uwWidth == 647);
    KIT_CHECK(BAS_fn_pGetElement(&g_stSettings.m_stResolutions, 7)->uwHeight == 487);
    KIT_CHECK(*BAS_fn_pGetElement(&g_stSettings.m_stMultisampleTypes, 2) == 4);
    GDRV_fn_vFreeVideoSettings(&g_stSettings);
    KIT_CHECK(g_stSettings.m_stResolutions.m_pvData == nullptr);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(VideoSettingsRelocation, TablesFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
