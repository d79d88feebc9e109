#pragma once
// The deferred element draws of the render queues. So far a queue draws
// nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext* pstContext, uint32_t ulQueue);
