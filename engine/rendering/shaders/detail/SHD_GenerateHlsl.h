#pragma once
// HLSL generation of a shader tree: one node graph and one draw
// configuration in, the texts of a vertex and a pixel shader out.
//
// Every generation runs twice, so that the second run's nodes know how many
// interpolator components the first left free; the second run's texts are
// kept. A run whose text overflowed a section or the interpolators still
// returns true, but both texts end with an error line so that they do not
// compile and the draw gets the fallback pair.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_HlslContext.h"

struct GFX_st_DrawState;
struct SHD_st_ShaderTree;

// The vertex-input kinds of a vertex input list (count, then kinds).
constexpr uint32_t SHD_k_VertexInputPosition = 1;
constexpr uint32_t SHD_k_VertexInputNormalFrame = 2;

// The line that makes a generated text fail to compile.
extern const char* const SHD_k_szInterpolatorError;
extern const char* const SHD_k_szOverflowError;

// pszVs and pszPs hold SHD_k_HlslSectionSize characters each. pulPassWords:
// the render-state word and a second word (unused). False when a node could
// not be emitted (the texts are then incomplete).
bool SHD_fn_bGenerateTreeHlsl(SHD_st_ShaderTree* pstTree, const GFX_st_DrawState* pstDraw, SHD_cl_ShaderNode* poStart,
                              const uint32_t* pulVertexInputs, char* pszVs, char* pszPs,
                              SHD_cl_ShaderNode* poDiffuseCurve, SHD_cl_ShaderNode* poSpecularCurve,
                              SHD_cl_ShaderNode* poPreNode, const uint32_t* pulPassWords);

// Between these two calls (nested calls count) every generation reuses one
// context and one text pool instead of making them afresh for each run: the
// engine heap maps blocks of their size from the system, which costs more
// than the generation itself. The variant generations open one around their
// sixteen runs.
void SHD_fn_vBeginGenerationBatch();
void SHD_fn_vEndGenerationBatch();
struct SHD_st_GenerationBatch {
    SHD_st_GenerationBatch() { SHD_fn_vBeginGenerationBatch(); }
    ~SHD_st_GenerationBatch() { SHD_fn_vEndGenerationBatch(); }
    SHD_st_GenerationBatch(const SHD_st_GenerationBatch&) = delete;
    SHD_st_GenerationBatch& operator=(const SHD_st_GenerationBatch&) = delete;
};

// One run's walk and assembly into the two text buffers.
bool SHD_fn_bAssembleHlsl(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poStart, char* pszVs, char* pszPs,
                          SHD_cl_ShaderNode* poDiffuseCurve, SHD_cl_ShaderNode* poSpecularCurve,
                          SHD_st_InputLink* pstLink13, SHD_st_InputLink* pstLink14, SHD_st_InputLink* pstLink16,
                          SHD_st_InputLink* pstOcclusionLink);

// The fixed blocks the assembly writes (also used by the dry-run check).
void SHD_fn_vEmitVsDeclarations(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitPsDeclarations(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitPositionUnpack(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitMorph(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitDeformation(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitSkinning(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitVegetationInstancing(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitVertexTangentFrame(SHD_st_HlslContext* pstCtx);
void SHD_fn_vEmitVelocityPass(SHD_st_HlslContext* pstCtx);

// Whether the vertex input list names a normal frame (kind 2).
bool SHD_fn_bHasNormalFrame(const SHD_st_HlslContext* pstCtx);
