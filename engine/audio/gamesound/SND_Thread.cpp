#include "engine/audio/gamesound/detail/SND_Thread.h"

#include <atomic>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"

SND_st_BankLoaderSelection SND_g_stBankSelection = {0, false};

namespace {

// Everything below but the pass list is guarded by the queue mutex.
struct SndThread_st_Queues {
    BAS_st_Array<uint32_t> stQueued;     // loads queued since the last commit
    BAS_st_Array<uint32_t> stCommitted;  // loads handed to the thread, not yet taken by a pass
    uint32_t ulCommittedJobs;            // loader jobs those commits announced
    BAS_st_Array<uint32_t> stUnloads;    // the last pushed is served first
    BAS_st_Array<uint32_t> stPass;       // the keys of the running pass (thread only)
    BAS_st_Array<uint32_t> stLoaded;     // the bank keys passes have loaded (thread only)
};
SndThread_st_Queues sndThread_stQueues = {};

HANDLE sndThread_hQueueMutex = nullptr;
HANDLE sndThread_hThread = nullptr;
std::atomic<bool> sndThread_bStop{false};
std::atomic<bool> sndThread_bCommonDone{false};
std::atomic<uint32_t> sndThread_ulBanksLoaded{0};
// Loader jobs whose pass is over but which the loader had not counted yet
// (thread only). The loader asks the commit hook for its jobs and adds them
// to its count when the hook returns; in between the thread may already have
// taken them and run a short pass. Ended then, such a job would find nothing
// to end and the count would stay up for ever, so it is ended by a later step.
uint32_t sndThread_ulUncountedJobs = 0;

// Without the mutexes (before the thread exists, in tests that step by hand)
// the queues are used by one thread only.
struct SndThread_st_QueueLock {
    SndThread_st_QueueLock() {
        if (sndThread_hQueueMutex) WaitForSingleObject(sndThread_hQueueMutex, INFINITE);
    }
    ~SndThread_st_QueueLock() {
        if (sndThread_hQueueMutex) ReleaseMutex(sndThread_hQueueMutex);
    }
    SndThread_st_QueueLock(const SndThread_st_QueueLock&) = delete;
    SndThread_st_QueueLock& operator=(const SndThread_st_QueueLock&) = delete;
};

bool sndThread_bHolds(const BAS_st_Array<uint32_t>* pstList, uint32_t ulKey) {
    uint32_t ulIndex = 0;
    return BAS_fn_bFindValueRaw(pstList, sizeof(uint32_t), &ulKey, &ulIndex);
}

void sndThread_vPush(BAS_st_Array<uint32_t>* pstList, uint32_t ulKey) {
    *static_cast<uint32_t*>(BAS_fn_pAppendRaw(pstList, sizeof(uint32_t))) = ulKey;
}

void sndThread_vAppendAll(BAS_st_Array<uint32_t>* pstTo, const BAS_st_Array<uint32_t>* pstFrom) {
    for (uint32_t i = 0; i < pstFrom->m_ulCount; ++i) sndThread_vPush(pstTo, *BAS_fn_pGetElement(pstFrom, i));
}

// A key and the table position it is sorted by.
struct SndThread_st_SortedKey {
    uint32_t ulPosition;  // the first entry of the key; 0xFFFFFFFF (last) when none
    uint32_t ulKey;
};
uint32_t sndThread_ulSortKey(const void* pvRecord) {
    return static_cast<const SndThread_st_SortedKey*>(pvRecord)->ulPosition;
}

void sndThread_vLoadList(uint32_t ulKey, bool bLanguage) {
    const int32_t lEntry = SND_fn_lFindFatEntry(ulKey, bLanguage);
    if (lEntry < 0) return;
    SND_g_stBankSelection.ulEntry = static_cast<uint32_t>(lEntry);
    SND_g_stBankSelection.bLanguage = bLanguage;
    uint32_t ulCount = 0;
    SND_tdstSoundFatItem* pItems = SND_fn_pGetFatItems(static_cast<uint32_t>(lEntry), bLanguage, &ulCount);
    SND_fn_vLoadFatItems(pItems, ulCount);
}

void sndThread_vUnloadList(uint32_t ulKey, bool bLanguage) {
    const int32_t lEntry = SND_fn_lFindFatEntry(ulKey, bLanguage);
    if (lEntry < 0) return;
    uint32_t ulCount = 0;
    const SND_tdstSoundFatItem* pItems = SND_fn_pGetFatItems(static_cast<uint32_t>(lEntry), bLanguage, &ulCount);
    SND_fn_vUnloadFatItems(pItems, ulCount);
}

// Ends the loader's jobs, each once the loader has counted it; the outside
// jobs it counts are only the sound thread's.
void sndThread_vEndJobs(uint32_t ulJobs) {
    ulJobs += sndThread_ulUncountedJobs;
    sndThread_ulUncountedJobs = 0;
    for (; ulJobs > 0; --ulJobs) {
        if (!LOA_g_pstLoader || LOA_g_pstLoader->m_lOutstandingWork.load() <= 0) {
            sndThread_ulUncountedJobs = ulJobs;
            return;
        }
        LOA_fn_vEndExternalWork();
    }
}

// The pass: the keys in table order, first every common list, then every
// list of the current language.
void sndThread_vLoadPass(BAS_st_Array<uint32_t>* pstKeys) {
    const uint32_t ulCount = pstKeys->m_ulCount;
    if (ulCount == 0) return;
    auto* pstSorted =
        static_cast<SndThread_st_SortedKey*>(MEM_fn_pvAlloc(ulCount * sizeof(SndThread_st_SortedKey)));
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint32_t ulKey = *BAS_fn_pGetElement(pstKeys, i);
        pstSorted[i].ulKey = ulKey;
        pstSorted[i].ulPosition = static_cast<uint32_t>(SND_fn_lFirstFatEntry(ulKey));
    }
    BAS_fn_vSort(pstSorted, sizeof(SndThread_st_SortedKey), ulCount, sndThread_ulSortKey);
    for (uint32_t i = 0; i < ulCount; ++i) sndThread_vLoadList(pstSorted[i].ulKey, false);
    sndThread_bCommonDone.store(true);
    for (uint32_t i = 0; i < ulCount; ++i) {
        sndThread_vLoadList(pstSorted[i].ulKey, true);
        // A bank counts once, however often it is loaded again.
        BAS_st_Array<uint32_t>* pstLoaded = &sndThread_stQueues.stLoaded;
        if (pstSorted[i].ulPosition != 0xFFFFFFFFu && !sndThread_bHolds(pstLoaded, pstSorted[i].ulKey)) {
            sndThread_vPush(pstLoaded, pstSorted[i].ulKey);
            sndThread_ulBanksLoaded.store(pstLoaded->m_ulCount);
        }
    }
    MEM_fn_vFree(pstSorted);
}

