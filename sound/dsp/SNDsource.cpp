/*
 * Delivers the coded bytes of a sound from a loaded object, from a streamed file, or from a loaded
 * head followed by a streamed tail. CSource::Create chooses the kind from the descriptor, and the
 * owner then calls Read, whose result code tells whether data is near its end, over or not ready.
 * For further data on a stream the owner calls Open and then Attach, while the old data may still
 * drain. Open streams share one count, checked against the project's limit, so each stream must
 * enter and leave it exactly once.
 */
#include "sound/dsp/detail/SNDsource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDprojecttables.h"
#include "sound/include/SNDinclude.h"

namespace {

// Sources change it only under the tool lock.
uint32_t s_ulSourceOpenStreams = 0;

// A past-the-end position within this many bytes is taken as the end.
constexpr uint32_t k_ulSourceSeekSlack = 500;

void sourceReport(uint32_t ulCode, const char* szFormat, ...) {
    char acText[512];
    va_list args;
    va_start(args, szFormat);
    // Longer messages are cut at the buffer's size and still terminated.
    std::vsnprintf(acText, sizeof acText, szFormat, args);
    va_end(args);
    SND_fn_vDisplayErrorEx(ulCode, acText, 3);
}

template <class T>
T* sourceAllocate() {
    // Built in place on memory from the sound allocator, so such an object must end through
    // sourceDestroy and never through delete.
    return new (SND_fn_pvMallocSnd(sizeof(T), 16)) T();
}

template <class T>
void sourceDestroy(T* pSource) {
    // T has to be the object's real class, because the destructor is named directly and the
    // address is handed to the allocator. Each ReleaseInstance casts to its own class for this
    // reason.
    pSource->~T();
    SND_fn_vFreeSnd(pSource);
}

// The bytes an object of the manager really holds: sound data the factory
// loaded carries its size; sound data registered at run time (a loop part)
// is its maker's, who sized it for its descriptor (0xFFFFFFFF: not known).
// False for an object of any other kind: an event, a resource or settings
// are no sound data, and their size says nothing of what may be read.
bool sourceObjectBytes(uint32_t ulIndex, uint32_t* pulBytes) {
    *pulBytes = 0;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Index 0 means no object, and the bound is tested before the table is read.
    if (!pManager || ulIndex == 0 || ulIndex >= pManager->GetTableCount()) return false;
    void* pvObject = pManager->GetObjectOf(ulIndex);
    if (!pvObject) return false;
    const uint32_t ulType = pManager->GetTypeWordOf(ulIndex);
    if (ulType == SND_E_ADOT_MEMORY_SNDDATA) {
        *pulBytes = SND_fn_ulGetAtomicObjectSize(pvObject);
        return true;
    }
    // A run-time entry's type word keeps the kind and sets its lowest bit.
    if ((ulType & SND_E_ADOT_MASK) == SND_E_ADOT_MEMORY_SNDDATA && (ulType & 3u) == 1u) {
        *pulBytes = 0xFFFFFFFFu;
        return true;
    }
    return false;
}

// The coded bytes a second the near end is measured in: the descriptor's,
// or, when it gives none, the rate of the resource's format as 16-bit PCM (a
// rate no lower than the coded one, so that the near end never comes late).
uint32_t sourceByteRate(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    // The result sets how early SMemory::Read announces the end. With no resource, or a kind not
    // handled below, it is 0.
    if (stDesc.ulByteRate != 0) return stDesc.ulByteRate;
    _tdstBlockResourceMem* pResource = hResource.GetObjectPtr();
    if (!pResource) return 0;
    uint64_t ullRate = 0;
    switch (SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind)) {
    case 1:
        ullRate = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1BytesPerSecond);
        if (ullRate == 0)
            ullRate = uint64_t(SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SampleRate)) *
                      SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1FrameShift) * 2;
        break;
    case 6: {
        uint32_t ulTracks = 0;
        const uint8_t* pucTracks = SND_fn_pGetResourceTracks(pResource, &ulTracks);
        // A multitrack resource needs the bytes of all its tracks together: two stereo tracks at
        // 48000 Hz give 2 * 48000 * 2 * 2 = 384000 bytes a second.
        for (uint32_t i = 0; pucTracks && i < ulTracks; ++i) {
            const uint8_t* pucTrack = pucTracks + size_t(i) * SND_k_ulTrackEntrySize;
            ullRate += uint64_t(SND_fn_ulBlockWord(pucTrack, SND_k_ulTrackRate)) *
                       SND_fn_ulBlockWord(pucTrack, SND_k_ulTrackChannels) * 2;
        }
        break;
    }
    default:
        break;
    }
    // Held at the largest 32-bit value, since a wrapped sum would give a small rate and a late
    // warning.
    return ullRate > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ullRate);
}

}  // namespace

