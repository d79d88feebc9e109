#pragma once
// A real compaction of the object table and the extended pool, for the tests
// that check the objects' relocation steps in a child process (see
// tests/kit/CompactionKit.h): the tables start above a compaction hole, the
// compaction runs with the object module's steps, and the run ends with the
// pools closed on a heap that still holds together.
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "tests/kit/CompactionKit.h"

namespace objectcompactionkit {

inline void relocateObjectTables(uint32_t) {
    OBJ_fn_vRelocateExtendedPool();
    OBJ_fn_vRelocateAllObjects();
}

// Takes the hole, then opens the tables above it. Answers the hole.
inline void* openTablesAboveHole() {
    void* hole = compactionkit::takeCompactionHole();
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    return hole;
}

// Frees the hole and compacts; the steps are taken down afterwards.
inline void compactObjectTables(void* hole) {
    compactionkit::compactThroughHole(hole, relocateObjectTables);
    MEM_g_stServices = MEM_k_stDefaultServices;
}

inline bool heapHolds() {
    char message[256];
    return MEM_fn_bCheckHeap(message, sizeof(message));
}

// Closes the pools once the test has released its objects; answers whether
// every check of the run held, the heap after closing included.
inline bool closeTablesAndFinish() {
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
    KIT_CHECK(heapHolds());
    return compactionkit::checksHeld();
}

}  // namespace objectcompactionkit
