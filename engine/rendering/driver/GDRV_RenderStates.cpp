/*
 * Sends render states, sampler states, shader constants, shaders and draws to the driver's
 * Direct3D 9 device, and keeps a short stack of saved values for each render state. A push reads
 * the current value back from the device and stores it in the driver; a pop takes it off and
 * writes it to the device again. Ids 210 to 215 name groups of states that are saved and restored
 * together on their members' stacks. The enter and leave pairs for depth passes build on push and
 * pop. Translation between engine and Direct3D values is separate: no setter here does it.
 */
#include "engine/rendering/driver/detail/GDRV_RenderStates.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"

namespace {

// Only the first count members are meaningful; the loops over a group stop there, so shorter rows
// can leave the rest zero.
struct Group {
    uint32_t count;
    D3DRENDERSTATETYPE members[3];
};

// Members of the pseudo ids 210 to 215, in push order.
constexpr Group kGroups[6] = {
    {2, {D3DRS_SRCBLEND, D3DRS_DESTBLEND}},
    {1, {D3DRS_BLENDOP}},
    {2, {D3DRS_ALPHAFUNC, D3DRS_ALPHAREF}},
    {3, {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK}},
    {3, {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS}},
    {2, {D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS}},
};

// Ids from 210 up pick a row of kGroups, so 213 gives row 3, the stencil test; a plain id becomes
// a group of one. The upper end is not tested here: callers refuse ids from
// GDRV_C_RenderStateIdLimit on before they call.
Group MembersOf(uint32_t id) {
    if (id >= GDRV_C_RenderStateBlendMode) return kGroups[id - GDRV_C_RenderStateBlendMode];
    return Group{1, {static_cast<D3DRENDERSTATETYPE>(id)}};
}

// The render-state writes of this file all pass through here. The driver must already have a
// device, as the pointer is not tested.
void Set(GDRV_cl_Driver* driver, D3DRENDERSTATETYPE state, DWORD value) {
    driver->m_pstDevice->SetRenderState(state, value);
}

// Direct3D takes float states as a DWORD with the same bits. 1.0f has to arrive as 0x3F800000,
// where a numeric cast would send 1.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Inverse of FloatBits, needed when a saved depth bias comes off its stack as a DWORD and goes to
// a setter that takes floats.
float BitsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Accepted engine ids (equal to Direct3D's).
struct AcceptedIds {
    // Starts all false, so an id is refused unless one of the ranges below names it.
    bool accepted[GDRV_C_RenderStateCount] = {};
    // Both ends are included. The table is built at compile time, so a range running past its end
    // fails to compile instead of writing out of bounds.
    constexpr void Range(uint32_t first, uint32_t last) {
        for (uint32_t id = first; id <= last; ++id) accepted[id] = true;
    }
    // The gaps matter as much as the ranges: 10 to 13, for instance, lie between the first two and
    // are refused.
    constexpr AcceptedIds() {
        Range(7, 9);
        Range(14, 15);
        Range(19, 20);
        Range(22, 25);
        Range(27, 29);
        Range(34, 38);
        Range(52, 60);
        Range(128, 137);
        Range(152, 152);
        Range(154, 163);
        Range(165, 166);
        Range(168, 168);
        Range(171, 174);
        Range(176, 176);
        Range(178, 184);
        Range(190, 192);
        Range(194, 195);
        Range(198, 209);
    }
};
constexpr AcceptedIds kAccepted;

// These three states hold an operation, which the engine stores in another form. The other stencil
// states, compare function included, pass through translation unchanged.
bool IsStencilOp(uint32_t d3dId) {
    return d3dId == D3DRS_STENCILFAIL || d3dId == D3DRS_STENCILZFAIL || d3dId == D3DRS_STENCILPASS;
}

// The swap is its own inverse, so both translation directions use it. D3DCULL_NONE comes back as
// it is.
uint32_t SwapCull(uint32_t value) {
    if (value == D3DCULL_CW) return D3DCULL_CCW;
    if (value == D3DCULL_CCW) return D3DCULL_CW;
    return value;
}

}  // namespace

// ---- Stacks and translation ---------------------------------------------------------------------------

void GDRV_fn_vPushRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId) {
    // Has to come first, since MembersOf and the stack array are both indexed by the id.
    if (ulId >= GDRV_C_RenderStateIdLimit) {
        DBG_fn_vError("GDRV: push of render state %u, which has no stack\n", ulId);
        return;
    }
    const Group group = MembersOf(ulId);
    // A state stack holds 8 values: one more would overwrite the neighbouring
    // state's stack, so the whole push is refused.
    for (uint32_t i = 0; i < group.count; ++i) {
        if (pstDriver->m_astRenderStateStacks[group.members[i]].m_ulDepth >= 8) {
            DBG_fn_vError("GDRV: render state %u pushed more than 8 times\n", group.members[i]);
            return;
        }
    }
    // A group has no stack of its own: pushing 210 raises the stacks of D3DRS_SRCBLEND and
    // D3DRS_DESTBLEND, the same ones that pushes of those plain ids use. Pushes and pops must
    // therefore be paired across both forms.
    for (uint32_t i = 0; i < group.count; ++i) {
        GDRV_st_RenderStateStack& stack = pstDriver->m_astRenderStateStacks[group.members[i]];
        // The value comes from the device and not from a shadow copy, so it is right even if a
        // state was set without the setters here. It needs a device that allows state reads, which
        // a pure device does not.
        stack.m_aulValues[stack.m_ulDepth++] = GDRV_fn_ulGetRenderState(pstDriver, group.members[i]);
    }
}

