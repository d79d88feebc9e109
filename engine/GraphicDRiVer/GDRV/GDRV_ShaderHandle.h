#pragma once
// The reference-counted handle of a vertex or pixel shader (one layout for
// both).
#include <cstdint>

#include "platform/kernel/kernel.h"  // DWORD

struct IUnknown;

struct GDRV_st_ShaderHandle {
    uint16_t m_uwRefCount;
    uint8_t m_ucFlag;            // 0
    IUnknown* m_poShader;        // IDirect3DVertexShader9 or IDirect3DPixelShader9; null when creation failed
    uint32_t m_ulFunctionSize;   // byte size of the shader's function tokens
    uint32_t m_ulReserved;       // 0
    uint16_t m_auwWords[2];      // 0 at creation
};

struct ID3DXBuffer;

// Vertex shader handles; each has a pixel twin that works the same way.
// Every field 0.
GDRV_st_ShaderHandle* GDRV_fn_pstNewVertexShaderHandle();
GDRV_st_ShaderHandle* GDRV_fn_pstNewPixelShaderHandle();
// A new handle (count 0) with the shader made from the function tokens and
// its size; null for null tokens or a failed creation.
GDRV_st_ShaderHandle* GDRV_fn_pCreateVertexShaderHandle(const DWORD* pulFunction);
GDRV_st_ShaderHandle* GDRV_fn_pCreatePixelShaderHandle(const DWORD* pulFunction);
// The same from a compiled or assembled code buffer, which is released;
// null for a null buffer.
GDRV_st_ShaderHandle* GDRV_fn_pVertexShaderHandleFromBuffer(ID3DXBuffer* poBuffer);
GDRV_st_ShaderHandle* GDRV_fn_pPixelShaderHandleFromBuffer(ID3DXBuffer* poBuffer);
// Fills an existing handle from a code buffer (count 0), releasing the buffer.
void GDRV_fn_vFillVertexShaderHandle(GDRV_st_ShaderHandle* pstHandle, ID3DXBuffer* poBuffer);
void GDRV_fn_vFillPixelShaderHandle(GDRV_st_ShaderHandle* pstHandle, ID3DXBuffer* poBuffer);
// Count minus 1; at 0 the shader is released and the handle freed.
void GDRV_fn_vReleaseVertexShaderHandle(GDRV_st_ShaderHandle* pstHandle);
void GDRV_fn_vReleasePixelShaderHandle(GDRV_st_ShaderHandle* pstHandle);
// Releases the shader and clears shader and size; the handle stays.
void GDRV_fn_vReleaseVertexShaderObject(GDRV_st_ShaderHandle* pstHandle);
void GDRV_fn_vReleasePixelShaderObject(GDRV_st_ShaderHandle* pstHandle);
// Byte size of the function tokens; 0 without a shader.
uint32_t GDRV_fn_ulVertexShaderFunctionSize(const GDRV_st_ShaderHandle* pstHandle);
uint32_t GDRV_fn_ulPixelShaderFunctionSize(const GDRV_st_ShaderHandle* pstHandle);