// ---- CSource --------------------------------------------------------------------------------

CSource::CSource() { m_stFormat = {SND_k_ulKindCoded, 0, 0}; }

// Data that is not streamed becomes an SMemory, and streamed data without a head an SStream. With
// a head shorter than the data both are joined in an SZeroLatencyStream. In each case the caller's
// pointer is written only on success.
int32_t CSource::Create(CSource** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    if (stDesc.ulStreamed == 0) {
        SMemory* pMemory = nullptr;
        const int32_t lResult = SMemory::Create(&pMemory, stDesc, hResource);
        if (lResult == 0) *ppSource = pMemory;
        return lResult;
    }
    if (stDesc.ulResidentOrHead == 0) {
        SStream* pStream = nullptr;
        const int32_t lResult = SStream::Create(&pStream, stDesc, hResource);
        if (lResult == 0) *ppSource = pStream;
        return lResult;
    }
    if (stDesc.ulHeadLength < stDesc.ulDataSize) {
        SZeroLatencyStream* pStream = nullptr;
        const int32_t lResult = SZeroLatencyStream::Create(&pStream, stDesc, hResource);
        if (lResult == 0) *ppSource = pStream;
        return lResult;
    }
    // The head holds all of the data: it plays as resident data.
    _tdstSndDataDesc stHead = stDesc;
    // From here on the descriptor reads as resident: the streamed mark is cleared and the head's
    // object takes the place of the data object, which is the one SMemory looks up.
    stHead.ulStreamed = 0;
    stHead.ulResidentOrHead = stDesc.ulHeadObject;
    SMemory* pMemory = nullptr;
    const int32_t lResult = SMemory::Create(&pMemory, stHead, hResource);
    if (lResult == 0) *ppSource = pMemory;
    return lResult;
}

// Each concrete class stores its own release function, so that an object is destroyed as what it
// really is even through a CSource pointer. A tool without one goes to the general deletion. The
// caller's pointer ends up null, and an empty one is accepted.
void CSource::Release(CSource** ppSource) {
    if (!ppSource || !*ppSource) return;
    if (tdfnRelease pfnRelease = (*ppSource)->m_pfnRelease) {
        pfnRelease(ppSource);
        return;
    }
    CTool* pTool = *ppSource;
    SND_fn_vDeleteTool(&pTool);
    *ppSource = nullptr;
}

// A source is the start of a chain and accepts no input.
int32_t CSource::AddInput(CTool*) { return -1; }
int32_t CSource::ModifyInput(CTool*, int32_t) { return 0; }
int32_t CSource::RemoveInput(int32_t) { return 0; }
bool CSource::IsInputFormatValid(const SND_tdstAudioFormat&) { return false; }

// Sources are pulled through Read, so the general tool entry answers with an error and no data.
int32_t CSource::Process(SND_tdstToolRequest*, uint32_t* pulProduced, CTool*) {
    if (pulProduced) *pulProduced = 0;
    return C_ERROR;
}

// ---- SMemory --------------------------------------------------------------------------------

SMemory::SMemory() { m_pfnRelease = &SMemory::ReleaseInstance; }

int32_t SMemory::Create(SMemory** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    SMemory* pSource = sourceAllocate<SMemory>();
    // Set before Attach, which then finds the same resource and need not assign it again.
    pSource->m_hResource = hResource;
    if (!pSource->Attach(stDesc, hResource)) {
        sourceDestroy(pSource);
        return -1;
    }
    *ppSource = pSource;
    return 0;
}

