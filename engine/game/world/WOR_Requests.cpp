// The world requests that scripts make during a frame, and the steps that
// apply them at the end of the frame, one request at a time: switch, restart,
// one unload step, one exclude step, include.
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_WorldBox.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Refresh.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_Restart.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// The checks every key-based request starts with: the key names an entry of
// the bigfile (6), of the world type (7), loaded (8, when asked). On success
// *world is the entry's loaded address (null when not loaded).
int32_t CheckWorldKey(uint32_t key, bool mustBeLoaded, WOR_cl_World** world) {
    *world = nullptr;
    if (key == kNoKey || !BIG_g_pstReader) return WOR_k_ResultNoKey;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
    if (index < 0) return WOR_k_ResultNoKey;
    const BIG_st_Entry& entry = BIG_g_pstReader->m_pstEntries[index];
    if (BIG_fn_uwTypeAtIndex(BIG_g_pstReader, entry.m_ucTypeIndex) != WOR_k_WorldType) return WOR_k_ResultNotAWorld;
    *world = static_cast<WOR_cl_World*>(entry.m_pvAddress);
    if (!*world && mustBeLoaded) return WOR_k_ResultNotLoaded;
    return WOR_k_ResultOk;
}

// The answer for a world in the middle of an include, exclude or switch,
// shared by the unload, include, include-status and exclude requests.
int32_t ResultOfBusyState(uint32_t state) {
    switch (state) {
    case WOR_k_StateIncluding: return WOR_k_ResultIncluding;
    case WOR_k_StateIncluded: return WOR_k_ResultIncluded;
    case WOR_k_StateExcluding: return WOR_k_ResultExcluding;
    case WOR_k_StateSwitchTarget:
    case WOR_k_StateCurrent:
    case WOR_k_StateCurrent + 1: return WOR_k_ResultMainWorld;
    default: return WOR_k_ResultNotLoaded;
    }
}

bool IsMainWorld(const WOR_cl_World* world) { return world->m_ulKind == 0; }

// The current world's include list is full.
bool IncludeListFull() {
    const WOR_cl_World* current = WOR_g_pstCurrentWorld;
    return current && current->m_stIncludedWorlds.m_ulCount >= WOR_k_MaxIncludedWorlds;
}

void ReleaseAtOnce(WOR_cl_World* world) { WOR_fn_vReleaseWorldAtOnce(world, 1); }

}  // namespace

// ---- Requests -------------------------------------------------------------------------------

int32_t WOR_fn_lRequestLoad(uint32_t key, uint8_t asNextMainWorld) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, false, &world);
    if (check != WOR_k_ResultOk) return check;
    if (!m) return WOR_k_ResultLoadRefused;
    // A world loaded and waiting for the end of its loads: its load runs.
    if (world && WOR_fn_bIsStackedWorld(m, world)) return WOR_k_ResultWaiting;
    if (MAT_g_pstDeferredRelease) MAT_g_pstDeferredRelease->m_ucWorldLoadRequested = 1;
    if (world) {
        if (m->m_poUnloadWorld == world) {
            // Asked for again before its unload began: the unload is dropped.
            // Once begun (step 1 or 2) the world's objects are going: the
            // unload must finish, and the world can be loaded again after it.
            if (m->m_ulUnloadStep != 0) return WOR_k_ResultUnloadPending;
            m->m_poUnloadWorld = nullptr;
            m->m_ulRequestState = WOR_k_RequestIdle;
            world->m_ulState = WOR_k_StateLoaded;
        }
        if (WOR_fn_bRequestKeysPending()) WOR_fn_vHandOverRequestKeys(WOR_g_pstCurrentWorld);
        return WOR_k_ResultLoaded;
    }
    if (m->m_ucLoadPending) return WOR_k_ResultLoadQueued;
    if (asNextMainWorld) WOR_fn_vReleaseNextMainWorld(m);
    // Both marks are set before the request: when the loader completes the
    // whole load inside it, its finished hook clears them again.
    m->m_ulRequestState = WOR_k_RequestLoading;
    m->m_ucLoadPending = 1;
    // The kind travels as the loader's context: only the world loader may get it.
    if (!LOA_fn_bRequestLoadAs(key, WOR_k_WorldType, LOA_k_AddReference, asNextMainWorld ? 0 : 1, nullptr)) {
        m->m_ucLoadPending = 0;
        WOR_fn_vFreeGlobalLists();
        m->m_ulRequestState = WOR_k_RequestIdle;
        return WOR_k_ResultLoadRefused;
    }
    return WOR_k_ResultOk;
}

