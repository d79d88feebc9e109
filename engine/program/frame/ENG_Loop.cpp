#include "engine/program/frame/ENG_Loop.h"

#include <cstdio>
#include <cstring>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/startup/BAS_Startup.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/interface/input/INP.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "ui/binding/GUI.h"

// ---- Task bodies ----------------------------------------------------------------------
//
// A body is also the task's identity: prerequisites name tasks by body, so
// every task has a function of its own even while its work is elsewhere.
// Where the work belongs to a subsystem that is not part of the engine yet,
// the body says whose it is and does nothing.

namespace {

// Seven tasks work on what the previous frame produced, so they do nothing in
// the first frame: each clears its byte instead. A byte is only touched by
// its own task, which runs once per frame.
enum SkipByte {
    kSkipResetStaticObjectGroup,
    kSkipResetSafeData,
    kSkipStoreSafeData,
    kSkipCopyDustFX,
    kSkipUpdateCrossViewportInfo,
    kSkipUpdateQuadTreeLinks,
    kSkipDraw,
    kSkipCount
};
uint8_t s_aucSkipOnce[kSkipCount] = {1, 1, 1, 1, 1, 1, 1};

// Whether this frame's "StoreSafeData" took the world's copy: a frame that
// skips the store (the first after a start or a restart) would otherwise
// draw the copy of an earlier frame, whose arrays the live world may have
// freed since.
bool s_bWorldCopyTaken = false;

bool SkipsThisFrame(SkipByte which) {
    if (!s_aucSkipOnce[which]) return false;
    s_aucSkipOnce[which] = 0;
    return true;
}

// The frame step: clock, counters, input, and the frame's message list.
int32_t Miscellaneous(int32_t) {
    if (TIM_g_pstTimer) {
        TIM_fn_vUpdateFrameTime();
        ++TIM_g_pstTimer->m_ulFrameCounter;
        TIM_fn_vUpdateTimers();
        TIM_fn_vMeasureRate();
    }
    INP_fn_vInputFrameStep();
    BAS_fn_vResetFrameMessages();
    return 0;
}

// Texture streaming of the current world: the streaming manager takes the
// frame counter, the frame its entries' uses and deferred releases count in;
// the world's RevudOdoruva grid streams while the streaming mode is 1, and
// gives its loaded cells up one per frame otherwise.
int32_t RevudOdoruva(int32_t) {
    if (MAT_g_pstDeferredRelease && TIM_g_pstTimer)
        MAT_g_pstDeferredRelease->m_ulFrame = TIM_g_pstTimer->m_ulFrameCounter;
    if (WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_pvSuperTexture) {
        auto* grid = static_cast<STX_st_RevudOdoruva*>(WOR_g_pstCurrentWorld->m_pvSuperTexture);
        grid->ucStreaming = MAT_g_pstDeferredRelease && MAT_g_pstDeferredRelease->m_ulMode == 1 ? 1 : 0;
        STX_fn_vFrameStep(grid);
    }
    return 0;
}
// Loads the textures queued in the shared texture table (texture records).
int32_t RevudOdoruvaQueue(int32_t) { return 0; }
// Activation pass of the current world (world tables).
int32_t ComputeActivation(int32_t) {
    if (WOR_g_pstCurrentWorld) WOR_fn_vComputeActivation(WOR_g_pstCurrentWorld);
    return 0;
}
// Object-table update of the current world (world tables).
int32_t UpdateGameObjectTable(int32_t) {
    if (WOR_g_pstCurrentWorld) WOR_fn_vUpdateGameObjectTable(WOR_g_pstCurrentWorld);
    return 0;
}
// The video textures: each video's frame copied into its texture (video playback).
int32_t Video(int32_t) {
    if (VID_g_pManager) VID_fn_vUpdateVideoTextures();
    return 0;
}

// Deletion pass of the current world (world tables). It runs under the
// engine lock, so that no heap compaction and no sound callback runs while
// objects go away.
int32_t DeleteGameObject(int32_t) {
    MEM_fn_vLockEngine();
    if (WOR_g_pstCurrentWorld) WOR_fn_vDeleteGameObjects(WOR_g_pstCurrentWorld);
    MEM_fn_vUnlockEngine();
    return 0;
}

// Bounding-box pass of the current world (world tables).
int32_t UpdateAABox(int32_t) {
    if (WOR_g_pstCurrentWorld) WOR_fn_vUpdateAABoxes(WOR_g_pstCurrentWorld);
    return 0;
}
// Visible-table update (world tables).
int32_t UpdateVisibleTables(int32_t) {
    WOR_fn_vUpdateVisibleTables();
    return 0;
}

// The static object groups of the visible objects are refreshed once each
// (world-side frame tasks).
int32_t ResetStaticObjectGroup(int32_t) {
    if (SkipsThisFrame(kSkipResetStaticObjectGroup)) return 0;
    WOR_fn_vResetStaticObjectGroups(WOR_g_pstCurrentWorld);
    return 0;
}

// The safe-data steps (the arena and the thread's word) run only while the
// scheduler runs threaded or is asked for copies; without them Draw draws
// the live world.
bool SafeDataSteps() {
    const THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    return scheduler && (scheduler->m_bThreaded || scheduler->m_bSafeDataCopy);
}

// The impact marks' deferred cuts on moving objects.
int32_t ImpactManager(int32_t) {
    IMP_fn_vUpdate();
    return 0;
}

// The last draw-list copy given back, deferred material changes, then the
// safe-data reset (safe-data snapshot).
int32_t ResetSafeData(int32_t) {
    // The last frame's draw-list copy: every task of that frame is over, so
    // no material count it gives back is changed beside it.
    GFX_fn_vReleaseDrawListCopy();
    if (SkipsThisFrame(kSkipResetSafeData)) return 0;
    SAF_fn_vApplyDeferredChanges();
    if (SafeDataSteps()) {
        SAF_fn_vResetBuffer();
        SAF_g_lThreadReadsSafeData = 0;
    }
    return 0;
}

// The current world's visuals take their frame step: fades and seen
// countdowns (visuals).
int32_t UpdateCrossViewportInfo(int32_t) {
    if (SkipsThisFrame(kSkipUpdateCrossViewportInfo)) return 0;
    if (WOR_g_pstCurrentWorld && TIM_g_pstTimer)
        GFX_fn_vUpdateCrossViewportInfo(WOR_g_pstCurrentWorld, TIM_g_pstTimer->m_fRawFrameDelta);
    return 0;
}

// Sweep and Prune step (physics and collision), unless the scheduler's skip
// flag is up.
int32_t SweepAndPrune(int32_t) {
    if (THR_g_pstScheduler && THR_g_pstScheduler->m_bAnimationPaused) return 0;
    if (COL_g_poSweepAndPrune) COL_fn_vSweepAndPruneStep(COL_g_poSweepAndPrune);
    return 0;
}
// Visibility passes of the current world (world tables).
int32_t Visibility(int32_t) {
    WOR_fn_vVisibility();
    return 0;
}
// Vegetation: the cells, detail levels and interactors of the current
// world's fields, before their vertex update.
int32_t VegetationPreUpdate(int32_t) {
    WOR_fn_vVegetationPreUpdate(WOR_g_pstCurrentWorld);
    return 0;
}
// Vegetation vertices: the fields whose bounds changed switch their vertex data.
int32_t VegetationVtxUpdate(int32_t) {
    WOR_fn_vVegetationVertexUpdate(WOR_g_pstCurrentWorld);
    return 0;
}

// Copies what drawing reads into the safe-data arena (safe-data snapshot).
int32_t StoreSafeData(int32_t) {
    if (SkipsThisFrame(kSkipStoreSafeData)) return 0;
    if (!SafeDataSteps()) return 0;
    SAF_g_lThreadReadsSafeData = -1;
    SAF_fn_vStoreSafeData(WOR_g_pstCurrentWorld);
    // The copy's draw list owns its screen quads: the AI may clear the live one.
    GFX_fn_vTakeDrawListCopy(SAF_fn_poGetWorldCopy());
    s_bWorldCopyTaken = true;
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}

// Animation frame batches: begin, two job lists, end (animation). The second
// list runs only with more than two threads; none runs while the scheduler's
// animation pause is set.
void AnimatedObjects(void (*pfnVisit)(OBJ_cl_GameObject*, void*), void* pvArgument) {
    WOR_fn_vForEachObjectInTable(WOR_k_CatAnimation, pfnVisit, pvArgument);
}
bool AnimationPaused() { return THR_g_pstScheduler && THR_g_pstScheduler->m_bAnimationPaused; }
int32_t AnimationBegin(int32_t) {
    if (AnimationPaused() || !WOR_g_pstCurrentWorld) return 0;
    ACT_fn_vBeginFrameTask(AnimatedObjects, TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f,
                           WOR_g_pstCurrentWorld->m_ucFreezeMode ? 1 : 0,
                           THR_g_pstScheduler ? THR_g_pstScheduler->m_ulThreadCount : 1);
    return 0;
}
int32_t AnimationRunBatch(uint32_t ulBatch) {
    ACT_st_FrameManager* manager = ACT_g_pstFrameManager;
    if (AnimationPaused() || !manager || static_cast<int32_t>(ulBatch) >= manager->m_lBatchCount) return 0;
    ACT_st_FrameBatch* batch = manager->m_apstBatches[ulBatch];
    if (batch && batch->m_lCount > 0) ACT_fn_vRunBatch(batch);
    return 0;
}
int32_t AnimationMain1(int32_t) { return AnimationRunBatch(0); }
int32_t AnimationMain2(int32_t) { return AnimationRunBatch(1); }
int32_t AnimationEnd(int32_t) {
    // Also after a begin that found no world: the deferral must not outlive the frame.
    if (ACT_g_pstFrameManager && ACT_g_pstFrameManager->m_lBatchCount) ACT_fn_vEndFrameTask();
    return 0;
}
// Animation requests of the frame (animation): applied to the animated
// objects with the frame time limited to 0.2, then forgotten.
int32_t AnimationRequests(int32_t) {
    if (AnimationPaused()) return 0;
    const float step = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    const uint8_t freeze = WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ucFreezeMode ? 1 : 0;
    ACT_fn_vAnimRequestsTask(WOR_g_pstCurrentWorld ? AnimatedObjects : nullptr, step < 0.2f ? step : 0.2f, freeze);
    return 0;
}
// The sequence player (sequences): the objects' sequence components reset for
// the frame, then every playing instance advanced by the frame time; nothing
// while the current world is paused (frozen).
int32_t Sequence(int32_t) {
    if (!WOR_g_pstCurrentWorld || WOR_g_pstCurrentWorld->m_ucFreezeMode) return 0;
    WOR_fn_vForEachObjectInTable(WOR_k_CatSequences, SEQ_fn_vResetSequenceComponent, nullptr);
    SEQ_fn_vSequenceTask(TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f);
    return 0;
}
// The objects of the current world's dynamics bucket, or none.
OBJ_cl_GameObject* const* DynamicsObjects(uint32_t* count) {
    *count = 0;
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !w->m_stCategoryBuckets.ppoBlock) return nullptr;
    const WOR_st_Buckets& b = w->m_stCategoryBuckets;
    *count = b.aulCount[WOR_k_CatDynamics];
    return b.ppoBlock + b.aulStart[WOR_k_CatDynamics];
}
// Dynamics update, simulate and one frame (physics and collision). The scene
// does not step while the current world is frozen.
int32_t DynamicsUpdate(int32_t) {
    uint32_t count = 0;
    OBJ_cl_GameObject* const* objects = DynamicsObjects(&count);
    PHY_fn_vDynamicsUpdateTask(objects, count);
    return 0;
}
// Object information for the sound engine (game sound interface).
int32_t SoundUpdateGaoInfo(int32_t) {
    SND_fn_vUpdateGaoInfoTask();
    return 0;
}
int32_t DynamicsSimulate(int32_t) {
    PHY_fn_vSimulateTask();
    return 0;
}
// The scene's step waits while the world is paused (frozen) or the
// scheduler's skip byte is up.
int32_t DynamicsRunOneFrame(int32_t) {
    if (WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ucFreezeMode) return 0;
    if (AnimationPaused()) return 0;
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    return 0;
}

