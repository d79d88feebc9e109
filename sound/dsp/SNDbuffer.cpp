/*
 * Provides the source end of a sound's chain: buffers that hand data to a reader from a fill
 * callback or from a queue of game buffers, plus an asynchronous kind whose Read only reports that
 * it is finished. SND_fn_lCreateBufferTool builds the kind asked for and TBuffer::Release takes it
 * down through the release function stored in the object. The queue is the intricate one: reads
 * consume its items in order, report finished buffers through a callback, and turn end markers
 * into a near-end answer followed by an end answer.
 */
#include "sound/dsp/detail/SNDbuffer.h"

#include <cstring>

#include "sound/include/SNDinclude.h"

namespace {

// Runs the destructor by hand because the object was built in memory from SND_fn_pvMallocSnd. T
// must be the exact type created, since the pointer is cast down without a check.
template <class T>
void bufferRelease(TBuffer** ppTool) {
    T* pTool = static_cast<T*>(*ppTool);
    pTool->~T();
    SND_fn_vFreeSnd(pTool);
    *ppTool = nullptr;
}

// Installs the release function for the same T, so that creation and destruction stay matched even
// through a TBuffer pointer.
template <class T>
T* bufferMake() {
    T* pTool = new (SND_fn_pvMallocSnd(sizeof(T), 16)) T();
    pTool->m_pfnRelease = &bufferRelease<T>;
    return pTool;
}

}  // namespace

// Accepts a null pointer or an empty one. A tool without a release function of its own goes to
// SND_fn_vDeleteTool; in either case the caller's pointer ends up null.
void TBuffer::Release(TBuffer** ppTool) {
    if (!ppTool || !*ppTool) return;
    if (tdfnRelease pfnRelease = (*ppTool)->m_pfnRelease) {
        pfnRelease(ppTool);
        return;
    }
    CTool* pTool = *ppTool;
    SND_fn_vDeleteTool(&pTool);
    *ppTool = nullptr;
}

// A buffer is a source and takes no inputs, so these three answer with failure values.
int32_t TBuffer::AddInput(CTool*) { return -1; }
int32_t TBuffer::ModifyInput(CTool*, int32_t) { return 0; }
int32_t TBuffer::RemoveInput(int32_t) { return 0; }
bool TBuffer::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) { return stFormat == m_stFormat; }

int32_t TBuffer::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    // Set after the base class has accepted the format, so the kind is coded whatever the caller
    // passed.
    m_stFormat.ulKind = SND_k_ulKindCoded;
    return 1;
}

SndReal TBuffer::GetSourcePosition() { return static_cast<SndReal>(m_ulDelivered); }
void TBuffer::Pause() { m_lState = SND_k_lToolPaused; }
void TBuffer::Resume() { m_lState = SND_k_lToolRunning; }
// Defaults for buffers without a queue; -1 is never a successful id here. TBufferQueue replaces
// them.
int32_t TBuffer::QueueBuffer(const SND_tdstGameBuffer&, uintptr_t, bool) { return -1; }
int32_t TBuffer::QueueEndMarker() { return -1; }
void TBuffer::FlushBuffers() {}
void TBuffer::ClearEndState() {}

// Returns 0, or -1 for an unknown kind or a refused format. *ppTool is written only on success, so
// the caller must not rely on it after a failure.
int32_t SND_fn_lCreateBufferTool(TBuffer** ppTool, const SND_tdstAudioFormat& stFormat,
                                 const SND_tdstBufferDesc& stDesc, uintptr_t ulUser) {
    TBuffer* pTool = nullptr;
    switch (stDesc.ulKind) {
    case SND_k_ulBufferAsync: {
        TBufferAsync* p = bufferMake<TBufferAsync>();
        p->m_stDesc = stDesc;
        pTool = p;
        break;
    }
    case SND_k_ulBufferSync: {
        TBufferSync* p = bufferMake<TBufferSync>();
        p->m_pfnFill = stDesc.pfnFill;
        pTool = p;
        break;
    }
    case SND_k_ulBufferQueue: {
        TBufferQueue* p = bufferMake<TBufferQueue>();
        p->m_pfnDone = stDesc.pfnDone;
        pTool = p;
        break;
    }
    default: return -1;
    }
    if (!pTool->SetFormat(stFormat)) {
        TBuffer::Release(&pTool);
        return -1;
    }
    pTool->m_ulUser = ulUser;
    *ppTool = pTool;
    return 0;
}

