#pragma once
// Render-state save stacks, the thin setters that group related states, the
// translation between the engine's render-state ids and values and
// Direct3D's, and one-call wrappers around device methods.
//
// A scope that changes a state pushes it, sets its own value and pops it to
// restore what it found. Each state keeps at most 8 saved values; a push
// beyond that, a pop of an empty stack or an id outside 0 to 215 is refused
// (reported on the error channel) and touches no stack.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_cl_Driver;
struct GDRV_st_ShaderHandle;
struct MAT_cl_Texture;

// Pseudo ids: groups of states pushed and popped together.
constexpr uint32_t GDRV_C_RenderStateBlendMode = 210;     // SRCBLEND, DESTBLEND
constexpr uint32_t GDRV_C_RenderStateBlendOp = 211;       // BLENDOP
constexpr uint32_t GDRV_C_RenderStateAlphaRef = 212;      // ALPHAFUNC, ALPHAREF
constexpr uint32_t GDRV_C_RenderStateStencilFunc = 213;   // STENCILFUNC, STENCILREF, STENCILMASK
constexpr uint32_t GDRV_C_RenderStateStencilOps = 214;    // STENCILFAIL, STENCILZFAIL, STENCILPASS
constexpr uint32_t GDRV_C_RenderStateDepthBias = 215;     // DEPTHBIAS, SLOPESCALEDEPTHBIAS
constexpr uint32_t GDRV_C_RenderStateIdLimit = 216;

// The value a failed read pushes, and GDRV_fn_ulGetRenderState answers.
constexpr uint32_t GDRV_C_RenderStateUnreadable = 0xFFFFFFFFu;
// What GDRV_fn_ulRenderStateToD3D answers for an id the engine does not accept.
constexpr uint32_t GDRV_C_RenderStateNotAccepted = 0x7FFFFFFFu;

// ---- Stacks and translation ------------------------------------------------------------------
void GDRV_fn_vPushRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId);
void GDRV_fn_vPopRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId);
// Lowers the id's stacks (a pseudo id: its whole group) by one without
// applying the saved values: for a scope whose state the next scope sets anew.
void GDRV_fn_vDropRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId);
uint32_t GDRV_fn_ulGetRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId);
uint32_t GDRV_fn_ulRenderStateToD3D(uint32_t ulEngineId);
uint32_t GDRV_fn_ulRenderStateToD3DOrZero(uint32_t ulEngineId);
// ulIdMinus8: the Direct3D id minus 8 (ids 8 to 208).
uint32_t GDRV_fn_ulRenderStateValueToD3D(uint32_t ulValue, uint32_t ulIdMinus8);
uint32_t GDRV_fn_ulRenderStateValueFromD3D(uint32_t ulValue, uint32_t ulD3DId);

