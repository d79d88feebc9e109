// The mixer thread of the DirectSound renderer: every 10 ms it pulls whole
// 1024-byte blocks from the master chain and copies them into the looping
// secondary buffer, keeping a distance ahead of the device's write cursor
// that follows how that cursor actually moves.
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel_api.h"
#include "platform/window/window.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdshwstream.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "sound/renderer/SNDdsrenderer.h"

namespace {

struct MixerCallback {
    SND_tdpfnDeferredCallback pfnCallback;
    void* pvContext;
    uintptr_t ulKey;
};

// Posted and run under the tool lock, so the queue needs no lock of its own.
constexpr uint32_t k_ulMixerQueueCapacity = 256;
MixerCallback s_a_stMixerQueue[k_ulMixerQueueCapacity];
uint32_t s_ulMixerQueueCount = 0;

uint32_t mixerForward(uint32_t ulTo, uint32_t ulFrom, uint32_t ulSize) {
    return ulTo >= ulFrom ? ulTo - ulFrom : ulTo + ulSize - ulFrom;
}

}  // namespace

// ---- Deferred callbacks ---------------------------------------------------------------------------------

bool SND_fn_bPostMixerCallback(SND_tdpfnDeferredCallback pfnCallback, void* pvContext, uintptr_t ulKey) {
    if (!pfnCallback) return false;
    if (s_ulMixerQueueCount == k_ulMixerQueueCapacity) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "The mixer's deferred-callback queue is full: callback dropped");
        return false;
    }
    s_a_stMixerQueue[s_ulMixerQueueCount++] = {pfnCallback, pvContext, ulKey};
    return true;
}

uint32_t SND_fn_ulCancelMixerCallbacks(uintptr_t ulKey) {
    uint32_t ulKept = 0;
    for (uint32_t i = 0; i < s_ulMixerQueueCount; ++i)
        if (s_a_stMixerQueue[i].ulKey != ulKey) s_a_stMixerQueue[ulKept++] = s_a_stMixerQueue[i];
    const uint32_t ulRemoved = s_ulMixerQueueCount - ulKept;
    s_ulMixerQueueCount = ulKept;
    return ulRemoved;
}

void SND_fn_vRunMixerCallbacks() {
    // A callback may post again (a theme queues its next step): those run on
    // the next tick, and a cancel made by a callback still holds.
    MixerCallback a_stRun[k_ulMixerQueueCapacity];
    const uint32_t ulCount = s_ulMixerQueueCount;
    std::memcpy(a_stRun, s_a_stMixerQueue, ulCount * sizeof(MixerCallback));
    s_ulMixerQueueCount = 0;
    for (uint32_t i = 0; i < ulCount; ++i) a_stRun[i].pfnCallback(a_stRun[i].pvContext);
}

uint32_t SND_fn_ulGetMixerCallbackCount() { return s_ulMixerQueueCount; }

// ---- The thread ----------------------------------------------------------------------------------------------

DWORD ZEZidar3E::MixerThread(void* pvRenderer) {
    ZEZidar3E* pRenderer = static_cast<ZEZidar3E*>(pvRenderer);
    LARGE_INTEGER stFrequency;
    QueryPerformanceFrequency(&stFrequency);
    MSG stMessage;
    PeekMessageA(&stMessage, nullptr, 0, 0, PM_NOREMOVE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    while (WaitForSingleObject(pRenderer->m_hStopEvent, SND_k_ulMixerPeriodMs) == WAIT_TIMEOUT) pRenderer->MixerTick();
    return 0;
}

void ZEZidar3E::MixerTick() {
    SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(m_hStopEvent);
    if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) {
        // The event may have come after the wait took the tool lock (its
        // setter did not hold the lock): the lock goes back, or the thread
        // would end owning it.
        if (SND_fn_bHoldsToolLock()) QuitCriticalSectionTool();
        return;
    }
    WaitForSingleObject(m_hRenderMutex, INFINITE);
    SND_fn_vSwitchHWVoicesToLoop();
    FeedHardwareStreams(SND_k_lHWStreamPlaying);
    WriteAhead();
    ReleaseMutex(m_hRenderMutex);
    SND_fn_vRunMixerCallbacks();
    QuitCriticalSectionTool();
}

