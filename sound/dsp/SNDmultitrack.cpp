/*
 * Splits one coded stream that interleaves several tracks into a queue per track, so that an
 * attached consumer tool reads just its own track. Read finds the track from the calling tool,
 * lets Initialise parse the file header and the track headers when needed, hands out the track's
 * header bytes and then has ReadChunks fill the queues. A chunk can carry data for all tracks, so
 * one consumer's request also fills the queues of the others. Consumers must be attached after the
 * track count is set, because setting it drops them, and before they read.
 */
#include "sound/dsp/detail/SNDmultitrack.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/include/SNDinclude.h"

namespace {

// Assembles a little-endian word bytewise, so p needs no alignment: 10 02 00 00 gives 0x210, or
// 528. The top byte is cast first because shifting it as a signed int could reach the sign bit.
uint32_t mttRead32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void mttReport(const char* szText) { SND_fn_vDisplayError(SND_k_ulErrWarning, szText); }

}  // namespace

TMultiTrack::TMultiTrack() { m_stFormat = {SND_k_ulKindCoded, 0, 0}; }

TMultiTrack::~TMultiTrack() {
    SND_fn_vFreeSnd(m_pucChunk);
    SND_fn_vFreeSnd(m_pucTrackHeaders);
}

// Returns 0 on success and -1 on failure, in which case *ppTool is left untouched. The object is
// built by placement new in sound memory, so it has to be destroyed by an explicit destructor call
// followed by the sound free, never by delete.
int32_t TMultiTrack::Create(TMultiTrack** ppTool, uint32_t ulTracks) {
    if (ulTracks == 0) return -1;
    TMultiTrack* pTool = new (SND_fn_pvMallocSnd(sizeof(TMultiTrack), 16)) TMultiTrack();
    if (!pTool->SetTrackCount(ulTracks)) {
        pTool->~TMultiTrack();
        SND_fn_vFreeSnd(pTool);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

void TMultiTrack::Delete(TMultiTrack** ppTool) { SND_fn_vDeleteToolOf(ppTool); }

// Accepts 2 up to SND_k_ulMttMaxTracks and returns 0 for anything else, leaving the tool as it
// was. A successful call rewinds, which also detaches all consumers.
int32_t TMultiTrack::SetTrackCount(uint32_t ulTracks) {
    if (ulTracks < 2 || ulTracks > SND_k_ulMttMaxTracks) return 0;
    m_ulTracks = ulTracks;
    Rewind();
    return 1;
}

// Destroys and rebuilds each queue in place, which brings it back to its constructed state without
// moving the array.
void TMultiTrack::ResetQueues() {
    for (CDataMemoryManager& oQueue : m_a_oQueues) {
        oQueue.~CDataMemoryManager();
        new (&oQueue) CDataMemoryManager();
    }
}

// Forgets everything learned from the stream, including the consumers and the track header buffer.
// The input tool stays connected, its read position is not moved, and m_lState is not changed.
void TMultiTrack::Rewind() {
    std::memset(m_a_ucHeader, 0, sizeof m_a_ucHeader);
    SND_fn_vFreeSnd(m_pucTrackHeaders);
    m_pucTrackHeaders = nullptr;
    m_ulTrackHeadersSize = 0;
    std::memset(m_a_stHeaders, 0, sizeof m_a_stHeaders);
    m_ulChunksRead = 0;
    m_ulNextChunk = 0;
    m_ulChunkCount = 0;
    m_bEnd = false;
    m_bNearEndSeen = false;
    m_bInitialised = false;
    for (uint32_t t = 0; t < SND_k_ulMttMaxTracks; ++t) {
        m_a_bEnded[t] = false;
        m_a_pConsumers[t] = nullptr;
        m_a_bHeaderPending[t] = true;
    }
    ResetQueues();
    m_bReadHeader = true;
}

// Unlike Rewind, keeps the consumers attached and sets the tool running. The file header is read
// again from the input, so the chunk count and the next chunk size are refreshed by Initialise.
void TMultiTrack::Restart() {
    m_lState = SND_k_lToolRunning;
    m_bInitialised = false;
    // With this set, Read does not switch to the finished state once all tracks have ended.
    m_bKeepRunning = true;
    m_ulChunksRead = 0;
    m_bReadHeader = true;
    m_bEnd = false;
    for (uint32_t t = 0; t < SND_k_ulMttMaxTracks; ++t) {
        m_a_bEnded[t] = false;
        m_a_bHeaderPending[t] = true;
    }
    ResetQueues();
}

// A track takes one consumer at a time; an occupied slot, a null tool or an index outside the
// track count returns 0. Read later recognises its caller by the pointer stored here.
int32_t TMultiTrack::AttachTrack(CTool* pTool, uint32_t ulTrack) {
    if (!pTool || ulTrack >= m_ulTracks || m_a_pConsumers[ulTrack]) return 0;
    m_a_pConsumers[ulTrack] = pTool;
    return 1;
}

int32_t TMultiTrack::DetachTrack(CTool* pTool) {
    for (uint32_t t = 0; t < m_ulTracks; ++t) {
        if (m_a_pConsumers[t] == pTool) {
            m_a_pConsumers[t] = nullptr;
            return 1;
        }
    }
    return 0;
}

// Takes a single input and returns its id, 0, or -1 if one is already connected, the tool is null
// or its format is not coded data.
int32_t TMultiTrack::AddInput(CTool* pInput) {
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    return 0;
}

int32_t TMultiTrack::ModifyInput(CTool* pInput, int32_t lId) {
    CTool* pOld = m_pInput;
    // The old input has to go first, since AddInput refuses while one is connected. If the new one
    // is rejected the old one is put back; with a wrong id nothing was removed and the old one
    // simply stays.
    RemoveInput(lId);
    if (AddInput(pInput) >= 0) return 1;
    if (pOld && !m_pInput) AddInput(pOld);
    return 0;
}

int32_t TMultiTrack::RemoveInput(int32_t lId) {
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

bool TMultiTrack::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) { return stFormat.ulKind == SND_k_ulKindCoded; }

void TMultiTrack::Fail(const char* szText) {
    if (szText) mttReport(szText);
    m_lState = SND_k_lToolFinished;
}

// Works in two resumable steps, file header and then track headers. When the source has nothing
// yet, it returns C_DATA_NOT_READY and the next call repeats just the step that was waiting.
int32_t TMultiTrack::Initialise(bool* pbNearEnd) {
    m_bEnd = false;
    if (!m_pInput) {
        Fail("Initialize : Problem getting data from source!");
        return C_ERROR;
    }
    if (m_bReadHeader) {
        SND_tdstToolRequest stRead = {SND_k_ulMttHeaderSize, m_a_ucHeader};
        uint32_t ulGot = 0;
        const int32_t lResult = m_pInput->Read(&stRead, &ulGot, this, true);
        if (lResult == C_DATA_NOT_READY && ulGot == 0) return C_DATA_NOT_READY;
        if (lResult == C_NEAR_END_OF_STREAM) m_bNearEndSeen = true;
        if (ulGot < SND_k_ulMttHeaderSize || lResult == C_ERROR) {
            Fail("invalid MTT file format");
            return C_ERROR;
        }
        const uint8_t* h = m_a_ucHeader;
        m_ulChunkCount = mttRead32(h + 12);
        m_ulTrackHeadersSize = mttRead32(h + 20);
        m_ulNextChunk = mttRead32(h + 24);
        // Every size here sizes a buffer or a loop: each must fit the data.
        const uint64_t ullTable = 4ull * m_ulTracks;
        // The sizes must agree with the track count. For 3 tracks the size table takes 12 bytes,
        // so the word at 16 must be 20, the track headers need at least 12 bytes and the first
        // chunk at least 20.
        if (mttRead32(h) != SND_k_ulMttFormatTag || mttRead32(h + 8) != m_ulTracks || m_ulChunkCount == 0 ||
            mttRead32(h + 16) != 8 + ullTable || m_ulTrackHeadersSize < ullTable ||
            m_ulTrackHeadersSize > m_ulDataLimit || m_ulNextChunk < 8 + ullTable || m_ulNextChunk > m_ulDataLimit) {
            Fail("invalid MTT file format");
            return C_ERROR;
        }
        // Cleared once the file header is accepted, so a retry for the track headers does not
        // consume stream bytes as a second file header.
        m_bReadHeader = false;
    }
    // The buffer may already exist from a call that found no data ready.
    if (!m_pucTrackHeaders)
        m_pucTrackHeaders = static_cast<uint8_t*>(SND_fn_pvMallocSnd(m_ulTrackHeadersSize, 16));
    SND_tdstToolRequest stRead = {m_ulTrackHeadersSize, m_pucTrackHeaders};
    uint32_t ulGot = 0;
    const int32_t lResult = m_pInput->Read(&stRead, &ulGot, this, true);
    if (lResult == C_DATA_NOT_READY && ulGot == 0) return C_DATA_NOT_READY;
    if (lResult == C_ERROR || ulGot < m_ulTrackHeadersSize) {
        Fail("Initialize : Problem getting data from source!");
        return C_ERROR;
    }
    if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_END_OF_STREAM) {
        Fail("Failed to get data from source");
        return C_ERROR;
    }
    // The chunk count was checked to be nonzero, so at least one chunk must still follow the track
    // headers.
    if (lResult == C_END_OF_STREAM) {
        Fail("Problem found with stream source, C_END_OF_STREAM returned without last chunck retrieved!!");
        return C_ERROR;
    }
    // The block starts with one size per track, followed by the headers back to back. With 2
    // tracks of sizes 30 and 50 the offsets are 8 and 38, and the block needs 88 bytes. The sum is
    // 64 bits wide so a huge size cannot wrap past the check.
    uint64_t ullAt = 4ull * m_ulTracks;
    for (uint32_t t = 0; t < m_ulTracks; ++t) {
        const uint32_t ulSize = mttRead32(m_pucTrackHeaders + 4 * t);
        if (ullAt + ulSize > m_ulTrackHeadersSize) {
            Fail("invalid MTT file format");
            return C_ERROR;
        }
        m_a_stHeaders[t] = {ulSize, static_cast<uint32_t>(ullAt), 0, false};
        ullAt += ulSize;
    }
    if (lResult == C_NEAR_END_OF_STREAM) m_bNearEndSeen = true;
    *pbNearEnd = m_bNearEndSeen;
    m_bInitialised = true;
    return C_OK;
}

// Queues a block flagged as the end on every track, so consumers other than the current one find
// their end too.
void TMultiTrack::MarkEnds() {
    for (uint32_t t = 0; t < m_ulTracks; ++t) {
        CDataBlockMemory* pEmpty = m_a_oQueues[t].GetBlock(1, -1);
        m_a_oQueues[t].Push(pEmpty, true);
    }
    m_bEnd = true;
}

// Reads whole chunks until the given track has ulNeed bytes queued or the data ends. If each chunk
// brings 1500 bytes for the track and 4096 are needed, three chunks are read. C_OK can therefore
// mean fewer bytes than asked for, once m_bEnd is set.
int32_t TMultiTrack::ReadChunks(uint32_t ulTrack, uint32_t ulNeed, bool* pbNearEnd) {
    const uint32_t ulChunkHeader = 8 + 4 * m_ulTracks;
    while (!m_bEnd && m_a_oQueues[ulTrack].GetQueuedBytes() < ulNeed) {
        if (m_ulChunksRead >= m_ulChunkCount) {
            // Every chunk is in: whatever the source says, the data is over.
            MarkEnds();
            break;
        }
        // The lower bound guarantees that the type, the next size and the whole size table are
        // present before they are read below.
        if (m_ulNextChunk < ulChunkHeader || m_ulNextChunk > m_ulDataLimit) {
            Fail("Chunk (ID = 3) is not valid, invalid data received from source");
            return C_ERROR;
        }
        if (!SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pucChunk), &m_ulChunkSize, m_ulNextChunk)) {
            Fail("Allocation Failed.");
            return C_ERROR;
        }
        SND_tdstToolRequest stRead = {m_ulNextChunk, m_pucChunk};
        uint32_t ulGot = 0;
        const int32_t lResult = m_pInput->Read(&stRead, &ulGot, this, true);
        // Nothing has been advanced yet, so the next call asks for the same chunk again.
        if (lResult == C_DATA_NOT_READY && ulGot == 0) return C_DATA_NOT_READY;
        if (lResult == C_NEAR_END_OF_STREAM) *pbNearEnd = true;
        if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_END_OF_STREAM) {
            if (lResult == C_ERROR || lResult == C_FINISHED) m_lState = SND_k_lToolFinished;
            return lResult;
        }
        if (lResult == C_END_OF_STREAM && ulGot == 0) {
            Fail("Problem found with stream source, C_END_OF_STREAM returned without last chunck retrieved!!");
            return C_ERROR;
        }
        if (ulGot < m_ulNextChunk || (lResult == C_END_OF_STREAM && m_ulChunksRead + 1 < m_ulChunkCount)) {
            Fail("Problem found with stream source, C_END_OF_STREAM never returned!!");
            return C_ERROR;
        }
        const uint32_t ulType = mttRead32(m_pucChunk);
        if (ulType != SND_k_ulMttChunkType) {
            char acText[96];
            std::snprintf(acText, sizeof acText, "Chunk (ID = %d) is not valid, invalid data received from source",
                          static_cast<int>(ulType));
            Fail(acText);
            return C_ERROR;
        }
        // The parts are summed in 64 bits and checked before any copy. With 2 tracks the chunk
        // header is 16 bytes, so parts of 1000 and 500 need a chunk of at least 1516; surplus
        // bytes at its end are ignored.
        uint64_t ullParts = 0;
        for (uint32_t t = 0; t < m_ulTracks; ++t) ullParts += mttRead32(m_pucChunk + 8 + 4 * t);
        if (ulChunkHeader + ullParts > m_ulNextChunk) {
            Fail("Chunk (ID = 3) is not valid, invalid data received from source");
            return C_ERROR;
        }
        const bool bLast = m_ulChunksRead + 1 == m_ulChunkCount || lResult == C_END_OF_STREAM;
        uint32_t ulAt = ulChunkHeader;
        for (uint32_t t = 0; t < m_ulTracks; ++t) {
            const uint32_t ulPart = mttRead32(m_pucChunk + 8 + 4 * t);
            // A track without data in this chunk gets no block, except in the last chunk, where a
            // block with write position 0 carries its end mark.
            if (ulPart == 0 && !bLast) continue;
            CDataBlockMemory* pBlock = m_a_oQueues[t].GetBlock(ulPart ? ulPart : 1, -1);
            std::memcpy(pBlock->m_pStorage, m_pucChunk + ulAt, ulPart);
            pBlock->m_ulWritePos = ulPart;
            m_a_oQueues[t].Push(pBlock, bLast);
            ulAt += ulPart;
        }
        // Each chunk announces the size of its successor. The value is checked at the top of the
        // next round, and the last chunk's value goes unused because m_bEnd stops the loop.
        m_ulNextChunk = mttRead32(m_pucChunk + 4);
        ++m_ulChunksRead;
        if (bLast) m_bEnd = true;
    }
    return C_OK;
}

