// Triangle-list records (type 3181) on any bytes, through the loader: a
// record that is read gets its mesh from its cooked bytes and is released.
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {
// Hands arbitrary bytes to the triangle-list loader in place of a placeholder entry's data, then
// asks a record that was read for its material and releases it. The entry stays at -1 until the
// first input opens the bigfile, and when opening fails, in which case the run returns early.
int32_t g_lTriEntry = -1;
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    physwrite::TriList convex = physwrite::square();
    convex.convex = true;
    // The copy still holds bytes cooked for a plain mesh, so they are cooked again once the convex
    // flag is set.
    convex.cooked = physwrite::cook(convex);
    return {physwrite::triListEntry(physwrite::square()), physwrite::triListEntry(physwrite::square(true, 3, 4)),
            physwrite::triListEntry(convex)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        bigfilekit::startFuzzLoader();
        PHY_fn_vCreateCommandQueue();
        bigbuild::Entry e;
        e.key = 0x100;
        e.type = PHY_k_TriListType;
        e.payload = {0};
        g_lTriEntry = bigfilekit::openFuzzBigfile("trilist", {e}, 0x100);
    }
    if (g_lTriEntry < 0) return 0;
    auto* list = static_cast<PHY_cl_TriList*>(bigfilekit::loadHandedOver(PHY_fn_pLoadTriList, g_lTriEntry, data, size));
    if (list) {
        PHY_fn_usTriListMaterial(list->pst_Record);
        PHY_fn_vReleaseTriList(list, list->pst_Record);
    }
    return 0;
}
