/*
 * Keeps two registries, one for wave markers and one for resource notifications, each mapping a
 * type id to the subject that holds its callback. Setting a callback replaces the subject for that
 * id, and posting finds the subject and hands it the occurrence. Both registries share one lock
 * and are created on first use, so they can be released and later start again empty. A marker
 * occurrence owns its copy of the name and frees it when destroyed.
 */
#include "sound/system/detail/SNDobserver.h"

#include <atomic>
#include <mutex>

#include "sound/include/SNDinclude.h"

// Copies the name into sound memory, so the occurrence does not depend on the caller's string.
_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(const char* szMarker, uintptr_t ulSoundObject)
    : ulValue(ulSoundObject) {
    if (szMarker) {
        size_t ulSize = std::strlen(szMarker) + 1;
        szName = static_cast<char*>(SND_fn_pvMallocSnd(ulSize));
        if (szName) std::memcpy(szName, szMarker, ulSize);
    }
}

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& other)
    : _SND_tdstWaveMarkerOccurence(other.szName, other.ulValue) {}

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(_SND_tdstWaveMarkerOccurence&& other) noexcept
    : szName(other.szName), ulValue(other.ulValue) {
    // Leaves the source without a name, so only one destructor frees the block.
    other.szName = nullptr;
}

_SND_tdstWaveMarkerOccurence& _SND_tdstWaveMarkerOccurence::operator=(const _SND_tdstWaveMarkerOccurence& other) {
    if (this != &other) {
        // The copy is made before anything changes; after the swap its destructor frees the old
        // name.
        _SND_tdstWaveMarkerOccurence oCopy(other);
        std::swap(szName, oCopy.szName);
        ulValue = other.ulValue;
    }
    return *this;
}

_SND_tdstWaveMarkerOccurence::~_SND_tdstWaveMarkerOccurence() { SND_fn_vFreeSnd(szName); }

namespace {

std::mutex g_obsRegistriesMutex;

// Made and dropped under the registries' lock; atomic so that a caller may
// fetch the pointer before it takes the lock.
std::atomic<SND_ObserverMap<_SND_tdstWaveMarkerOccurence>*> g_pObsWaveMarkers{nullptr};
std::atomic<SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>*> g_pObsResources{nullptr};

// With the registries' lock held.
template <class T>
SND_ObserverMap<T>* obsMapLocked(std::atomic<SND_ObserverMap<T>*>& rpMap) {
    SND_ObserverMap<T>* p = rpMap.load();
    if (!p) {
        // Built in place in sound memory, so it must be destroyed by hand and freed with
        // SND_fn_vFreeSnd, as obsReleaseMap does. A plain delete would use the wrong heap.
        p = new (SND_fn_pvMallocSnd(sizeof(SND_ObserverMap<T>))) SND_ObserverMap<T>();
        rpMap.store(p);
    }
    return p;
}

template <class T>
void obsReleaseMap(std::atomic<SND_ObserverMap<T>*>& rpMap) {
    SND_ObserverRegistriesLock oLock;
    // Takes the pointer out and leaves null, so a second release does nothing and the next use
    // builds a new map.
    SND_ObserverMap<T>* p = rpMap.exchange(nullptr);
    if (!p) return;
    // The map holds bare pointers, so its subjects are released before it is destroyed.
    for (auto* pNode = p->First(); pNode != p->End(); pNode = p->Next(pNode))
        CMultipleDataSubject<T>::Release(pNode->value);
    p->~SND_ObserverMap<T>();
    SND_fn_vFreeSnd(p);
}

// Leaves at most one callback for an id: the old subject is removed first, and a null callback
// stops there, which makes it the way to unregister.
template <class T>
void obsRegister(std::atomic<SND_ObserverMap<T>*>& rpMap, int32_t lTypeId,
                 typename CMultipleDataSubject<T>::Callback pfnCallback) {
    // The sound lock is taken before the registries' lock. Code that needs both must keep this
    // order, or two threads could wait for each other.
    SND_ThreadSndLock oSoundLock;
    SND_ObserverRegistriesLock oLock;
    SND_ObserverMap<T>* pMap = obsMapLocked(rpMap);
    const uint32_t ulKey = static_cast<uint32_t>(lTypeId);
    auto* pNode = pMap->Find(ulKey);
    if (pNode != pMap->End()) {
        // A delivery that is notifying this record keeps it until it is done.
        CMultipleDataSubject<T>* pOld = pNode->value;
        pMap->Erase(pNode);
        CMultipleDataSubject<T>::Release(pOld);
    }
    if (!pfnCallback) return;
    auto* pSubject = new (SND_fn_pvMallocSnd(sizeof(CMultipleDataSubject<T>))) CMultipleDataSubject<T>();
    pMap->InsertUnique(ulKey, pSubject);
    pSubject->AddObserver(pfnCallback);
}

// Answers false when nothing is registered for the id. The map is created if needed, so posting
// before any registration is valid.
template <class T>
bool obsPost(std::atomic<SND_ObserverMap<T>*>& rpMap, int32_t lTypeId, const T& oOccurrence) {
    SND_ObserverRegistriesLock oLock;
    SND_ObserverMap<T>* pMap = obsMapLocked(rpMap);
    auto* pNode = pMap->Find(static_cast<uint32_t>(lTypeId));
    if (pNode == pMap->End()) return false;
    pNode->value->Post(oOccurrence);
    return true;
}

}  // namespace

// The mutex is not recursive: a thread that holds it must not lock it again.
void SND_fn_vLockObserverRegistries() { g_obsRegistriesMutex.lock(); }
void SND_fn_vUnlockObserverRegistries() { g_obsRegistriesMutex.unlock(); }

// The lock covers only fetching or creating the map. A caller that walks or changes it takes the
// registries' lock afterwards, and must not use the pointer once the maps are released.
SND_ObserverMap<_SND_tdstWaveMarkerOccurence>* SND_fn_pGetWaveMarkerObservers() {
    SND_ObserverRegistriesLock oLock;
    return obsMapLocked(g_pObsWaveMarkers);
}

SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>* SND_fn_pGetResourceNotificationObservers() {
    SND_ObserverRegistriesLock oLock;
    return obsMapLocked(g_pObsResources);
}

void SND_fn_vReleaseObserverMaps() {
    obsReleaseMap(g_pObsWaveMarkers);
    obsReleaseMap(g_pObsResources);
}

void SND_fn_vSetWaveMarkerCallback(int32_t lTypeId, SND_tdpfnWaveMarkerCallback pfnCallback) {
    obsRegister(g_pObsWaveMarkers, lTypeId, pfnCallback);
}

void SND_fn_vSetResourceNotificationCallback(int32_t lTypeId, SND_tdpfnResourceNotificationCallback pfnCallback) {
    obsRegister(g_pObsResources, lTypeId, pfnCallback);
}

bool SND_fn_bPostWaveMarker(int32_t lTypeId, const char* szName, uintptr_t ulSoundObject) {
    // The occurrence is a temporary, so its copy of the name is freed when this call ends.
    return obsPost(g_pObsWaveMarkers, lTypeId, _SND_tdstWaveMarkerOccurence(szName, ulSoundObject));
}

bool SND_fn_bPostResourceNotification(int32_t lTypeId, const _SND_tdstResourcePlayInfoOccurence& stOccurrence) {
    return obsPost(g_pObsResources, lTypeId, stOccurrence);
}
