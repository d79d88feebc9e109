/*
 * Keeps the sound objects in a table of entries, each reached by an index that handles carry in
 * place of a pointer, and found by id through a hash map. One 32-bit word per entry holds a
 * reference count in its low bits and a load count above. The first load brings the object in
 * through the factory, the last one dropped unloads it, and an entry whose word reaches 0 is freed
 * for reuse. The mixer thread may drop references but leaves the freeing to a later call from
 * outside it, signalled by a shared flag. Handles must be released explicitly, because their
 * destructor gives nothing back.
 */
#include "sound/core/detail/SNDobjectmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/detail/SNDcoreservices.h"
#include "sound/include/SNDinclude.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the layers above the core: effects and renderer starts fail, a
// voice has no position, and a resource cannot load (said once per try).
HRESULT SND_fn_lNoEffectRegister(const void*, uint32_t*) { return E_FAIL; }
HRESULT SND_fn_lNoEffectUnregister(uint32_t) { return E_FAIL; }
HRESULT SND_fn_lNoEffectChain(uint32_t, const void* const*, void**) { return E_FAIL; }
HRESULT SND_fn_lNoEffectChainDestroy(void**) { return E_FAIL; }
float SND_fn_fNoVoicePosition(CVoiceManager*, void*) { return -1.0f; }
int32_t SND_fn_lNoRenderer(const SND_tdstRendererFormat*, void*) { return -1; }
bool SND_fn_bNoResourceLoader(const _tdstBlockResourceDisk*, _tdstBlockResourceMem*, const char*, void*, uint32_t) {
    SND_fn_vDisplayError(SND_k_ulErrWarning, "No resource loader: resources cannot be loaded.");
    return false;
}

// The macro fills each service with its default first; the assignments then replace those whose
// default answer must read as a failure, so the order matters.
constexpr SND_st_CoreServices SND_fn_stDefaultCoreServices() {
    SND_st_CoreServices t = {SND_CORE_SERVICES(ENG_SERVICE_DEFAULT, SND_st_CoreServices)};
    t.m_pfnRegisterEffect = &SND_fn_lNoEffectRegister;
    t.m_pfnUnregisterEffect = &SND_fn_lNoEffectUnregister;
    t.m_pfnCreateEffectChain = &SND_fn_lNoEffectChain;
    t.m_pfnDestroyEffectChain = &SND_fn_lNoEffectChainDestroy;
    t.m_pfnGetVoicePosition = &SND_fn_fNoVoicePosition;
    t.m_pfnStartRenderer = &SND_fn_lNoRenderer;
    t.m_pfnLoadResBinarySnd = &SND_fn_bNoResourceLoader;
    return t;
}
}  // namespace

// A constexpr object at namespace scope has internal linkage by default; extern lets other sources
// link to it.
extern constexpr SND_st_CoreServices SND_k_stDefaultCoreServices = SND_fn_stDefaultCoreServices();
// constinit has the table filled at compile time, so static constructors elsewhere can already
// call through it.
constinit SND_st_CoreServices SND_g_stCoreServices = SND_k_stDefaultCoreServices;

namespace {

// Null until the first GetInstance, and null again as soon as DestroyInstance begins the teardown.
SND_ObjectManagerBase* g_pInstance = nullptr;
// Live managers of any loading policy: at most one may exist at a time.
uint32_t g_ulLiveManagers = 0;

void stopEventsUsing(uint32_t ulId, bool bSilent) {
    SND_g_stCoreServices.m_pfnStopEventsUsingAtomicObject(ulId, bSilent);
}

// The fields of an entry that the mixer thread reads or changes.
std::atomic_ref<uint32_t> idOf(const SND_tdstObjectEntry& e) {
    // The cast lets const methods use the same accessor; the entries themselves lie in writable
    // table memory.
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(e.ulId));
}
std::atomic_ref<void*> objectOf(const SND_tdstObjectEntry& e) {
    return std::atomic_ref<void*>(const_cast<void*&>(e.pvObject));
}
std::atomic_ref<uint32_t> countsOf(const SND_tdstObjectEntry& e) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(e.ulCounts));
}
std::atomic_ref<uint32_t> typeWordOf(const SND_tdstObjectEntry& e) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(e.ulTypeWord));
}

// Writes four separate atomics, so the entry does not change as one unit. The id goes before the
// release store of the pointer, so a thread that acquires the new pointer also sees the new id.
void storeEntry(SND_tdstObjectEntry& e, const SND_tdstObjectEntry& stValue) {
    idOf(e).store(stValue.ulId, std::memory_order_relaxed);
    objectOf(e).store(stValue.pvObject, std::memory_order_release);
    countsOf(e).store(stValue.ulCounts, std::memory_order_relaxed);
    typeWordOf(e).store(stValue.ulTypeWord, std::memory_order_relaxed);
}

