#pragma once
// The multitrack demultiplexer: one source holds 2 to 16 tracks interleaved
// in chunks; each track's decoder reads its own bytes from this tool as from
// a source, naming itself as the caller, and gets its track's header bytes
// first. The fastest track drives the chunk reads; the other tracks' parts
// wait in their queues.
#include <cstdint>

#include "sound/dsp/detail/SNDtool.h"
#include "sound/system/SNDsystem.h"

constexpr uint32_t SND_k_ulMttFormatTag = 0x00100008u;
constexpr uint32_t SND_k_ulMttHeaderSize = 28;
constexpr uint32_t SND_k_ulMttChunkType = 3;
constexpr uint32_t SND_k_ulMttMaxTracks = 16;
// Without a data size from the descriptor, no chunk or header block may be larger.
constexpr uint32_t SND_k_ulMttDefaultDataLimit = 16u << 20;

class TMultiTrack : public CTool {
public:
    TMultiTrack();
    ~TMultiTrack() override;
    static int32_t Create(TMultiTrack** ppTool, uint32_t ulTracks);
    static void Delete(TMultiTrack** ppTool);

    int32_t SetTrackCount(uint32_t ulTracks);
    // The data size of the descriptor the source plays: no chunk may exceed it.
    void SetDataLimit(uint32_t ulBytes) { m_ulDataLimit = ulBytes ? ulBytes : SND_k_ulMttDefaultDataLimit; }
    void Rewind();
    void Restart();
    int32_t AttachTrack(CTool* pTool, uint32_t ulTrack);
    int32_t DetachTrack(CTool* pTool);

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;

    uint32_t GetQueuedBytes(uint32_t ulTrack) const {
        return ulTrack < m_ulTracks ? m_a_oQueues[ulTrack].GetQueuedBytes() : 0;
    }
    uint32_t GetChunksRead() const { return m_ulChunksRead; }

private:
    struct TrackHeader {
        uint32_t ulSize;
        uint32_t ulOffset;  // into the track-header block
        uint32_t ulDelivered;
        bool bDelivered;
    };
    // 0 initialised, else the result to answer.
    int32_t Initialise(bool* pbNearEnd);
    // Reads chunks until the track's queue holds the need; the result.
    int32_t ReadChunks(uint32_t ulTrack, uint32_t ulNeed, bool* pbNearEnd);
    void ResetQueues();
    void MarkEnds();
    void Fail(const char* szText);

    CTool* m_pInput = nullptr;
    uint8_t* m_pucChunk = nullptr;
    uint32_t m_ulChunkSize = 0;
    bool m_bEnd = false;
    bool m_a_bEnded[SND_k_ulMttMaxTracks] = {};
    bool m_bInitialised = false;
    uint32_t m_ulTracks = 0;
    uint8_t m_a_ucHeader[SND_k_ulMttHeaderSize] = {};
    uint8_t* m_pucTrackHeaders = nullptr;
    uint32_t m_ulTrackHeadersSize = 0;
    TrackHeader m_a_stHeaders[SND_k_ulMttMaxTracks] = {};
    CDataMemoryManager m_a_oQueues[SND_k_ulMttMaxTracks];
    CTool* m_a_pConsumers[SND_k_ulMttMaxTracks] = {};
    bool m_a_bHeaderPending[SND_k_ulMttMaxTracks] = {};
    bool m_bKeepRunning = false;
    uint32_t m_ulNextChunk = 0;
    uint32_t m_ulChunkCount = 0;
    uint32_t m_ulChunksRead = 0;
    bool m_bReadHeader = true;
    bool m_bNearEndSeen = false;
    uint32_t m_ulDataLimit = SND_k_ulMttDefaultDataLimit;
};
