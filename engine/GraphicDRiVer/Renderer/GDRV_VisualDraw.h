#pragma once
// The rigid and skinned visual draws of the main colour pass. So far they
// draw nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext* pstContext, void* pvVisual);
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext* pstContext, void* pvVisual);
