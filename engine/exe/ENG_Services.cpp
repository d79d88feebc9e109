/*
 * Connects the engine's modules through tables of function pointers, so that one module can call
 * another by way of a table. A single list holds a row for each known entry, with small functions
 * that set, clear and test it and with the address and size of its table. Filling walks the list
 * and then checks whole tables pointer by pointer; clearing zeroes them. The adapters ahead of the
 * list reorder, convert or add arguments where a provider's signature differs from the field's.
 * After a clear the pointers are null, so no call may go through a table until the next fill.
 */
#include "engine/exe/ENG_Services.h"

#include <cstddef>
#include <cstring>

#include "ai/runtime/AI_Objects.h"
#include "engine/animation/ACT_Services.h"
#include "engine/animation/joints/ACT_Procedural.h"
#include "engine/animation/joints/JOC_Manager.h"
#include "engine/DBG/DBG.h"
#include "engine/ENG_Loop/THR_Scheduler.h"
#include "engine/MEMory/MEM.h"
#include "engine/SNDvesk/OBJ_SoundExclusive.h"
#include "engine/SNDvesk/SND_AIFunctions.h"
#include "engine/SNDvesk/SND_Callbacks.h"
#include "engine/SNDvesk/SND_Component.h"
#include "engine/SNDvesk/SND_EventRecords.h"
#include "engine/SNDvesk/SND_Interface.h"
#include "engine/SNDvesk/SND_Mix.h"
#include "engine/SNDvesk/SND_Resources.h"
#include "engine/SNDvesk/SND_Play.h"
#include "engine/SNDvesk/SND_Services.h"
#include "engine/SNDvesk/SND_Tasks.h"
#include "engine/SNDvesk/SND_Volumetric.h"
#include "engine/GraphicDRiVer/VID/VID_Manager.h"
#include "engine/physics/PHY_SoundBodies.h"
#include "engine/exe/ENG_Window.h"
#include "engine/GraphicDRiVer/GFX/GFX_PostProcessBlock.h"
#include "engine/GraphicDRiVer/GFX/GFX_SafeDataWord.h"
#include "engine/GraphicDRiVer/GFX/GFX_Services.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/GraphicDRiVer/LIG/LIG_LightSnapshot.h"
#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"
#include "engine/GraphicDRiVer/GFX/GFX_VisualSource.h"
#include "engine/input/INP_Services.h"
#include "engine/collision2d/COL_Shape2D.h"
#include "engine/collision2d/COL_SweepAndPrune.h"
#include "engine/navigation/NAV_CollisionSource.h"
#include "engine/navigation/NAV_Navshape.h"
#include "engine/navigation/NAV_Services.h"
#include "engine/objects/OBJ_AnimVisibility.h"
#include "engine/objects/OBJ_BroadPhase.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_PhysicsSkeleton.h"
#include "engine/objects/OBJ_Services.h"
#include "engine/objects/OBJ_Transform.h"
#include "engine/objects/SAF_FrameBuffer.h"
#include "engine/objects/record/OBJ_SoundComponent.h"
#include "engine/physics/PHY_Scene.h"
#include "engine/objects/OBJ_Sequence.h"
#include "engine/sequences/SEQ_Manager.h"
#include "engine/sequences/SEQ_Sequence.h"
#include "engine/sequences/SEQ_Services.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_Include.h"
#include "engine/world/WOR_Module.h"
#include "engine/world/WOR_Tables.h"
#include "engine/world/WOR_Viewports.h"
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
#define ENG_SERVICE(table, global, field, function)                                    \
    {#table, #field, [] { global.field = function; }, [] { global.field = nullptr; },  \
     [] { return global.field != nullptr; }, &global, sizeof(global), offsetof(table, field), false}
// An entry whose provider is not in the program yet: listed, so that the
// check knows its name, and left out of the check until it is filled.
#define ENG_PENDING_SERVICE(table, global, field)                                      \
    {#table, #field, [] {}, [] { global.field = nullptr; },                            \
     [] { return global.field != nullptr; }, &global, sizeof(global), offsetof(table, field), true}

