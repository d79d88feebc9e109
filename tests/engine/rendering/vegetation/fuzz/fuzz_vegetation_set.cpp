// A vegetation set from any entry bytes, in a bigfile that holds a field and
// a record of another type for its keys to name: the set keeps only fields,
// and releasing it frees every field it took.
#include <cstdlib>
#include <vector>

#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/vegetation_writers/VegetationWriters.h"

namespace {

constexpr uint32_t kFuzzSetKey = 0x5E70;
constexpr uint32_t kFuzzSetField = 0x5E71;
int32_t g_lFuzzSetEntry = -1;

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {bigbuild::entryData(vegwrite::setEntry(kFuzzSetKey, {kFuzzSetField, kFuzzSetKey, 0x1234})),
            bigbuild::entryData(vegwrite::setEntry(kFuzzSetKey, {}))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        VGT_fn_vRegisterLoaders();
        vegwrite::Field field;
        field.columns = field.rows = 2;
        field.layers.resize(1);
        field.cells = {{0, 0, {}}, {1, 1, {}}};
        g_lFuzzSetEntry = bigfilekit::openFuzzBigfile(
            "vegetation-set",
            {vegwrite::setEntry(kFuzzSetKey, {kFuzzSetField}), vegwrite::fieldEntry(kFuzzSetField, field)},
            kFuzzSetKey);
    }
    if (g_lFuzzSetEntry < 0) return 0;
    const uint32_t fields = VGT_g_ulLiveFields, sets = VGT_g_ulLiveSets;
    std::vector<uint8_t> bytes(data, data + size);
    auto* set = static_cast<VGT_st_FieldSet*>(
        bigfilekit::loadHandedOver(VGT_fn_poLoadFieldSet, g_lFuzzSetEntry, bytes.data(), bytes.size()));
    LOA_fn_vFlush();
    if (set) {
        for (uint32_t i = 0; i < set->m_stFields.m_ulCount; ++i) {
            const VGT_st_Field* f = *BAS_fn_pGetElement(&set->m_stFields, i);
            if (f && f->m_ulColumns != 2) std::abort();
        }
        ++set->m_uwReferenceCount;
        VGT_fn_vReleaseFieldSet(set);
    }
    LOA_fn_vFlush();
    if (VGT_g_ulLiveFields != fields || VGT_g_ulLiveSets != sets) std::abort();
    return 0;
}