// Quadtree links of the current world (physics and collision); the skip
// byte is the links' first run, which finds nothing placed yet.
int32_t UpdateQuadTreeLinks(int32_t) {
    if (SkipsThisFrame(kSkipUpdateQuadTreeLinks)) return 0;
    COL_fn_vUpdateQuadTreeLinks(WOR_g_pstCurrentWorld);
    return 0;
}

// The UI's frame (UI engine bindings), on the real frame time capped at 0.2 s.
int32_t GUI(int32_t) {
    const float raw = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    GUI_fn_vUpdateFrame(raw < 0.2f ? raw : 0.2f);
    return 0;
}
// Deferred texture releases of the streaming manager (texture records).
int32_t RevudOdoruvaAfter(int32_t) {
    MAT_fn_vProcessDeferredReleases();
    return 0;
}
// The game sound interface's frame: the proximity banks of the current
// world's active objects, then its per-frame update.
void SoundVisitActiveObjects(void (*visit)(OBJ_cl_GameObject*)) {
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    const WOR_st_ObjectTable* active = &w->mo_ActiveGameObjectTable;
    for (uint32_t i = 0; i < active->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(active)[i].poObject;
        if (o && !WOR_fn_bIsHole(o)) visit(o);
    }
}
int32_t Sound(int32_t) {
    SND_fn_vSoundTask(&SoundVisitActiveObjects);
    return 0;
}
// Navigation objects and the path-finding synchronisation (navigation).
int32_t Navobject(int32_t) {
    NAV_fn_vUpdateNavObjects(WOR_g_pstCurrentWorld);
    return 0;
}
int32_t PathfindSynchro(int32_t) {
    NAV_fn_vPathfindSynchro();
    return 0;
}
// AI object-table update of the current world (world tables).
int32_t UpdateAIObjectTable(int32_t) {
    if (WOR_g_pstCurrentWorld) WOR_fn_vUpdateAIObjectTable(WOR_g_pstCurrentWorld);
    return 0;
}
// Fetch of the physics results after the AI (physics and collision).
int32_t DynamicsFetchAfterAI(int32_t) {
    if (WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ucFreezeMode) PHY_fn_vEndRecording();
    else {
        uint32_t count = 0;
        OBJ_cl_GameObject* const* objects = DynamicsObjects(&count);
        PHY_fn_vDynamicsFetchTask(objects, count);
    }
    return 0;
}
// Joint controllers (unless the world is frozen), then the joint-control and
// procedural step of each object the animation selected this frame
// (animation).
int32_t JointControl(int32_t) {
    if (AnimationPaused() || !WOR_g_pstCurrentWorld) return 0;
    const float raw = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    if (!WOR_g_pstCurrentWorld->m_ucFreezeMode) JOC_fn_vUpdateAll(raw < 0.2f ? raw : 0.2f);
    ACT_fn_vJointControlPhase(TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f);
    return 0;
}
// Verlet soft objects (physics and collision): built once, then stepped.
int32_t Verlet(int32_t) {
    VRL_fn_vUpdateAll(TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f);
    return 0;
}
// Path finding (navigation).
int32_t Pathfind(int32_t) {
    NAV_fn_vRunPathfind();
    return 0;
}
// The loader's frame step, by the video manager's disk state (bigfile loader
// and video playback).
int32_t RealTimeLoadingAfterAI(int32_t) {
    // In fixed steps the loading is done whole at the end of the frame
    // (ENG_fn_vDeliverFrameLoads): nothing here, so that what a later task
    // of this frame finds loaded does not depend on the disk's speed.
    if (TIM_fn_bFixedStep()) return 0;
    // Video and loading take turns on the disk: while a video asks for it the
    // loader finishes its reads in flight and starts none, then grants it;
    // while a video holds it the loader does not run.
    switch (VID_fn_ulGetDiskState()) {
    case VID_k_DiskFree:
        if (LOA_g_pstLoader) LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
        break;
    case VID_k_DiskRequested:
        if (LOA_g_pstLoader) LOA_fn_vProcessRequests(LOA_g_pstLoader, false);
        if (!AIO_g_pstReadQueue || !AIO_fn_bAnyReadInFlight()) VID_fn_vGrantDisk();
        break;
    default:
        break;
    }
    return 0;
}
// Nothing to do; it orders the frame after the sequence player.
int32_t DebugCommunication(int32_t) { return 0; }
// Dust effects and their copy for drawing (visual effects).
int32_t DustFX(int32_t) {
    DFX_fn_vDustFXTask();
    return 0;
}