namespace {

// The sound engine's layers hand their entries of the core's table over in
// one go; each entry is then checked (and cleared) by name like any other.
void ENG_fn_vFillSoundCoreServices() {
    // The table is built in a local whose pointers all start null and reaches the global in one
    // assignment. A field that no layer fills therefore ends up null, even if the global held a
    // pointer before, and the check then reports it. Each sound row of the list has this function
    // as its fill, so one pass over the list runs it once per row; the layer functions called here
    // must bear being repeated.
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    SND_fn_vFillVoiceServices(&t);
    SND_fn_vFillEffectServices(&t);
    SND_fn_vFillProjectTableServices(&t);
    // These four are set one by one after the layers have run, so they replace whatever a layer
    // may have put in the same fields.
    t.m_pfnGetDSObject = SND_fn_pvGetDSObjectService;
    t.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
    t.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
    t.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    SND_g_stCoreServices = t;
}

// Sequence atoms pass the mix's two bytes unsigned; the interface takes its
// fade curves as signed bytes.
void engSeqActivateSoundMix(SND_tdstSoundMix* poMix, uint8_t ucCurve, float fFade, float fHold, uint8_t ucReleaseCurve,
                            float fReleaseFade) {
    // The casts keep the bits and change the reading: 0 to 127 stay as they are, 200 becomes -56
    // and 255 becomes -1. Both curve bytes need the cast, the one for the start and the one for
    // the release.
    SND_fn_vActivateSoundMix(poMix, int8_t(ucCurve), fFade, fHold, int8_t(ucReleaseCurve), fReleaseFade);
}

// SoundEvent atoms and Sound tracks on the game sound interface. A bank
// event's parameter bytes are its record's default sound type (A) and
// default channel (B); the plays pass them where the sequence module's calls
// put them.
SND_tdstObjectSoundComponent* engSeqSoundComponent(OBJ_cl_GameObject* poObject) {
    // The presence test and the exclusive counters both go through this lookup, so they agree on
    // which component belongs to an object.
    return OBJ_fn_pGetSoundComponent(poObject);
}
bool engSeqHasSoundComponent(OBJ_cl_GameObject* poObject) { return engSeqSoundComponent(poObject) != nullptr; }
// An event with sound data: the bank is ready, the index lies in its events
// and its record holds an event id.
bool engSeqGetBankEvent(SND_tdstSoundBank* pstBank, uint32_t ulEvent, uint8_t* pucByteA, uint8_t* pucByteB) {
    // What comes back is the address of the id, not the id, so null has to be ruled out before the
    // value is compared with -1. Both cases return false with the two output bytes untouched; a
    // caller may read them only after true.
    const int32_t* plId = SND_fn_ulGetBankEventData(pstBank, ulEvent);
    if (!plId || *plId == -1) return false;
    // The record is read without a null test of its own. It relies on the id found just before,
    // which stands for a ready bank and an index within its events, so this line must stay behind
    // that test.
    const SND_tdstEventRecord* pstRecord = SND_fn_pGetBankEvent(pstBank, ulEvent);
    *pucByteA = pstRecord->ucDefaultSoundType;
    *pucByteB = pstRecord->ucDefaultChannel;
    return true;
}
// The sequence table's call has four arguments and the interface's has seven. The byte goes into
// the fifth place, behind a fixed 0, and the last two places are fixed as well. Both the
// second-to-last argument and the byte are numbers, so a swap between them would compile without
// an error.
int32_t engSeqPlaySoundEventAt(SND_tdstSoundBank* pstBank, OBJ_cl_GameObject* poObject, uint32_t ulEvent,
                               uint8_t ucByteA) {
    return SND_fn_lPlaySoundEventAt(pstBank, poObject, ulEvent, 0, ucByteA, 0, 0.0f);
}
// The two signatures differ in order: the table's call gives the event before the bank, the
// interface takes the bank before the event. The byte keeps its place behind them, and the flag
// and the last two arguments are fixed.
int32_t engSeqPlaySoundEventOnObject(OBJ_cl_GameObject* poObject, uint32_t ulEvent, SND_tdstSoundBank* pstBank,
                                     uint8_t ucByteA) {
    return SND_fn_lPlaySoundEventOnObject(poObject, pstBank, ulEvent, ucByteA, false, 0, 0.0f);
}
// The line slot is the component's bank slot, -1 (no bank) when the track
// plays from a bank of its own.
int32_t engSeqPlaySoundEvent(OBJ_cl_GameObject* poObject, int32_t lLineSlot, uint32_t ulEvent, uint8_t ucByteA) {
    // The cast keeps the bits of the slot: 0 and above pass unchanged, while -1 reaches the
    // interface as 4294967295. The signed type in the signature is what lets the track write "no
    // bank" as -1.
    return SND_fn_lPlaySoundEvent(poObject, uint32_t(lLineSlot), ulEvent, 0, ucByteA, 0, 0.0f);
}
// Here both parameter bytes are handed over by the caller, as engSeqGetBankEvent delivers them,
// and are not read from the record again. Without an id address the result is -1 and the interface
// is not asked for. Otherwise the address itself is passed on, so the play reads the id from the
// bank's own data.
int32_t engSeqPlayEventOnObject(OBJ_cl_GameObject* poObject, SND_tdstSoundBank* pstBank, uint32_t ulEvent,
                                uint8_t ucByteA, uint8_t ucByteB) {
    const int32_t* plId = SND_fn_ulGetBankEventData(pstBank, ulEvent);
    if (!plId) return -1;
    return SND_fn_lPlayEventOnObject(poObject, SND_fn_poGetInterface(), plId, ucByteA, ucByteB, 0, 0.0f);
}
// The interface is fetched at each stop and not kept, so the request goes to the one in force at
// that moment. The handle and the fade time pass through unchanged.
void engSeqStopEvent(int32_t lHandle, float fFade) {
    SND_fn_vStopPlayingRequest(SND_fn_poGetInterface(), lHandle, fFade, 0);
}
// The sign of lDelta picks the loop, and at most one of the two runs: 2 takes the counter twice,
// -3 gives it back three times, and 0 changes nothing and serves as a plain read. The component is
// looked up once, so all steps and the final read work on the same one. The result is the counter
// after the change.
uint32_t engSeqChangeExclusiveCount(OBJ_cl_GameObject* poObject, uint16_t uwId, int32_t lDelta) {
    SND_tdstObjectSoundComponent* pstComponent = engSeqSoundComponent(poObject);
    for (int32_t i = 0; i < lDelta; ++i) OBJ_fn_vTakeExclusiveCounter(uwId, pstComponent);
    for (int32_t i = 0; i > lDelta; --i) OBJ_fn_vGiveExclusiveCounter(uwId, pstComponent);
    return OBJ_fn_ulGetExclusiveCounter(uwId, pstComponent);
}

// The table's call has no argument, so the world is chosen at the moment of the call. With no
// current world there are no viewports to mark and the call does nothing.
void engMarkCurrentWorldViewportsChanged() {
    if (WOR_g_pstCurrentWorld) WOR_fn_vMarkViewportsChanged(WOR_g_pstCurrentWorld);
}

// Joins two steps into the single call that the sequence table offers. The instance is added
// first, because the transition names only the block and the parameters and needs the instance to
// be there. The two keys go to the first step alone and the fade-in time to the second alone.
void engSeqStartPostProcessInstance(GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstParams,
                                    uint32_t ulFirstKey, uint32_t ulSecondKey, float fFadeIn) {
    GFX_fn_vAddPostProcessInstance(pstBlock, pstParams, ulFirstKey, ulSecondKey);
    GFX_fn_vStartPostProcessTransition(pstBlock, pstParams, fFadeIn);
}

// The animation players' sequence queues: the manager's own queue stands
// for a null one.
SEQ_st_PendingQueue* ENG_fn_pstAnimQueueOf(SEQ_st_PendingQueue* pstQueue) {
    // The play, stop and set-time calls below all pass through here, which is why each of them
    // accepts a null queue. The manager is read only in the null case, so a null queue requires
    // that SEQ_g_poSequenceManager exists, while a player with a queue of its own does not depend
    // on it.
    return pstQueue ? pstQueue : &SEQ_g_poSequenceManager->m_stQueue;
}
SEQ_st_PendingQueue* ENG_fn_pstNewAnimQueue() {
    // The heap gives raw memory and no constructor runs, so SEQ_fn_vInitQueue has to set the queue
    // up before anyone sees it. The queue then belongs to the caller, who gives it back through
    // ENG_fn_vDeleteAnimQueue.
    auto* queue = static_cast<SEQ_st_PendingQueue*>(MEM_fn_pvAlloc(sizeof(SEQ_st_PendingQueue)));
    SEQ_fn_vInitQueue(queue, 1, 0);
    return queue;
}
// The order matters: what the queue holds is released while its fields can still be read, and the
// queue's own memory goes last. Unlike the calls that play and stop, this one does not exchange a
// null pointer for the manager's queue, so a null cannot lead to the shared queue being freed.
void ENG_fn_vDeleteAnimQueue(SEQ_st_PendingQueue* pstQueue) {
    SEQ_fn_vFreeQueue(pstQueue);
    MEM_fn_vFree(pstQueue);
}
// The object comes as void* because that is the form of the animation table's field. The cast
// checks nothing, so the address must really be that of an OBJ_cl_GameObject. The returned handle
// belongs to the queue that was used: stopping or setting the time later needs the same queue
// argument, null included.
uint32_t ENG_fn_ulAnimQueuePlay(SEQ_st_PendingQueue* pstQueue, SEQ_st_Sequence* pstSequence, void* pvObject) {
    return SEQ_fn_lQueuePlay(ENG_fn_pstAnimQueueOf(pstQueue), pstSequence, static_cast<OBJ_cl_GameObject*>(pvObject));
}
// The queue is resolved the same way as at the play, so a sequence started with a null queue is
// found again with a null queue.
void ENG_fn_vAnimQueueStop(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle) {
    SEQ_fn_vQueueStop(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle);
}
// One call of the animation table covers two of the queue: bPlaying true moves the sequence to
// fTime by playing, false moves it there by skipping. The handle and the time are the same for
// both, and exactly one of the two runs.
void ENG_fn_vAnimQueueSetTime(SEQ_st_PendingQueue* pstQueue, uint32_t ulHandle, float fTime, bool bPlaying) {
    if (bPlaying) SEQ_fn_vQueueSetTimePlaying(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle, fTime);
    else SEQ_fn_vQueueSetTimeSkipping(ENG_fn_pstAnimQueueOf(pstQueue), ulHandle, fTime);
}

}  // namespace

