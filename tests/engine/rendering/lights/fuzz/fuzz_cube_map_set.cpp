// A cube-map set from any bytes, loaded for a kind-4 light on the in-memory
// device: whatever the slots say, the load reads nothing past the record,
// and every texture it makes goes with the light.
#include <cstdint>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/rendering/lights/detail/LIG_LightExtraLoad.h"
#include "tests/engine/rendering/models/fuzz/FuzzMeshDevice.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/light_writers/LightWriter.h"

namespace {

// Builds one cube-map set entry per payload and uses the same builder for the seeds and for the
// bigfile opened at start-up, so both carry one key and type. The first input creates the loader
// and opens that bigfile; later inputs reuse them. Each input then gets its own light, which is
// destroyed before the run returns.
constexpr uint32_t kFuzzSetKey = 0xC0200;
// Kept across inputs, because only the first one opens the bigfile; it stays negative until an
// entry is found.
int32_t g_lFuzzCubeEntry = -1;

bigbuild::Entry FuzzCubeEntry(const std::vector<uint8_t>& payload) {
    bigbuild::Entry e;
    e.key = kFuzzSetKey;
    e.type = lightwriters::kCubeMapSetType;
    e.payload = payload;
    return e;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace lw = lightwriters;
    lw::CubeSlot two;
    two.levels = 2;
    lw::CubeSlot wrong;
    wrong.wrongLevel = 0;
    wrong.wrongFace = 2;
    wrong.wrongRowCount = 3;
    lw::CubeSlot small;
    small.edge = 16;
    return {bigbuild::entryData(FuzzCubeEntry(lw::cubeMapSetRecord({lw::cubeSlotData({})}))),
            bigbuild::entryData(FuzzCubeEntry(
                lw::cubeMapSetRecord({lw::cubeSlotData(two), {}, lw::cubeSlotData(wrong), lw::cubeSlotData(small)}))),
            bigbuild::entryData(FuzzCubeEntry(lw::cubeMapSetRecord({})))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzmeshdevice::start("CubeMapSet");
    // The context outlives the input, so this block runs once per process.
    if (!LOA_g_pstLoader) {
        LOA_fn_vCreateContext();
        g_lFuzzCubeEntry = bigfilekit::openFuzzBigfile("cube-map-set", {FuzzCubeEntry({})}, kFuzzSetKey);
    }
    if (g_lFuzzCubeEntry < 0) return 0;
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    light->m_ucKind = LIG_k_KindLink;
    // The load is given the light itself, as an integer argument, so its extra must be in place
    // first.
    light->m_pstExtra = LIG_fn_pstCreateLightExtra();
    std::vector<uint8_t> bytes(data, data + size);
    auto* set = static_cast<LIG_st_CubeMapSet*>(bigfilekit::loadHandedOver(
        LIG_fn_lLoadLightExtra, g_lFuzzCubeEntry, bytes.data(), bytes.size(), reinterpret_cast<uintptr_t>(light)));
    if (set) {
        // A finished set must hold no slot data pointer and no size; a leftover in either one
        // traps, which the fuzzer reports as a crash.
        for (uint32_t i = 0; i < LIG_k_CubeTextureSlots; ++i)
            if (set->m_apucData[i] || set->m_aulSizes[i]) __builtin_trap();
        LIG_fn_vReleaseCubeMapSet(set);
    }
    LIG_fn_vDestroyLight(light);
    return 0;
}
