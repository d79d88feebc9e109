/*
 * Sets device state on behalf of the graphics code: render states, depth bias, the user clip
 * plane, resource bindings, and the scene and present calls. Functions that need the device get
 * the driver through one helper and do nothing when it is missing. Temporary states work as
 * brackets, where a push saves the value in force and the matching pop brings it back, so calls
 * must pair up. The clip plane also shares a remembered object and a capability bit between its
 * begin and end. View rendering goes through the service table, after the current view has been
 * set.
 */
#include "engine/rendering/graphics/detail/GFX_DeviceState.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/d3d9/d3d9_api.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Services.h"

namespace {

// The object whose clip plane is in force (the renderer reads it through
// GFX_fn_poClipPlaneObject); main thread only, like the device.
OBJ_cl_GameObject* devstate_poClipObject = nullptr;

// Null when either the driver or its device is missing, so callers need one test before touching
// the device.
GDRV_cl_Driver* devstateDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// The Direct3D id of an engine state id; false (with a message) for an id
// the engine does not accept.
bool devstateD3DState(uint32_t ulEngineState, uint32_t* pulD3D) {
    const uint32_t d3d = GDRV_fn_ulRenderStateToD3D(ulEngineState);
    if (d3d == GDRV_C_RenderStateNotAccepted) {
        DBG_fn_vError("GFX: render state %u is not one the engine sets\n", ulEngineState);
        return false;
    }
    *pulD3D = d3d;
    return true;
}

// Ids 8 to 208 have their value translated, with the table index counted from 8, so id 22 uses
// index 14. Ids outside that range pass the value through unchanged.
uint32_t devstateD3DValue(uint32_t ulD3D, uint32_t ulValue) {
    return (ulD3D >= 8 && ulD3D <= 208) ? GDRV_fn_ulRenderStateValueToD3D(ulValue, ulD3D - 8) : ulValue;
}

// SetRenderState takes a DWORD even for float states, so the bits are copied rather than the
// number converted: 1.0f becomes 0x3F800000, not 1.
DWORD devstateFloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Needs only the driver, not a device, because it changes a flag word and makes no device call.
void devstateSetStateBit(uint32_t ulBit, uint8_t ucOn) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return;
    GDRV_fn_vSetCapabilityBits(driver, ulBit, ucOn != 0);
}

}  // namespace

// ---- Device settings ------------------------------------------------------------------------------------

uint32_t GFX_fn_ulMaxStreams() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Zero without a driver or its caps, which makes the stream loop in
    // GFX_fn_vResetDeviceBindings run no times.
    return driver && driver->m_pstCaps ? driver->m_pstCaps->MaxStreams : 0;
}

void GFX_fn_vSetStencilEnable(uint8_t ucEnable) {
    if (GDRV_cl_Driver* driver = devstateDriver()) driver->m_pstDevice->SetRenderState(D3DRS_STENCILENABLE, ucEnable);
}

void GFX_fn_vEnableClipPlane0() {
    if (GDRV_cl_Driver* driver = devstateDriver()) driver->m_pstDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
}

void GFX_fn_vSetZEnable(uint32_t ulFlag) {
    // The comparison folds any nonzero flag to 1, plain z-buffering; a raw 2 would ask Direct3D
    // for a w-buffer.
    if (GDRV_cl_Driver* driver = devstateDriver()) driver->m_pstDevice->SetRenderState(D3DRS_ZENABLE, ulFlag != 0);
}

void GFX_fn_vSetTextureStageStateOne(uint32_t ulType) {
    // The value is fixed at 1 and the stage at 0; for the colour and alpha operation types, 1 is
    // D3DTOP_DISABLE.
    if (GDRV_cl_Driver* driver = devstateDriver())
        driver->m_pstDevice->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(ulType), 1);
}

// ---- Render states ---------------------------------------------------------------------------------------

void GFX_fn_vPushRenderStateValue(uint32_t ulEngineState, uint32_t ulValue) {
    GDRV_cl_Driver* driver = devstateDriver();
    uint32_t d3d;
    if (!driver || !devstateD3DState(ulEngineState, &d3d)) return;
    // The depth is noted before the push because comparing it afterwards is how a refused push is
    // detected here.
    const uint32_t depth = driver->m_astRenderStateStacks[d3d].m_ulDepth;
    GDRV_fn_vPushRenderState(driver, d3d);
    // A full stack refuses the push: the value in force is then left alone,
    // so that the pop that pairs with this push finds what it expects.
    if (driver->m_astRenderStateStacks[d3d].m_ulDepth == depth) return;
    GDRV_fn_vSetRenderState(driver, d3d, devstateD3DValue(d3d, ulValue));
}

void GFX_fn_vPopRenderStateValue(uint32_t ulEngineState) {
    GDRV_cl_Driver* driver = devstateDriver();
    uint32_t d3d;
    if (!driver || !devstateD3DState(ulEngineState, &d3d)) return;
    // The stacks are kept per state, so the pop must name the same engine state as its push.
    GDRV_fn_vPopRenderState(driver, d3d);
}

