// The emitter contract and the dispatch from a node's type to its emitter.
#include <array>
#include <cstdarg>
#include <cstdio>

#include "engine/rendering/shaders/detail/SHD_Emit.h"

namespace {

using EmitContractFamily = const SHD_st_EmitterRow* (*)(uint32_t*);

// The order matters for duplicates: when two families list the same type, the later family's
// emitter replaces the earlier one.
constexpr EmitContractFamily kEmitContractFamilies[] = {
    SHD_fn_pstArithEmitters, SHD_fn_pstLightingEmitters, SHD_fn_pstTextureEmitters, SHD_fn_pstUVEmitters,
    SHD_fn_pstSceneEmitters, SHD_fn_pstEffectEmitters,   SHD_fn_pstShadowEmitters,
};

struct EmitContractTable {
    // Indexed directly by type id. The braces set the entries to null, which is how a type without
    // an emitter shows up.
    std::array<SHD_tdpfn_Emitter, SHD_k_NodeTypeCount> apfn{};
    EmitContractTable() {
        for (EmitContractFamily family : kEmitContractFamilies) {
            uint32_t count = 0;
            const SHD_st_EmitterRow* rows = family(&count);
            // Ids at or above SHD_k_NodeTypeCount are dropped, since they would write past the
            // array.
            for (uint32_t i = 0; i < count; ++i)
                if (rows[i].ulTypeId < SHD_k_NodeTypeCount) apfn[rows[i].ulTypeId] = rows[i].pfnEmit;
        }
    }
};

const EmitContractTable& EmitContractLookup() {
    // Built on the first lookup and kept from then on, so later lookups cost one array access.
    static const EmitContractTable table;
    return table;
}

// A valid HLSL expression, so the statement being formatted stays well formed while the failure is
// recorded separately.
const char* const kEmitContractMissing = "0";

}  // namespace

SHD_tdpfn_Emitter SHD_fn_pfnFindEmitter(uint32_t ulTypeId) {
    return ulTypeId < SHD_k_NodeTypeCount ? EmitContractLookup().apfn[ulTypeId] : nullptr;
}

// The mark member gives the chunks the casts took back to the pool on every
// way out.
SHD_cl_Emitter::SHD_cl_Emitter(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx) : m_poNode(poNode), m_pstCtx(pstCtx) {}

// Text from the casts and from Fmt must not be used after this point, because its chunks return to
// the pool.
SHD_cl_Emitter::~SHD_cl_Emitter() = default;

// Names longer than the buffer are cut, and an output index out of range is ignored.
void SHD_cl_Emitter::Name(uint32_t ulOutput, const char* szName) {
    if (ulOutput < SHD_k_MaxOutputs)
        std::snprintf(m_poNode->m_aszOutputNames[ulOutput], SHD_k_OutputNameSize, "%s", szName);
}

const char* SHD_cl_Emitter::Keep(const char* szText) {
    if (szText) return szText;
    // The flag is not reset here, so one failed cast makes the whole node fail even if the emitter
    // itself returns true.
    m_bOk = false;
    return kEmitContractMissing;
}

const char* SHD_cl_Emitter::In1(uint32_t k, float f0) { return Keep(SHD_fn_szCastToFloat1(Link(k), f0)); }
const char* SHD_cl_Emitter::In2(uint32_t k, float f0, float f1) {
    return Keep(SHD_fn_szCastToFloat2(Link(k), f0, f1));
}
const char* SHD_cl_Emitter::In3(uint32_t k, float f0, float f1, float f2) {
    return Keep(SHD_fn_szCastToFloat3(Link(k), f0, f1, f2));
}
const char* SHD_cl_Emitter::In4(uint32_t k, float f0, float f1, float f2, float f3) {
    return Keep(SHD_fn_szCastToFloat4(Link(k), f0, f1, f2, f3));
}

// Lets an emitter tell an unconnected input from one whose value equals the default; FxVolume uses
// it to pick a fallback input.
bool SHD_cl_Emitter::Connected(uint32_t k) const {
    const SHD_st_InputLink* link = Link(k);
    return link && link->poSource;
}

