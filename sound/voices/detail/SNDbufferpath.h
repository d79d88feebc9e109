#pragma once
// The buffer path: plays what the game hands over buffer by buffer instead
// of a resource. A buffer queue feeds one tool chain, whose output goes
// through a transition tool; when the queued data has ended the chain is
// re-armed at once, so the voice plays on with whatever the game queues next.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDsources.h"
#include "sound/dsp/SNDdsp.h"

// What the game gives at the creation of a buffer voice: the buffer tool's
// kind (2, a queue, for buffer voices), its fill callback (synchronous
// buffers), the buffer-done callback and the game's argument. The queue calls
// the buffer-done callback with (voice id, buffer id, buffer value) for each
// buffer it has consumed or flushed; once the queued data has run out and its
// end has been heard it is called once more with (argument, -1, 0).
struct SND_tdstBufferVoiceDesc {
    uint32_t ulKind;
    SND_tdfnBufferFill pfnFill;
    SND_tdfnBufferDone pfnDone;
    uintptr_t ulArgument;
};

// The buffer id of the buffer-done call that reports the end of the queued data.
constexpr int32_t SND_k_lBufferEndHeard = -1;

class BufferPath : public CPath {
public:
    BufferPath();
    ~BufferPath() override;

    // 0 and the path in *ppPath, or -1 with nothing left behind. The decoder
    // kind is that of SND_fn_ulBufferDecoderKind (0 is refused).
    static int32_t Create(BufferPath** ppPath, uint32_t ulDecoderKind, const SND_tdstAudioFormat& stInput,
                          const SND_tdstAudioFormat& stOutput, const SND_tdstBufferVoiceDesc& stDesc,
                          uint32_t ulVoiceId);

    // The game's buffer calls, passed to the buffer tool unchanged.
    int32_t QueueBuffer(const SND_tdstGameBuffer& stBuffer, uintptr_t ulValue, bool bEnd);
    int32_t QueueEndMarker();
    void FlushBuffers();

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal) override {}
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    // A buffer voice lives until the game destroys it.
    bool IsFinished() override { return false; }
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) override;
    void GetFadeState(SND_tdstFadeState* pState) override { *pState = {}; }
    void SetFadeState(const SND_tdstFadeState&) override {}

    // 0 playing, 1 the queued data nears its end, 2 it ended and the chain was re-armed.
    int32_t GetState() const { return m_lState; }
    const _tdstBlockResourceMem& GetOwnResource() const { return m_stResource; }
    const SND_tdhToolResource& GetOwnResourceHandle() const { return m_hOwnResource; }
    SND_ToolChain* GetToolChain() const { return m_pToolChain; }
    TBuffer* GetBufferTool() const { return m_pBufferQueue; }

private:
    static void OnNearEnd(void* pvPath);
    static void OnEnd(void* pvPath);
    static void OnEndHeard(void* pvPath);
    bool Build();

    SND_ToolChain* m_pToolChain = nullptr;
    TBuffer* m_pBufferQueue = nullptr;
    TTransition* m_pTransition = nullptr;
    int32_t m_lSourceInput = -1;
    int32_t m_lTransitionInput = -1;
    SND_tdfnBufferDone m_pfnBufferDone = nullptr;
    uintptr_t m_ulUserData = 0;
    int32_t m_lState = 0;
    _tdstBlockResourceMem m_stResource = {};
    SND_tdhToolResource m_hOwnResource;
    uint32_t m_ulBufferWord = 0;
    uint32_t m_ulDecoderKind = 0;
    SND_tdstAudioFormat m_stInputFormat = {};
};

// The decoder of a buffer voice's format kind: 1 plain 16-bit samples (PCM),
// 2 IMA ADPCM, 3 Ogg Vorbis; any other kind 0, which no decoder takes.
uint32_t SND_fn_ulBufferDecoderKind(uint32_t ulFormatKind);
