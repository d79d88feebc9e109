#pragma once
// The propagation manager: the one object behind the VPSP_ entries. It owns
// the live micro and the thread's snapshot of it, the propagated sound
// objects and types, the loaded zones, the portals and their path table, the
// game's callbacks, and the propagation thread that recomputes, one object
// per step, the paths from the sound objects to the micro.
//
// Locks, always in this order: the sound engine's thread lock, the
// propagation interface lock, the manager lock. The thread takes the
// interface lock for its short exchanges (pick, micro test, copy back, cycle
// times, zone callbacks) and the manager lock while it computes one object.
// It calls the sound engine (mute, unmute) only after it has released the
// manager lock, so a debug reader waiting for the manager lock under the
// interface lock never closes a cycle with the thread lock.
#include <cstdint>

#include "sound/include/SNDinclude.h"
#include "sound/zones/SNDzone.h"

// A propagated sound-object type (defined with the propagated requests).
struct VPSP_tdstSoundType;

// Writes the micro's x and y, its height and the zone that holds it.
using VPSP_tdfnMicroCallback = void (*)(float* pXY, float* pHeight, SNDZone** ppZone);
// Writes the micro's front and right directions (two floats each).
using VPSP_tdfnMicroOrientationCallback = void (*)(float* pFront, float* pRight);
// Turns a propagation point {x, y, height} of a zone into three world floats.
using VPSP_tdfnConvertCallback = void (*)(const float* pPoint, int32_t lZoneId, float* pOut);
// Dynamic loading mode: asked once per thread step for every zone; when it
// sets the flag, the five words are the cell update of the zone (cells to
// add, their descriptions, their sizes, cells to remove, their ids).
using VPSP_tdfnZoneUpdateCallback = void (*)(SNDZone* pZone, uint32_t* pbUpdate, uintptr_t* pWords);
using VPSP_tdfnZoneUpdatedCallback = void (*)(SNDZone* pZone);

struct VPSP_tdstDynamicLoadingMode {
    uintptr_t ulUserWord;  // the incremental flag of the cell updates
    VPSP_tdfnZoneUpdateCallback pfnZoneUpdate;
    VPSP_tdfnZoneUpdatedCallback pfnZoneUpdated;
};

// Period of the thread in 16.16 seconds: 0.1 s.
constexpr int32_t VPSP_k_lDefaultPeriod = 6553;
// Stack of the propagation thread.
constexpr uint32_t VPSP_k_ulThreadStackSize = 64 * 1024;

class VPSP_Manager : public SoundMicroDesc {
public:
    // Sets the defaults; starts nothing. pInterfaceLock is the lock the
    // thread takes for its exchanges with the entries (null: none, for
    // tests that drive the manager without the interface).
    explicit VPSP_Manager(CRITICAL_SECTION* pInterfaceLock);
    // Stops and joins the thread when it runs, then frees what the manager
    // owns, and the zones and portals still loaded (no entry reaches them after).
    ~VPSP_Manager() override;
    VPSP_Manager(const VPSP_Manager&) = delete;
    VPSP_Manager& operator=(const VPSP_Manager&) = delete;

    // Starts the propagation thread on a 64 KB stack; false when it could
    // not be started.
    bool StartThread();
    // Sets the stop flag and the stop event (which ends any sleep of the
    // thread at once) and joins the thread. Safe to call twice.
    void StopThread();
    bool IsThreadRunning() const { return m_bThreadStarted != 0; }

    // ---- Per-frame update (game thread, under the interface lock) ----
    void Update();
    void UpdateMicro();
    void UpdateSoundObject(SoundObjectDesc* pObject);

    // Moved test: another zone, or more than 0.5 in x or y, or more than 0.2
    // in height.
    static bool HasMoved(const SNDNode& oNode, const SNDZone* pZone, float fHeight, const SNDNode& oStored,
                         const SNDZone* pStoredZone, float fStoredHeight);

    // 100 x compute time / load denominator, -1 before the first cycle has
    // ended; the number of sound objects into pulCount when given.
    float GetLoad(uint32_t* pulCount);

    // Period in 16.16 seconds. SetUpdateRate refuses (message, false) a rate
    // not above 0 or one whose period is below one 16.16 unit.
    int32_t GetPeriod() const;
    bool SetUpdateRate(float fRate, float* pfPrevious);

    // ---- Thread ----
    // One step of the thread: picks the next object that needs it, runs the
    // zone callbacks, refreshes the snapshot, computes the object on the
    // private copy and copies the results back. False when no object was
    // left in this cycle (the processed flags are then cleared).
    bool Step(SoundObjectDesc* pPrivate);
    // One cycle: steps until no object is left, then stores the cycle's
    // times and sleeps the rest of the period (or until stopped).
    void RunCycle(SoundObjectDesc* pPrivate);
    // Computes one object on the private copy (the manager lock held):
    // disabled, direct or through the routes, then the result.
    void ComputeObject(SoundObjectDesc* pObject);
    // The zone callbacks of the dynamic loading mode; true when a zone's
    // cells changed (every cache of nodes in reach is then cleared).
    bool RunZoneCallbacks();

    // ---- Lists ----
    // True when the zone is in the manager's zone list: entries given a
    // zone handle act only on such zones.
    bool IsLoadedZone(const SNDZone* pZone) const;
    SNDZone* FindZoneById(int32_t lZoneId) const;
    SoundObjectDesc* FindObject(const void* pGameObject, const VPSP_tdstSoundType* pType) const;

