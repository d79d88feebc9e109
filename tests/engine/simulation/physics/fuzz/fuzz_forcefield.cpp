// Force-field records on any bytes, through the loader: a record that is
// read is evaluated at a few points and released.
#include <vector>

#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tests/engine/simulation/physics/fuzz/PhysicsFuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {
constexpr uint16_t ffFuzzType = 0x7F00;   // the fuzz target's own type id

// The entry the inputs are handed over to: a one-byte placeholder.
bigbuild::Entry ffPlaceholder() {
    bigbuild::Entry e;
    e.key = 0x100;
    e.type = ffFuzzType;
    e.payload = {0};
    return e;
}
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(ffwrite::forceFieldEntry({0, {1, 2}, 2.0f, 3.0f, {}, {0xFFFFFFFFu}}));
    seeds.push_back(ffwrite::forceFieldEntry({1, {-1, -1}, 1.0f, 1.0f, {2, 6}, {}}));
    seeds.push_back(ffwrite::forceFieldEntry({2, {0, 0}, 1.0f, 5.0f, {0, 6, 0.5f, 1.0f}, {0x99}}));
    seeds.push_back(ffwrite::forceFieldEntry({3, {0, 0}, 0.5f, 4.0f, {1, 1, 1, 2, 3, 4}, {}}));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t entry =
        physfuzzkit::openLoaderEntry("forcefield", ffFuzzType, PHY_fn_poLoadForceField, {ffPlaceholder()}, 0x100);
    if (entry < 0) return 0;
    auto* field = static_cast<PHY_st_ForceField*>(
        bigfilekit::loadHandedOver(PHY_fn_poLoadForceField, entry, data, size));
    if (!field) return 0;
    PHY_st_ForceInstance* c = PHY_fn_pstNewForceInstance(field);
    const MATH_st_Vector points[3] = {{0, 0, 0}, {1, 2, 3}, {-40, 0.5f, 1e6f}};
    for (const MATH_st_Vector& p : points) {
        MATH_st_Vector force;
        PHY_fn_vGetForceAtPoint(c, &p, &MATH_g_stIdentityMatrix, &force);
        PHY_fn_vAdvanceForceTime(c, 0.25f);
    }
    PHY_fn_vDeleteForceInstance(c);
    return 0;
}
