#pragma once
// The generation context's operations: the sections the emitters write to,
// the interpolators that carry values from the vertex to the pixel shader,
// the casts of an input to a width, the declared-once marks, the shared
// blocks several emitters call, and the register map of the generated pair.
//
// The record itself (SHD_st_HlslContext) sits with the node base class, whose
// walks take it. One generation runs at a time, on the drawing thread.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderNode.h"
#include "engine/rendering/shaders/detail/SHD_TextPool.h"

struct GFX_st_DrawState;

static_assert(SHD_k_HlslSectionSize == SHD_k_TextChunkSize, "a section and a pool chunk share one size");

// ---- sections ---------------------------------------------------------------

// The text of section eSection (SHD_en_HlslSection), to hand to the writers
// of SHD_TextPool.h.
inline char* SHD_fn_szSection(SHD_st_HlslContext* pstCtx, uint32_t eSection) {
    return pstCtx->m_aszSections[eSection & 7];
}

// ---- flags A and B: draw configuration and declared-once marks -------------
// Bits copied from the draw configuration when a run starts, and the marks
// the shared blocks and the emitters set the first time they write a
// declaration (each mark belongs to the declaration it guards).
constexpr uint32_t SHD_k_CtxAVertexColorOut = 0x1;          // vertex colour interpolator (COLOR1) declared
constexpr uint32_t SHD_k_CtxAVertexColorIn = 0x2;           // v4Color0 is a vertex input
constexpr uint32_t SHD_k_CtxAViewNormal = 0x4;              // view-normal block written
constexpr uint32_t SHD_k_CtxATangentSpace = 0x8;            // tangent-space block written
constexpr uint32_t SHD_k_CtxAViewPosition = 0x10;           // view-position block written
constexpr uint32_t SHD_k_CtxAScreenPosition = 0x20;         // screen-position block written
constexpr uint32_t SHD_k_CtxACustomProjPosition = 0x40;     // custom projected position written
constexpr uint32_t SHD_k_CtxAVertexLights = 0x80;           // vertex light constants declared
constexpr uint32_t SHD_k_CtxAPixelLights = 0x100;           // pixel point-light constants declared
constexpr uint32_t SHD_k_CtxASkinned = 0x200;               // draw flags bit 4
constexpr uint32_t SHD_k_CtxAFogKind = 0xC00;               // pass word bits 21 and 22
constexpr uint32_t SHD_k_CtxAFogCombine = 0x1000;           // pass word bit 30
constexpr uint32_t SHD_k_CtxAHighRange = 0x4000;            // pass word bit 7
constexpr uint32_t SHD_k_CtxANoClamp = 0x8000;              // colour not clamped
constexpr uint32_t SHD_k_CtxASpecular = 0x10000;            // specular computed
constexpr uint32_t SHD_k_CtxACubeView = 0x20000;            // cube view constants declared
constexpr uint32_t SHD_k_CtxACompressedPos = 0x40000;       // draw flags bit 9
constexpr uint32_t SHD_k_CtxAMorph = 0x80000;               // draw flags bits 5 to 7
constexpr uint32_t SHD_k_CtxANearAlpha = 0x100000;          // draw flags bit 13
constexpr uint32_t SHD_k_CtxANearAlphaDeclared = 0x200000;  // gf_NearAlphaDistance declared
constexpr uint32_t SHD_k_CtxAParticle = 0x400000;           // flag bits bit 2
constexpr uint32_t SHD_k_CtxAOcclusionMap = 0x800000;       // pass word bit 15
constexpr uint32_t SHD_k_CtxANoTangentFrame = 0x2000000;    // draw flags bit 2
constexpr uint32_t SHD_k_CtxAVertexScreenPos = 0x8000000;   // vertex screen-position matrix written
constexpr uint32_t SHD_k_CtxATerrain = 0x10000000;          // flag bits bit 3
constexpr uint32_t SHD_k_CtxAWet = 0x20000000;              // draw flags bit 23 or 24
constexpr uint32_t SHD_k_CtxAInstancing2 = 0x40000000;      // draw flags bit 25
constexpr uint32_t SHD_k_CtxAInstancing3 = 0x80000000u;     // draw flags bit 26

