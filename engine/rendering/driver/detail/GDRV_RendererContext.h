#pragma once
// The renderer context: the one record of the scene renderer, kept between
// frames and between the steps of a frame, that the material, view, shader
// and effect code read. Exactly one exists while the render managers run.
//
// The record lies with the driver so that every graphics module can read
// it; it is created and destroyed by the render managers through
// GDRV_fn_pstCreateRenderer (engine/rendering/renderer), which needs the
// shader module's built-in graphs.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_SlotList.h"
#include "engine/rendering/driver/detail/GDRV_RenderSort.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Waves.h"
#include "engine/foundation/math/MATH.h"

struct SHD_st_ShaderTreeSet;
struct GDRV_st_BufferHandle;
struct GDRV_st_Environment;
struct GDRV_st_OcclusionSet;
struct GDRV_st_RenderTexture;
struct GFX_st_Visual;
struct LIG_st_Light;
struct MAT_st_Material;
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

// The view's light slots: up to eight cube-map lights; the probe table has as many.
constexpr uint32_t GDRV_C_ShadowLightSlots = 8;
constexpr uint32_t GDRV_C_RendererObjectLists = 3;
struct GFX_st_View;
struct GFX_st_Camera;
struct GDRV_st_Frustum;

// The built-in shader-tree sets: 14 slots, of which 3, 12 and 13 stay empty.
constexpr uint32_t GDRV_C_BuiltInTreeSlots = 14;
// The per-draw set-up names the sets by the built-in graph numbers 1 to 12
// (GDRV_fn_pstDefaultTreeSet maps them onto the slots).
constexpr uint32_t GDRV_C_DefaultTreeSetSlots = 12;
// Set 1 is the fallback set: a tree that fails to compile is drawn with its
// shaders.
constexpr uint32_t GDRV_C_FallbackTreeSetSlot = 1;
// The slot holding built-in graph ulNumber (1 to 12), or GDRV_C_BuiltInTreeSlots
// for a graph no slot holds (4, the tinted texture).
constexpr uint32_t GDRV_fn_ulBuiltInTreeSlot(uint32_t ulNumber) {
    constexpr uint8_t kSlots[GDRV_C_DefaultTreeSetSlots] = {0, 1, 2, GDRV_C_BuiltInTreeSlots, 4, 5, 6, 7, 8, 9, 10, 11};
    return ulNumber >= 1 && ulNumber <= GDRV_C_DefaultTreeSetSlots ? kSlots[ulNumber - 1] : GDRV_C_BuiltInTreeSlots;
}

// Bits of the context's m_ulFlags.
constexpr uint32_t GDRV_C_RendererDrawingView = 0x01;
constexpr uint32_t GDRV_C_RendererPassListsSorted = 0x02;
constexpr uint32_t GDRV_C_RendererNoOcclusion = 0x04;   // pixel shaders below 2.0, or depth-only drawing
constexpr uint32_t GDRV_C_RendererLightCurrent = 0x08;
constexpr uint32_t GDRV_C_RendererViewShadows = 0x10;
constexpr uint32_t GDRV_C_RendererSunSplits = 0x20;

constexpr uint32_t GDRV_C_PassListCount = 8;
constexpr uint32_t GDRV_C_RenderQueueCount = 7;
constexpr uint32_t GDRV_C_KindListCount = 6;
constexpr uint32_t GDRV_C_DrawLightSlots = 32;
constexpr uint32_t GDRV_C_DustVertexBuffers = 4;
constexpr uint32_t GDRV_C_ShadowMatrixCount = 10;
constexpr uint32_t GDRV_C_MainMapConstants = 11;
constexpr uint32_t GDRV_C_SunShadowRegisters = 2;
constexpr uint32_t GDRV_C_SplitRowCount = 12;   // three rows per sun split
constexpr uint32_t GDRV_C_ShadowConstantRows = GDRV_C_SunShadowRegisters + GDRV_C_SplitRowCount;

// An entry of the effect-component lists by kind: two pointers and a sort key.
struct GDRV_st_KindEntry {
    void* m_pvOwner;
    void* m_pvComponent;
    uint32_t m_ulSortKey;
};