namespace {

// Lowers every stack of the id's group by one, the saved values into
// values; false (with a message, no stack touched) when one of them is empty.
bool LowerStacks(GDRV_cl_Driver* driver, uint32_t id, DWORD values[3]) {
    if (id >= GDRV_C_RenderStateIdLimit) {
        DBG_fn_vError("GDRV: pop of render state %u, which has no stack\n", id);
        return false;
    }
    const Group group = MembersOf(id);
    // All members are tested before the first one is lowered. If only D3DRS_SRCBLEND was pushed, a
    // pop of 210 stops at the empty D3DRS_DESTBLEND stack and the saved source factor stays in
    // place.
    for (uint32_t i = 0; i < group.count; ++i) {
        if (driver->m_astRenderStateStacks[group.members[i]].m_ulDepth == 0) {
            DBG_fn_vError("GDRV: pop of render state %u without a push\n", group.members[i]);
            return false;
        }
    }
    for (uint32_t i = 0; i < group.count; ++i) {
        GDRV_st_RenderStateStack& stack = driver->m_astRenderStateStacks[group.members[i]];
        // Fills just the first group.count entries of values; the caller must not read the others.
        values[i] = stack.m_aulValues[--stack.m_ulDepth];
    }
    return true;
}

}  // namespace

// Forgets the last push without writing to the device, which keeps its current values.
void GDRV_fn_vDropRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId) {
    DWORD values[3];
    (void)LowerStacks(pstDriver, ulId, values);
}

