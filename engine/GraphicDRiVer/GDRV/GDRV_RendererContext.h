#pragma once
// The renderer context: the one record of the scene renderer that the
// material, view and shader code read. Only the fields those callers use so
// far are here; the scene renderer completes the record in place.
//
// The record lies with the driver so that every graphics module can read
// it; it is created and destroyed by the render managers through
// GDRV_fn_pstCreateRenderer (engine/GraphicDRiVer/Renderer), which needs the
// shader module's built-in graphs.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_PendingList.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTargets.h"
#include "engine/math/MATH.h"

struct SHD_st_ShaderTreeSet;
struct GDRV_st_Environment;
struct LIG_st_Light;
struct IDirect3DBaseTexture9;
struct IDirect3DPixelShader9;

// A lighting zone of the renderer's list: zones of kind 3 count with radius 0.
struct GDRV_st_LightingZone {
    uint8_t m_ucKind;
    uint8_t m_ucGroup;          // 1 to 16
    float m_afPosition[3];
    float m_fRadius;
    float m_fBlendScale;
    float m_fBlendOffset;
    GDRV_st_Environment* m_pstEnvironment;
};

// An entry of the renderer's entry list.
struct GDRV_st_RendererEntry {
    float m_afValues[4];
    uint8_t m_ucByte;
    void* m_pvPointer;
};

// The render list keeps, per drawn element of a moving object, its
// transforms of the previous frame for the per-object motion blur; its twin
// (same index in the parallel array) names the element. An entry whose keep
// byte is still 0 when the list is compacted was not drawn again and goes.
struct GDRV_st_RenderListEntry {
    MATH_st_Matrix m_stPreviousWorldView;     // transposed; three rows used
    MATH_st_Matrix m_stPreviousProjection;    // transposed
    BAS_st_Array<MATH_st_Matrix> m_stPreviousBones;   // empty for rigid elements; the entry's own
    void* m_pstElementOverride;               // a model element drawn in place of the twin's, or null
    uint8_t m_ucValid;                        // the previous matrices hold data
    uint8_t m_ucKeep;                         // recorded this frame
    uint32_t m_ulVisualValue;
    uintptr_t m_ulOwnerId;                    // the visual's identity word (its own address)
};

struct GDRV_st_RenderListTwin {
    void* m_pstVisual;                        // the visual drawn this frame
    uint32_t m_ulKey;
    uint32_t m_ulCallerWord;
    uint32_t m_ulValue;
    uint8_t m_ucMatrixIndex;
    uint8_t m_ucModelElement;
    uint8_t m_ucMeshElement;
    uint8_t m_ucZero;
    uint16_t m_uwKey2;
    uint8_t m_ucDrawByte;
    uint8_t m_ucZeroB;
    float m_fFade;
};

constexpr uint32_t GDRV_C_ShadowLightSlots = 8;
constexpr uint32_t GDRV_C_WaveMax = 4;
constexpr uint32_t GDRV_C_WaveWords = 7;
constexpr uint32_t GDRV_C_RendererObjectLists = 3;
struct GFX_st_View;
struct GFX_st_Camera;
struct GDRV_st_Frustum;

constexpr uint32_t GDRV_C_DefaultTreeSetSlots = 12;
// Slot 1 holds the fallback set: a tree that fails to compile is drawn with
// its shaders.
constexpr uint32_t GDRV_C_FallbackTreeSetSlot = 1;
// Pending lists: one per occlusion slot of a world's views.
constexpr uint32_t GDRV_C_PendingListCount = 16;