// A textured rectangle over the view, drawn in the overlay pass: x, y, width
// and height in view-height units (y up, the view's centre at 0), or, with
// flag byte 0, x and width in units of the view's width.
struct GDRV_st_ScreenSprite {
    float m_fX;
    float m_fY;
    float m_fWidth;
    float m_fHeight;
    uint8_t m_ucFlags;
    MAT_st_Material* m_pstMaterial;
};

struct GDRV_st_RendererContext {
    // The built-in shader-tree sets, one reference each (GDRV_fn_ulBuiltInTreeSlot).
    SHD_st_ShaderTreeSet* m_apstBuiltInTrees[GDRV_C_BuiltInTreeSlots];
    uint8_t m_ucShadowFilter;   // 1 at creation; read by the PCF_TYPE rule
    uint8_t m_ucShadingMode;    // the global shading mode; nothing sets it from 0
    void* m_pvSpecialPass;      // not null while the renderer draws its special pass
    // The view being drawn, read by the distance key of transparent effects.
    float m_afCameraPosition[3];
    float m_fViewRange;
    // The current camera's far plane (GDRV_fn_vRenderView), where the fog ends.
    float m_fFarDistance;
    // The occlusion slot of the view being gathered and drawn (GDRV_C_NoSlot
    // for none), and the per-slot lists of the objects queried in each.
    uint8_t m_ucSlotIndex;
    GDRV_st_SlotList m_astSlotLists[GDRV_C_SlotListCount];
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
    // Three object lists and the entry list of the frame.
    BAS_st_Array<void*> m_astObjectLists[GDRV_C_RendererObjectLists];
    BAS_st_Array<GDRV_st_RendererEntry> m_stEntries;
    // Light slots of the view: up to eight cube-map lights and one ambient
    // probe light (the probe table has room for eight; only slot 0 is used).
    LIG_st_Light* m_apstCubeLights[GDRV_C_ShadowLightSlots];
    uint8_t m_ucCubeLightCount;
    LIG_st_Light* m_apstProbeSlot[GDRV_C_ShadowLightSlots];
    uint8_t m_ucProbeCount;
    // The wave set: the waves in use (0 to 4), open from its reset to its
    // closing (kept by its owner, not read by the renderer), and the waves.
    uint32_t m_ulWaveCount;
    uint8_t m_ucWaveSetOpen;
    GDRV_st_Wave m_astWaves[GDRV_C_WaveMax];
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
    // The render list (GDRV_RenderList.h, engine/rendering/renderer):
    // index i of one array matches index i of the other.
    BAS_st_Array<GDRV_st_RenderListTwin> m_stRenderTwins;
    BAS_st_Array<GDRV_st_RenderListEntry> m_stRenderList;
    // Where each entry lies, by its identity (owner, override and keys):
    // open addressing over list indexes, -1 for a free slot. Every drawn
    // group looks itself up each frame; an empty array is rebuilt at the
    // next look-up.
    BAS_st_Array<int32_t> m_stRenderListIndex;
    uint32_t m_ulRenderListIndexed;   // entries the index holds (the first ones)

