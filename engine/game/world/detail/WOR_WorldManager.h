#pragma once
// The world manager: at the same time the project record of the bigfile
// (type 0x55C9, key 0x2000000 at start-up: default world, parameter table,
// world list, default texture) and the run-time manager of the loaded worlds.
//
// It keeps the loaded worlds, accepts the requests to load, switch, unload,
// include, exclude and restart worlds that scripts make during a frame, and
// applies them at the end of the frame (WOR_fn_vProcessRequests), after the
// frame tasks have finished, one step per frame where the work is long. All
// of it runs on the main thread; the loader's finished hook runs inside the
// loader step.
#include <cstdint>

#include "engine/game/world/detail/WOR_WorldKeyList.h"
#include "engine/foundation/bigfile/BIG.h"

struct PRM_st_Table;
struct MAT_cl_Texture;
struct WOR_cl_World;

constexpr uint16_t WOR_k_ProjectType = 0x55C9;
constexpr uint32_t WOR_k_ProjectIdMax = 10;
// Exit code of a project record without its first three keys.
constexpr int WOR_k_ExitNoDefaultWorld = 2;
constexpr uint32_t WOR_k_DefaultTextureKey = 0x38225F7E;

// The shared world array: active worlds grow up from 0, loaded worlds that
// are not active yet form a stack growing down from the last index.
constexpr uint32_t WOR_k_ManagerWorldCount = 256;
// A host world includes at most this many worlds.
constexpr uint32_t WOR_k_MaxIncludedWorlds = 64;
constexpr uint32_t WOR_k_LinkRecordCount = 16384;

// Release budget in milliseconds of an unload spread over frames.
// (The at-once budget is WOR_k_ReleaseAtOnceBudget, WOR_Release.h.)
constexpr float WOR_k_UnloadBudgetMs = 5.0f;

enum WOR_en_RequestState : uint32_t {
    WOR_k_RequestIdle = 0,
    WOR_k_RequestLoading = 1,
    WOR_k_RequestInclude = 2,
    WOR_k_RequestExclude = 3,
    WOR_k_RequestUnload = 4,
    WOR_k_RequestSwitch = 5,
    WOR_k_RequestRestart = 6,
};

// Results of the request operations, returned to scripts as integers.
enum WOR_en_RequestResult : int32_t {
    WOR_k_ResultOk = 0,                 // accepted, or nothing to do
    WOR_k_ResultBusy = 1,               // another request runs (restart only)
    WOR_k_ResultWaiting = 2,            // waits in the manager's stack, or a request runs
    WOR_k_ResultLoaded = 3,
    WOR_k_ResultUnloadPending = 4,
    WOR_k_ResultExcluding = 5,
    WOR_k_ResultNoKey = 6,              // -1 or not in the bigfile
    WOR_k_ResultNotAWorld = 7,
    WOR_k_ResultNotLoaded = 8,
    WOR_k_ResultLoadQueued = 9,
    WOR_k_ResultSwitchPending = 10,
    WOR_k_ResultIncludePending = 11,
    WOR_k_ResultIsCurrent = 12,
    WOR_k_ResultIsSwitchTarget = 13,
    WOR_k_ResultMainWorld = 14,         // being switched to, current, or a main world
    WOR_k_ResultIncluding = 15,
    WOR_k_ResultNotIncluded = 16,
    WOR_k_ResultIncluded = 17,
    WOR_k_ResultCannotInclude = 18,
    WOR_k_ResultCannotSwitch = 19,
    WOR_k_ResultLoadRefused = 20,
    WOR_k_ResultTooManyIncluded = 21,
    WOR_k_ResultReleaseCurrent = 22,
};

// Cross-world link records. The buffers are only set up while the manager's
// cross-world flag is on, which the start-up clears before any world loads.
struct WOR_st_CrossObjectLink {
    void* pvObject;
    uint32_t ulKey;
};
struct WOR_st_CrossEntryLink {
    void* pvEntry;
    uint32_t ulKey;
};

