/*
 * Turns a shader tree and a draw state into a matching vertex and pixel shader pair. The two are
 * reduced to a key, the shader manager is searched under that key, and only a miss leads to
 * generating source texts and requesting shaders from them. If the tree's own pair cannot be made,
 * the default tree set supplies a substitute, filed under the same key in a second category so
 * that later lookups find it. The global manager, driver and renderer are shared state, and each
 * tree carries a failure flag that decides whether the draw and precompile paths try it again.
 */
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"

#include <cstring>
#include <initializer_list>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"

namespace {

// A set whose key has this value cannot be identified, so SHD_fn_bBuildTreeKey refuses it and its
// trees are not compiled.
constexpr uint32_t compile_kHeldNowhere = 0xFFFFFFFFu;

// The slot's entry when it holds a shader of that category and kind.
SHD_st_ShaderEntry* compile_pstHit(SHD_st_CacheSlot* pstSlot, uint8_t ucCategory, uint8_t ucKind) {
    if (!pstSlot || !pstSlot->m_pstEntry || !pstSlot->m_pstEntry->m_pstHandle) return nullptr;
    // Getting a slot back is not enough: the slot's own key must carry the wanted category and
    // kind before its entry counts as a hit.
    if (pstSlot->m_stKey.m_ucCategory != ucCategory || pstSlot->m_stKey.m_ucKind != ucKind) return nullptr;
    return pstSlot->m_pstEntry;
}

// A null entry is passed on as a null handle. Without a driver nothing is bound, and callers are
// not told.
void compile_vBind(const SHD_st_ShaderEntry* pstVertex, const SHD_st_ShaderEntry* pstPixel) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return;
    GDRV_st_ShaderHandle* table[1] = {pstVertex ? pstVertex->m_pstHandle : nullptr};
    GDRV_fn_vSetVertexShaderFromTable(driver, table, 0);
    GDRV_fn_vSetPixelShader(driver, pstPixel ? pstPixel->m_pstHandle : nullptr);
}

// Looks both keys up under a category; true (bound when asked) when both
// hold shaders.
bool compile_bCached(SHD_cl_ShaderManager* pstManager, SHD_st_ShaderKey stVertex, uint8_t ucCategory, bool bBind) {
    stVertex.m_ucCategory = ucCategory;
    // The pixel key differs from the vertex key only in its kind, so both halves of a pair belong
    // to the same tree, state and variant.
    SHD_st_ShaderKey pixel = stVertex;
    pixel.m_ucKind = SHD_C_KindPixel;
    SHD_st_ShaderEntry* vs = compile_pstHit(pstManager->pstFindShader(&stVertex), ucCategory, SHD_C_KindVertex);
    SHD_st_ShaderEntry* ps = compile_pstHit(pstManager->pstFindShader(&pixel), ucCategory, SHD_C_KindPixel);
    if (!vs || !ps) return false;
    if (bBind) compile_vBind(vs, ps);
    return true;
}

// Requests the pair of a variant's texts under the key's category; the two
// entries, either null when it could not be made.
void compile_vRequest(SHD_cl_ShaderManager* pstManager, const SHD_st_ShaderKey& stVertex, const SHD_st_TreeTexts* pstTexts,
                      uint32_t ulVariant, const SHD_st_TreeMacros& stMacros, SHD_st_ShaderEntry** ppstVs,
                      SHD_st_ShaderEntry** ppstPs) {
    // Both outputs are overwritten on each call, even when one request fails. A fallback request
    // therefore never leaves a vertex shader of one tree paired with a pixel shader of another.
    for (uint8_t kind : {SHD_C_KindVertex, SHD_C_KindPixel}) {
        SHD_st_ShaderRequest request;
        memset(&request, 0, sizeof request);
        request.m_stKey = stVertex;
        request.m_stKey.m_ucKind = kind;
        const bool vertex = kind == SHD_C_KindVertex;
        request.m_szSource = vertex ? pstTexts->m_aszVs[ulVariant] : pstTexts->m_aszPs[ulVariant];
        request.m_szEntryPoint = vertex ? "VertexShader_Main" : "PixelShader_Main";
        request.m_ulProfile = vertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile;
        request.m_pstMacros = stMacros.m_astMacros;
        SHD_st_ShaderEntry* entry = pstManager->pstGetShader(&request);
        // An entry can exist without a handle; it is treated as a failure here.
        if (entry && !entry->m_pstHandle) entry = nullptr;
        (vertex ? *ppstVs : *ppstPs) = entry;
    }
}

}  // namespace

