// Collision-shape sets on any bytes: read inline from the bytes, then by key
// through the loader; whatever is read is walked and released.
#include <vector>

#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ShapeSetReader.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tests/engine/simulation/physics/fuzz/PhysicsFuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {
constexpr uint32_t fssKey = 0x100;

void FssWalkAndRelease(PHY_st_ShapeSet* set) {
    if (!set) return;
    COL_st_Primitive* shape = nullptr;
    for (uint8_t i = PHY_fn_cFirstShape(set, &shape); i != PHY_k_NoShape; i = PHY_fn_cNextShape(i, set, &shape)) {
        GEO_st_Box box;
        COL_fn_bGetPrimitiveWorldBox(shape, nullptr, 1.0f, &box);
    }
    ++set->m_uwReferenceCount;
    PHY_fn_vReleaseShapeSet(set);
}
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<colwrite::Shape> all = colwrite::everyKind();
    all.insert(all.begin() + 2, colwrite::noShape());
    return {colwrite::inlineSetBody(all), colwrite::inlineSetBody({}), colwrite::keyedSetBody(3)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The set alone: its keys name nothing but itself, so no shape is asked for.
    static const int32_t setEntry = physfuzzkit::openLoaderEntry(
        "shapeset", PHY_k_ShapeSetType, PHY_fn_pLoadShapeSet, {colwrite::keyedSetEntry(fssKey, {fssKey, 0x200})}, fssKey);
    ByteReader in(data, size);
    FssWalkAndRelease(PHY_fn_pReadInlineShapeSet(in));
    if (setEntry < 0) return 0;
    // The same bytes as a set body after a list of two keys.
    const std::vector<uint8_t> entry = colwrite::entryData({fssKey, 0x200}, std::vector<uint8_t>(data, data + size));
    FssWalkAndRelease(static_cast<PHY_st_ShapeSet*>(
        bigfilekit::loadHandedOver(PHY_fn_pLoadShapeSet, setEntry, entry.data(), entry.size())));
    return 0;
}
