#pragma once
// The tool contract of the sound engine's processing graph: every tool is
// pulled block by block by its consumer, asks its own inputs for what it
// needs, and answers with one of the result codes below. Tools hold no lock:
// every operation runs under the tool mutex.
#include <cstdint>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"

// Sample kinds of SND_tdstAudioFormat::ulKind.
enum : uint32_t {
    SND_k_ulKindNone = 0,
    SND_k_ulKindPcm16 = 1,    // signed 16-bit, channels interleaved
    SND_k_ulKindCoded = 2,    // coded bytes, read with CTool::Read
    SND_k_ulKindFloat = 3,    // 32-bit floats in [-1, 1], planar
};

struct SND_tdstAudioFormat {
    uint32_t ulKind;
    uint32_t ulChannels;
    uint32_t ulRate;
};

inline bool operator==(const SND_tdstAudioFormat& a, const SND_tdstAudioFormat& b) {
    return a.ulKind == b.ulKind && a.ulChannels == b.ulChannels && a.ulRate == b.ulRate;
}

// Process counts frames of the tool's format, Read counts bytes. A tool may
// point the request at a buffer of its own; callers read the output through
// the request after the call.
struct SND_tdstToolRequest {
    uint32_t ulCount;
    void* pvBuffer;
};

enum : int32_t {
    C_ERROR = -1,
    C_OK = 0,
    C_PAUSED = 1,
    C_FINISHED = 2,
    C_NO_DATA = 3,
    C_END_OF_STREAM = 4,
    C_NEAR_END_OF_STREAM = 5,
    C_DATA_NOT_READY = 6,
    C_END_OF_STREAM_NO_DATA = 7,
    C_NEAR_END_OF_STREAM_NO_DATA = 8,
};

enum : int32_t {
    SND_k_lToolRunning = 0,
    SND_k_lToolPaused = 1,
    SND_k_lToolFinished = 2,
};

// Tool-graph report codes.
enum : uint32_t {
    SND_k_ulErrInvalidResourceKind = 24,
    SND_k_ulErrPitchLimit = 29,
};

using SND_tdhToolResource = UnionFriendlyObjectHandle<_tdstBlockResourceMem>;

class CTool {
public:
    CTool() = default;
    virtual ~CTool();
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    // The input id, -1 when refused (full, or a format IsInputFormatValid refuses).
    virtual int32_t AddInput(CTool* pInput) = 0;
    // 1 on success; when the new tool is refused the old one is put back and 0.
    virtual int32_t ModifyInput(CTool* pInput, int32_t lId) = 0;
    // 1 when the id was connected and is now removed.
    virtual int32_t RemoveInput(int32_t lId) = 0;
    virtual bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) = 0;
    virtual bool IsFormatValid(const SND_tdstAudioFormat& stFormat);
    // 1 when accepted and stored.
    virtual int32_t SetFormat(const SND_tdstAudioFormat& stFormat);
    virtual void SetVolume(SndReal rDecibel);
    virtual void SetSourcePosition(uint32_t ulBytes);
    virtual SndReal GetSourcePosition();
    virtual void SetPosition(SndReal rSeconds);
    // Seconds; -1 without a position, -2 finished.
    virtual float GetPosition();
    // A slot nothing calls.
    virtual int32_t GetReserved();
    virtual void Pause();
    virtual void Resume();
    virtual bool IsFinished();
    virtual int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict);
    virtual int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller);
    virtual void Reset();

    void GetFormat(SND_tdstAudioFormat* pFormat) const { *pFormat = m_stFormat; }
    // "<text>\nError occuring while mixing res Id 0x<id>." through _snd_assert_message.
    static void ReportMixError(const CTool* pTool, const char* szFile, int32_t lLine, const char* szText);

    SND_tdhToolResource m_hResource;
    int32_t m_lState = SND_k_lToolRunning;
    uint32_t m_ulInputCount = 0;
    SND_tdstAudioFormat m_stFormat = {};
};

