#pragma once
// Operations of the per-draw record. The record lies with the shaders (see
// SHD_ShaderTree.h), so its operations do too, under their owner's prefix.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"

// Key words 0, the environment, no lights, the byte after the light count
// 0xFF, flag bits 0.
void GFX_fn_vInitDrawState(GFX_st_DrawState* pstDraw, GDRV_st_Environment* pstEnvironment);
// Replaces the low six bits of the draw mode (the pass mode).
void GFX_fn_vSetDrawPassMode(GFX_st_DrawState* pstDraw, uint32_t ulMode);
