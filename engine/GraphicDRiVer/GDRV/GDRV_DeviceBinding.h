#pragma once
// Binding of index buffers, vertex streams, declarations and vertex shaders
// to the driver's device, and the three declarations of screen-space
// drawing (2D shapes, full-screen pictures, screen text) in the driver's
// declaration table. Main thread only; without a device nothing happens.
#include <cstdint>

struct GDRV_cl_Driver;
struct GDRV_st_BufferHandle;
struct GDRV_st_ShaderHandle;

// Slots of the driver's declaration table used for screen-space drawing.
constexpr uint32_t GDRV_C_ScreenTextDeclaration = 60;  // POSITIONT float4, TEXCOORD0 float2: 24 bytes
constexpr uint32_t GDRV_C_PictureDeclaration = 65;     // POSITION float4, COLOR0, TEXCOORD0 float2: 28 bytes
constexpr uint32_t GDRV_C_Shape2DDeclaration = 68;     // POSITIONT float4, COLOR0: 20 bytes

// SetIndices with the holder's buffer, or none for null.
void GDRV_fn_vSetIndexBuffer(const GDRV_st_BufferHandle* pstIndices);
// SetStreamSource; a null holder unbinds the stream (offset and stride 0).
void GDRV_fn_vSetVertexStream(uint32_t ulStream, const GDRV_st_BufferHandle* pstVertices, uint32_t ulOffset,
                              uint32_t ulStride);
// The declaration of slot n of the driver's table (none for an empty slot
// or one outside the table).
void GDRV_fn_vSetVertexDeclarationByIndex(uint32_t ulIndex);
// The handle's vertex shader, or none for a null handle.
void GDRV_fn_vSetVertexShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle);
// Creates the three screen-space declarations in the driver's table, sizing
// the table to the renderer's 81 entries when it is smaller.
void GDRV_fn_vCreateScreenDeclarations();
