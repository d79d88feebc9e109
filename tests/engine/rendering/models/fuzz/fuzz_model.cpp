// A model record from any bytes, in a bigfile that holds a skeleton and a
// second model for its keys to name: a refused record takes nothing; an
// accepted one is completed, copied and released back to nothing.
#include <cstdlib>
#include <vector>

#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/model_writers/ModelWriter.h"

namespace {

// Hands arbitrary bytes to the model loader and takes an accepted model through reference, flush,
// level selection, copy and release. Setup happens once and leaves a bigfile holding the model, a
// linked model and a skeleton under these keys; later inputs reuse its entry index. A run must end
// with no live models or skeletons, because the counts are global and a leftover would carry over
// into the next input.
constexpr uint32_t kFuzzModelKey = 0x7668;
constexpr uint32_t kFuzzModelLinked = 0x7669;
constexpr uint32_t kFuzzModelSkeleton = 0x19813;
int32_t g_lFuzzModelEntry = -1;

bigbuild::Entry FuzzModelEntry(uint32_t key, const modelwriters::Model& m) {
    bigbuild::Entry e;
    e.key = key;
    e.type = modelwriters::kModelType;
    e.keys = modelwriters::modelKeys(m);
    e.payload = modelwriters::writeModelData(m);
    return e;
}

modelwriters::Model FuzzModelFull() {
    namespace mw = modelwriters;
    mw::Model m;
    m.elementCount = 2;
    m.lods = {{10, 0}, {30, 1}};
    m.floats = {1, 2, 3};
    m.weights = {{0, 1.0f}, {1, 3.0f}};
    m.linkedKey = kFuzzModelLinked;
    m.skeletonKey = kFuzzModelSkeleton;
    // Two elements at each of two levels of detail need four records. Their mesh and material keys
    // match none of the three entries put in the bigfile.
    for (int i = 0; i < 4; ++i) {
        mw::Element e;
        e.meshKey = 0x1000u + uint32_t(i);
        e.materialKeys = {0x2000, 0x2001};
        if (i == 1) e.variantKeys = {{0x2002, 0x2003}};
        m.elements.push_back(e);
    }
    return m;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    modelwriters::Model plain;
    plain.elements.resize(1);
    modelwriters::Model noWeights = FuzzModelFull();
    noWeights.weights.clear();
    return {bigbuild::entryData(FuzzModelEntry(kFuzzModelKey, FuzzModelFull())),
            bigbuild::entryData(FuzzModelEntry(kFuzzModelKey, noWeights)),
            bigbuild::entryData(FuzzModelEntry(kFuzzModelKey, plain))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        LOA_fn_lRegisterLoader(modelwriters::kModelType, GRO_fn_lLoadModel);
        LOA_fn_lRegisterLoader(modelwriters::kSkeletonType, GRO_fn_lLoadSkeleton);
        modelwriters::Skeleton s;
        s.nodes.resize(2);
        s.nodes[1].parent = 0;
        s.nodes[1].id = 2402941518u;
        bigbuild::Entry skeleton;
        skeleton.key = kFuzzModelSkeleton;
        skeleton.type = modelwriters::kSkeletonType;
        skeleton.payload = modelwriters::writeSkeletonData(s);
        // Sets no linked or skeleton key of its own. It fills both model entries, but for the
        // first one the loader is handed the fuzz bytes instead.
        modelwriters::Model linked;
        linked.elements.resize(1);
        g_lFuzzModelEntry = bigfilekit::openFuzzBigfile(
            "model", {FuzzModelEntry(kFuzzModelKey, linked), FuzzModelEntry(kFuzzModelLinked, linked), skeleton},
            kFuzzModelKey);
    }
    if (g_lFuzzModelEntry < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* m = static_cast<GRO_st_Model*>(
        bigfilekit::loadHandedOver(GRO_fn_lLoadModel, g_lFuzzModelEntry, bytes.data(), bytes.size()));
    if (m) {
        // Taken before the flush and the copy, and given back by the last release below.
        GRO_fn_vAddModelRef(m);
        LOA_fn_vFlush();
        float blend = 0.0f;
        // The distance 20 falls between the full seed's level values of 10 and 30.
        GRO_fn_ucModelLodFromDistance(m, 20.0f, &blend);
        GRO_st_Model* copy = GRO_fn_pstCopyModel(m);
        GRO_fn_vAddModelRef(copy);
        GRO_fn_vReleaseModel(copy);
        GRO_fn_vReleaseModel(m);
    }
    // Runs for refused records too, so that loads still pending are dealt with before the live
    // counts are read.
    LOA_fn_vFlush();
    if (GRO_g_ulLiveModels != 0 || GRO_g_ulLiveSkeletons != 0) std::abort();
    return 0;
}
