/*
 * Empties the lists of visuals, passes, render queues, sprites and shadow lights kept in the
 * renderer context, so that the next frame can collect them afresh; without a renderer context it
 * does nothing.
 */
#include "engine/rendering/driver/detail/GDRV_FrameLists.h"

#include "engine/rendering/driver/detail/GDRV_RendererContext.h"

void GDRV_fn_vClearFrameLists() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    BAS_fn_vClearArray(&context->m_stViewVisuals);
    for (BAS_st_Array<void*>& list : context->m_astPassLists) BAS_fn_vClearArray(&list);
    for (GDRV_st_RenderQueue& queue : context->m_astRenderQueue) BAS_fn_vClearArray(&queue);
    BAS_fn_vClearArray(&context->m_stEffectVisuals);
    // Lists 4 and 5 are emptied by the passes that draw them.
    for (uint32_t kind = 0; kind < 4; ++kind) BAS_fn_vClearArray(&context->m_astKindLists[kind]);
    BAS_fn_vClearArray(&context->m_stScreenSprites);
    BAS_fn_vClearArray(&context->m_stShadowLights);
}
