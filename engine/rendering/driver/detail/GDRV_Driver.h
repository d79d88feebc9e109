#pragma once
// The Direct3D 9 driver: one record, GDRV_g_pstDriver, that owns the device
// and everything the engine keeps about it (capabilities reduced to a flag
// word, presentation parameters, video settings, render-state stacks, the
// render-target stack, the screen fade and gamma ramp, the reset callbacks
// and the occlusion-query pool). Created when the window exists, destroyed
// at shutdown; main thread only.
#include <atomic>
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_VideoSettings.h"
#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_Handle;        // reference-counted Direct3D object (device resources)
struct GDRV_st_ShaderHandle;  // vertex or pixel shader handle

// ---- Records embedded in the driver ------------------------------------------------

// Save stack of one render state: depth, then up to 8 saved values.
struct GDRV_st_RenderStateStack {
    uint32_t m_ulDepth;
    uint32_t m_aulValues[8];
};
constexpr uint32_t GDRV_C_RenderStateCount = 210;  // ids 0 to D3DRS_BLENDOPALPHA

// One entry of the render-target stack; the stack holds a reference on each
// non-null handle. Entry 0 is the back buffer with the device depth surface.
struct GDRV_st_RenderTargetEntry {
    GDRV_st_Handle* m_pstColour;  // IDirect3DSurface9
    GDRV_st_Handle* m_pstDepth;   // IDirect3DSurface9, null for none
    uint16_t m_uwX;
    uint16_t m_uwY;
    uint16_t m_uwWidth;
    uint16_t m_uwHeight;
};
constexpr uint32_t GDRV_C_RenderTargetStackSize = 16;

struct GDRV_st_ScreenFade {
    uint32_t m_ulColour;   // ARGB; the alpha byte is recomputed on each update
    float m_fFadeRate;     // 1 / fade time
    float m_fHoldRate;     // 1 / hold time
    float m_fHoldLevel;
    float m_fFadeLevel;
    uint8_t m_ucDirection;  // 1 fade in, 0 fade out
};

struct GDRV_st_GammaState {
    float m_afGamma[3];       // last gamma, contrast and brightness, per channel
    float m_afContrast[3];
    float m_afBrightness[3];
    uint8_t m_ucRampChanged;
    D3DGAMMARAMP m_stRamp;
};

typedef void (*GDRV_tdpfn_ResetFunction)(void* pvFirst, void* pvSecond);
// An owner of default-pool resources: released before every reset, created
// again after it. Two entries are equal when all four values are.
struct GDRV_st_ResetCallback {
    GDRV_tdpfn_ResetFunction m_pfnBeforeReset;
    GDRV_tdpfn_ResetFunction m_pfnAfterReset;
    void* m_pvFirst;
    void* m_pvSecond;
};
typedef void (*GDRV_tdpfn_PostProcessAfterReset)(uint32_t ulWidth, uint32_t ulHeight);
typedef void (*GDRV_tdpfn_PostProcessBeforeReset)();

struct GDRV_st_SwapChain;  // additional swap chain record
constexpr uint32_t GDRV_C_MaxSwapChains = 64;

// ---- Capability flags --------------------------------------------------------------
constexpr uint32_t GDRV_C_CapAlphaPalette = 0x1u;
constexpr uint32_t GDRV_C_CapNonPow2 = 0x2u;
constexpr uint32_t GDRV_C_CapVertexMajorMask = 0xCu;
constexpr uint32_t GDRV_C_CapVertexMajorShift = 2;
constexpr uint32_t GDRV_C_CapVertexMinorOdd = 0x10u;
constexpr uint32_t GDRV_C_CapPixelMajorMask = 0x60u;
constexpr uint32_t GDRV_C_CapPixelMajorShift = 5;
constexpr uint32_t GDRV_C_CapPixelMinorMask = 0x380u;
constexpr uint32_t GDRV_C_CapPixelMinorShift = 7;
constexpr uint32_t GDRV_C_CapWindowed = 0x400u;
constexpr uint32_t GDRV_C_CapShaderPath = 0x800u;
constexpr uint32_t GDRV_C_CapSlopeScaleDepthBias = 0x1000u;
constexpr uint32_t GDRV_C_CapDeclUByte4 = 0x2000u;
constexpr uint32_t GDRV_C_CapDeclDec3N = 0x4000u;
constexpr uint32_t GDRV_C_CapAlwaysSet = 0x8000u;
constexpr uint32_t GDRV_C_CapBorderAddress = 0x10000u;
constexpr uint32_t GDRV_C_CapStateSwitch = 0x20000u;      // stored for the rendering layer
constexpr uint32_t GDRV_C_CapDrawingCommands = 0x80000u;  // present of swap chain 0 draws the fade
constexpr uint32_t GDRV_C_Cap64BitTargets = 0x100000u;    // never set
constexpr uint32_t GDRV_C_CapNotListedAti = 0x200000u;

