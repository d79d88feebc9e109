// Blending two time-of-day environments.
#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"

// Blends just the colour slots; fog and the other fields of the destination keep their values. The
// factor is not clamped, so 1.5 extrapolates beyond b.
void GDRV_fn_vLerpEnvironment(GDRV_st_Environment* destination, const GDRV_st_Environment* a,
                              const GDRV_st_Environment* b, float factor) {
    for (int slot = 0; slot < 6; ++slot)
        for (int c = 0; c < 4; ++c) {
            const float from = a->aafColours[slot][c], to = b->aafColours[slot][c];
            destination->aafColours[slot][c] = from + (to - from) * factor;
        }
}