// One step under the thread's locks; false when there is no interface to
// step. The step runs under the third engine mutex, which a heap compaction
// takes with the other two: records never move under it. It loads what
// sounds AI code plays, so it waits while AI code runs; the AI lock comes
// first, as on the AI's side (a native may hold this thread).
bool sndThread_bLockedStep() {
    BAS_fn_vTakeAILock();
    MEM_fn_vLockThirdEngineMutex();
    const bool bInterface = SND_g_poInterface != nullptr;
    if (bInterface) SND_fn_vSoundThreadStep();
    MEM_fn_vUnlockThirdEngineMutex();
    BAS_fn_vGiveAILock();
    return bInterface;
}

DWORD sndThread_ulMain(LPVOID) {
    while (!sndThread_bStop.load()) {
        sndThread_bLockedStep();
        Sleep(5);
    }
    return 0;
}

}  // namespace

bool SND_fn_bQueueBankLoad(uint32_t ulKey) {
    SndThread_st_QueueLock lock;
    if (sndThread_bHolds(&sndThread_stQueues.stUnloads, ulKey)) return false;
    sndThread_vPush(&sndThread_stQueues.stQueued, ulKey);
    return true;
}

bool SND_fn_bQueueBankUnload(uint32_t ulKey) {
    SndThread_st_QueueLock lock;
    if (sndThread_bHolds(&sndThread_stQueues.stQueued, ulKey) ||
        sndThread_bHolds(&sndThread_stQueues.stCommitted, ulKey))
        return false;
    sndThread_vPush(&sndThread_stQueues.stUnloads, ulKey);
    return true;
}