// The mixer thread holds the tool mutex without the sound mutex.
bool onMixerSide() { return SND_fn_bHoldsToolLock() && !SND_fn_bHoldsSoundLock(); }

// A mixer pass reads objects through the table while it holds the tool
// mutex. Passing through that mutex once, after an object's pointer has been
// cleared, waits for any pass that may still be reading the object. A caller
// that holds the tool mutex already keeps the mixer out.
void waitForMixerPass() {
    if (!SND_fn_bIsThreadSndInitialized() || SND_fn_bHoldsToolLock()) return;
    EnterCriticalSectionTool_();
    QuitCriticalSectionTool();
}

}  // namespace

// ---- Singleton -------------------------------------------------------------------------------

SND_ObjectManagerBase* SND_ObjectManagerBase::GetInstance() {
    if (g_pInstance) return g_pInstance;
    // Reached when a manager is alive but not published, as during DestroyInstance, which clears
    // g_pInstance before it lowers the count. A call made from inside the teardown gets null here
    // and not a second manager.
    if (g_ulLiveManagers != 0) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "");
        return nullptr;
    }
    void* pvBlock = SND_fn_pvMallocSnd(sizeof(SND_ObjectManagerBase), 8, 0, 0, 0, "ObjectManager");
    g_pInstance = new (pvBlock) SND_ObjectManagerBase();
    ++g_ulLiveManagers;
    return g_pInstance;
}

void SND_ObjectManagerBase::DestroyInstance() {
    if (g_pInstance) {
        SND_ObjectManagerBase* pManager = g_pInstance;
        // The mixer is stopped by now: the entries it let go are freed
        // while their releases still find the manager.
        pManager->reclaimReleased();
        // Cleared first, so handles released by the teardown find no manager.
        g_pInstance = nullptr;
        // The object was built by placement new in a block from the sound allocator, so the
        // destructor is called by hand before the block goes back. The live count drops last,
        // which keeps GetInstance from building a new manager meanwhile.
        pManager->~SND_ObjectManagerBase();
        SND_fn_vFreeSnd(pManager);
        --g_ulLiveManagers;
    }
}

// Creates nothing, unlike GetInstance, so a handle released after the teardown does not bring a
// manager back to life.
SND_ObjectManagerBase* SND_ObjectManagerBase::PeekInstance() { return g_pInstance; }

// ---- Entry table -----------------------------------------------------------------------------

SND_ObjectEntryTable::~SND_ObjectEntryTable() {
    // Frees the blocks alone; the objects their entries point to are left as they are.
    for (auto& rpBlock : m_apBlocks) SND_fn_vFreeSnd(rpBlock.exchange(nullptr));
}

// Appends without moving older entries, so references to them stay valid while the table grows.
// The count is read and then stored, not added atomically, so only one thread may append at a
// time.
void SND_ObjectEntryTable::PushBack(const SND_tdstObjectEntry& stEntry) {
    const uint32_t ulIndex = m_ulCount.load(std::memory_order_relaxed);
    const uint32_t ulBlock = blockOf(ulIndex);
    SND_tdstObjectEntry* pBlock = m_apBlocks[ulBlock].load(std::memory_order_relaxed);
    if (!pBlock) {
        // Each block after the first holds as many entries as all blocks before it together. With
        // a first block of 64, say, block 1 covers indexes 64 to 127 and block 2 covers 128 to
        // 255.
        const uint32_t ulSize = ulBlock == 0 ? 1u << k_ulFirstBlockBits : firstOf(ulBlock);
        pBlock = static_cast<SND_tdstObjectEntry*>(
            SND_fn_pvMallocSnd(size_t(ulSize) * sizeof(SND_tdstObjectEntry), 8, 0, 0, 0, "ObjectTable"));
        m_apBlocks[ulBlock].store(pBlock, std::memory_order_release);
    }
    pBlock[ulIndex - firstOf(ulBlock)] = stEntry;
    // Published last with release order: a reader that acquires the new count also sees the block
    // pointer and the filled entry.
    m_ulCount.store(ulIndex + 1, std::memory_order_release);
}

// ---- Id map ----------------------------------------------------------------------------------

SND_ObjectIdIndex::~SND_ObjectIdIndex() {
    SND_fn_vFreeSnd(m_pulIds);
    SND_fn_vFreeSnd(m_pulIndexes);
}