// Vendors.
constexpr uint32_t GDRV_C_VendorOther = 0;
constexpr uint32_t GDRV_C_VendorNvidia = 1;
constexpr uint32_t GDRV_C_VendorAti = 2;

// ---- The driver record ---------------------------------------------------------------
struct GDRV_cl_Driver {
    IDirect3DDevice9* m_pstDevice;
    D3DCAPS9* m_pstCaps;                          // heap copy, made on first start-up
    D3DPRESENT_PARAMETERS* m_pstPresentParameters;  // also the parameters of every reset
    GDRV_st_SwapChain* m_apstSwapChains[GDRV_C_MaxSwapChains];  // null: free slot
    uint8_t m_ucSwapChainCount;                   // slots in use or once used
    uint32_t m_ulCapabilities;                    // GDRV_C_Cap* bits
    int32_t m_lSceneDepth;                        // BeginScene nesting
    uint32_t m_ulVendor;                          // GDRV_C_Vendor*
    GDRV_st_VideoSettings m_stVideoSettings;
    uint8_t m_ucDeviceLost;                       // 1 from loss until a reset succeeds
    float m_fMaxPointSize;
    GDRV_st_RenderStateStack m_astRenderStateStacks[GDRV_C_RenderStateCount];
    uint32_t m_ulRenderTargetCount;
    GDRV_st_RenderTargetEntry m_astRenderTargets[GDRV_C_RenderTargetStackSize];
    IDirect3DVertexDeclaration9** m_ppstVertexDeclarations;
    uint16_t m_uwVertexDeclarationCount;
    GDRV_st_ShaderHandle* m_pstPassThroughPixelShader;  // draws the screen fade
    IDirect3DVertexDeclaration9* m_pstFadeDeclaration;  // POSITIONT float4 + COLOR, 20 bytes
    GDRV_st_ScreenFade m_stScreenFade;
    GDRV_st_GammaState m_stGamma;
    BAS_st_Array<GDRV_st_ResetCallback> m_stResetCallbacks;
    GDRV_tdpfn_PostProcessAfterReset m_pfnPostProcessAfterReset;
    GDRV_tdpfn_PostProcessBeforeReset m_pfnPostProcessBeforeReset;
    BAS_st_Array<IDirect3DQuery9*> m_stOcclusionQueries;
    BAS_st_Array<uint32_t> m_stFreeQueryIndices;
    uint8_t m_ucMirroredView;                     // cull modes 2 and 3 swap while set
    uint8_t m_ucDepthOnly;                        // 1 inside the depth pre-pass state
};

// ---- Globals -------------------------------------------------------------------------
extern GDRV_cl_Driver* GDRV_g_pstDriver;

// The capability word also carries two state bits that the rendering layer
// sets while the loader and video threads create resources that read the
// capabilities: both sides reach the word through these.
inline uint32_t GDRV_fn_ulLoadCapabilities(GDRV_cl_Driver* pstDriver) {
    return std::atomic_ref<uint32_t>(pstDriver->m_ulCapabilities).load(std::memory_order_relaxed);
}
inline void GDRV_fn_vSetCapabilityBits(GDRV_cl_Driver* pstDriver, uint32_t ulBits, bool bOn) {
    std::atomic_ref<uint32_t> word(pstDriver->m_ulCapabilities);
    if (bOn) word.fetch_or(ulBits, std::memory_order_relaxed);
    else word.fetch_and(~ulBits, std::memory_order_relaxed);
}  // null when no driver exists
// The high-dynamic-range switch of the renderer, the one HDR flag: 1 until
// the start-up settings say otherwise; the driver's open takes it over
// (it stays 0 whatever the user's video settings say when it was 0).
extern uint8_t GDRV_g_bUseHDR;
extern uint32_t GDRV_g_ulVertexShaderProfile;  // index in the shader profile table; 1 "vs_1_1"
extern uint32_t GDRV_g_ulPixelShaderProfile;   // 7 "ps_1_1"
// Logical sampler slots 0 to 15 to device samplers; 15 is the utility sampler.
extern uint32_t GDRV_g_aulSamplerMap[16];
constexpr uint32_t GDRV_C_UtilitySampler = 15;

