#pragma once
// Observers of the occurrences that playing sounds produce (wave markers
// reached, resource play information). Occurrences are queued on the subject
// of an observer key while the sound mutex is held, collected once per frame
// under it, and delivered to the callbacks after it is released, so that a
// callback may call the locked interface of the sound engine.
//
// Delivery reads the observer map without the lock: registering or removing
// callbacks must not run on another thread during a delivery.
#include <cstdint>
#include <cstring>
#include <new>

#include "sound/system/SNDcontainer.h"

// A wave marker reached in a playing resource: the marker's name (owned) and
// a word.
struct _SND_tdstWaveMarkerOccurence {
    char* szName = nullptr;
    uint32_t ulValue = 0;

    _SND_tdstWaveMarkerOccurence() = default;
    _SND_tdstWaveMarkerOccurence(const char* szMarker, uint32_t ulWord);
    _SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& other);
    _SND_tdstWaveMarkerOccurence(_SND_tdstWaveMarkerOccurence&& other) noexcept;
    _SND_tdstWaveMarkerOccurence& operator=(const _SND_tdstWaveMarkerOccurence& other);
    ~_SND_tdstWaveMarkerOccurence();
};

// Play information about a resource: six words, copied as they are.
struct _SND_tdstResourcePlayInfoOccurence {
    uint32_t a_ulWord[6];
};

template <class T>
class CObserver {
public:
    virtual ~CObserver() = default;
    virtual void Notify(const T& oData) = 0;
};

template <class T>
class CMultipleDataSubject {
public:
    // The callback's answer is not looked at.
    typedef uint32_t (*Callback)(uint32_t ulCount, T* pFirst);

    class Observer : public CObserver<VeskVector<T>> {
    public:
        explicit Observer(Callback pfnCallback) : m_pfnCallback(pfnCallback) {}
        void Notify(const VeskVector<T>& oData) override {
            if (m_pfnCallback && oData.GetCount() != 0) m_pfnCallback(oData.GetCount(), oData.GetData());
        }
        Callback GetCallback() const { return m_pfnCallback; }

    private:
        Callback m_pfnCallback;
    };

    CMultipleDataSubject() = default;
    CMultipleDataSubject(const CMultipleDataSubject&) = delete;
    CMultipleDataSubject& operator=(const CMultipleDataSubject&) = delete;
    ~CMultipleDataSubject() {
        RemoveAllObservers();
        m_oPending.Clear();
        m_oObservers.Clear();
        m_oCallbacks.Clear();
    }

    // One observer per distinct callback.
    void AddObserver(Callback pfnCallback) {
        uintptr_t ulKey = reinterpret_cast<uintptr_t>(pfnCallback);
        if (m_oCallbacks.Find(ulKey) != m_oCallbacks.End()) return;
        Observer* pObserver = new (SND_fn_pvMallocSnd(sizeof(Observer))) Observer(pfnCallback);
        m_oCallbacks.InsertUnique(ulKey, pObserver);
        m_oObservers.InsertUnique(reinterpret_cast<uintptr_t>(pObserver), SND_NoValue());
    }

    void RemoveAllObservers() {
        for (auto* p = m_oCallbacks.First(); p != m_oCallbacks.End(); p = m_oCallbacks.Next(p)) {
            Observer* pObserver = p->value;
            m_oObservers.EraseKey(reinterpret_cast<uintptr_t>(pObserver));
            pObserver->~Observer();
            SND_fn_vFreeSnd(pObserver);
        }
        m_oCallbacks.Clear();
    }

    // In the order of the observers' addresses.
    void NotifyAll(const VeskVector<T>& oData) {
        for (auto* p = m_oObservers.First(); p != m_oObservers.End(); p = m_oObservers.Next(p))
            reinterpret_cast<Observer*>(p->key)->Notify(oData);
    }

    void Post(const T& oOccurrence) { m_oPending.PushBack(oOccurrence); }

    // Null when nothing is pending; else a new vector with a copy of the
    // pending occurrences, which are cleared.
    VeskVector<T>* TakePending() {
        if (m_oPending.GetCount() == 0) return nullptr;
        VeskVector<T>* pTaken = new (SND_fn_pvMallocSnd(sizeof(VeskVector<T>))) VeskVector<T>();
        *pTaken = m_oPending;
        m_oPending.Clear();
        return pTaken;
    }

    uint32_t GetObserverCount() const { return m_oObservers.GetCount(); }
    uint32_t GetPendingCount() const { return m_oPending.GetCount(); }

private:
    VeskMap<uintptr_t, SND_NoValue> m_oObservers;
    VeskMap<uintptr_t, Observer*> m_oCallbacks;
    VeskVector<T> m_oPending;
};

template <class T>
using SND_ObserverMap = VeskMap<uint32_t, CMultipleDataSubject<T>*>;
template <class T>
using SND_CollectedMap = VeskMap<uint32_t, VeskVector<T>*>;

// The two process-wide maps from an observer key to its subject, made empty
// on first use.
SND_ObserverMap<_SND_tdstWaveMarkerOccurence>* SND_fn_pGetWaveMarkerObservers();
SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>* SND_fn_pGetResourceNotificationObservers();
// The sound engine's stop: destroys every subject of both maps and the maps,
// so that the next use starts empty.
void SND_fn_vReleaseObserverMaps();

// Under the sound mutex: takes the pending occurrences of every key in
// ascending order into a new map; null when no key had any.
template <class T>
SND_CollectedMap<T>* SND_fn_pCollectObserverOccurrences(SND_ObserverMap<T>* pObservers) {
    SND_CollectedMap<T>* pCollected = nullptr;
    if (!pObservers) return nullptr;
    for (auto* p = pObservers->First(); p != pObservers->End(); p = pObservers->Next(p)) {
        VeskVector<T>* pTaken = p->value->TakePending();
        if (!pTaken) continue;
        if (!pCollected) pCollected = new (SND_fn_pvMallocSnd(sizeof(SND_CollectedMap<T>))) SND_CollectedMap<T>();
        pCollected->InsertUnique(p->key, pTaken);
    }
    return pCollected;
}

// After the sound mutex is released: notifies the subjects still registered,
// then frees every collected vector and the collected map.
template <class T>
void SND_fn_vDeliverObserverOccurrences(SND_ObserverMap<T>* pObservers, SND_CollectedMap<T>* pCollected) {
    if (!pCollected) return;
    for (auto* p = pCollected->First(); p != pCollected->End(); p = pCollected->Next(p)) {
        if (pObservers) {
            auto* pSubject = pObservers->Find(p->key);
            if (pSubject != pObservers->End()) pSubject->value->NotifyAll(*p->value);
        }
        p->value->~VeskVector<T>();
        SND_fn_vFreeSnd(p->value);
    }
    pCollected->~SND_CollectedMap<T>();
    SND_fn_vFreeSnd(pCollected);
}

// The same two steps under the names the upper layers use.
template <class T>
SND_CollectedMap<T>* SND_fn_pCollectObserverData(SND_ObserverMap<T>* pObservers) {
    return SND_fn_pCollectObserverOccurrences(pObservers);
}
template <class T>
void SND_fn_vDeliverObserverData(SND_ObserverMap<T>* pObservers, SND_CollectedMap<T>* pCollected) {
    SND_fn_vDeliverObserverOccurrences(pObservers, pCollected);
}
