#pragma once
// The reference-counted handle of a vertex or pixel shader (one layout for
// both).
#include <cstdint>

#include "platform/kernel/kernel_api.h"  // DWORD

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
// Compiles HLSL text with the entry "VertexShader_Main" (pixel:
// "PixelShader_Main") and the device's profile of that kind; on success a
// new handle (count 0) filled from the code, else null.
GDRV_st_ShaderHandle* GDRV_fn_pCompileVertexShaderHandle(const char* szText, uint32_t ulLength);
GDRV_st_ShaderHandle* GDRV_fn_pCompilePixelShaderHandle(const char* szText, uint32_t ulLength);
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
// Copies the shader's function tokens into *ppvBuffer, which must hold the
// function size, or, when *ppvBuffer is null, into a buffer allocated from
// the engine heap and stored there (the caller frees it). True with the
// size in *pulSize; false without a shader or when the device does not
// answer, and a buffer allocated here is freed again.
bool GDRV_fn_bGetVertexShaderFunction(const GDRV_st_ShaderHandle* pstHandle, void** ppvBuffer, uint32_t* pulSize);
bool GDRV_fn_bGetPixelShaderFunction(const GDRV_st_ShaderHandle* pstHandle, void** ppvBuffer, uint32_t* pulSize);

// ---- Constant-register layouts ------------------------------------------------------------------------
// Register numbers the renderer binds its constant groups to, for the shader
// models the device start-up chose; -1 where the model has no room for that
// group. Each table has a count of cached 16-bit values in front of it.
constexpr uint32_t GDRV_C_VertexRegisterCount = 30;
constexpr uint32_t GDRV_C_PixelRegisterCount = 13;
extern uint32_t GDRV_g_ulVertexRegisterCacheCount;  // 6 for vertex models 2.0 and later, 5 for 1.x
extern uint16_t GDRV_g_auwVertexRegisterCache[6];
extern int32_t GDRV_g_alVertexRegisters[GDRV_C_VertexRegisterCount];
extern uint32_t GDRV_g_ulPixelRegisterCacheCount;   // 2 for pixel models 2.0 and later, 0 for 1.x
extern uint16_t GDRV_g_auwPixelRegisterCache[4];
extern int32_t GDRV_g_alPixelRegisters[GDRV_C_PixelRegisterCount];
// Entries of the tables the shadow passes upload to: in the vertex table the
// viewport rows, the local shadow matrix and the shadow-map depth bias; in
// the pixel table the shadow-map parameters (followed by the sun's split
// coefficients) and the sun's twelve split rows.
constexpr uint32_t GDRV_k_ViewportRowsVertexEntry = 4;
constexpr uint32_t GDRV_k_ShadowMatrixVertexEntry = 5;
constexpr uint32_t GDRV_k_DepthBiasVertexEntry = 6;
constexpr uint32_t GDRV_k_SplitRowPixelEntry = 4;
constexpr uint32_t GDRV_k_ShadowParamsPixelEntry = 5;
// The element draws' object-parameter constant (its second float the
// opacity). It needs a register of its own: the depth-bias entry's c103 is
// what the shadow-map shaders read their bias from, and a caster's draw
// between two bias uploads would overwrite it. c101 is declared by no
// generated vertex shader; -1 (not uploaded) on the 96 registers of 1.x.
// Set with the table by GDRV_fn_vSetVertexRegisterLayout.
extern int32_t GDRV_g_lObjectParamsVertexRegister;
// Fill the tables and counts for GDRV_g_ulVertexShaderProfile and
// GDRV_g_ulPixelShaderProfile.
void GDRV_fn_vSetVertexRegisterLayout();
void GDRV_fn_vSetPixelRegisterLayout();
// Set the first count cached values to 0xFFFF.
void GDRV_fn_vClearVertexRegisterCache();
void GDRV_fn_vClearPixelRegisterCache();
