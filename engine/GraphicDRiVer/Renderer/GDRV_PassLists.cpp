/*
 * Holds the pass-list steps as empty functions: calling them sorts nothing and changes no state.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_PassLists.h"

void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext*) {}
void GDRV_fn_vSortPassLists(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawPassList(GDRV_st_RendererContext*, uint32_t) {}
