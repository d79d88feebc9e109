#pragma once
// The per-draw record's copy, which the material layers own: the record is
// declared with the shaders, below the visual layer that would otherwise
// hold it.
struct GFX_st_DrawState;

// Field by field: six words, two bytes and the flag byte's eight bits.
void GFX_fn_vCopyDrawState(GFX_st_DrawState* pstDestination, const GFX_st_DrawState* pstSource);