int32_t TBufferSync::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool*, bool) {
    *pulDelivered = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    // The callback returns no count, so it has to fill the whole request: the full size is
    // reported as delivered.
    if (m_pfnFill) m_pfnFill(m_ulUser, pRequest->ulCount, pRequest->pvBuffer);
    *pulDelivered = pRequest->ulCount;
    m_ulDelivered += pRequest->ulCount;
    return C_OK;
}

int32_t TBufferAsync::Read(SND_tdstToolRequest*, uint32_t* pulDelivered, CTool*, bool) {
    *pulDelivered = 0;
    return C_FINISHED;
}

// ---- TBufferQueue ---------------------------------------------------------------------------

TBufferQueue::~TBufferQueue() { FlushBuffers(); }

// Adds an item at the tail, which the queue then owns. Markers use up ids as well: a buffer queued
// with bEnd as number 5 is followed by marker 6. On failure the queue is unchanged.
TBufferQueue::Item* TBufferQueue::Append(bool bMarker) {
    auto* pItem = static_cast<Item*>(SND_fn_pvMallocSnd(sizeof(Item), 16));
    if (!pItem) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "Could not push buffer, not enough memory.");
        return nullptr;
    }
    *pItem = {bMarker, 0, nullptr, 0, 0, m_lNextId++, nullptr, m_pLast, this};
    if (m_pLast)
        m_pLast->pNext = pItem;
    else
        m_pFirst = pItem;
    m_pLast = pItem;
    ++m_ulQueueCount;
    ++m_ulItems;
    return pItem;
}

// Unlinks and frees the item, so callers copy out whatever they still need beforehand.
void TBufferQueue::Remove(Item* pItem) {
    if (pItem->pPrevious)
        pItem->pPrevious->pNext = pItem->pNext;
    else
        m_pFirst = pItem->pNext;
    if (pItem->pNext)
        pItem->pNext->pPrevious = pItem->pPrevious;
    else
        m_pLast = pItem->pPrevious;
    --m_ulQueueCount;
    --m_ulItems;
    SND_fn_vFreeSnd(pItem);
}

// Stores the pointer and not the bytes, so the caller's data must stay valid until the done
// callback names this id. A null pointer counts as an empty buffer.
int32_t TBufferQueue::QueueBuffer(const SND_tdstGameBuffer& stBuffer, uintptr_t ulValue, bool bEnd) {
    Item* pItem = Append(false);
    if (!pItem) return -1;
    pItem->ulSize = stBuffer.pvData ? stBuffer.ulSize : 0;
    pItem->pucData = static_cast<const uint8_t*>(stBuffer.pvData);
    pItem->ulValue = ulValue;
    const int32_t lId = pItem->lId;
    // Buffer and marker are queued together or not at all. The buffer is taken back without a done
    // callback, as the caller learns of the failure from the -1.
    if (bEnd && !Append(true)) {
        Remove(pItem);
        return -1;
    }
    return lId;
}

int32_t TBufferQueue::QueueEndMarker() {
    Item* pItem = Append(true);
    return pItem ? pItem->lId : -1;
}

// Unread buffers are reported as done too, so that their owner can reclaim them; markers are
// dropped silently.
void TBufferQueue::FlushBuffers() {
    while (m_pFirst) {
        Item* pItem = m_pFirst;
        if (!pItem->bMarker && m_pfnDone) m_pfnDone(m_ulUser, pItem->lId, pItem->ulValue);
        Remove(pItem);
    }
}

void TBufferQueue::ClearEndState() { m_lEndPhase = 0; }

// Bytes left in the first data item, looking past markers; 0 if there is none.
uint32_t TBufferQueue::GetFirstItemLeft() const {
    for (const Item* p = m_pFirst; p; p = p->pNext)
        if (!p->bMarker) return p->ulSize - p->ulConsumed;
    return 0;
}

