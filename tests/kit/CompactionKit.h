#pragma once
// Scaffolding for the tests that run a real compaction of the engine heap.
//
// A compaction moves every block of the process's heap, including blocks that
// other tests of the same program still hold, so each run happens in a child
// process that exits 0 when every check held:
//
//     bool CompactAndCheck() {
//         void* hole = compactionkit::takeCompactionHole();
//         ... allocate the blocks under test, note where they are ...
//         compactionkit::compactThroughHole(hole, RelocateAll);
//         KIT_CHECK(g_pList->m_ulCount == 4);
//         KIT_CHECK(moved >= compactionkit::kCompactionHoleSize, "the list moved");
//         MEM_g_stServices = MEM_k_stDefaultServices;
//         return compactionkit::checksHeld();
//     }
//
//     TEST(ListRelocation, ...) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }
//
// Header only, so that the kit library does not link the engine heap: every
// program that includes it links engine_MEMory already.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "tests/kit/Kit.h"

namespace compactionkit {

// Whether every KIT_CHECK of the current child run held. A global, so that
// callbacks the engine calls during the run can check too.
inline bool& checksHeld() {
    static bool held = true;
    return held;
}

// Records a failed check with where it is; the run goes on so that one report
// lists every check that failed.
inline void recordCheck(bool held, const char* expression, const char* file, int line,
                        const char* what = nullptr) {
    if (held) return;
    std::fprintf(stderr, "%s:%d: check failed: %s%s%s\n", file, line, expression, what ? " -- " : "",
                 what ? what : "");
    checksHeld() = false;
}

constexpr uint32_t kCompactionHoleSize = 64 * 1024;

// Leaves the heap with no free block below its top, then takes a hole block
// there: every block allocated after it lies above the hole and moves down by
// at least the hole's size once compactThroughHole frees it.
//
// The free blocks are filled, never compacted away: a compaction here would
// move the blocks of the fixture and of earlier tests with no relocation step
// to follow them, leaving their owners' pointers on the old places. The
// fillers stay taken for the rest of the child run.
inline void* takeCompactionHole() {
    MEM_g_stServices = MEM_k_stDefaultServices;
    MEM_fn_vDrainFreedBlocks();
    MEM_fn_vConsolidate();
    // A request of the block's size less 16 takes exactly that block. Bounded,
    // so that a heap with a block this cannot take still comes back.
    for (int i = 0; i < (1 << 20); ++i) {
        const uint32_t free = MEM_fn_stHeapCounts().largestFreeBlock;
        if (free == 0) break;
        MEM_fn_pvAlloc(free - 16);
    }
    return MEM_fn_pvAlloc(kCompactionHoleSize);
}

// Frees the hole and compacts with the test's relocate-all step installed.
// The step stays installed: the caller removes it when it is done.
inline void compactThroughHole(void* hole, MEM_tdpfn_RelocateAll relocateAll) {
    MEM_fn_vFree(hole);
    MEM_g_stServices = MEM_k_stDefaultServices;
    MEM_g_stServices.m_pfnRelocateAll = relocateAll;
    MEM_fn_vDefragment();
}

// Runs a bool() callable and ends the process: exit code 0 when it returned
// true and no KIT_CHECK failed, 1 otherwise. Meant for the child of a death
// test (KIT_EXPECT_PASSES_IN_CHILD).
template <class Run>
[[noreturn]] void runChecksAndExit(Run&& run) {
    checksHeld() = true;
    const bool ok = run();
    std::fflush(stderr);
    kit::RemoveScratchFolder();
    std::_Exit(ok && checksHeld() ? 0 : 1);
}

}  // namespace compactionkit

// KIT_CHECK(condition) or KIT_CHECK(condition, "what it means"): records a
// failure, with file and line, when the condition does not hold.
#define KIT_CHECK(cond, ...) \
    ::compactionkit::recordCheck(static_cast<bool>(cond), #cond, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Runs the bool() callable in a child process (a death test) and expects it to
// exit 0. Used from a test body, as EXPECT_EXIT must be; the child's failed
// checks appear in the test's failure message.
#define KIT_EXPECT_PASSES_IN_CHILD(...) \
    EXPECT_EXIT(::compactionkit::runChecksAndExit(__VA_ARGS__), ::testing::ExitedWithCode(0), "")
