// Asynchronous streams: streamed sound files are read from disk on reader
// threads into a ring buffer per stream, and handed to the stream's one
// consumer (the mixer's streaming source or a loader) as it asks.
//
// Locks: the streams mutex guards the list of file records, the slot
// assignment and the hand-over of every request; each slot's mutex guards its
// two request lists. A request goes back to its consumer through its `done`
// flag, which the reader thread sets when it no longer touches the request:
// the consumer polls the flag, not a lock the reader holds while it reads,
// so a consumer waiting for data never contends with the read it waits for.
// A stream itself has no lock.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/detail/SNDcontainer.h"

namespace {

struct SND_ReadRequest;

// One file of a stream.
struct SND_FileRecord {
    char szPath[SND_k_ulMaxFilePath + 1];
    bool bOpened;
    HANDLE hFile;
    SND_ReadRequest* pInFlight;  // at most one
    uint32_t ulSlot;
    SND_FileRecord* pNext;
};

struct SND_ReadRequest {
    // Set (release) by the reader thread as its last touch of the request;
    // from then on the request and what the read filled belong to the consumer.
    std::atomic<bool> bDone;
    bool bValid;  // cleared when the file could not be opened
    bool bOpened;
    HANDLE hFile;
    char szPath[SND_k_ulMaxFilePath + 1];
    // The free part of the stream's ring: the reader thread reads straight
    // into it, since the consumer never touches free bytes.
    uint8_t* pDest;
    // The ring of a stream destroyed while this read was queued or running:
    // freed with the request, after the reader thread is done with it.
    uint8_t* pOrphanRing;
    uint32_t ulSize;
    uint64_t ullOffset;
    uint32_t ulRead;
};

struct SND_RequestNode {
    SND_ReadRequest* pRequest;
    SND_RequestNode* pNext;
};

struct SND_ReaderSlot {
    HANDLE hThread;
    DWORD ulThreadId;
    HANDLE hMutex;  // guards the two lists
    SND_RequestNode* pReads;
    SND_RequestNode* pCloses;
    HANDLE hStarted, hWake, hQuit;
};

// Global stream state.
HANDLE g_hStreamsMutex = nullptr;
uint32_t g_ulSlotCount = 0;
SND_ReaderSlot* g_pSlots = nullptr;
bool g_bInitialized = false;
uint32_t g_ulBufferMultiplier = 1;
float g_fPrefetchSeconds = 0.1f;
SND_FileRecord* g_pFileRecords = nullptr;

// Streams that exist, so that a destroyed or made-up handle is refused.
std::mutex g_oLiveMutex;
VeskMap<uintptr_t, SND_NoValue>& liveStreams() {
    static VeskMap<uintptr_t, SND_NoValue> s_oLive;
    return s_oLive;
}

void diagnostic(const char* szFormat, const char* szPath, DWORD ulError) {
    char acText[SND_k_ulMaxFilePath + 96];
    std::snprintf(acText, sizeof acText, szFormat, szPath, static_cast<int>(ulError));
    DBG_fn_vTrace("[VESK] %s", acText);
}

template <class T>
T* newSnd() {
    return new (SND_fn_pvMallocSnd(sizeof(T))) T();
}

void pushFront(SND_RequestNode*& rpList, SND_ReadRequest* pRequest) {
    SND_RequestNode* pNode = newSnd<SND_RequestNode>();
    pNode->pRequest = pRequest;
    pNode->pNext = rpList;
    rpList = pNode;
}

SND_ReadRequest* popFront(SND_RequestNode*& rpList) {
    SND_RequestNode* pNode = rpList;
    if (!pNode) return nullptr;
    rpList = pNode->pNext;
    SND_ReadRequest* pRequest = pNode->pRequest;
    SND_fn_vFreeSnd(pNode);
    return pRequest;
}

bool removeFrom(SND_RequestNode*& rpList, SND_ReadRequest* pRequest) {
    for (SND_RequestNode** pp = &rpList; *pp; pp = &(*pp)->pNext)
        if ((*pp)->pRequest == pRequest) {
            SND_RequestNode* pNode = *pp;
            *pp = pNode->pNext;
            SND_fn_vFreeSnd(pNode);
            return true;
        }
    return false;
}

void freeRequest(SND_ReadRequest* pRequest) {
    SND_fn_vFreeSnd(pRequest->pOrphanRing);
    SND_fn_vFreeSnd(pRequest);
}

// Discards a request whose stream went away, with the file it holds.
void discardRequest(SND_ReadRequest* pRequest) {
    if (pRequest->bOpened && pRequest->hFile != INVALID_HANDLE_VALUE) CloseHandle(pRequest->hFile);
    freeRequest(pRequest);
}

void serveRead(SND_ReadRequest* pRequest) {
    if (!pRequest->bOpened) {
        HANDLE hFile = CreateFileA(pRequest->szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            diagnostic("Cannot open file %s (Error %d).", pRequest->szPath, GetLastError());
            pRequest->bValid = false;
        } else {
            pRequest->hFile = hFile;
            pRequest->bOpened = true;
        }
    }
    if (pRequest->bOpened) {
        LONG lHigh = static_cast<LONG>(pRequest->ullOffset >> 32);
        DWORD ulRead = 0;
        bool bOk = !(SetFilePointer(pRequest->hFile, static_cast<LONG>(pRequest->ullOffset & 0xFFFFFFFFu), &lHigh,
                                    FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
                     GetLastError() != 0) &&
                   ReadFile(pRequest->hFile, pRequest->pDest, pRequest->ulSize, &ulRead, nullptr);
        if (!bOk) diagnostic("Cannot read file %s (Error %d).", pRequest->szPath, GetLastError());
        pRequest->ulRead = bOk ? ulRead : 0;
    }
    pRequest->bDone.store(true, std::memory_order_release);  // the consumer may free it from here on
}

DWORD readerThread(void* pvSlot) {
    SND_ReaderSlot* pSlot = static_cast<SND_ReaderSlot*>(pvSlot);
    SetEvent(pSlot->hStarted);
    for (;;) {
        WaitForSingleObject(pSlot->hWake, INFINITE);
        if (WaitForSingleObject(pSlot->hQuit, 0) == WAIT_OBJECT_0) break;
        // Every wake drains both lists, so no queued read waits for another wake.
        WaitForSingleObject(pSlot->hMutex, INFINITE);
        while (SND_ReadRequest* pRequest = popFront(pSlot->pReads)) {
            ReleaseMutex(pSlot->hMutex);
            serveRead(pRequest);
            WaitForSingleObject(pSlot->hMutex, INFINITE);
        }
        SND_RequestNode* pCloses = pSlot->pCloses;
        pSlot->pCloses = nullptr;
        ReleaseMutex(pSlot->hMutex);
        while (SND_ReadRequest* pRequest = popFront(pCloses)) discardRequest(pRequest);
    }
    return 0;
}

void closeSlot(SND_ReaderSlot& stSlot) {
    for (HANDLE* ph : {&stSlot.hThread, &stSlot.hMutex, &stSlot.hStarted, &stSlot.hWake, &stSlot.hQuit})
        if (*ph) {
            CloseHandle(*ph);
            *ph = nullptr;
        }
}

bool startSlot(SND_ReaderSlot& stSlot) {
    stSlot = SND_ReaderSlot{};
    stSlot.hStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stSlot.hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stSlot.hQuit = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stSlot.hMutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (stSlot.hStarted && stSlot.hWake && stSlot.hQuit && stSlot.hMutex)
        stSlot.hThread = CreateThread(nullptr, 32000, readerThread, &stSlot, 0, &stSlot.ulThreadId);
    if (!stSlot.hThread || WaitForSingleObject(stSlot.hStarted, INFINITE) != WAIT_OBJECT_0) {
        closeSlot(stSlot);
        return false;
    }
    return true;
}

void stopSlot(SND_ReaderSlot& stSlot) {
    SetEvent(stSlot.hQuit);
    SetEvent(stSlot.hWake);
    WaitForSingleObject(stSlot.hThread, INFINITE);
    while (SND_ReadRequest* pRequest = popFront(stSlot.pCloses)) discardRequest(pRequest);
    closeSlot(stSlot);
}

// Under the streams mutex.
bool issueRead(SND_FileRecord* pFile, uint32_t ulSize, uint64_t ullOffset, uint8_t* pDest) {
    if (!g_bInitialized || pFile->pInFlight) return false;
    if (pFile->ulSlot >= g_ulSlotCount) pFile->ulSlot = 0;  // made before a restart with fewer threads
    SND_ReadRequest* pRequest = newSnd<SND_ReadRequest>();
    pRequest->bValid = true;
    pRequest->bOpened = pFile->bOpened;
    pRequest->hFile = pFile->hFile;
    std::memcpy(pRequest->szPath, pFile->szPath, sizeof pRequest->szPath);
    pRequest->pDest = pDest;
    pRequest->pOrphanRing = nullptr;
    pRequest->ulSize = ulSize;
    pRequest->ullOffset = ullOffset;
    SND_ReaderSlot& stSlot = g_pSlots[pFile->ulSlot];
    WaitForSingleObject(stSlot.hMutex, INFINITE);
    pushFront(stSlot.pReads, pRequest);
    pFile->pInFlight = pRequest;
    ReleaseMutex(stSlot.hMutex);
    SetEvent(stSlot.hWake);
    return true;
}

// Under the streams mutex, for a stream that issued a read: true when the read
// is over, with the bytes it brought (0 when its file could not be opened, or
// when the reader threads were stopped and took it with them).
bool completeRead(SND_FileRecord* pFile, uint32_t* pulRead) {
    SND_ReadRequest* pRequest = pFile->pInFlight;
    *pulRead = 0;
    if (!pRequest) return true;
    if (!pRequest->bDone.load(std::memory_order_acquire)) return false;
    if (pRequest->bValid) {
        *pulRead = pRequest->ulRead;
        if (!pFile->bOpened) {
            pFile->hFile = pRequest->hFile;
            pFile->bOpened = true;
        }
    }
    pFile->pInFlight = nullptr;
    freeRequest(pRequest);
    return true;
}

}  // namespace

struct SND_StreamAsync {
    int32_t lState;  // 0 idle, 1 reading, 2 every requested byte arrived
    SND_FileRecord* pFile;
    uint32_t ulReceived;
    uint32_t ulTotal;
    uint64_t ullOffset;
    uint32_t ulInFlight;
    uint8_t* pRing;
    uint32_t ulRingSize;
    uint32_t ulReadPos, ulWritePos, ulUnread;
    char szPath[SND_k_ulMaxStreamPath + 1];
};

namespace {

bool isLive(SND_hStream h) {
    if (!h || h == SND_k_hNoStream) return false;
    std::lock_guard<std::mutex> oGuard(g_oLiveMutex);
    return liveStreams().Find(reinterpret_cast<uintptr_t>(h)) != liveStreams().End();
}

void lockStreams() {
    if (g_hStreamsMutex) WaitForSingleObject(g_hStreamsMutex, INFINITE);
}
void unlockStreams() {
    if (g_hStreamsMutex) ReleaseMutex(g_hStreamsMutex);
}

void unlinkFileRecord(SND_FileRecord* pFile) {
    for (SND_FileRecord** pp = &g_pFileRecords; *pp; pp = &(*pp)->pNext)
        if (*pp == pFile) {
            *pp = pFile->pNext;
            return;
        }
}

void copyRing(SND_StreamAsync* s, uint8_t* pDest, uint32_t ulCount) {
    uint32_t ulFirst = s->ulRingSize - s->ulReadPos;
    if (ulFirst > ulCount) ulFirst = ulCount;
    std::memcpy(pDest, s->pRing + s->ulReadPos, ulFirst);
    std::memcpy(pDest + ulFirst, s->pRing, ulCount - ulFirst);
    s->ulReadPos = (s->ulReadPos + ulCount) % s->ulRingSize;
    s->ulUnread -= ulCount;
}

}  // namespace

uint32_t SND_fn_ulStreamRingSize(int32_t lBytesPerSecond) {
    double dRate = lBytesPerSecond == -2 ? 102400.0 : static_cast<double>(lBytesPerSecond);
    double dSize = static_cast<double>(g_ulBufferMultiplier) * dRate * static_cast<double>(g_fPrefetchSeconds);
    uint32_t ulSize = dSize <= 16000.0 ? 16000u : dSize >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(dSize);
    return ulSize & ~31u;
}

uint32_t SND_fn_ulGetStreamRingSize(SND_hStream h) { return isLive(h) ? h->ulRingSize : 0; }

void SND_fn_vResetStreamSettings() {
    g_ulBufferMultiplier = 1;
    g_fPrefetchSeconds = 0.1f;
}

extern "C" {

bool SND_fn_bInitStreamAsyncSnd(uint32_t ulThreadCount, float) {
    if (ulThreadCount == 0 || g_bInitialized) return false;
    g_hStreamsMutex = CreateMutexA(nullptr, TRUE, nullptr);
    if (!g_hStreamsMutex) return false;
    g_ulSlotCount = ulThreadCount;
    g_ulBufferMultiplier = ulThreadCount;
    g_pSlots = static_cast<SND_ReaderSlot*>(SND_fn_pvMallocSnd(sizeof(SND_ReaderSlot) * ulThreadCount));
    for (uint32_t i = 0; i < ulThreadCount; ++i) {
        if (!startSlot(g_pSlots[i])) {
            for (uint32_t j = 0; j < i; ++j) stopSlot(g_pSlots[j]);
            SND_fn_vFreeSnd(g_pSlots);
            g_pSlots = nullptr;
            g_ulSlotCount = 0;
            ReleaseMutex(g_hStreamsMutex);
            CloseHandle(g_hStreamsMutex);
            g_hStreamsMutex = nullptr;
            return false;
        }
    }
    g_bInitialized = true;
    ReleaseMutex(g_hStreamsMutex);
    return true;
}

void SND_fn_vDesInitStreamAsyncSnd() {
    if (!g_bInitialized) return;
    WaitForSingleObject(g_hStreamsMutex, INFINITE);
    for (uint32_t i = 0; i < g_ulSlotCount; ++i) stopSlot(g_pSlots[i]);
    // Reads still in flight go with their threads; the streams that issued
    // them see no more data (their next synchronisation ends with an error).
    for (SND_FileRecord* pFile = g_pFileRecords; pFile; pFile = pFile->pNext) {
        SND_ReadRequest* pRequest = pFile->pInFlight;
        if (!pRequest) continue;
        removeFrom(g_pSlots[pFile->ulSlot].pReads, pRequest);
        if (pRequest->bOpened && !pFile->bOpened)
            discardRequest(pRequest);
        else
            freeRequest(pRequest);
        pFile->pInFlight = nullptr;
    }
    for (uint32_t i = 0; i < g_ulSlotCount; ++i)
        while (SND_ReadRequest* pRequest = popFront(g_pSlots[i].pReads)) discardRequest(pRequest);
    SND_fn_vFreeSnd(g_pSlots);
    g_pSlots = nullptr;
    g_ulSlotCount = 0;
    g_bInitialized = false;
    HANDLE hMutex = g_hStreamsMutex;
    g_hStreamsMutex = nullptr;
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

void SND_fn_vEnableSmallPrefetchForRuzedUzuzir() { g_fPrefetchSeconds = 0.01f; }

SND_hStream SND_fn_hCreateStreamAsyncSnd(const char* szPath, int32_t lBytesPerSecond) {
    if (!g_bInitialized || !SND_fn_bIsSafeSoundPath(szPath, SND_k_ulMaxStreamPath)) return SND_k_hNoStream;
    SND_StreamAsync* s = newSnd<SND_StreamAsync>();
    std::memcpy(s->szPath, szPath, std::strlen(szPath) + 1);
    s->ulRingSize = SND_fn_ulStreamRingSize(lBytesPerSecond);
    s->pRing = static_cast<uint8_t*>(SND_fn_pvMallocSnd(s->ulRingSize));

    SND_FileRecord* pFile = newSnd<SND_FileRecord>();
    lockStreams();
    std::memcpy(pFile->szPath, szPath, std::strlen(szPath) + 1);
    pFile->bOpened = false;
    pFile->hFile = INVALID_HANDLE_VALUE;
    // The first slot no file record uses yet, else slot 0.
    pFile->ulSlot = 0;
    for (uint32_t i = 0; i < g_ulSlotCount; ++i) {
        bool bUsed = false;
        for (SND_FileRecord* p = g_pFileRecords; p && !bUsed; p = p->pNext) bUsed = p->ulSlot == i;
        if (!bUsed) {
            pFile->ulSlot = i;
            break;
        }
    }
    pFile->pNext = g_pFileRecords;
    g_pFileRecords = pFile;
    unlockStreams();
    s->pFile = pFile;

    std::lock_guard<std::mutex> oGuard(g_oLiveMutex);
    liveStreams().InsertUnique(reinterpret_cast<uintptr_t>(s), SND_NoValue());
    return s;
}

void SND_fn_vStartStreamAsyncSnd(SND_hStream s, uint64_t ullOffset, uint32_t ulCount) {
    if (!isLive(s) || ulCount == 0 || s->lState == 1) return;
    s->ulReceived = 0;
    s->ulInFlight = 0;
    s->ulReadPos = s->ulWritePos = s->ulUnread = 0;
    s->ullOffset = ullOffset;
    s->ulTotal = ulCount;
    uint32_t ulFirst = ulCount < s->ulRingSize ? ulCount : s->ulRingSize;
    lockStreams();
    bool bIssued = issueRead(s->pFile, ulFirst, ullOffset, s->pRing);
    unlockStreams();
    if (bIssued) {
        s->ulInFlight = ulFirst;
        s->lState = 1;
    }
}

SND_eStreamStatus SND_fn_eSynchStreamAsyncSnd(SND_hStream s, uint32_t ulWanted, void* pvDest, uint32_t* pulDelivered) {
    uint32_t ulDummy;
    if (!pulDelivered) pulDelivered = &ulDummy;
    *pulDelivered = 0;
    if (!isLive(s)) return SND_k_eStreamInvalid;
    if (ulWanted == 0) return SND_k_eStreamOk;

    if (s->ulInFlight) {
        uint32_t ulRead = 0;
        lockStreams();
        bool bComplete = completeRead(s->pFile, &ulRead);
        unlockStreams();
        if (bComplete) {
            uint32_t ulAsked = s->ulInFlight;
            s->ulInFlight = 0;
            if (ulRead != ulAsked) {
                diagnostic("Error reading file %s; cannot read expected number of bytes.", s->szPath, 0);
                return SND_k_eStreamError;
            }
            s->ulWritePos += ulRead;
            if (s->ulWritePos == s->ulRingSize) s->ulWritePos = 0;
            s->ulUnread += ulRead;
            s->ulReceived += ulRead;
            s->ullOffset += ulRead;
            if (s->ulReceived >= s->ulTotal) s->lState = 2;
        }
    }

    SND_eStreamStatus eStatus;
    uint32_t ulDelivered = 0;
    uint8_t* pDest = static_cast<uint8_t*>(pvDest);
    if (s->ulUnread >= ulWanted) {
        copyRing(s, pDest, ulWanted);
        ulDelivered = ulWanted;
        eStatus = (s->lState == 2 && s->ulUnread == 0) ? SND_k_eStreamLastBytes : SND_k_eStreamOk;
    } else if ((s->lState == 2 && s->ulUnread > 0) || ulWanted > s->ulRingSize) {
        ulDelivered = s->ulUnread;
        copyRing(s, pDest, ulDelivered);
        eStatus = ulWanted > s->ulRingSize ? SND_k_eStreamTooBig : SND_k_eStreamError;
    } else {
        eStatus = SND_k_eStreamNotYet;
    }

    if (s->lState == 1 && !s->ulInFlight) {
        uint32_t ulFree = s->ulRingSize - s->ulUnread;
        uint32_t ulToEnd = s->ulRingSize - s->ulWritePos;
        bool bReachesEnd = ulFree >= ulToEnd;
        if (bReachesEnd) ulFree = ulToEnd;
        uint32_t ulRest = s->ulTotal - s->ulReceived;
        uint32_t ulSize;
        if (ulFree >= ulRest)
            ulSize = ulRest;
        else if (ulFree < s->ulRingSize / 8 && !bReachesEnd)
            ulSize = 0;
        else
            ulSize = ulFree & ~31u;
        if (ulSize) {
            lockStreams();
            bool bIssued = issueRead(s->pFile, ulSize, s->ullOffset, s->pRing + s->ulWritePos);
            unlockStreams();
            if (!bIssued) return SND_k_eStreamError;
            s->ulInFlight = ulSize;
        }
    }
    *pulDelivered = ulDelivered;
    return eStatus;
}

bool SND_fn_bIsLastStreamAsyncDoneSnd(SND_hStream s) { return isLive(s) && s->lState == 2; }

void SND_fn_vDestroyStreamAsyncSnd(SND_hStream s) {
    {
        std::lock_guard<std::mutex> oGuard(g_oLiveMutex);
        auto* pNode = liveStreams().Find(reinterpret_cast<uintptr_t>(s));
        if (pNode == liveStreams().End()) return;
        liveStreams().Erase(pNode);
    }
    SND_FileRecord* pFile = s->pFile;
    uint8_t* pRing = s->pRing;
    lockStreams();
    if (SND_ReadRequest* pRequest = pFile->pInFlight) {
        // The reader thread closes the file and frees the request, after the
        // read it may be doing; the ring that read fills goes with it.
        SND_ReaderSlot& stSlot = g_pSlots[pFile->ulSlot];
        WaitForSingleObject(stSlot.hMutex, INFINITE);
        removeFrom(stSlot.pReads, pRequest);
        pRequest->pOrphanRing = pRing;
        pRing = nullptr;
        pushFront(stSlot.pCloses, pRequest);
        ReleaseMutex(stSlot.hMutex);
        SetEvent(stSlot.hWake);
    } else if (pFile->bOpened) {
        CloseHandle(pFile->hFile);
    }
    unlinkFileRecord(pFile);
    unlockStreams();
    SND_fn_vFreeSnd(pFile);
    SND_fn_vFreeSnd(pRing);
    SND_fn_vFreeSnd(s);
}

}  // extern "C"