// Picks which of the generated texts suits the draw flags. The order of tests matters: 0x800 wins
// over 0x1000, so 0x1801 gives 4, while 0x1001 gives 2. Flags 0x1002 give 1, and 0x41002 gives 7.
// With neither 0x800 nor 0x1000 the light count decides, and a null draw state ends at 6.
uint32_t SHD_fn_ulTreeVariant(const GFX_st_DrawState* pstDraw) {
    const uint32_t a = pstDraw ? pstDraw->m_ulDrawFlags : 0;
    if (a & 0x800) return (a & 0x1) ? 4 : 5;
    if ((a & 0x1000) && (a & 0x2)) return (a & 0x40000) ? 7 : 1;
    if (a & 0x1000) return (a & 0x1) ? 2 : 3;
    return (pstDraw && pstDraw->m_ucLightCount != 0) ? 0 : 6;
}

bool SHD_fn_bBuildTreeKey(const SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, uint32_t ulRenderState,
                          SHD_st_ShaderKey* pstKey) {
    if (!pstTree || !pstKey) return false;
    const SHD_st_ShaderTreeSet* set = pstTree->m_pstOwner;
    if (!set || set->m_ulKey == compile_kHeldNowhere) return false;
    // The level count doubles as "not found". The tree is matched by address, so a copy of a tree
    // outside its owner's array gets no key.
    uint32_t level = SHD_k_TreeLevels;
    for (uint32_t i = 0; i < SHD_k_TreeLevels; ++i)
        if (&set->m_astTrees[i] == pstTree) level = i;
    if (level == SHD_k_TreeLevels) return false;
    // Clearing the whole key first keeps fields not set below equal between keys built from the
    // same inputs.
    memset(pstKey, 0, sizeof *pstKey);
    pstKey->m_aulWords[0] = set->m_ulKey;
    pstKey->m_aulWords[1] = pstDraw ? pstDraw->m_ulDrawFlags : 0;
    pstKey->m_aulWords[2] = pstDraw ? pstDraw->m_ulDrawMode : 0;
    // The render state is split over two halves: 0x00120034 is stored as 0x0034 and then 0x0012.
    pstKey->m_auwHalves[0] = static_cast<uint16_t>(ulRenderState & 0xFFFF);
    pstKey->m_auwHalves[1] = static_cast<uint16_t>(ulRenderState >> 16);
    pstKey->m_auwHalves[2] = static_cast<uint16_t>(pstTree->mui_ThisVersionNumber & 0xFFFF);
    pstKey->m_aucBytes[0] = static_cast<uint8_t>(level);
    pstKey->m_aucBytes[1] = GDRV_g_pstRenderer ? GDRV_g_pstRenderer->m_ucShadingMode : 0;
    // SHD_fn_bCompileShaderTree reads this byte back as the index into the generated texts.
    pstKey->m_aucBytes[2] = static_cast<uint8_t>(SHD_fn_ulTreeVariant(pstDraw));
    pstKey->m_ucWorldIndex = SHD_g_pstShaderManager ? SHD_g_pstShaderManager->m_ucWorldIndex : 0xFF;
    pstKey->m_ucCategory = SHD_C_CategoryTree;
    pstKey->m_ucKind = SHD_C_KindVertex;
    return true;
}

