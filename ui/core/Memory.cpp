#include "ui/core/detail/Memory.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"

namespace quarn {

namespace {

void* CrtAlloc(uint32_t size, uint32_t /*context*/) {
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer) DBG_fn_vFatal("quarn: out of memory allocating %u bytes\n", size);
    return pointer;
}

void CrtFree(void* pointer) { std::free(pointer); }

// The global pool list; plain pointers, valid (empty) before any constructor.
constinit MemoryPoolImpl* g_pFirstPool = nullptr;
constinit MemoryPoolImpl* g_pLastPool = nullptr;

// A free element's first 32-bit word links to the next free element of its
// block: the next element's number plus one, 0 for the last. A number rather
// than an address keeps the link in 32 bits on a 64-bit build, and memcpy
// keeps it valid for elements that are only 4-byte aligned.
uint32_t ReadLink(const uint8_t* element) {
    uint32_t link;
    std::memcpy(&link, element, sizeof link);
    return link;
}

void WriteLink(uint8_t* element, uint32_t link) { std::memcpy(element, &link, sizeof link); }

}  // namespace

const AllocHookFn AllocHook = &CrtAlloc;
const FreeHookFn FreeHook = &CrtFree;

void AllocationTooLarge(size_t count, size_t size) {
    DBG_fn_vFatal("quarn: allocation of %zu elements of %zu bytes is too large\n", count, size);
}

MemoryPoolImpl::MemoryPoolImpl(uint32_t elementSize, uint8_t keepBlocks, uint32_t elementsPerBlock, const char* name)
    : m_pBlocks(nullptr),
      m_uiBlockCount(0),
      m_uiBlockCapacity(0),
      m_ucActive(elementsPerBlock != 0 ? 1 : 0),
      m_ucKeepBlocks(keepBlocks),
      m_uiElementsPerBlock(elementsPerBlock),
      m_uiElementSize(elementSize < 4 ? 4 : (elementSize + 3u) & ~3u),
      m_szName(name),
      m_pNext(nullptr) {
    RegisterPool(this);
}

MemoryPoolImpl::~MemoryPoolImpl() {
    if (m_ucKeepBlocks == 0 && m_uiBlockCount != 0) ReleaseEmptyBlocks();
    // Blocks still in use are left alone: their objects outlive the pool.
    FreeHook(m_pBlocks);
    m_pBlocks = nullptr;
    m_uiBlockCount = 0;
    m_uiBlockCapacity = 0;
}

void MemoryPoolImpl::GrowTable() {
    uint32_t capacity = m_uiBlockCapacity ? m_uiBlockCapacity * 2 : 4;
    auto* blocks = static_cast<Block*>(AllocHook(capacity * static_cast<uint32_t>(sizeof(Block)), 0));
    if (m_uiBlockCount) std::memcpy(blocks, m_pBlocks, m_uiBlockCount * sizeof(Block));
    FreeHook(m_pBlocks);
    m_pBlocks = blocks;
    m_uiBlockCapacity = capacity;
}

void MemoryPoolImpl::AddBlock(uint32_t n, const char* /*name*/) {
    if (n == 0) return;
    if (n > UINT32_MAX / m_uiElementSize) AllocationTooLarge(n, m_uiElementSize);
    if (m_uiBlockCount == m_uiBlockCapacity) GrowTable();
    auto* start = static_cast<uint8_t*>(AllocHook(n * m_uiElementSize, 0));
    for (uint32_t i = 0; i < n; ++i) WriteLink(start + i * m_uiElementSize, i + 1 < n ? i + 2 : 0);
    m_pBlocks[m_uiBlockCount++] = Block{start, start + n * m_uiElementSize, start, 0, n};
    m_ucActive = 1;
}