int32_t CopyDustFX(int32_t) {
    if (SkipsThisFrame(kSkipCopyDustFX)) return 0;
    DFX_fn_vCopyDustFX();
    return 0;
}

// Special effects of the current world: impact marks, the particle camera
// and the effect sets, with the frame time (world-side frame tasks).
int32_t SpecialFX(int32_t) {
    WOR_fn_vUpdateSpecialEffects(WOR_g_pstCurrentWorld, TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f);
    return 0;
}
// Sound objects (game sound interface).
int32_t SynchroSound(int32_t) {
    SND_fn_vSynchroSound();
    return 0;
}
// The AI frame over the current world's two AI tables as "Update AI object
// table" left them: the objects whose activation procedures are due
// (category 8) and the AI objects (category 7). Then the mark on the
// dynamics-update record (engine module start).
int32_t AI(int32_t) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !w->m_stCategoryBuckets.ppoBlock) {
        AI_fn_vRunFrame(nullptr);
    } else {
        const WOR_st_Buckets& b = w->m_stCategoryBuckets;
        const AI_st_WorldTables tables{b.ppoBlock + b.aulStart[WOR_k_CatAIDriven], b.aulCount[WOR_k_CatAIDriven],
                                       b.ppoBlock + b.aulStart[WOR_k_CatAI],       b.aulCount[WOR_k_CatAI],
                                       w->m_ucAIByte,                              &w->m_ulAICounter};
        AI_fn_vRunFrame(&tables);
    }
    if (ENG_g_pstDynamicsUpdate) ENG_g_pstDynamicsUpdate->m_ucRequested = 1;
    // The AI has run for the frame. "Pathfind" runs before it, so no search of
    // this frame sees the mark; "PathfindSynchro" clears it for the next.
    NAV_fn_vSetSynchroFlag();
    return 0;
}
// Nothing to do; it orders the frame after the sound objects and the AI.
int32_t SynchroVesk(int32_t) { return 0; }

