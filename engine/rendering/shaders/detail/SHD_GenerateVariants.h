#pragma once
// The standard lighting composition: for each of the eight draw variants a
// lighting graph of temporary nodes is built on top of the channels of the
// tree's shader definition node, generated into the variant's pair of text
// buffers, and taken away again. The tree is left exactly as it was.
//
// Variants: 0 main lit pass; 1 and 7 sun light with cascaded or single
// shadow map; 2 and 3 directional or spot light with its shadow term; 4 and 5
// shadow-map depth; 6 ambient only.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"

struct GFX_st_DrawState;
struct SHD_st_ShaderTree;

constexpr uint32_t SHD_k_VariantCount = 8;

// The texts of one compilation: buffer n belongs to variant n. The last
// field holds the Z-offset node of the variant being generated.
struct SHD_st_TreeTexts {
    uint32_t m_aulWords[2];
    char m_aszVs[SHD_k_VariantCount][SHD_k_HlslSectionSize];
    char m_aszPs[SHD_k_VariantCount][SHD_k_HlslSectionSize];
    SHD_cl_ShaderNode* m_poZOffset;
};

// Engine heap; never null (an exhausted heap ends the program).
SHD_st_TreeTexts* SHD_fn_pstAllocTreeTexts();
// The three words and the first character of every buffer to 0.
void SHD_fn_vInitTreeTexts(SHD_st_TreeTexts* pstTexts);
// The trailing word and the first character of every buffer to 0.
void SHD_fn_vResetTreeTexts(SHD_st_TreeTexts* pstTexts);
void SHD_fn_vFreeTreeTexts(SHD_st_TreeTexts* pstTexts);

// Generates variants 0 to 7 (in the order 0, 1 and 7, 2 and 3, 4 and 5, 6),
// stopping at the first failure. pulPassWords[0] is the render-state word;
// it comes back with bit 30 cleared.
bool SHD_fn_bGenerateTreeVariants(SHD_st_ShaderTree* pstTree, SHD_st_TreeTexts* pstTexts,
                                  const uint32_t* pulVertexInputs, const GFX_st_DrawState* pstDraw,
                                  uint32_t* pulPassWords);

// One node's output 0 shown as the colour of variant 0.
bool SHD_fn_bGenerateNodePreview(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, SHD_cl_ShaderNode* poNode,
                                 SHD_st_TreeTexts* pstTexts, const uint32_t* pulVertexInputs, uint32_t* pulPassWords);

// Whether every node of the variant-0 graph can be emitted: one run with
// appends suppressed, no text kept.
bool SHD_fn_bCheckTreeGeneration(SHD_st_ShaderTree* pstTree, SHD_st_TreeTexts* pstTexts,
                                 const uint32_t* pulVertexInputs, const GFX_st_DrawState* pstDraw,
                                 uint32_t* pulPassWords);
