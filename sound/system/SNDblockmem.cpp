/*
 * Hands out memory blocks that are marked free and reused rather than returned to the heap, and
 * runs a byte queue on top of them. A free block with enough room and the same key is taken again;
 * otherwise a new one is added to the manager's list. A data block goes from GetBlock through Push
 * to Read, which copies bytes out in push order and releases drained blocks by clearing their used
 * flag. The queue holds only pointers, so releasing a block leaves it in the list for the next
 * GetBlock.
 */
#include "sound/system/detail/SNDblockmem.h"

#include <algorithm>
#include <new>

#include "engine/foundation/debug/DBG.h"

// Storage passed in stays the caller's; only storage allocated here is freed by the destructor.
CBlockMemory::CBlockMemory(uint32_t ulCapacity, int32_t lKey, uint8_t* pStorage)
    : m_pStorage(pStorage), m_ulCapacity(ulCapacity), m_bUsed(0), m_lKey(lKey), m_bOwnsStorage(!pStorage) {
    if (m_bOwnsStorage) m_pStorage = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulCapacity));
}

CBlockMemory::~CBlockMemory() {
    if (m_bOwnsStorage) SND_fn_vFreeSnd(m_pStorage);
}

void CBlockMemory::SetUsed(bool bUsed) { m_bUsed = bUsed; }

// Both positions return to zero on taking and on releasing, so a reused block starts out empty.
void CDataBlockMemory::SetUsed(bool bUsed) {
    CBlockMemory::SetUsed(bUsed);
    m_ulReadPos = 0;
    m_ulWritePos = 0;
}

namespace {

template <class T>
T* newSnd(uint32_t ulSize, int32_t lKey) {
    return new (SND_fn_pvMallocSnd(sizeof(T))) T(ulSize, lKey);
}

// Counterpart of newSnd: the object was built by placement new on the sound heap, so it needs an
// explicit destructor call and the matching free, not delete.
void deleteSnd(CBlockMemory* pBlock) {
    pBlock->~CBlockMemory();
    SND_fn_vFreeSnd(pBlock);
}

bool fits(const CBlockMemory* pBlock, uint32_t ulSize, int32_t lKey) {
    return !pBlock->m_bUsed && pBlock->m_ulCapacity >= ulSize && pBlock->m_lKey == lKey;
}

}  // namespace

CMemoryManager::~CMemoryManager() {
    while (Node* pNode = GetHead()) {
        CBlockMemory* pBlock = pNode->value;
        RemoveAt(pNode);
        deleteSnd(pBlock);
    }
}

CBlockMemory* CMemoryManager::GetBlock(uint32_t ulSize, int32_t lKey) {
    CBlockMemory* pFound = nullptr;
    for (Node* pNode = GetHead(); pNode && !pFound; pNode = pNode->pNext)
        if (fits(pNode->value, ulSize, lKey)) pFound = pNode->value;
    if (!pFound) {
        pFound = newSnd<CBlockMemory>(ulSize, lKey);
        AddTail(pFound);
    }
    pFound->SetUsed(true);
    return pFound;
}

CDataMemoryManager::CDataMemoryManager() {
    m_ulQueueCapacity = 64;
    m_ppQueue = static_cast<CDataBlockMemory**>(SND_fn_pvMallocSnd(m_ulQueueCapacity * sizeof(CDataBlockMemory*)));
    SND_fn_vMemSetSnd(m_ppQueue, 0, m_ulQueueCapacity * sizeof(CDataBlockMemory*));
}

CDataMemoryManager::~CDataMemoryManager() {
    // Queued blocks are only marked free here; the queue array is the one allocation this
    // destructor gives back itself.
    for (uint32_t i = m_ulQueueCount; i-- > 0;) ReleaseBlock(m_ppQueue[i]);
    SND_fn_vFreeSnd(m_ppQueue);
    m_ppQueue = nullptr;
    m_ulQueueCount = 0;
}

CDataBlockMemory* CDataMemoryManager::GetBlock(uint32_t ulSize, int32_t lKey) {
    CDataBlockMemory* pBlock = FindFreeBlock(ulSize, lKey);
    if (!pBlock) {
        pBlock = newSnd<CDataBlockMemory>(ulSize, lKey);
        AddTail(pBlock);
    }
    pBlock->SetUsed(true);
    return pBlock;
}

