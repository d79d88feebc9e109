#include "engine/program/exe/ENG_Services.h"

#include <cstddef>
#include <cstring>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/natives/AI_Natives.h"
#include "engine/game/animation/ACT.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/game/world/WOR.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/program/frame/ENG_Loop.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/program/exe/detail/ENG_Application.h"
#include "engine/program/exe/detail/ENG_BootInfo.h"
#include "engine/program/exe/detail/ENG_Options.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/interface/input/INP.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/game/world/WOR_Scene.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/SND_Engine.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/spatial/VPSP.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"

// How the service tables are filled.
//
// A module that calls upward declares its table's fields once, in its header,
// as a list X(T, return type, field, parameters) (SEQ_SERVICES, ...); the
// struct is made from that list. Here each table gets one constexpr
// initialiser ENG_k_<table> naming a provider per field (designated, in the
// header's order), and one line in ENG_TABLES below. From the same list this
// file makes a static_assert per field, so a field without a provider does not
// build ("SEQ_st_Services.m_pfnX has no provider"), and the names and offsets
// the start-up check reads. The sound core's table is the one filled at run
// time: its providers are the sound layers' own fill functions (which the
// sound tests use too); the start-up check names any field they leave at its default.
//
// The generating macros live in ENG_Services.h. To add a field: add it to
// the header's list and its provider to the table's initialiser here. To
// add a table: its list in its header, its initialiser here and a TABLE line
// in ENG_TABLES. (An entry in the old style,
// ENG_SERVICE(table, global, field, function), becomes ".field = function,"
// in that table's initialiser, in the header's order.)

