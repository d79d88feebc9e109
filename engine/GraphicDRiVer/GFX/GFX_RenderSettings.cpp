/*
 * Holds the world's render settings, whose listed words start with all bits set, and takes the
 * index buffer, vertex streams and textures off the device.
 */
#include "engine/GraphicDRiVer/GFX/GFX_RenderSettings.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"

GFX_st_WorldRenderSettings GFX_g_stWorldRenderSettings = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};

namespace {
constexpr DWORD kStreamCount = 16;
constexpr DWORD kTextureStageCount = 16;
}  // namespace

void GFX_fn_vResetDeviceState() {
    IDirect3DDevice9* device = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr;
    if (!device) return;
    // Direct3D keeps a reference on each bound resource, so a buffer or texture left bound here
    // would live on after its owner released it.
    device->SetIndices(nullptr);
    for (DWORD i = 0; i < kStreamCount; ++i) device->SetStreamSource(i, nullptr, 0, 0);
    for (DWORD i = 0; i < kTextureStageCount; ++i) device->SetTexture(i, nullptr);
}