// Restores the last push. The saved values were read from the device, so they are already Direct3D
// values and go back without translation. A refused pop leaves the device as it was.
void GDRV_fn_vPopRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId) {
    DWORD values[3];
    if (!LowerStacks(pstDriver, ulId, values)) return;
    const Group group = MembersOf(ulId);
    switch (ulId) {
        case GDRV_C_RenderStateBlendMode:
            // This setter also turns separate alpha blending off. That state is no member of the
            // group, so it is 0 after the pop whatever it was at the push.
            GDRV_fn_vSetBlendMode(pstDriver, values[0], values[1]);
            break;
        case GDRV_C_RenderStateAlphaRef:
            // The alpha reference is an 8-bit value, so higher bits of the saved DWORD are cut
            // off: 0x1FF is restored as 0xFF.
            GDRV_fn_vSetAlphaRef(pstDriver, values[0], values[1] & 0xFF);
            break;
        case GDRV_C_RenderStateStencilFunc:
            GDRV_fn_vSetStencilFunc(pstDriver, values[0], values[1], values[2]);
            break;
        case GDRV_C_RenderStateStencilOps:
            GDRV_fn_vSetStencilOps(pstDriver, values[0], values[1], values[2]);
            break;
        case GDRV_C_RenderStateDepthBias:
            // The slope part reaches the device only if the driver has the capability for it, as
            // with a direct call of the setter.
            GDRV_fn_vSetDepthBias(pstDriver, BitsFloat(values[0]), BitsFloat(values[1]));
            break;
        default:  // a plain id, or the blend operation
            // Uses the member and not ulId: for the blend operation ulId is a pseudo id, while the
            // device must be given D3DRS_BLENDOP.
            Set(pstDriver, group.members[0], values[0]);
            break;
    }
}

// Takes a real Direct3D id; the pseudo ids are not resolved here. A failed read returns
// GDRV_C_RenderStateUnreadable, so a caller can tell it from a read that gave 0.
uint32_t GDRV_fn_ulGetRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId) {
    DWORD value = 0;
    if (FAILED(pstDriver->m_pstDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(ulId), &value))) {
        return GDRV_C_RenderStateUnreadable;
    }
    return value;
}

// Since the numbers are equal on both sides, this is a filter: 7 returns 7, while 10 returns
// GDRV_C_RenderStateNotAccepted. The size test runs first and keeps the table lookup in bounds.
uint32_t GDRV_fn_ulRenderStateToD3D(uint32_t ulEngineId) {
    return (ulEngineId < GDRV_C_RenderStateCount && kAccepted.accepted[ulEngineId]) ? ulEngineId
                                                                                      : GDRV_C_RenderStateNotAccepted;
}

// Same filter with 0 for a refused id. That is unambiguous, because the lowest accepted id is 7.
uint32_t GDRV_fn_ulRenderStateToD3DOrZero(uint32_t ulEngineId) {
    return (ulEngineId < GDRV_C_RenderStateCount && kAccepted.accepted[ulEngineId]) ? ulEngineId : 0;
}

// The id arrives 8 too low: 14 means D3DRS_CULLMODE (22) and 45 means D3DRS_STENCILFAIL (53).
uint32_t GDRV_fn_ulRenderStateValueToD3D(uint32_t ulValue, uint32_t ulIdMinus8) {
    const uint32_t d3dId = ulIdMinus8 + 8;
    if (d3dId == D3DRS_CULLMODE) return SwapCull(ulValue);
    if (IsStencilOp(d3dId)) {
        // The engine keeps stencil operation n as the single bit 2^(n-1).
        for (uint32_t n = 1; n <= 8; ++n) {
            // A value of 4 matches at n = 3 and gives operation 3. A value that is not one of the
            // eight single bits, such as 3, falls through and is returned unchanged.
            if (ulValue == (1u << (n - 1))) return n;
        }
    }
    return ulValue;
}

// Reverse direction, but with the plain Direct3D id and not one lowered by 8. Operation 3 becomes
// 1 << 2 = 4. The range test keeps the shift count valid, as 0 would make it wrap; values outside
// 1 to 8 are returned as they are.
uint32_t GDRV_fn_ulRenderStateValueFromD3D(uint32_t ulValue, uint32_t ulD3DId) {
    if (ulD3DId == D3DRS_CULLMODE) return SwapCull(ulValue);
    if (IsStencilOp(ulD3DId) && ulValue >= 1 && ulValue <= 8) return 1u << (ulValue - 1);
    return ulValue;
}

// ---- Setters ------------------------------------------------------------------------------------------

