#include "engine/exe/ENG_Services.h"

#include "ai/runtime/AI_Objects.h"
#include "engine/animation/ACT_Services.h"
#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/SNDvesk/SND_AIFunctions.h"
#include "engine/SNDvesk/SND_Callbacks.h"
#include "engine/SNDvesk/SND_Interface.h"
#include "engine/SNDvesk/SND_Mix.h"
#include "engine/SNDvesk/SND_Resources.h"
#include "engine/SNDvesk/SND_Play.h"
#include "engine/SNDvesk/SND_Tasks.h"
#include "engine/SNDvesk/SND_Volumetric.h"
#include "engine/GraphicDRiVer/GDRV/VID_Manager.h"
#include "engine/physics/PHY_SoundBodies.h"
#include "engine/exe/ENG_Window.h"
#include "engine/GraphicDRiVer/GFX/GFX_PostProcessBlock.h"
#include "engine/GraphicDRiVer/GFX/GFX_Services.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/GraphicDRiVer/GFX/GFX_VisualSource.h"
#include "engine/input/INP_Services.h"
#include "engine/navigation/NAV_Services.h"
#include "engine/objects/OBJ_AnimVisibility.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_PhysicsSkeleton.h"
#include "engine/objects/OBJ_Services.h"
#include "engine/objects/OBJ_Transform.h"
#include "engine/physics/PHY_Scene.h"
#include "engine/objects/OBJ_Sequence.h"
#include "engine/sequences/SEQ_Manager.h"
#include "engine/sequences/SEQ_Sequence.h"
#include "engine/sequences/SEQ_Services.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_Include.h"
#include "engine/world/WOR_Tables.h"
#include "engine/world/WOR_World.h"
#include "engine/world/WOR_WorldManager.h"
#include "engine/world/WOR_WorldDynamics.h"
#include "sound/core/SNDcoreservices.h"
#include "sound/dsp/SNDeffect.h"
#include "sound/dsp/SNDprojecttables.h"
#include "sound/events/SND_Engine.h"
#include "sound/renderer/SNDdsbufferex.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/system/SNDocclusion.h"
#include "sound/voices/SNDvoicemanager.h"

// One entry: the table's global, its field and the function the program puts there.
#define ENG_SERVICE(table, global, field, function)                 \
    {#table, #field, [] { global.field = function; },               \
     [] { global.field = nullptr; }, [] { return global.field != nullptr; }}

namespace {

// The sound engine's layers hand their entries of the core's table over in
// one go; each entry is then checked (and cleared) by name like any other.
void ENG_fn_vFillSoundCoreServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    SND_fn_vFillVoiceServices(&t);
    SND_fn_vFillEffectServices(&t);
    SND_fn_vFillProjectTableServices(&t);
    t.m_pfnGetDSObject = SND_fn_pvGetDSObjectService;
    t.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
    t.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
    t.m_pfnStartRenderer = SND_fn_lStartRendererService;
    t.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    SND_g_stCoreServices = t;
}

// Sequence atoms pass the mix's two bytes unsigned; the interface takes its
// fade curves as signed bytes.
void engSeqActivateSoundMix(SND_tdstSoundMix* poMix, uint8_t ucCurve, float fFade, float fHold, uint8_t ucReleaseCurve,
                            float fReleaseFade) {
    SND_fn_vActivateSoundMix(poMix, int8_t(ucCurve), fFade, fHold, int8_t(ucReleaseCurve), fReleaseFade);
}

void engSeqStartPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstParams,
                                    uint32_t ulFirstKey, uint32_t ulSecondKey, float fFadeIn) {
    GFX_fn_vAddPostProcessInstance(pstBlock, pstParams, ulFirstKey, ulSecondKey);
    GFX_fn_vStartPostProcessTransition(pstBlock, pstParams, fFadeIn);
}

// The animation players' sequence queues: the manager's own queue stands
// for a null one.
SEQ_st_PendingQueue* ENG_fn_pstAnimQueueOf(SEQ_st_PendingQueue* pstQueue) {
    return pstQueue ? pstQueue : &SEQ_g_poSequenceManager->m_stQueue;
}
SEQ_st_PendingQueue* ENG_fn_pstNewAnimQueue() {
    auto* queue = static_cast<SEQ_st_PendingQueue*>(MEM_fn_pvAlloc(sizeof(SEQ_st_PendingQueue)));
    SEQ_fn_vInitQueue(queue, 1, 0);
    return queue;
}
void ENG_fn_vDeleteAnimQueue(SEQ_st_PendingQueue* pstQueue) {
    SEQ_fn_vFreeQueue(pstQueue);
    MEM_fn_vFree(pstQueue);
}
uint32_t ENG_fn_ulAnimQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, void* pvObject) {
    return SEQ_fn_lQueuePlay(ENG_fn_pstAnimQueueOf(pstQueue), pstSequence, static_cast<OBJ_cl_GameObject*>(pvObject));
}
void ENG_fn_vAnimQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle) {
    SEQ_fn_vQueueStop(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle);
}
void ENG_fn_vAnimQueueSetTime(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime, bool bPlaying) {
    if (bPlaying) SEQ_fn_vQueueSetTimePlaying(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle, fTime);
    else SEQ_fn_vQueueSetTimeSkipping(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle, fTime);
}

}  // namespace