int32_t WOR_fn_lGetLoadStatus(uint32_t key) {
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (WOR_fn_bIsStackedWorld(WOR_g_pstWorldManager, world)) return WOR_k_ResultWaiting;
    if (world->m_ulState == WOR_k_StateCreated) return WOR_k_ResultWaiting;
    if (world->m_ulState == 0) return WOR_k_ResultNotLoaded;
    return WOR_k_ResultLoaded;
}

int32_t WOR_fn_lRequestSwitch(uint32_t key, uint8_t releaseCurrent) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (!m) return WOR_k_ResultNotLoaded;
    if (m->m_poSwitchTarget == world) return WOR_k_ResultOk;
    if (WOR_fn_bIsStackedWorld(m, world) || m->m_ulRequestState != WOR_k_RequestIdle) return WOR_k_ResultWaiting;
    if (m->m_poSwitchTarget) return WOR_k_ResultSwitchPending;
    if (releaseCurrent && world == WOR_g_pstCurrentWorld) return WOR_k_ResultReleaseCurrent;
    if (!IsMainWorld(world)) return WOR_k_ResultCannotSwitch;
    m->m_ulRequestState = WOR_k_RequestSwitch;
    world->m_ulState = WOR_k_StateSwitchTarget;
    m->m_ucReleaseCurrentOnSwitch = releaseCurrent ? 1 : 0;
    m->m_poSwitchTarget = world;
    m->m_poNextMainWorld = nullptr;
    m->m_poUnloadWorld = releaseCurrent ? WOR_g_pstCurrentWorld : nullptr;
    return WOR_k_ResultOk;
}

int32_t WOR_fn_lRequestUnload(uint32_t key) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (!m) return WOR_k_ResultNotLoaded;
    if (m->m_poUnloadWorld == world) return WOR_k_ResultOk;
    if (WOR_fn_bIsStackedWorld(m, world)) return WOR_k_ResultWaiting;
    if (world == WOR_g_pstCurrentWorld) return WOR_k_ResultIsCurrent;
    if (world == m->m_poSwitchTarget) return WOR_k_ResultIsSwitchTarget;
    if (m->m_poUnloadWorld) return WOR_k_ResultUnloadPending;
    if (world->m_ulState != WOR_k_StateLoaded) return ResultOfBusyState(world->m_ulState);
    // A world the coming main world keeps as its sub-world stays for it.
    if (m->m_poNextMainWorld && WOR_fn_bIsSubWorldHeldOnce(m->m_poNextMainWorld, world)) return WOR_k_ResultOk;
    m->m_ulRequestState = WOR_k_RequestUnload;
    world->m_ulState = WOR_k_StateUnloading;
    m->m_poUnloadWorld = world;
    m->m_ulUnloadStep = 0;
    return WOR_k_ResultOk;
}

int32_t WOR_fn_lRequestInclude(uint32_t key) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (!m) return WOR_k_ResultNotLoaded;
    if (m->m_poIncludeWorld == world) return WOR_k_ResultOk;
    if (m->m_poIncludeWorld) return WOR_k_ResultIncludePending;
    if (IsMainWorld(world)) return WOR_k_ResultCannotInclude;
    if (IncludeListFull()) return WOR_k_ResultTooManyIncluded;
    LOA_fn_vFlush();
    if (world->m_ulState != WOR_k_StateLoaded) return ResultOfBusyState(world->m_ulState);
    m->m_ulRequestState = WOR_k_RequestInclude;
    world->m_ulState = WOR_k_StateIncluding;
    m->m_poIncludeWorld = world;
    return WOR_k_ResultOk;
}