ZEZidar3E::MixState ZEZidar3E::GetMixState() const {
    return {m_ulSize, m_ulWrite, m_ulMix, m_ulLastWrite, m_ulTicks, m_lTarget, m_fAverage, m_fJitter, m_ulLatencyBytes};
}

// ---- Write-ahead -------------------------------------------------------------------------------------------------

void ZEZidar3E::WriteAhead() {
    if (!m_pSecondary8 || !m_pRing || m_ulSize == 0) return;
    DWORD ulPlay = 0, ulCursor = 0;
    if (!SND_fn_lReportDSResult(m_pSecondary8->GetCurrentPosition(&ulPlay, &ulCursor),
                                "m_lpDSSecondBuff8->GetCurrentPosition(&dwPlayPos, &dwWritePos)"))
        return;
    const uint32_t ulSize = m_ulSize;
    const uint32_t ulGap = mixerForward(ulCursor, ulPlay, ulSize);
    if (ulCursor == m_ulLastWrite) return;
    // The buffer has played since it started, for as long as the start-up
    // took: the first pass starts copying at the device's write cursor, as a
    // realignment does, and measures no advance. Left at 0 the copy position
    // would count as almost a buffer ahead, nothing would be written until
    // the cursor came round, and the time since the start would be taken
    // for one tick's advance, raising the target for a thousand ticks.
    const bool bFirst = !m_bCopying;
    if (bFirst) {
        m_bCopying = true;
        m_ulLastWrite = ulCursor;
    }
    const uint32_t ulAdvance = mixerForward(ulCursor, m_ulLastWrite, ulSize);
    m_fAverage = m_fAverage == 0 ? static_cast<float>(ulAdvance)
                                 : 0.02f * static_cast<float>(ulAdvance) + 0.98f * m_fAverage;
    const int64_t llJitter = static_cast<int64_t>(ulAdvance) - static_cast<int64_t>(m_fAverage);
    const float fJitter = static_cast<float>(llJitter < 0 ? -llJitter : llJitter);
    m_fJitter = m_fJitter == 0 ? fJitter : 0.98f * m_fJitter + 0.02f * fJitter;
    ++m_ulTicks;
    // The device's write cursor passed the copy position when W lies in
    // (L, C] going forward round the buffer: a cursor that crossed the end
    // of the buffer on its way counts too.
    const uint32_t ulWriteFromLast = mixerForward(m_ulWrite, m_ulLastWrite, ulSize);
    const bool bLag = ulWriteFromLast != 0 && ulWriteFromLast <= ulAdvance;
    m_ulLastWrite = ulCursor;

    const float fWanted = 5.0f * m_fJitter + 3.0f * m_fAverage;
    if (static_cast<float>(m_lTarget) < fWanted) m_lTarget = static_cast<int32_t>(fWanted);
    if (m_lTarget < static_cast<int64_t>(ulAdvance)) {
        m_lTarget = static_cast<int32_t>(ulAdvance);
        m_ulTicks = 0;
    }
    const int32_t lFloor = static_cast<int32_t>(0.075f * m_fBytesPerSecond);
    if (m_lTarget < lFloor) m_lTarget = lFloor;
    if (m_lTarget > static_cast<int64_t>(ulSize - ulGap)) m_lTarget = static_cast<int32_t>(ulSize - ulGap);
    if (m_ulTicks > 1000) {
        if (static_cast<float>(m_lTarget) > fWanted) m_lTarget = static_cast<int32_t>(fWanted);
        m_ulTicks = 0;
    }

    uint32_t ulAhead = 0;
    if (bLag || bFirst) {
        if (bLag) {
            char acLine[96];
            std::snprintf(acLine, sizeof acLine, "Lag in ZEZidar3E tool buffer Driver:%d, Renderer:%d\n",
                          static_cast<int>(ulAdvance), static_cast<int>(m_lTarget));
            _snd_debugger_output(acLine);
        }
        const uint32_t ulAligned = (ulCursor - ulCursor % SND_k_ulMixBlockBytes) % ulSize;
        m_ulWrite = m_ulMix = m_ulLastWrite = ulAligned;
        m_ulPending = 0;
    } else {
        ulAhead = mixerForward(m_ulWrite, ulCursor, ulSize);
    }

    const int64_t llWanted = static_cast<int64_t>(m_lTarget) - ulAhead;
    if (llWanted < 0) return;
    uint32_t ulBlocks = static_cast<uint32_t>(llWanted / SND_k_ulMixBlockBytes);
    if (ulBlocks == 0) ulBlocks = 1;
    const int64_t llRoom = static_cast<int64_t>(ulSize) - ulAhead - ulGap;
    if (llRoom <= 0) return;
    if (static_cast<int64_t>(ulBlocks) * SND_k_ulMixBlockBytes > llRoom)
        ulBlocks = static_cast<uint32_t>(llRoom / SND_k_ulMixBlockBytes);
    if (ulBlocks == 0) return;

    for (uint32_t i = 0; i < ulBlocks; ++i) MixBlock();

    if (!CopyToDevice(ulBlocks * SND_k_ulMixBlockBytes)) return;
    m_ulLatencyBytes = mixerForward(m_ulMix, ulPlay, ulSize);
    m_ulCommittedBytes = mixerForward(m_ulWrite, ulPlay, ulSize);
}

