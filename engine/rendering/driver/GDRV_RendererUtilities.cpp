/*
 * Small helpers that check a render target's real size, split value pairs into shares and set
 * array capacities.
 */
#include "engine/rendering/driver/detail/GDRV_RendererUtilities.h"

#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"
#include "engine/foundation/base/BAS.h"

// Compares the size Direct3D reports for level 0 with the size in the record; a missing texture or
// failed query counts as not fitting.
bool GDRV_fn_bRenderTargetFits(const GDRV_st_RenderTexture* pstEntry) {
    IDirect3DTexture9* texture = pstEntry ? pstEntry->m_stTexture.m_pstTexture : nullptr;
    if (!texture) return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return false;
    return desc.Width >= pstEntry->m_uwWidth && desc.Height >= pstEntry->m_uwHeight;
}

// Values {1, 3, 2, 2} give {0.75, 0.5, 0.25, 0.5}. A pair that sums to 0 gives 0 for both shares
// instead of dividing by zero.
void GDRV_fn_vGetSplitRatios(const uint16_t auwValues[4], float afOut[4]) {
    const float a = auwValues[0], b = auwValues[1], c = auwValues[2], d = auwValues[3];
    const float first = a + b, second = c + d;
    afOut[0] = first > 0.0f ? b / first : 0.0f;
    afOut[1] = second > 0.0f ? d / second : 0.0f;
    afOut[2] = first > 0.0f ? a / first : 0.0f;
    afOut[3] = second > 0.0f ? c / second : 0.0f;
}

// The shared array's capacity step already rounds the block to 16 bytes:
// 4 elements of 4 bytes, and whole 16-byte units of 12-byte elements.
void GDRV_fn_vSetArrayCapacity4(BAS_st_ArrayBase* pstArray, uint32_t ulCapacity) {
    if (pstArray) BAS_fn_vSetCapacityRaw(pstArray, 4, ulCapacity);
}

void GDRV_fn_vSetArrayCapacity12(BAS_st_ArrayBase* pstArray, uint32_t ulCapacity) {
    if (pstArray) BAS_fn_vSetCapacityRaw(pstArray, 12, ulCapacity);
}
