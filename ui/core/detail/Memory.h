#pragma once
// The framework's heap: two allocator hooks over the C run-time heap, and
// fixed-size pools, one per pooled class.
//
// Every framework allocation goes through AllocHook and every release through
// FreeHook, either directly or for the blocks of a pool. Pools come in two
// profiles: object pools (elements per block 0) only serve the blocks that the
// package loader reserves for them and give a block back as soon as its last
// element is freed; recurrent pools (typed values) grow by blocks on demand
// and keep empty blocks until they are trimmed.
//
// A pool in its zero state (before its constructor ran) is a valid, inactive,
// empty pool: allocations of its class then come from the hook and go back to
// it. That is why MemoryPoolImpl has no virtual table.
#include <cstddef>
#include <cstdint>
#include <new>

namespace quarn {

using AllocHookFn = void* (*)(uint32_t size, uint32_t context);
using FreeHookFn = void (*)(void* pointer);

// malloc of the size (a failed allocation ends the program in order) and free;
// the context word is ignored. Never changed at run time.
extern const AllocHookFn AllocHook;
extern const FreeHookFn FreeHook;

class MemoryPoolImpl {
public:
    struct Block {
        uint8_t* m_pStart;
        uint8_t* m_pEnd;       // start + element count x element size
        uint8_t* m_pFreeHead;  // first free element, null when the block is full
        int32_t m_iInUse;
        uint32_t m_uiCount;
    };

    MemoryPoolImpl(uint32_t elementSize, uint8_t keepBlocks, uint32_t elementsPerBlock, const char* name);
    ~MemoryPoolImpl();
    MemoryPoolImpl(const MemoryPoolImpl&) = delete;
    MemoryPoolImpl& operator=(const MemoryPoolImpl&) = delete;

    // Adds a block of n elements (nothing for 0) and makes the pool active.
    void AddBlock(uint32_t n, const char* name = nullptr);
    // A free element, or null when an object pool has no free element in its
    // newest block (the pooled operator then falls back to the hook).
    void* Allocate();
    // Returns an element to its block; null or an address in no block: nothing.
    void Free(void* pointer);
    bool Owns(const void* pointer) const;
    void ReleaseEmptyBlocks();
    void SetActive(uint8_t active) { m_ucActive = active; }

    bool IsActive() const { return m_ucActive != 0; }
    uint8_t GetKeepBlocks() const { return m_ucKeepBlocks; }
    uint32_t GetElementsPerBlock() const { return m_uiElementsPerBlock; }
    uint32_t GetElementSize() const { return m_uiElementSize; }
    const char* GetName() const { return m_szName; }
    MemoryPoolImpl* GetNext() const { return m_pNext; }
    uint32_t GetBlockCount() const { return m_uiBlockCount; }
    const Block& GetBlock(uint32_t index) const { return m_pBlocks[index]; }

    // The pooled allocation and release operators of a class.
    void* PooledNew(size_t size);
    void PooledDelete(void* pointer);

    static void RegisterPool(MemoryPoolImpl* pool);
    static MemoryPoolImpl* GetFirstPool();
    // Gives every recurrent pool one block of its block size.
    static void PrimeAllPools();
    // ReleaseEmptyBlocks on every pool.
    static void TrimAllPools();

private:
    void RemoveBlock(uint32_t index);
    void GrowTable();

    Block* m_pBlocks;
    uint32_t m_uiBlockCount;
    uint32_t m_uiBlockCapacity;
    uint8_t m_ucActive;
    uint8_t m_ucKeepBlocks;
    uint32_t m_uiElementsPerBlock;
    uint32_t m_uiElementSize;
    const char* m_szName;
    MemoryPoolImpl* m_pNext;
};

template <class T>
class MemoryPool : public MemoryPoolImpl {
public:
    MemoryPool(uint8_t keepBlocks, uint32_t elementsPerBlock, const char* name)
        : MemoryPoolImpl(static_cast<uint32_t>(sizeof(T)), keepBlocks, elementsPerBlock, name) {}
};

// The names the engine binding uses for the start-up priming and the trim
// after a package body.
inline void PreallocatePools() { MemoryPoolImpl::PrimeAllPools(); }
inline void ReleaseEmptyPoolBlocks() { MemoryPoolImpl::TrimAllPools(); }

// Allocator of the framework's strings and containers: the hooks, with a
// context word of its own.
constexpr uint32_t kAllocatorContext = 0x51524e41u;

template <class T, int N = 0>
struct Allocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = Allocator<U, N>;
    };
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U, N>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { FreeHook(p); }
    template <class U>
    bool operator==(const Allocator<U, N>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const Allocator<U, N>&) const {
        return false;
    }
};

[[noreturn]] void AllocationTooLarge(size_t count, size_t size);

template <class T, int N>
T* Allocator<T, N>::allocate(size_t n) {
    if (n > UINT32_MAX / sizeof(T)) AllocationTooLarge(n, sizeof(T));
    return static_cast<T*>(AllocHook(static_cast<uint32_t>(n * sizeof(T)), kAllocatorContext));
}

}  // namespace quarn

// Pooled operators for a class with a pool named s_Pool. Objects go back where
// they came from, whatever the pool's active flag says at release time.
#define QUARN_POOLED_OPERATORS(Class)                                            \
public:                                                                          \
    static void* operator new(size_t size) { return s_Pool.PooledNew(size); }    \
    static void* operator new(size_t, void* where) { return where; }             \
    static void operator delete(void* pointer) { s_Pool.PooledDelete(pointer); } \
    static void operator delete(void*, void*) {}

// Operators of framework classes without a pool: straight to the hooks.
#define QUARN_HOOK_OPERATORS()                                                                            \
public:                                                                                                   \
    static void* operator new(size_t size) { return ::quarn::AllocHook(static_cast<uint32_t>(size), 0); } \
    static void* operator new(size_t, void* where) { return where; }                                      \
    static void operator delete(void* pointer) { ::quarn::FreeHook(pointer); }                            \
    static void operator delete(void*, void*) {}
