// Collision-shape records on any bytes, through the loader: a shape that is
// read is placed, measured and freed.
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/physics/detail/COL_CollisionRecords.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tests/engine/simulation/physics/fuzz/PhysicsFuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {
// Feeds arbitrary bytes to the shape loader and runs the box and volume queries on whatever comes
// back. The input takes the place of an entry's data, key list first and body after it, as the
// seeds built with entryData show. The bigfile is opened on the first input and its entry is
// reused by later ones.
constexpr uint32_t fcsKey = 0x100;
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (colwrite::Shape s : colwrite::everyKind()) {
        s.flags = s.kind == 5 ? 0x0301 : 0x0008;
        seeds.push_back(colwrite::entryData({}, colwrite::shapeBody(s)));
    }
    seeds.push_back(colwrite::entryData({}, {0xFF, 0xFF, 0x07}));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t entry = physfuzzkit::openLoaderEntry(
        "colshape", COL_k_ShapeType, COL_fn_pLoadShape, {colwrite::shapeEntry(fcsKey, colwrite::point(0, 0, 0))}, fcsKey);
    if (entry < 0) return 0;
    auto* shape = static_cast<COL_st_Primitive*>(bigfilekit::loadHandedOver(COL_fn_pLoadShape, entry, data, size));
    if (!shape) return 0;
    GEO_st_Box box;
    COL_fn_bGetPrimitiveWorldBox(shape, nullptr, 1.0f, &box);
    (void)COL_fn_fGetPrimitiveVolume(shape);
    // One process serves many inputs, so a shape kept here would pile up run after run.
    MEM_fn_vFree(shape);
    return 0;
}