void GFX_fn_vSetRenderStateValue(uint32_t ulEngineState, uint32_t ulValue) {
    GDRV_cl_Driver* driver = devstateDriver();
    uint32_t d3d;
    if (!driver || !devstateD3DState(ulEngineState, &d3d)) return;
    // Replaces the value in force without saving it; use the push form when the old value has to
    // come back.
    GDRV_fn_vSetRenderState(driver, d3d, devstateD3DValue(d3d, ulValue));
}

void GFX_fn_vPushDepthBias(uint8_t ucLevel) {
    GDRV_cl_Driver* driver = devstateDriver();
    if (!driver) return;
    // The push comes first so that it saves the old bias before the direct device call overwrites
    // it. The level is a multiplier: 0 means no bias, 3 means three times GFX_C_DepthBiasStep.
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateDepthBias);
    driver->m_pstDevice->SetRenderState(D3DRS_DEPTHBIAS, devstateFloatBits(static_cast<float>(ucLevel) * GFX_C_DepthBiasStep));
    if (driver->m_ulCapabilities & GDRV_C_CapSlopeScaleDepthBias)
        driver->m_pstDevice->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, devstateFloatBits(0.0f));
}

void GFX_fn_vPopDepthBias() {
    if (GDRV_cl_Driver* driver = devstateDriver()) GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateDepthBias);
}

// ---- Bindings and resets ------------------------------------------------------------------------------------

void GFX_fn_vResetDeviceBindings() {
    if (GDRV_cl_Driver* driver = devstateDriver()) {
        IDirect3DDevice9* device = driver->m_pstDevice;
        // Direct3D 9 holds references to bound buffers and textures, so binding null lets go of
        // them.
        device->SetIndices(nullptr);
        const uint32_t streams = GFX_fn_ulMaxStreams();
        for (uint32_t i = 0; i < streams; ++i) device->SetStreamSource(i, nullptr, 0, 0);
        const uint32_t stages = GDRV_fn_ucMaxTextureBlendStages();
        for (uint32_t i = 0; i < stages; ++i) device->SetTexture(i, nullptr);
    }
    // These two run even when there is no device.
    GFX_fn_vResetRendererEnvironment();
    GFX_fn_vTrimRenderTargetPool();
}

GDRV_st_ResetCallback* GFX_fn_pRegisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore,
                                                      GDRV_tdpfn_ResetFunction pfnAfter, void* pvArgument) {
    if (!GDRV_g_pstDriver) return nullptr;
    return GDRV_fn_pRegisterResetCallbacks(pfnBefore, pfnAfter, pvArgument, nullptr);
}

bool GFX_fn_bUnregisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore, GDRV_tdpfn_ResetFunction pfnAfter,
                                      void* pvArgument) {
    if (!GDRV_g_pstDriver) return false;
    // Passes the same null last argument as the registration, so callers repeat only the two
    // functions and their argument.
    return GDRV_fn_bUnregisterResetCallbacks(pfnBefore, pfnAfter, pvArgument, nullptr);
}

// ---- User clip plane ---------------------------------------------------------------------------------------------

void GFX_fn_vSetClipPlaneFromMatrix(const float* pfPlane, const MATH_st_Matrix* pstMatrix) {
    GDRV_cl_Driver* driver = devstateDriver();
    if (!driver) return;
    // A plane moves with a transform by the transpose of its inverse.
    MATH_st_Matrix inverse;
    MATH_st_Matrix carry;
    // The matrix must be invertible. For a move by (0, 0, 5), the plane (0, 0, 1, 0) becomes (0,
    // 0, 1, -5), which is z = 5. Only the plane's coefficients are set here; enabling it is a
    // separate render state.
    MATH_fn_vInvertGeneralMatrix(&inverse, pstMatrix);
    MATH_fn_vTransposeMatrix(&carry, &inverse);
    D3DMATRIX m;
    static_assert(sizeof m == sizeof carry, "a device matrix is 16 floats");
    std::memcpy(&m, &carry, sizeof m);
    const D3DXPLANE plane{pfPlane[0], pfPlane[1], pfPlane[2], pfPlane[3]};
    D3DXPLANE moved;
    D3DXPlaneTransform(&moved, &plane, &m);
    const float out[4] = {moved.a, moved.b, moved.c, moved.d};
    driver->m_pstDevice->SetClipPlane(0, out);
}

namespace {

// Clip plane 0 on, from the plane in the placement's space; the previous
// CLIPPLANEENABLE saved, the object (or none) remembered, the bit set.
void devstateBeginClipPlane(GDRV_cl_Driver* driver, const float* pfPlane, const MATH_st_Matrix* placement,
                            OBJ_cl_GameObject* poObject) {
    // Must precede the direct SetRenderState below, or the saved value would be the new 1 and the
    // pop would leave clipping on.
    GDRV_fn_vPushRenderState(driver, D3DRS_CLIPPLANEENABLE);
    driver->m_pstDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    GFX_fn_vSetClipPlaneFromMatrix(pfPlane, placement);
    devstate_poClipObject = poObject;
    driver->m_ulCapabilities |= GFX_C_ClipPlaneActive;
}

}  // namespace

