#pragma once
// The engine's 81 vertex declarations: every mesh and screen vertex layout
// is one of them, made into the driver's declaration table when the
// renderer context is created and released when it is destroyed. The
// handles are driver data: the mesh, screen and interface drawing below the
// renderer read them by index.
#include <cstdint>

struct D3DVERTEXELEMENT9;

// Screen-space layouts: text and textured quads (position already
// transformed, one texture pair), pictures (with a colour), 2D shapes
// (colour only), and the interface's quads drawn with the shared quad index
// buffer (compressed position, colour, one texture pair).
constexpr uint32_t GDRV_C_ScreenTextDeclaration = 60;
constexpr uint32_t GDRV_C_PictureDeclaration = 65;
constexpr uint32_t GDRV_C_Shape2DDeclaration = 68;
constexpr uint32_t GDRV_C_QuadDeclaration = 80;

// The declaration that replaces ulIndex on a device without DEC3N: the
// SHORT4N twin of 4-7, 18-23 and 37-42 (8-11, 24-29, 43-48); ulIndex itself
// for every other index.
uint32_t GDRV_fn_ulDec3NTwin(uint32_t ulIndex);
// The elements of declaration ulIndex (ended by D3DDECL_END) as they are
// created on a device with (bDec3N) or without DEC3N support; null at 81
// and above.
const D3DVERTEXELEMENT9* GDRV_fn_pstVertexDeclarationElements(uint32_t ulIndex, bool bDec3N = true);
// Sizes the driver's table to 81 (releasing the handles there were) and
// creates every declaration for the device's DEC3N answer; a declaration
// the device refuses keeps handle 0. Nothing without a device.
void GDRV_fn_vCreateVertexDeclarations();
