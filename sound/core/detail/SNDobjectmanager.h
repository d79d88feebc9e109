#pragma once
// The object manager: every atomic object of the sound engine (event,
// resource, sound data, project settings, object made at run time) is one
// entry of its table, found by id through a map and reached by handles that
// hold table indexes, so an object can be unloaded, read again or replaced
// while handles to it exist.
//
// Each entry counts references (handles, 24 bits) and loads (explicit loads,
// 8 bits). The load count alone decides whether the object's data stays in
// memory: the unload that brings it to 0 unloads the data at once, and the
// entry goes when no reference remains either.
//
// One process-wide manager. Its callers hold the sound mutex, except the
// mixer thread, which holds the tool mutex alone and may not take the sound
// mutex after it. The mixer reads entries and takes and drops references
// while the game thread loads, so:
// - entries never move (the table grows by new blocks) and the table count
//   is published only once the new entry is written;
// - an entry's object, counts and words are read and written atomically;
// - the id map, the free list, unloading and freeing belong to the threads
//   that hold the sound mutex: a reference that the mixer side drops last
//   leaves the entry for the next of them to free (see ReleaseEntry);
// - an object is handed back to the factory only after its pointer is
//   cleared and any mixer pass that may have read it has ended.
#include <atomic>
#include <cstdint>

#include "sound/core/detail/SNDblocks.h"
#include "sound/core/detail/SNDfactory.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

struct SND_tdstObjectEntry {
    uint32_t ulId;
    void* pvObject;
    uint32_t ulCounts;  // bits 0 to 23 references, 24 to 31 loads
    uint32_t ulTypeWord;
};

constexpr uint32_t SND_k_ulRefCountMask = 0x00FFFFFFu;
constexpr uint32_t SND_k_ulLoadCountShift = 24;
inline uint32_t SND_fn_ulRefCount(uint32_t ulCounts) { return ulCounts & SND_k_ulRefCountMask; }
inline uint32_t SND_fn_ulLoadCount(uint32_t ulCounts) { return ulCounts >> SND_k_ulLoadCountShift; }

// The entry table: block 0 holds indexes 0 to 63, block b > 0 the 64 << (b - 1)
// indexes from 64 << (b - 1) on, so 27 blocks reach every 32-bit index. Blocks
// are made by the game thread as the table grows and freed with the table.
class SND_ObjectEntryTable {
public:
    SND_ObjectEntryTable() = default;
    ~SND_ObjectEntryTable();
    SND_ObjectEntryTable(const SND_ObjectEntryTable&) = delete;
    SND_ObjectEntryTable& operator=(const SND_ObjectEntryTable&) = delete;

    uint32_t GetCount() const { return m_ulCount.load(std::memory_order_acquire); }
    // The index must be below the count.
    SND_tdstObjectEntry& operator[](uint32_t ulIndex) const {
        const uint32_t ulBlock = blockOf(ulIndex);
        return m_apBlocks[ulBlock].load(std::memory_order_acquire)[ulIndex - firstOf(ulBlock)];
    }
    void PushBack(const SND_tdstObjectEntry& stEntry);

private:
    static constexpr uint32_t k_ulFirstBlockBits = 6;
    static constexpr uint32_t k_ulBlockCount = 33 - k_ulFirstBlockBits;
    static uint32_t blockOf(uint32_t ulIndex) {
        const uint32_t ulHigh = ulIndex >> k_ulFirstBlockBits;
        return ulHigh == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(ulHigh));
    }
    static uint32_t firstOf(uint32_t ulBlock) { return ulBlock == 0 ? 0 : 1u << (ulBlock + k_ulFirstBlockBits - 1); }

    std::atomic<SND_tdstObjectEntry*> m_apBlocks[k_ulBlockCount] = {};
    std::atomic<uint32_t> m_ulCount{0};
};

// The id map: object id to table index, open addressing with linear probing
// in a power-of-two array at most half full, so a look-up of 4,096 ids costs
// about what a hash map's does (the ordered tree it replaces walked a dozen
// nodes scattered over memory for each). Id 0 marks an empty slot and is
// never stored. Threads that hold the sound mutex change and read it.
//
// Ids and indexes lie in two arrays, and the first three ids are repeated
// past the end, so a look-up compares the four ids from its home slot at once
// without wrapping: one well-predicted branch where a slot-by-slot walk
// mispredicted on every id that is not in its home slot.
class SND_ObjectIdIndex {
public:
    SND_ObjectIdIndex() = default;
    ~SND_ObjectIdIndex();
    SND_ObjectIdIndex(const SND_ObjectIdIndex&) = delete;
    SND_ObjectIdIndex& operator=(const SND_ObjectIdIndex&) = delete;