void GDRV_fn_vSetZEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable) {
    // Only the low byte counts, so 0x100 means off. Other values become exactly 1, because a 2 in
    // this state would ask Direct3D for w-buffering.
    Set(pstDriver, D3DRS_ZENABLE, (ulEnable & 0xFF) != 0 ? 1 : 0);
}
void GDRV_fn_vSetZWriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable) {
    Set(pstDriver, D3DRS_ZWRITEENABLE, ulEnable & 0xFF);
}
void GDRV_fn_vSetZFuncLessEqual(GDRV_cl_Driver* pstDriver) { Set(pstDriver, D3DRS_ZFUNC, D3DCMP_LESSEQUAL); }

// Without the slope capability only the constant bias is written, and the slope state keeps its
// former value.
void GDRV_fn_vSetDepthBias(GDRV_cl_Driver* pstDriver, float fBias, float fSlopeBias) {
    Set(pstDriver, D3DRS_DEPTHBIAS, FloatBits(fBias));
    if (pstDriver->m_ulCapabilities & GDRV_C_CapSlopeScaleDepthBias) {
        Set(pstDriver, D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(fSlopeBias));
    }
}

void GDRV_fn_vSetStencilFunc(GDRV_cl_Driver* pstDriver, uint32_t ulFunction, uint32_t ulReference, uint32_t ulMask) {
    Set(pstDriver, D3DRS_STENCILFUNC, ulFunction);
    Set(pstDriver, D3DRS_STENCILREF, ulReference);
    Set(pstDriver, D3DRS_STENCILMASK, ulMask);
}

// Expects Direct3D operation numbers, not the engine's single bits; those must go through
// GDRV_fn_ulRenderStateValueToD3D first.
void GDRV_fn_vSetStencilOps(GDRV_cl_Driver* pstDriver, uint32_t ulFail, uint32_t ulDepthFail, uint32_t ulPass) {
    Set(pstDriver, D3DRS_STENCILFAIL, ulFail);
    Set(pstDriver, D3DRS_STENCILZFAIL, ulDepthFail);
    Set(pstDriver, D3DRS_STENCILPASS, ulPass);
}

void GDRV_fn_vSetStencilWriteMask(GDRV_cl_Driver* pstDriver, uint32_t ulMask) {
    Set(pstDriver, D3DRS_STENCILWRITEMASK, ulMask);
}
void GDRV_fn_vSetColorWriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulMask) {
    Set(pstDriver, D3DRS_COLORWRITEENABLE, ulMask);
}
void GDRV_fn_vSetAlphaBlendEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable) {
    Set(pstDriver, D3DRS_ALPHABLENDENABLE, ulEnable & 0xFF);
}

void GDRV_fn_vSetBlendMode(GDRV_cl_Driver* pstDriver, uint32_t ulSource, uint32_t ulDestination) {
    Set(pstDriver, D3DRS_SRCBLEND, ulSource);
    Set(pstDriver, D3DRS_DESTBLEND, ulDestination);
    // With separate alpha blending on, the alpha channel would use its own factors. Off, the two
    // factors above apply to colour and alpha alike.
    Set(pstDriver, D3DRS_SEPARATEALPHABLENDENABLE, 0);
}

void GDRV_fn_vSetBlendOp(GDRV_cl_Driver* pstDriver, uint32_t ulOperation) { Set(pstDriver, D3DRS_BLENDOP, ulOperation); }
void GDRV_fn_vSetAlphaTestEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable) {
    Set(pstDriver, D3DRS_ALPHATESTENABLE, ulEnable & 0xFF);
}

void GDRV_fn_vSetAlphaRef(GDRV_cl_Driver* pstDriver, uint32_t ulFunction, uint32_t ulReference) {
    Set(pstDriver, D3DRS_ALPHAFUNC, ulFunction);
    Set(pstDriver, D3DRS_ALPHAREF, ulReference);
}