// A negative index means the node has no such parameter. A misspelled key therefore gives the
// default without an error.
float SHD_cl_Emitter::F(const char* szKey, float fDefault) const {
    int32_t index = m_poNode->lParamIndex(szKey);
    return index < 0 ? fDefault : m_poNode->fParam(static_cast<uint32_t>(index));
}

int32_t SHD_cl_Emitter::I(const char* szKey, int32_t lDefault) const {
    int32_t index = m_poNode->lParamIndex(szKey);
    // The same stored 32-bit word that U returns, read as signed.
    return index < 0 ? lDefault : static_cast<int32_t>(m_poNode->ulParamWord(static_cast<uint32_t>(index)));
}

uint32_t SHD_cl_Emitter::U(const char* szKey, uint32_t ulDefault) const {
    int32_t index = m_poNode->lParamIndex(szKey);
    return index < 0 ? ulDefault : m_poNode->ulParamWord(static_cast<uint32_t>(index));
}

const char* SHD_cl_Emitter::Fmt(const char* szFormat, ...) {
    char* chunk = SHD_fn_szTakeTextChunk();
    // With no chunk left, the caller still gets printable text and the node is marked as failed.
    if (!chunk) return Keep(nullptr);
    va_list args;
    va_start(args, szFormat);
    // Text longer than a chunk is cut at SHD_k_TextChunkSize.
    std::vsnprintf(chunk, SHD_k_TextChunkSize, szFormat, args);
    va_end(args);
    return chunk;
}

// Nodes may share a sampler, and declaring a register twice would break the shader, so the line is
// written for the first request in the context alone.
void SHD_cl_Emitter::DeclareSampler(uint32_t ulSampler) {
    if (SHD_fn_bFirstSampler(m_pstCtx, ulSampler))
        SHD_fn_vAppendFormat(Sec(SHD_e_PsDeclarations), "\tsampler s%d : register(s%d);\n", ulSampler, ulSampler);
}

const char* SHD_cl_Emitter::Pass(SHD_st_InterpolatorSlot* pstSlot, uint32_t ulCount, const char* szValue) {
    // An allocated slot keeps its first width; ulCount has no effect on later calls with the same
    // slot.
    if (!pstSlot->ucCount) SHD_fn_vAllocInterpolators(pstSlot, m_pstCtx, ulCount);
    SHD_fn_vWriteInterpolators(pstSlot, Sec(SHD_e_VsBody), szValue);
    return Keep(SHD_fn_szReadInterpolator(pstSlot));
}

const char* SHD_cl_Emitter::ViewPosition() {
    SHD_fn_vEmitViewPosition(m_pstCtx, m_poNode);
    // The view-position block declares the variable in the pixel shader.
    return "vViewPosition";
}

// Returns false for a type without an emitter, a missing context, a failing emitter or a failed
// cast. In the last two cases the header and perhaps part of the body are already in the sections,
// so the caller must not use that text.
bool SHD_fn_bEmitNode(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx) {
    // The shader definition node only gathers the material's channels.
    if (poNode->ulGetTypeId() == eSID_MainOutput) return true;
    SHD_tdpfn_Emitter emit = SHD_fn_pfnFindEmitter(poNode->ulGetTypeId());
    if (!emit || !pstCtx) return false;
    SHD_cl_Emitter e(poNode, pstCtx);
    SHD_fn_vEmitNodeHeader(pstCtx, poNode);
    return emit(e) && e.Ok();
}

// Writes the text that must stand before the code of a node's inputs. Types without a prologue
// succeed and write nothing.
bool SHD_fn_bEmitNodePrologue(SHD_cl_SN_Row* poNode, SHD_st_HlslContext* pstCtx) {
    if (!pstCtx) return false;
    SHD_tdpfn_Emitter prologue = nullptr;
    switch (poNode->ulGetTypeId()) {
        case eSID_ConditionalMUL:
            prologue = SHD_fn_bEmitConditionalMulPrologue;
            break;
        case eSID_SLShadowTermMUL:
            prologue = SHD_fn_bEmitShadowMulPrologue;
            break;
        default:
            return true;
    }
    SHD_cl_Emitter e(poNode, pstCtx);
    return prologue(e) && e.Ok();
}