    // The index of the id, 0 when absent.
    uint32_t Find(uint32_t ulId) const {
        if (m_ulCount == 0) return 0;
        // Linear probing keeps every slot from an id's home to the id full,
        // and ids are unique, so an equal id anywhere in the group is the one
        // sought, and an empty slot in a group without it ends the search.
        for (uint32_t i = homeOf(ulId);; i = (i + k_ulGroup) & m_ulMask) {
            const uint32_t* pulGroup = m_pulIds + i;
            const uint32_t ulFound = groupMask(pulGroup, ulId);
            if (ulFound != 0) return m_pulIndexes[(i + static_cast<uint32_t>(__builtin_ctz(ulFound))) & m_ulMask];
            if (groupMask(pulGroup, 0) != 0) return 0;
        }
    }
    // A non-zero id that is not in the map.
    void Insert(uint32_t ulId, uint32_t ulIndex);
    void Erase(uint32_t ulId);
    uint32_t GetCount() const { return m_ulCount; }
    // Every id with its index, in no order.
    template <class F> void ForEach(F&& f) const {
        for (uint32_t i = 0; m_pulIds && i <= m_ulMask; ++i)
            if (m_pulIds[i] != 0) f(m_pulIds[i], m_pulIndexes[i]);
    }

private:
    static constexpr uint32_t k_ulGroup = 4;
    // Bit k set when the group's k-th id is the id: four compares, written
    // out so that no loop or branch is left of them.
    static uint32_t groupMask(const uint32_t* pulGroup, uint32_t ulId) {
        static_assert(k_ulGroup == 4);
        return static_cast<uint32_t>(pulGroup[0] == ulId) | static_cast<uint32_t>(pulGroup[1] == ulId) << 1 |
               static_cast<uint32_t>(pulGroup[2] == ulId) << 2 | static_cast<uint32_t>(pulGroup[3] == ulId) << 3;
    }
    uint32_t homeOf(uint32_t ulId) const { return ((ulId * 0x9E3779B1u) >> m_ulShift) & m_ulMask; }
    // Writes slot i, and its copy past the end when it has one.
    void setSlot(uint32_t i, uint32_t ulId, uint32_t ulIndex) {
        m_pulIds[i] = ulId;
        if (i < k_ulGroup - 1) m_pulIds[m_ulMask + 1 + i] = ulId;
        m_pulIndexes[i] = ulIndex;
    }
    void grow();

    uint32_t* m_pulIds = nullptr;      // slots + k_ulGroup - 1: the first ids again at the end
    uint32_t* m_pulIndexes = nullptr;  // slots
    uint32_t m_ulMask = 0;             // slots - 1
    uint32_t m_ulShift = 0;            // 32 - log2(slots): the hash's top bits pick the home
    uint32_t m_ulCount = 0;
};

class SND_ObjectManagerBase {
public:
    // Made on first use; null when another manager is alive.
    static SND_ObjectManagerBase* GetInstance();
    // Reports live entries, frees the table and forgets the instance.
    static void DestroyInstance();
    // The live instance, made by nobody: null when there is none.
    static SND_ObjectManagerBase* PeekInstance();

