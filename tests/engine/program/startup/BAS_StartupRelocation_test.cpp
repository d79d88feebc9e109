// The base layer's relocation step, run by a real heap compaction in a child
// process (a compaction moves every block of the process's heap).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/interface/input/INP.h"
#include "platform/input/input_testing.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/text/TXT.h"
#include "engine/program/startup/BAS_Startup.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"

namespace {

// The callback the second compaction runs through the memory services, so that the loader and the
// base layer can correct their pointers to moved blocks. The test reads the globals only after it
// has run.
void RelocateAll(uint32_t) {
    LOA_fn_vRelocate();
    BAS_fn_vRelocateBase();
}

// Runs in the child process and never returns. A failed check prints its text and clears ok but
// lets the later checks run, so one run reports every failure, and the exit code is 0 only when
// all of them held.
[[noreturn]] void CompactAndCheck() {
    bool ok = true;
    auto check = [&ok](bool c, const char* what) {
        if (!c) std::fprintf(stderr, "check failed: %s\n", what);
        ok = ok && c;
    };
    MEM_g_stServices = MEM_k_stDefaultServices;
    MEM_fn_vDefragment();
    // This block is taken before the base starts, so that the base's records land above it.
    // Compacting first closes the gaps already in the heap, which could otherwise take some of
    // those records below the hole.
    void* hole = MEM_fn_pvAlloc(64 * 1024);

    input_testing::ClearDevices();   // no keyboard or mouse: nothing written to Kolm.ini
    BAS_fn_vInitBase();
    TXT_fn_vInit();
    INP_g_poInputManager->PostEvent(INP_k_EventToList3 | 5);
    BAS_fn_vAddFrameMessage(3, 42);
    GEO_fn_vAddDisc(1.0f, 2.0f, 0.5f);
    // The addresses are kept as char pointers so that the later subtraction counts bytes. After
    // the compaction they are stale and serve only for that arithmetic.
    char* oldInput = reinterpret_cast<char*>(INP_g_poInputManager);
    char* oldHid = reinterpret_cast<char*>(HID_g_poInputManager);
    char* oldCurves = reinterpret_cast<char*>(CRV_g_pstCurveTable);
    char* oldTree = reinterpret_cast<char*>(GEO_g_pstDiscTree);
    char* oldText = reinterpret_cast<char*>(TXT_g_pstTextSystem);

    // Freeing the hole opens a gap of 65,536 bytes below the records, which the next compaction
    // closes. The callback has to be installed before that call, or the globals would still hold
    // the old addresses.
    MEM_fn_vFree(hole);
    MEM_g_stServices = MEM_k_stDefaultServices;
    MEM_g_stServices.m_pfnRelocateAll = RelocateAll;
    MEM_fn_vDefragment();

    // Old minus new is positive when a block moved down. A record that was 70,000 bytes into the
    // heap and is now at 4,464 gives 65,536, just enough to pass.
    check(oldInput - reinterpret_cast<char*>(INP_g_poInputManager) >= 64 * 1024, "the input manager moved");
    check(oldHid - reinterpret_cast<char*>(HID_g_poInputManager) >= 64 * 1024, "the HID manager moved");
    check(oldCurves - reinterpret_cast<char*>(CRV_g_pstCurveTable) >= 64 * 1024, "the curve table moved");
    check(oldTree - reinterpret_cast<char*>(GEO_g_pstDiscTree) >= 64 * 1024, "the disc tree moved");
    check(oldText - reinterpret_cast<char*>(TXT_g_pstTextSystem) >= 64 * 1024, "the text system moved");
    // Every moved record still works.
    check(INP_g_poInputManager->GetInput(0, 3) == (INP_k_EventToList3 | 5), "the input events survived");
    // The step goes through the relocated global and empties the lists, so the event posted before
    // the move must be gone afterwards.
    INP_fn_vInputFrameStep();
    check(INP_g_poInputManager->GetInputCount(4) == 0, "the moved input manager updates");
    check(CRV_g_pstCurveTable->uwCount == 0, "the curve table is intact");
    BAS_st_FrameMessage* message = BAS_fn_pFindFrameMessage(3);
    check(message && message->m_uPayload.m_ulValue == 42, "the frame message survived");
    check(BAS_fn_ulGetCount(&GEO_g_pstDiscTree->stDiscs) == 1, "the disc survived");
    // Adding a second disc also writes to the tree at its new address, where the count above only
    // read it.
    GEO_fn_vAddDisc(3.0f, 4.0f, 0.5f);
    BAS_fn_vCloseBase();

    // The defaults take the callback out again. _Exit runs no static destructors or exit handlers,
    // so the failure texts are flushed first.
    MEM_g_stServices = MEM_k_stDefaultServices;
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

TEST(BaseStartupRelocation, EveryBaseRecordFollowsACompaction) {
    EXPECT_EXIT(CompactAndCheck(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
