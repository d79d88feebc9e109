#pragma once
// Sources: the first tool of a voice's chain, delivering the coded bytes of
// one resource's sound data to its decoder through CTool::Read. SMemory
// reads a resident object, SStream a file through the asynchronous stream
// layer, and SZeroLatencyStream plays a resident head while the tail of the
// same data is already streaming. A stream answers 5 once everything left of
// its data is in memory, so that the owner can open the next data while the
// current one drains.
#include <cstdint>

#include "sound/dsp/detail/SNDdatadesc.h"
#include "sound/dsp/detail/SNDtool.h"
#include "sound/include/SNDinclude.h"

class CSource : public CTool {
public:
    using tdfnRelease = void (*)(CSource** ppSource);

    // Picks the class from the descriptor: resident data, a plain stream, a
    // stream with a resident head shorter than the data, or (the head holding
    // everything) the head read as resident data. 0 and the source, or -1.
    static int32_t Create(CSource** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource);
    // Destroys through the concrete class's release function, frees, clears.
    static void Release(CSource** ppSource);

    // A source has no input and is read, not processed.
    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    // Makes the descriptor's data ready to be read: 1, or 0.
    virtual int32_t Open(const _tdstSndDataDesc& stDesc) = 0;
    // Binds the resource and makes the opened data current: 1, or 0.
    virtual int32_t Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) = 0;

protected:
    CSource();
    tdfnRelease m_pfnRelease = nullptr;
};

// Resident data: bytes of an atomic object of the object manager.
class SMemory : public CSource {
public:
    SMemory();
    static int32_t Create(SMemory** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource);

    void SetSourcePosition(uint32_t ulBytes) override;
    SndReal GetSourcePosition() override;
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    int32_t Open(const _tdstSndDataDesc& stDesc) override;
    int32_t Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

    // The bytes this source will deliver: the descriptor's size, cut to the
    // object's own size when the descriptor claims more.
    uint32_t GetDataSize() const { return m_ulSize; }

private:
    static void ReleaseInstance(CSource** ppSource);

    uint32_t m_ulPosition = 0;
    _tdstSndDataDesc m_stDesc = {};
    uint32_t m_ulSize = 0;
    bool m_bNearEnd = false;
    uint32_t m_ulNearEndThreshold = 0;
};

// Streamed data through the asynchronous stream layer's rings.
class SStream : public CSource {
public:
    SStream();
    ~SStream() override;
    static int32_t Create(SStream** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource);

    void SetSourcePosition(uint32_t ulBytes) override;
    SndReal GetSourcePosition() override;
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    int32_t Open(const _tdstSndDataDesc& stDesc) override;
    int32_t Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

    // Streams open across all sources (those not yet fully buffered).
    static uint32_t GetOpenStreamCount();
    bool HasCurrentStream() const { return m_stCurrent.hStream != SND_k_hNoStream; }
    bool HasDrainingStream() const { return m_stDraining.hStream != SND_k_hNoStream; }

private:
    static void ReleaseInstance(CSource** ppSource);
    struct StreamSlot {
        SND_hStream hStream;
        uint32_t ulSize;
        uint32_t ulRemaining;
        char acName[SND_k_ulMaxStreamPath];
    };
    // Reads one stream and maps the layer's answer; *pbOver when its data is
    // over (ended or failed), after which the stream has been destroyed.
    int32_t readSlot(StreamSlot& stSlot, SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, bool bStrict,
                     bool* pbOver);
    static void destroySlot(StreamSlot& stSlot);
    void leaveCount();

    StreamSlot m_stCurrent;
    StreamSlot m_stDraining;
    uint32_t m_ulPosition = 0;
    bool m_bResetPosition = false;
    bool m_bCounted = false;
};

// A streamed sound with a resident head: the head plays while the tail fills.
class SZeroLatencyStream : public SStream {
public:
    SZeroLatencyStream();
    ~SZeroLatencyStream() override;
    static int32_t Create(SZeroLatencyStream** ppSource, const _tdstSndDataDesc& stDesc,
                          const SND_tdhToolResource& hResource);

    void SetSourcePosition(uint32_t ulBytes) override;
    SndReal GetSourcePosition() override;
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    int32_t Open(const _tdstSndDataDesc& stDesc) override;
    int32_t Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

private:
    static void ReleaseInstance(CSource** ppSource);
    // The head's and the tail's descriptors of a descriptor; false when its
    // offset and size cannot describe data of this sound.
    bool SplitDesc(const _tdstSndDataDesc& stDesc);
    int32_t Init(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource);

    SMemory* m_pHead = nullptr;
    _tdstSndDataDesc m_stHeadDesc = {};
    _tdstSndDataDesc m_stTailDesc = {};
    uint32_t m_ulBaseOffset = 0;
    uint32_t m_ulHeadEnd = 0;
    uint32_t m_ulHeadLength = 0;
    uint32_t m_ulPosition = 0;
    uint32_t m_ulStart = 0;
    uint32_t m_ulTotalSize = 0;
    bool m_bFirstRead = true;
};

// Renderer start and stop: one stream reader per stream the project allows.
bool SND_fn_bStartStreamReaders();
bool SND_fn_bInitSources();
void SND_fn_vDesInitSources();
// The reader threads started for a project that sets no limit.
constexpr uint32_t SND_k_ulUnlimitedStreamReaders = 8;