struct WOR_st_WorldManager {
    // The loader delivers the project record with a reference (flag 2), which
    // raises the first halfword of the record: it is this count, not a key.
    uint16_t m_uwReferenceCount;
    uint32_t m_ulParamTableKey;    // the project's parameter table; 0xFFFFFFFF: none
    PRM_st_Table* m_pstParamTable; // that table once loaded
    uint32_t m_ulDefaultWorldKey;  // the world started when none is named; 0xFFFFFFFF: none
    uint32_t m_ulPreloadKey;       // loaded with the project and kept by the loader
    uint32_t m_ulKey4;
    uint32_t m_ulKey5;
    uint32_t m_ulFlags;
    uint16_t m_uwIdCount;
    uint16_t m_auwIds[WOR_k_ProjectIdMax];
    int32_t m_lActiveCount;        // active worlds: m_apoWorlds[0 .. count)
    uint32_t m_ulObjectLoadMask;   // all bits set at creation
    WOR_cl_World* m_apoWorlds[WOR_k_ManagerWorldCount];
    int32_t m_lStackTop;           // loaded worlds waiting: m_apoWorlds[top .. 256); 256 empty
    WOR_cl_World* m_poSwitchTarget;
    WOR_cl_World* m_poNextMainWorld;
    WOR_cl_World* m_poUnloadWorld;
    uint32_t m_ulUnloadStep;
    WOR_cl_World* m_poIncludeWorld;
    WOR_cl_World* m_poIncludingWorld;
    WOR_cl_World* m_poExcludeWorld;
    uint32_t m_ulExcludeStep;
    WOR_cl_World* m_poRestartWorld;
    uint32_t m_ulRestartArgument;
    uint8_t m_ucRestartFlag;
    uint32_t m_ulRequestState;     // WOR_en_RequestState
    uint8_t m_ucLoadPending;
    uint8_t m_ucReleaseCurrentOnSwitch;
    uint8_t m_ucLinkBuffersAllocated;
    uint8_t m_bCrossWorld;         // the cross-world link flag, cleared by the start-up
    uint8_t m_bNoDefaultWorld;     // the project record was too short to name a default world
    uint32_t m_aulLoadedWorldSet[WOR_k_WorldListCount / 32];
    WOR_st_WorldKeyList* m_pstWorldList;
    WOR_st_CrossObjectLink* m_pstObjectLinks;
    uint32_t m_ulObjectLinkCount;
    WOR_st_CrossEntryLink* m_pstEntryLinks;
    uint32_t m_ulEntryLinkCount;
    WOR_cl_World* m_poExtraWorld;  // held with one reference of its own
    MAT_cl_Texture* m_pstDefaultTexture;
    uint32_t m_ulDefaultTextureKey;
    uint32_t m_ulWorldListKey;     // as read from the project
    // A pointer that AI code leaves with the manager (null until it does).
    void* m_pvAIPointer;
};

extern WOR_st_WorldManager* WOR_g_pstWorldManager;
// Key of the world whose unload runs; 0xFFFFFFFF when none.
extern uint32_t WOR_g_ulUnloadingWorldKey;

// ---- Creation and records -------------------------------------------------------------
// The default manager: no key, no world.
WOR_st_WorldManager* WOR_fn_poNewWorldManager();
// The loader's handler of the project record (type 0x55C9): reads the
// project into the existing manager (created when there is none) and
// returns it. A record shorter than its first three keys (default world,
// parameter table, preload) is refused after the message "The open project
// does not have a default world": the manager comes back marked
// m_bNoDefaultWorld, and the program ends its run in order with exit code
// WOR_k_ExitNoDefaultWorld (2).
void* WOR_fn_pLoadProject(int32_t lEntry, const LOA_st_LoadContext& roContext);
void WOR_fn_vResetProjectKeys(WOR_st_WorldManager* pstManager);
// Releases every world, record and buffer the manager holds and frees it.
void WOR_fn_vDestroyWorldManager(WOR_st_WorldManager* pstManager);
void WOR_fn_vRelocateWorldManager(WOR_st_WorldManager* pstManager);