// Doubles the slot count, starting from 64, and places each id again, since its home slot depends
// on the table size. Id 0 marks an empty slot, which is why both arrays start zeroed.
void SND_ObjectIdIndex::grow() {
    uint32_t* pulOldIds = m_pulIds;
    uint32_t* pulOldIndexes = m_pulIndexes;
    const uint32_t ulOldSlots = pulOldIds ? m_ulMask + 1 : 0;
    const uint32_t ulSlots = ulOldSlots ? ulOldSlots * 2 : 64;
    // The id array has k_ulGroup - 1 elements past the last slot, so a run of k_ulGroup ids
    // starting at any slot stays inside the allocation. The index array has no such tail.
    const size_t ulIdBytes = (size_t(ulSlots) + k_ulGroup - 1) * sizeof(uint32_t);
    m_pulIds = static_cast<uint32_t*>(SND_fn_pvMallocSnd(ulIdBytes, 16, 0, 0, 0, "ObjectIdMap"));
    m_pulIndexes =
        static_cast<uint32_t*>(SND_fn_pvMallocSnd(size_t(ulSlots) * sizeof(uint32_t), 16, 0, 0, 0, "ObjectIdMap"));
    std::memset(m_pulIds, 0, ulIdBytes);
    std::memset(m_pulIndexes, 0, size_t(ulSlots) * sizeof(uint32_t));
    // The slot count is a power of two, so the mask can wrap a probe. For 64 slots the mask is 63
    // and the shift 26, which leaves 6 bits of a 32-bit value. The refill below already wraps with
    // the new mask.
    m_ulMask = ulSlots - 1;
    m_ulShift = 32 - static_cast<uint32_t>(__builtin_ctz(ulSlots));
    for (uint32_t i = 0; i < ulOldSlots; ++i) {
        if (pulOldIds[i] == 0) continue;
        // The old ids are distinct, so the probe looks for an empty slot only and does not compare
        // ids.
        uint32_t j = homeOf(pulOldIds[i]);
        while (m_pulIds[j] != 0) j = (j + 1) & m_ulMask;
        setSlot(j, pulOldIds[i], pulOldIndexes[i]);
    }
    SND_fn_vFreeSnd(pulOldIds);
    SND_fn_vFreeSnd(pulOldIndexes);
}

// Adds an id or, if it is already mapped, replaces its index without raising the count. Id 0 is
// refused because it means an empty slot.
void SND_ObjectIdIndex::Insert(uint32_t ulId, uint32_t ulIndex) {
    if (ulId == 0) return;
    // Keeps at least half the slots empty, which also guarantees that every probe loop ends. With
    // 64 slots the 32nd id still fits (2 * 32 = 64), while the 33rd gives 66 and doubles the table
    // to 128.
    if (!m_pulIds || 2 * (m_ulCount + 1) > m_ulMask + 1) grow();
    uint32_t i = homeOf(ulId);
    while (m_pulIds[i] != 0 && m_pulIds[i] != ulId) i = (i + 1) & m_ulMask;
    if (m_pulIds[i] == 0) ++m_ulCount;
    setSlot(i, ulId, ulIndex);
}

void SND_ObjectIdIndex::Erase(uint32_t ulId) {
    if (ulId == 0 || m_ulCount == 0) return;
    uint32_t i = homeOf(ulId);
    while (m_pulIds[i] != ulId) {
        if (m_pulIds[i] == 0) return;
        i = (i + 1) & m_ulMask;
    }
    // Backward shift: each later slot of the run moves into the hole when
    // its home does not lie between the hole and itself, so no look-up ever
    // meets an empty slot before its id.
    for (uint32_t j = (i + 1) & m_ulMask; m_pulIds[j] != 0; j = (j + 1) & m_ulMask) {
        const uint32_t ulHome = homeOf(m_pulIds[j]);
        // The second form handles a run that wraps past the last slot. With the hole at 5 and an
        // id at 6, home 6 stays and home 5 moves. With 64 slots, the hole at 62 and an id at 1,
        // home 63 stays and home 62 moves.
        const bool bStays = i <= j ? (i < ulHome && ulHome <= j) : (i < ulHome || ulHome <= j);
        if (bStays) continue;
        setSlot(i, m_pulIds[j], m_pulIndexes[j]);
        i = j;
    }
    // The hole has now reached the end of the run, so emptying it cuts off no later id.
    setSlot(i, 0, 0);
    --m_ulCount;
}

// Takes up index 0 with a blank entry, so that 0 can mean "no entry" in look-ups, handles and the
// index checks below.
SND_ObjectManagerBase::SND_ObjectManagerBase() { m_oEntries.PushBack(SND_tdstObjectEntry{0, nullptr, 0, 0}); }

