#pragma once
// Copies and refreshes of a game object's visual and effect set, and the
// record of the object's identity-0x40 component.
#include <cstdint>

#include "engine/rendering/dust/DFX_DustEmitter.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"

// The source's drawn and source models (counted), flags (bits 3 and 20 stay
// the destination's, bit 5 is not copied; the light list follows the flags,
// empty), file flags, instance record, words, fades, sizes, group and file
// bytes, draw factor, light mask, settings and the extra record's values.
void GFX_fn_vCopyVisual(GFX_st_Visual* pstDestination, const GFX_st_Visual* pstSource);
// The flags of the source; the components are rebuilt for its count and the
// key list is not copied.
void GFX_fn_vCopyEffectSet(GFX_st_EffectSet* pstDestination, const GFX_st_EffectSet* pstSource);

// The component of identity 0x40 is the object's dust emitter record: the
// one record of this layer with two curve values, advanced by the dust task
// for the objects that also have their extension record (0x100).
struct GFX_st_ViewComponent : DFX_st_DustEmitter {};

// Created with the emitter's defaults.
GFX_st_ViewComponent* GFX_fn_pstNewViewComponent();
// Back to the defaults; curve data it held is freed first.
void GFX_fn_vInitViewComponent(GFX_st_ViewComponent* pstView);
// Frees both curves' data and the record (null does nothing).
void GFX_fn_vDeleteViewComponent(GFX_st_ViewComponent* pstView);
// The stored description; the running state stays the destination's.
void GFX_fn_vCopyViewComponent(GFX_st_ViewComponent* pstDestination, const GFX_st_ViewComponent* pstSource);
void GFX_fn_vRelocateViewComponent(GFX_st_ViewComponent* pstView);