// An entry of the sound core's table.
#define ENG_SOUND_SERVICE(field)                                                             \
    {"SND_st_CoreServices", #field, &ENG_fn_vFillSoundCoreServices,                          \
     [] { SND_g_stCoreServices.field = nullptr; }, [] { return SND_g_stCoreServices.field != nullptr; }, \
     &SND_g_stCoreServices, sizeof(SND_g_stCoreServices), offsetof(SND_st_CoreServices, field), false}

// The single list behind filling and checking. Each row carries its table's address and size, and
// the walks end at the row whose table name is null, so that row must stay last. Rows of one table
// need not stand together, since tables are told apart by address. The fill is an ordinary
// assignment, so a function whose type does not fit its field fails to compile. The sound rows
// replace their whole table at each fill: a single assignment to that table placed before them
// would be lost.
ENG_st_ServiceEntry ENG_g_astServiceEntries[] = {
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnObjectLoadMask, &WOR_fn_ulGetObjectLoadMask),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnWorldMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddLightObject, &WOR_fn_vAddLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveLightObject, &WOR_fn_vRemoveLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnIsWorldLoaded, &WOR_fn_bIsWorldLoaded),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddGameObject, &WOR_fn_vAddGameObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveGameObject, &WOR_fn_vRemoveGameObject),
    ENG_SERVICE(WOR_st_ModuleServices, WOR_g_stModuleServices, m_pfnOpenScheduler, &THR_fn_vOpenSchedulerModule),
    ENG_SERVICE(WOR_st_ModuleServices, WOR_g_stModuleServices, m_pfnCloseScheduler, &THR_fn_vCloseSchedulerModule),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeStatusFlags, &OBJ_fn_vChangeStatusFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeObjectTableState,
                &WOR_fn_vChangeObjectTableState),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnSetAutoDistanceClasses,
                &OBJ_fn_vSetAutoDistanceClasses),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnGetObjectBox, &WOR_fn_pGetObjectBox),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnAddOverlapLink, &OBJ_fn_vAddOverlapLink),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnRemoveOverlapLink, &OBJ_fn_vRemoveOverlapLink),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnClearOverlapLinks, &OBJ_fn_vClearOverlapLinks),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnReleaseGameObject, &OBJ_fn_vReleaseGameObject),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnObjectBySlot, &OBJ_fn_poGetObjectBySlot),
    ENG_SERVICE(COL_st_SweepServices, COL_g_stSweepServices, m_pfnSlotOfObject, &OBJ_fn_lGetSlotOfObject),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnStatus, &NAV_fn_uwCollisionStatus),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnMemberCount, &NAV_fn_ulCollisionMemberCount),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnMember, &NAV_fn_pstCollisionMember),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnNodeCount, &NAV_fn_ulCollisionNodeCount),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnNodeTypeFlags, &NAV_fn_uwCollisionNodeFlags),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnNodePosition, &NAV_fn_stCollisionNodePosition),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnNodeNeighbour, &NAV_fn_pvCollisionNodeNeighbour),
    ENG_SERVICE(COL_st_NavshapeServices, COL_g_stNavshapeServices, m_pfnNeighbourOtherElement,
                &NAV_fn_pstCollisionNeighbourOther),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnIsLiveObject, &OBJ_fn_bIsLiveObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnWorldObject, &WOR_fn_poGetWorldObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnForEachObjectInTable,
                &WOR_fn_vForEachObjectInTable),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnReleaseSequence, &SEQ_fn_vReleaseSequence),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnSoundInterfaceReady, &SND_fn_bInterfaceReady),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnObjectSoundRequest, &SND_fn_lGetObjectSoundRequest),
    ENG_SERVICE(INP_st_ApplicationServices, INP_g_stApplicationServices, m_pfnApplicationWindow,
                &ENG_fn_hGetApplicationWindow),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnReleaseSequence, &SEQ_fn_vReleaseSequence),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnWorldContentMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnBeginPlayerQueue, &SEQ_fn_vBeginWorkerQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnEndPlayerQueue, &SEQ_fn_vEndWorkerQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnPassesAnimationVisibility, &OBJ_fn_bPassesAnimationVisibility),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnIsInUpdateRange, &OBJ_fn_bIsWithinUpdateRange),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnIsInView, &OBJ_fn_bIsInAnyView),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnScreenSize, &OBJ_fn_bGetScreenSize),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnNewSequenceQueue, &ENG_fn_pstNewAnimQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnDeleteSequenceQueue, &ENG_fn_vDeleteAnimQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnRelocateSequenceQueue, &SEQ_fn_vRelocateQueue),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueuePlaySequence, &ENG_fn_ulAnimQueuePlay),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueueStopSequence, &ENG_fn_vAnimQueueStop),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnQueueSetSequenceTime, &ENG_fn_vAnimQueueSetTime),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnDeleteControllerSet, &JOC_fn_vDeleteComponentSet),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnNewProceduralRecord, &ACT_fn_pCreateProceduralRecord),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnProceduralStep, &ACT_fn_vProceduralStep),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnReleaseProceduralRecord, &ACT_fn_vReleaseProceduralRecord),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnRelocateProceduralRecord, &ACT_fn_vRelocateProceduralRecord),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseObject, &OBJ_fn_vReleaseSequenceObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetMessageObject, &OBJ_fn_vResetSequenceMessageObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPostMessage, &OBJ_fn_vPostSequenceMessage),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnRaiseFlag, &OBJ_fn_vRaiseSequenceFlag),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetComponent, &OBJ_fn_vResetSequenceFlags),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseSoundBank, &SND_fn_vReleaseSoundBank),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseSoundMix, &SND_fn_vReleaseSoundMix),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnActivateSoundMix, &engSeqActivateSoundMix),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnIsExclusiveEnabled, &SND_fn_bIsExclusiveEnabled),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnHasSoundComponent, &engSeqHasSoundComponent),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnGetComponentBank, &SND_fn_pGetObjectBank),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnGetBankEvent, &engSeqGetBankEvent),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPlaySoundEventAt, &engSeqPlaySoundEventAt),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPlaySoundEventOnObject, &engSeqPlaySoundEventOnObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPlaySoundEvent, &engSeqPlaySoundEvent),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPlayEventOnObject, &engSeqPlayEventOnObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnStopEvent, &engSeqStopEvent),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnChangeExclusiveCount, &engSeqChangeExclusiveCount),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnGetActivePostProcessBlock, &WOR_fn_pstGetActivePostProcessBlock),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnStartPostProcessInstance, &engSeqStartPostProcessInstance),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnStopPostProcessInstance, &GFX_fn_vStopPostProcessInstance),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleasePostProcessParams, &GFX_fn_vReleasePostProcessParams),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnFixUpSoundBank, &SND_fn_vFixUpSoundBank),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnFixUpSoundMix, &SND_fn_vFixUpSoundMix),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnRelocatePostProcessParamsRef, &GFX_fn_vRelocatePostProcessParamsRef),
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
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnCurrentRevudOdoruvaGrid, &WOR_fn_pstGetCurrentRevudOdoruvaGrid),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnMarkViewportsChanged, &engMarkCurrentWorldViewportsChanged),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnRemoveImpactChain, &IMP_fn_vRemoveImpactChain),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnRemoveImpactsOfKind, &IMP_fn_vRemoveImpactsOfKind),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnRemoveImpactByKey, &IMP_fn_vRemoveImpactByKey),
    ENG_SERVICE(GFX_st_Services, GFX_g_stServices, m_pfnRemoveImpactByKeyAndKind, &IMP_fn_vRemoveImpactByKeyAndKind),
    ENG_SERVICE(LIG_st_SafeDataServices, LIG_g_stSafeDataServices, m_pfnReserve, &SAF_fn_pvReserve),
    ENG_SERVICE(LIG_st_SafeDataServices, LIG_g_stSafeDataServices, m_pfnHandleAddress, &SAF_fn_pvHandleAddress),
    ENG_SERVICE(LIG_st_SafeDataServices, LIG_g_stSafeDataServices, m_pfnLightCopy, &SAF_fn_pstGetLightCopy),
    ENG_SERVICE(LIG_st_SafeDataServices, LIG_g_stSafeDataServices, m_pfnThreadReadsSafeData, &GFX_fn_bIsStoringSafeData),
    // The game sound interface's one table; the shape record of a sound
    // component is a navshape, whose corners outline the volumetric sound.
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetMainWindow, &ENG_fn_hGetApplicationWindow),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnReleaseObject, &OBJ_fn_vReleaseGameObject),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetObjectVelocity, &PHY_fn_vApplyToCurrentBodies),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetBody, &PHY_fn_pGetBody),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetCurrentBodies, &PHY_fn_ulGetCurrentBodies),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetPrimitive, &COL_fn_bGetPrimitiveGeometry),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnGetShapeOutline, &NAV_fn_ulGetNavshapeOutline),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnSetVideoSoundVolume, &VID_fn_vSetSoundVolume),
    ENG_SERVICE(SND_st_Services, SND_g_stServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    {"SND_st_EventServices", "m_pfnOcclusionLevel", [] { SND_fn_vFillOcclusionServices(&SND_g_stEventServices); },
     [] { SND_g_stEventServices.m_pfnOcclusionLevel = nullptr; },
     [] { return SND_g_stEventServices.m_pfnOcclusionLevel != nullptr; }, &SND_g_stEventServices,
     sizeof(SND_g_stEventServices), offsetof(SND_st_EventServices, m_pfnOcclusionLevel), false},
    ENG_SOUND_SERVICE(m_pfnStopEventsUsingAtomicObject),
    ENG_SOUND_SERVICE(m_pfnLoadResBinarySnd),
    ENG_SOUND_SERVICE(m_pfnUnloadResourceBlock),
    ENG_SOUND_SERVICE(m_pfnUnloadSoundDataObject),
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
    ENG_SOUND_SERVICE(m_pfnGetResourceVoiceData),
    ENG_SOUND_SERVICE(m_pfnGetResourceVoiceDataEx),
    ENG_SOUND_SERVICE(m_pfnStopResourceVoices),
    ENG_SOUND_SERVICE(m_pfnStopAllVoices),
    ENG_SOUND_SERVICE(m_pfnUpdatePendingEntries),
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, false},
};