    // ---- The rest of the scene renderer's record. The passes that write
    // and read these fields give them their meaning; the context makes,
    // keeps across device resets and frees what it owns.
    uint8_t m_ucViewActive;           // 1 while the sun-shaft alpha re-pass draws
    uint32_t m_ulFlags;               // GDRV_C_Renderer*
    uint32_t m_ulReserved0;           // 1 while the depth pre-pass draws into the screen texture
    float m_fHeightBase;
    float m_fHeightScale;
    float m_fHeightScale2;
    // The view matrices, one block in this order: the view set-up writes
    // the first seven, the element draws the last two.
    MATH_st_Matrix m_stViewMatrix;
    MATH_st_Matrix m_stInverseViewMatrix;
    MATH_st_Matrix m_stProjectionMatrix;
    MATH_st_Matrix m_stViewProjectionMatrix;
    MATH_st_Matrix m_stViewProjectionTransposed;
    MATH_st_Matrix m_stProjectionTransposed;
    MATH_st_Matrix m_stViewportMatrix;
    MATH_st_Matrix m_stWorldView;
    MATH_st_Matrix m_stWorldViewT;
    float m_fAspect;                  // width / height of the current view
    // The draw in progress: element, model element, primitive group, morph
    // record (0xFF none), opacity, object parameters and time value.
    uint8_t m_ucDrawElement;
    uint8_t m_ucDrawModelElement;
    uint8_t m_ucDrawGroup;
    uint8_t m_ucDrawMorphSet;
    float m_fDrawOpacity;
    float m_stObjectParams[4];
    float m_fFrameValue;
    // The second frustum, made and freed with the context; null camera
    // matrix until a pass aims it.
    GDRV_st_Frustum* m_pstFrustumAux;
    GDRV_st_OcclusionSet* m_pstOcclusionSet;   // also GDRV_g_pstOcclusionSet
    // Lists: "per frame" ones are emptied by GDRV_fn_vClearFrameLists.
    BAS_st_Array<void*> m_stViewVisuals;                        // per frame
    BAS_st_Array<void*> m_astPassLists[GDRV_C_PassListCount];   // per frame
    BAS_st_Array<void*> m_stHiddenVisuals;
    uint32_t m_ulQueueIndex;                                    // the queue deferred draws go to
    GDRV_st_RenderQueue m_astRenderQueue[GDRV_C_RenderQueueCount];   // per frame
    GDRV_st_RenderQueue m_stOutlineList;
    GDRV_st_RenderQueue m_stOutlineListB;
    uint32_t m_aulOutlineCount[3];
    BAS_st_Array<void*> m_stShadowCasters;
    BAS_st_Array<void*> m_stShadowCastersB;
    BAS_st_Array<void*> m_stEffectVisuals;                      // per frame
    BAS_st_Array<GDRV_st_KindEntry> m_astKindLists[GDRV_C_KindListCount];   // the first four per frame
    BAS_st_Array<void*> m_stDustGathered;
    BAS_st_Array<void*> m_stDustDrawn;
    // The dust effects' device buffers (engine/rendering/particles/effects):
    // vertex capacity in records, the current vertex buffer of the ring,
    // the ring and the index buffer.
    uint32_t m_ulDustVertexCapacity;
    uint32_t m_ulDustBufferIndex;
    GDRV_st_BufferHandle* m_apstDustVertexBuffers[GDRV_C_DustVertexBuffers];
    GDRV_st_BufferHandle* m_pstDustIndexBuffer;
    BAS_st_Array<GDRV_st_ScreenSprite> m_stScreenSprites;       // per frame
    uint32_t m_ulPostValue;
    LIG_st_Light* m_apstDrawLights[GDRV_C_DrawLightSlots];
    LIG_st_Light* m_pstProbeLight;
    uint8_t m_ucDrawLightCount;
    uint8_t m_ucProbeBlendDone;
    float m_fProbeWeight;
    float m_fProbeWeightB;
    // 512 x 512, 32-bit float colour and D24S8 depth: the main view's depth.
    GDRV_st_RenderTexture* m_pstScreenTexture;
    void* m_pstVegetationList;
    GFX_st_Visual* m_pstDefaultVisual;
    float m_stDefaultVisualBox[6];
    MATH_st_Matrix m_stDefaultVisualMatrix;
    BAS_st_Array<void*> m_stOutlineVisuals;
    float m_stSunScreenPos[3];        // 10000 each until a sun is projected
    float m_fSunShaftLevel;           // also the post chain's god-ray strength
    // The focus values of a view's own depth of field (post chain): focus
    // depth, sharp band, blurred band.
    float m_afDepthOfFieldFocus[3];
    BAS_st_Array<void*> m_stShadowLights;                       // per frame
    BAS_st_Array<void*> m_stShadowListB;
    BAS_st_Array<void*> m_stShadowListC;
    LIG_st_Light* m_pstSunLight;
    LIG_st_Light* m_pstShadowLight;
    // The light whose additive pass is drawn (null: the scene's own
    // lighting), and whether the shading uses a light of its own.
    LIG_st_Light* m_pstCurrentLight;
    uint8_t m_ucShadingLight;
    // The light groups the current view shows (bit g - 1: group g); all at creation.
    uint16_t m_uwViewLightMask;
    // The local shadow matrices of slots 0 and 1, transposed for the shaders.
    MATH_st_Matrix m_astLocalShadowMatrices[2];
    // Shadow maps (GDRV_fn_vCreateShadowMaps).
    MATH_st_Matrix m_stSmallShadowMatrix;
    MATH_st_Matrix m_stShadowWorkMatrix;
    MATH_st_Matrix m_astShadowMatrices[GDRV_C_ShadowMatrixCount];   // two atlas matrices, eight identities
    GDRV_st_RenderTexture* m_pstShadowMap;                          // 1024 x 1024, four sun splits
    GDRV_st_RenderTexture* m_apstSmallShadowMap[2];                 // 512 x 512
    uint16_t m_auwSmallShadowOwner[2];                              // 0xFFFF: nothing drawn in it
    float m_fShadowBiasA;
    float m_fShadowBiasB;
    uint8_t m_ucShadowsReady;
    float m_afSmallMapConstants[4];   // 0.00002, 1/512, 512, 2/512
    uint8_t m_ucHardwareShadows;      // 1: depth textures sampled linearly
    uint16_t m_uwShadowMapSize;
    uint16_t m_uwSmallShadowMapSize;
    // From the main map's width S: 1/S, 0.00002, S, 2/S, 4/S, 1/S, 10, -10,
    // -20/S, 5(1 - 4/S); the last float is not set.
    float m_afMainMapConstants[GDRV_C_MainMapConstants];
    // The sun's pixel constants, uploaded as one block: the two sun
    // registers (map size terms, split-border coefficients), then the four
    // splits' three texture rows each.
    float m_aafShadowConstants[GDRV_C_ShadowConstantRows][4];
    float m_stVisibleBox[6];
    LIG_st_Light* m_pstAmbientProbe;
    GFX_st_Camera* m_pstSpecialCamera;
    // The default camera made with the context, which holds its one
    // reference; the current camera until a view sets its own.
    GFX_st_Camera* m_pstDefaultCamera;
    uint8_t m_ucShadowModeA;          // stored by the graphic-object layer, read by nobody here
    uint8_t m_ucShadowModeB;
    uint8_t m_ucDrawRequestValue;     // skip the 3D views
    uint8_t m_ucSkipDust;             // the view renderer skipped the view: no screen passes
    IDirect3DBaseTexture9* m_pstPassTexture;
};

