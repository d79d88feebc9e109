#pragma once
// The view's pass lists: classification of the gathered visuals, their
// sort, the depth pre-pass into the screen texture and the list draws.
// So far each draws nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vSortPassLists(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawPassList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