// The draw list of the drawn world: rebuilt when its views changed, then
// run (its commands open and close the scene and present once per frame);
// the gather reads the safe-data copies when more than one thread runs
// (safe-data snapshot). A frame no list presented is presented here. Then
// what drawing computed goes back.
int32_t Draw(int32_t) {
    if (SkipsThisFrame(kSkipDraw)) return 0;
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    const bool safe = SafeDataSteps();
    if (safe) SAF_g_lThreadReadsSafeData = -1;
    // The list belongs to the live world: "Draw" waits for every task that
    // changes views (the AI among them, through "Special FX").
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (WOR_cl_World* drawn = safe ? WOR_fn_poGetThreadWorld() : world) {
        drawn->m_ulDrawnViewportMask = 0;
        WOR_fn_vUpdateRevudOdoruva(drawn);
    }
    const uint32_t framesDrawn = GFX_g_stDrawListCounts.m_ulFramesDrawn;
    if (world) {
        GFX_fn_vBuildWorldDrawLists(world);
        // On several threads the list drawn is the copy "StoreSafeData" took
        // before the AI ran: the AI's natives append to the live list, so what
        // they append in one frame is drawn from the next, and the list is
        // never read while a native writes it.
        // Without a copy this frame the live list is drawn: "Draw" runs after
        // the AI has finished appending to it.
        WOR_cl_World* copy = safe && s_bWorldCopyTaken ? SAF_fn_poGetWorldCopy() : nullptr;
        GFX_fn_vRunWorldDrawLists(copy ? copy : world);
    }
    s_bWorldCopyTaken = false;
    const bool timed = scheduler && scheduler->m_bTimeFrames;
    if (GFX_g_stDrawListCounts.m_ulFramesDrawn != framesDrawn) {
        if (timed) scheduler->m_llPresentTicks = GFX_g_stDrawListCounts.m_llPresentTicks;
    } else if (GDRV_g_pstDriver) {
        // No list presented this frame (no world, or one not drawn): the
        // window still shows the frame, the screen fade over it.
        const int64_t start = timed ? THR_fn_llReadFrameClock() : 0;
        GDRV_fn_bPresent();
        if (timed) scheduler->m_llPresentTicks = THR_fn_llReadFrameClock() - start;
    }
    // The visible effect sets were drawn this frame ("Special FX" ran before).
    WOR_fn_vRecordDrawnEffects(WOR_g_pstCurrentWorld);
    if (safe) {
        // What drawing computed goes back to the live records; the objects
        // lose their copies until the next store.
        // The draw list's copy keeps its material references until the next
        // frame: "Real time loading after AI" may run beside "Draw" and
        // take references on the same materials.
        SAF_fn_vWriteBackAfterDraw(WOR_g_pstCurrentWorld);
        SAF_fn_vEndDraw();
        SAF_g_lThreadReadsSafeData = 0;
    }
    return 0;
}

