/*
 * Prepares the driver for drawing one element of a visual: it picks the vertex declaration,
 * uploads an element matrix or a skinning palette, and binds morph targets with their weights. The
 * matrix and morph steps also record what they set up in separate bits of the draw state's flag
 * word, so neither disturbs the other's result. The morph table holds record indices of the kind
 * the binding step takes. Shader constants go through one helper that maps an entry number to a
 * register.
 */
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/shaders/SHD.h"

namespace {
constexpr uint32_t kElemColourStream = 1u << 10;
constexpr uint8_t kElemPerVertexColours = 1u << 6;
constexpr uint32_t kElemMaxMorphTargets = 4;
// Visual flag bit 10: drawn in screen space, without element matrices.
constexpr uint32_t kElemScreenSpace = 0x400;
// Visual draw-flag bit 10: a skinned visual drawn rigid this frame.
constexpr uint16_t kElemDrawnRigid = 0x400;
// Draw-state word 2: an element matrix, a skinning palette.
constexpr uint32_t kElemElementMatrix = 0x8;
constexpr uint32_t kElemBoneMatrices = 0x10;
// The driver's vertex register map entries of the two.
constexpr uint32_t kElemElementMatrixEntry = 7;
constexpr uint32_t kElemPaletteEntry = 8;
constexpr uint32_t kElemMorphWeightEntry = 12;
constexpr uint32_t kElemMorphMaskEntry = 13;
// Draw-state word 2, bits 5-7: the bound morph-target count.
constexpr uint32_t kElemMorphCountShift = 5;
constexpr uint32_t kElemMorphCountBits = 0xE0;
// Morph weights are stored as signed 16-bit values over this.
constexpr float kElemMorphWeightScale = 8192.0f;
constexpr uint32_t kElemMorphStride = 12;

// Uploads ulCount rows of four floats, starting at the register mapped to ulEntry. An entry
// outside the map or with a negative register is skipped silently, as is a missing driver or
// device.
void elemSetRows(uint32_t ulEntry, const float* pfRows, uint32_t ulCount) {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    const int32_t reg = ulEntry < GDRV_C_VertexRegisterCount ? GDRV_g_alVertexRegisters[ulEntry] : -1;
    if (d && d->m_pstDevice && reg >= 0) GDRV_fn_vSetVertexShaderConstantF(d, uint32_t(reg), pfRows, ulCount);
}
}  // namespace

// Starts from the mesh's own declaration index and adds an offset for the variant. A skinned mesh
// adds its morph count, or 5 when the colour stream is on with per-vertex colours; an unskinned
// mesh adds at most 1. Null flags count as all zero, but pstMesh must not be null.
uint32_t GDRV_fn_ulElementDeclaration(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                      const GDRV_st_ElementLayoutFlags* pstFlags) {
    uint32_t index = pstMesh->m_ucVertexDecl;
    const GDRV_st_ElementLayoutFlags flags = pstFlags ? *pstFlags : GDRV_st_ElementLayoutFlags{};
    const bool perVertex = (flags.m_ucColourFlags & kElemPerVertexColours) != 0;
    if (pstMesh->m_ulFlags & GDRV_C_MeshSkinned) {
        if (!(flags.m_ulSecondFlags & kElemColourStream)) {
            // Bits 5-7 hold the count: 0x60 gives 3 and so index + 3, while 0xE0 gives 7 and is
            // capped to + 4, which keeps it below the colour variant at + 5.
            const uint32_t morphs = (flags.m_ulSecondFlags >> 5) & 7u;
            index += morphs < kElemMaxMorphTargets ? morphs : kElemMaxMorphTargets;
        } else if (perVertex) {
            index += 5;
        }
    } else if (((ulVisualFlags & GDRV_C_VisualColourStreams) && (flags.m_ulFirstFlags & kElemColourStream) &&
                perVertex) ||
               (flags.m_ulSecondFlags & kElemColourStream)) {
        index += 1;
    }
    return index;
}

void GDRV_fn_vSetElementVertexDecl(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                   const GDRV_st_ElementLayoutFlags* pstFlags) {
    if (!pstMesh) return;
    GDRV_fn_vSetVertexDeclarationByIndex(GDRV_fn_ulElementDeclaration(pstMesh, ulVisualFlags, pstFlags));
    GRO_fn_vSetPositionUnpackConstants(pstMesh);
}

