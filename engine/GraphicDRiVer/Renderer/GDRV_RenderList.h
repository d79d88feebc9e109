#pragma once
// The renderer's render list (GDRV_st_RendererContext::m_stRenderList and its
// twins): the motion history of the drawn elements. The element draws that
// record entries come with the scene renderer; so far the list is looked up,
// kept and compacted.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"

// Storage of one entry. Clear: its bone array, element override and the
// valid and keep bytes to zero (the array is forgotten, not freed). Free:
// frees its bone array. Relocate: the bone array and the element override
// (translated). Assign: the target's bone array is freed, then the whole
// source is copied: the target takes over the source's array.
void GDRV_fn_vClearRenderListEntry(GDRV_st_RenderListEntry* pstEntry);
void GDRV_fn_vFreeRenderListEntry(GDRV_st_RenderListEntry* pstEntry);
void GDRV_fn_vRelocateRenderListEntry(GDRV_st_RenderListEntry* pstEntry);
void GDRV_fn_vAssignRenderListEntry(GDRV_st_RenderListEntry* pstTarget, const GDRV_st_RenderListEntry* pstSource);

// Index of the entry whose owner id is the visual's identity word, whose
// twin has these two keys and whose element override is null; -1 when none.
int32_t GDRV_fn_lFindRenderListEntry(const GDRV_st_RendererContext* context, const void* visual, uint32_t ulKey,
                                     uint16_t uwKey2);
// The same for an element drawn with a model-element override: the entry's
// override must be that one (an entry recorded without one never matches).
int32_t GDRV_fn_lFindRenderListEntryOverride(const GDRV_st_RendererContext* context, const void* visual,
                                             const void* pvOverride, uint32_t ulKey, uint16_t uwKey2);
// Clears the keep byte of every entry.
void GDRV_fn_vResetRenderListKeep(GDRV_st_RendererContext* context);
// Removes every entry whose keep byte is 0: its bone array is freed, the last
// entry and the last twin are copied over it and its twin, and the same index
// is examined again. The order of the survivors may change.
void GDRV_fn_vCompactRenderList(GDRV_st_RendererContext* context);
// All history dropped: every keep byte cleared and the list compacted, on the
// renderer context (nothing without one).
void GDRV_fn_vDropRenderList();
// Frees the bone arrays and both arrays (the context's destruction).
void GDRV_fn_vFreeRenderList(GDRV_st_RendererContext* context);
// Relocation step of both arrays, the bone arrays and the pointers the
// entries and twins name (translated only).
void GDRV_fn_vRelocateRenderList(GDRV_st_RendererContext* context);