    // The entry of the id; an id not in the table gets an empty entry that
    // lives as long as the handle's reference. The null id: the empty handle.
    SNDObjectHandle GetHandle(uint32_t ulId, uint32_t ulTypeWord = 0);
    // The entry of the id, never made: the empty handle when absent.
    SNDObjectHandle FindHandle(uint32_t ulId);
    SNDObjectHandle RegisterEntry(const SND_tdstObjectEntry& stTemplate, bool bOverwriteTypeWord);
    SNDObjectHandle LoadEntryObject(uint32_t ulId);
    // One more load of the entry, loading its object first when it has none;
    // E_FAIL when that load fails or the load count is full.
    HRESULT AddLoadToEntry(uint32_t ulIndex);
    // The entry of the id with one more load; the bytes, when given, are what
    // the factory loads from. A failed load still gives the handle.
    SNDObjectHandle LoadHandle(uint32_t ulId, const void* pvData, uint32_t ulLength);
    HRESULT UnloadById(uint32_t ulId);
    HRESULT ReloadById(uint32_t ulId, const void* pvData, uint32_t ulLength);
    HRESULT SoftReloadEntry(uint32_t ulId);
    HRESULT CheckObject(uint32_t ulId, bool bCheckDependencies, bool bReport);
    HRESULT CheckLoaded(uint32_t ulId, bool bCheckDependencies);
    SNDObjectHandle RegisterRuntimeObject(void* pvObject, uint32_t ulTypeWord);
    // Drops one reference; the last one unloads and frees the entry. On the
    // mixer side (the tool mutex held without the sound mutex) the entry is
    // left with both counts 0 and freed by the next operation of a thread
    // that holds the sound mutex (a release, a new entry, an unload) or by
    // the teardown.
    void ReleaseEntry(uint32_t ulIndex);
    void UnloadEntry(uint32_t ulId);
    void FreeEntry(uint32_t ulId);
    void NextLiveIndex(uint32_t& ulIndex) const;

    // Handle-level steps (SNDObjectHandle and the typed handles).
    void AddReference(uint32_t ulIndex);
    void DropLoad(uint32_t ulIndex);
    HRESULT ReloadIndex(uint32_t ulIndex);

    // Entries never move. Their object and type word change while handles
    // exist: read them through GetObjectOf and GetTypeWordOf.
    // Inline: a handle's look-up is this path, at every use of a handle.
    SND_tdstObjectEntry* GetEntry(uint32_t ulIndex) {
        return ulIndex < m_oEntries.GetCount() ? &m_oEntries[ulIndex] : nullptr;
    }
    const SND_tdstObjectEntry* GetEntry(uint32_t ulIndex) const {
        return ulIndex < m_oEntries.GetCount() ? &m_oEntries[ulIndex] : nullptr;
    }
    void* GetObjectOf(uint32_t ulIndex) const {
        const SND_tdstObjectEntry* pEntry = GetEntry(ulIndex);
        return pEntry ? std::atomic_ref<void*>(const_cast<void*&>(pEntry->pvObject)).load(std::memory_order_acquire)
                      : nullptr;
    }
    uint32_t GetTypeWordOf(uint32_t ulIndex) const;
    uint32_t GetTableCount() const { return m_oEntries.GetCount(); }
    uint32_t GetLiveCount() const { return m_oEntries.GetCount() - m_oFree.GetCount() - 1; }
    // The mapped index of the id, 0 when absent.
    uint32_t FindIndex(uint32_t ulId) const { return ulId == 0 ? 0 : m_oIdMap.Find(ulId); }
    VeskObjectFactory& GetFactory() { return m_oFactory; }

    SND_ObjectManagerBase(const SND_ObjectManagerBase&) = delete;
    SND_ObjectManagerBase& operator=(const SND_ObjectManagerBase&) = delete;

private:
    SND_ObjectManagerBase();
    ~SND_ObjectManagerBase();
    // The index of the template's entry with one more reference.
    uint32_t registerIndex(const SND_tdstObjectEntry& stTemplate, bool bOverwriteTypeWord);
    // Unloads and frees an entry whose counts are both 0.
    void destroyEntry(uint32_t ulIndex);
    // Frees the entries whose last reference the mixer side dropped.
    void reclaimReleased();

    SND_ObjectEntryTable m_oEntries;
    VeskVector<uint32_t> m_oFree;
    SND_ObjectIdIndex m_oIdMap;
    VeskObjectFactory m_oFactory;
    // Set by the mixer side when it drops an entry's last reference.
    std::atomic<bool> m_bReleasedOnMixerSide{false};
    // Entries being unloaded or freed now (sound mutex threads only): a
    // reclaim waits until none is, so that it never frees one of them.
    uint32_t m_ulDestroying = 0;
};

