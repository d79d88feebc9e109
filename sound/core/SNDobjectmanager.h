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
// One process-wide manager; no lock of its own: every caller holds the sound
// mutex.
#include <cstdint>

#include "sound/core/SNDblocks.h"
#include "sound/core/SNDfactory.h"
#include "sound/include/SNDatomic.h"
#include "sound/system/SNDcontainer.h"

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
    void ReleaseEntry(uint32_t ulIndex);
    void UnloadEntry(uint32_t ulId);
    void FreeEntry(uint32_t ulId);
    void NextLiveIndex(uint32_t& ulIndex) const;

    // Handle-level steps (SNDObjectHandle and the typed handles).
    void AddReference(uint32_t ulIndex);
    void DropLoad(uint32_t ulIndex);
    HRESULT ReloadIndex(uint32_t ulIndex);

    // Valid until the table grows.
    SND_tdstObjectEntry* GetEntry(uint32_t ulIndex);
    const SND_tdstObjectEntry* GetEntry(uint32_t ulIndex) const;
    void* GetObjectOf(uint32_t ulIndex) const;
    uint32_t GetTableCount() const { return m_oEntries.GetCount(); }
    uint32_t GetLiveCount() const { return m_oEntries.GetCount() - m_oFree.GetCount() - 1; }
    // The mapped index of the id, 0 when absent.
    uint32_t FindIndex(uint32_t ulId) const;
    VeskObjectFactory& GetFactory() { return m_oFactory; }

    SND_ObjectManagerBase(const SND_ObjectManagerBase&) = delete;
    SND_ObjectManagerBase& operator=(const SND_ObjectManagerBase&) = delete;

private:
    SND_ObjectManagerBase();
    ~SND_ObjectManagerBase();
    // The index of the template's entry with one more reference.
    uint32_t registerIndex(const SND_tdstObjectEntry& stTemplate, bool bOverwriteTypeWord);

    VeskVector<SND_tdstObjectEntry> m_oEntries;
    VeskVector<uint32_t> m_oFree;
    VeskMap<uint32_t, uint32_t> m_oIdMap;
    VeskObjectFactory m_oFactory;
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
