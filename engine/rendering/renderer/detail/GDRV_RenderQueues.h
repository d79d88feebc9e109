#pragma once
// The deferred element draws: the render queues that the colour pass fills
// with transparent and fading element groups, the outline list, and their
// draws.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GDRV_st_RenderQueueEntry;
struct GFX_st_DrawState;
struct GFX_st_Visual;

// Appends an element entry for the context's current element and group (a
// negative opacity asks for fading, drawn at its absolute value). Nothing
// is queued during a light pass: the receivers' transparent groups were
// queued by the main pass already. The entry's start index is kept in its
// user word, its pass counter in the byte after the morph set.
void GDRV_fn_vQueueElementDraw(GDRV_st_RendererContext* pstContext, uint32_t ulQueue, GFX_st_Visual* pstVisual,
                               float fOpacity, uint32_t ulStartIndex, uint32_t ulPrimitiveCount);
// The same into the outline list, at opacity 1.
void GDRV_fn_vQueueOutlineDraw(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulStartIndex,
                               uint32_t ulPrimitiveCount);
// Draws one queue in its current order, blending on, depth writes off.
void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext* pstContext, uint32_t ulQueue);
// Draws one element entry; *pbAlphaTest tells the caller whether it left
// alpha testing on.
void GDRV_fn_vDrawQueuedElement(GDRV_st_RendererContext* pstContext, GDRV_st_RenderQueueEntry* pstEntry,
                                GFX_st_DrawState* pstDraw, bool* pbAlphaTest);
// The outline pass of one class (1 to 3): the inflated silhouettes write
// stencil 1, the plain ones 0 over them, leaving the ring at 1. Nothing
// when the class has no entries.
void GDRV_fn_vDrawOutlines(GDRV_st_RendererContext* pstContext, uint32_t ulClass);