namespace {

// The sound engine's layers hand their entries of the core's table over in
// one go; each entry is then checked (and cleared) by name like any other.
void ENG_fn_vFillSoundCoreServices() {
    SND_st_CoreServices t = SND_k_stDefaultCoreServices;
    SND_fn_vFillEventServices(&t);
    SND_fn_vFillVoiceServices(&t);
    SND_fn_vFillEffectServices(&t);
    SND_fn_vFillProjectTableServices(&t);
    SND_fn_vFillVolumetricServices(&t);
    t.m_pfnGetDSObject = SND_fn_pvGetDSObjectService;
    t.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
    t.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
    t.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    SND_g_stCoreServices = t;
}

// The providers of each table, in the order of its header's list.
constexpr OBJ_st_WorldServices ENG_k_OBJ_st_WorldServices = {
    .m_pfnObjectLoadMask = &WOR_fn_ulGetObjectLoadMask,
    .m_pfnWorldMask = &WOR_fn_pulGetLoadedWorldSet,
    .m_pfnAddLightObject = &WOR_fn_vAddLightObject,
    .m_pfnRemoveLightObject = &WOR_fn_vRemoveLightObject,
    .m_pfnIsWorldLoaded = &WOR_fn_bIsWorldLoaded,
    .m_pfnCurrentWorld = &WOR_fn_poGetCurrentWorld,
    .m_pfnAddGameObject = &WOR_fn_vAddGameObject,
    .m_pfnRemoveGameObject = &WOR_fn_vRemoveGameObject,
};

constexpr WOR_st_ModuleServices ENG_k_WOR_st_ModuleServices = {
    .m_pfnOpenScheduler = &THR_fn_vOpenSchedulerModule,
    .m_pfnCloseScheduler = &THR_fn_vCloseSchedulerModule,
};

constexpr NAV_st_WorldServices ENG_k_NAV_st_WorldServices = {
    .m_pfnCurrentWorld = &WOR_fn_poGetCurrentWorld,
    .m_pfnChangeIdentityFlags = &OBJ_fn_vChangeIdentityFlags,
    .m_pfnChangeStatusFlags = &OBJ_fn_vChangeStatusFlags,
    .m_pfnChangeObjectTableState = &WOR_fn_vChangeObjectTableState,
    .m_pfnSetAutoDistanceClasses = &OBJ_fn_vSetAutoDistanceClasses,
    .m_pfnGetObjectBox = &WOR_fn_pGetObjectBox,
};

constexpr COL_st_SweepServices ENG_k_COL_st_SweepServices = {
    .m_pfnAddOverlapLink = &OBJ_fn_vAddOverlapLink,
    .m_pfnRemoveOverlapLink = &OBJ_fn_vRemoveOverlapLink,
    .m_pfnClearOverlapLinks = &OBJ_fn_vClearOverlapLinks,
    .m_pfnReleaseGameObject = &OBJ_fn_vReleaseGameObject,
    .m_pfnObjectBySlot = &OBJ_fn_poGetObjectBySlot,
    .m_pfnSlotOfObject = &OBJ_fn_lGetSlotOfObject,
};

constexpr COL_st_NavshapeServices ENG_k_COL_st_NavshapeServices = {
    .m_pfnStatus = &NAV_fn_uwCollisionStatus,
    .m_pfnMemberCount = &NAV_fn_ulCollisionMemberCount,
    .m_pfnMember = &NAV_fn_pstCollisionMember,
    .m_pfnNodeCount = &NAV_fn_ulCollisionNodeCount,
    .m_pfnNodeTypeFlags = &NAV_fn_uwCollisionNodeFlags,
    .m_pfnNodePosition = &NAV_fn_stCollisionNodePosition,
    .m_pfnNodeNeighbour = &NAV_fn_pvCollisionNodeNeighbour,
    .m_pfnNeighbourOtherElement = &NAV_fn_pstCollisionNeighbourOther,
};

constexpr AI_st_ObjectServices ENG_k_AI_st_ObjectServices = {
    .m_pfnIsLiveObject = &OBJ_fn_bIsLiveObject,
    .m_pfnWorldObject = &WOR_fn_poGetWorldObject,
    .m_pfnForEachObjectInTable = &WOR_fn_vForEachObjectInTable,
    .m_pfnReleaseSequence = &SEQ_fn_vReleaseSequence,
    .m_pfnSoundInterfaceReady = &SND_fn_bInterfaceReady,
    .m_pfnObjectSoundRequest = &SND_fn_lGetObjectSoundRequest,
    .m_pfnSoundRequestPlaying = &SND_fn_bIsSoundRequestPlaying,
};

constexpr INP_st_ApplicationServices ENG_k_INP_st_ApplicationServices = {
    .m_pfnApplicationWindow = &ENG_fn_hGetApplicationWindow,
};

constexpr ACT_st_Services ENG_k_ACT_st_Services = {
    .m_pfnReleaseSequence = &SEQ_fn_vReleaseSequence,
    .m_pfnWorldContentMask = &WOR_fn_pulGetLoadedWorldSet,
    .m_pfnNewSequenceQueue = &SEQ_fn_pstNewPlayerQueue,
    .m_pfnDeleteSequenceQueue = &SEQ_fn_vDeletePlayerQueue,
    .m_pfnRelocateSequenceQueue = &SEQ_fn_vRelocateQueue,
    .m_pfnQueuePlaySequence = &SEQ_fn_ulPlayerQueuePlay,
    .m_pfnQueueStopSequence = &SEQ_fn_vPlayerQueueStop,
    .m_pfnQueueSetSequenceTime = &SEQ_fn_vPlayerQueueSetTime,
    .m_pfnBeginPlayerQueue = &SEQ_fn_vBeginWorkerQueue,
    .m_pfnEndPlayerQueue = &SEQ_fn_vEndWorkerQueue,
    .m_pfnPassesAnimationVisibility = &OBJ_fn_bPassesAnimationVisibility,
    .m_pfnIsInUpdateRange = &OBJ_fn_bIsWithinUpdateRange,
    .m_pfnIsInView = &OBJ_fn_bIsInAnyView,
    .m_pfnScreenSize = &OBJ_fn_bGetScreenSize,
    .m_pfnNewProceduralRecord = &ACT_fn_pCreateProceduralRecord,
    .m_pfnProceduralStep = &ACT_fn_vProceduralStep,
    .m_pfnReleaseProceduralRecord = &ACT_fn_vReleaseProceduralRecord,
    .m_pfnRelocateProceduralRecord = &ACT_fn_vRelocateProceduralRecord,
    .m_pfnDeleteControllerSet = &JOC_fn_vDeleteComponentSet,
    .m_pfnMarkDynamicsMoved = &OBJ_fn_vMarkObjectDynamicsMoved,
};

constexpr SEQ_st_Services ENG_k_SEQ_st_Services = {
    .m_pfnReleaseObject = &OBJ_fn_vReleaseSequenceObject,
    .m_pfnResetMessageObject = &OBJ_fn_vResetSequenceMessageObject,
    .m_pfnPostMessage = &OBJ_fn_vPostSequenceMessage,
    .m_pfnRaiseFlag = &OBJ_fn_vRaiseSequenceFlag,
    .m_pfnResetComponent = &OBJ_fn_vResetSequenceFlags,
    .m_pfnGetActivePostProcessBlock = &WOR_fn_pstGetActivePostProcessBlock,
};

constexpr PHY_st_WorldServices ENG_k_PHY_st_WorldServices = {
    .m_pfnCurrentWorld = &WOR_fn_poGetCurrentWorld,
    .m_pfnWorldMaterials = &WOR_fn_uwGetPhysicsMaterials,
    .m_pfnChangeIdentityFlags = &OBJ_fn_vChangeIdentityFlags,
    .m_pfnParameterRecord = &WOR_fn_pGetParameterRecord,
    .m_pfnGetSkeleton = &OBJ_fn_bGetPhysicsSkeleton,
    .m_pfnNodeTransform = &GFX_fn_bGetNodeTransform,
    .m_pfnVisualMatrix = &GFX_fn_bGetVisualMatrix,
    .m_pfnVisualModel = &GFX_fn_pstGetVisualSourceModel,
    .m_pfnSetVisualModel = &GFX_fn_vSetVisualModel,
    .m_pfnSetVisualTransform = &GFX_fn_pvSetVisualTransform,
    .m_pfnObjectNodeMatrix = &GFX_fn_bGetObjectNodeMatrix,
};

// The soft objects' meshes are the rendering side's.
constexpr VRL_st_MeshServices ENG_k_VRL_st_MeshServices = {
    .m_pfnCreateMesh = &GRO_fn_pstCreateDynamicMesh,
    .m_pfnVertexCount = &GRO_fn_ulDynamicMeshVertexCount,
    .m_pfnLock = &GRO_fn_pvLockDynamicMesh,
    .m_pfnUnlock = &GRO_fn_vUnlockDynamicMesh,
    .m_pfnAddModelRef = &GRO_fn_vAddModelRef,
    .m_pfnReleaseModel = &GRO_fn_vReleaseModel,
    .m_pfnReleaseMesh = &GRO_fn_vReleaseMesh,
    .m_pfnRelocateModel = &GRO_fn_vRelocateModel,
    .m_pfnRelocateMesh = &GRO_fn_vRelocateMesh,
    .m_pfnRegisterReset = &GRO_fn_bRegisterDynamicMeshReset,
    .m_pfnUnregisterReset = &GRO_fn_vUnregisterDynamicMeshReset,
    .m_pfnDropVertices = &GRO_fn_vDropDynamicMeshVertices,
    .m_pfnRestoreVertices = &GRO_fn_bRestoreDynamicMeshVertices,
};

constexpr GFX_st_Services ENG_k_GFX_st_Services = {
    .m_pfnDissolveStaticGroup = &GRO_fn_vDissolveStaticGroup,
    .m_pfnMarkViewportsChanged = &WOR_fn_vMarkCurrentViewportsChanged,
    .m_pfnCurrentRevudOdoruvaGrid = &WOR_fn_pstGetCurrentRevudOdoruvaGrid,
    .m_pfnRemoveImpactChain = &IMP_fn_vRemoveImpactChain,
    .m_pfnRemoveImpactsOfKind = &IMP_fn_vRemoveImpactsOfKind,
    .m_pfnRemoveImpactByKey = &IMP_fn_vRemoveImpactByKey,
    .m_pfnRemoveImpactByKeyAndKind = &IMP_fn_vRemoveImpactByKeyAndKind,
    .m_pfnCreateRenderer = &GDRV_fn_pstCreateRenderer,
    .m_pfnDestroyRenderer = &GDRV_fn_vDestroyRenderer,
    .m_pfnRelocateRenderer = &GDRV_fn_vRelocateRenderer,
    .m_pfnRenderView = &GDRV_fn_vRenderView,
    .m_pfnRenderPass = &GDRV_fn_vRenderPass,
    .m_pfnRenderFrame = &GDRV_fn_vRenderFrame,
    .m_pfnDrawScreenOverlays = &GDRV_fn_bDrawScreenOverlays,
    .m_pfnDrawElement = &GDRV_fn_vDrawElement,
    .m_pfnInitPostProcess = &GDRV_fn_vInitPostProcess,
    .m_pfnReleasePostShaders = &GDRV_fn_vReleasePostShaders,
    .m_pfnReleasePostRenderTargets = &GDRV_fn_vReleasePostRenderTargets,
    .m_pfnCreatePostRenderTargets = &GDRV_fn_vPostAfterReset,
    .m_pfnObjectVisualCopy = &SAF_fn_pstGetObjectVisualCopy,
};

constexpr GDRV_st_SlotServices ENG_k_GDRV_st_SlotServices = {
    .m_pfnReleaseSlotObject = &GDRV_fn_vReleaseSlotObject,
};

constexpr GRO_st_StaticGroupServices ENG_k_GRO_st_StaticGroupServices = {
    .m_pfnCurrentConfiguration = &PHY_fn_poGetCurrentConfiguration,
};

constexpr LIG_st_Services ENG_k_LIG_st_Services = {
    .m_pfnRemoveVisualLight = &GFX_fn_vRemoveVisualLight,
    .m_pfnReleaseGameObject = &OBJ_fn_vReleaseGameObject,
    .m_pfnReserve = &SAF_fn_pvReserve,
    .m_pfnHandleAddress = &SAF_fn_pvHandleAddress,
    .m_pfnLightCopy = &SAF_fn_pstGetLightCopy,
    .m_pfnThreadReadsSafeData = &GFX_fn_bIsStoringSafeData,
};

constexpr SHD_st_Services ENG_k_SHD_st_Services = {
    .m_pfnStopRequested = &ENG_fn_bStopRequested,
};

constexpr SND_st_Services ENG_k_SND_st_Services = {
    .m_pfnGetMainWindow = &ENG_fn_hGetApplicationWindow,
    .m_pfnReleaseObject = &OBJ_fn_vReleaseGameObject,
    .m_pfnGetObjectVelocity = &PHY_fn_vApplyToCurrentBodies,
    .m_pfnGetBody = &PHY_fn_pGetBody,
    .m_pfnGetCurrentBodies = &PHY_fn_ulGetCurrentBodies,
    .m_pfnGetPrimitive = &COL_fn_bGetPrimitiveGeometry,
    .m_pfnGetShapeOutline = &NAV_fn_ulGetNavshapeOutline,
    .m_pfnSetVideoSoundVolume = &VID_fn_vSetSoundVolume,
    .m_pfnChangeIdentityFlags = &OBJ_fn_vChangeIdentityFlags,
};

// The AI engine record takes its native table from the library's list.
constexpr AI_st_NativeServices ENG_k_AI_st_NativeServices = {
    .m_pfnNativeList = &AI_fn_pNativeLibrary,
    .m_pfnCommandLine = &ENG_fn_szGetCommandLineCopy,
    .m_pfnBootInfo = &ENG_fn_pulBootInfoWords,
    .m_pfnQuitApplication = &ENG_fn_lRequestQuit,
    .m_pfnRequestFrameMode = &THR_fn_vRequestFrameMode,
};

// The heap's compaction reaches every module's relocation step through the
// program's own.
constexpr MEM_st_Services ENG_k_MEM_st_Services = {
    .m_pfnMoved = &ENG_fn_vMovedNotification,
    .m_pfnRelocateAll = &ENG_fn_vRelocateAll,
    .m_pfnRelink = &ENG_fn_vRelinkAIDLL,
};

// The particle systems' bounces cast the physics scene's closest ray.
constexpr PAR_st_Services ENG_k_PAR_st_Services = {
    .m_pfnRaycastClosest = &PHY_fn_bRaycastImpact,
    .m_pfnCurrentWorld = &WOR_fn_poGetCurrentWorld,
    .m_pfnUpdateViewProjections = &WOR_fn_vUpdateViewProjections,
    .m_pfnIsBoxInAnyView = &WOR_fn_bIsInAnyViewFrustum,
    .m_pfnViewerDistance = &WOR_fn_bGetFirstCameraDistance,
    .m_pfnObjectPosition = &OBJ_fn_pGetPositionSafe,
    .m_pfnStepDustParticles = &OBJ_fn_vStepDustParticles,
};

// The impact marks' area adder finds its object through the world's box query.
constexpr IMP_st_Services ENG_k_IMP_st_Services = {
    .m_pfnQueryObjectsInBox = &WOR_fn_vFindBucketOverlap,
};

// The menu context's calls above the AI runtime: the world's table walk and
// flags, object liveness and sequence events, the animation and sound tests.
constexpr AI_st_MenuServices ENG_k_AI_st_MenuServices = {
    .m_pfnForEachObjectInTable = &WOR_fn_vForEachObjectInTable,
    .m_pfnIsWorldHeld = &WOR_fn_bIsCurrentWorldHeld,
    .m_pfnObjectDeletionPending = &WOR_fn_pucObjectDeletionPending,
    .m_pfnIsObjectAlive = &OBJ_fn_bIsLiveObject,
    .m_pfnSequenceEventCount = &OBJ_fn_lSequenceEventCount,
    .m_pfnSequenceEvent = &OBJ_fn_bGetSequenceEvent,
    .m_pfnReleaseSequenceEvents = &OBJ_fn_vReleaseSequenceEvents,
    .m_pfnIsAnimationIdle = &ACT_fn_bIsObjectAnimationIdle,
    .m_pfnAnimationValue = &ACT_fn_fGetAnimationWatchValue,
    .m_pfnSoundNotices = &SND_fn_pucGetSoundNotices,
    .m_pfnPlaySoundEventAtom = &SEQ_fn_lPlaySoundEventAtom,
};

constexpr SND_st_EventServices ENG_k_SND_st_EventServices = {
    .m_pfnOcclusionLevel = &SND_fn_bGetOcclusionMaterialLevel,
    .m_pfnFixedStepClock = &TIM_fn_bFixedClockMs,
};

// The tables the program provides: (table, its field list, its global, its
// default table).
#define ENG_TABLES(TABLE)                                                                                             \
    TABLE(OBJ_st_WorldServices, OBJ_WORLD_SERVICES, OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices)              \
    TABLE(WOR_st_ModuleServices, WOR_MODULE_SERVICES, WOR_g_stModuleServices, WOR_k_stDefaultModuleServices)          \
    TABLE(NAV_st_WorldServices, NAV_WORLD_SERVICES, NAV_g_stWorldServices, NAV_k_stDefaultWorldServices)              \
    TABLE(COL_st_SweepServices, COL_SWEEP_SERVICES, COL_g_stSweepServices, COL_k_stDefaultSweepServices)              \
    TABLE(COL_st_NavshapeServices, COL_NAVSHAPE_SERVICES, COL_g_stNavshapeServices, COL_k_stDefaultNavshapeServices)  \
    TABLE(AI_st_ObjectServices, AI_OBJECT_SERVICES, AI_g_stObjectServices, AI_k_stDefaultObjectServices)              \
    TABLE(INP_st_ApplicationServices, INP_APPLICATION_SERVICES, INP_g_stApplicationServices, INP_k_stDefaultApplicationServices) \
    TABLE(ACT_st_Services, ACT_SERVICES, ACT_g_stServices, ACT_k_stDefaultServices)                                   \
    TABLE(SEQ_st_Services, SEQ_SERVICES, SEQ_g_stServices, SEQ_k_stDefaultServices)                                   \
    TABLE(PHY_st_WorldServices, PHY_WORLD_SERVICES, PHY_g_stWorldServices, PHY_k_stDefaultWorldServices)              \
    TABLE(VRL_st_MeshServices, VRL_MESH_SERVICES, VRL_g_stMeshServices, VRL_k_stDefaultMeshServices)                  \
    TABLE(GFX_st_Services, GFX_SERVICES, GFX_g_stServices, GFX_k_stDefaultServices)                                   \
    TABLE(LIG_st_Services, LIG_SERVICES, LIG_g_stServices, LIG_k_stDefaultServices)                                   \
    TABLE(SHD_st_Services, SHD_SERVICES, SHD_g_stServices, SHD_k_stDefaultServices)                                   \
    TABLE(GDRV_st_SlotServices, GDRV_SLOT_SERVICES, GDRV_g_stSlotServices, GDRV_k_stDefaultSlotServices)              \
    TABLE(GRO_st_StaticGroupServices, GRO_STATIC_GROUP_SERVICES, GRO_g_stStaticGroupServices, GRO_k_stDefaultStaticGroupServices) \
    TABLE(SND_st_Services, SND_SERVICES, SND_g_stServices, SND_k_stDefaultServices)                                   \
    TABLE(SND_st_EventServices, SND_EVENT_SERVICES, SND_g_stEventServices, SND_k_stDefaultEventServices)              \
    TABLE(MEM_st_Services, MEM_SERVICES, MEM_g_stServices, MEM_k_stDefaultServices)                                   \
    TABLE(AI_st_NativeServices, AI_NATIVE_SERVICES, AI_g_stNativeServices, AI_k_stDefaultNativeServices)              \
    TABLE(AI_st_MenuServices, AI_MENU_SERVICES, AI_g_stMenuServices, AI_k_stDefaultMenuServices)                      \
    TABLE(PAR_st_Services, PAR_SERVICES, PAR_g_stServices, PAR_k_stDefaultServices)                                   \
    TABLE(IMP_st_Services, IMP_SERVICES, IMP_g_stServices, IMP_k_stDefaultServices)

// A field left null in its initialiser stops the build, naming it; each
// table's fields by name and offset, for the start-up check.
ENG_TABLES(ENG_REQUIRE_PROVIDERS)
ENG_TABLES(ENG_FIELDS)
ENG_FIELDS(SND_st_CoreServices, SND_CORE_SERVICES, SND_g_stCoreServices, SND_k_stDefaultCoreServices)

}  // namespace