void GDRV_fn_vSetCullMode(GDRV_cl_Driver* pstDriver, uint32_t ulMode) { Set(pstDriver, D3DRS_CULLMODE, ulMode); }

// Passes id and value on untouched, so both must be Direct3D's own and a pseudo id must not be
// given.
void GDRV_fn_vSetRenderState(GDRV_cl_Driver* pstDriver, uint32_t ulId, uint32_t ulValue) {
    Set(pstDriver, static_cast<D3DRENDERSTATETYPE>(ulId), ulValue);
}

void GDRV_fn_vSetRenderStateFromPointer(GDRV_cl_Driver* pstDriver, uint32_t ulId, const uint32_t* pulValue) {
    Set(pstDriver, static_cast<D3DRENDERSTATETYPE>(ulId), *pulValue);
}

void GDRV_fn_vSetPointSpriteEnable(GDRV_cl_Driver* pstDriver, uint32_t ulEnable) {
    Set(pstDriver, D3DRS_POINTSPRITEENABLE, (ulEnable & 0xFF) != 0 ? 1 : 0);
}

void GDRV_fn_vSetSamplerState(GDRV_cl_Driver* pstDriver, uint32_t ulSampler, uint32_t ulType, uint32_t ulValue) {
    pstDriver->m_pstDevice->SetSamplerState(ulSampler, static_cast<D3DSAMPLERSTATETYPE>(ulType), ulValue);
}

// Works on the global driver and returns quietly while there is no driver or device. Modes 0 to 3
// go from point sampling to linear filtering with linear mip levels, mode 4 is anisotropic when
// minifying, and mode 5 has the same row as mode 0.
void GDRV_fn_vSetTextureFilter(uint32_t ulMode, uint32_t ulSampler, uint32_t ulMaxAnisotropy) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    // {MIPFILTER, MINFILTER, MAGFILTER} by mode.
    static constexpr DWORD kFilters[6][3] = {
        {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_POINT},        {D3DTEXF_NONE, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR},     {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR}, {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_POINT}};
    if (ulMode > 5) {
        DBG_fn_vError("texture filter: mode %u is not one of 0 to 5\n", ulMode);
        return;
    }
    IDirect3DDevice9* device = driver->m_pstDevice;
    // The limit matters only to anisotropic filtering, so the other modes leave the sampler's old
    // value alone.
    if (ulMode == 4) device->SetSamplerState(ulSampler, D3DSAMP_MAXANISOTROPY, ulMaxAnisotropy);
    device->SetSamplerState(ulSampler, D3DSAMP_MIPFILTER, kFilters[ulMode][0]);
    device->SetSamplerState(ulSampler, D3DSAMP_MINFILTER, kFilters[ulMode][1]);
    device->SetSamplerState(ulSampler, D3DSAMP_MAGFILTER, kFilters[ulMode][2]);
}

void GDRV_fn_vSetVertexDeclaration(GDRV_cl_Driver* pstDriver, IDirect3DVertexDeclaration9* pstDeclaration) {
    pstDriver->m_pstDevice->SetVertexDeclaration(pstDeclaration);
}