// Copies queued bytes and steps m_lEndPhase from 0 through 1 (near end announced) to 2 (end
// announced). With 100 bytes and a marker queued, a read of 160 delivers 100 with
// C_NEAR_END_OF_STREAM, and the next read delivers 0 with C_END_OF_STREAM.
int32_t TBufferQueue::Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool*, bool) {
    *pulDelivered = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    // A pending end answers before the queue is looked at: the marker that
    // set it has already left the queue, which may now be empty.
    if (!m_bEndPending && !m_pFirst) return C_DATA_NOT_READY;
    const uint32_t ulWanted = pRequest->ulCount;
    // A read is served whole or not at all, except at an end marker.
    bool bMarker = m_bEndPending;
    uint64_t ullQueued = 0;
    for (const Item* p = m_pFirst; p; p = p->pNext) {
        if (p->bMarker) bMarker = true;
        else ullQueued += p->ulSize - p->ulConsumed;
    }
    // Without a marker, a short queue leaves its items untouched until enough has been added.
    if (!bMarker && ullQueued < ulWanted) return C_DATA_NOT_READY;
    auto* pucOut = static_cast<uint8_t*>(pRequest->pvBuffer);
    uint32_t ulDone = 0;
    while (ulDone < ulWanted) {
        if (m_bEndPending) {
            if (m_bNoData) {
                m_bEndPending = false;
                return C_DATA_NOT_READY;
            }
            if (m_lEndPhase == 0) {
                m_lEndPhase = 1;
                *pulDelivered = ulDone;
                m_ulDelivered += ulDone;
                return C_NEAR_END_OF_STREAM;
            }
            if (m_lEndPhase == 1) {
                m_bEndPending = false;
                m_lEndPhase = 2;
                return C_END_OF_STREAM;
            }
            return C_DATA_NOT_READY;
        }
        Item* pItem = m_pFirst;
        if (!pItem) {
            *pulDelivered = ulDone;
            m_ulDelivered += ulDone;
            return C_DATA_NOT_READY;
        }
        if (pItem->bMarker) {
            Remove(pItem);
            // Markers with no data item between them count as one; taking a data item clears the
            // flag again.
            if (!m_bMarkerSeen) {
                m_bMarkerSeen = true;
                // In phase 0 the near-end answer still has to come first, so the end is left
                // pending. In phase 1 it has already been given, and the end goes out at once with
                // the bytes copied so far.
                if (m_lEndPhase == 0) {
                    m_bEndPending = true;
                } else if (m_lEndPhase == 1) {
                    m_lEndPhase = 2;
                    *pulDelivered = ulDone;
                    m_ulDelivered += ulDone;
                    return C_END_OF_STREAM;
                } else {
                    SND_fn_vDisplayError(SND_k_ulErrWarning,
                                         "Time between 2 resets is smaller than audio renderer latency : This is not "
                                         "supported yet. Reset is ignored.");
                }
            } else if (!m_bNoData) {
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Warning: 2 Queued resets in a row, second one ignored.");
            }
            continue;
        }
        m_bNoData = false;
        m_bMarkerSeen = false;
        const uint32_t ulLeft = pItem->ulSize - pItem->ulConsumed;
        const uint32_t n = ulLeft < ulWanted - ulDone ? ulLeft : ulWanted - ulDone;
        // Skipped for an empty buffer, whose data pointer may be null.
        if (n) std::memcpy(pucOut + ulDone, pItem->pucData + pItem->ulConsumed, n);
        pItem->ulConsumed += n;
        ulDone += n;
        if (pItem->ulConsumed == pItem->ulSize) {
            // Id and value are copied because Remove frees the item. The callback comes last, when
            // the queue is consistent again and can take new buffers.
            const int32_t lId = pItem->lId;
            const uintptr_t ulValue = pItem->ulValue;
            Remove(pItem);
            if (m_pfnDone) m_pfnDone(m_ulUser, lId, ulValue);
        }
    }
    *pulDelivered = ulWanted;
    m_ulDelivered += ulWanted;
    // Counting from 0, the first two full reads return C_OK and the third announces the near end,
    // even with no marker in sight. A marker met after that can end the stream immediately.
    if (m_lEndPhase == 0) {
        if (m_ulNearEndCountdown > 1) {
            m_ulNearEndCountdown = 0;
            m_lEndPhase = 1;
            return C_NEAR_END_OF_STREAM;
        }
        ++m_ulNearEndCountdown;
    }
    return C_OK;
}