int32_t WOR_fn_lGetIncludeStatus(uint32_t key) {
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (WOR_fn_bIsStackedWorld(WOR_g_pstWorldManager, world)) return WOR_k_ResultWaiting;
    if (IsMainWorld(world)) return WOR_k_ResultMainWorld;
    if (world->m_ulState == WOR_k_StateLoaded) return WOR_k_ResultNotIncluded;
    return ResultOfBusyState(world->m_ulState);
}

int32_t WOR_fn_lRequestExclude(uint32_t key) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = nullptr;
    const int32_t check = CheckWorldKey(key, true, &world);
    if (check != WOR_k_ResultOk) return check;
    if (!m) return WOR_k_ResultNotLoaded;
    if (m->m_poExcludeWorld == world) return WOR_k_ResultOk;
    if (WOR_fn_bIsStackedWorld(m, world)) return WOR_k_ResultWaiting;
    if (IsMainWorld(world)) return WOR_k_ResultMainWorld;
    if (world->m_ulState == WOR_k_StateLoaded) return WOR_k_ResultNotIncluded;
    if (world->m_ulState != WOR_k_StateIncluded) return ResultOfBusyState(world->m_ulState);
    // One exclude at a time: taking the field from a pending one would leave
    // that world in state 6 for good, neither included nor excludable.
    if (m->m_poExcludeWorld) return WOR_k_ResultWaiting;
    WOR_cl_World* current = WOR_g_pstCurrentWorld;
    if (!current || WOR_fn_lFindIncludedWorld(current, key) < 0) return WOR_k_ResultNotIncluded;
    WOR_fn_vCollectAIObjects(current);
    m->m_ulRequestState = WOR_k_RequestExclude;
    world->m_ulState = WOR_k_StateExcluding;
    m->m_poExcludeWorld = world;
    m->m_ulExcludeStep = 0;
    return WOR_k_ResultOk;
}

int32_t WOR_fn_lRequestRestart(uint32_t argument, uint8_t flag) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m) return WOR_k_ResultBusy;
    if (m->m_ulRequestState != WOR_k_RequestIdle) return WOR_k_ResultBusy;
    // Without a current world nothing would ever end the request.
    if (!WOR_g_pstCurrentWorld) return WOR_k_ResultOk;
    m->m_ucRestartFlag = flag;
    m->m_ulRestartArgument = argument;
    m->m_poRestartWorld = WOR_g_pstCurrentWorld;
    m->m_ulRequestState = WOR_k_RequestRestart;
    WOR_fn_vCollectAIObjects(WOR_g_pstCurrentWorld);
    return WOR_k_ResultOk;
}

void WOR_fn_vReleaseNextMainWorld(WOR_st_WorldManager* pstManager) {
    if (!pstManager) return;
    if (WOR_cl_World* next = pstManager->m_poNextMainWorld) {
        pstManager->m_poNextMainWorld = nullptr;
        ReleaseAtOnce(next);
    }
    pstManager->m_ulRequestState = WOR_k_RequestIdle;
}

// ---- End of frame ------------------------------------------------------------------------------

void WOR_fn_vApplySwitch() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* target = m ? m->m_poSwitchTarget : nullptr;
    if (!target) return;

    if (TIM_g_pstTimer) {
        for (float& clock : TIM_g_pstTimer->m_afCategoryTime) clock = 0.0f;
        TIM_g_pstTimer->m_ulCategoryPauseMask = 0xFFFFFFFFu;
    }

    // The main view moves to the new world, looking through its own matrix.
    WOR_cl_World* current = WOR_g_pstCurrentWorld;
    if (current && current->mst_Viewports.m_ulCount > 0) {
        if (GFX_st_View* view = BAS_fn_pGetElement(&current->mst_Viewports, 0)->pstView) {
            GFX_fn_vResetCameraMatrixPointer(view->m_pstCamera);
            MATH_fn_vSetIdentity(&view->m_pstCamera->m_stMatrix);
            target->uc_AddViewport(view);
        }
    }

    if (m->m_ucReleaseCurrentOnSwitch && current && current != target) {
        ReleaseAtOnce(current);
        m->m_poUnloadWorld = nullptr;
    }

    WOR_g_pstCurrentWorld = target;
    WOR_fn_vStartWorld();
    target->m_ucStarted = 1;
    WOR_fn_vForceFullRefresh(target);
    WOR_fn_vClearFrameData();

    SHD_fn_vSetShaderWorld(WOR_fn_lFindWorldListIndex(target->m_ulKey));

    m->m_poSwitchTarget = nullptr;
    m->m_poNextMainWorld = nullptr;
    OBJ_fn_vForgetUnloadedWorldIds();
    target->m_ulState = WOR_k_StateCurrent;
    m->m_ulRequestState = WOR_k_RequestIdle;
    m->m_poUnloadWorld = nullptr;
    OBJ_fn_vRebuildAllAIModelLists();
}