// ---- Setters over the device --------------------------------------------------------------------
void GDRV_fn_vSetZEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable);
void GDRV_fn_vSetZWriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable);
void GDRV_fn_vSetZFuncLessEqual(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vSetDepthBias(GDRV_cl_Driver* pstDriver, float fBias, float fSlopeBias);
void GDRV_fn_vSetStencilFunc(GDRV_cl_Driver* pstDriver, uint32_t ulFunction, uint32_t ulReference, uint32_t ulMask);
void GDRV_fn_vSetStencilOps(GDRV_cl_Driver* pstDriver, uint32_t ulFail, uint32_t ulDepthFail, uint32_t ulPass);
void GDRV_fn_vSetStencilWriteMask(GDRV_cl_Driver* pstDriver, uint32_t ulMask);
void GDRV_fn_vSetColorWriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulMask);
void GDRV_fn_vSetAlphaBlendEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable);
// Also turns separate alpha blending off.
void GDRV_fn_vSetBlendMode(GDRV_cl_Driver* pstDriver, uint32_t ulSource, uint32_t ulDestination);
void GDRV_fn_vSetBlendOp(GDRV_cl_Driver* pstDriver, uint32_t ulOperation);
void GDRV_fn_vSetAlphaTestEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable);
void GDRV_fn_vSetAlphaRef(GDRV_cl_Driver* pstDriver, uint32_t ulFunction, uint32_t ulReference);
void GDRV_fn_vSetCullMode(GDRV_cl_Driver* pstDriver, uint32_t ulMode);
void GDRV_fn_vSetRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId, uint32_t ulValue);
void GDRV_fn_vSetRenderStateFromPointer(GDRV_cl_Driver* pstDriver, uint32_t ulId, const uint32_t* pulValue);
void GDRV_fn_vSetPointSpriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable);
void GDRV_fn_vSetSamplerState(GDRV_cl_Driver* pstDriver, uint32_t ulSampler, uint32_t ulType, uint32_t ulValue);
// Filter mode 0 to 5 on a sampler (MAGFILTER, MINFILTER, MIPFILTER): 0 and 5
// point without mipmaps, 1 bilinear without, 2 bilinear with the nearest
// mipmap, 3 trilinear, 4 anisotropic with MAXANISOTROPY set first. Other
// modes are refused with a message.
void GDRV_fn_vSetTextureFilter(uint32_t ulMode, uint32_t ulSampler, uint32_t ulMaxAnisotropy);
void GDRV_fn_vSetVertexDeclaration(GDRV_cl_Driver* pstDriver, IDirect3DVertexDeclaration9* pstDeclaration);
void GDRV_fn_vSetVertexShaderConstantF(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const float* pfData, uint32_t ulCount);
void GDRV_fn_vSetVertexShaderConstantI(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const int* plData, uint32_t ulCount);
void GDRV_fn_vSetVertexShaderConstantB(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const BOOL* pbData, uint32_t ulCount);
void GDRV_fn_vSetPixelShaderConstantF(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const float* pfData, uint32_t ulCount);
void GDRV_fn_vSetPixelShaderConstantI(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const int* plData, uint32_t ulCount);
void GDRV_fn_vSetPixelShaderConstantVector(GDRV_cl_Driver* pstDriver, uint32_t ulRegister, const float* pfData);
// Only when the device has static flow control in pixel shaders.
void GDRV_fn_vSetPixelShaderConstantB(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const BOOL* pbData, uint32_t ulCount);
void GDRV_fn_vSetScissorRect(GDRV_cl_Driver* pstDriver, const RECT* pstRect);
void GDRV_fn_vSetProjection(GDRV_cl_Driver* pstDriver, const D3DMATRIX* pstMatrix);
void GDRV_fn_vDrawPrimitiveUP(GDRV_cl_Driver* pstDriver, uint32_t ulPrimitiveType, uint32_t ulPrimitiveCount,
                              const void* pvVertices, uint32_t ulStride);
// Direct draws from the streams and indices set, on the driver's device
// (nothing without one).
void GDRV_fn_vDrawIndexed(uint32_t ulPrimitiveType, int32_t lBaseVertex, uint32_t ulMinimumIndex,
                          uint32_t ulVertexCount, uint32_t ulStartIndex, uint32_t ulPrimitiveCount);
void GDRV_fn_vDrawPrimitive(uint32_t ulPrimitiveType, uint32_t ulStartVertex, uint32_t ulPrimitiveCount);
// True also when the state cannot be read.
bool GDRV_fn_bAlphaTestEnabled(GDRV_cl_Driver* pstDriver);
bool GDRV_fn_bGetStateBit17(GDRV_cl_Driver* pstDriver);

// ---- Depth passes of the renderer -------------------------------------------------------------------
// The occlusion-query state: pushes colour writes, clears the depth-only
// byte, then colour writes 0, z writes and z test on with LESSEQUAL, no pixel
// shader. Leaving pops colour writes and turns z writes off.
void GDRV_fn_vEnterQueryState(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vLeaveQueryState(GDRV_cl_Driver* pstDriver);
// The depth pre-pass state: sets the depth-only byte, pushes colour and z
// writes, then all colour channels, z writes and z test on with LESSEQUAL,
// no blending, no pixel shader. Leaving clears the byte, pops both states and
// leaves z test on and blending off.
void GDRV_fn_vEnterDepthWriteState(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vLeaveDepthWriteState(GDRV_cl_Driver* pstDriver);

// ---- Shaders and textures -----------------------------------------------------------------------------
// The handle's shader, or none for a null handle.
void GDRV_fn_vSetPixelShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle);
// The shader of the handle at that index of a handle table (none for an empty slot).
void GDRV_fn_vSetPixelShaderFromTable(GDRV_cl_Driver* pstDriver, GDRV_st_ShaderHandle* const* ppstTable,
                                      uint32_t ulIndex);
void GDRV_fn_vSetVertexShaderFromTable(GDRV_cl_Driver* pstDriver, GDRV_st_ShaderHandle* const* ppstTable,
                                       uint32_t ulIndex);
// Stage 0 as GDRV_fn_vSetTexture.
void GDRV_fn_vSetTextureStage0(GDRV_cl_Driver* pstDriver, const MAT_cl_Texture* pstRecord);
