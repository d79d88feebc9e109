#include "engine/GraphicDRiVer/SHD/SHD_WorldShaders.h"

#include "engine/GraphicDRiVer/SHD/SHD_ShaderManager.h"

int32_t SHD_g_lWorldShaderSet = -1;

void SHD_fn_vSelectWorldShaders(int32_t worldListIndex) {
    SHD_g_lWorldShaderSet = worldListIndex;
    // The manager writes the world's index into every key it is asked for.
    if (SHD_g_pstShaderManager)
        SHD_g_pstShaderManager->m_ucWorldIndex =
            worldListIndex >= 0 ? static_cast<uint8_t>(worldListIndex) : static_cast<uint8_t>(0xFF);
}