constexpr uint32_t SHD_k_CtxBFakeCube = 0x1;                // fake cube map emitted, gmViewToWorldMatrix declared
constexpr uint32_t SHD_k_CtxBWorldHeight = 0x2;             // world height written
constexpr uint32_t SHD_k_CtxBReflectionVector = 0x4;        // per-vertex reflection vector written
constexpr uint32_t SHD_k_CtxBAlphaBlendTest = 0x8;          // draw flags bit 19
constexpr uint32_t SHD_k_CtxBVelocity = 0x10;               // flag bits bit 5
constexpr uint32_t SHD_k_CtxBDoubleSkinning = 0x20;         // draw flags bits 3 and 4
constexpr uint32_t SHD_k_CtxBTrail = 0x40;                  // draw flags bit 27
constexpr uint32_t SHD_k_CtxBVertexLightColor = 0x80;       // draw flags bit 29
constexpr uint32_t SHD_k_CtxBDistortion = 0x100;            // draw mode bit 11
constexpr uint32_t SHD_k_CtxBDistortionDepth = 0x200;       // draw mode bit 12
constexpr uint32_t SHD_k_CtxBWorldPosition = 0x400;         // world-position block written
constexpr uint32_t SHD_k_CtxBShadowSplit = 0x800;           // draw flags bit 18
constexpr uint32_t SHD_k_CtxBPrePassAlphaTest = 0x1000;     // draw flags bit 28
constexpr uint32_t SHD_k_CtxBPrePassDepth = 0x2000;         // draw mode bit 6
constexpr uint32_t SHD_k_CtxBVegetation = 0xC000;           // draw mode bits 7 and 8
constexpr uint32_t SHD_k_CtxBFur = 0x10000;                 // draw mode bit 9
constexpr uint32_t SHD_k_CtxBBloomClamp = 0x20000;          // draw mode bit 10
constexpr uint32_t SHD_k_CtxBAlphaBroadcast = 0x40000;      // draw mode bit 13
constexpr uint32_t SHD_k_CtxBDistortionCorrection = 0x80000;  // draw mode bit 14

// Copies the draw-configuration bits of the draw state (null: only the
// pass-word rows) and of the pass word into the context's flags.
void SHD_fn_vCopyDrawConfiguration(SHD_st_HlslContext* pstCtx, const GFX_st_DrawState* pstDraw, uint32_t ulPassWord);

// Tests and sets a declared-once mark: true the first time (the caller
// writes its declaration), false when it was already set.
inline bool SHD_fn_bFirstFlagA(SHD_st_HlslContext* pstCtx, uint32_t ulBit) {
    if (pstCtx->m_ulFlagsA & ulBit) return false;
    pstCtx->m_ulFlagsA |= ulBit;
    return true;
}
inline bool SHD_fn_bFirstFlagB(SHD_st_HlslContext* pstCtx, uint32_t ulBit) {
    if (pstCtx->m_ulFlagsB & ulBit) return false;
    pstCtx->m_ulFlagsB |= ulBit;
    return true;
}
// Sampler register n: true the first time (the caller declares it); false
// when declared already or n is above 15.
inline bool SHD_fn_bFirstSampler(SHD_st_HlslContext* pstCtx, uint32_t ulSampler) {
    if (ulSampler >= SHD_k_StageCount || pstCtx->m_aucSamplerDeclared[ulSampler]) return false;
    pstCtx->m_aucSamplerDeclared[ulSampler] = 1;
    return true;
}

// ---- interpolated values ----------------------------------------------------

// The context's reserved slots (m_astSlots), one per fixed value.
enum SHD_en_ContextSlot : uint32_t {
    SHD_e_SlotDiffuseLightColor = 0,
    SHD_e_SlotDiffuseLightVector = 1,
    SHD_e_SlotSpecularLightColor = 2,
    SHD_e_SlotSpecularLightVector = 3,
    SHD_e_SlotZOffset = 4,
    SHD_e_SlotShadowScreenPosition = 5,
    SHD_e_SlotShadowProjection = 6,
    SHD_e_SlotUntransformedNormal = 7,
    SHD_e_SlotTangentEyeVector = 8,
    SHD_e_SlotTangentFrame = 9,
    SHD_e_SlotViewPosition = 10,
    SHD_e_SlotScreenPosition = 11,
    SHD_e_SlotCustomProjPosition = 12,
    SHD_e_SlotSpecularReflection = 13,
    SHD_e_SlotVertexLightColor = 14,
    SHD_e_SlotVolume = 15,
    SHD_e_SlotVelocity = 16,  // velocity pass, local to the run
    SHD_e_SlotDistortion = 17,
};
inline SHD_st_InterpolatorSlot* SHD_fn_pstContextSlot(SHD_st_HlslContext* pstCtx, uint32_t eSlot) {
    return &pstCtx->m_astSlots[eSlot < SHD_k_ContextSlotCount ? eSlot : 0];
}

