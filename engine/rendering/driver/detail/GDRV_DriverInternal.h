#pragma once
// Pieces of the driver's start-up and reset shared by its own files and
// reached by its tests.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_Driver.h"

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
// The depth-stencil search behind GDRV_fn_ulFindDepthStencilFormat, on a
// Direct3D object (start-up has no device yet): the first of D24S8, D24X4S4,
// D15S1, D24X8, D32 and D16 that the adapter offers in that adapter format
// and that matches the render-target format; D3DFMT_UNKNOWN when none does.
D3DFORMAT GDRV_fn_ulSearchDepthStencilFormat(IDirect3D9* pstD3D, D3DFORMAT ulAdapterFormat, D3DFORMAT ulTargetFormat);
// Most tries of Reset in one device check before the check gives up for
// this frame (500 ms apart).
constexpr uint32_t GDRV_C_MaxResetTries = 4;
