#pragma once
// Copies and refreshes of a game object's visual and effect set, and the view
// component that makes an object a camera.
#include <cstdint>

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"

// The source's drawn and source models (counted), flags (bits 3 and 20 stay
// the destination's, bit 5 is not copied; the light list follows the flags,
// empty), file flags, instance record, words, fades, sizes, group and file
// bytes, draw factor, light mask, settings and the extra record's values.
void GFX_fn_vCopyVisual(GFX_st_Visual* pstDestination, const GFX_st_Visual* pstSource);
// The flags of the source; the components are rebuilt for its count and the
// key list is not copied.
void GFX_fn_vCopyEffectSet(GFX_st_EffectSet* pstDestination, const GFX_st_EffectSet* pstSource);

struct GFX_st_ViewComponent {
    float m_fFieldOfView;
    float m_fNear;
    float m_fFar;
    void* m_pvCurveA;   // curve values of the graphics layer, null when unused
    void* m_pvCurveB;
};

GFX_st_ViewComponent* GFX_fn_pstNewViewComponent();
void GFX_fn_vInitViewComponent(GFX_st_ViewComponent* pstView);
void GFX_fn_vDeleteViewComponent(GFX_st_ViewComponent* pstView);
void GFX_fn_vCopyViewComponent(GFX_st_ViewComponent* pstDestination, const GFX_st_ViewComponent* pstSource);
void GFX_fn_vRelocateViewComponent(GFX_st_ViewComponent* pstView);