void GDRV_fn_vSetElementMatrices(uint32_t ulElement, GFX_st_DrawState* pstDraw, const GFX_st_Visual* pstVisual,
                                 const GRO_cl_Mesh* pstMesh) {
    if (!pstDraw || !pstVisual) return;
    // Both bits are cleared before the early returns, so a reused draw state can't keep a claim
    // from the previous element; at most one is set again below.
    pstDraw->m_ulDrawFlags &= ~(kElemElementMatrix | kElemBoneMatrices);
    if (pstVisual->m_ulFlags & kElemScreenSpace) return;
    const GFX_st_VisualInstance* instance = pstVisual->m_pstInstance;
    if (!instance) return;
    const bool skinned = pstMesh && (pstMesh->m_ulFlags & GDRV_C_MeshSkinned) &&
                         !(pstVisual->m_uwDrawFlags & kElemDrawnRigid);
    if (skinned && instance->m_pstBones && instance->m_ucBoneCount) {
        // Skinning-form bones keep their three rows first: upload those.
        const uint32_t bones =
            instance->m_ucBoneCount < GDRV_k_SkinningPaletteBones ? instance->m_ucBoneCount : GDRV_k_SkinningPaletteBones;
        float rows[3 * GDRV_k_SkinningPaletteBones][4];
        // Just the first 3 * bones rows are filled, and the upload covers exactly those.
        for (uint32_t b = 0; b < bones; ++b) std::memcpy(rows[3 * b], &instance->m_pstBones[b], sizeof rows[0] * 3);
        elemSetRows(kElemPaletteEntry, &rows[0][0], 3 * bones);
        pstDraw->m_ulDrawFlags |= kElemBoneMatrices;
        return;
    }
    if (instance->m_pstElementMatrices && ulElement < instance->m_ucElementCount) {
        MATH_st_Matrix rows;
        // The transpose puts the matrix's columns into rows, so three registers hold the whole
        // transform and the fourth row can be left out.
        MATH_fn_vTransposeMatrix(&rows, &instance->m_pstElementMatrices[ulElement]);
        elemSetRows(kElemElementMatrixEntry, &rows.X.x, 3);
        pstDraw->m_ulDrawFlags |= kElemElementMatrix;
    }
}

// Maps each record's first byte to the index of that record. Bytes without a record keep
// GDRV_k_NoMorphRecord.
void GDRV_fn_vBuildMorphTable(const GFX_st_Visual* pstVisual, uint8_t* pucTable) {
    if (!pucTable) return;
    std::memset(pucTable, GDRV_k_NoMorphRecord, GDRV_k_MorphTableSize);
    const GFX_st_VisualInstance* instance =
        pstVisual && (pstVisual->m_ulFlags & GFX_k_VisualInstance) ? pstVisual->m_pstInstance : nullptr;
    if (!instance || !instance->m_pstEntries) return;
    for (uint32_t r = 0; r < instance->m_ucEntriesUsed && r < GDRV_k_NoMorphRecord;) {
        const GFX_st_InstanceEntry& entry = instance->m_pstEntries[r];
        if (entry.ucFirst == GDRV_k_NoMorphRecord) break;
        // The first record wins when two share the same first byte.
        if (pucTable[entry.ucFirst] == GDRV_k_NoMorphRecord) pucTable[entry.ucFirst] = static_cast<uint8_t>(r);
        // Skips the target entries behind the record: with ucThird 2 at index 0, the next record
        // is at 3. The + 1 moves on even when ucThird is 0.
        r += entry.ucThird + 1u;
    }
}

void GDRV_fn_vBindMorphTargets(uint8_t ucRecord, GFX_st_DrawState* pstDraw, const GFX_st_Visual* pstVisual,
                               const GRO_cl_Mesh* pstMesh) {
    float weights[4] = {};
    float mask[4] = {};
    uint32_t count = 0;
    const GFX_st_VisualInstance* instance = pstVisual ? pstVisual->m_pstInstance : nullptr;
    if (instance && instance->m_pstEntries && ucRecord < instance->m_ucEntriesUsed) {
        const uint32_t after = instance->m_ucEntriesUsed - ucRecord - 1u;
        count = instance->m_pstEntries[ucRecord].ucThird;
        if (count > kElemMaxMorphTargets) count = kElemMaxMorphTargets;
        // Keeps the targets inside the used entries: with 5 used and record 3, one entry follows,
        // so a ucThird of 4 binds 1.
        if (count > after) count = after;
    }
    const GRO_st_MorphTargetSet* set = pstMesh ? pstMesh->m_pstMorphTargets : nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        const GFX_st_InstanceEntry& target = instance->m_pstEntries[ucRecord + 1u + k];
        // Read as signed: 4096 gives 0.5 and 0xF000 gives -0.5.
        weights[k] = float(int16_t(target.uwValue)) / kElemMorphWeightScale;
        mask[k] = 1.0f;
        const uint8_t names[2] = {target.ucFirst, target.ucSecond};
        for (uint32_t s = 0; s < 2; ++s) {
            const bool present = set && set->m_pstBuffer && names[s] < set->m_ucTargetCount;
            // Stream 0 is left alone. Target 0 takes streams 1 and 2, target 3 takes 7 and 8; a
            // missing one is unbound so no earlier buffer stays there.
            GDRV_fn_vSetVertexStream(2 * k + 1 + s, present ? set->m_pstBuffer : nullptr,
                                     present ? set->m_astTargets[names[s]].m_ulOffset : 0,
                                     present ? kElemMorphStride : 0);
        }
    }
    if (pstDraw)
        pstDraw->m_ulDrawFlags = (pstDraw->m_ulDrawFlags & ~kElemMorphCountBits) | (count << kElemMorphCountShift);
    // Uploaded even when count is 0, so weights and mask of an earlier draw are replaced by zeros.
    elemSetRows(kElemMorphWeightEntry, weights, 1);
    elemSetRows(kElemMorphMaskEntry, mask, 1);
}
