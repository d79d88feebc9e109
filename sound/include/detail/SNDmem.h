#pragma once
// The sound engine's memory: every block it uses comes from here, never from
// the engine heap. The layer sits directly on the C run-time heap, keeps no
// statistics and takes no lock (the run-time heap is thread safe).
//
// The descriptive arguments (alignment, categories, tag, file, line) are
// accepted so that call sites can say what they allocate; they are not used:
// blocks come with the run-time heap's natural alignment, which covers the
// 4, 8 and 16 bytes the callers ask for.
#include <cstddef>
#include <cstdint>

extern "C" {

// Null for a count of 0. A refused allocation ends the program in order, so
// callers never see null for a non-zero count.
void* SND_fn_pvMallocSnd(size_t ulSize, uint32_t ulAlign = 4, uint32_t ulCat1 = 0, uint32_t ulCat2 = 0,
                         uint32_t ulCat3 = 0, const char* szTag = "_NO_TAG_", uint32_t ulWord = 0,
                         const char* szFile = nullptr, int lLine = 0);

// Null for a count of 0 or of all ones, the block left unchanged; a null block
// allocates afresh. A refused reallocation gives null and keeps the old block.
void* SND_fn_pvReallocSnd(void* pvBlock, size_t ulSize, uint32_t ulAlign = 4, uint32_t ulCat1 = 0, uint32_t ulCat2 = 0,
                          const char* szFile = nullptr, int lLine = 0);

// A null block is ignored.
void SND_fn_vFreeSnd(void* pvBlock);

// Non-overlapping copy, overlapping copy, byte fill (low byte of the value).
void SND_fn_vMemCopySnd(void* pvDest, const void* pvSrc, size_t ulSize);
void SND_fn_vMemMoveSnd(void* pvDest, const void* pvSrc, size_t ulSize);
void SND_fn_vMemSetSnd(void* pvDest, int lValue, size_t ulSize);

// The memory layer's step of the shutdown; there is nothing to release.
void SND_fn_vDesInitMemSnd();

// Allocation hooks for the decoder: alignment 16, and 0 bytes become 1 so a
// successful call never answers null.
void* SND_fn_pvCodecMalloc(size_t ulSize);
void* SND_fn_pvCodecCalloc(size_t ulCount, size_t ulSize);
void* SND_fn_pvCodecRealloc(void* pvBlock, size_t ulSize);
void SND_fn_vCodecFree(void* pvBlock);

}  // extern "C"

// Temporary space for the decoder where it would otherwise use the stack; the
// block lives until the scratch buffer's scope ends.
class SND_ScratchBuffer {
public:
    SND_ScratchBuffer() = default;
    ~SND_ScratchBuffer();
    SND_ScratchBuffer(const SND_ScratchBuffer&) = delete;
    SND_ScratchBuffer& operator=(const SND_ScratchBuffer&) = delete;
    void* Alloc(size_t ulSize);

private:
    void* m_pvBlock = nullptr;
};