SND_ObjectManagerBase::~SND_ObjectManagerBase() {
    if (GetLiveCount() != 0) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrFatal,
                               "The Reference counter or load counter of some atomic objects is greater than zero!\n"
                               "You should release and unload all handles to Vesk objects prior to calling "
                               "SND_fn_bDesInitDataLoadSnd.",
                               3);
        // In id order, as the report has always listed them.
        VeskVector<uint32_t> oIds;
        // The list is built from the map, so an entry whose id is 0 is not named in it.
        m_oIdMap.ForEach([&](uint32_t ulId, uint32_t) { oIds.PushBack(ulId); });
        std::sort(oIds.begin(), oIds.end());
        for (uint32_t ulId : oIds) {
            const SND_tdstObjectEntry& stEntry = m_oEntries[m_oIdMap.Find(ulId)];
            char acLine[160];
            std::snprintf(acLine, sizeof acLine,
                          "Atomic Object 0x%x should have its internal counters to zero (RefCount = %d, LoadCount = %d)\n",
                          stEntry.ulId, static_cast<int>(SND_fn_ulRefCount(countsOf(stEntry).load())),
                          static_cast<int>(SND_fn_ulLoadCount(countsOf(stEntry).load())));
            SND_fn_vDisplayErrorEx(SND_k_ulErrFatal, acLine, 3);
        }
    }
    // The members free the table, the map and the free list; objects still
    // loaded are not unloaded.
}

// ---- Entries ---------------------------------------------------------------------------------

uint32_t SND_ObjectManagerBase::GetTypeWordOf(uint32_t ulIndex) const {
    const SND_tdstObjectEntry* pEntry = GetEntry(ulIndex);
    return pEntry ? typeWordOf(*pEntry).load(std::memory_order_relaxed) : 0;
}