struct GDRV_st_RendererContext {
    // Default shader-tree sets 1 to 12 (index 0 is slot 1), one reference each.
    SHD_st_ShaderTreeSet* m_apstDefaultTreeSets[GDRV_C_DefaultTreeSetSlots];
    uint8_t m_ucShadowFilter;   // 1 at creation; read by the PCF_TYPE rule
    uint8_t m_ucShadingMode;    // the global shading mode; nothing sets it from 0
    void* m_pvSpecialPass;      // not null while the renderer draws its special pass
    // The view being drawn, read by the distance key of transparent effects.
    float m_afCameraPosition[3];
    float m_fViewRange;
    // The current camera's far plane (GDRV_fn_vRenderView), where the fog ends.
    float m_fFarDistance;
    // The list the current view's pass fills (below GDRV_C_PendingListCount).
    uint32_t m_ulPendingListIndex;
    GDRV_st_PendingList m_astSlotLists[GDRV_C_PendingListCount];
    // 1 at creation; cleared for the passes that must not use the quadtree's
    // classes of the world's cells.
    uint8_t m_ucQuadTreeSwitch;
    // Set before each view's pass: the quadtree ages its cells on frames that
    // are a multiple of it (2 for views flagged 0x800, else 1).
    uint8_t m_ucQuadTreeAgingPeriod;
    // Set before each view's pass: 100 and 5, or 20 and 1 for views flagged
    // 0x800; the bias is the view's own.
    float m_fPassSizeFactor;
    float m_fPassTimeFactor;
    uint32_t m_ulPassBias;
    // Written by GFX_fn_vSetCurrentView: the view drawn, its pixel rectangle,
    // the camera with its projection kind (1 orthographic) and the view's
    // pixel scale.
    GFX_st_View* m_pstCurrentView;
    // The render flags of the view being drawn (GDRV_fn_vRenderView).
    uint32_t m_ulViewRenderFlags;
    GDRV_st_Viewport m_stViewRect;
    GFX_st_Camera* m_pstCurrentCamera;
    uint8_t m_ucProjectionKind;
    float m_fPixelScale;

    // The renderer's viewport rectangle.
    GDRV_st_Viewport m_stViewport;
    // Clocks: this frame's step (0 while paused), the scene time (not
    // advanced while paused) and the real time (advanced also while paused).
    float m_fFrameTime;
    float m_fTime;
    float m_fRealTime;
    GDRV_st_Environment* m_pstTimeEnvironment;   // the time-of-day record
    // Three object lists and the entry list of the frame.
    BAS_st_Array<void*> m_astObjectLists[GDRV_C_RendererObjectLists];
    BAS_st_Array<GDRV_st_RendererEntry> m_stEntries;
    // Light slots of the view: up to eight cube-map lights and one ambient
    // probe light (the probe table has room for eight; only slot 0 is used).
    LIG_st_Light* m_apstCubeLights[GDRV_C_ShadowLightSlots];
    uint8_t m_ucCubeLightCount;
    LIG_st_Light* m_apstProbeSlot[GDRV_C_ShadowLightSlots];
    uint8_t m_ucProbeCount;
    // The wave set: up to four waves of seven words.
    uint8_t m_ucWavesEnabled;
    uint8_t m_ucWaveCount;
    uint32_t m_aaulWaves[GDRV_C_WaveMax][GDRV_C_WaveWords];
    // The pass kind and the two switch bytes the special pass sets, with
    // their saved values.
    uint8_t m_ucPassKind;
    uint8_t m_aucPassSwitches[2];
    uint8_t m_aucSavedPass[3];
    float m_fRendererFactor;          // 1.0 at creation
    float m_aafColorSlots[4][4];      // slots 1 to 3 set by GFX_fn_vSetColorSlot
    int32_t m_lMarkerSlot;            // slot last given a marker colour; -1 none
    float m_aafParticleVectors[2][3];
    float m_aafParticleDefaults[2][3];
    float m_fStoredFloat;             // 1.0 at creation
    uint8_t m_aucBytes[2];
    uint32_t m_ulWord;
    void* m_pvPointer;
    uint8_t m_ucSwitchA;
    uint8_t m_ucSwitchB;
    uint8_t m_ucSwitchC;
    // The camera depth row (four floats of the view-projection) and the
    // shadow split the renderer has current (0 to 3).
    float m_afDepthRow[4];
    uint8_t m_ucShadowSplit;
    // Shader-tree sets the per-draw set-up picks: the default set of the
    // default-trees switch, the forced set, and the two sets of the special
    // pass (plain and alpha-tested). Not counted: they name sets the context
    // or their owners hold.
    SHD_st_ShaderTreeSet* m_pstDefaultSet;
    SHD_st_ShaderTreeSet* m_pstForcedSet;
    SHD_st_ShaderTreeSet* m_pstSpecialSet;
    SHD_st_ShaderTreeSet* m_pstAlphaSpecialSet;
    float m_afCubeFactors[2];         // a and b of c8 and c9
    IDirect3DBaseTexture9* m_poSampler7Texture;
    // Lighting zones, the current zone and its blend; the environments.
    uint32_t m_ulZoneCount;
    GDRV_st_LightingZone* m_pstZones;
    GDRV_st_LightingZone* m_pstCurrentZone;
    float m_fZoneBlend;
    uint32_t m_ulEnvironmentCount;
    GDRV_st_Environment* m_pstEnvironment;
    // The frustum the current pass culls against (the scene renderer's
    // record, named only); null until it sets one up.
    GDRV_st_Frustum* m_pstFrustum;
    // Draw requests of a world's draw list for the view being drawn: the
    // vegetation and the user interface.
    uint8_t m_ucDrawVegetation;
    uint8_t m_ucDrawRequest;
    // The render list (GDRV_RenderList.h, engine/GraphicDRiVer/Renderer):
    // index i of one array matches index i of the other.
    BAS_st_Array<GDRV_st_RenderListTwin> m_stRenderTwins;
    BAS_st_Array<GDRV_st_RenderListEntry> m_stRenderList;
};

