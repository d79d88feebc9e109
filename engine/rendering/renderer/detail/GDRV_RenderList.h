#pragma once
// The renderer's render list (GDRV_st_RendererContext::m_stRenderList and its
// twins): the motion history of the drawn elements. The element draws of the
// main pass record their elements here; the motion-blur pass draws every
// kept entry with its previous and current transforms and then stores the
// current ones; entries not recorded again in a frame are dropped by
// compaction.
#include <cstdint>

#include "engine/rendering/driver/GDRV.h"

struct GFX_st_Visual;
struct GFX_st_DrawState;
struct GRO_st_ModelElement;

// The motion pass skips skinned elements of this many bones or more: their
// current and previous palettes would not both fit the vertex constants.
constexpr uint32_t GDRV_k_MotionBlurBoneLimit = 31;
// Vertex registers of the motion pass: the previous palette, world-view
// (three rows) and projection, the current palette and the view's motion
// values.
constexpr uint32_t GDRV_k_MotionPreviousBonesRegister = 20;
constexpr uint32_t GDRV_k_MotionPreviousWorldViewRegister = 9;
constexpr uint32_t GDRV_k_MotionPreviousProjectionRegister = 12;
constexpr uint32_t GDRV_k_SkinningPaletteRegister = 119;
constexpr uint32_t GDRV_k_MotionValuesRegister = 240;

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
// Records one element drawn this frame. An entry of the visual with these
// keys (and no override) is kept again and its twin takes the visual; else an
// entry is appended: its twin with the visual, the keys, the value, the
// context's draw element, model element and morph byte, the mesh element and
// the draw's opacity; the entry not valid yet, kept, with the visual's flags
// and identity. A skinned element's entry gets room for one matrix per bone
// of the visual's instance (our meshes skin against the whole skeleton). Nothing
// without a context or a visual.
void GDRV_fn_vRecordRenderListEntry(GDRV_st_RendererContext* context, GFX_st_Visual* visual, uint32_t ulValue,
                                    uint32_t ulKey, uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned);
// The same for an element drawn with a model-element override: only an
// entry with that override is found again, and an appended one keeps it.
void GDRV_fn_vRecordRenderListEntryOverride(GDRV_st_RendererContext* context, GFX_st_Visual* visual,
                                            GRO_st_ModelElement* pstOverride, uint32_t ulValue, uint32_t ulKey,
                                            uint16_t uwKey2, uint8_t ucMeshElement, bool bSkinned);
// Records every primitive group of the elements of the visual's current level
// of detail, for a visual whose flag byte has bit 2 and whose size byte is
// above 16: element e's group g with the key plus e, key2 plus g and e as its
// value, so that each group is an entry of its own. Nothing for a visual
// without a model.
void GDRV_fn_vRecordObjectRenderList(GDRV_st_RendererContext* context, GFX_st_Visual* visual, uint32_t ulKey,
                                     GFX_st_DrawState* pstDraw, uint16_t uwKey2);
// The per-object motion blur: every entry drawn into the blue and alpha
// channels with its previous and current transforms (and bone palettes),
// then the current ones stored unless a paused world is drawn. An entry
// seen for the first time takes the current transforms as its previous
// ones (no blur); a skinned element of GDRV_k_MotionBlurBoneLimit bones or
// more is skipped; an element faded to 0.01 or less is skipped. The states
// it sets are the caller's to restore (GDRV_fn_vSetupFramePasses).
void GDRV_fn_vDrawObjectMotionBlur(GDRV_st_RendererContext* context);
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
