#include "engine/GraphicDRiVer/Renderer/GDRV_RenderQueues.h"

void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext*, uint32_t) {}