bool ZEZidar3E::CopyToDevice(uint32_t ulBytes) {
    void* apvPart[2] = {};
    DWORD aulBytes[2] = {};
    HRESULT hr = m_pSecondary8->Lock(m_ulWrite, ulBytes, &apvPart[0], &aulBytes[0], &apvPart[1], &aulBytes[1], 0);
    if (hr == DSERR_BUFFERLOST) {
        SND_fn_lReportDSResult(m_pSecondary8->Restore(), "m_lpDSSecondBuff8->Restore()");
        hr = m_pSecondary8->Lock(m_ulWrite, ulBytes, &apvPart[0], &aulBytes[0], &apvPart[1], &aulBytes[1], 0);
    }
    if (!SND_fn_lReportDSResult(hr, "m_lpDSSecondBuff8->Lock(m_dwWritePos, dwBytes, ...)")) return false;
    // The ring mirrors the device buffer's offsets: the parts are whole
    // spans of the ring from W and from 0.
    if (apvPart[0]) std::memcpy(apvPart[0], m_pRing + m_ulWrite, aulBytes[0]);
    if (apvPart[1]) std::memcpy(apvPart[1], m_pRing, aulBytes[1]);
    m_ulWrite = (m_ulWrite + ulBytes) % m_ulSize;
    SND_fn_lReportDSResult(m_pSecondary8->Unlock(apvPart[0], aulBytes[0], apvPart[1], aulBytes[1]),
                           "m_lpDSSecondBuff8->Unlock(...)");
    return true;
}

// ---- Play-out at the stop ------------------------------------------------------------------------------------