void SHD_fn_vTreeVertexInputs(const GFX_st_DrawState* pstDraw, SHD_st_VertexInputList* pstList) {
    memset(pstList, 0, sizeof *pstList);
    if (pstDraw && (pstDraw->m_ulDrawFlags & 0x08000000u)) {
        pstList->m_ulCount = 2;
        pstList->m_aulKinds[0] = 1;
        pstList->m_aulKinds[1] = 16;
    } else {
        pstList->m_ulCount = 4;
        pstList->m_aulKinds[0] = 1;
        pstList->m_aulKinds[1] = 2;
        pstList->m_aulKinds[2] = 16;
        pstList->m_aulKinds[3] = 16;
    }
}

// At most two entries are filled. The request later takes the array without a count, so the zeroed
// entries behind the last filled one are what marks the end of the list.
void SHD_fn_vTreeMacros(const GFX_st_DrawState* pstDraw, SHD_st_TreeMacros* pstMacros) {
    memset(pstMacros, 0, sizeof *pstMacros);
    uint32_t n = 0;
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // The renderer's shadow filter takes precedence over draw flag 0x100: with the filter on and a
    // vendor other than ATI the value is 3, whatever the flag says.
    if (context && context->m_ucShadowFilter) {
        pstMacros->m_astMacros[n++] = {"PCF_TYPE", GDRV_fn_ulGetVendor() == GDRV_C_VendorAti ? "1" : "3"};
    } else if (pstDraw && (pstDraw->m_ulDrawFlags & 0x100)) {
        pstMacros->m_astMacros[n++] = {"PCF_TYPE", "1"};
    }
    // Without a device nothing can be asked; the generated text then keeps
    // its high-range targets.
    if (GDRV_g_pstDriver && !GDRV_fn_bCheckSurfaceFormat(GDRV_g_pstDriver, D3DFMT_A16B16G16R16, D3DUSAGE_RENDERTARGET))
        pstMacros->m_astMacros[n++] = {"USE_RGB16F", "1"};
}

// Returns true when a usable pair exists, be it cached, newly made or substituted from the
// fallback tree. The caller's render state word is only read.
bool SHD_fn_bCompileShaderTree(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, uint32_t* pulRenderState,
                               bool bBind) {
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!pstTree || !manager || !pstTree->m_poRoot) return false;
    SHD_fn_vUpdateTreeFlags(pstTree);
    const uint32_t renderState = pulRenderState ? *pulRenderState : 0;
    SHD_st_ShaderKey key;
    if (!SHD_fn_bBuildTreeKey(pstTree, pstDraw, renderState, &key)) return false;
    // The second lookup finds fallback pairs stored by an earlier call, so a tree that cannot be
    // compiled itself does not go through generation again.
    if (compile_bCached(manager, key, SHD_C_CategoryTree, bBind) ||
        compile_bCached(manager, key, SHD_C_CategoryTreeNotStored, bBind)) {
        pstTree->m_ucCompileFailed = 0;
        return true;
    }

    SHD_st_TreeTexts* texts = SHD_fn_pstAllocTreeTexts();
    SHD_st_VertexInputList inputs;
    SHD_fn_vTreeVertexInputs(pstDraw, &inputs);
    SHD_st_TreeMacros macros;
    SHD_fn_vTreeMacros(pstDraw, &macros);
    uint32_t pass[2] = {renderState, 0};
    // Failing here leaves the tree's failure flag as it was; only the outcome of the shader
    // requests or a cache hit changes it.
    if (!SHD_fn_bGenerateTreeVariants(pstTree, texts, &inputs.m_ulCount, pstDraw, pass)) {
        SHD_fn_vFreeTreeTexts(texts);
        return false;
    }
    const uint32_t variant = key.m_aucBytes[2];
    SHD_st_ShaderEntry* vs = nullptr;
    SHD_st_ShaderEntry* ps = nullptr;
    compile_vRequest(manager, key, texts, variant, macros, &vs, &ps);
    pstTree->m_ucCompileFailed = (vs && ps) ? 0 : 1;

    SHD_st_ShaderTreeSet* fallback = GDRV_fn_pstDefaultTreeSet(GDRV_C_FallbackTreeSetSlot);
    // The fallback is the first tree of the default set, whatever level the failing tree has.
    if (pstTree->m_ucCompileFailed && fallback) {
        SHD_fn_vResetTreeTexts(texts);
        // The generator is handed a writable array, so the first word is restored before the
        // second run.
        pass[0] = renderState;
        if (!SHD_fn_bGenerateTreeVariants(&fallback->m_astTrees[0], texts, &inputs.m_ulCount, pstDraw, pass)) {
            SHD_fn_vFreeTreeTexts(texts);
            return false;
        }
        // The key still describes the original tree, not the fallback; that is what lets the
        // lookup above find the substitute next time.
        SHD_st_ShaderKey fallbackKey = key;
        fallbackKey.m_ucCategory = SHD_C_CategoryTreeNotStored;
        compile_vRequest(manager, fallbackKey, texts, variant, macros, &vs, &ps);
        // A working fallback clears the flag, so SHD_fn_bCompileTreeUnlessFailed keeps accepting
        // this tree.
        pstTree->m_ucCompileFailed = (vs && ps) ? 0 : 1;
    }
    // The requests point into these texts, so they may be freed only after the last request.
    SHD_fn_vFreeTreeTexts(texts);
    if (bBind && !pstTree->m_ucCompileFailed) compile_vBind(vs, ps);
    return !pstTree->m_ucCompileFailed;
}

