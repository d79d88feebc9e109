// A generation context in the middle of a run, and the renderer context with
// its default sets, follow a real heap compaction (in a child process: a
// compaction moves every block of the process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_HlslContext.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

SHD_st_HlslContext* g_pstHlslRelocCtx;
SHD_st_ShaderTreeSet* g_pstHlslRelocSet;
const void* g_apvHlslRelocOld[6];
void* g_apvHlslRelocNew[6];
const void* g_pvHlslRelocRootSourceOld;
void* g_pvHlslRelocRootSource;

void HlslRelocRelocateAll(uint32_t) {
    for (int i = 0; i < 6; ++i) g_apvHlslRelocNew[i] = MEM_fn_pvRelocatedAddress(g_apvHlslRelocOld[i]);
    g_pvHlslRelocRootSource = MEM_fn_pvRelocatedAddress(g_pvHlslRelocRootSourceOld);
    MEM_fn_vRelocate(g_pstHlslRelocCtx);
    // The context's step runs the tree's, which runs the set's nodes.
    MEM_fn_vRelocate(g_pstHlslRelocSet);
    SHD_fn_vRelocateHlslContext(g_pstHlslRelocCtx);
    GDRV_fn_vRelocateRenderer();
}

bool HlslRelocCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_pstHlslRelocSet = SHD_fn_pstNewShaderTreeSet();
    SHD_fn_vAddRefShaderTreeSet(g_pstHlslRelocSet);
    SHD_st_ShaderTree* tree = &g_pstHlslRelocSet->m_astTrees[0];
    SHD_fn_bBuildBuiltinTree(2, tree);
    GDRV_fn_pstCreateRenderer();
    auto* inputs = static_cast<uint32_t*>(MEM_fn_pvAlloc(3 * sizeof(uint32_t)));
    inputs[0] = 2;
    inputs[1] = 1;
    inputs[2] = 2;
    g_pstHlslRelocCtx = static_cast<SHD_st_HlslContext*>(MEM_fn_pvAlloc(sizeof(SHD_st_HlslContext)));
    std::memset(static_cast<void*>(g_pstHlslRelocCtx), 0, sizeof(SHD_st_HlslContext));
    SHD_st_HlslContext* ctx = g_pstHlslRelocCtx;
    ctx->m_pstTree = tree;
    ctx->m_poRoot = tree->m_poRoot;
    // The pre-node is a temporary node, outside the tree; the deformation
    // node is one of the tree's.
    ctx->m_poPreNode = SHD_fn_poCreateShaderNode(eSID_ZOffset, nullptr);
    ctx->m_poPreNode->pstGetInput(0)->poSource = tree->m_ppoNodes[1];
    ctx->m_poDeformation = tree->m_ppoNodes[1];
    ctx->m_pulVertexInputs = inputs;
    ctx->m_pstLink13 = tree->m_poRoot->pstGetInput(2);
    std::strcpy(SHD_fn_szSection(ctx, SHD_e_PsBody), "body");
    const void* old[6] = {ctx, tree->m_poRoot, ctx->m_poPreNode, inputs, tree->m_poRoot->m_pstInputs,
                          GDRV_g_pstRenderer};
    std::memcpy(g_apvHlslRelocOld, old, sizeof old);
    g_apvHlslRelocOld[5] = GDRV_g_pstRenderer;
    g_pvHlslRelocRootSourceOld = ctx->m_pstLink13->poSource;

    compactionkit::compactThroughHole(hole, HlslRelocRelocateAll);
    ctx = g_pstHlslRelocCtx;
    tree = &g_pstHlslRelocSet->m_astTrees[0];
    // (The context itself is large enough to live in a mapping of its own.)
    KIT_CHECK(ctx->m_pstTree == tree);
    KIT_CHECK(ctx->m_poRoot == g_apvHlslRelocNew[1] && tree->m_poRoot == ctx->m_poRoot);
    KIT_CHECK(ctx->m_poPreNode == g_apvHlslRelocNew[2]);
    KIT_CHECK(ctx->m_poPreNode->pstGetInput(0)->poSource == tree->m_ppoNodes[1]);
    KIT_CHECK(ctx->m_poDeformation == tree->m_ppoNodes[1]);
    KIT_CHECK(ctx->m_pulVertexInputs == g_apvHlslRelocNew[3] && ctx->m_pulVertexInputs[2] == 2);
    KIT_CHECK(reinterpret_cast<uint8_t*>(ctx->m_pstLink13) ==
              static_cast<uint8_t*>(g_apvHlslRelocNew[4]) + 2 * sizeof(SHD_st_InputLink));
    KIT_CHECK(ctx->m_pstLink13->poSource == g_pvHlslRelocRootSource);
    KIT_CHECK(std::strcmp(SHD_fn_szSection(ctx, SHD_e_PsBody), "body") == 0);
    KIT_CHECK(GDRV_g_pstRenderer == g_apvHlslRelocNew[5]);
    for (uint32_t slot = 1; slot <= GDRV_C_DefaultTreeSetSlots; ++slot) {
        SHD_st_ShaderTreeSet* set = GDRV_fn_pstDefaultTreeSet(slot);
        if (GDRV_fn_ulBuiltInTreeSlot(slot) == GDRV_C_BuiltInTreeSlots) continue;   // a graph no slot holds
        KIT_CHECK(set && set->m_astTrees[0].m_pstOwner == set && set->m_astTrees[0].m_poRoot == set->m_astTrees[0].m_ppoNodes[0]);
    }

    SHD_fn_vDeleteShaderNode(ctx->m_poPreNode);
    MEM_fn_vFree(const_cast<uint32_t*>(ctx->m_pulVertexInputs));
    MEM_fn_vFree(ctx);
    SHD_fn_vReleaseShaderTreeSet(g_pstHlslRelocSet);
    GDRV_fn_vDestroyRenderer();
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(HlslRelocation, AGenerationContextAndTheRendererContextFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(HlslRelocCompactAndCheck);
}

}  // namespace
