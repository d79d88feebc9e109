#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"

// No device exists yet: there is no shader to build and nothing to lose.
void GDRV_fn_vBuildPostShaders() {}
void GDRV_fn_vCheckDevice(bool) {}