void SMemory::ReleaseInstance(CSource** ppSource) {
    sourceDestroy(static_cast<SMemory*>(*ppSource));
    *ppSource = nullptr;
}

// Resident data has nothing to open; SZeroLatencyStream::Open relies on this succeeding for its
// head.
int32_t SMemory::Open(const _tdstSndDataDesc&) { return 1; }

// Points the source at new data and rewinds it. The object is checked before the descriptor is
// stored, so a refusal leaves the earlier descriptor in place, although the tool's state has
// already been reset.
int32_t SMemory::Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    CTool::Reset();
    if (m_hResource.GetIndex() != hResource.GetIndex()) m_hResource = hResource;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // The index must be inside the table before the manager is asked for the object, or for the
    // entry that the message names.
    const bool bKnown =
        pManager && stDesc.ulResidentOrHead != 0 && stDesc.ulResidentOrHead < pManager->GetTableCount();
    if (!bKnown || !pManager->GetObjectOf(stDesc.ulResidentOrHead)) {
        sourceReport(20, "Atomic object 0x%X has not been loaded!\n",
                     bKnown ? pManager->GetEntry(stDesc.ulResidentOrHead)->ulId : 0u);
        return 0;
    }
    uint32_t ulHeld = 0;
    if (!sourceObjectBytes(stDesc.ulResidentOrHead, &ulHeld)) {
        // Whatever its size, it is not sound data: nothing of it may be played.
        sourceReport(SND_k_ulErrWarning, "Sound data descriptor names atomic object 0x%X, which holds no sound data.",
                     pManager->GetEntry(stDesc.ulResidentOrHead)->ulId);
        return 0;
    }
    m_stDesc = stDesc;
    m_ulSize = stDesc.ulDataSize;
    // An object of unknown size counts as 0xFFFFFFFF bytes, so no descriptor is cut for it.
    if (m_ulSize > ulHeld) {
        // A damaged descriptor must not make the source read past its object.
        sourceReport(SND_k_ulErrWarning,
                     "Sound data descriptor claims %u bytes; its object holds %u. Only those are played.", m_ulSize,
                     ulHeld);
        m_ulSize = ulHeld;
    }
    m_stFormat.ulKind = SND_k_ulKindCoded;
    m_ulPosition = 0;
    m_bNearEnd = false;
    // Half a second of data: 176400 bytes a second give 88200. The product needs 64 bits, as
    // 176400 * 32768 is already past 32. A rate of 0 gives a threshold of 0, and then the near end
    // is not announced at all.
    m_ulNearEndThreshold =
        static_cast<uint32_t>((static_cast<uint64_t>(sourceByteRate(stDesc, hResource)) * 32768u) >> 16);
    return 1;
}

// Copies the next bytes and moves the position. The end comes together with the last bytes: 1000
// bytes read in blocks of 500 give C_OK or a near-end answer first, then 500 bytes with
// C_END_OF_STREAM. Later reads return C_FINISHED until the position is set or new data is
// attached.
int32_t SMemory::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool*, bool) {
    *pulDelivered = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning) return C_ERROR;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Looked up again on every read, because the object may have been unloaded since the last one.
    const auto* pucData = static_cast<const uint8_t*>(
        pManager && m_stDesc.ulResidentOrHead < pManager->GetTableCount() ? pManager->GetObjectOf(m_stDesc.ulResidentOrHead)
                                                                          : nullptr);
    if (!pucData) {
        // Unloaded under the voice: the data ends here.
        m_lState = SND_k_lToolFinished;
        return C_END_OF_STREAM;
    }
    // Cannot wrap: Attach, Read and SetSourcePosition all keep the position at or below the size.
    const uint32_t ulLeft = m_ulSize - m_ulPosition;
    const uint32_t ulCount = pRequest->ulCount < ulLeft ? pRequest->ulCount : ulLeft;
    if (ulCount) std::memcpy(pRequest->pvBuffer, pucData + m_ulPosition, ulCount);
    *pulDelivered = ulCount;
    m_ulPosition += ulCount;
    if (ulCount < pRequest->ulCount || m_ulPosition >= m_ulSize) {
        m_lState = SND_k_lToolFinished;
        return C_END_OF_STREAM;
    }
    // The flag makes this a single announcement, after which the remaining reads return C_OK until
    // the end.
    if (!m_bNearEnd && m_ulSize - m_ulPosition <= m_ulNearEndThreshold) {
        m_bNearEnd = true;
        return C_NEAR_END_OF_STREAM;
    }
    return C_OK;
}

