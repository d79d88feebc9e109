#pragma once
// Pieces of the driver's start-up and reset shared by its own files and
// reached by its tests.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"

// Capability bits read from the adapter's capabilities (without the
// windowed bit and the vendor's bit 0x200000).
uint32_t GDRV_fn_ulCapabilityBits(const D3DCAPS9* pstCaps);
// The shader version bits and the shader-path bit 0x800.
uint32_t GDRV_fn_ulShaderVersionBits(const D3DCAPS9* pstCaps);
// Render-target entry 0: the back buffer with the device depth surface,
// applied to render target 0 with its viewport; the stack then holds it alone.
void GDRV_fn_vMakeBackBufferEntry(GDRV_cl_Driver* pstDriver);
// Pops every render-target entry, releasing its handles.
void GDRV_fn_vPopAllRenderTargets(GDRV_cl_Driver* pstDriver);
// Most tries of Reset in one device check before the check gives up for
// this frame (500 ms apart).
constexpr uint32_t GDRV_C_MaxResetTries = 4;
