#include "engine/GraphicDRiVer/SHD/SHD_WorldShaders.h"

int32_t SHD_g_lWorldShaderSet = -1;

void SHD_fn_vSelectWorldShaders(int32_t worldListIndex) { SHD_g_lWorldShaderSet = worldListIndex; }
