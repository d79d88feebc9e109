#include "engine/GraphicDRiVer/Renderer/GDRV_VisualDraw.h"

void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext*, void*) {}
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext*, void*) {}