ENG_st_ServiceTable ENG_g_astServiceTables[] = {
    ENG_TABLES(ENG_TABLE_ROW)
    {"SND_st_CoreServices", &SND_g_stCoreServices, &SND_k_stDefaultCoreServices, uint32_t(sizeof(SND_st_CoreServices)),
     &ENG_fn_vFillSoundCoreServices, ENG_a_SND_st_CoreServices, uint32_t(std::size(ENG_a_SND_st_CoreServices))},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0},
};

#undef ENG_TABLES

namespace {

void* ENG_fn_pvFieldOf(const void* pvTable, const ENG_st_ServiceTable* pstTable, uint32_t ulField) {
    void* pv = nullptr;
    std::memcpy(&pv, static_cast<const char*>(pvTable) + pstTable->m_pstFields[ulField].m_ulOffset, sizeof(pv));
    return pv;
}

}  // namespace

void* ENG_fn_pvServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField) {
    return ENG_fn_pvFieldOf(pstTable->m_pvTable, pstTable, ulField);
}

bool ENG_fn_bIsServiceFieldFilled(const ENG_st_ServiceTable* pstTable, uint32_t ulField) {
    void* pv = ENG_fn_pvServiceField(pstTable, ulField);
    return pv && pv != ENG_fn_pvFieldOf(pstTable->m_pvDefault, pstTable, ulField);
}

void ENG_fn_vClearServiceField(const ENG_st_ServiceTable* pstTable, uint32_t ulField) {
    const uint32_t ulOffset = pstTable->m_pstFields[ulField].m_ulOffset;
    std::memcpy(static_cast<char*>(pstTable->m_pvTable) + ulOffset,
                static_cast<const char*>(pstTable->m_pvDefault) + ulOffset, sizeof(void (*)()));
}

bool ENG_fn_bCheckServiceTables() {
    bool complete = true;
    for (const ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t)
        for (uint32_t i = 0; i < t->m_ulFieldCount; ++i) {
            if (ENG_fn_bIsServiceFieldFilled(t, i)) continue;
            DBG_fn_vError("Service table %s: entry %s is missing\n", t->m_szTable, t->m_pstFields[i].m_szName);
            complete = false;
        }
    return complete;
}

bool ENG_fn_bFillServiceTables() {
    for (const ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t) t->m_pfnFill();
    return ENG_fn_bCheckServiceTables();
}

void ENG_fn_vClearServiceTables() {
    for (const ENG_st_ServiceTable* t = ENG_g_astServiceTables; t->m_szTable; ++t)
        std::memcpy(t->m_pvTable, t->m_pvDefault, t->m_ulSize);
}
