#pragma once
// Compiling a shader tree through the shader cache: the keys of a tree for a
// draw, the variant the draw needs, and the request of its vertex and pixel
// shader pair, generated and compiled when the cache does not hold it. A
// tree whose pair cannot be built is served the fallback tree's pair, cached
// under the tree's own keys with category 2 (never stored in the cache
// files), so it is not generated again at the next draw.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"

struct GFX_st_DrawState;
struct SHD_st_ShaderTree;
struct SHD_st_ShaderTreeSet;

// The variant of the lighting composition that a draw needs (0 to 7).
uint32_t SHD_fn_ulTreeVariant(const GFX_st_DrawState* pstDraw);

// The vertex key of the tree for the draw (kind 1, category 1, the cache's
// world index). Word 0 is the set's bigfile key, 0 for the sets the renderer
// builds itself; false when the set's key is -1 (no bigfile entry names it)
// or the tree is not one of its set's four trees.
bool SHD_fn_bBuildTreeKey(const SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, uint32_t ulRenderState,
                          SHD_st_ShaderKey* pstKey);

// The vertex input list of a tree compilation: count, then up to 16 kinds.
struct SHD_st_VertexInputList {
    uint32_t m_ulCount;
    uint32_t m_aulKinds[16];
};
void SHD_fn_vTreeVertexInputs(const GFX_st_DrawState* pstDraw, SHD_st_VertexInputList* pstList);

// The macro list (at most three pairs and the null end).
struct SHD_st_TreeMacros {
    D3DXMACRO m_astMacros[4];
};
void SHD_fn_vTreeMacros(const GFX_st_DrawState* pstDraw, SHD_st_TreeMacros* pstMacros);

// True when the tree (or its fallback) has a shader pair for the draw; with
// bBind the pair is set on the device. Keeps the tree's compile-failed flag.
bool SHD_fn_bCompileShaderTree(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, uint32_t* pulRenderState,
                               bool bBind);
// False when the tree is marked failed; else compiles and binds.
bool SHD_fn_bCompileTreeUnlessFailed(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw,
                                     uint32_t* pulRenderState);
// Compiles every usable level of the set for the draw and two related draws
// (see the definition), without binding.
void SHD_fn_vPrecompileTreeSet(uint32_t* pulWords, SHD_st_ShaderTreeSet** ppstSet, const GFX_st_DrawState* pstDraw);
