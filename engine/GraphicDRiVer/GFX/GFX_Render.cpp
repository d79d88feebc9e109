#include "engine/GraphicDRiVer/GFX/GFX_Render.h"

GFX_st_View* GFX_g_pstCurrentView = nullptr;

namespace {

int32_t s_lDisplayWidth = 0;
int32_t s_lDisplayHeight = 0;

}  // namespace

void GFX_fn_vInitRenderManagers(bool, HWND, int32_t lWidth, int32_t lHeight) {
    s_lDisplayWidth = lWidth;
    s_lDisplayHeight = lHeight;
}

void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight) {
    if (plWidth && s_lDisplayWidth) *plWidth = s_lDisplayWidth;
    if (plHeight && s_lDisplayHeight) *plHeight = s_lDisplayHeight;
}

void GFX_fn_vCloseRenderManagers() {
    s_lDisplayWidth = 0;
    s_lDisplayHeight = 0;
}

void GFX_fn_vInitRender() {}
void GFX_fn_vCloseRender() { GFX_g_pstCurrentView = nullptr; }
void GFX_fn_vSetCurrentView(GFX_st_View* pstView) { GFX_g_pstCurrentView = pstView; }
bool GFX_fn_bApplyDisplaySettings() { return false; }
void GFX_fn_vRelocateRender() {}
