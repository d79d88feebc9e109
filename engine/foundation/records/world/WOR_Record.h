#pragma once
// The world record: one loaded level or level section with its object tables,
// viewports and camera records, environment settings and sub-world lists.
//
// A world is a plain record on the engine heap. Its object tables are pointer
// lists with a growth factor whose entries are one word (an object pointer) or
// two ({object, identity}); an entry whose first word has bit 0 set is a hole
// that the per-frame passes compact. Worlds are created, changed and released
// on the main thread between frames only.
#include <cstdint>

#include "engine/foundation/records/drawcommand/GFX_DrawCommandRecord.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/world/detail/GRP_Group.h"

struct OBJ_cl_GameObject;
struct GFX_st_View;
struct GFX_st_RenderTargetLink;
struct GFX_st_RenderToTextureLink;
struct LIG_st_Light;
struct GDRV_st_Environment;
struct WOR_st_EnvironmentHolder;
struct VGT_st_FieldSet;
struct COL_st_QuadTree;
struct OBJ_st_MaskedObjectList;

// ---- Object tables ------------------------------------------------------------------
// The pointer list with its incremental-compaction words: read cursor, write
// mark (the hole threshold) and the holes marked below that mark.
using WOR_st_ObjectTable = GEO_st_PointerList;

// An entry whose first word has bit 0 set is a hole.
inline bool WOR_fn_bIsHole(const void* firstWord) { return (reinterpret_cast<uintptr_t>(firstWord) & 1u) != 0; }

// A two-word entry {object, identity flags}; the second word caches the
// object's identity for the walks of the frame tasks.
struct WOR_st_TablePair {
    OBJ_cl_GameObject* poObject;
    uintptr_t ulIdentity;
};

// ---- Per-viewport camera record -----------------------------------------------------
struct WOR_st_CameraRecord {
    MATH_st_Vector stPosition;
    MATH_st_Vector stForward;
    float fRange;                 // 0: the camera takes no part in the tests
    float fInverseSquaredRange;
    float fMovement;
    float fTurn;
    float fFieldOfView;
    float fProjectionFactor;      // tan^2(fov / 2)
};

struct WOR_st_ViewportEntry {
    GFX_st_View* pstView;
    OBJ_cl_GameObject* poCamera;
};

struct WOR_st_RenderTargetViewport {
    uint8_t ucViewportIndex;
    GFX_st_RenderTargetLink* pstTargetLink;
    GFX_st_View* pstView;
    // The render-to-texture link the entry draws (null for an entry made
    // without one); its reset steps are registered while it is listed.
    GFX_st_RenderToTextureLink* pstLink;
};

struct WOR_st_ObjectValue {
    OBJ_cl_GameObject* poObject;
    float fValue;
};

// Rebuilt every frame from the activators: position, three further floats,
// radius and 1 / radius^2.
struct WOR_st_Activator {
    MATH_st_Vector stPosition;
    float afFurther[3];
    float fRadius;
    float fInverseSquaredRadius;
};

// A record of the graphics side whose first two words are pointers.
struct WOR_st_GraphicsRecord {
    void* apvPointers[2];
    uint32_t aulWords[3];
};

struct WOR_st_FreezeEntry {
    OBJ_cl_GameObject* poObject;
    uint8_t ucStop;     // 0: the object keeps running while the world is frozen
    uint8_t ucByte;
};

// Category or visible buckets: bucket k holds the pointers from start k for
// count k of the block.
constexpr uint32_t WOR_k_BucketCount = 32;
constexpr uint32_t WOR_k_BucketBlockCapacity = 4096;
// Category buckets of the world (WOR_st_Buckets), filled by the activation pass.
enum : uint32_t {
    WOR_k_CatDynamics = 0,
    WOR_k_CatMovingDynamics = 1,
    WOR_k_CatLights = 2,
    WOR_k_CatSequences = 3,
    WOR_k_CatNavigation = 4,
    WOR_k_CatAnimation = 5,
    WOR_k_CatSound = 6,
    WOR_k_CatAI = 7,
    WOR_k_CatAIDriven = 8,
    WOR_k_CatAIGameStruct = 9,
    WOR_k_CatEffects = 10,
    WOR_k_CatViews = 11,          // identity 0x40: the force fields of the dust effects among them
    WOR_k_CatParticles = 12,      // identity 0x20000: the particle systems "Dust FX" runs
    WOR_k_CategoryCount = 13,
};
// Visible buckets filled by the visibility pass.
enum : uint32_t { WOR_k_VisVisuals = 0, WOR_k_VisEffects = 1, WOR_k_VisParticles = 2 };

