#pragma once
// Creation, destruction and relocation of the renderer context
// (GDRV_RendererContext.h), called by the render managers' start and close.
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"

// Makes the context, fills the twelve default tree-set slots from the
// built-in graphs (one reference each) and sets the shadow-filter flag;
// also GDRV_g_pstRenderer. A second call returns the context there is.
GDRV_st_RendererContext* GDRV_fn_pstCreateRenderer();
// Releases the default sets and frees the context; the global becomes null.
void GDRV_fn_vDestroyRenderer();
// Relocation step of the context and its default sets, once per compaction.
void GDRV_fn_vRelocateRenderer();

// Takes in the results of the current pending list's entries for the view
// being drawn and answers how many entries it handled, from the front. The
// visuals' own updates come with the scene renderer; so far every entry of
// the current list counts as handled. 0 without a context. The thread flag
// tells whether the caller is a frame thread of its own.
uint32_t GDRV_fn_ulProcessPendingEntries(uint32_t ulThreadFlag);
