/*
 * Records up to two sound buffers in a cache entry and sorts the entry into 3D or 2D through the
 * buffer test in the core services.
 */
#include "sound/core/detail/SNDbuffercache.h"

#include "sound/core/detail/SNDcoreservices.h"

void SND_DSBufferCacheEntry::Init(uint32_t ulKept, void* pvSoundData, DSBufferEx* pFirst, uint32_t ulFirstSize,
                                  DSBufferEx* pSecond, uint32_t ulSecondSize) {
    m_ulKept = ulKept;
    m_pvSoundData = pvSoundData;
    m_pFirst = pFirst;
    m_pSecond = pSecond;
    m_ulSize = ulFirstSize + ulSecondSize;
    m_ulInUse = 0;
    m_ulStamp = 0;
}

uint32_t SND_DSBufferCacheEntry::GetKind() const {
    bool (*pfnIs3D)(const DSBufferEx*) = SND_g_stCoreServices.m_pfnIsBuffer3D;
    // One 3D buffer makes the whole entry 3D; with both pointers null it counts as 2D.
    if (m_pFirst && pfnIs3D(m_pFirst)) return SND_k_ulBufferKind3D;
    if (m_pSecond && pfnIs3D(m_pSecond)) return SND_k_ulBufferKind3D;
    return SND_k_ulBufferKind2D;
}