// ulCount counts registers of four floats, so a count of 2 reads eight floats from pfData. The
// integer form counts the same way.
void GDRV_fn_vSetVertexShaderConstantF(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const float* pfData, uint32_t ulCount) {
    pstDriver->m_pstDevice->SetVertexShaderConstantF(ulStart, pfData, ulCount);
}
void GDRV_fn_vSetVertexShaderConstantI(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const int* plData, uint32_t ulCount) {
    pstDriver->m_pstDevice->SetVertexShaderConstantI(ulStart, plData, ulCount);
}
// A boolean register holds one BOOL, so here ulCount is the number of values read.
void GDRV_fn_vSetVertexShaderConstantB(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const BOOL* pbData, uint32_t ulCount) {
    pstDriver->m_pstDevice->SetVertexShaderConstantB(ulStart, pbData, ulCount);
}
void GDRV_fn_vSetPixelShaderConstantF(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const float* pfData, uint32_t ulCount) {
    pstDriver->m_pstDevice->SetPixelShaderConstantF(ulStart, pfData, ulCount);
}
void GDRV_fn_vSetPixelShaderConstantI(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const int* plData, uint32_t ulCount) {
    pstDriver->m_pstDevice->SetPixelShaderConstantI(ulStart, plData, ulCount);
}
// Fills a single register, so pfData must point to four floats.
void GDRV_fn_vSetPixelShaderConstantVector(GDRV_cl_Driver* pstDriver, uint32_t ulRegister, const float* pfData) {
    pstDriver->m_pstDevice->SetPixelShaderConstantF(ulRegister, pfData, 1);
}
void GDRV_fn_vSetPixelShaderConstantB(GDRV_cl_Driver* pstDriver, uint32_t ulStart, const BOOL* pbData, uint32_t ulCount) {
    // Boolean constants serve static branches in the shader. They are left out when the device
    // reports no static flow control for pixel shaders, or when no capability record is present.
    if (pstDriver->m_pstCaps != nullptr && pstDriver->m_pstCaps->PS20Caps.StaticFlowControlDepth > 0) {
        pstDriver->m_pstDevice->SetPixelShaderConstantB(ulStart, pbData, ulCount);
    }
}

void GDRV_fn_vSetScissorRect(GDRV_cl_Driver* pstDriver, const RECT* pstRect) {
    pstDriver->m_pstDevice->SetScissorRect(pstRect);
}
void GDRV_fn_vSetProjection(GDRV_cl_Driver* pstDriver, const D3DMATRIX* pstMatrix) {
    pstDriver->m_pstDevice->SetTransform(D3DTS_PROJECTION, pstMatrix);
}

// Reads the vertices straight from pvVertices. Direct3D drops the stream 0 binding in this call,
// so a vertex buffer must be bound again before the next buffered draw.
void GDRV_fn_vDrawPrimitiveUP(GDRV_cl_Driver* pstDriver, uint32_t ulPrimitiveType, uint32_t ulPrimitiveCount,
                              const void* pvVertices, uint32_t ulStride) {
    pstDriver->m_pstDevice->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(ulPrimitiveType), ulPrimitiveCount,
                                            pvVertices, ulStride);
}

void GDRV_fn_vDrawIndexed(uint32_t ulPrimitiveType, int32_t lBaseVertex, uint32_t ulMinimumIndex,
                          uint32_t ulVertexCount, uint32_t ulStartIndex, uint32_t ulPrimitiveCount) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    driver->m_pstDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(ulPrimitiveType), lBaseVertex,
                                              ulMinimumIndex, ulVertexCount, ulStartIndex, ulPrimitiveCount);
}

void GDRV_fn_vDrawPrimitive(uint32_t ulPrimitiveType, uint32_t ulStartVertex, uint32_t ulPrimitiveCount) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    driver->m_pstDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(ulPrimitiveType), ulStartVertex,
                                       ulPrimitiveCount);
}

// A failed read counts as enabled.
bool GDRV_fn_bAlphaTestEnabled(GDRV_cl_Driver* pstDriver) {
    DWORD value = 0;
    if (FAILED(pstDriver->m_pstDevice->GetRenderState(D3DRS_ALPHATESTENABLE, &value))) return true;
    return value != 0;
}

bool GDRV_fn_bGetStateBit17(GDRV_cl_Driver* pstDriver) {
    return (pstDriver->m_ulCapabilities & GDRV_C_CapStateSwitch) != 0;
}

// ---- Depth passes ---------------------------------------------------------------------------------------

