// Shader-tree sets with their nodes, and the text pool with its chunks,
// follow a real heap compaction (in a child process: a compaction moves every
// block of the process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_TextPool.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/shaders/graph/ShaderTreeKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

namespace sw = shaderwriters;
namespace tk = shadertreekit;

// The sets as a material would hold them, and old addresses to compare.
SHD_st_ShaderTreeSet* g_apstTreeRelocSets[2];
// Block addresses noted before the compaction. They are only translated and compared afterwards,
// not read through, and the new array keeps the same order.
const void* g_apvTreeRelocOld[8];
void* g_apvTreeRelocNew[8];
constexpr int kTreeRelocCount = 8;

// Called back during the compaction. It takes no data of its own, which is why the sets and the
// address lists are globals.
void TreeRelocRelocateAll(uint32_t) {
    // Asks the heap where each noted block goes, giving the checks an answer that does not depend
    // on the relocation code of the sets and the pool.
    for (int i = 0; i < kTreeRelocCount; ++i) g_apvTreeRelocNew[i] = MEM_fn_pvRelocatedAddress(g_apvTreeRelocOld[i]);
    for (SHD_st_ShaderTreeSet*& set : g_apstTreeRelocSets) {
        // The holder's pointer is moved first, because the next call works inside the set through
        // that pointer.
        MEM_fn_vRelocate(set);
        SHD_fn_vFixUpShaderTreeSet(set);
    }
    // Twice, as two holders of one set would: the set's done-mark stops it.
    SHD_fn_vFixUpShaderTreeSet(g_apstTreeRelocSets[0]);
    // The pool is held by its own global pointer, so nothing has to be passed.
    SHD_fn_vRelocateTextPool();
}

bool TreeRelocCompactAndCheck() {
    // Taken before the sets and the pool, so that there is room for them to move into when the
    // compaction runs.
    void* hole = compactionkit::takeCompactionHole();
    sw::TreeSet written = tk::populatedSet();
    written.trees[2].nodes.push_back(sw::texturedGraphSet().trees[0].nodes[3]);  // one more node
    for (SHD_st_ShaderTreeSet*& set : g_apstTreeRelocSets) set = tk::readRecord(sw::treeSetRecord(written));
    KIT_CHECK(g_apstTreeRelocSets[0] && g_apstTreeRelocSets[1]);
    // The lines below go through both pointers, so a failed read must end the test here.
    if (!g_apstTreeRelocSets[0] || !g_apstTreeRelocSets[1]) return false;
    SHD_fn_vCreateTextPool();
    // Six chunks are enough to make the pool grow, so chunk 6, the seventh, lies in the grown
    // part, and the compaction meets a pool that has already been enlarged.
    for (int i = 0; i < 7; ++i) SHD_fn_vSetFormat(SHD_fn_szTakeTextChunk(), "chunk %d", i);
    SHD_st_ShaderTreeSet* set = g_apstTreeRelocSets[0];
    SHD_st_ShaderTree& tree = set->m_astTrees[2];
    // The order fixes the indices used below: 0 the set, 1 the node array, 2 and 3 its first two
    // nodes, 4 the inputs of the first, 5 the pool, 6 the chunk array and 7 its last chunk in use.
    const void* old[kTreeRelocCount] = {set,
                                        tree.m_ppoNodes,
                                        tree.m_ppoNodes[0],
                                        tree.m_ppoNodes[1],
                                        tree.m_ppoNodes[0]->m_pstInputs,
                                        SHD_g_pstTextPool,
                                        SHD_g_pstTextPool->m_ppcChunks,
                                        SHD_g_pstTextPool->m_ppcChunks[6]};
    std::memcpy(g_apvTreeRelocOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, TreeRelocRelocateAll);
    // The local pointer still holds the old address; only the global was updated by the callback.
    // The tree reference above is out of date for the same reason.
    set = g_apstTreeRelocSets[0];
    KIT_CHECK(set == g_apvTreeRelocNew[0]);
    // If nothing had moved, the other address checks would pass without proving anything.
    KIT_CHECK(g_apvTreeRelocNew[0] != g_apvTreeRelocOld[0], "the set moved");
    // The pointers inside a set must agree with each other in its new place. The node added to
    // level 2 was put at the end, so nodes 0 and 1 have the same roles in each level.
    for (SHD_st_ShaderTreeSet* each : g_apstTreeRelocSets) {
        for (int level = 0; level < 4; ++level) {
            const SHD_st_ShaderTree& t = each->m_astTrees[level];
            KIT_CHECK(t.m_pstOwner == each);
            KIT_CHECK(t.m_poRoot == t.m_ppoNodes[0]);
            KIT_CHECK(t.m_poRoot->pstGetInput(2)->poSource == t.m_ppoNodes[1]);
            KIT_CHECK(t.m_ppoNodes[1]->ulGetTypeId() == static_cast<uint32_t>(eSID_ConstantColor));
        }
    }
    const SHD_st_ShaderTree& moved = set->m_astTrees[2];
    KIT_CHECK(moved.m_uiNbNodes == 3);
    KIT_CHECK(moved.m_ppoNodes == g_apvTreeRelocNew[1]);
    KIT_CHECK(moved.m_ppoNodes[0] == g_apvTreeRelocNew[2]);
    KIT_CHECK(moved.m_ppoNodes[1] == g_apvTreeRelocNew[3]);
    KIT_CHECK(moved.m_ppoNodes[0]->m_pstInputs == g_apvTreeRelocNew[4]);
    KIT_CHECK(SHD_g_pstTextPool == g_apvTreeRelocNew[5]);
    KIT_CHECK(SHD_g_pstTextPool->m_ppcChunks == g_apvTreeRelocNew[6]);
    KIT_CHECK(SHD_g_pstTextPool->m_ppcChunks[6] == g_apvTreeRelocNew[7]);
    KIT_CHECK(SHD_g_pstTextPool->m_ulCapacity == 10 && SHD_g_pstTextPool->m_ulUsed == 7);
    // The characters must have moved with their chunks, so the first and the last chunk in use are
    // read back.
    KIT_CHECK(std::strcmp(SHD_g_pstTextPool->m_ppcChunks[6], "chunk 6") == 0);
    KIT_CHECK(std::strcmp(SHD_g_pstTextPool->m_ppcChunks[0], "chunk 0") == 0);

    // Pool and sets are freed through the new pointers, which also exercises the moved blocks once
    // more.
    SHD_fn_vDestroyTextPool();
    for (SHD_st_ShaderTreeSet* each : g_apstTreeRelocSets) tk::release(each);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(ShaderTreeRelocation, SetsNodesAndTextPoolFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(TreeRelocCompactAndCheck);
}

}  // namespace
