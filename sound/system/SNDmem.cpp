/*
 * Puts the sound engine's memory calls on the C heap. The codec calls go through the same
 * functions but turn a size of zero into one byte, and the scratch buffer owns one codec block at
 * a time. Blocks from either set may be released by either free call.
 */
#include "sound/include/SNDinclude.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"

extern "C" {

void* SND_fn_pvMallocSnd(size_t ulSize, uint32_t, uint32_t, uint32_t, uint32_t, const char*, uint32_t, const char*,
                         int) {
    // An empty request is answered with null and is not an error; only a real failure is reported
    // as fatal.
    if (ulSize == 0) return nullptr;
    void* pvBlock = std::malloc(ulSize);
    if (!pvBlock)
        DBG_fn_vFatal("SND_fn_pvMallocSnd: Sound engine out of memory trying to allocate %d bytes!!!",
                      static_cast<int>(ulSize));
    return pvBlock;
}

void* SND_fn_pvReallocSnd(void* pvBlock, size_t ulSize, uint32_t ulAlign, uint32_t, uint32_t, const char* szFile,
                          int lLine) {
    // All ones is the value of a size computed from a failed count; refuse it
    // without touching the block.
    if (ulSize == 0 || ulSize == SIZE_MAX || ulSize == 0xFFFFFFFFu) return nullptr;
    if (!pvBlock) return SND_fn_pvMallocSnd(ulSize, ulAlign, 0, 0, 0, "Realloc", 0, szFile, lLine);
    // If this fails, the old block is still valid and still the caller's, so keep its pointer
    // until the result is checked.
    return std::realloc(pvBlock, ulSize);
}

void SND_fn_vFreeSnd(void* pvBlock) { std::free(pvBlock); }

void SND_fn_vMemCopySnd(void* pvDest, const void* pvSrc, size_t ulSize) {
    // Null pointers are not allowed in memcpy even for zero bytes, so empty copies are skipped.
    if (ulSize) std::memcpy(pvDest, pvSrc, ulSize);
}

void SND_fn_vMemMoveSnd(void* pvDest, const void* pvSrc, size_t ulSize) {
    if (ulSize) std::memmove(pvDest, pvSrc, ulSize);
}

void SND_fn_vMemSetSnd(void* pvDest, int lValue, size_t ulSize) {
    if (ulSize) std::memset(pvDest, lValue & 0xFF, ulSize);
}

void SND_fn_vDesInitMemSnd() {}

void* SND_fn_pvCodecMalloc(size_t ulSize) { return SND_fn_pvMallocSnd(ulSize ? ulSize : 1, 16); }

void* SND_fn_pvCodecCalloc(size_t ulCount, size_t ulSize) {
    // A product that overflows cannot be allocated: end in order as for any
    // refused allocation instead of handing out a short block.
    if (ulSize && ulCount > SIZE_MAX / ulSize)
        DBG_fn_vFatal("SND_fn_pvMallocSnd: Sound engine out of memory trying to allocate %d bytes!!!", -1);
    size_t ulBytes = ulCount * ulSize;
    void* pvBlock = SND_fn_pvCodecMalloc(ulBytes);
    std::memset(pvBlock, 0, ulBytes ? ulBytes : 1);
    return pvBlock;
}

// A null block acts as a plain allocation. Size zero with an existing block returns null and does
// not free it.
void* SND_fn_pvCodecRealloc(void* pvBlock, size_t ulSize) {
    if (!pvBlock) return SND_fn_pvCodecMalloc(ulSize);
    return SND_fn_pvReallocSnd(pvBlock, ulSize, 16);
}

void SND_fn_vCodecFree(void* pvBlock) { SND_fn_vFreeSnd(pvBlock); }

}  // extern "C"

SND_ScratchBuffer::~SND_ScratchBuffer() {
    if (m_pvBlock) SND_fn_vCodecFree(m_pvBlock);
}

// Frees the previous block first, so its contents are lost and older pointers from this buffer
// become invalid.
void* SND_ScratchBuffer::Alloc(size_t ulSize) {
    if (m_pvBlock) SND_fn_vCodecFree(m_pvBlock);
    m_pvBlock = SND_fn_pvCodecMalloc(ulSize);
    return m_pvBlock;
}