// An entry of the sound core's table.
#define ENG_SOUND_SERVICE(field)                                                          \
    {"SND_st_CoreServices", #field, &ENG_fn_vFillSoundCoreServices,                       \
     [] { SND_g_stCoreServices.field = nullptr; }, [] { return SND_g_stCoreServices.field != nullptr; }}

ENG_st_ServiceEntry ENG_g_astServiceEntries[] = {
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnObjectLoadMask, &WOR_fn_ulGetObjectLoadMask),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnWorldMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddLightObject, &WOR_fn_vAddLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveLightObject, &WOR_fn_vRemoveLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnIsWorldLoaded, &WOR_fn_bIsWorldLoaded),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddGameObject, &WOR_fn_vAddGameObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveGameObject, &WOR_fn_vRemoveGameObject),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeStatusFlags, &OBJ_fn_vChangeStatusFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeObjectTableState,
                &WOR_fn_vChangeObjectTableState),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnSetAutoDistanceClasses,
                &OBJ_fn_vSetAutoDistanceClasses),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnGetObjectBox, &WOR_fn_pGetObjectBox),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnIsLiveObject, &OBJ_fn_bIsLiveObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnWorldObject, &WOR_fn_poGetWorldObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnForEachObjectInTable,
                &WOR_fn_vForEachObjectInTable),
    ENG_SERVICE(INP_st_ApplicationServices, INP_g_stApplicationServices, m_pfnApplicationWindow,
                &ENG_fn_hGetApplicationWindow),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnReleaseSequence, &SEQ_fn_vReleaseSequence),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnWorldContentMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnBeginPlayerQueue, &SEQ_fn_vBeginWorkerQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnEndPlayerQueue, &SEQ_fn_vEndWorkerQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnPassesAnimationVisibility, &OBJ_fn_bPassesAnimationVisibility),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnNewSequenceQueue, &ENG_fn_pstNewAnimQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnDeleteSequenceQueue, &ENG_fn_vDeleteAnimQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnRelocateSequenceQueue, &SEQ_fn_vRelocateQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueuePlaySequence, &ENG_fn_ulAnimQueuePlay),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueueStopSequence, &ENG_fn_vAnimQueueStop),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueueSetSequenceTime, &ENG_fn_vAnimQueueSetTime),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseObject, &OBJ_fn_vReleaseSequenceObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetMessageObject, &OBJ_fn_vResetSequenceMessageObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPostMessage, &OBJ_fn_vPostSequenceMessage),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnRaiseFlag, &OBJ_fn_vRaiseSequenceFlag),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetComponent, &OBJ_fn_vResetSequenceFlags),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseSoundBank, &SND_fn_vReleaseSoundBank),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseSoundMix, &SND_fn_vReleaseSoundMix),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnActivateSoundMix, &engSeqActivateSoundMix),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnStartPostProcessInstance, &engSeqStartPostProcessInstance),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnStopPostProcessInstance, &GFX_fn_vStopPostProcessInstance),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleasePostProcessParams, &GFX_fn_vReleasePostProcessParams),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnWorldMaterials, &WOR_fn_uwGetPhysicsMaterials),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnParameterRecord, &WOR_fn_pGetParameterRecord),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnGetSkeleton, &OBJ_fn_bGetPhysicsSkeleton),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnNodeTransform, &GFX_fn_vGetNodeTransform),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnVisualMatrix, &GFX_fn_bGetVisualMatrix),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnVisualModel, &GFX_fn_pstGetVisualSourceModel),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnSetVisualModel, &GFX_fn_vSetVisualModel),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnSetVisualTransform, &GFX_fn_pvSetVisualTransform),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnDissolveStaticGroup, &GRO_fn_vDissolveStaticGroup),
    ENG_SERVICE(SND_st_ShellServices, SND_g_stShellServices, m_pfnGetMainWindow, &ENG_fn_hGetApplicationWindow),
    ENG_SERVICE(SND_st_ShellServices, SND_g_stShellServices, m_pfnReleaseObject, &OBJ_fn_vReleaseGameObject),
    ENG_SERVICE(SND_st_CallbackServices, SND_g_stCallbackServices, m_pfnGetObjectVelocity,
                &PHY_fn_vApplyToCurrentBodies),
    ENG_SERVICE(SND_st_PlayServices, SND_g_stPlayServices, m_pfnGetBody, &PHY_fn_pGetBody),
    ENG_SERVICE(SND_st_PlayServices, SND_g_stPlayServices, m_pfnGetCurrentBodies, &PHY_fn_ulGetCurrentBodies),
    ENG_SERVICE(SND_st_VolumetricServices, SND_g_stVolumetricServices, m_pfnGetPrimitive,
                &COL_fn_bGetPrimitiveGeometry),
    ENG_SERVICE(SND_st_TaskServices, SND_g_stTaskServices, m_pfnSetVideoSoundVolume, &VID_fn_vSetSoundVolume),
    ENG_SERVICE(SND_st_AIServices, SND_g_stAIServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    {"SND_st_EventServices", "m_pfnOcclusionLevel", [] { SND_fn_vFillOcclusionServices(&SND_g_stEventServices); },
     [] { SND_g_stEventServices.m_pfnOcclusionLevel = nullptr; },
     [] { return SND_g_stEventServices.m_pfnOcclusionLevel != nullptr; }},
    // The resource voice-data queries, the stop of a resource's voices and the
    // release of sound data have no provider in the sound layers yet; the core
    // says what it does without them, so they are not required here.
    ENG_SOUND_SERVICE(m_pfnStopEventsUsingAtomicObject),
    ENG_SOUND_SERVICE(m_pfnLoadResBinarySnd),
    ENG_SOUND_SERVICE(m_pfnUnloadResourceBlock),
    ENG_SOUND_SERVICE(m_pfnSetProjectListA),
    ENG_SOUND_SERVICE(m_pfnSetProjectListB),
    ENG_SOUND_SERVICE(m_pfnSetProjectListC),
    ENG_SOUND_SERVICE(m_pfnSetSoundTextureList),
    ENG_SOUND_SERVICE(m_pfnGetSoundTextureList),
    ENG_SOUND_SERVICE(m_pfnResolveSoundTextureHandles),
    ENG_SOUND_SERVICE(m_pfnClearCurrentProjectPointer),
    ENG_SOUND_SERVICE(m_pfnSetDefaultSoundRollOff),
    ENG_SOUND_SERVICE(m_pfnInitVoiceManager),
    ENG_SOUND_SERVICE(m_pfnIsVoiceManagerReady),
    ENG_SOUND_SERVICE(m_pfnShutdownVoiceManager),
    ENG_SOUND_SERVICE(m_pfnIsBuffer3D),
    ENG_SOUND_SERVICE(m_pfnGetVersion),
    ENG_SOUND_SERVICE(m_pfnCreateVoiceManager),
    ENG_SOUND_SERVICE(m_pfnDestroyVoiceManager),
    ENG_SOUND_SERVICE(m_pfnSetPositionCallback),
    ENG_SOUND_SERVICE(m_pfnIsEAXAvailable),
    ENG_SOUND_SERVICE(m_pfnSetEAXActive),
    ENG_SOUND_SERVICE(m_pfnPrepareRendererGlobals),
    ENG_SOUND_SERVICE(m_pfnStartRenderer),
    ENG_SOUND_SERVICE(m_pfnGetDSObject),
    ENG_SOUND_SERVICE(m_pfnEnable3DAlgorithm),
    ENG_SOUND_SERVICE(m_pfnSet3DAlgorithm),
    ENG_SOUND_SERVICE(m_pfnRegisterEffect),
    ENG_SOUND_SERVICE(m_pfnUnregisterEffect),
    ENG_SOUND_SERVICE(m_pfnCreateEffectChain),
    ENG_SOUND_SERVICE(m_pfnDestroyEffectChain),
    ENG_SOUND_SERVICE(m_pfnFindRequestFade),
    ENG_SOUND_SERVICE(m_pfnGetRequestVolume),
    ENG_SOUND_SERVICE(m_pfnSetRequestVolume),
    ENG_SOUND_SERVICE(m_pfnPauseVoice),
    ENG_SOUND_SERVICE(m_pfnResumeVoice),
    ENG_SOUND_SERVICE(m_pfnPlayVoice),
    ENG_SOUND_SERVICE(m_pfnStopVoice),
    ENG_SOUND_SERVICE(m_pfnGetVoicePosition),
    ENG_SOUND_SERVICE(m_pfnStopVoiceAtEnd),
    ENG_SOUND_SERVICE(m_pfnSetVoiceExitTime),
    ENG_SOUND_SERVICE(m_pfnGetVoiceResourceInfo),
    ENG_SOUND_SERVICE(m_pfnIsSoundObjectTypeKnown),
    ENG_SOUND_SERVICE(m_pfnGetResourceUseState),
    ENG_SOUND_SERVICE(m_pfnStopAllVoices),
    ENG_SOUND_SERVICE(m_pfnUpdatePendingEntries),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef ENG_SERVICE
#undef ENG_SOUND_SERVICE

bool ENG_fn_bCheckServiceTables() {
    bool complete = true;
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) {
        if (e->m_pfnIsFilled()) continue;
        DBG_fn_vError("Service table %s: entry %s is missing\n", e->m_szTable, e->m_szEntry);
        complete = false;
    }
    return complete;
}

bool ENG_fn_bFillServiceTables() {
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) e->m_pfnFill();
    return ENG_fn_bCheckServiceTables();
}

void ENG_fn_vClearServiceTables() {
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) e->m_pfnClear();
}