int32_t SND_fn_bCommitBankLoads() {
    SndThread_st_QueueLock lock;
    if (sndThread_stQueues.stQueued.m_ulCount == 0) return 0;
    sndThread_vAppendAll(&sndThread_stQueues.stCommitted, &sndThread_stQueues.stQueued);
    BAS_fn_vClearArray(&sndThread_stQueues.stQueued);
    ++sndThread_stQueues.ulCommittedJobs;
    return 1;
}

bool SND_fn_bIsCommonDataLoaded() { return sndThread_bCommonDone.load(); }

void SND_fn_vResetBankQueues() {
    SndThread_st_QueueLock lock;
    BAS_fn_vClearArray(&sndThread_stQueues.stQueued);
    BAS_fn_vClearArray(&sndThread_stQueues.stUnloads);
    // Committed loads stay: the loader waits for their job, which the next
    // step ends.
}

uint32_t SND_fn_ulQueuedLoadCount() {
    SndThread_st_QueueLock lock;
    return sndThread_stQueues.stQueued.m_ulCount;
}

uint32_t SND_fn_ulQueuedUnloadCount() {
    SndThread_st_QueueLock lock;
    return sndThread_stQueues.stUnloads.m_ulCount;
}

uint32_t SND_fn_ulBanksLoaded() { return sndThread_ulBanksLoaded.load(); }

void SND_fn_vSoundThreadStep() {
    // Take the committed loads and their jobs.
    uint32_t ulJobs = 0;
    {
        SndThread_st_QueueLock lock;
        ulJobs = sndThread_stQueues.ulCommittedJobs;
        sndThread_stQueues.ulCommittedJobs = 0;
        BAS_fn_vClearArray(&sndThread_stQueues.stPass);
        sndThread_vAppendAll(&sndThread_stQueues.stPass, &sndThread_stQueues.stCommitted);
        BAS_fn_vClearArray(&sndThread_stQueues.stCommitted);
    }
    const bool bStarted = SND_fn_bEngineStarted() && SND_fn_bSoundEnabled() && SND_g_pstSoundFat;
    if (ulJobs) {
        // Before the interface is started a load is answered at once, so that
        // no flush waits for it.
        if (bStarted) {
            sndThread_bCommonDone.store(false);
            sndThread_vLoadPass(&sndThread_stQueues.stPass);
        }
        BAS_fn_vClearArray(&sndThread_stQueues.stPass);
    }
    sndThread_vEndJobs(ulJobs);

    // One unload per step, the last pushed first.
    uint32_t ulKey = 0;
    {
        SndThread_st_QueueLock lock;
        BAS_st_Array<uint32_t>* pstUnloads = &sndThread_stQueues.stUnloads;
        if (pstUnloads->m_ulCount == 0) return;
        if (!bStarted) {
            BAS_fn_vClearArray(pstUnloads);
            return;
        }
        ulKey = *BAS_fn_pGetElement(pstUnloads, pstUnloads->m_ulCount - 1);
        --pstUnloads->m_ulCount;
    }
    sndThread_vUnloadList(ulKey, false);
    sndThread_vUnloadList(ulKey, true);
}