#undef ENG_SERVICE
#undef ENG_PENDING_SERVICE
#undef ENG_SOUND_SERVICE

namespace {

// The first entry of the list that lies in the entry's table.
bool ENG_fn_bFirstOfItsTable(const ENG_st_ServiceEntry* pstEntry) {
    // Walks from the start of the list up to the row itself and looks for an earlier one with the
    // same table address. For the very first row the loop does not run and the answer is true; for
    // the second row, which shares its table, it is false. The walk ends only on reaching
    // pstEntry, so the argument must be a row of this list.
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e != pstEntry; ++e)
        if (e->m_pvTable == pstEntry->m_pvTable) return false;
    return true;
}

// The entry that names a pointer of a table: a filled one first, else any.
const ENG_st_ServiceEntry* ENG_fn_pstEntryAt(const void* pvTable, uint32_t ulOffset) {
    // A row replaces the one found so far only while that one is pending. A filled row is thus
    // kept once met, whether a pending row for the same field stands before or after it; among
    // pending rows alone, the last one wins. Null means that no row names this offset.
    const ENG_st_ServiceEntry* found = nullptr;
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e)
        if (e->m_pvTable == pvTable && e->m_ulOffset == ulOffset && (!found || found->m_bPending)) found = e;
    return found;
}

}  // namespace