void GDRV_fn_vEnterQueryState(GDRV_cl_Driver* pstDriver) {
    // Colour writes are the only state saved here; the depth states below are overwritten without
    // a push.
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_COLORWRITEENABLE);
    pstDriver->m_ucDepthOnly = 0;
    // With the colour mask at 0, draws still test and write depth but leave the colour target
    // unchanged.
    Set(pstDriver, D3DRS_COLORWRITEENABLE, 0);
    Set(pstDriver, D3DRS_ZWRITEENABLE, 1);
    Set(pstDriver, D3DRS_ZENABLE, 1);
    Set(pstDriver, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pstDriver->m_pstDevice->SetPixelShader(nullptr);
}

// Brings back the saved colour mask, then sets depth writes off as a fixed value, not the one from
// before the enter. Depth test, depth function and the cleared pixel shader stay as the enter left
// them.
void GDRV_fn_vLeaveQueryState(GDRV_cl_Driver* pstDriver) {
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_COLORWRITEENABLE);
    Set(pstDriver, D3DRS_ZWRITEENABLE, 0);
}

// Must be paired with GDRV_fn_vLeaveDepthWriteState, which takes the two pushed states off again.
// The pushes come before the writes, since a push saves what the device holds at that moment.
void GDRV_fn_vEnterDepthWriteState(GDRV_cl_Driver* pstDriver) {
    pstDriver->m_ucDepthOnly = 1;
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_COLORWRITEENABLE);
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_ZWRITEENABLE);
    // 0xF is 1 + 2 + 4 + 8, the bits for red, green, blue and alpha, so colour is written in this
    // pass as well.
    Set(pstDriver, D3DRS_COLORWRITEENABLE, 0xF);
    Set(pstDriver, D3DRS_ZWRITEENABLE, 1);
    Set(pstDriver, D3DRS_ZENABLE, 1);
    Set(pstDriver, D3DRS_ALPHABLENDENABLE, 0);
    Set(pstDriver, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pstDriver->m_pstDevice->SetPixelShader(nullptr);
}

// The two pops use different stacks, so their order is free. Depth test and alpha blending were
// not pushed and get fixed values, so a caller that wants blending must enable it again.
void GDRV_fn_vLeaveDepthWriteState(GDRV_cl_Driver* pstDriver) {
    pstDriver->m_ucDepthOnly = 0;
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_COLORWRITEENABLE);
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_ZWRITEENABLE);
    Set(pstDriver, D3DRS_ZENABLE, 1);
    Set(pstDriver, D3DRS_ALPHABLENDENABLE, 0);
}

// ---- Shaders and textures -----------------------------------------------------------------------------------

void GDRV_fn_vSetPixelShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle) {
    // A null handle unbinds the shader. The cast is not checked, so the handle must hold a pixel
    // shader.
    pstDriver->m_pstDevice->SetPixelShader(
        pstHandle ? static_cast<IDirect3DPixelShader9*>(pstHandle->m_poShader) : nullptr);
}

void GDRV_fn_vSetPixelShaderFromTable(GDRV_cl_Driver* pstDriver, GDRV_st_ShaderHandle* const* ppstTable,
                                      uint32_t ulIndex) {
    GDRV_fn_vSetPixelShader(pstDriver, ppstTable[ulIndex]);
}

void GDRV_fn_vSetVertexShaderFromTable(GDRV_cl_Driver* pstDriver, GDRV_st_ShaderHandle* const* ppstTable,
                                       uint32_t ulIndex) {
    // An empty slot unbinds the vertex shader. ulIndex must lie inside the table, whose length is
    // not known here.
    const GDRV_st_ShaderHandle* handle = ppstTable[ulIndex];
    pstDriver->m_pstDevice->SetVertexShader(
        handle ? static_cast<IDirect3DVertexShader9*>(handle->m_poShader) : nullptr);
}

void GDRV_fn_vSetTextureStage0(GDRV_cl_Driver* pstDriver, const MAT_cl_Texture* pstRecord) {
    GDRV_fn_vSetTexture(pstDriver, 0, pstRecord);
}