// ---- The table, in table order ---------------------------------------------------------

ENG_st_Task s_astTasks[ENG_k_TaskCount + 1] = {
    {"Miscellaneous", 0xFFCCCC00, Miscellaneous, 0x1, 0.5f, 0, 0, 0, {}, 0, 0},
    // It takes the frame counter that "Miscellaneous" advances.
    {"RevudOdoruva", 0xFF663300, RevudOdoruva, 0x1, 0.5f, 1, 1, 0, {Miscellaneous}, 0, 0},
    {"RevudOdoruvaQueue", 0xFF663300, RevudOdoruvaQueue, 0x1, 0.5f, 1, 1, 5, {RevudOdoruva}, 0, 0},
    {"ComputeActivation", 0xFFCCCC00, ComputeActivation, 0x0, 2.0f, 1, 1, 0, {Miscellaneous}, 0, 0},
    {"UpdateGameObjectTable", 0xFFCCCC00, UpdateGameObjectTable, 0x0, 1.0f, 0, 0, 1, {ComputeActivation}, 0, 0},
    {"Video", 0xFF9933FF, Video, 0x1, 2.0f, 0, 0, 2, {ComputeActivation, VegetationVtxUpdate}, 0, 0},
    {"DeleteGameObject", 0xFFCCCC00, DeleteGameObject, 0x0, 3.0f, 1, 1, 2, {ComputeActivation, UpdateAABox}, 0, 0},
    {"UpdateAABox", 0xFFCCCC00, UpdateAABox, 0x0, 5.0f, 1, 1, 3, {ComputeActivation}, 0, 0},
    // The vegetation takes its interactors from the visible buckets of the
    // frame before: they are refilled once it has.
    {"UpdateVisibleTables", 0xFF4D4D4D, UpdateVisibleTables, 0x0, 1.0f, 1, 1, 2,
     {DeleteGameObject, Visibility, VegetationPreUpdate}, 0, 0},
    {"Impact manager", 0xFFFFFF00, ImpactManager, 0x0, 0.1f, 1, 1, 3, {DeleteGameObject}, 0, 0},
    {"ResetSafeData", 0xFF4D4D4D, ResetSafeData, 0x1, 0.5f, 0, 0, 2, {UpdateVisibleTables}, 0, 0},
    {"UpdateCrossViewportInfo", 0xFF4D4D4D, UpdateCrossViewportInfo, 0x1, 1.0f, 0, 0, 5, {UpdateVisibleTables}, 0, 0},
    {"Sweep & Prune", 0xFFFFFF00, SweepAndPrune, 0x0, 5.0f, 1, 1, 0, {UpdateAABox, DeleteGameObject}, 0, 0},
    {"Visibility", 0xFF4D4D4D, Visibility, 0x0, 20.0f, 1, 1, 5, {UpdateAABox, DeleteGameObject, SweepAndPrune}, 0, 0},
    {"VegetationPreUpdate", 0xFF808080, VegetationPreUpdate, 0x0, 0.5f, 0, 0, 2,
     {UpdateGameObjectTable, DeleteGameObject}, 0, 0},
    {"VegetationVtxUpdate", 0xFF808080, VegetationVtxUpdate, 0x0, 0.5f, 0, 0, 2,
     {UpdateGameObjectTable, VegetationPreUpdate}, 0, 0},
    // It copies the views whose projections "Dust FX" refreshes.
    {"StoreSafeData", 0xFF4D4D4D, StoreSafeData, 0x1, 20.0f, 1, 1, 2,
     {ResetSafeData, UpdateVisibleTables, UpdateGameObjectTable, UpdateCrossViewportInfo, SweepAndPrune, Visibility,
      VegetationPreUpdate, DustFX},
     0, 0},
    {"Animation (begin)", 0xFFFF9900, AnimationBegin, 0x0, 1.0f, 1, 1, 0, {StoreSafeData}, 0, 0},
    {"Animation (main1)", 0xFFFF9900, AnimationMain1, 0x0, 20.0f, 1, 1, 0, {AnimationBegin}, 0, 0},
    {"Animation (main2)", 0xFFFF9900, AnimationMain2, 0x0, 20.0f, 1, 1, 1, {AnimationBegin}, 0, 0},
    {"Animation (end)", 0xFFFF9900, AnimationEnd, 0x0, 0.1f, 1, 1, 0,
     {AnimationMain1, AnimationMain2, SoundUpdateGaoInfo, Sound}, 0, 0},
    {"Animation requests", 0xFFFF9900, AnimationRequests, 0x0, 1.0f, 1, 1, 0,
     {UpdateGameObjectTable, AnimationEnd, ImpactManager}, 0, 0},
    {"Sequence", 0xFF800000, Sequence, 0x0, 0.5f, 1, 1, 2, {UpdateGameObjectTable, AnimationRequests, Sound}, 0, 0},
    {"Dynamics Update", 0xFF000099, DynamicsUpdate, 0x0, 15.0f, 0, 0, 5, {UpdateGameObjectTable, ImpactManager}, 0, 0},
    {"Sound Update GaoInfo", 0xFF9933FF, SoundUpdateGaoInfo, 0x0, 0.5f, 0, 0, 5, {DynamicsUpdate}, 0, 0},
    {"Dynamics Simulate", 0xFF000099, DynamicsSimulate, 0x0, 20.0f, 0, 0, 5, {SoundUpdateGaoInfo, DynamicsUpdate}, 0,
     0},
    {"Dynamics RunOneFrame", 0xFF0000FF, DynamicsRunOneFrame, 0x0, 60.0f, 0, 1, 5, {DynamicsSimulate}, 0, 0},
    // It clears the world's cross-view flag, which "StoreSafeData" copies
    // with the world: on every thread count it runs after the copy, as it
    // does on one thread.
    {"UpdateQuadTreeLinks", 0xFF4D4D4D, UpdateQuadTreeLinks, 0x1, 2.0f, 0, 0, 5,
     {UpdateVisibleTables, UpdateAABox, StoreSafeData}, 0, 0},
    {"GUI", 0xFF9933FF, GUI, 0x0, 15.0f, 0, 0, 5, {ComputeActivation}, 0, 0},
    {"RevudOdoruvaAfter", 0xFF663300, RevudOdoruvaAfter, 0x1, 0.5f, 0, 0, 2, {Draw, RealTimeLoadingAfterAI}, 0, 0},
    {"Sound", 0xFF9933FF, Sound, 0x0, 4.0f, 0, 0, 5, {UpdateGameObjectTable, DynamicsRunOneFrame}, 0, 0},
    {"Navobject", 0xFF008000, Navobject, 0x0, 4.0f, 1, 1, 0, {UpdateGameObjectTable, SweepAndPrune, PathfindSynchro}, 0,
     0},
    {"PathfindSynchro", 0xFF008000, PathfindSynchro, 0x0, 0.5f, 1, 1, 1, {}, 0, 0},
    {"Update AI object table", 0xFFFF0000, UpdateAIObjectTable, 0x0, 5.0f, 1, 1, 0, {UpdateGameObjectTable}, 0, 0},
    // "Special FX" reads the actors' poses for the impact marks' vertices,
    // which the fetch writes: on every thread count the fetch comes after
    // it, as it does on one thread.
    {"Dynamics fetch after AI", 0xFF000099, DynamicsFetchAfterAI, 0x0, 15.0f, 1, 1, 0,
     {DynamicsRunOneFrame, Sound, UpdateGameObjectTable, AI, SpecialFX}, 0, 0},
    {"Joint control", 0xFF800000, JointControl, 0x0, 2.0f, 1, 1, 0, {AI, DynamicsFetchAfterAI}, 0, 0},
    {"Verlet", 0xFF800000, Verlet, 0x0, 0.1f, 1, 1, 0, {JointControl}, 0, 0},
    {"Pathfind", 0xFF008000, Pathfind, 0x0, 20.0f, 1, 1, 3, {UpdateGameObjectTable, PathfindSynchro, Navobject}, 0, 0},
    {"Real time loading after AI", 0xFF663300, RealTimeLoadingAfterAI, 0x81, 1.0f, 1, 1, 0,
     {DynamicsFetchAfterAI, JointControl}, 0, 0},
    {"Debug communication", 0xFFCCCC00, DebugCommunication, 0x3, 1.0f, 1, 1, 0, {Sequence}, 0, 0},
    // The particle systems' visibility refresh reads the camera records
    // that "Visibility" writes.
    {"Dust FX", 0xFF808080, DustFX, 0x0, 20.0f, 0, 0, 3, {UpdateGameObjectTable, Visibility}, 0, 0},
    {"CopyDustFX", 0xFF808080, CopyDustFX, 0x0, 1.0f, 0, 0, 3, {DustFX}, 0, 0},
    {"SynchroSound", 0xFFFF00FF, SynchroSound, 0x0, 4.0f, 1, 1, 5, {Sound, Sequence}, 0, 0},
    // The AI moves objects and changes the objects and paths that
    // "UpdateQuadTreeLinks" and "Pathfind" read and write: on every thread
    // count it runs after them, as it does on one thread. What its natives
    // change at once is read by "Special FX" and "ResetStaticObjectGroup",
    // which wait for it, so "Draw", after both, never runs beside it.
    // The draw list's copy is taken before the AI's natives append to it.
    {"AI", 0xFFFF0000, AI, 0x120, 100.0f, 1, 1, 0,
     {GUI, PathfindSynchro, UpdateAIObjectTable, DynamicsSimulate, CopyDustFX, SweepAndPrune, Visibility, Sequence,
      Navobject, Sound, UpdateQuadTreeLinks, Pathfind, StoreSafeData},
     0, 0},
    {"SynchroVesk", 0xFFFF00FF, SynchroVesk, 0x0, 4.0f, 1, 1, 0, {SynchroSound, AI}, 0, 0},
    // On one thread the two run between the AI and the drawing they hand
    // over to: the table places them there.
    // The AI's natives change static groups at once: the refresh waits for it.
    {"ResetStaticObjectGroup", 0xFF4D4D4D, ResetStaticObjectGroup, 0x1, 10.0f, 0, 0, 3, {UpdateVisibleTables, AI}, 0,
     0},
    // It also reads the effects group of the object-table update's buckets,
    // and the impacts, effect components and particle systems that the AI's
    // natives change at once: it waits for the AI.
    {"Special FX", 0xFF808080, SpecialFX, 0x0, 0.5f, 0, 0, 2,
     {UpdateVisibleTables, ImpactManager, UpdateGameObjectTable, AI}, 0, 0},
    {"Draw", 0xFFCDCDCD, Draw, 0x61, 200.0f, 0, 0, 2,
     {CopyDustFX, Video, GUI, SpecialFX, VegetationVtxUpdate, ResetStaticObjectGroup, Visibility, StoreSafeData,
      UpdateQuadTreeLinks, RevudOdoruvaQueue},
     0, 0},
    {nullptr, 0, nullptr, 0, 0.0f, 0, 0, 0, {}, 0, 0},
};