    void EnterLock() { EnterCriticalSection(&m_stLock); }
    void LeaveLock() { LeaveCriticalSection(&m_stLock); }
    void EnterInterfaceLock() {
        if (m_pInterfaceLock) EnterCriticalSection(m_pInterfaceLock);
    }
    void LeaveInterfaceLock() {
        if (m_pInterfaceLock) LeaveCriticalSection(m_pInterfaceLock);
    }

    // ---- The manager record ----
    // The live micro is this object's own descriptor (m_oNode, m_pZone,
    // m_fHeight, m_bMoved), written by the per-frame update.
    SoundMicroDesc m_oSnapshot;
    uint32_t m_bPropagationEnabled = 1;
    float m_fObstructionScale = 3.0f;
    int32_t m_lPeriod = VPSP_k_lDefaultPeriod;  // read by the thread under the interface lock
    uint32_t m_bStop = 0;
    float m_fLoadDenominator = 0.f;
    float m_fComputeTime = 0.f;
    float m_fReceptionDistance = SND_k_fPropagationInfinity;
    VPSP_tdstDynamicLoadingMode m_stDynamicLoading{1, nullptr, nullptr};
    VPSP_tdfnMicroCallback m_pfnMicro = nullptr;
    VPSP_tdfnMicroOrientationCallback m_pfnMicroOrientation = nullptr;
    VPSP_tdfnConvertCallback m_pfnConvert = nullptr;
    // Propagated sound objects in creation order (owned).
    CPointerVector<SoundObjectDesc*> m_oObjects;
    // Propagated types (owned by the propagated requests).
    CSndList<VPSP_tdstSoundType*> m_oTypes;
    // Loaded zones in load order (the game's).
    CPointerVector<SNDZone*> m_oZones;
    // Portals in creation order (the game's) and their path table.
    CPointerVector<SNDPortal*> m_oPortals;
    SNDPortalPathTable m_oPortalTable;
    int32_t m_lRequestIdSeed = 0;

private:
    static DWORD threadMain(void* pvManager);
    void runThread();
    bool isStopping();
    void destroyTimers();
    // Sleeps up to the given milliseconds or until the stop event.
    void sleepOrStop(float fMilliseconds);

    CRITICAL_SECTION m_stLock;
    CRITICAL_SECTION* m_pInterfaceLock;
    SND_Thread m_oThread;
    SND_Event m_oStopEvent;
    uint32_t m_bThreadStarted = 0;
    SND_hTimer m_hCycleTimer = nullptr;
    SND_hTimer m_hOutsideTimer = nullptr;
};

// ---- The thread's exchanges with a shared object (VPSP_Manager.cpp) ----
// Copies what the computation reads (identity, position, zone, height,
// flags, request mappings, attribute cache) into the private descriptor.
void VPSP_fn_vCopyObjectIn(SoundObjectDesc* pPrivate, const SoundObjectDesc& oShared);
// Gives the shared object the private results (both paths, distances, blend
// weight, openings, apparent positions, heights, flags); the private copy
// keeps the object's previous paths, freed by its next copy in.
void VPSP_fn_vCopyResultsBack(SoundObjectDesc* pShared, SoundObjectDesc* pPrivate);
// Path nodes belong to the path that lists them (allocated with new); this
// frees them and empties the path (length 1e30, obstruction 0).
void VPSP_fn_vClearPath(SNDPropagationPath* pPath);
// Exchanges the contents of two paths.
void VPSP_fn_vSwapPaths(SNDPropagationPath* pA, SNDPropagationPath* pB);
// The direct case: the first path [object, micro] of the straight length,
// no second path, blend weight 0, no route, no last portal.
void VPSP_fn_vSetDirectPath(VPSP_Manager* pManager, SoundObjectDesc* pObject);

// ---- Called by the manager, defined with the parts they belong to ----
// Path search (VPSP_Paths.cpp), under the manager lock, on the private copy:
// true when the object lies in the micro's zone and sees the micro.
bool VPSP_fn_bSeesMicroInItsZone(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Both routes from the object to the micro through zones and portals.
void VPSP_fn_vComputeRoutes(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Obstruction, openings and apparent positions (VPSP_Obstruction.cpp), under
// the manager lock, on the private copy; makes no sound engine call.
void VPSP_fn_vApplyResult(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Mutes or unmutes the object in the sound engine as the result asks; the
// thread calls it after releasing the manager lock, holding no lock.
void VPSP_fn_vApplyMute(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Propagated requests (VPSP_Requests.cpp), under the interface lock:
// replays the object's queued commands once it has a first path.
void VPSP_fn_vReplayCommands(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Drops the mappings whose request no longer plays (above 10 mappings).
void VPSP_fn_vDropEndedMappings(VPSP_Manager* pManager, SoundObjectDesc* pObject);
// Deletes every object without queued commands that plays no more.
void VPSP_fn_vDeleteEndedObjects(VPSP_Manager* pManager);
// Kills every propagated object at once (fade 0) and deletes it.
void VPSP_fn_vKillAllObjectsNow(VPSP_Manager* pManager);
// Frees the propagated type records.
void VPSP_fn_vFreeTypes(VPSP_Manager* pManager);
// The position callback of the object's type: (x, y), height and zone.
void VPSP_fn_vGetObjectPosition(VPSP_Manager* pManager, SoundObjectDesc* pObject, float* pXY, float* pHeight,
                                SNDZone** ppZone);
