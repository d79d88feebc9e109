#pragma once
// The transition tool: passes its input through and turns the input's end
// results into callbacks when the end nears, when the data ends, when that
// end is heard (the renderer's latency later) and when a timer runs out. The
// callbacks run inside the pull, under the tool mutex, and may connect the
// next data at once so that it joins without a gap.
#include "sound/dsp/detail/SNDtool.h"

class TTransition : public CTool {
public:
    using tdfnCallback = void (*)(void* pvArgument);

    TTransition();

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override { return stFormat == m_stFormat; }
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    void SetPosition(SndReal) override {}
    // Seconds heard; -1 in seamless mode, -2 finished.
    float GetPosition() override;
    // Drops the input; the state stays.
    void Reset() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    void SetEndCallback(tdfnCallback pfn, void* pv) { m_pfnOnEnd = pfn, m_pvOnEnd = pv; }
    void SetTimerEndCallback(tdfnCallback pfn, void* pv) { m_pfnOnTimerEnd = pfn, m_pvOnTimerEnd = pv; }
    void SetNearEndCallback(tdfnCallback pfn, void* pv) { m_pfnOnNearEnd = pfn, m_pvOnNearEnd = pv; }
    void SetEndHeardCallback(tdfnCallback pfn, void* pv) { m_pfnOnEndHeard = pfn, m_pvOnEndHeard = pv; }
    void StartTimer(SndReal rSeconds, uint32_t ulWord);
    uint32_t GetTimerElapsed() const { return m_ulTimerElapsed; }
    CTool* GetInput() const { return m_pInput; }

    bool m_bSeamless = false;

    // Ends that may wait to be heard at once. A part shorter than the latency
    // ends again before the previous end is heard; past this many the newest
    // waiting end is restarted by the next one (its end-heard call is lost).
    static constexpr uint32_t k_ulMaxPendingEnds = 8;

private:
    static void call(tdfnCallback pfn, void* pv) {
        if (pfn) pfn(pv);
    }
    uint32_t latencyFrames() const;
    void queueEnd();
    void dropPendingEnds() { m_ulPendingEnds = 0; }

    CTool* m_pInput = nullptr;
    tdfnCallback m_pfnOnEnd = nullptr;
    tdfnCallback m_pfnOnTimerEnd = nullptr;
    tdfnCallback m_pfnOnNearEnd = nullptr;
    tdfnCallback m_pfnOnEndHeard = nullptr;
    void* m_pvOnEnd = nullptr;
    void* m_pvOnTimerEnd = nullptr;
    void* m_pvOnNearEnd = nullptr;
    void* m_pvOnEndHeard = nullptr;
    bool m_bTimerActive = false;
    uint32_t m_ulTimerLength = 0;
    uint32_t m_ulTimerWord = 0;
    uint32_t m_ulTimerElapsed = 0;
    bool m_bInputFinished = false;
    bool m_bEnded = false;
    bool m_bNearEndDeferred = false;
    // Frames until each waiting end is heard, oldest first.
    int64_t m_allEndCountdown[k_ulMaxPendingEnds] = {};
    uint32_t m_ulPendingEnds = 0;
    bool m_bNearEndCalled = false;
    uint32_t m_ulBytesPerFrame = 2;
    int64_t m_llHeard = 0;
    int64_t m_llStartCountdown = 0;
    bool m_bStartPending = true;
    SndReal m_rLatency = 0;
};

int32_t SND_fn_lCreateTransition(TTransition** ppTool, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteTransition(TTransition** ppTool);
