#include "sound/system/SNDobserver.h"

#include <atomic>

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(const char* szMarker, uint32_t ulWord) : ulValue(ulWord) {
    if (szMarker) {
        size_t ulSize = std::strlen(szMarker) + 1;
        szName = static_cast<char*>(SND_fn_pvMallocSnd(ulSize));
        std::memcpy(szName, szMarker, ulSize);
    }
}

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& other)
    : _SND_tdstWaveMarkerOccurence(other.szName, other.ulValue) {}

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(_SND_tdstWaveMarkerOccurence&& other) noexcept
    : szName(other.szName), ulValue(other.ulValue) {
    other.szName = nullptr;
}

_SND_tdstWaveMarkerOccurence& _SND_tdstWaveMarkerOccurence::operator=(const _SND_tdstWaveMarkerOccurence& other) {
    if (this != &other) {
        _SND_tdstWaveMarkerOccurence oCopy(other);
        std::swap(szName, oCopy.szName);
        ulValue = other.ulValue;
    }
    return *this;
}

_SND_tdstWaveMarkerOccurence::~_SND_tdstWaveMarkerOccurence() { SND_fn_vFreeSnd(szName); }

namespace {

// Made and destroyed under the sound mutex; the pointers are atomic because
// the delivery reads them without it.
std::atomic<SND_ObserverMap<_SND_tdstWaveMarkerOccurence>*> g_pWaveMarkerObservers{nullptr};
std::atomic<SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>*> g_pResourceObservers{nullptr};

template <class T>
SND_ObserverMap<T>* getMap(std::atomic<SND_ObserverMap<T>*>& rpMap) {
    SND_ObserverMap<T>* p = rpMap.load();
    if (!p) {
        p = new (SND_fn_pvMallocSnd(sizeof(SND_ObserverMap<T>))) SND_ObserverMap<T>();
        rpMap.store(p);
    }
    return p;
}

template <class T>
void releaseMap(std::atomic<SND_ObserverMap<T>*>& rpMap) {
    SND_ObserverMap<T>* p = rpMap.exchange(nullptr);
    if (!p) return;
    for (auto* pNode = p->First(); pNode != p->End(); pNode = p->Next(pNode)) {
        pNode->value->~CMultipleDataSubject<T>();
        SND_fn_vFreeSnd(pNode->value);
    }
    p->~SND_ObserverMap<T>();
    SND_fn_vFreeSnd(p);
}

}  // namespace

SND_ObserverMap<_SND_tdstWaveMarkerOccurence>* SND_fn_pGetWaveMarkerObservers() {
    return getMap(g_pWaveMarkerObservers);
}

SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>* SND_fn_pGetResourceNotificationObservers() {
    return getMap(g_pResourceObservers);
}

void SND_fn_vReleaseObserverMaps() {
    releaseMap(g_pWaveMarkerObservers);
    releaseMap(g_pResourceObservers);
}
