#pragma once
// The renderer context: the one record of the scene renderer that the
// material, view and shader code read. Only the fields those callers use so
// far are here; the scene renderer completes the record in place.
//
// The record lies with the driver so that every graphics module can read
// it; it is created and destroyed by the render managers through
// GDRV_fn_pstCreateRenderer (engine/GraphicDRiVer/Renderer), which needs the
// shader module's built-in graphs.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_PendingList.h"

struct SHD_st_ShaderTreeSet;

constexpr uint32_t GDRV_C_DefaultTreeSetSlots = 12;
// Slot 1 holds the fallback set: a tree that fails to compile is drawn with
// its shaders.
constexpr uint32_t GDRV_C_FallbackTreeSetSlot = 1;
// Pending lists: one per occlusion slot of a world's views.
constexpr uint32_t GDRV_C_PendingListCount = 16;

struct GDRV_st_RendererContext {
    // Default shader-tree sets 1 to 12 (index 0 is slot 1), one reference each.
    SHD_st_ShaderTreeSet* m_apstDefaultTreeSets[GDRV_C_DefaultTreeSetSlots];
    uint8_t m_ucShadowFilter;   // 1 at creation; read by the PCF_TYPE rule
    uint8_t m_ucShadingMode;    // the global shading mode; nothing sets it from 0
    void* m_pvSpecialPass;      // not null while the renderer draws its special pass
    // The view being drawn, read by the distance key of transparent effects.
    float m_afCameraPosition[3];
    float m_fViewRange;
    float m_fFarDistance;
    // The list the current view's pass fills (below GDRV_C_PendingListCount).
    uint32_t m_ulPendingListIndex;
    GDRV_st_PendingList m_astPendingLists[GDRV_C_PendingListCount];
    // 1 at creation; cleared for the passes that must not use the quadtree's
    // classes of the world's cells.
    uint8_t m_ucQuadTreeSwitch;
    // Set before each view's pass: the quadtree ages its cells on frames that
    // are a multiple of it (2 for views flagged 0x800, else 1).
    uint8_t m_ucQuadTreeAgingPeriod;
    // Set before each view's pass: 100 and 5, or 20 and 1 for views flagged
    // 0x800; the bias is the view's own.
    float m_fPassSizeFactor;
    float m_fPassTimeFactor;
    uint32_t m_ulPassBias;
};

// The context while the render managers run; null before and after.
extern GDRV_st_RendererContext* GDRV_g_pstRendererContext;

// The set of default slot ulSlot (1 to 12), or null.
inline SHD_st_ShaderTreeSet* GDRV_fn_pstDefaultTreeSet(uint32_t ulSlot) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    if (!context || ulSlot < 1 || ulSlot > GDRV_C_DefaultTreeSetSlots) return nullptr;
    return context->m_apstDefaultTreeSets[ulSlot - 1];
}