// ---- Checks ----------------------------------------------------------------------------------

uint32_t CountTasks(const ENG_st_Task* table) {
    uint32_t count = 0;
    while (table[count].m_szName) ++count;
    return count;
}

uint32_t CountPrerequisites(const ENG_st_Task& task) {
    uint32_t count = 0;
    while (count <= ENG_k_MaxPrerequisites && task.m_apfnPrerequisites[count]) ++count;
    return count;
}

const ENG_st_Task* FindByBody(const ENG_st_Task* table, uint32_t count, THR_tdpfn_lTaskBody body) {
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].m_pfnBody == body) return &table[i];
    return nullptr;
}

// Everything the sort and the scheduler rely on but do not test themselves.
// Cycles are found by the sort.
bool CheckTable(const ENG_st_Task* table, uint32_t threadCount) {
    const uint32_t count = CountTasks(table);
    if (count > static_cast<uint32_t>(THR_k_MaxTasks)) {
        DBG_fn_vError("ENG: the frame graph has %u tasks; the scheduler holds at most %d", count, THR_k_MaxTasks);
        return false;
    }
    uint32_t successors[THR_k_MaxTasks] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const ENG_st_Task& task = table[i];
        if (!task.m_pfnBody) {
            DBG_fn_vError("ENG: task \"%s\" has no body", task.m_szName);
            return false;
        }
        const ENG_st_Task* first = FindByBody(table, count, task.m_pfnBody);
        if (first != &task) {
            DBG_fn_vError("ENG: tasks \"%s\" and \"%s\" share a body", first->m_szName, task.m_szName);
            return false;
        }
        const uint32_t prerequisites = CountPrerequisites(task);
        if (prerequisites > ENG_k_MaxPrerequisites) {
            DBG_fn_vError("ENG: task \"%s\" has more than %u prerequisites", task.m_szName, ENG_k_MaxPrerequisites);
            return false;
        }
        for (uint32_t k = 0; k < prerequisites; ++k) {
            const ENG_st_Task* before = FindByBody(table, count, task.m_apfnPrerequisites[k]);
            if (!before) {
                DBG_fn_vError("ENG: prerequisite %u of task \"%s\" is not a task of the graph", k, task.m_szName);
                return false;
            }
            if (++successors[before - table] > THR_k_MaxLinks) {
                DBG_fn_vError("ENG: task \"%s\" has more than %u dependants", before->m_szName, THR_k_MaxLinks);
                return false;
            }
        }
        const uint32_t processor = ENG_fn_ulTaskProcessor(&task, threadCount);
        if (processor >= threadCount) {
            DBG_fn_vError("ENG: task \"%s\" is bound to thread %u of %u", task.m_szName, processor, threadCount);
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Interface ------------------------------------------------------------------------------

ENG_st_Task* ENG_fn_pstGetTaskTable() { return s_astTasks; }

uint32_t ENG_fn_ulTaskProcessor(const ENG_st_Task* pstTask, uint32_t ulThreadCount) {
    if (ulThreadCount >= 6) return pstTask->m_ulProcessor8;
    if (ulThreadCount >= 4) return pstTask->m_ulProcessor4;
    if (ulThreadCount >= 2) return pstTask->m_ulProcessor2;
    return 0;
}

ENG_st_Task** ENG_fn_ppstSortTasks(ENG_st_Task* pstTable, uint32_t* pulCount) {
    const uint32_t count = CountTasks(pstTable);
    *pulCount = count;
    auto** sorted = static_cast<ENG_st_Task**>(MEM_fn_pvAlloc((count ? count : 1) * sizeof(ENG_st_Task*)));
    for (uint32_t i = 0; i < count; ++i) pstTable[i].m_bPlaced = 0;

    uint32_t placed = 0;
    while (placed < count) {
        const uint32_t placedBefore = placed;
        for (uint32_t i = 0; i < count; ++i) {
            ENG_st_Task& task = pstTable[i];
            if (task.m_bPlaced) continue;
            bool ready = true;
            for (uint32_t k = 0; k <= ENG_k_MaxPrerequisites && task.m_apfnPrerequisites[k] && ready; ++k) {
                ready = false;
                for (uint32_t j = 0; j < placed; ++j)
                    if (sorted[j]->m_pfnBody == task.m_apfnPrerequisites[k]) {
                        ready = true;
                        break;
                    }
            }
            if (!ready) continue;
            task.m_bPlaced = 1;
            sorted[placed++] = &task;
        }
        // A pass that places nothing would be repeated for ever: what is left
        // waits on a cycle or on a task that is not in the table.
        if (placed == placedBefore) {
            char names[512];
            size_t used = 0;
            names[0] = 0;
            for (uint32_t i = 0; i < count && used + 1 < sizeof(names); ++i) {
                if (pstTable[i].m_bPlaced) continue;
                const int n = snprintf(names + used, sizeof(names) - used, "%s\"%s\"", used ? ", " : "",
                                       pstTable[i].m_szName);
                if (n < 0) break;
                used += static_cast<size_t>(n);
            }
            DBG_fn_vError("ENG: the frame graph cannot be ordered: these tasks wait on a cycle or on a missing task: %s",
                          names);
            MEM_fn_vFree(sorted);
            return nullptr;
        }
    }
    return sorted;
}

namespace {

// The column a thread count uses: 1 (all on the main thread), 2, 4 or 8.
uint32_t ColumnOf(uint32_t threadCount) {
    if (threadCount >= 6) return 8;
    if (threadCount >= 4) return 4;
    if (threadCount >= 2) return 2;
    return 1;
}

// The fewer threads a frame may also run on: each column below the one of
// the scheduler's count whose threads the scheduler has and whose every task
// names one of them.
uint32_t SmallerColumns(ENG_st_Task** sorted, uint32_t count, uint32_t threadCount) {
    uint32_t columns = 0;
    for (uint32_t column : {1u, 2u, 4u}) {
        if (column >= threadCount || ColumnOf(column) == ColumnOf(threadCount)) continue;
        bool fits = true;
        for (uint32_t i = 0; i < count && fits; ++i) fits = ENG_fn_ulTaskProcessor(sorted[i], column) < column;
        if (fits) columns |= 1u << (column - 1);
    }
    return columns;
}

}  // namespace

void ENG_fn_vAssignTaskSlots(ENG_st_Task** ppstSorted, uint32_t ulCount) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    // Each task is also bound for the fewer threads of the smaller columns:
    // a frame that runs on those (the scheduler's choice) runs each task on
    // that column's thread.
    const uint32_t smaller = SmallerColumns(ppstSorted, ulCount, scheduler->m_ulThreadCount);
    for (uint32_t i = 0; i < ulCount; ++i) {
        ENG_st_Task* task = ppstSorted[i];
        const int32_t index = scheduler->m_lTaskCount;
        THR_fn_vAddTask(task->m_pfnBody, task->m_ulColour, static_cast<uint16_t>(task->m_ulFlags));
        task->m_ulJobIndex = static_cast<uint32_t>(index);
        THR_fn_vSetTaskCost(index, task->m_fCost);
        THR_fn_vSetTaskWorker(index, ENG_fn_ulTaskProcessor(task, scheduler->m_ulThreadCount));
        for (uint32_t column : {1u, 2u, 4u})
            if (smaller & (1u << (column - 1)))
                THR_fn_vSetTaskWorkerOn(index, column, ENG_fn_ulTaskProcessor(task, column));
    }
}

void ENG_fn_vLinkTaskSlots(ENG_st_Task** ppstSorted, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        const ENG_st_Task* task = ppstSorted[i];
        for (uint32_t k = 0; k <= ENG_k_MaxPrerequisites && task->m_apfnPrerequisites[k]; ++k) {
            for (uint32_t j = 0; j < ulCount; ++j) {
                if (ppstSorted[j]->m_pfnBody != task->m_apfnPrerequisites[k]) continue;
                THR_fn_vLinkTasks(static_cast<int32_t>(ppstSorted[j]->m_ulJobIndex),
                                  static_cast<int32_t>(task->m_ulJobIndex));
                break;
            }
        }
    }
}