// With 1000 bytes of data, 1400 is taken as 1000, while 1501 is reported and changes nothing. An
// accepted position also sets the source running again, so a finished source can be replayed.
void SMemory::SetSourcePosition(uint32_t ulBytes) {
    if (ulBytes <= m_ulSize) {
        m_ulPosition = ulBytes;
    } else if (ulBytes - m_ulSize <= k_ulSourceSeekSlack) {
        m_ulPosition = m_ulSize;
    } else {
        sourceReport(0, "Source position %u is out of the data (%u bytes).", ulBytes, m_ulSize);
        return;
    }
    m_lState = SND_k_lToolRunning;
}

SndReal SMemory::GetSourcePosition() {
    // A finished source answers -2 in 16.16 instead of a position. Otherwise the value is a plain
    // byte count stored in the SndReal, not a scaled number.
    return m_lState == SND_k_lToolFinished ? -2 * SND_k_rOne : static_cast<SndReal>(m_ulPosition);
}

// ---- SStream --------------------------------------------------------------------------------

SStream::SStream() : m_stCurrent{SND_k_hNoStream, 0, 0, {}}, m_stDraining{SND_k_hNoStream, 0, 0, {}} {
    // SZeroLatencyStream's constructor runs after this one and puts its own function here, so the
    // most derived class decides.
    m_pfnRelease = &SStream::ReleaseInstance;
}

// Both slots may hold a stream, one playing out and one opened for the data after it. Empty slots
// pass through unharmed.
SStream::~SStream() {
    destroySlot(m_stCurrent);
    destroySlot(m_stDraining);
    leaveCount();
}

uint32_t SStream::GetOpenStreamCount() { return s_ulSourceOpenStreams; }

void SStream::leaveCount() {
    // The flag lets this be called from every place where a stream ends, without counting one
    // stream out twice.
    if (!m_bCounted) return;
    m_bCounted = false;
    if (s_ulSourceOpenStreams) --s_ulSourceOpenStreams;
}

void SStream::destroySlot(StreamSlot& stSlot) {
    if (stSlot.hStream != SND_k_hNoStream) SND_fn_vDestroyStreamAsyncSnd(stSlot.hStream);
    stSlot.hStream = SND_k_hNoStream;
    stSlot.ulSize = 0;
    stSlot.ulRemaining = 0;
}

int32_t SStream::Create(SStream** ppSource, const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    SStream* pSource = sourceAllocate<SStream>();
    // Needed before Open, which reads from the resource whether the file depends on the language.
    pSource->m_hResource = hResource;
    if (!pSource->Open(stDesc)) {
        sourceDestroy(pSource);
        return -1;
    }
    *ppSource = pSource;
    return 0;
}

void SStream::ReleaseInstance(CSource** ppSource) {
    sourceDestroy(static_cast<SStream*>(*ppSource));
    *ppSource = nullptr;
}

