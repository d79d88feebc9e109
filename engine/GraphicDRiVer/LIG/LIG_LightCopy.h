#pragma once
// Copy and reset of a light record.
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

// Kind, flags, angles and ranges; the transform and the list of lit objects
// stay the destination's own.
void LIG_fn_vCopyLight(LIG_st_Light* pstDestination, const LIG_st_Light* pstSource);
// Back to the values the light started from.
void LIG_fn_vResetLight(LIG_st_Light* pstLight);