// The values of the fields above a new context starts from (the context is
// zeroed first): factor and stored float 1.0, no marker slot, the particle
// vectors and their defaults, every light group shown.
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
    // Ends of the four sun splits x 1.5 (the shadow split set-up); the
    // first three are the depth limits of visual state bits 15, 14 and 13.
    float m_afSplitDistances[4];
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

// The set of built-in graph ulNumber (1 to 12), or null.
inline SHD_st_ShaderTreeSet* GDRV_fn_pstDefaultTreeSet(uint32_t ulNumber) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    const uint32_t slot = GDRV_fn_ulBuiltInTreeSlot(ulNumber);
    if (!context || slot >= GDRV_C_BuiltInTreeSlots) return nullptr;
    return context->m_apstBuiltInTrees[slot];
}

// The context's instancing shader-tree set (built-in graph 11); GRO prefix,
// here with the context because the vegetation groups below the renderer read it.
inline SHD_st_ShaderTreeSet* GRO_fn_pGetInstancingTreeSet() { return GDRV_fn_pstDefaultTreeSet(11); }

// The context's view-projection matrix (the one the view set-up last
// wrote), or null without a context.
inline const MATH_st_Matrix* GDRV_fn_pGetViewProjection() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    return context ? &context->m_stViewProjectionMatrix : nullptr;
}