struct WOR_st_Buckets {
    uint32_t ulCapacity;
    OBJ_cl_GameObject** ppoBlock;
    uint32_t aulStart[WOR_k_BucketCount];
    uint32_t aulCount[WOR_k_BucketCount];
};

struct WOR_st_SettingsPair {
    uint32_t ulId;
    uint32_t ulKey;
};

struct WOR_st_SettingsBlock {
    uint32_t ulColor;
    WOR_st_EnvironmentHolder* pstDefaultHolder;
    WOR_st_EnvironmentHolder* pstCurrentHolder;
    float afFloats[3];
    uint32_t ulDefaultKey;
    WOR_st_SettingsPair astPairs[8];
};

enum WOR_en_WorldState : uint32_t {
    WOR_k_StateUnloading = 1,
    WOR_k_StateCreated = 2,
    WOR_k_StateLoaded = 3,
    WOR_k_StateIncluding = 4,
    WOR_k_StateIncluded = 5,
    WOR_k_StateExcluding = 6,
    WOR_k_StateSwitchTarget = 7,
    WOR_k_StateCurrent = 8,
};

constexpr uint32_t WOR_k_MaxViewports = 15;
constexpr uint32_t WOR_k_CameraRecordCount = 32;
constexpr uint32_t WOR_k_WorldLightCount = 4;
constexpr uint32_t WOR_k_SlotRecordCount = 512;
constexpr uint32_t WOR_k_UIPackageKeyCount = 30;
constexpr uint32_t WOR_k_AIObjectSlotCount = 8;
constexpr uint32_t WOR_k_InvisibleClassCount = 3;

// Table-state nibbles of an object: low nibble activation list, high nibble
// visibility list.
constexpr uint8_t WOR_k_SlotInactive = 0x0;
constexpr uint8_t WOR_k_SlotActive = 0xE;
constexpr uint8_t WOR_k_SlotNever = 0xF;

constexpr uint32_t WOR_k_RestartCounterCount = 8;