// Adds one by compare-and-swap because the mixer thread may change the same word. A failed swap
// reloads ulCounts, so the full test runs again on the fresh value. Index 0 is ignored, which lets
// callers pass on the result of a failed look-up.
void SND_ObjectManagerBase::AddReference(uint32_t ulIndex) {
    SND_tdstObjectEntry* pEntry = GetEntry(ulIndex);
    if (!pEntry || ulIndex == 0) return;
    std::atomic_ref<uint32_t> oCounts = countsOf(*pEntry);
    uint32_t ulCounts = oCounts.load(std::memory_order_relaxed);
    do {
        // A full count stays full: the entry then lives on rather than being
        // freed under references it can no longer count.
        if (SND_fn_ulRefCount(ulCounts) == SND_k_ulRefCountMask) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Reference counter of an atomic object is full.");
            return;
        }
    } while (!oCounts.compare_exchange_weak(ulCounts, ulCounts + 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
}

// Finds or creates the entry for an id and returns its index with one reference already counted
// for the caller. Entries the mixer let go are reclaimed first, so an id among them gets a new
// entry instead of reviving one that is due to be freed.
uint32_t SND_ObjectManagerBase::registerIndex(const SND_tdstObjectEntry& stTemplate, bool bOverwriteTypeWord) {
    reclaimReleased();
    uint32_t ulIndex = FindIndex(stTemplate.ulId);
    if (ulIndex == 0) {
        const uint32_t ulFree = m_oFree.GetCount();
        if (ulFree != 0) {
            // The index freed last is reused first: a free list of 7, 3 gives 3 and leaves 7. The
            // table grows only when the list is empty.
            ulIndex = m_oFree[ulFree - 1];
            storeEntry(m_oEntries[ulIndex], stTemplate);
            m_oFree.Resize(ulFree - 1);
        } else {
            m_oEntries.PushBack(stTemplate);
            ulIndex = m_oEntries.GetCount() - 1;
        }
        if (stTemplate.ulId != 0) m_oIdMap.Insert(stTemplate.ulId, ulIndex);
    }
    SND_tdstObjectEntry& stEntry = m_oEntries[ulIndex];
    // A template without an object leaves a known entry's object in place. A pointer that is
    // replaced here is not unloaded, so the caller must deal with the old object beforehand, as
    // SoftReloadEntry does.
    if (stTemplate.pvObject) objectOf(stEntry).store(stTemplate.pvObject, std::memory_order_release);
    // GetHandle passes false, so asking for a known id cannot change its type word.
    if (bOverwriteTypeWord) typeWordOf(stEntry).store(stTemplate.ulTypeWord, std::memory_order_relaxed);
    AddReference(ulIndex);
    return ulIndex;
}

SNDObjectHandle SND_ObjectManagerBase::RegisterEntry(const SND_tdstObjectEntry& stTemplate, bool bOverwriteTypeWord) {
    // registerIndex has already counted the reference that this handle stands for.
    return SNDObjectHandle::Adopt(registerIndex(stTemplate, bOverwriteTypeWord));
}

// An unknown id gets an entry without an object, so a handle can exist before its object is
// loaded. Id 0 gives an empty handle.
SNDObjectHandle SND_ObjectManagerBase::GetHandle(uint32_t ulId, uint32_t ulTypeWord) {
    if (ulId == 0) return SNDObjectHandle();
    return SNDObjectHandle::Adopt(registerIndex(SND_tdstObjectEntry{ulId, nullptr, 0, ulTypeWord}, false));
}

// Creates no entry, unlike GetHandle: an unknown id yields index 0, which AddReference ignores,
// and so an empty handle.
SNDObjectHandle SND_ObjectManagerBase::FindHandle(uint32_t ulId) {
    const uint32_t ulIndex = FindIndex(ulId);
    AddReference(ulIndex);
    return SNDObjectHandle::Adopt(ulIndex);
}

// Loads through the factory and registers the result with its type word. The load count is left to
// the caller, and a failed load leaves the entry untouched.
SNDObjectHandle SND_ObjectManagerBase::LoadEntryObject(uint32_t ulId) {
    uint32_t ulType = 0;
    void* pvObject = m_oFactory.LoadObject(ulId, &ulType);
    if (!pvObject) return SNDObjectHandle();
    return RegisterEntry(SND_tdstObjectEntry{ulId, pvObject, 0, ulType}, true);
}

// Only the first load goes to the factory; later ones just raise the count. The caller must hold a
// reference, because the temporary handle released below would otherwise be the last one and free
// the entry before its load is counted.
HRESULT SND_ObjectManagerBase::AddLoadToEntry(uint32_t ulIndex) {
    if (ulIndex == 0 || ulIndex >= m_oEntries.GetCount()) return E_FAIL;
    const uint32_t ulId = m_oEntries[ulIndex].ulId;
    const uint32_t ulLoads = SND_fn_ulLoadCount(countsOf(m_oEntries[ulIndex]).load());
    // The load count has eight bits: one more load would wrap it to 0 and the
    // next unload would free data that 255 loads still use.
    if (ulLoads == 0xFF) {
        char acText[96];
        std::snprintf(acText, sizeof acText, "Atomic object 0x%08x cannot be loaded more than 255 times.", ulId);
        SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
        return E_FAIL;
    }
    if (ulLoads == 0) {
        SNDObjectHandle hLoaded = LoadEntryObject(ulId);
        // Noted before Release, which empties the handle. The release has to be explicit, as the
        // destructor does not do it.
        const bool bLoaded = !hLoaded.IsEmpty();
        hLoaded.Release();
        if (!bLoaded) return E_FAIL;
    }
    // Counted only once the object is there, so a failed first load leaves the count at 0 and can
    // be tried again.
    countsOf(m_oEntries[ulIndex]).fetch_add(1u << SND_k_ulLoadCountShift, std::memory_order_acq_rel);
    return S_OK;
}

// The bytes are registered before the load so that the factory has them when it runs. The result
// of AddLoadToEntry is dropped: the handle comes back even when the load failed, and IsUsable then
// tells that the object is missing.
SNDObjectHandle SND_ObjectManagerBase::LoadHandle(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    SNDObjectHandle hHandle = GetHandle(ulId, 0);
    if (pvData) m_oFactory.RegisterNextLoadData(ulId, pvData, ulLength);
    if (!hHandle.IsEmpty()) AddLoadToEntry(hHandle.GetIndex());
    // The caller's bytes served this call only: a registration that no load
    // used (the object was loaded already) must not outlive them.
    if (pvData) m_oFactory.ResetRegisteredInfo();
    return hHandle;
}

void SND_ObjectManagerBase::DropLoad(uint32_t ulIndex) {
    if (ulIndex == 0 || ulIndex >= m_oEntries.GetCount()) return;
    SND_tdstObjectEntry& stEntry = m_oEntries[ulIndex];
    const uint32_t ulLoads = SND_fn_ulLoadCount(countsOf(stEntry).load());
    if (ulLoads == 0) return;
    // The last load unloads while it is still counted. The word is therefore not 0 during the
    // unload, and a release made by it cannot free this entry early.
    if (ulLoads == 1 && GetObjectOf(ulIndex)) UnloadEntry(stEntry.ulId);
    // One sub for the load: the mixer may drop a reference meanwhile, and
    // whichever of the two brings the counts to 0 sees it.
    const uint32_t ulStep = 1u << SND_k_ulLoadCountShift;
    // fetch_sub returns the old word, which equals ulStep only for one load and no references.
    // With a reference left the entry stays, without its object, until ReleaseEntry drops that
    // reference.
    if (countsOf(stEntry).fetch_sub(ulStep, std::memory_order_acq_rel) == ulStep) FreeEntry(stEntry.ulId);
}

HRESULT SND_ObjectManagerBase::UnloadById(uint32_t ulId) {
    const uint32_t ulIndex = FindIndex(ulId);
    if (ulIndex == 0) return SND_k_hrUnknownId;
    if (SND_fn_ulLoadCount(countsOf(m_oEntries[ulIndex]).load()) == 0) return E_UNEXPECTED;
    // The extra reference keeps DropLoad from freeing the entry, so the index still means the same
    // entry afterwards; ReleaseEntry then frees it if nothing else holds it.
    AddReference(ulIndex);
    DropLoad(ulIndex);
    ReleaseEntry(ulIndex);
    return S_OK;
}

HRESULT SND_ObjectManagerBase::ReloadIndex(uint32_t ulIndex) {
    const SND_tdstObjectEntry* pEntry = GetEntry(ulIndex);
    // Nothing to reload is S_FALSE, which still passes a SUCCEEDED test. ReloadById answers S_OK
    // in the same case.
    if (ulIndex == 0 || !pEntry || !GetObjectOf(ulIndex)) return S_FALSE;
    if (pEntry->ulId == 0) return E_FAIL;
    return SoftReloadEntry(pEntry->ulId);
}

HRESULT SND_ObjectManagerBase::ReloadById(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    const uint32_t ulIndex = FindIndex(ulId);
    if (ulIndex == 0) return SND_k_hrUnknownId;
    // Nothing loaded, nothing to read again.
    if (!GetObjectOf(ulIndex)) return S_OK;
    if (pvData) m_oFactory.RegisterNextLoadData(ulId, pvData, ulLength);
    // Holds the entry through the reload, so that the temporary handle released in SoftReloadEntry
    // is not the last reference.
    AddReference(ulIndex);
    const HRESULT hr = ReloadIndex(ulIndex);
    ReleaseEntry(ulIndex);
    if (pvData) m_oFactory.ResetRegisteredInfo();
    return hr;
}

// Loads a second copy beside the current object and offers it to the factory for an update in
// place. If that succeeds, the object keeps its address, events play on and the copy is unloaded.
// Otherwise events are stopped and the copy takes the old object's place. When no copy can be
// loaded, the current object is unloaded too.
HRESULT SND_ObjectManagerBase::SoftReloadEntry(uint32_t ulId) {
    uint32_t ulIndex = FindIndex(ulId);
    if (ulIndex == 0) return E_FAIL;
    uint32_t ulType = 0;
    void* pvNew = m_oFactory.LoadObject(ulId, &ulType);
    if (!pvNew) {
        UnloadEntry(ulId);
        return E_FAIL;
    }
    void* pvCurrent = GetObjectOf(ulIndex);
    if (pvCurrent && m_oFactory.SoftReloadObject(ulId, pvCurrent, pvNew) == S_OK) {
        m_oFactory.UnloadObject(ulId, pvNew, ulType);
        return S_OK;
    }
    stopEventsUsing(ulId, true);
    if (pvCurrent) {
        // The old object must be unloaded under its own type word, as ulType describes the new
        // copy.
        const uint32_t ulOldType = GetTypeWordOf(ulIndex);
        // The pointer is cleared before the wait, so a mixer pass that starts later finds no
        // object and one already running is waited for.
        objectOf(m_oEntries[ulIndex]).store(nullptr, std::memory_order_release);
        waitForMixerPass();
        m_oFactory.UnloadObject(ulId, pvCurrent, ulOldType);
    }
    SNDObjectHandle hHandle = RegisterEntry(SND_tdstObjectEntry{ulId, pvNew, 0, ulType}, true);
    const bool bHeld = !hHandle.IsEmpty();
    hHandle.Release();
    return bHeld ? S_OK : E_FAIL;
}

// An unknown id gets a temporary entry from GetHandle; it has no object, so the check fails and
// the release frees it again. Id 0 skips the object test, as its handle is empty. With
// dependencies asked for, bReport chooses the reporting check over the factory's LoadDependencies.
// Every path releases the handle by hand.
HRESULT SND_ObjectManagerBase::CheckObject(uint32_t ulId, bool bCheckDependencies, bool bReport) {
    if (bReport && !bCheckDependencies) return E_INVALIDARG;
    SNDObjectHandle hHandle = GetHandle(ulId, 0);
    if (!hHandle.IsEmpty() && !GetObjectOf(hHandle.GetIndex())) {
        hHandle.Release();
        return E_FAIL;
    }
    if (bCheckDependencies) {
        const bool bPresent = bReport ? SND_fn_bCheckAtomicDependencies(ulId) : m_oFactory.LoadDependencies(ulId) != 0;
        if (!bPresent) {
            hHandle.Release();
            return E_FAIL;
        }
    }
    hHandle.Release();
    return S_OK;
}

HRESULT SND_ObjectManagerBase::CheckLoaded(uint32_t ulId, bool bCheckDependencies) {
    return CheckObject(ulId, bCheckDependencies, false);
}

// The load count stays 0, so references alone keep such an object: the last release hands it to
// the factory to unload.
SNDObjectHandle SND_ObjectManagerBase::RegisterRuntimeObject(void* pvObject, uint32_t ulTypeWord) {
    const uint32_t ulId = m_oFactory.GenerateUniqueId(pvObject);
    return RegisterEntry(SND_tdstObjectEntry{ulId, pvObject, 0, ulTypeWord}, true);
}

void SND_ObjectManagerBase::ReleaseEntry(uint32_t ulIndex) {
    if (ulIndex == 0 || ulIndex >= m_oEntries.GetCount()) return;
    // Decides who may free the entry. The mixer side does not hold the sound mutex, and the id map
    // and free list are not atomic, so it must not change them.
    const bool bMixerSide = onMixerSide();
    reclaimReleased();
    std::atomic_ref<uint32_t> oCounts = countsOf(m_oEntries[ulIndex]);
    uint32_t ulCounts = oCounts.load(std::memory_order_relaxed);
    do {
        const uint32_t ulRefs = SND_fn_ulRefCount(ulCounts);
        // A full count stays full (see AddReference); an empty one has nothing to drop.
        if (ulRefs == 0 || ulRefs == SND_k_ulRefCountMask) return;
    } while (!oCounts.compare_exchange_weak(ulCounts, ulCounts - 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
    // ulCounts still holds the word from before the swap. A 1 means one reference and no loads, so
    // the word is now 0; with a load counted it is larger and the entry stays.
    if (ulCounts != 1) return;
    if (bMixerSide) {
        // The entry stays mapped with both counts 0 until reclaimReleased finds it.
        m_bReleasedOnMixerSide.store(true, std::memory_order_release);
        return;
    }
    destroyEntry(ulIndex);
}

void SND_ObjectManagerBase::destroyEntry(uint32_t ulIndex) {
    const uint32_t ulId = m_oEntries[ulIndex].ulId;
    // While this is above 0, reclaimReleased returns at once. The entry is still mapped with
    // counts 0 during its unload, so a nested release would otherwise reclaim it a second time.
    ++m_ulDestroying;
    if (GetObjectOf(ulIndex)) UnloadEntry(ulId);
    // Unloading released the object's dependencies; that may have freed
    // other entries but never this one, whose counts stay 0.
    FreeEntry(ulId);
    --m_ulDestroying;
}

void SND_ObjectManagerBase::reclaimReleased() {
    if (!m_bReleasedOnMixerSide.load(std::memory_order_relaxed) || onMixerSide() || m_ulDestroying != 0) return;
    // The flag is cleared before the scan: an entry let go during the scan sets it again and is
    // found by a later call.
    if (!m_bReleasedOnMixerSide.exchange(false, std::memory_order_acq_rel)) return;
    // Every mapped entry with both counts 0 is one the mixer side let go:
    // any other is freed by the operation that empties it.
    for (uint32_t ulIndex = 1; ulIndex < m_oEntries.GetCount(); ++ulIndex) {
        const SND_tdstObjectEntry& stEntry = m_oEntries[ulIndex];
        if (stEntry.ulId != 0 && countsOf(stEntry).load(std::memory_order_acquire) == 0) destroyEntry(ulIndex);
    }
}

// Takes the object out of the entry but leaves id, type word and counts, so the same entry can be
// loaded again. Events are stopped first, while the object is still in place.
void SND_ObjectManagerBase::UnloadEntry(uint32_t ulId) {
    const uint32_t ulIndex = FindIndex(ulId);
    if (ulIndex == 0) return;
    void* pvObject = GetObjectOf(ulIndex);
    if (!pvObject) return;
    stopEventsUsing(ulId, false);
    // Cleared before the factory runs, so that a release the unload makes of
    // this very entry (an object depending on itself) finds nothing to unload.
    objectOf(m_oEntries[ulIndex]).store(nullptr, std::memory_order_release);
    waitForMixerPass();
    m_oFactory.UnloadObject(ulId, pvObject, GetTypeWordOf(ulIndex));
}

// Expects the object to be unloaded already. Going by id guards the free list: a second call for
// the same id finds nothing, so an index is not listed twice.
void SND_ObjectManagerBase::FreeEntry(uint32_t ulId) {
    const uint32_t ulIndex = FindIndex(ulId);
    if (ulIndex == 0) return;
    m_oIdMap.Erase(ulId);
    m_oFree.PushBack(ulIndex);
    storeEntry(m_oEntries[ulIndex], SND_tdstObjectEntry{0, nullptr, 0, 0});
}

// Steps to the next index in use; start from 0 and stop when the result reaches the entry count.
// With 5 entries and 2 and 3 free, 1 leads to 4 and then to 5, the end. Each step searches the
// free list, so a full walk gets slower as that list grows.
void SND_ObjectManagerBase::NextLiveIndex(uint32_t& ulIndex) const {
    const uint32_t ulCount = m_oEntries.GetCount();
    auto isFree = [this](uint32_t i) {
        for (uint32_t j = 0; j < m_oFree.GetCount(); ++j)
            if (m_oFree[j] == i) return true;
        return false;
    };
    ++ulIndex;
    while (ulIndex < ulCount && isFree(ulIndex)) ++ulIndex;
}

// ---- SNDObjectHandle -------------------------------------------------------------------------

SNDObjectHandle::SNDObjectHandle(uint32_t ulIndex) : m_ulIndex(ulIndex) {
    if (m_ulIndex != 0) SND_ObjectManagerBase::GetInstance()->AddReference(m_ulIndex);
}

SNDObjectHandle::SNDObjectHandle(const SNDObjectHandle& other) {
    SND_fn_vEnterCriticalSectionThreadSnd_();
    // The index must be 0 before the assignment, which would otherwise release whatever entry the
    // uninitialised value happened to name. The section is entered twice and so has to be left
    // twice.
    m_ulIndex = 0;
    SND_fn_vEnterCriticalSectionThreadSnd_();
    *this = other;
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vQuitCriticalSectionThreadSnd();
}

SNDObjectHandle& SNDObjectHandle::operator=(const SNDObjectHandle& other) {
    if (this == &other) return *this;
    // Reference the source before the old entry goes, in case the target's
    // entry is what keeps the source's alive.
    const uint32_t ulIndex = other.m_ulIndex;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Without a manager there are no counts to keep, and only the index is copied.
    if (ulIndex != 0 && pManager) pManager->AddReference(ulIndex);
    if (m_ulIndex != 0 && pManager) pManager->ReleaseEntry(m_ulIndex);
    m_ulIndex = ulIndex;
    return *this;
}

SNDObjectHandle& SNDObjectHandle::operator=(SNDObjectHandle&& other) noexcept {
    if (this == &other) return *this;
    // Gives up this handle's own reference first. The source's reference then changes hands
    // without touching its count, and the source is left empty.
    Release();
    m_ulIndex = other.m_ulIndex;
    other.m_ulIndex = 0;
    return *this;
}

SNDObjectHandle::~SNDObjectHandle() {
    // Releases nothing: owners of exported handles release them themselves.
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vQuitCriticalSectionThreadSnd();
}

// Clears the index, so a second call does nothing. Once the manager is gone, clearing is all that
// happens.
void SNDObjectHandle::Release() {
    if (m_ulIndex == 0) return;
    if (SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance()) pManager->ReleaseEntry(m_ulIndex);
    m_ulIndex = 0;
}

// Looks the pointer up on each call, so a reload that replaces the object is seen at once. A
// pointer kept across a reload or unload may be stale.
void* SNDObjectHandle::GetObjectPtr() const {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    return pManager ? pManager->GetObjectOf(m_ulIndex) : nullptr;
}

uint32_t SNDObjectHandle::GetId() const {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    const SND_tdstObjectEntry* pEntry = pManager ? pManager->GetEntry(m_ulIndex) : nullptr;
    return pEntry ? pEntry->ulId : 0;
}

// An empty handle counts as usable; the answer is false only when an entry is named but its object
// cannot be found.
bool SNDObjectHandle::IsUsable() const { return m_ulIndex == 0 || GetObjectPtr() != nullptr; }

HRESULT SNDObjectHandle::AddLoad() {
    if (m_ulIndex == 0) return S_OK;
    return SND_ObjectManagerBase::GetInstance()->AddLoadToEntry(m_ulIndex);
}

// Drops one load but keeps this handle's reference, so Release is still needed.
void SNDObjectHandle::Unload() {
    if (m_ulIndex != 0) SND_ObjectManagerBase::GetInstance()->DropLoad(m_ulIndex);
}

HRESULT SNDObjectHandle::Reload() {
    if (m_ulIndex == 0) return S_FALSE;
    return SND_ObjectManagerBase::GetInstance()->ReloadIndex(m_ulIndex);
}

bool SND_fn_bIsSndDataHandleOfId(const SNDObjectHandle& hHandle, uint32_t ulId) {
    // A handle whose object is missing fails here unless the id is a streamed one, for which
    // matching the id is enough. An empty handle passes on to the id comparison, where it counts
    // as id 0.
    if (!SND_fn_bIsStreamedSndDataId(ulId) && !hHandle.IsEmpty() && !hHandle.GetObjectPtr()) return false;
    if (!SND_fn_bIsSndDataId(ulId)) return false;
    return hHandle.GetId() == ulId;
}