// ---- World lists -----------------------------------------------------------------------
// A freshly loaded world waits on the stack until every load is finished.
void WOR_fn_vPushLoadedWorld(WOR_cl_World* world);
// The loader's finished hook: the stacked worlds become loaded and active.
void WOR_fn_vOnLoadsComplete();
void WOR_fn_vRemoveActiveWorld(WOR_cl_World* world);
bool WOR_fn_bIsActiveWorld(const WOR_cl_World* world);
bool WOR_fn_bIsActiveWorldKey(uint32_t key);
bool WOR_fn_bIsStackedWorld(const WOR_st_WorldManager* pstManager, const WOR_cl_World* world);
bool WOR_fn_bIsStackedWorldKey(const WOR_st_WorldManager* pstManager, uint32_t key);
int32_t WOR_fn_lFindWorldListIndex(uint32_t key);
// What the object module asks of the manager (OBJ_st_WorldServices): the
// object load mask (all bits without a manager), the loaded-world set (null
// without a manager), whether the world of a key is loaded (the current
// world, an active world or one waiting on the stack) and the current world.
// The world module's stop: the sequence players, navigation, the manager and
// the joint-controller sets.
void WOR_fn_vCloseWorldModule();
uint32_t WOR_fn_ulGetObjectLoadMask();
const uint32_t* WOR_fn_pulGetLoadedWorldSet();
bool WOR_fn_bIsWorldLoaded(uint32_t key);
WOR_cl_World* WOR_fn_poGetCurrentWorld();
int32_t WOR_fn_lFindIncludedWorld(const WOR_cl_World* world, uint32_t key);
void WOR_fn_vRecomputeLoadedWorldSet();
void WOR_fn_vSetExtraWorld(WOR_st_WorldManager* pstManager, WOR_cl_World* world);
void WOR_fn_vApplyWorldRenderSettings(WOR_cl_World* world);
// Moves the global request key lists into the world's own lists, with the
// first-world request key.
void WOR_fn_vHandOverRequestKeys(WOR_cl_World* world);
// The cross-world link buffers (set up by a main world's load while the
// cross-world flag is on) and their release.
void WOR_fn_vSetUpLinkBuffers(WOR_st_WorldManager* pstManager);
void WOR_fn_vReleaseLinkBuffers(WOR_st_WorldManager* pstManager);
void WOR_fn_vClearFrameData();
// WOR_fn_vSetSavedGameToLoad is in WOR_SavedGame.h.
// A world's name for scripts; any key not in the table gives
// "Unknown world (0x%08X)" in one static buffer.
const char* WOR_fn_pszGetWorldName(uint32_t key);

// ---- Requests (scripts, main thread, during the frame) -------------------------------
int32_t WOR_fn_lRequestLoad(uint32_t key, uint8_t asNextMainWorld);
int32_t WOR_fn_lGetLoadStatus(uint32_t key);
int32_t WOR_fn_lRequestSwitch(uint32_t key, uint8_t releaseCurrent);
int32_t WOR_fn_lRequestUnload(uint32_t key);
int32_t WOR_fn_lRequestInclude(uint32_t key);
int32_t WOR_fn_lGetIncludeStatus(uint32_t key);
int32_t WOR_fn_lRequestExclude(uint32_t key);   // 2 while another world's exclude runs
int32_t WOR_fn_lRequestRestart(uint32_t argument, uint8_t flag);
void WOR_fn_vReleaseNextMainWorld(WOR_st_WorldManager* pstManager);

// ---- End of frame -----------------------------------------------------------------------
// Applies the world requests of the frame that just ended: switch, restart,
// one unload step, one exclude step, include.
void WOR_fn_vProcessRequests();
void WOR_fn_vApplySwitch();
void WOR_fn_vStepUnload();
void WOR_fn_vStepExclude();