// A typed handle: one 32-bit table index, so it can stand where a 32-bit id
// stood. Destroying it releases its reference.
template <class T>
class UnionFriendlyObjectHandle {
public:
    UnionFriendlyObjectHandle() = default;
    explicit UnionFriendlyObjectHandle(uint32_t ulIndex) : m_ulIndex(ulIndex) { addRef(); }
    UnionFriendlyObjectHandle(const UnionFriendlyObjectHandle& other) : m_ulIndex(other.m_ulIndex) { addRef(); }
    UnionFriendlyObjectHandle(const SNDObjectHandle& other) : m_ulIndex(other.GetIndex()) { addRef(); }  // NOLINT
    UnionFriendlyObjectHandle(UnionFriendlyObjectHandle&& other) noexcept : m_ulIndex(other.m_ulIndex) {
        other.m_ulIndex = 0;
    }
    ~UnionFriendlyObjectHandle() { Release(); }

    UnionFriendlyObjectHandle& operator=(const UnionFriendlyObjectHandle& other) {
        if (this == &other) return *this;
        Release();
        m_ulIndex = other.m_ulIndex;
        addRef();
        return *this;
    }
    // Through a temporary, so a source that the target owns stays alive.
    UnionFriendlyObjectHandle& operator=(const SNDObjectHandle& other) {
        UnionFriendlyObjectHandle oTemp(other);
        return *this = oTemp;
    }

    UnionFriendlyObjectHandle& operator=(UnionFriendlyObjectHandle&& other) noexcept {
        if (this == &other) return *this;
        Release();
        m_ulIndex = other.m_ulIndex;
        other.m_ulIndex = 0;
        return *this;
    }

    // Gives up the index with its reference, for a block slot that keeps it.
    uint32_t Detach() {
        uint32_t ulIndex = m_ulIndex;
        m_ulIndex = 0;
        return ulIndex;
    }
    void Release() {
        if (m_ulIndex != 0) {
            if (SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance())
                pManager->ReleaseEntry(m_ulIndex);
            m_ulIndex = 0;
        }
    }
    T* operator->() const { return GetObjectPtr(); }
    T* GetObjectPtr() const {
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        return pManager ? static_cast<T*>(pManager->GetObjectOf(m_ulIndex)) : nullptr;
    }
    uint32_t GetId() const {
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        return pManager && m_ulIndex ? pManager->GetEntry(m_ulIndex)->ulId : 0;
    }
    uint32_t GetIndex() const { return m_ulIndex; }
    bool IsUsable() const { return m_ulIndex == 0 || GetObjectPtr() != nullptr; }
    HRESULT AddLoad() { return m_ulIndex ? SND_ObjectManagerBase::GetInstance()->AddLoadToEntry(m_ulIndex) : S_OK; }
    void Unload() {
        if (m_ulIndex) SND_ObjectManagerBase::GetInstance()->DropLoad(m_ulIndex);
    }
    HRESULT Reload() { return SND_ObjectManagerBase::GetInstance()->ReloadIndex(m_ulIndex); }

private:
    void addRef() {
        if (m_ulIndex != 0) SND_ObjectManagerBase::GetInstance()->AddReference(m_ulIndex);
    }
    uint32_t m_ulIndex = 0;
};

// A typed counted reference of the getters of events, resources and sound data.
template <class T, class H, uint32_t TypeBits>
class CObjectUFReference : public H {
public:
    using H::H;
    using H::operator=;
    static constexpr uint32_t k_ulTypeBits = TypeBits;
};

struct SndData;
using SND_tdhEventRef = CObjectUFReference<_SND_tdstBlockEvent, UnionFriendlyObjectHandle<_SND_tdstBlockEvent>,
                                           SND_E_ADOT_EVENT>;
using SND_tdhResourceRef = CObjectUFReference<_tdstBlockResourceMem,
                                              UnionFriendlyObjectHandle<_tdstBlockResourceMem>, SND_E_ADOT_RESOURCE>;
using SND_tdhSndDataRef = CObjectUFReference<SndData, UnionFriendlyObjectHandle<SndData>, SND_E_ADOT_MEMORY_SNDDATA>;

// Counted references through the object manager (the atomic load modes).
SND_tdhResourceRef SND_fn_pGetBinRes(uint32_t ulId);
SND_tdhEventRef SND_fn_pGetBinEvent(uint32_t ulId);
SND_tdhSndDataRef SND_fn_pGetBinSndData(uint32_t ulId);