// Creates and starts the stream for the given data and makes it the current one. A draining stream
// is not touched, so the owner can open the next data while the last bytes of the old still play.
// Every refusal comes before the current slot is changed.
int32_t SStream::Open(const _tdstSndDataDesc& stDesc) {
    // The limit is -1 for an unlimited project; as an unsigned number that becomes 0xFFFFFFFF,
    // which the count does not reach.
    if (s_ulSourceOpenStreams >= static_cast<uint32_t>(SND_fn_lGetProjectStreamLimit())) {
        sourceReport(SND_k_ulErrWarning, "Too Many Streaming ::SStream");
        return 0;
    }
    sndCString oName;
    if (!stDesc.GetFileName(&oName)) return 0;
    const _tdstBlockResourceMem* pResource = m_hResource.GetObjectPtr();
    const bool bLanguage = pResource && SND_fn_ulBlockWord(pResource, SND_k_ulResourceLocalised) != 0;
    // A path that does not fit is refused, never cut.
    char acPath[SND_k_ulMaxStreamPath];
    if (!SND_fn_bFindDataFile(oName.GetString(), acPath, sizeof acPath, bLanguage)) {
        sourceReport(SND_k_ulErrReadFile, "The path of %s is too long; it is not streamed.", oName.GetString());
        return 0;
    }
    const SND_hStream hStream = SND_fn_hCreateStreamAsyncSnd(acPath, static_cast<int32_t>(stDesc.ulByteRate));
    if (hStream == SND_k_hNoStream) return 0;
    // Open expects no current stream; one left over is dropped rather than leaked.
    if (m_stCurrent.hStream != SND_k_hNoStream) {
        destroySlot(m_stCurrent);
        leaveCount();
    }
    SND_fn_vStartStreamAsyncSnd(hStream, stDesc.GetFileOffset(), stDesc.ulDataSize);
    m_stCurrent.hStream = hStream;
    m_stCurrent.ulSize = stDesc.ulDataSize;
    m_stCurrent.ulRemaining = stDesc.ulDataSize;
    std::snprintf(m_stCurrent.acName, sizeof m_stCurrent.acName, "%s", oName.GetString());
    ++s_ulSourceOpenStreams;
    m_bCounted = true;
    return 1;
}

// The descriptor was already used by Open. This only takes over the resource and tells whether a
// stream is there to read.
int32_t SStream::Attach(const _tdstSndDataDesc&, const SND_tdhToolResource& hResource) {
    if (m_hResource.GetIndex() != hResource.GetIndex()) m_hResource = hResource;
    return m_stCurrent.hStream != SND_k_hNoStream ? 1 : 0;
}

// Reads from one slot and turns the stream's status into a tool result. When pbOver comes back
// true the slot has been emptied, so the caller must not use its handle again. Bytes that arrived
// are reported in pulDelivered even when the stream ended or failed with that call.
int32_t SStream::readSlot(StreamSlot& stSlot, SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, bool bStrict,
                          bool* pbOver) {
    *pbOver = false;
    if (stSlot.ulRemaining == 0) {
        // Nothing left to read (an empty data, or one that ended): it is over.
        destroySlot(stSlot);
        *pbOver = true;
        return C_END_OF_STREAM;
    }
    // Never asks beyond the data's end: with 300 bytes left, a request for 1000 asks the stream
    // for 300.
    const uint32_t ulWanted = pRequest->ulCount < stSlot.ulRemaining ? pRequest->ulCount : stSlot.ulRemaining;
    uint32_t ulGot = 0;
    const SND_eStreamStatus eStatus = SND_fn_eSynchStreamAsyncSnd(stSlot.hStream, ulWanted, pRequest->pvBuffer, &ulGot);
    // Keeps the subtraction below from wrapping.
    if (ulGot > stSlot.ulRemaining) ulGot = stSlot.ulRemaining;
    stSlot.ulRemaining -= ulGot;
    *pulDelivered = ulGot;
    switch (eStatus) {
    case SND_k_eStreamOk: return C_OK;
    case SND_k_eStreamLastBytes:
        destroySlot(stSlot);
        *pbOver = true;
        return C_END_OF_STREAM;
    case SND_k_eStreamTooBig:
        // A request larger than the stream can serve at once may wait in the lenient mode. In the
        // strict mode it falls through to the error report and ends the stream.
        if (!bStrict) return C_DATA_NOT_READY;
        break;
    case SND_k_eStreamNotYet: return C_DATA_NOT_READY;
    case SND_k_eStreamError:
        sourceReport(SND_k_ulErrReadFile, "End of file %s occured too soon (file is probably corrupted).",
                     stSlot.acName);
        destroySlot(stSlot);
        *pbOver = true;
        return C_END_OF_STREAM;
    default: break;
    }
    sourceReport(SND_k_ulErrReadFile, "Unexpected error %d while streaming %s.", static_cast<int>(eStatus),
                 stSlot.acName);
    destroySlot(stSlot);
    *pbOver = true;
    return C_END_OF_STREAM;
}

