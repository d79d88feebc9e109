#pragma once
// The hardware data of sample resources: the playback description copied
// from a resource's disk block into its resource block, the buffer sets
// (attack and loop buffers) made from its sample data, the ones a resource
// keeps for itself, and the cache of buffer sets that ended voices left.
// Buffer sets are made and filled step by step so that a loader can spread
// the work over frames.
#include <cstdint>
#include <list>

#include "sound/core/SNDcore.h"

// One upload step copies at most this many bytes.
constexpr uint32_t SND_k_ulUploadStepBytes = 66688;
// The own buffer sets a resource may ask for; a count read from a disk block
// above it reads as this many, so that damaged data cannot make the loader
// build buffers without end.
constexpr uint32_t SND_k_ulMaxOwnEntries = 256;

struct _tdstBlockResourceMem;

// The render mode of a resource as its block says: a sample's channel count,
// the largest channel count of a multitrack's tracks; 1 mono, 2 stereo, and
// 3 for any other kind, a count that is neither, or a null block.
int32_t SND_fn_lReadResourceRenderMode(const _tdstBlockResourceMem* pResource);

// Destroys the entry and the buffers it owns.
void SND_fn_vDestroyDSBufferCacheEntry(SND_DSBufferCacheEntry* pEntry);

// The buffer sets of ended voices, newest first, bounded in bytes; the
// oldest go first when a newer one needs room.
class SND_DSBufferCache {
public:
    explicit SND_DSBufferCache(uint32_t ulLimit) : m_ulLimit(ulLimit) {}
    ~SND_DSBufferCache();
    SND_DSBufferCache(const SND_DSBufferCache&) = delete;
    SND_DSBufferCache& operator=(const SND_DSBufferCache&) = delete;

    // Takes the entry when it is at most half the limit (evicting the oldest
    // until it fits) and answers true; false leaves it to the caller.
    bool Insert(SND_DSBufferCacheEntry* pEntry, uint32_t ulStamp);
    // The newest entry made for the resource with the kind, out of the cache.
    SND_DSBufferCacheEntry* Take(const void* pvResource, uint32_t ulKind);
    // Destroys every entry made for the resource.
    void Purge(const void* pvResource);

    uint32_t GetLimit() const { return m_ulLimit; }
    uint32_t GetBytesInUse() const { return m_ulBytes; }
    const std::list<SND_DSBufferCacheEntry*>& GetEntries() const { return m_lstEntries; }

private:
    uint32_t m_ulLimit;
    uint32_t m_ulBytes = 0;
    std::list<SND_DSBufferCacheEntry*> m_lstEntries;
};