int32_t TMultiTrack::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool) {
    *pulDelivered = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning) {
        mttReport("Invalid Tool state");
        return C_ERROR;
    }
    // The track count serves as the "not found" value, since valid indices lie below it.
    uint32_t ulTrack = m_ulTracks;
    for (uint32_t t = 0; t < m_ulTracks; ++t)
        if (pCaller && m_a_pConsumers[t] == pCaller) ulTrack = t;
    if (ulTrack == m_ulTracks) {
        mttReport("Problem associating tracks!");
        return C_ERROR;
    }
    bool bNearEnd = false;
    if (!m_bInitialised) {
        const int32_t lResult = Initialise(&bNearEnd);
        if (lResult != C_OK) return lResult;
    }
    auto* pucOut = static_cast<uint8_t*>(pRequest->pvBuffer);
    const uint32_t ulWanted = pRequest->ulCount;
    uint32_t ulHeaderBytes = 0;
    TrackHeader& stHeader = m_a_stHeaders[ulTrack];
    const uint32_t ulHeaderBefore = stHeader.ulDelivered;
    // The track's header comes ahead of its data and may be spread over several calls. For a
    // 40-byte header, a request of 100 gets 40 header bytes plus 60 from the queue, while a
    // request of 16 gets 16 and leaves 24 for later.
    if (m_a_bHeaderPending[ulTrack]) {
        if (stHeader.bDelivered) stHeader.ulDelivered = 0;  // a restarted decoder gets it anew
        const uint32_t ulLeft = stHeader.ulSize - stHeader.ulDelivered;
        ulHeaderBytes = ulLeft < ulWanted ? ulLeft : ulWanted;
        if (ulHeaderBytes && m_pucTrackHeaders)
            std::memcpy(pucOut, m_pucTrackHeaders + stHeader.ulOffset + stHeader.ulDelivered, ulHeaderBytes);
        stHeader.ulDelivered += ulHeaderBytes;
        if (stHeader.ulDelivered == stHeader.ulSize) {
            m_a_bHeaderPending[ulTrack] = false;
            stHeader.bDelivered = true;
        }
    }
    // The header alone filled the request, so no chunk is read.
    if (ulHeaderBytes == ulWanted) {
        *pulDelivered = ulHeaderBytes;
        return bNearEnd ? C_NEAR_END_OF_STREAM : C_OK;
    }
    const uint32_t ulNeed = ulWanted - ulHeaderBytes;
    const int32_t lChunks = ReadChunks(ulTrack, ulNeed, &bNearEnd);
    if (lChunks == C_DATA_NOT_READY) {
        // The header bytes of this call come again with the data.
        if (ulHeaderBytes) {
            stHeader.ulDelivered = ulHeaderBefore;
            stHeader.bDelivered = false;
            m_a_bHeaderPending[ulTrack] = true;
        }
        return C_DATA_NOT_READY;
    }
    if (lChunks != C_OK) return lChunks;
    uint32_t ulGot = 0;
    int32_t lResult = m_a_oQueues[ulTrack].Read(pucOut + ulHeaderBytes, ulNeed, &ulGot);
    if (lResult == CDataMemoryManager::k_lReadNotEnough) {
        if (ulHeaderBytes) {
            stHeader.ulDelivered = ulHeaderBefore;
            stHeader.bDelivered = false;
            m_a_bHeaderPending[ulTrack] = true;
        }
        return C_DATA_NOT_READY;
    }
    // The end can come with a last run of bytes, which are still counted below. The header is
    // marked pending again so that a further read of this track starts with it.
    if (lResult == CDataMemoryManager::k_lReadEndOfUnit) {
        m_a_bEnded[ulTrack] = true;
        m_a_bHeaderPending[ulTrack] = true;
        bool bAll = true;
        for (uint32_t t = 0; t < m_ulTracks; ++t) bAll = bAll && m_a_bEnded[t];
        if (bAll && !m_bKeepRunning) m_lState = SND_k_lToolFinished;
        lResult = C_END_OF_STREAM;
    } else if (lResult != CDataMemoryManager::k_lReadOk) {
        mttReport("Failed to transfer requested data bytes");
        return C_ERROR;
    } else {
        lResult = C_OK;
    }
    *pulDelivered = ulHeaderBytes + ulGot;
    // The near-end notice replaces a plain success only; an end of stream takes precedence.
    if (bNearEnd && lResult == C_OK) return C_NEAR_END_OF_STREAM;
    return lResult;
}