// Drains the old stream first and turns to the current one only when that is empty, so the bytes
// of two successive sounds stay in order. The end of either is returned as C_END_OF_STREAM, while
// the tool itself stays in its running state and can go on with the next data.
int32_t SStream::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool*, bool bStrict) {
    *pulDelivered = 0;
    // The reset waits for the next read, so that the position of the ended data can still be asked
    // for after its last bytes.
    if (m_bResetPosition) {
        m_bResetPosition = false;
        m_ulPosition = 0;
    }
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning) return C_ERROR;
    int32_t lResult;
    bool bOver = false;
    if (m_stDraining.hStream != SND_k_hNoStream) {
        lResult = readSlot(m_stDraining, pRequest, pulDelivered, bStrict, &bOver);
        // No leaveCount here: the stream left the count when it moved to the draining slot.
        if (bOver) m_bResetPosition = true;
    } else if (m_stCurrent.hStream == SND_k_hNoStream) {
        // Nothing is open, because the owner has not supplied further data.
        return C_END_OF_STREAM;
    } else {
        lResult = readSlot(m_stCurrent, pRequest, pulDelivered, bStrict, &bOver);
        if (bOver) {
            m_bResetPosition = true;
            // A stream can end before it was ever moved to the draining slot, and must then leave
            // the count here.
            leaveCount();
        } else if (lResult == C_OK && SND_fn_bIsLastStreamAsyncDoneSnd(m_stCurrent.hStream)) {
            // All of it is in memory: it drains while the owner opens the next data.
            m_stDraining = m_stCurrent;
            // The handle now belongs to the draining slot. Using destroySlot here would destroy
            // the stream that is still to be read. The draining slot was empty, as this branch is
            // reached only then.
            m_stCurrent.hStream = SND_k_hNoStream;
            m_stCurrent.ulSize = 0;
            m_stCurrent.ulRemaining = 0;
            // Leaving the count now frees a place, so that the Open prompted by the near-end
            // answer is not refused because of this stream.
            leaveCount();
            lResult = C_NEAR_END_OF_STREAM;
        }
    }
    m_ulPosition += *pulDelivered;
    return lResult;
}

// A stream starts where its descriptor's offset put it in Open and cannot be moved afterwards.
void SStream::SetSourcePosition(uint32_t) {}

SndReal SStream::GetSourcePosition() {
    return m_lState == SND_k_lToolFinished ? -2 * SND_k_rOne : static_cast<SndReal>(m_ulPosition);
}

// ---- SZeroLatencyStream ---------------------------------------------------------------------

SZeroLatencyStream::SZeroLatencyStream() { m_pfnRelease = &SZeroLatencyStream::ReleaseInstance; }

SZeroLatencyStream::~SZeroLatencyStream() {
    // Release takes a CSource pointer by address, so the SMemory pointer needs a copy of that
    // type. The base destructor closes the tail's streams afterwards.
    CSource* pHead = m_pHead;
    CSource::Release(&pHead);
    m_pHead = nullptr;
}

int32_t SZeroLatencyStream::Create(SZeroLatencyStream** ppSource, const _tdstSndDataDesc& stDesc,
                                   const SND_tdhToolResource& hResource) {
    SZeroLatencyStream* pSource = sourceAllocate<SZeroLatencyStream>();
    if (!pSource->Init(stDesc, hResource)) {
        sourceDestroy(pSource);
        return -1;
    }
    *ppSource = pSource;
    return 0;
}

void SZeroLatencyStream::ReleaseInstance(CSource** ppSource) {
    sourceDestroy(static_cast<SZeroLatencyStream*>(*ppSource));
    *ppSource = nullptr;
}

