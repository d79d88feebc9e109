#pragma once
// Binding of index buffers, vertex streams, declarations and vertex shaders
// to the driver's device. Main thread only; without a device nothing happens.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_VertexDeclarations.h"

struct GDRV_cl_Driver;
struct GDRV_st_BufferHandle;
struct GDRV_st_ShaderHandle;

// SetIndices with the holder's buffer, or none for null.
void GDRV_fn_vSetIndexBuffer(const GDRV_st_BufferHandle* pstIndices);
// SetStreamSource; a null holder unbinds the stream (offset and stride 0).
void GDRV_fn_vSetVertexStream(uint32_t ulStream, const GDRV_st_BufferHandle* pstVertices, uint32_t ulOffset,
                              uint32_t ulStride);
// The declaration of slot n of the driver's table. A slot the device
// refused (handle 0) or one outside the table sets no declaration: the
// device keeps the one it has.
void GDRV_fn_vSetVertexDeclarationByIndex(uint32_t ulIndex);
// The handle's vertex shader, or none for a null handle.
void GDRV_fn_vSetVertexShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle);