// The two slots that live outside the context: the velocity pass's screen
// position and the second Z pre-pass depth. Allocated (C heap, cleared) by
// their blocks during a run; the output node's emitter reads them and frees
// them with SHD_fn_vFreeGlobalSlot. Null outside a run that needs them.
extern SHD_st_InterpolatorSlot* SHD_g_pstVelocityScreenSlot;
extern SHD_st_InterpolatorSlot* SHD_g_pstPrePassDepthSlot;
void SHD_fn_vFreeGlobalSlot(SHD_st_InterpolatorSlot** ppstSlot);

// Interpolator table queries. The table is the context's m_aucInterpolators
// with its overflow byte.
void SHD_fn_vClearInterpolators(SHD_st_HlslContext* pstCtx);
uint32_t SHD_fn_ulFreeComponents(const SHD_st_HlslContext* pstCtx, uint32_t ulInterpolator);
uint32_t SHD_fn_ulFreeComponentsAll(const SHD_st_HlslContext* pstCtx);
// The first free component (interpolator * 4 + component) scanning 0..7 and
// x..w; when none is free, sets the overflow byte and answers 0 (x of 0).
uint32_t SHD_fn_ulFirstFreeComponent(SHD_st_HlslContext* pstCtx);

// Gives the slot ulCount (1..4) components: all in the first interpolator
// with that many free, else each component on its own; when nothing is free
// the overflow byte is set and the component lands on MainInterpolator00.x.
void SHD_fn_vAllocInterpolators(SHD_st_InterpolatorSlot* pstSlot, SHD_st_HlslContext* pstCtx, uint32_t ulCount);
// Appends "\tOutput.MainInterpolatorNN.c = (value).c;\n" per component.
void SHD_fn_vWriteInterpolators(const SHD_st_InterpolatorSlot* pstSlot, char* szSection, const char* szValue);
// The pixel-shader read of the slot ("float3(MainInterpolator02.y,...)") in
// a pool chunk.
char* SHD_fn_szReadInterpolator(const SHD_st_InterpolatorSlot* pstSlot);
// The declarations of every interpolator with a taken component: VertexOutput
// members and PixelShader_Main parameters.
void SHD_fn_vDeclareInterpolators(SHD_st_HlslContext* pstCtx);

// ---- casts ------------------------------------------------------------------
// The text of an input at a width, in a pool chunk; the defaults when the
// input is unconnected or its source's output type is unknown.
char* SHD_fn_szCastToFloat1(const SHD_st_InputLink* pstLink, float f0);
char* SHD_fn_szCastToFloat2(const SHD_st_InputLink* pstLink, float f0, float f1);
char* SHD_fn_szCastToFloat3(const SHD_st_InputLink* pstLink, float f0, float f1, float f2);
char* SHD_fn_szCastToFloat4(const SHD_st_InputLink* pstLink, float f0, float f1, float f2, float f3);

// ---- shared node blocks -----------------------------------------------------
// Each writes its code once per run (its declared-once mark), whoever asks
// first; the node's name goes into PsBody's header comment.
void SHD_fn_vEmitNodeHeader(SHD_st_HlslContext* pstCtx, const SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitViewNormal(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitTangentEyeVector(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitTangentSpace(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitViewPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitWorldPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitCustomProjPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitScreenPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);
void SHD_fn_vEmitVertexColorInput(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode);

// The driver's pixel shader level as the declaration blocks read it
// (13 shader model 3, 10 ps_2_0, 11 or 12 the extended model 2 profiles).
int32_t SHD_fn_lPixelShaderLevel();

// ---- register map -----------------------------------------------------------
// The registers the generated pair binds, for the per-draw set-up and the
// tests: shader (0 vertex, 1 pixel), register file ('c', 'i', 'b', 's'),
// first and last register, name.
struct SHD_st_RegisterEntry {
    uint8_t ucShader;
    char cFile;
    uint16_t usFirst;
    uint16_t usLast;
    const char* szName;
};
const SHD_st_RegisterEntry* SHD_fn_pstRegisterMap(uint32_t* pulCount);

// ---- relocation -------------------------------------------------------------
// Translates the context's pointers (nodes run their own step, the tree its).
void SHD_fn_vRelocateHlslContext(SHD_st_HlslContext* pstCtx);
