#pragma once
// Looks into the engine heap for tests and tools: a consistency checker that
// walks every block and list, and readings of block and top sizes.
#include <cstddef>
#include <cstdint>

// Walks every block of every heap segment and every bin under the allocation
// mutex. True when the heap is consistent; otherwise false with the first
// fault described in `message`.
bool MEM_fn_bCheckHeap(char* message, size_t size);

// The size of the block holding payload p (size word & 0x3FFFFFFC).
uint32_t MEM_fn_ulBlockSize(const void* p);
// The whole size word of the block holding payload p.
uint32_t MEM_fn_ulBlockHeader(const void* p);
// Free bytes in the top block.
uint32_t MEM_fn_ulTopSize();
// Address of the top block's header.
void* MEM_fn_pvTopBlock();

struct MEM_st_HeapCounts {
    uint32_t fastBlocks;
    uint32_t binnedBlocks;
    uint32_t segments;
    uint32_t regions;          // reserved regions still held
    uint32_t givenBackRegions;
    uint32_t largestFreeBlock;  // in the fast bins and bins, the top not counted
};
MEM_st_HeapCounts MEM_fn_stHeapCounts();

// The sanitizer trees hold freed blocks back, poisoned, before reuse (see
// MEM_Quarantine.cpp). Tests of the heap's own layout turn that off; the
// answer is the previous setting. Both calls drain what is held.
bool MEM_fn_bKeepFreedBlocks(bool keep);
void MEM_fn_vDrainFreedBlocks();
// Whether this build holds freed blocks back at all.
bool MEM_fn_bFreedBlocksKeptInThisBuild();