void SND_fn_vSettleBankQueues() {
    for (;;) {
        {
            SndThread_st_QueueLock lock;
            if (sndThread_stQueues.stUnloads.m_ulCount == 0 && sndThread_stQueues.ulCommittedJobs == 0) return;
        }
        // The thread may take a step meanwhile: each step is whole under the
        // locks, and the queues are looked at again after it.
        if (!sndThread_bLockedStep()) return;
    }
}

void SND_fn_vRelocateBankQueues() {
    BAS_fn_vRelocateArrayData(&sndThread_stQueues.stQueued);
    BAS_fn_vRelocateArrayData(&sndThread_stQueues.stCommitted);
    BAS_fn_vRelocateArrayData(&sndThread_stQueues.stUnloads);
    BAS_fn_vRelocateArrayData(&sndThread_stQueues.stPass);
    BAS_fn_vRelocateArrayData(&sndThread_stQueues.stLoaded);
}

void SND_fn_vHoldSoundThread() {
    if (sndThread_hThread) MEM_fn_vLockThirdEngineMutex();
}

void SND_fn_vReleaseSoundThread() {
    if (sndThread_hThread) MEM_fn_vUnlockThirdEngineMutex();
}

void SND_fn_vUnloadAllBanks() {
    SND_fn_vHoldSoundThread();
    if (SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat) {
        for (uint32_t e = 0; e < pstTable->ulCount; ++e) {
            SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
            SND_fn_vDropFatItems(stEntry.pShared, stEntry.pShared ? stEntry.ulSharedCount : 0);
            for (SND_tdstSoundFatItem* pList : stEntry.apLanguage)
                SND_fn_vDropFatItems(pList, pList ? stEntry.ulLanguageCount : 0);
        }
    }
    SND_fn_vReleaseSoundThread();
}

void SND_fn_vStartSoundThread() {
    if (sndThread_hThread) return;
    if (!sndThread_hQueueMutex) sndThread_hQueueMutex = CreateMutexA(nullptr, FALSE, nullptr);
    // A new run counts its banks afresh.
    BAS_fn_vClearArray(&sndThread_stQueues.stLoaded);
    sndThread_ulBanksLoaded.store(0);
    sndThread_bStop.store(false);
    sndThread_hThread = CreateThread(nullptr, 0, sndThread_ulMain, nullptr, CREATE_SUSPENDED, nullptr);
    SetThreadPriority(sndThread_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
    ResumeThread(sndThread_hThread);
}

bool SND_fn_bSoundThreadRunning() { return sndThread_hThread != nullptr; }

void SND_fn_vStopSoundThread() {
    if (sndThread_hThread) {
        sndThread_bStop.store(true);
        WaitForSingleObject(sndThread_hThread, INFINITE);
        CloseHandle(sndThread_hThread);
        sndThread_hThread = nullptr;
    }
    // Jobs the thread never took or never ended still hold the loader: end
    // them (on the main thread, the loader has counted them by now).
    uint32_t ulJobs = sndThread_ulUncountedJobs;
    sndThread_ulUncountedJobs = 0;
    {
        SndThread_st_QueueLock lock;
        ulJobs += sndThread_stQueues.ulCommittedJobs;
        sndThread_stQueues.ulCommittedJobs = 0;
    }
    for (uint32_t j = 0; j < ulJobs; ++j) LOA_fn_vEndExternalWork();
    BAS_fn_vFreeArray(&sndThread_stQueues.stQueued);
    BAS_fn_vFreeArray(&sndThread_stQueues.stCommitted);
    BAS_fn_vFreeArray(&sndThread_stQueues.stUnloads);
    BAS_fn_vFreeArray(&sndThread_stQueues.stPass);
    // The count stays for the run's report; the keys behind it go.
    BAS_fn_vFreeArray(&sndThread_stQueues.stLoaded);
    if (sndThread_hQueueMutex) CloseHandle(sndThread_hQueueMutex);
    sndThread_hQueueMutex = nullptr;
    sndThread_bCommonDone.store(false);
}