// Every table is a block of function pointers: the check reads all of its
// pointers, so a field that nobody listed is found as well as a listed one.
bool ENG_fn_bCheckServiceTables() {
    // Goes on after a gap instead of returning at once, so a single run reports all the missing
    // entries and not just the first.
    bool complete = true;
    for (const ENG_st_ServiceEntry* t = ENG_g_astServiceEntries; t->m_szTable; ++t) {
        // A table with many rows is still read once, at its first row. Without this test each gap
        // would be reported again for every row of the table.
        if (!ENG_fn_bFirstOfItsTable(t)) continue;
        // The offset moves by one pointer and the test keeps the whole pointer inside the table.
        // With 8-byte pointers and a table of 64 bytes it runs from 0 to 56; at 64 the sum is 72
        // and the loop ends. This holds only for tables made up of function pointers alone: a
        // smaller field between them would shift the offsets away from the fields.
        for (uint32_t off = 0; off + sizeof(void (*)()) <= t->m_ulTableSize; off += sizeof(void (*)())) {
            void (*pfn)() = nullptr;
            // The bytes are copied because the fields have many different function types, and
            // reading them through one common pointer type would break the language's aliasing
            // rules. The copy is only compared with null and is not called.
            std::memcpy(&pfn, static_cast<const char*>(t->m_pvTable) + off, sizeof(pfn));
            if (pfn) continue;
            const ENG_st_ServiceEntry* named = ENG_fn_pstEntryAt(t->m_pvTable, off);
            // A gap whose row is marked pending is accepted in silence. As ENG_fn_pstEntryAt
            // prefers a filled row, this happens only when no filled row names the same field.
            if (named && named->m_bPending) continue;
            // A listed field is reported by name, an unlisted one by its distance from the table's
            // start: with 8-byte pointers, byte 40 is the sixth pointer. Either way the table
            // counts as incomplete.
            if (named) DBG_fn_vError("Service table %s: entry %s is missing\n", t->m_szTable, named->m_szEntry);
            else DBG_fn_vError("Service table %s: entry at byte %u is missing\n", t->m_szTable, off);
            complete = false;
        }
    }
    return complete;
}

// Runs the fills in list order, so where two rows set the same field the later one stands. A
// pending row has an empty fill and leaves its field as it was. The result is that of the check:
// on false the entries that could be filled stay filled, and nothing is undone.
bool ENG_fn_bFillServiceTables() {
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) e->m_pfnFill();
    return ENG_fn_bCheckServiceTables();
}

// Sets the pointers back to null, the state the check reports as missing. It zeroes by address and
// size and does not use the rows' own clear functions. A table with several rows is zeroed several
// times, which changes nothing after the first. Calls through the tables have to be over before
// this runs, since a pointer is not tested here for being in use.
void ENG_fn_vClearServiceTables() {
    // Whole tables, so that an entry nobody listed is emptied too.
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e)
        std::memset(e->m_pvTable, 0, e->m_ulTableSize);
}
