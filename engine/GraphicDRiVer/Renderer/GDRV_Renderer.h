#pragma once
// Creation, destruction and relocation of the renderer context
// (GDRV_RendererContext.h), called by the render managers' start and close.
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"

// Makes the context, fills the twelve default tree-set slots from the
// built-in graphs (one reference each) and sets the shadow-filter flag;
// also GDRV_g_pstRendererContext. A second call returns the context there is.
GDRV_st_RendererContext* GDRV_fn_pstCreateRenderer();
// Releases the default sets and frees the context; the global becomes null.
void GDRV_fn_vDestroyRenderer();
// Relocation step of the context and its default sets, once per compaction.
void GDRV_fn_vRelocateRenderer();
