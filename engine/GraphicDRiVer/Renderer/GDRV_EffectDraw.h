#pragma once
// The effect draws of a view not built yet: the effect dispatch, kind lists
// and opaque effect components. So far each draws nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawKindList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext* pstContext);