void GFX_fn_vBeginClipPlane(const float* pfPlane, OBJ_cl_GameObject* poObject) {
    GDRV_cl_Driver* driver = devstateDriver();
    if (!driver || !poObject || !poObject->m_pvTransform) return;
    // An object placed by its position alone has the identity's axes.
    MATH_st_Matrix placement;
    MATH_fn_vSetIdentity(&placement);
    // The identity bit tells whether the object's transform is a full matrix or only a position
    // vector, so it must be tested before either accessor is used.
    if (poObject->m_ulIdentity & OBJ_k_Id_Matrix) {
        placement = *OBJ_fn_pstMatrix(poObject);
    } else {
        const MATH_st_Vector* position = OBJ_fn_pstPositionVector(poObject);
        placement.T = *position;
    }
    devstateBeginClipPlane(driver, pfPlane, &placement, poObject);
}

void GFX_fn_vBeginWorldClipPlane(const float* pfPlane) {
    GDRV_cl_Driver* driver = devstateDriver();
    if (!driver) return;
    // The identity placement leaves the plane as given, in world space, and no object is
    // remembered.
    devstateBeginClipPlane(driver, pfPlane, &MATH_g_stIdentityMatrix, nullptr);
}

void GFX_fn_vEndClipPlane() {
    GDRV_cl_Driver* driver = devstateDriver();
    // Cleared before the device test, so the object pointer is dropped even when the device is
    // gone.
    devstate_poClipObject = nullptr;
    if (!driver) return;
    driver->m_ulCapabilities &= ~GFX_C_ClipPlaneActive;
    GDRV_fn_vPopRenderState(driver, D3DRS_CLIPPLANEENABLE);
}

// Null means either no clip plane or a world-space one; GFX_C_ClipPlaneActive tells the two apart.
OBJ_cl_GameObject* GFX_fn_poClipPlaneObject() { return devstate_poClipObject; }

// Changes the bit alone; the device's clip state and the remembered object stay as they are.
void GFX_fn_vSetClipPlaneFlag(uint8_t ucFlag) { devstateSetStateBit(GFX_C_ClipPlaneActive, ucFlag); }
void GFX_fn_vSetStateBit19(uint8_t ucFlag) { devstateSetStateBit(GFX_C_StateBit19, ucFlag); }

// ---- Scene bracket -------------------------------------------------------------------------------------------------

void GFX_fn_vBeginScene() {
    if (GDRV_cl_Driver* driver = devstateDriver()) GDRV_fn_vBeginScene(driver);
}

void GFX_fn_vEndScene() {
    if (GDRV_cl_Driver* driver = devstateDriver()) GDRV_fn_vEndScene(driver);
}

void GFX_fn_vEndSceneAndPresent() {
    // Direct3D 9 expects Present outside a BeginScene/EndScene pair, so the scene is closed first.
    GFX_fn_vEndScene();
    GDRV_fn_bPresent();
}

void GFX_fn_vPresent() { GDRV_fn_bPresent(); }

void GFX_fn_vClearFrameLists() { GDRV_fn_vClearFrameLists(); }

void GFX_fn_vRenderViewOnly(GFX_st_View* pstView, uint32_t ulFlags) {
    if (!pstView) return;
    if (GDRV_g_bNoShadowPass) ulFlags &= ~GDRV_k_ViewRenderShadows;
    // The render service is given flags but no view, so the current view has to be set before the
    // call.
    GFX_fn_vSetCurrentView(pstView, pstView->m_pstCamera);
    GFX_g_stServices.m_pfnRenderView(ulFlags, 0);
}

void GFX_fn_vRenderViewAndPresent(GFX_st_View* pstView, uint32_t ulFlags) {
    // A null view skips only the rendering; the frame lists are still cleared, the scene ended and
    // the frame presented. No scene is begun at this level.
    GFX_fn_vRenderViewOnly(pstView, ulFlags);
    GDRV_fn_vClearFrameLists();
    GFX_fn_vEndScene();
    GDRV_fn_bPresent();
}

void GFX_fn_vRenderFrame(GFX_st_View* pstView) {
    // The one view fills both arguments, and null is passed on without a test.
    GFX_g_stServices.m_pfnRenderFrame(pstView, pstView);
}

void GFX_fn_vRenderCurrentViewPass(GFX_st_View* pstView) {
    if (!pstView) return;
    GFX_fn_vSetCurrentView(pstView, pstView->m_pstCamera);
    GFX_g_stServices.m_pfnRenderPass();
}

void GFX_fn_vUpdateDisplay() {
    if (!GDRV_g_pstDriver) return;
    // The display settings are applied first, since their result is the argument of the device
    // check.
    GDRV_fn_vCheckDevice(GFX_fn_bApplyDisplaySettings());
}

void GFX_fn_vRecreatePostTargets(uint32_t ulWidth, uint32_t ulHeight) {
    // The old targets are released before the new size is created, so a resize does not ask for
    // both sets at once.
    GFX_g_stServices.m_pfnReleasePostRenderTargets();
    GFX_g_stServices.m_pfnCreatePostRenderTargets(ulWidth, ulHeight);
}

