// The disc tree's relocation step, run by a real heap compaction in a child
// process (a compaction moves every block of the process's heap).
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/detail/GEO_DiscTree.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Global because the compaction callback receives only a number, and because the tree's own
// address changes during the move.
GEO_st_DiscTree* g_pTree;

void RelocateAll(uint32_t) {
    // The tree pointer has to be updated first, since the next call reaches the disc and node
    // arrays through it.
    MEM_fn_vRelocate(g_pTree);
    GEO_fn_vRelocateDiscTree(g_pTree);
}

// Runs in the child.
bool CompactAndCheck() {
    // Taken before the tree is built, so that compaction has a gap below the tree's blocks to move
    // them down into.
    void* hole = compactionkit::takeCompactionHole();

    g_pTree = GEO_fn_pCreateDiscTree();
    for (int i = 0; i < 40; ++i) {
        GEO_st_Disc* d = GEO_fn_pPushDisc(&g_pTree->stDiscs);
        // A grid of 8 columns and 5 rows, 10 apart. Disc 19 lands at (30, 20), from 19 % 8 = 3 and
        // 19 / 8 = 2, and is the one queried at the end.
        GEO_fn_vSetDisc(d, float(i % 8) * 10.0f, float(i / 8) * 10.0f, 1.0f);
    }
    GEO_fn_vBuildDiscTree(g_pTree, 3, 4);  // real subdivision: child links to translate
    const uint32_t nodes = BAS_fn_ulGetCount(&g_pTree->stNodes);
    KIT_CHECK(nodes > 1, "the tree was subdivided");
    // Kept only to measure how far the tree moved; nothing is read through it after compaction.
    char* oldTree = reinterpret_cast<char*>(g_pTree);

    compactionkit::compactThroughHole(hole, RelocateAll);

    KIT_CHECK(oldTree - reinterpret_cast<char*>(g_pTree) >= compactionkit::kCompactionHoleSize, "the tree moved");
    GEO_st_Disc* first = BAS_fn_pGetData(&g_pTree->stDiscs);
    GEO_st_Disc* last = first + BAS_fn_ulGetCount(&g_pTree->stDiscs);
    GEO_st_DiscTreeNode* n0 = BAS_fn_pGetData(&g_pTree->stNodes);
    uint32_t seen = 0;
    // Walks the node array by index rather than through child links, so a stale link is reported
    // by the check and never followed.
    for (uint32_t i = 0; i < nodes; ++i) {
        GEO_st_DiscTreeNode* n = n0 + i;
        for (uint32_t k = 0; k < BAS_fn_ulGetCount(&n->stDiscs); ++k) {
            GEO_st_Disc* d = *BAS_fn_pGetElement(&n->stDiscs, k);
            KIT_CHECK(d >= first && d < last, "disc pointer in the moved disc array");
            ++seen;
        }
        // The lower bound is strict: a child link back to the first node counts as broken too.
        for (auto& c : n->aChildren)
            KIT_CHECK(!c.pstNode || (c.pstNode > n0 && c.pstNode < n0 + nodes), "child link in the moved nodes");
    }
    KIT_CHECK(seen == 40, "every disc is in one node");
    // Queries still work on the moved tree.
    BAS_st_Array<GEO_st_Disc*> found = {};
    const GEO_st_Box2D box = {29.5f, 19.5f, 30.5f, 20.5f};
    GEO_fn_vQueryDiscTreeRoot(&found, &box, g_pTree);
    bool hasDisc = false;
    for (uint32_t k = 0; k < BAS_fn_ulGetCount(&found); ++k) {
        GEO_st_Disc* d = *BAS_fn_pGetElement(&found, k);
        hasDisc = hasDisc || (d->fX == 30.0f && d->fY == 20.0f);
    }
    KIT_CHECK(hasDisc, "the disc at (30, 20) is found");

    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(DiscTreeRelocation, DiscPointersAndChildLinksFollowTheirArrays) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
