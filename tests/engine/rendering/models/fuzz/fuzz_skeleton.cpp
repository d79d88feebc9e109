// A skeleton record from any bytes: a refused one leaves nothing behind; an
// accepted one is searched, walked and destroyed.
#include <cstdlib>
#include <vector>

#include "engine/rendering/models/detail/GRO_JointList.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/model_writers/ModelWriter.h"

namespace {

// Stays -1 until the first input opens the bigfile. If opening fails it is still negative, and
// every later input then returns before the loader is called.
int32_t g_lFuzzSkelEntry = -1;

// The key must equal the 0x19000 that LLVMFuzzerTestOneInput passes to openFuzzBigfile.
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
    s.nodes[1].parent = 0;
    s.nodes[2].parent = 1;
    s.nodes[3].parent = 0;
    s.entries.resize(2);
    s.points.resize(1);
    mw::Skeleton flagged = s;
    flagged.extraFlags = 0;
    mw::Skeleton empty;
    // A joint list over nodes 1 to 3 with an extra list.
    mw::Skeleton joints = s;
    joints.extraFlags = 1;
    joints.joints.driven = 1;
    joints.joints.entries.resize(3);
    // The nodes named are 1, 2 and 3, all below the node count of 4, and one driven entry out of
    // three stays within the bound that the fuzz body checks.
    for (uint8_t i = 0; i < 3; ++i) joints.joints.entries[i].node = uint8_t(i + 1);
    joints.joints.entries[1].flags = 0x02;
    joints.joints.hasExtra = true;
    joints.joints.extra.resize(2);
    // The same list without its extra list (list flags bit 0 clear).
    mw::Skeleton plainJoints = joints;
    plainJoints.joints.hasExtra = false;
    plainJoints.joints.extra.clear();
    return {bigbuild::entryData(FuzzSkelEntry(s)), bigbuild::entryData(FuzzSkelEntry(flagged)),
            bigbuild::entryData(FuzzSkelEntry(empty)), bigbuild::entryData(FuzzSkelEntry(joints)),
            bigbuild::entryData(FuzzSkelEntry(plainJoints))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader and the bigfile are set up once per process. The bigfile holds a single
    // default-built skeleton, and each input's bytes are handed to the loader for that same entry.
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
            // GRO_fn_ucNextChild gets no position, only the skeleton, so the walk goes on from
            // state kept outside this loop. Starting another child search inside the loop would
            // disturb it.
            for (uint8_t c = GRO_fn_ucFirstChild(s, uint8_t(n)); c != GRO_C_NoNode; c = GRO_fn_ucNextChild(s))
                if (s->pstNodes()[c].m_ucParent != n) std::abort();
            MATH_st_Matrix m;
            GRO_fn_vGetNodeRestMatrix(s, uint8_t(n), &m);
        }
        // The result is dropped on purpose: the search only has to cope with whatever entry count
        // the record gave, including none.
        GRO_fn_ucFindSkeletonEntry(s, 0);
        if (const GRO_st_JointList* l = s->m_pstJointList) {
            for (uint32_t i = 0; i < l->m_ucEntryCount; ++i)
                if (l->m_pstEntries[i].m_ucNode >= s->m_ucNodeCount) std::abort();
            if (l->m_ucDrivenCount > l->m_ucEntryCount) std::abort();
        }
        GRO_fn_vDestroySkeleton(s);
    }
    // Holds for both outcomes. An accepted skeleton was destroyed just above, and a refused record
    // must not leave a half-built one counted.
    if (GRO_g_ulLiveSkeletons != 0) std::abort();
    return 0;
}