void ZEZidar3E::PlayOut() {
    if (!m_pSecondary8 || !m_pRing || m_ulSize == 0 || m_ulCommittedBytes == 0 || !(m_fBytesPerSecond > 0)) return;
    const uint32_t ulSize = m_ulSize;
    DWORD ulPlay = 0, ulCursor = 0;
    if (!SND_fn_lReportDSResult(m_pSecondary8->GetCurrentPosition(&ulPlay, &ulCursor),
                                "m_lpDSSecondBuff8->GetCurrentPosition(&dwPlayPos, &dwWritePos)"))
        return;
    // The play cursor only moves forward: once it has passed W the distance
    // to W comes out larger than what was committed, and nothing is left.
    uint32_t ulLeft = mixerForward(m_ulWrite, ulPlay, ulSize);
    if (ulLeft == 0 || ulLeft > m_ulCommittedBytes) return;
    const uint32_t ulEnd = m_ulWrite;
    // Silence left to play is not waited for: the ring holds what the
    // device was given, at the same offsets.
    bool bSound = false;
    for (uint32_t i = 0, ulAt = ulPlay; i < ulLeft && !bSound; ++i, ulAt = ulAt + 1 == ulSize ? 0 : ulAt + 1)
        bSound = m_pRing[ulAt] != 0;
    if (!bSound) return;

    // Silence after the end, so that the device's overshoot past W, until
    // the wait below notices it, plays nothing of the buffer's previous lap.
    const uint32_t ulTickBytes = static_cast<uint32_t>(m_fBytesPerSecond * SND_k_ulMixerPeriodMs / 1000.0f);
    uint32_t ulPadBlocks = (ulTickBytes + SND_k_ulMixBlockBytes - 1) / SND_k_ulMixBlockBytes + 1;
    const uint32_t ulRoomBlocks = (ulSize - ulLeft) / SND_k_ulMixBlockBytes;
    if (ulPadBlocks > ulRoomBlocks) ulPadBlocks = ulRoomBlocks;
    if (ulPadBlocks) {
        for (uint32_t i = 0, ulAt = m_ulWrite; i < ulPadBlocks; ++i, ulAt = (ulAt + SND_k_ulMixBlockBytes) % ulSize)
            std::memset(m_pRing + ulAt, 0, SND_k_ulMixBlockBytes);
        CopyToDevice(ulPadBlocks * SND_k_ulMixBlockBytes);
    }

    // At most the committed part's length plus a tick, in 1 ms sleeps; a play
    // cursor that stands still for a whole tick is not playing (a stalled
    // device) and is not waited for.
    const uint32_t ulMost = static_cast<uint32_t>(static_cast<float>(ulLeft) * 1000.0f / m_fBytesPerSecond) +
                            SND_k_ulMixerPeriodMs;
    uint32_t ulStill = 0;
    for (uint32_t ulSlept = 0; ulSlept < ulMost && ulStill < SND_k_ulMixerPeriodMs; ++ulSlept) {
        Sleep(1);
        const DWORD ulLastPlay = ulPlay;
        if (m_pSecondary8->GetCurrentPosition(&ulPlay, &ulCursor) != DS_OK) return;
        const uint32_t ulNow = mixerForward(ulEnd, ulPlay, ulSize);
        if (ulNow == 0 || ulNow > ulLeft) return;
        ulLeft = ulNow;
        ulStill = ulPlay == ulLastPlay ? ulStill + 1 : 0;
    }
}

void ZEZidar3E::MixBlock() {
    uint8_t* pucBlock = m_pRing + m_ulMix;
    const uint32_t ulFrames = SND_k_ulMixBlockBytes / m_ulBytesPerFrame;
    uint32_t ulProduced = 0;
    int32_t lResult = C_NO_DATA;
    if (m_pInputTool) {
        SND_tdstToolRequest stRequest = {ulFrames, pucBlock};
        lResult = m_pInputTool->Process(&stRequest, &ulProduced, nullptr);
        if (ulProduced > ulFrames) ulProduced = ulFrames;
        // A tool may answer with a buffer of its own.
        if (stRequest.pvBuffer && stRequest.pvBuffer != pucBlock && ulProduced)
            std::memcpy(pucBlock, stRequest.pvBuffer, ulProduced * m_ulBytesPerFrame);
    }
    switch (lResult) {
        case C_OK:
        case C_NEAR_END_OF_STREAM:
        case C_PAUSED:
        case C_FINISHED:
        case C_END_OF_STREAM:
        case C_DATA_NOT_READY:
            if (ulProduced < ulFrames)
                std::memset(pucBlock + ulProduced * m_ulBytesPerFrame, 0,
                            (ulFrames - ulProduced) * m_ulBytesPerFrame);
            break;
        case C_NO_DATA:
        case C_END_OF_STREAM_NO_DATA:
        case C_NEAR_END_OF_STREAM_NO_DATA:
            std::memset(pucBlock, 0, SND_k_ulMixBlockBytes);
            break;
        default:
            break;
    }
    m_ulMix = (m_ulMix + SND_k_ulMixBlockBytes) % m_ulSize;
    m_ulPending = mixerForward(m_ulMix, m_ulWrite, m_ulSize);
    if (m_ulPending == 0) m_ulPending = m_ulSize;
}
