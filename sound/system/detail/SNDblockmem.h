#pragma once
// Pools of reusable byte blocks for streamed data. Blocks are never returned
// to the heap while their manager lives, only marked free, so a pool holds the
// largest working set it ever needed. A manager is used by one thread at a
// time, under its owner's lock.
#include <cstdint>

#include "sound/system/detail/SNDlist.h"

class CBlockMemory {
public:
    // A block made without storage (key -1 at every manager's call site)
    // allocates it now and frees it when destroyed; storage handed in stays
    // its owner's. The key splits a manager's blocks into pools that never
    // lend to each other.
    CBlockMemory(uint32_t ulCapacity, int32_t lKey, uint8_t* pStorage = nullptr);
    CBlockMemory(const CBlockMemory&) = delete;
    CBlockMemory& operator=(const CBlockMemory&) = delete;
    virtual void SetUsed(bool bUsed);
    virtual ~CBlockMemory();

    uint8_t* m_pStorage;
    uint32_t m_ulCapacity;
    int32_t m_bUsed;
    int32_t m_lKey;

private:
    bool m_bOwnsStorage;
};

class CDataBlockMemory : public CBlockMemory {
public:
    CDataBlockMemory(uint32_t ulCapacity, int32_t lKey, uint8_t* pStorage = nullptr)
        : CBlockMemory(ulCapacity, lKey, pStorage) {}
    // Also rewinds both positions, so a released block comes back empty.
    void SetUsed(bool bUsed) override;

    uint32_t UnreadBytes() const { return m_ulWritePos - m_ulReadPos; }

    uint32_t m_ulReadPos = 0;
    uint32_t m_ulWritePos = 0;
};

class CMemoryManager : public sndCList<CBlockMemory*, CBlockMemory* const&> {
public:
    CMemoryManager() = default;
    ~CMemoryManager() override;
    // A used block of at least the size, from the key's pool or new.
    virtual CBlockMemory* GetBlock(uint32_t ulSize, int32_t lKey);
};

// A pool of data blocks and a first-in first-out queue of filled ones.
class CDataMemoryManager : public CMemoryManager {
public:
    enum : int32_t { k_lReadOk = 0, k_lReadEndOfUnit = 4, k_lReadNotEnough = 6 };

    CDataMemoryManager();
    ~CDataMemoryManager() override;

    CDataBlockMemory* GetBlock(uint32_t ulSize, int32_t lKey) override;
    // A free block of the key of at least the size, searched from the block
    // after the last match so that free blocks are handed out in turn.
    virtual CDataBlockMemory* FindFreeBlock(uint32_t ulSize, int32_t lKey);
    virtual void ReleaseBlock(CDataBlockMemory* pBlock);

    // Queues a filled block; a first end-of-unit flag ends the unit after
    // everything queued so far.
    void Push(CDataBlockMemory* pBlock, bool bEndOfUnit);
    // 0: got the count; 4: got the rest of the unit, which is now over;
    // 6: not enough queued (nothing consumed, got 0).
    int32_t Read(void* pvDest, uint32_t ulCount, uint32_t* pulGot);

    uint32_t GetQueuedBytes() const { return m_ulQueuedBytes; }
    uint32_t GetQueueCount() const { return m_ulQueueCount; }
    uint32_t GetQueueCapacity() const { return m_ulQueueCapacity; }
    CDataBlockMemory* GetQueued(uint32_t ulIndex) const { return m_ppQueue[ulIndex]; }

private:
    Node* m_pCursor = nullptr;
    uint32_t m_ulQueuedBytes = 0;
    int32_t m_lUnitLeft = -1;
    CDataBlockMemory** m_ppQueue = nullptr;
    uint32_t m_ulQueueCapacity = 0;
    uint32_t m_ulQueueCount = 0;
};
