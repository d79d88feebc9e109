#pragma once
// Hardware streams: the output of a software tool chain played on a
// DirectSound buffer of its own, so that a decoded sound still gets the
// device's 3D placement and EAX occlusion. The buffer is a ring of twenty
// 10 ms chunks that loops; the stream pulls chunks from its tool and keeps
// them ahead of the device's write cursor by a distance that adapts to how
// the cursor moves, shared by every stream. The renderer keeps the live
// streams and feeds them from the mixer tick and from UpdateFrame, under
// the tool lock.
#include <cstdint>

#include "platform/kernel/kernel_api.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"

class CTool;
struct DSBufferEx;
struct _tdstBlockResourceMem;

// Stream states.
enum : int32_t {
    SND_k_lHWStreamFilling = 0,
    SND_k_lHWStreamPlaying = 2,
    SND_k_lHWStreamDraining = 3,
    SND_k_lHWStreamDrained = 4,
    SND_k_lHWStreamDrainedToo = 5,  // read as drained
};

constexpr uint32_t SND_k_ulHWStreamChunks = 20;

class CHWStreamTool {
public:
    CHWStreamTool() = default;
    virtual ~CHWStreamTool() = default;
    CHWStreamTool(const CHWStreamTool&) = delete;
    CHWStreamTool& operator=(const CHWStreamTool&) = delete;

    // Volume and distances set once; 1, else 0.
    virtual int32_t Prepare() = 0;
    // How many chunks to write now (playing and draining streams).
    virtual uint32_t GetChunksToWrite() = 0;
    virtual int32_t CreateBuffer(uint32_t ulOutput, const _SoundParam* pParams, uintptr_t ulWord) = 0;
    virtual int32_t Play() = 0;
    // The locked chunk's address and its frame count.
    virtual void GetWriteRegion(void** ppvRegion, uint32_t* pulFrames) = 0;
    virtual int32_t CommitChunk() = 0;
    virtual int32_t GetPlayPosition() = 0;
    virtual int32_t LockChunk() { return 1; }
    virtual int32_t UnlockChunk() { return 1; }
    virtual uint32_t GetInitialChunks() { return SND_k_ulHWStreamChunks; }

    // Takes a 16-bit source of one or two channels, makes the ring and
    // starts filling; 0 when refused (a second initialisation too).
    int32_t Initialise(CTool* pSource, _tdstBlockResourceMem* pResource, int32_t lPriority, uint32_t ulOutput,
                       const _SoundParam* pParams, uintptr_t ulWord);
    // One feed: 1, or 0 when a lock, an unlock or a start failed.
    int32_t Feed();
    int32_t GetState() const { return m_lState; }
    uint32_t GetChannels() const { return m_ulChannels; }
    uint32_t GetRate() const { return m_ulRate; }
    uint32_t GetChunkBytes() const { return m_ulChunkBytes; }
    uint32_t GetRingBytes() const { return m_ulRingBytes; }
    uint32_t GetWriteOffset() const { return m_ulWriteOffset; }
    float GetChunkMs() const { return m_fChunkMs; }
    float GetRingMs() const { return m_fRingMs; }

protected:
    uint32_t m_ulChannels = 0;
    uint32_t m_ulRate = 0;
    CTool* m_pSource = nullptr;
    _tdstBlockResourceMem* m_pResource = nullptr;
    bool m_bPrepared = false;
    uint32_t m_ulWriteOffset = 0;
    uint32_t m_ulRingBytes = 0;
    float m_fRingMs = 0;
    uint32_t m_ulChunkBytes = 0;
    float m_fChunkMs = 0;
    uint32_t m_ulBytesPerFrame = 0;
    float m_fBytesPerMs = 0;
    int32_t m_lState = SND_k_lHWStreamDrained;
    int32_t m_lPriority = 0;
    uint32_t m_ulEndPosition = 0;
    uint32_t m_ulLastBatchEnd = 0;
    bool m_bWrappedPastEnd = false;
    uint32_t m_ulWrapCount = 0;
};

// The DirectSound stream: the ring buffer it owns and the cursors it saw.
class CHWStreamToolPC : public CHWStreamTool {
public:
    CHWStreamToolPC() = default;
    ~CHWStreamToolPC() override;

    int32_t Prepare() override;
    uint32_t GetChunksToWrite() override;
    int32_t CreateBuffer(uint32_t ulOutput, const _SoundParam* pParams, uintptr_t ulWord) override;
    int32_t Play() override;
    void GetWriteRegion(void** ppvRegion, uint32_t* pulFrames) override;
    int32_t CommitChunk() override { return 1; }
    int32_t GetPlayPosition() override;
    int32_t LockChunk() override;
    int32_t UnlockChunk() override;

    // 1 when applied; 0 for a drained stream or one that cannot be prepared.
    int32_t SetParams(const _SoundParam* pParams);
    DSBufferEx* GetBuffer() const { return m_pBuffer; }

private:
    DSBufferEx* m_pBuffer = nullptr;
    uint32_t m_ulLastPlay = 0;
    uint32_t m_ulLastWrite = 0;
    float m_fLastAdvanceMs = 0;
    void* m_apvPart[2] = {};
    DWORD m_aulPart[2] = {};
};

// The write-ahead every stream shares (milliseconds).
struct SND_tdstHWStreamWriteAhead {
    float fAverage;
    float fJitter;
    float fTarget;
    SndReal rLastRaise;
};
SND_tdstHWStreamWriteAhead SND_fn_stGetHWStreamWriteAhead();
// Back to nothing seen, and the stream timer goes (the renderer's end).
void SND_fn_vResetHWStreamWriteAhead();