// Splits a descriptor into a head in memory and a tail in the file, with offsets counted from the
// sound's start, which Init recorded. The file holds the sound without its head. With base 1000, a
// head of 300 bytes and 5000 bytes in all, play from offset 1100 with 4900 bytes gives a start of
// 100 and a tail at 1000 with 4900 + 100 - 300 = 4700 bytes.
bool SZeroLatencyStream::SplitDesc(const _tdstSndDataDesc& stDesc) {
    // An offset before the base would wrap in the subtraction that gives the start.
    if (stDesc.ulDataOffset < m_ulBaseOffset) {
        sourceReport(SND_k_ulErrWarning, "Zero latency streaming: data offset %u lies before the sound's %u.",
                     stDesc.ulDataOffset, m_ulBaseOffset);
        return false;
    }
    m_stHeadDesc = stDesc;
    m_stHeadDesc.ulStreamed = 0;
    m_stHeadDesc.ulResidentOrHead = stDesc.ulHeadObject;
    // The head is described in full even when play starts inside it; Attach then moves the head to
    // the start.
    m_stHeadDesc.ulDataSize = stDesc.ulHeadLength;
    m_stTailDesc = stDesc;
    m_ulHeadLength = stDesc.ulHeadLength;
    m_ulStart = stDesc.ulDataOffset - m_ulBaseOffset;
    if (m_ulStart < m_ulHeadLength) {
        // Checked in 64 bits, because the tail's size below would otherwise wrap to a huge value.
        // Data that ends exactly with its head is allowed and gives an empty tail.
        if (static_cast<uint64_t>(stDesc.ulDataSize) + m_ulStart < m_ulHeadLength) {
            sourceReport(SND_k_ulErrWarning, "Zero latency streaming: the data ends inside its head.");
            return false;
        }
        m_stTailDesc.ulDataOffset -= m_ulStart;
        m_stTailDesc.ulDataSize = stDesc.ulDataSize + m_ulStart - m_ulHeadLength;
    } else {
        // Play starts behind the head. A start of 500 with a head of 300 is byte 200 of the file's
        // part, and the size already counts from there.
        m_stTailDesc.ulDataOffset -= m_ulHeadLength;
    }
    return true;
}

int32_t SZeroLatencyStream::Init(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    m_hResource = hResource;
    // Must be set before SplitDesc, which measures against it. Later calls to Open keep this base,
    // so they may name another part of the same sound.
    m_ulBaseOffset = stDesc.ulDataOffset;
    m_ulTotalSize = stDesc.ulDataSize;
    if (!SplitDesc(stDesc)) return 0;
    if (SMemory::Create(&m_pHead, m_stHeadDesc, hResource) != 0) {
        m_pHead = nullptr;
        return 0;
    }
    // The same two calls the owner makes for further data. The head has to exist by now, since
    // both of them pass on to it.
    if (!Open(stDesc) || !Attach(stDesc, hResource)) {
        CSource* pHead = m_pHead;
        CSource::Release(&pHead);
        // Cleared because the caller destroys the source next, and the destructor would otherwise
        // release the head a second time.
        m_pHead = nullptr;
        return 0;
    }
    return 1;
}

int32_t SZeroLatencyStream::Open(const _tdstSndDataDesc& stDesc) {
    // Split again here, as Open may bring a different start from the one Init saw.
    if (!SplitDesc(stDesc)) return 0;
    // The tail opens even when play starts in the head, so it fills meanwhile.
    int32_t lResult = SStream::Open(m_stTailDesc);
    if (lResult && m_ulStart < m_ulHeadLength && m_pHead) lResult = m_pHead->Open(m_stHeadDesc);
    return lResult;
}

int32_t SZeroLatencyStream::Attach(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    if (!SStream::Attach(stDesc, hResource)) return 0;
    // A start behind the head leaves the head alone. The position set below is then not less than
    // m_ulHeadEnd, so Read goes straight to the tail.
    if (m_ulStart < m_ulHeadLength && m_pHead) {
        if (!m_pHead->Attach(m_stHeadDesc, hResource)) return 0;
        // Has to follow the head's Attach, which rewinds it to 0.
        m_pHead->SetSourcePosition(m_ulStart);
    }
    m_ulHeadEnd = m_ulHeadLength;
    m_ulPosition = m_ulStart;
    return 1;
}

