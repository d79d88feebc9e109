#pragma once
// The node emitters: how each node type turns itself into HLSL text.
//
// Every emission follows one contract (SHD_cl_Emitter): the pool's text mark
// is kept on entry and restored on every way out, exceptions included, so the
// chunks the casts take are reused by the next node; the header comment with
// the node's enumerator name goes to PsBody first, also for nodes whose code
// goes to the vertex shader, so the pixel shader lists every emitted node in
// walk order. The emitters of one family live in one SHD_Emit<Family>.cpp
// file, each with a table of the node types it serves.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_HlslContext.h"
#include "engine/rendering/shaders/detail/SHD_NodeClasses.h"
#include "engine/rendering/shaders/detail/SHD_TextPool.h"

// One node's emission: the node, the context and the small operations every
// emitter needs. Made only by the dispatch below.
class SHD_cl_Emitter {
public:
    SHD_cl_Emitter(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx);
    ~SHD_cl_Emitter();
    SHD_cl_Emitter(const SHD_cl_Emitter&) = delete;
    SHD_cl_Emitter& operator=(const SHD_cl_Emitter&) = delete;

    char* Sec(uint32_t eSection) const { return SHD_fn_szSection(m_pstCtx, eSection); }
    // The name of output k (the variable that holds it).
    const char* Out(uint32_t ulOutput = 0) const { return m_poNode->szGetOutputName(ulOutput); }
    // Overwrites the name of output k.
    void Name(uint32_t ulOutput, const char* szName);

    // Input k through a cast, the defaults standing for an unconnected input.
    const char* In1(uint32_t k, float f0);
    const char* In2(uint32_t k, float f0, float f1);
    const char* In3(uint32_t k, float f0, float f1, float f2);
    const char* In4(uint32_t k, float f0, float f1, float f2, float f3);
    // The same for a link that is not one of the node's inputs.
    const char* Cast1(const SHD_st_InputLink* pstLink, float f0) { return Keep(SHD_fn_szCastToFloat1(pstLink, f0)); }
    const char* Cast3(const SHD_st_InputLink* pstLink, float f0, float f1, float f2) {
        return Keep(SHD_fn_szCastToFloat3(pstLink, f0, f1, f2));
    }
    const SHD_st_InputLink* Link(uint32_t k) const { return m_poNode->pstGetInput(k); }
    bool Connected(uint32_t k) const;

    // Parameter by key; the default when the node's family has no such key.
    float F(const char* szKey, float fDefault) const;
    int32_t I(const char* szKey, int32_t lDefault) const;
    uint32_t U(const char* szKey, uint32_t ulDefault) const;

    // A pool chunk formatted like printf (a text that must live until the
    // emission ends).
    const char* Fmt(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));

    // Declares "\tsampler sN : register(sN);\n" once per run.
    void DeclareSampler(uint32_t ulSampler);
    // The pixel read of a slot after allocating (unless allocated) and
    // writing szValue into it from VsBody.
    const char* Pass(SHD_st_InterpolatorSlot* pstSlot, uint32_t ulCount, const char* szValue);
    // The pixel read of an allocated slot.
    const char* Read(const SHD_st_InterpolatorSlot* pstSlot) { return Keep(SHD_fn_szReadInterpolator(pstSlot)); }
    SHD_st_InterpolatorSlot* Slot(uint32_t eSlot) const { return SHD_fn_pstContextSlot(m_pstCtx, eSlot); }
    // The view position in the pixel shader, emitting its block first.
    const char* ViewPosition();

    uint32_t& FlagsA() const { return m_pstCtx->m_ulFlagsA; }
    uint32_t& FlagsB() const { return m_pstCtx->m_ulFlagsB; }
    uint32_t PassWord() const { return m_pstCtx->m_ulPassWord; }
    bool LuminancePass() const { return (m_pstCtx->m_ulPassWord & 0x40) != 0; }

    // False once a cast or chunk could not be had (no pool): the emission
    // then fails instead of writing half a statement.
    bool Ok() const { return m_bOk; }

    SHD_cl_SN_Row* const m_poNode;
    SHD_st_HlslContext* const m_pstCtx;

private:
    const char* Keep(const char* szText);
    SHD_cl_TextMarkScope m_oMark;
    bool m_bOk = true;
};

using SHD_tdpfn_Emitter = bool (*)(SHD_cl_Emitter& roEmit);

// One node type a family serves.
struct SHD_st_EmitterRow {
    uint32_t ulTypeId;
    SHD_tdpfn_Emitter pfnEmit;
};

// The family tables (each in its own file).
const SHD_st_EmitterRow* SHD_fn_pstArithEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstLightingEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstTextureEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstUVEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstSceneEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstEffectEmitters(uint32_t* pulCount);
const SHD_st_EmitterRow* SHD_fn_pstShadowEmitters(uint32_t* pulCount);

// The emitter of a type id; null when none serves it.
SHD_tdpfn_Emitter SHD_fn_pfnFindEmitter(uint32_t ulTypeId);

// bEmit of every node class: the node's emitter under the contract. False
// for a type no emitter serves and for the refusals the families name.
bool SHD_fn_bEmitNode(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx);
// bEmitPrologue of the conditional multipliers: opens the block that bEmit
// closes.
bool SHD_fn_bEmitNodePrologue(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx);
// The prologues the families supply (arithmetic: the conditional multiplier;
// shadows: the shadow-term multiplier).
bool SHD_fn_bEmitConditionalMulPrologue(SHD_cl_Emitter& roEmit);
bool SHD_fn_bEmitShadowMulPrologue(SHD_cl_Emitter& roEmit);

// The lighting function library (texts appended by the lighting emitters).
extern const char* const SHD_k_szVertexLightConstants;
extern const char* const SHD_k_szPixelPointLightConstants;
extern const char* const SHD_k_szPixelSpotLightConstants;
extern const char* const SHD_k_szAttenuationLibrary;
extern const char* const SHD_k_szMergeLightsForDiffuse;
extern const char* const SHD_k_szDiffuseSpotApprox;
extern const char* const SHD_k_szMergeLightsForSpecular;
extern const char* const SHD_k_szSpecularSpotApprox;
extern const char* const SHD_k_szDiffusePixelLight;
extern const char* const SHD_k_szDiffuseSpotLight;
extern const char* const SHD_k_szDiffuseLighting;
extern const char* const SHD_k_szDiffuseLightingParticles;
extern const char* const SHD_k_szParticleSingleLight;
extern const char* const SHD_k_szSpecularLightingUPL;
extern const char* const SHD_k_szSpecularLighting;
extern const char* const SHD_k_szDiffuseSunLighting;
extern const char* const SHD_k_szSpecularSunLighting;

// The shadow library: PCF filters and the three light-amount functions.
extern const char* const SHD_k_szPcfLibrary;
extern const char* const SHD_k_szCascadeLightAmount;
extern const char* const SHD_k_szOneMapLightAmount;
extern const char* const SHD_k_szProjectedLightAmount;