void WOR_fn_vStepUnload() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = m ? m->m_poUnloadWorld : nullptr;
    if (!world) return;
    switch (m->m_ulUnloadStep) {
    case 0:
        WOR_g_ulUnloadingWorldKey = world->m_ulKey;
        // The link buffers hold no references in this system (see the manager).
        m->m_ulUnloadStep = WOR_fn_vReleaseWorld(world, 0) ? 1 : 3;
        break;
    case 1:
        if (!WOR_fn_vReleaseObjectsTimed(world, WOR_k_UnloadBudgetMs)) m->m_ulUnloadStep = 2;
        break;
    case 2:
        WOR_fn_vClearObjectLists(world);
        m->m_ulUnloadStep = 3;
        break;
    default:
        // The record may be gone: only its address is compared.
        if (m->m_poNextMainWorld == world) m->m_poNextMainWorld = nullptr;
        if (m->m_poSwitchTarget == world) m->m_poSwitchTarget = nullptr;
        m->m_poUnloadWorld = nullptr;
        m->m_ulUnloadStep = 0;
        WOR_fn_vClearFrameData();
        m->m_ulRequestState = WOR_k_RequestIdle;
        WOR_g_ulUnloadingWorldKey = kNoKey;
        break;
    }
}

void WOR_fn_vStepExclude() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    WOR_cl_World* world = m ? m->m_poExcludeWorld : nullptr;
    if (!world) return;
    if (m->m_ulExcludeStep == 0) {
        if (WOR_g_pstCurrentWorld) WOR_fn_vExcludeWorld(WOR_g_pstCurrentWorld, world, 0);
        m->m_ulExcludeStep = 1;
        return;
    }
    world->m_ulState = WOR_k_StateLoaded;
    m->m_poExcludeWorld = nullptr;
    m->m_ulExcludeStep = 0;
    m->m_ulRequestState = WOR_k_RequestIdle;
    WOR_fn_vComputeWorldBox(WOR_g_pstCurrentWorld);
}

void WOR_fn_vProcessRequests() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m) return;
    if (m->m_poSwitchTarget) {
        // No video pass or video frame task runs while the worlds change.
        VID_fn_vLockVideo();
        WOR_fn_vApplySwitch();
        VID_fn_vUnlockVideo();
    }
    if (m->m_poRestartWorld) {
        WOR_fn_vRestartWorld(m->m_poRestartWorld, m->m_ulRestartArgument, m->m_ucRestartFlag);
        m->m_poRestartWorld = nullptr;
        OBJ_fn_vRebuildAllAIModelLists();
        m->m_ulRequestState = WOR_k_RequestIdle;
    }
    if (m->m_poUnloadWorld) WOR_fn_vStepUnload();
    if (m->m_poExcludeWorld) WOR_fn_vStepExclude();
    if (WOR_cl_World* world = m->m_poIncludeWorld) {
        m->m_poIncludingWorld = world;
        m->m_poIncludeWorld = nullptr;
        if (WOR_g_pstCurrentWorld) {
            WOR_fn_vIncludeWorld(WOR_g_pstCurrentWorld, world, 0, 0);
            WOR_fn_vComputeWorldBox(WOR_g_pstCurrentWorld);
        } else {
            world->m_ulState = WOR_k_StateLoaded;   // no host to include it into
        }
        m->m_poIncludingWorld = nullptr;
        m->m_ulRequestState = WOR_k_RequestIdle;
    }
}