// Fills one request from head and tail as if they were one run of bytes. The tail is read first,
// although its bytes come second, because only the stream can be late; the head is touched once
// the tail has answered.
int32_t SZeroLatencyStream::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller,
                                 bool bStrict) {
    *pulDelivered = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning) return C_ERROR;
    const uint32_t ulWanted = pRequest->ulCount;
    uint32_t ulHead = 0;
    if (m_ulPosition < m_ulHeadEnd && m_pHead) {
        // With 300 bytes of head left, a request for 400 takes 300 from the head and asks the
        // stream for 100, placed 300 bytes into the buffer.
        const uint32_t ulInHead = m_ulHeadEnd - m_ulPosition;
        ulHead = ulWanted < ulInHead ? ulWanted : ulInHead;
    }
    int32_t lResult = C_OK;
    uint32_t ulTail = 0;
    if (ulHead < ulWanted) {
        SND_tdstToolRequest stTail = {ulWanted - ulHead, static_cast<uint8_t*>(pRequest->pvBuffer) + ulHead};
        lResult = SStream::Read(&stTail, &ulTail, pCaller, bStrict);
        // Nothing has been taken from the head yet, so the caller can repeat the same request. An
        // ended tail is no reason to stop, since the head's bytes are still owed.
        if (ulTail == 0 && lResult != C_END_OF_STREAM) {
            // Warns only on the first read of the tail, when the head has run out before the
            // stream had any data.
            if (m_bFirstRead && lResult == C_DATA_NOT_READY)
                sourceReport(SND_k_ulErrWarning, "Zero latency streaming: memory part is too small.\n");
            m_bFirstRead = false;
            // The head's bytes are read again with the tail's next time.
            return lResult;
        }
        m_bFirstRead = false;
    }
    uint32_t ulHeadGot = 0;
    if (ulHead) {
        SND_tdstToolRequest stHead = {ulHead, pRequest->pvBuffer};
        int32_t lHeadResult = m_pHead->Read(&stHead, &ulHeadGot, this, bStrict);
        // The end of the head is not the end of the sound, so it must not reach the caller as one.
        if (lHeadResult == C_END_OF_STREAM || lHeadResult == C_NEAR_END_OF_STREAM) lHeadResult = C_OK;
        // When the tail took part, its result stands, because it alone knows whether the sound
        // goes on.
        if (ulHead == ulWanted) lResult = lHeadResult;
        // If 300 bytes were asked and 250 came, the tail's bytes move from 300 down to 250. The
        // two ranges may overlap, so memmove is needed.
        if (ulHeadGot < ulHead && ulTail) {
            // A head object shorter than its descriptor: keep the bytes together.
            std::memmove(static_cast<uint8_t*>(pRequest->pvBuffer) + ulHeadGot,
                         static_cast<uint8_t*>(pRequest->pvBuffer) + ulHead, ulTail);
        }
    }
    *pulDelivered = ulHeadGot + ulTail;
    m_ulPosition += ulHeadGot + ulTail;
    return lResult;
}

void SZeroLatencyStream::SetSourcePosition(uint32_t ulBytes) {
    // Only the head can be moved; where the tail starts was settled when it was opened.
    if (ulBytes < m_ulHeadLength && m_pHead) m_pHead->SetSourcePosition(ulBytes);
    m_ulPosition = ulBytes;
}

SndReal SZeroLatencyStream::GetSourcePosition() {
    return m_lState == SND_k_lToolFinished ? -2 * SND_k_rOne : static_cast<SndReal>(m_ulPosition);
}

// ---- Start and stop -------------------------------------------------------------------------

bool SND_fn_bStartStreamReaders() {
    // Reads the limit from the project settings, so those must be initialised first; until then it
    // is 0 and no readers are asked for.
    const int32_t lLimit = SND_fn_lGetProjectStreamLimit();
    // An unlimited project still gets a bounded set of readers and ring sizes.
    const uint32_t ulReaders = lLimit < 0 ? SND_k_ulUnlimitedStreamReaders : static_cast<uint32_t>(lLimit);
    return SND_fn_bInitStreamAsyncSnd(ulReaders);
}

bool SND_fn_bInitSources() { return SND_fn_bStartStreamReaders(); }

void SND_fn_vDesInitSources() { SND_fn_vDesInitStreamAsyncSnd(); }