// Pull helpers shared by the tools.
// A paused or finished tool answers its state with nothing produced; true
// when it did.
bool SND_fn_bAnswerIdleState(const CTool* pTool, uint32_t* pulProduced);
// The result of a single-input tool that keeps the length (effect, effect
// chain, converter): 2 and 4 finish the tool, 3 produces the whole request,
// an unknown code becomes -1 with nothing produced.
int32_t SND_fn_lMapWrapperResult(CTool* pTool, int32_t lResult, uint32_t ulRequested, uint32_t* pulProduced);
inline uint32_t SND_fn_ulBytesPerFrame(const SND_tdstAudioFormat& stFormat) {
    return (stFormat.ulKind == SND_k_ulKindFloat ? 4u : 2u) * stFormat.ulChannels;
}
// Grows a sound-allocator block to at least ulBytes; false (the block kept)
// when that fails.
bool SND_fn_bGrowToolBuffer(void** ppvBuffer, uint32_t* pulCapacity, size_t ulBytes);

// The input swap of a tool with one input: the new input replaces the old
// one, which comes back when the new one is refused. 1 when the new input
// was taken, 0 otherwise.
template <class Tool>
int32_t SND_fn_lModifySingleInput(Tool* pTool, CTool* pInput, int32_t lId) {
    CTool* pOld = pTool->GetInput();
    pTool->RemoveInput(lId);
    if (pTool->AddInput(pInput) >= 0) return 1;
    if (pOld && !pTool->GetInput()) pTool->AddInput(pOld);
    return 0;
}

// A tool with at most one input, connected when IsInputFormatValid accepts it.
class CSingleInputTool : public CTool {
public:
    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;
    CTool* GetInput() const { return m_pInput; }

protected:
    // Called once the input is kept.
    virtual void OnInputAdded() {}
    CTool* m_pInput = nullptr;
};

// Creation and deletion through the sound allocator: a tool that refuses its
// format is destroyed and freed, and the pointer stays null.
template <class T>
int32_t SND_fn_lCreateToolOf(T** ppTool, const SND_tdstAudioFormat& stFormat) {
    void* pvMemory = SND_fn_pvMallocSnd(sizeof(T), 16);
    T* pTool = new (pvMemory) T();
    if (!pTool->SetFormat(stFormat)) {
        pTool->~T();
        SND_fn_vFreeSnd(pvMemory);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}
// Any tool, through its virtual destructor; nothing for null.
void SND_fn_vDeleteTool(CTool** ppTool);
template <class T>
void SND_fn_vDeleteToolOf(T** ppTool) {
    CTool* pTool = *ppTool;
    SND_fn_vDeleteTool(&pTool);
    *ppTool = nullptr;
}

// A range of two floats with its bound kind: 0 and 1 both ends included, 2
// both excluded, 3 low excluded, 4 high excluded.
struct SND_tdstValueRange {
    float fLow = 0.0f;
    float fHigh = 0.0f;
    uint32_t ulBounds = 0;
    // Whether low is not above high.
    bool Create(float fLowValue, float fHighValue, uint32_t ulBoundKind);
    bool Contains(float fValue) const;
};

// A value in [0, a] from the C run-time generator.
SndReal SND_fn_rRandomUpTo(SndReal rMax);
// Seeds the C run-time generator with the time.
void SND_fn_vSeedRandom();
// The synthesis tools draw from two generators that share no state, so that
// the mixer's noise and the game's draws never step each other's sequence.
// The noise generator: a 32-bit linear congruence of the calling thread's
// own, 0 when the thread starts (the noise tools run where the tool graph is
// pulled: the mixer thread, or a hardware stream's first fill).
uint32_t SND_fn_lNextNoiseRandom();
// A noise value in [0, 1).
float SND_fn_fNextNoiseUnit();
// A value in [0, 1) for what the game's side decides (a contact's pitch
// spread), from two draws of the calling thread's C run-time generator:
// the stream a frame task draws from in fixed steps.
float SND_fn_fNextRandomUnit();