bool ENG_fn_bBuildTaskGraphFrom(ENG_st_Task* pstTable) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) {
        DBG_fn_vError("ENG: the frame graph needs the frame scheduler");
        return false;
    }
    if (scheduler->m_lTaskCount != 0) {
        DBG_fn_vError("ENG: the frame scheduler already holds a graph");
        return false;
    }
    if (!CheckTable(pstTable, scheduler->m_ulThreadCount)) return false;
    uint32_t count = 0;
    ENG_st_Task** sorted = ENG_fn_ppstSortTasks(pstTable, &count);
    if (!sorted) return false;
    ENG_fn_vAssignTaskSlots(sorted, count);
    ENG_fn_vLinkTaskSlots(sorted, count);
    MEM_fn_vFree(sorted);
    return true;
}

void ENG_fn_vBuildTaskGraph() {
    for (uint8_t& skip : s_aucSkipOnce) skip = 1;
    ENG_fn_bBuildTaskGraphFrom(s_astTasks);
}

uint32_t ENG_fn_ulPendingFirstFrameSkips() {
    uint32_t pending = 0;
    for (uint8_t skip : s_aucSkipOnce) pending += skip;
    return pending;
}

void ENG_fn_vDeliverFrameLoads() {
    if (!TIM_fn_bFixedStep()) return;
    // The sound banks released so far are gone before the flush loads any
    // again, and those the flush releases before the next frame.
    SND_fn_vSettleBankQueues();
    if (LOA_g_pstLoader) LOA_fn_vFlush();
    SND_fn_vSettleBankQueues();
    // The flush left no read in flight.
    if (VID_fn_ulGetDiskState() == VID_k_DiskRequested) VID_fn_vGrantDisk();
}
