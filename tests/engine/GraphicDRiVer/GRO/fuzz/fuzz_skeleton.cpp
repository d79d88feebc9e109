// A skeleton record from any bytes: a refused one leaves nothing behind; an
// accepted one is searched, walked and destroyed.
#include <cstdlib>
#include <vector>

#include "engine/GraphicDRiVer/GRO/GRO_Skeleton.h"
#include "engine/bigfile/LOA_Loader.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/model_writers/ModelWriter.h"

namespace {

// Feeds arbitrary bytes to the skeleton loader through one bigfile entry, which the first input
// opens and later inputs reuse by its index. The seeds give the fuzzer well-formed records to
// start from. An accepted skeleton has its child links checked against its nodes' parent bytes
// before it is destroyed.
int32_t g_lFuzzSkelEntry = -1;

bigbuild::Entry FuzzSkelEntry(const modelwriters::Skeleton& s) {
    bigbuild::Entry e;
    e.key = 0x19000;
    e.type = modelwriters::kSkeletonType;
    e.payload = modelwriters::writeSkeletonData(s);
    return e;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace mw = modelwriters;
    mw::Skeleton s;
    s.nodes.resize(4);
    // Nodes 1 and 3 hang under node 0 and node 2 under node 1, so the seed has both siblings and a
    // second level.
    s.nodes[1].parent = 0;
    s.nodes[2].parent = 1;
    s.nodes[3].parent = 0;
    s.entries.resize(2);
    s.points.resize(1);
    mw::Skeleton flagged = s;
    flagged.extraFlags = 0;
    mw::Skeleton empty;
    return {bigbuild::entryData(FuzzSkelEntry(s)), bigbuild::entryData(FuzzSkelEntry(flagged)),
            bigbuild::entryData(FuzzSkelEntry(empty))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        g_lFuzzSkelEntry = bigfilekit::openFuzzBigfile("skeleton", {FuzzSkelEntry({})}, 0x19000);
    }
    if (g_lFuzzSkelEntry < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* s = static_cast<GRO_st_Skeleton*>(
        bigfilekit::loadHandedOver(GRO_fn_lLoadSkeleton, g_lFuzzSkelEntry, bytes.data(), bytes.size()));
    if (s) {
        for (uint32_t n = 0; n < s->m_ucNodeCount; ++n) {
            // GRO_fn_ucNextChild is given no node, so it continues the walk that
            // GRO_fn_ucFirstChild began; finish one node's children before starting on another's.
            for (uint8_t c = GRO_fn_ucFirstChild(s, uint8_t(n)); c != GRO_C_NoNode; c = GRO_fn_ucNextChild(s))
                if (s->pstNodes()[c].m_ucParent != n) std::abort();
            MATH_st_Matrix m;
            GRO_fn_vGetNodeRestMatrix(s, uint8_t(n), &m);
        }
        GRO_fn_ucFindSkeletonEntry(s, 0);
        GRO_fn_vDestroySkeleton(s);
    }
    // Checked for refused input too, so a record dropped half-way through loading is caught if it
    // still counts as live.
    if (GRO_g_ulLiveSkeletons != 0) std::abort();
    return 0;
}