// Once the flag is set, this path gives up at once, until a direct call to
// SHD_fn_bCompileShaderTree succeeds and clears it.
bool SHD_fn_bCompileTreeUnlessFailed(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw,
                                     uint32_t* pulRenderState) {
    if (!pstTree || pstTree->m_ucCompileFailed) return false;
    return SHD_fn_bCompileShaderTree(pstTree, pstDraw, pulRenderState, true);
}

// Fills the cache ahead of drawing without binding anything, for the given state and for related
// states derived from it.
void SHD_fn_vPrecompileTreeSet(uint32_t* pulWords, SHD_st_ShaderTreeSet** ppstSet, const GFX_st_DrawState* pstDraw) {
    SHD_st_ShaderTreeSet* set = ppstSet ? *ppstSet : nullptr;
    if (!set || !pstDraw || (pstDraw->m_ucFlags & 0x20)) return;
    uint32_t renderState = pulWords ? pulWords[0] : 0;
    auto compileAll = [&](const GFX_st_DrawState* draw) {
        for (uint32_t level = 0; level < SHD_k_TreeLevels; ++level) {
            SHD_st_ShaderTree* tree = &set->m_astTrees[level];
            // Trees with one node or none are skipped, as are those that already failed.
            if (tree->m_uiNbNodes <= 1 || tree->m_ucCompileFailed) continue;
            uint32_t word = renderState;
            SHD_fn_bCompileShaderTree(tree, draw, &word, false);
        }
    };
    compileAll(pstDraw);
    if ((pstDraw->m_ucFlags & 0x4) || (renderState & 0x40)) return;
    if ((pstDraw->m_ulDrawFlags & 0x1000) && (pstDraw->m_ulDrawFlags & 0x2)) {
        GFX_st_DrawState toggled = *pstDraw;
        // Flipping this bit reaches the sibling variant: with 0x800 clear, flags 0x1002 become
        // 0x41002, moving from variant 1 to 7.
        toggled.m_ulDrawFlags ^= 0x40000;
        compileAll(&toggled);
    }
    GFX_st_DrawState shadowed = *pstDraw;
    // Drops the two lowest bits and sets 0x1000 and 0x100, so 0x1003 becomes 0x1100. That selects
    // variant 3, or 5 if 0x800 is set, and 0x100 makes SHD_fn_vTreeMacros define PCF_TYPE even
    // with the shadow filter off.
    shadowed.m_ulDrawFlags = (pstDraw->m_ulDrawFlags & ~3u) | 0x1100;
    shadowed.m_ulKeyWord = (pstDraw->m_ulKeyWord & ~0x18u) | 0x4;
    compileAll(&shadowed);
}