void* MemoryPoolImpl::Allocate() {
    Block* block = nullptr;
    if (m_uiElementsPerBlock != 0) {
        for (uint32_t i = m_uiBlockCount; i-- > 0;)
            if (m_pBlocks[i].m_pFreeHead) {
                block = &m_pBlocks[i];
                break;
            }
        if (!block) {
            AddBlock(m_uiElementsPerBlock, m_szName);
            block = &m_pBlocks[m_uiBlockCount - 1];
        }
    } else {
        // An object pool serves its newest block only, which the loader sized
        // for the objects it creates; past that the caller uses the hook.
        if (m_uiBlockCount == 0 || !m_pBlocks[m_uiBlockCount - 1].m_pFreeHead) return nullptr;
        block = &m_pBlocks[m_uiBlockCount - 1];
    }
    uint8_t* element = block->m_pFreeHead;
    uint32_t next = ReadLink(element);
    block->m_pFreeHead = next ? block->m_pStart + (next - 1) * m_uiElementSize : nullptr;
    ++block->m_iInUse;
    return element;
}

void MemoryPoolImpl::Free(void* pointer) {
    if (!pointer) return;
    auto* element = static_cast<uint8_t*>(pointer);
    for (uint32_t i = m_uiBlockCount; i-- > 0;) {
        Block& block = m_pBlocks[i];
        if (element < block.m_pStart || element >= block.m_pEnd) continue;
        uint32_t link =
            block.m_pFreeHead ? static_cast<uint32_t>((block.m_pFreeHead - block.m_pStart) / m_uiElementSize) + 1 : 0;
        WriteLink(element, link);
        block.m_pFreeHead = element;
        --block.m_iInUse;
        if (m_uiElementsPerBlock == 0 && block.m_iInUse == 0) RemoveBlock(i);
        return;
    }
}

void MemoryPoolImpl::RemoveBlock(uint32_t index) {
    FreeHook(m_pBlocks[index].m_pStart);
    for (uint32_t i = index + 1; i < m_uiBlockCount; ++i) m_pBlocks[i - 1] = m_pBlocks[i];
    --m_uiBlockCount;
    if (m_uiBlockCount == 0) {
        FreeHook(m_pBlocks);
        m_pBlocks = nullptr;
        m_uiBlockCapacity = 0;
    }
}

bool MemoryPoolImpl::Owns(const void* pointer) const {
    auto* element = static_cast<const uint8_t*>(pointer);
    for (uint32_t i = m_uiBlockCount; i-- > 0;)
        if (element >= m_pBlocks[i].m_pStart && element < m_pBlocks[i].m_pEnd) return true;
    return false;
}

void MemoryPoolImpl::ReleaseEmptyBlocks() {
    uint32_t i = 0;
    while (i < m_uiBlockCount) {
        if (m_pBlocks[i].m_iInUse == 0)
            RemoveBlock(i);
        else
            ++i;
    }
}

void* MemoryPoolImpl::PooledNew(size_t size) {
    // A class that shares its base's pool but is larger than its elements
    // must not be carved out of them.
    if (m_ucActive && size <= m_uiElementSize)
        if (void* element = Allocate()) return element;
    if (size > UINT32_MAX) AllocationTooLarge(1, size);
    return AllocHook(static_cast<uint32_t>(size), 0);
}

void MemoryPoolImpl::PooledDelete(void* pointer) {
    if (!pointer) return;
    if (Owns(pointer))
        Free(pointer);
    else
        FreeHook(pointer);
}

void MemoryPoolImpl::RegisterPool(MemoryPoolImpl* pool) {
    pool->m_pNext = nullptr;
    if (g_pLastPool)
        g_pLastPool->m_pNext = pool;
    else
        g_pFirstPool = pool;
    g_pLastPool = pool;
}

MemoryPoolImpl* MemoryPoolImpl::GetFirstPool() { return g_pFirstPool; }

void MemoryPoolImpl::PrimeAllPools() {
    for (MemoryPoolImpl* pool = g_pFirstPool; pool; pool = pool->m_pNext)
        if (pool->m_uiElementsPerBlock != 0) pool->AddBlock(pool->m_uiElementsPerBlock, pool->m_szName);
}

void MemoryPoolImpl::TrimAllPools() {
    for (MemoryPoolImpl* pool = g_pFirstPool; pool; pool = pool->m_pNext) pool->ReleaseEmptyBlocks();
}

}  // namespace quarn
