/*
 * Moves and resolves packed words that hold a byte offset in their low bits and another value
 * above it. Advancing and rewinding change only the offset, and the address helper adds it to a
 * buffer's base. Shared parameters and the shell displacement are held in a working copy until
 * their store call copies them to a second one.
 */
#include "engine/rendering/graphics/detail/GFX_SafeDataWord.h"

#include "engine/rendering/driver/GDRV.h"

thread_local int32_t SAF_g_lThreadReadsSafeData = 0;

namespace {
constexpr uint32_t SafeWordTopMask = ~GFX_k_PackedOffsetMask;
// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
uint32_t SafeWordRaised(uint32_t size) { return (size + 3u) & ~3u; }
}  // namespace

// The offset wraps inside its 20 bits rather than spilling into the top
// value: callers bound their sizes by the buffer first.
uint32_t GFX_fn_ulAdvancePackedOffset(uint32_t ulPacked, uint32_t ulSize) {
    const uint32_t offset = (ulPacked + SafeWordRaised(ulSize)) & GFX_k_PackedOffsetMask;
    return (ulPacked & SafeWordTopMask) | offset;
}

// Undoes an advance when given the same size, since both round it alike.
uint32_t GFX_fn_ulRewindPackedOffset(uint32_t ulPacked, uint32_t ulSize) {
    const uint32_t offset = (ulPacked - SafeWordRaised(ulSize)) & GFX_k_PackedOffsetMask;
    return (ulPacked & SafeWordTopMask) | offset;
}

void GFX_fn_vAdvanceBufferOffset(GFX_st_PackedBuffer* pstBuffer, uint32_t ulSize) {
    pstBuffer->m_ulPacked = GFX_fn_ulAdvancePackedOffset(pstBuffer->m_ulPacked, ulSize);
}

void GFX_fn_vSetBufferOffset(GFX_st_PackedBuffer* pstBuffer, uint32_t ulPacked) { pstBuffer->m_ulPacked = ulPacked; }

void* GFX_fn_pvPackedOffsetAddress(uint32_t ulPacked, const GFX_st_PackedBuffer* pstBuffer) {
    return pstBuffer->m_pucBase + (ulPacked & GFX_k_PackedOffsetMask);
}

bool GFX_fn_bIsStoringSafeData() { return SAF_g_lThreadReadsSafeData != 0; }

GFX_st_SharedParams GFX_g_stSharedParams = {};
GFX_st_SharedParams GFX_g_stDrawnSharedParams = {};

void GFX_fn_vStoreSharedParams() { GFX_g_stDrawnSharedParams = GFX_g_stSharedParams; }

namespace {
float GfxShellDisplacement[3] = {0.025f, 0.05f, 0.025f};
}  // namespace

void GFX_fn_vSetShellDisplacement(const float* pfVector) {
    for (uint32_t i = 0; i < 3; ++i) GfxShellDisplacement[i] = pfVector[i];
}

void GFX_fn_vStoreShellDisplacement() {
    for (uint32_t i = 0; i < 3; ++i) GDRV_g_afShellDisplacement[i] = GfxShellDisplacement[i];
}