// Searches from the node after the last hit, wraps to the head once and stops on coming back to
// the start. A null cursor means a plain pass from the head.
CDataBlockMemory* CDataMemoryManager::FindFreeBlock(uint32_t ulSize, int32_t lKey) {
    Node* pStart = m_pCursor ? m_pCursor : GetHead();
    const bool bWrap = m_pCursor != nullptr;
    Node* pNode = pStart;
    while (pNode) {
        if (fits(pNode->value, ulSize, lKey)) {
            m_pCursor = pNode->pNext;
            return static_cast<CDataBlockMemory*>(pNode->value);
        }
        pNode = pNode->pNext;
        if (!pNode && bWrap) pNode = GetHead();
        if (pNode == pStart) break;
    }
    return nullptr;
}

void CDataMemoryManager::ReleaseBlock(CDataBlockMemory* pBlock) { pBlock->SetUsed(false); }

void CDataMemoryManager::Push(CDataBlockMemory* pBlock, bool bEndOfUnit) {
    m_ulQueuedBytes += pBlock->UnreadBytes();
    if (m_ulQueueCount == m_ulQueueCapacity) {
        uint32_t ulNew = m_ulQueueCapacity + 16;
        m_ppQueue = static_cast<CDataBlockMemory**>(
            SND_fn_pvReallocSnd(m_ppQueue, ulNew * sizeof(CDataBlockMemory*), 4, 0, 0, __FILE__, __LINE__));
        if (!m_ppQueue)
            DBG_fn_vFatal("SND_fn_pvMallocSnd: Sound engine out of memory trying to allocate %d bytes!!!",
                          static_cast<int>(ulNew * sizeof(CDataBlockMemory*)));
        // Clears just the 16 new slots; the older ones hold live pointers.
        SND_fn_vMemSetSnd(m_ppQueue + m_ulQueueCapacity, 0, 16 * sizeof(CDataBlockMemory*));
        m_ulQueueCapacity = ulNew;
    }
    m_ppQueue[m_ulQueueCount++] = pBlock;
    // -1 means no end mark is pending. Otherwise the field counts the bytes from the queue front
    // to the end of the unit.
    if (bEndOfUnit && m_lUnitLeft == -1) m_lUnitLeft = static_cast<int32_t>(m_ulQueuedBytes);
}

// Without an end mark a read is all or nothing; with one it may come up short at the unit's end.
// With blocks of 100 and 50 bytes and the mark on the second, a read of 120 leaves 30; the next
// read of 120 gets 30 and k_lReadEndOfUnit.
int32_t CDataMemoryManager::Read(void* pvDest, uint32_t ulCount, uint32_t* pulGot) {
    uint32_t ulGot;
    if (m_lUnitLeft == -1) {
        ulGot = std::min(m_ulQueuedBytes, ulCount);
        if (ulGot < ulCount) {
            *pulGot = 0;
            return k_lReadNotEnough;
        }
    } else {
        ulGot = std::min(static_cast<uint32_t>(m_lUnitLeft), ulCount);
    }

    uint8_t* pDest = static_cast<uint8_t*>(pvDest);
    uint32_t ulLeft = ulGot;
    uint32_t ulReleased = 0;
    uint32_t ulIndex = 0;
    while (ulLeft > 0 && ulIndex < m_ulQueueCount) {
        CDataBlockMemory* pBlock = m_ppQueue[ulIndex];
        // A block drained by the last copy of a read stays queued until a later read meets it
        // here.
        if (pBlock->UnreadBytes() == 0) {
            ReleaseBlock(pBlock);
            ++ulReleased;
            ++ulIndex;
            continue;
        }
        uint32_t ulStep = std::min(ulLeft, pBlock->UnreadBytes());
        SND_fn_vMemCopySnd(pDest, pBlock->m_pStorage + pBlock->m_ulReadPos, ulStep);
        pBlock->m_ulReadPos += ulStep;
        pDest += ulStep;
        ulLeft -= ulStep;
    }
    if (ulReleased) {
        SND_fn_vMemMoveSnd(m_ppQueue, m_ppQueue + ulReleased,
                           (m_ulQueueCount - ulReleased) * sizeof(CDataBlockMemory*));
        m_ulQueueCount -= ulReleased;
        SND_fn_vMemSetSnd(m_ppQueue + m_ulQueueCount, 0, ulReleased * sizeof(CDataBlockMemory*));
    }

    m_ulQueuedBytes -= ulGot;
    *pulGot = ulGot;
    if (m_lUnitLeft != -1) {
        m_lUnitLeft -= static_cast<int32_t>(ulGot);
        if (m_lUnitLeft == 0) {
            m_lUnitLeft = -1;
            return k_lReadEndOfUnit;
        }
    }
    return k_lReadOk;
}
