#pragma once
// One entry of the DirectSound renderer's buffer cache: the one or two
// buffers made for one sound data record, whether a voice plays from them,
// whether the record keeps them in its own list, and their size in bytes.
// The renderer owns the cache and the buffers; this is the entry itself.
#include <cstdint>

struct DSBufferEx;

// The kinds, as bits of a mask: buffers of a 3D voice, of a 2D voice.
constexpr uint32_t SND_k_ulBufferKind3D = 1;
constexpr uint32_t SND_k_ulBufferKind2D = 2;

class SND_DSBufferCacheEntry {
public:
    SND_DSBufferCacheEntry(uint32_t ulKept, void* pvSoundData, DSBufferEx* pFirst, uint32_t ulFirstSize,
                           DSBufferEx* pSecond, uint32_t ulSecondSize) {
        Init(ulKept, pvSoundData, pFirst, ulFirstSize, pSecond, ulSecondSize);
    }
    void Init(uint32_t ulKept, void* pvSoundData, DSBufferEx* pFirst, uint32_t ulFirstSize, DSBufferEx* pSecond,
              uint32_t ulSecondSize);
    // 3D when either buffer (the first asked first) was made with 3D control.
    uint32_t GetKind() const;
    uint32_t IsInUse() const { return m_ulInUse; }
    uint32_t IsKept() const { return m_ulKept; }

    uint32_t m_ulInUse;
    uint32_t m_ulKept;
    uint32_t m_ulSize;
    uint32_t m_ulStamp;
    void* m_pvSoundData;
    DSBufferEx* m_pFirst;
    DSBufferEx* m_pSecond;
};