struct WOR_cl_World {
    uint16_t m_uwReferenceCount;
    // The world's first state byte: 1 while the world must not be drawn (its
    // draw list is not built); the restart clears it.
    uint8_t m_ucStatus;
    BAS_st_Array<GFX_st_DrawCommand> m_stDrawCommands;
    BAS_st_Array<WOR_st_ViewportEntry> mst_Viewports;
    BAS_st_Array<uint8_t> m_stFreeViewports;
    // Set when a viewport is created, deleted or changed: the draw list must
    // be rebuilt (GFX_fn_vBuildWorldDrawLists clears it).
    uint8_t m_ucViewportsChanged;
    // Set by the run of the draw list when the world is not drawn this frame.
    uint8_t m_ucSkipDraw;
    // The world's second pause byte: its drawing is paused (scene time and
    // motion history hold still).
    uint8_t m_ucPausedDraw;
    // Set while the draw list draws the world's render-to-texture views.
    uint8_t m_ucDrawingTargetViews;
    LIG_st_Light* m_apstLights[WOR_k_WorldLightCount];
    uint32_t m_ulLightCount;
    BAS_st_Array<WOR_st_ObjectValue> m_stObjectValuesA;   // activators: {object, radius}
    BAS_st_Array<WOR_st_ObjectValue> m_stObjectValuesB;
    BAS_st_Array<WOR_st_Activator> m_stActivators;
    BAS_st_Array<OBJ_cl_GameObject*> m_stLightObjects;
    uint8_t m_ucStarted;
    uint8_t m_ucBucketsReady;
    uint8_t m_ucUIByte;
    uint8_t m_ucFreezeMode;
    uint8_t m_ucCrossViewport;
    uint8_t m_ucReleasing;
    void* m_pvLoadedRecord;
    uint32_t m_ulLoadedRecordKey;
    void* m_pvPhysicsLinks;
    uint32_t m_ulFreezeRequest;         // 0 none, 1 freeze, 2 thaw
    uint32_t m_ulFreezeMask;
    BAS_st_Array<WOR_st_FreezeEntry> m_stFreezeList;
    WOR_st_ObjectTable mo_AllGameObjectTable;          // pairs
    void* m_pvPhysicsScene;
    WOR_st_ObjectTable mo_NavshapeTable;
    uint8_t m_ucAIByte;
    WOR_st_ObjectTable mao_InactiveGameObjectTable;
    WOR_st_ObjectTable mo_DeleteGameObjectTable;
    WOR_st_ObjectTable mo_UpdateAABoxGameObjectTable;
    WOR_st_ObjectTable mo_ActiveGameObjectTable;       // pairs
    WOR_st_ObjectTable mo_NeverActiveGameObjectTable;
    WOR_st_CameraRecord m_astCameras[WOR_k_CameraRecordCount];
    WOR_st_ObjectTable mao_InvisibleGameObjectTable[WOR_k_InvisibleClassCount];
    float m_afBandThresholds[2];                       // T0, T1
    WOR_st_ObjectTable mo_VisibleGameObjectTable;      // pairs
    WOR_st_ObjectTable mo_NeverVisibleGameObjectTable;
    WOR_st_Buckets m_stCategoryBuckets;
    WOR_st_Buckets m_stVisibleBuckets;
    BAS_st_Array<WOR_st_RenderTargetViewport> m_stRenderTargetViewports;
    uint8_t m_ucGraphicsFlag;
    BAS_st_Array<void*> m_stVisualList;
    OBJ_cl_GameObject* m_apoAIObjectSlots[WOR_k_AIObjectSlotCount];
    BAS_st_Array<WOR_st_GraphicsRecord> m_stGraphicsRecords;
    uint32_t m_ulKey;
    void* m_pvSuperTexture;
    WOR_st_SettingsBlock m_stSettings;
    // The world's time of day as a fraction of the day (0 to 1) and the hours
    // its day runs from and to; lights and environments are evaluated at it.
    float m_fDayTime;
    float m_fFirstHour;
    float m_fLastHour;
    uint32_t m_ulEnvironmentObjectKey;
    BAS_st_Array<WOR_cl_World*> m_stKeptSubWorlds;
    BAS_st_Array<WOR_cl_World*> m_stIncludedWorlds;
    BAS_st_Array<uint32_t> m_stPreloadKeys;
    BAS_st_Array<uint32_t> m_stIncludeKeys;
    uint32_t m_ulFirstSubWorldKey;
    uint32_t m_ulUIPackageCount;
    uint32_t m_aulUIPackageKeys[WOR_k_UIPackageKeyCount];
    void* m_apvSlotRecords[WOR_k_SlotRecordCount];
    uint8_t m_aucSlotUsed[WOR_k_SlotRecordCount];
    uint8_t m_ucLeftOutOfLoadedSet;
    void* m_pvOwnedBlock;
    uint8_t m_ucOwnsBlock;
    uint8_t m_ucWorldCodeFlags;
    uint32_t m_ulDrawnViewportMask;
    GEO_st_Box m_stWorldBox;
    uint8_t m_ucQuadTreeFlag;
    void* m_pvStaticGroupSet;
    uint8_t m_ucNavshapeAutoAssign;
    uint8_t m_ucAssignmentPending;
    OBJ_cl_GameObject* m_poWorldObject;
    BAS_st_Array<OBJ_cl_GameObject*> m_stPendingBroadPhase;
    uint8_t m_ucEnvironmentByte;
    MATH_st_Vector m_stWorldOffset;
    uint32_t m_ulState;                 // WOR_en_WorldState
    uint32_t m_ulKind;                  // 0 main world, 1 to 3 sub-world
    uint32_t m_ulAICounter;
    // A word AI code reads of its world; the engine leaves it 0.
    uint32_t m_ulAIWord;
    VGT_st_FieldSet* m_pstVegetationSet;   // the merged set of its vegetation fields; null none
    COL_st_QuadTree* m_pstQuadTree;        // made and freed with the world
    BAS_st_Array<OBJ_st_MaskedObjectList*> m_stMaskedObjectLists;   // one reference each
    // Cleared by every restart of the world: the restart word and the eight
    // per-restart counters.
    uint32_t m_ulRestartWord;
    uint32_t m_aulRestartCounters[WOR_k_RestartCounterCount];
    // The world's object groups; empty for a loaded world.
    GRP_st_GroupTable m_stGroups;
    // Stops the AI's timer watches while set (0 when made; nothing in the
    // engine sets it).
    uint8_t m_ucHold;

    // ---- Viewports ----
    uint8_t uc_CreateViewport(float left, float top, float width, float height, uint8_t property,
                              uint8_t property2);
    uint8_t uc_AddViewport(GFX_st_View* view);
    void SetViewportSize(uint8_t index, float left, float top, float width, float height);
    void SetViewportLeft(uint8_t index, float left);
    void SetViewportTop(uint8_t index, float top);
    void SetViewportWidth(uint8_t index, float width);
    void SetViewportHeight(uint8_t index, float height);
    void SetViewportProperties(uint8_t index, uint8_t property, uint8_t property2);
};

// The rest of the module's face.
#include "engine/foundation/records/world/detail/WOR_Wind.h"