// The values of the fields above a new context starts from (the context is
// zeroed first): factor and stored float 1.0, no marker slot, the particle
// vectors and their defaults.
void GDRV_fn_vInitRendererContextFields(GDRV_st_RendererContext* pstContext);

// ---- The renderer's globals that the per-draw set-up reads ----------------------------------
struct GDRV_st_RenderGlobals {
    uint8_t m_ucDefaultTrees;         // the default-trees switch
    uint16_t m_uwForceOverride;       // the force-override-tree switch
    uint8_t m_ucUnlit;
    float m_fInflate;                 // set during a material's inflated passes
    float m_fInflateFactor;
    float m_afTimes[2];
    float m_fOpacity;                 // 1.0 until the renderer sets it for an object
    float m_fBloomClamp;              // 4.0 until the renderer sets it
    // Squared distances: (x / 2)^2 and x^2 for the shadow distance x, written
    // by the shadow split set-up; 10000 and 15625 before it first runs.
    float m_fShadowFadeStart;
    float m_fShadowFadeEnd;
    // Depth limits of the splits of visual state bits 15, 14 and 13.
    float m_afSplitDistances[3];
    // The three vectors of an object's vertex sine deformation.
    float m_aafObjectExtra[3][4];
    IDirect3DBaseTexture9* m_poDefaultProjectedTexture;
    IDirect3DPixelShader9* m_poDefaultPixelShader;
};
extern GDRV_st_RenderGlobals GDRV_g_stRenderGlobals;
// Back to the values above (the start of a run, and tests).
void GDRV_fn_vResetRenderGlobals();

// The context while the render managers run; null before and after.
extern GDRV_st_RendererContext* GDRV_g_pstRenderer;

// The set of default slot ulSlot (1 to 12), or null.
inline SHD_st_ShaderTreeSet* GDRV_fn_pstDefaultTreeSet(uint32_t ulSlot) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context || ulSlot < 1 || ulSlot > GDRV_C_DefaultTreeSetSlots) return nullptr;
    return context->m_apstDefaultTreeSets[ulSlot - 1];
}
