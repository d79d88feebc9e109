/*
 * Holds the pointer to the renderer context and the render globals, and supplies their starting
 * values. Start-up and reset of the globals use the same function, so the two states cannot drift
 * apart.
 */
#include "engine/rendering/driver/detail/GDRV_RendererContext.h"

#include <cstring>

GDRV_st_RendererContext* GDRV_g_pstRenderer = nullptr;

// Sets just the fields whose start value is chosen here; the others keep whatever the caller's
// memory holds.
void GDRV_fn_vInitRendererContextFields(GDRV_st_RendererContext* pstContext) {
    pstContext->m_fRendererFactor = 1.0f;
    pstContext->m_fStoredFloat = 1.0f;
    pstContext->m_lMarkerSlot = -1;
    pstContext->m_ucSlotIndex = GDRV_C_NoSlot;
    pstContext->m_uwViewLightMask = 0xFFFF;
    constexpr float kVectors[2][3] = {{0.557f, 0.557f, 0.557f}, {0.025f, 0.05f, 0.025f}};
    std::memcpy(pstContext->m_aafParticleVectors, kVectors, sizeof kVectors);
    std::memcpy(pstContext->m_aafParticleDefaults, kVectors, sizeof kVectors);
}

namespace {
GDRV_st_RenderGlobals rctx_stInitialGlobals() {
    GDRV_st_RenderGlobals g{};
    g.m_fOpacity = 1.0f;
    g.m_fBloomClamp = 4.0f;
    g.m_fShadowFadeStart = 10000.0f;
    g.m_fShadowFadeEnd = 15625.0f;
    return g;
}
}  // namespace

GDRV_st_RenderGlobals GDRV_g_stRenderGlobals = rctx_stInitialGlobals();

void GDRV_fn_vResetRenderGlobals() { GDRV_g_stRenderGlobals = rctx_stInitialGlobals(); }