// Start-up results.
constexpr int32_t GDRV_C_InitOk = 0;
constexpr int32_t GDRV_C_InitDirectXTooOld = 2;
constexpr int32_t GDRV_C_InitNoDirect3D = 3;
constexpr int32_t GDRV_C_InitDeviceFailed = 5;
constexpr int32_t GDRV_C_InitNotAvailable = 6;

// ---- Creation and start-up ---------------------------------------------------------------
// Creates and opens the driver; false (and no driver) when the device
// cannot start.
bool GDRV_fn_bCreateDriver(HWND hWnd, uint8_t ucWindowed, uint32_t ulWidth, uint32_t ulHeight);
void GDRV_fn_vDestroyDriver();
GDRV_cl_Driver* GDRV_fn_pstNewDriver();
void GDRV_fn_vFreeDriver();
int32_t GDRV_fn_lOpenDriver(HWND hWnd, uint32_t ulWidth, uint32_t ulHeight, uint8_t ucWindowed);
int32_t GDRV_fn_lInitDevice(GDRV_cl_Driver* pstDriver, HWND hWnd, uint32_t ulWidth, uint32_t ulHeight,
                            uint8_t ucWindowed);
// The installed DirectX version test on the registry text ("a.b.c.d");
// null or unparsable text passes.
int32_t GDRV_fn_lCheckDirectXVersion(const char* szVersion);
void GDRV_fn_vSetupPresentParameters(GDRV_cl_Driver* pstDriver, D3DPRESENT_PARAMETERS* pstParameters,
                                     const D3DDISPLAYMODE* pstDisplayMode, IDirect3D9* pstD3D);
D3DFORMAT GDRV_fn_ulChooseFullScreenFormat(IDirect3D9* pstD3D);
void GDRV_fn_vChooseResolution(GDRV_st_VideoSettings* pstSettings, D3DPRESENT_PARAMETERS* pstParameters,
                               IDirect3D9* pstD3D, uint32_t ulWidth, uint32_t ulHeight);
void GDRV_fn_vChooseMultisampleType(D3DPRESENT_PARAMETERS* pstParameters, IDirect3D9* pstD3D,
                                    uint32_t ulWantedType);
// Sets the shader profiles and the sampler map from the capabilities.
void GDRV_fn_vChooseShaderProfiles(const D3DCAPS9* pstCaps);
// Point filtering, no mip filter, border (or clamp) addressing on the
// utility sampler: at start-up and after every reset.
void GDRV_fn_vSetUtilitySamplerDefaults(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vReleaseDeviceResources(GDRV_cl_Driver* pstDriver);

// ---- Small queries ---------------------------------------------------------------------
IDirect3DDevice9* GDRV_fn_pGetDevice();
uint16_t GDRV_fn_uwBackBufferWidth();
uint16_t GDRV_fn_uwBackBufferHeight();
uint32_t GDRV_fn_ulGetVendor();
uint8_t GDRV_fn_ucMaxTextureBlendStages();
uint8_t GDRV_fn_ucSamplerCount();
bool GDRV_fn_bGetUseHDR();
// Whether the device addresses textures with a border colour (false without a driver).
bool GDRV_fn_bHasBorderAddressing();
void GDRV_fn_vSetUseHDR(bool bUseHDR);

// ---- Device check, loss and reset -------------------------------------------------------
// Once per frame after the display step: resets the device when it was lost
// or when the display settings asked for it (bReset).
void GDRV_fn_vCheckDevice(bool bReset);
// Resets with the driver's presentation parameters; true when the device
// works again.
bool GDRV_fn_bResetDevice(GDRV_cl_Driver* pstDriver);
GDRV_st_ResetCallback* GDRV_fn_pRegisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore,
                                                       GDRV_tdpfn_ResetFunction pfnAfter, void* pvFirst,
                                                       void* pvSecond);
bool GDRV_fn_bUnregisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore, GDRV_tdpfn_ResetFunction pfnAfter,
                                       void* pvFirst, void* pvSecond);
// Occlusion queries: an index stays valid across resets. A new index is the
// last of the free stack, else a new query (0 when the device refuses one);
// giving one back pushes it on the free stack. The result is the pixel count
// (true), nothing while the query is under way, or -1 on a failure.
int32_t GDRV_fn_lNewQueryIndex();
void GDRV_fn_vFreeOcclusionQuery(uint32_t ulIndex);
void GDRV_fn_vBeginOcclusionQuery(uint32_t ulIndex);
void GDRV_fn_vEndOcclusionQuery(uint32_t ulIndex);
bool GDRV_fn_bGetQueryResult(uint32_t ulIndex, uint32_t* pulResult);
void GDRV_fn_vReleasePendingObjects(GDRV_cl_Driver* pstDriver);

