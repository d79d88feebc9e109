// The command list's relocation step under a real compaction of the engine
// heap: every queued command, its link and the material it holds are found
// again at their new addresses, as is the manager's remembered target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/video/VID_Manager.h"
#include "tests/kit/CompactionKit.h"

namespace {

// The relocation callback gets only a number, so it has to reach the manager through a global.
VID_cl_Manager* g_vidRelocManager = nullptr;

void vidRelocAll(uint32_t) { VID_fn_vRelocateCommands(g_vidRelocManager); }

bool vidRelocCompactAndCheck() {
    // The manager comes from malloc, whose blocks do not move, so this pointer stays good while
    // the commands and the material change address.
    g_vidRelocManager = static_cast<VID_cl_Manager*>(std::malloc(sizeof(VID_cl_Manager)));
    new (g_vidRelocManager) VID_cl_Manager{};
    VID_g_pManager = g_vidRelocManager;
    // The hole is taken before the material and the commands are allocated, so that compacting
    // through it has blocks to move.
    void* hole = compactionkit::takeCompactionHole();
    MAT_st_Material* material = MAT_fn_pCreateMaterial(2);
    material->m_ulLocation = 0xBEEF;
    ++material->m_uwRefCount;
    // The old address is kept for comparison only and must not be read through after the
    // compaction.
    const void* before = material;
    // The handles 1 to 4 number the commands, so the walk below can check their order.
    VID_fn_vPlayPlayer(1, 0);
    VID_fn_vSetMaterial(2, material, 1, 1);
    VID_fn_vSetSecondMaterial(3, material, 0, 1);
    VID_fn_vSetCursor(4, 0.25f);
    compactionkit::compactThroughHole(hole, &vidRelocAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    uint32_t expected = 1;
    for (VID_cl_ManagerCommand* c = g_vidRelocManager->m_pCommands; c; c = c->m_pNext) {
        KIT_CHECK(c->m_ulHandle == expected, "the commands keep their order");
        if (auto* set = dynamic_cast<VID_cl_CommandSetMaterial*>(c)) {
            KIT_CHECK(set->m_pstMaterial != before, "the material moved");
            KIT_CHECK(set->m_pstMaterial->m_ulLocation == 0xBEEF);
        }
        if (auto* second = dynamic_cast<VID_cl_CommandSetSecondMaterial*>(c))
            KIT_CHECK(second->m_pstMaterial->m_ulLocation == 0xBEEF);
        ++expected;
    }
    // The count starts at 1, so four commands end at 5; a list cut short by a stale link would
    // stop lower.
    KIT_CHECK(expected == 5, "four commands");
    KIT_CHECK(g_vidRelocManager->m_pstRememberedMaterial->m_ulLocation == 0xBEEF);
    KIT_CHECK(g_vidRelocManager->m_pstRememberedMaterial->m_uwRefCount == 4, "the test's, two commands' and the manager's");
    return compactionkit::checksHeld();
}

TEST(VideoRelocation, QueuedCommandsAndTheirMaterialsFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(vidRelocCompactAndCheck);
}

}  // namespace
