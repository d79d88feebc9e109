#pragma once
// Observers of the occurrences that playing sounds produce (wave markers
// reached, resources that started and ask to be announced). Each sound-object
// type may register one callback of each kind; occurrences are posted to the
// record of the request's type, collected once per frame under the sound lock
// and delivered to the callbacks after it is released, so that a callback may
// call the locked interface of the sound engine.
//
// Locking: the two registries and every record's pending occurrences are
// guarded by a small lock of their own, always taken after the sound lock and
// the tool lock (the mixer thread posts holding only the tool lock).
// Registration also holds the sound lock. Delivery looks each type up in the
// live registry under the small lock and keeps the record it found alive
// until its callback returned: a callback that registers its own type again,
// or a registration made on another thread meanwhile, replaces the record for
// the next frame without freeing the one being notified.
#include <cstdint>
#include <cstring>
#include <new>

#include "sound/system/detail/SNDcontainer.h"

// A wave marker reached in a playing resource: an owned copy of the marker's
// name (null when the copy failed) and the request's sound object.
struct _SND_tdstWaveMarkerOccurence {
    char* szName = nullptr;
    uintptr_t ulValue = 0;  // the sound object

    _SND_tdstWaveMarkerOccurence() = default;
    _SND_tdstWaveMarkerOccurence(const char* szMarker, uintptr_t ulSoundObject);
    _SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& other);
    _SND_tdstWaveMarkerOccurence(_SND_tdstWaveMarkerOccurence&& other) noexcept;
    _SND_tdstWaveMarkerOccurence& operator=(const _SND_tdstWaveMarkerOccurence& other);
    ~_SND_tdstWaveMarkerOccurence();
};

// A resource that started: six words, copied as they are: the resource id,
// the request's sound object, the editor id of the request's event, the
// request id, the resource's notification value, -1. Each word is
// pointer-sized, as the sound object must be.
struct _SND_tdstResourcePlayInfoOccurence {
    uintptr_t a_ulWord[6];
};

// The callbacks: the occurrences in posting order, then their count. The
// occurrences belong to the engine and are freed after the call returns.
typedef void (*SND_tdpfnWaveMarkerCallback)(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount);
typedef void (*SND_tdpfnResourceNotificationCallback)(const _SND_tdstResourcePlayInfoOccurence* pOccurrences,
                                                      int32_t lCount);

template <class T>
class CObserver {
public:
    virtual ~CObserver() = default;
    virtual void Notify(const T& oData) = 0;
};

template <class T>
class CMultipleDataSubject {
public:
    typedef void (*Callback)(const T* pOccurrences, int32_t lCount);

    class Observer : public CObserver<VeskVector<T>> {
    public:
        explicit Observer(Callback pfnCallback) : m_pfnCallback(pfnCallback) {}
        void Notify(const VeskVector<T>& oData) override {
            if (m_pfnCallback && oData.GetData() && oData.GetCount() != 0)
                m_pfnCallback(oData.GetData(), static_cast<int32_t>(oData.GetCount()));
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

    // Null when nothing is pending; else a new vector with the pending
    // occurrences, which are cleared.
    VeskVector<T>* TakePending() {
        if (m_oPending.GetCount() == 0) return nullptr;
        VeskVector<T>* pTaken = new (SND_fn_pvMallocSnd(sizeof(VeskVector<T>))) VeskVector<T>();
        *pTaken = m_oPending;
        m_oPending.Clear();
        return pTaken;
    }

    uint32_t GetObserverCount() const { return m_oObservers.GetCount(); }
    uint32_t GetPendingCount() const { return m_oPending.GetCount(); }

    // A record starts with the one reference its registry holds; a delivery
    // takes another while it notifies. The last release destroys and frees
    // the record. Both under the registries' lock.
    void AddRef() { ++m_ulRefs; }
    static void Release(CMultipleDataSubject* pSubject) {
        if (!pSubject || --pSubject->m_ulRefs != 0) return;
        pSubject->~CMultipleDataSubject();
        SND_fn_vFreeSnd(pSubject);
    }

private:
    VeskMap<uintptr_t, SND_NoValue> m_oObservers;
    VeskMap<uintptr_t, Observer*> m_oCallbacks;
    VeskVector<T> m_oPending;
    uint32_t m_ulRefs = 1;
};

template <class T>
using SND_ObserverMap = VeskMap<uint32_t, CMultipleDataSubject<T>*>;
template <class T>
using SND_CollectedMap = VeskMap<uint32_t, VeskVector<T>*>;

// The registries' own lock (see above); not recursive.
void SND_fn_vLockObserverRegistries();
void SND_fn_vUnlockObserverRegistries();
class SND_ObserverRegistriesLock {
public:
    SND_ObserverRegistriesLock() { SND_fn_vLockObserverRegistries(); }
    ~SND_ObserverRegistriesLock() { SND_fn_vUnlockObserverRegistries(); }
    SND_ObserverRegistriesLock(const SND_ObserverRegistriesLock&) = delete;
    SND_ObserverRegistriesLock& operator=(const SND_ObserverRegistriesLock&) = delete;
};

// The two process-wide registries from a sound-object type id to its record,
// made empty on first use. Reading or changing one takes the registries' lock.
SND_ObserverMap<_SND_tdstWaveMarkerOccurence>* SND_fn_pGetWaveMarkerObservers();
SND_ObserverMap<_SND_tdstResourcePlayInfoOccurence>* SND_fn_pGetResourceNotificationObservers();
// The sound engine's stop: drops every record of both registries and the
// registries, so that the next use starts empty.
void SND_fn_vReleaseObserverMaps();

// Registers, replaces or (null callback) removes the callback of a type.
// Every call replaces the type's registration whole: occurrences collected
// for it and not yet delivered are discarded. Take the sound lock.
void SND_fn_vSetWaveMarkerCallback(int32_t lTypeId, SND_tdpfnWaveMarkerCallback pfnCallback);
void SND_fn_vSetResourceNotificationCallback(int32_t lTypeId, SND_tdpfnResourceNotificationCallback pfnCallback);

// Posting: appends the occurrence to the record of the type; false (nothing
// kept) when the type has no callback of that kind, which the poster reports
// with its own message.
bool SND_fn_bPostWaveMarker(int32_t lTypeId, const char* szName, uintptr_t ulSoundObject);
bool SND_fn_bPostResourceNotification(int32_t lTypeId, const _SND_tdstResourcePlayInfoOccurence& stOccurrence);

// Under the sound lock: takes the pending occurrences of every type in
// ascending order into a new map; null when no type had any.
template <class T>
SND_CollectedMap<T>* SND_fn_pCollectObserverOccurrences(SND_ObserverMap<T>* pObservers) {
    if (!pObservers) return nullptr;
    SND_ObserverRegistriesLock oLock;
    SND_CollectedMap<T>* pCollected = nullptr;
    for (auto* p = pObservers->First(); p != pObservers->End(); p = pObservers->Next(p)) {
        VeskVector<T>* pTaken = p->value->TakePending();
        if (!pTaken) continue;
        if (!pCollected) pCollected = new (SND_fn_pvMallocSnd(sizeof(SND_CollectedMap<T>))) SND_CollectedMap<T>();
        pCollected->InsertUnique(p->key, pTaken);
    }
    return pCollected;
}

// Without the sound lock: notifies, type by type in ascending order, the
// record registered for the type at that moment (held until its callback
// returned), then frees every collected vector and the collected map.
template <class T>
void SND_fn_vDeliverObserverOccurrences(SND_ObserverMap<T>* pObservers, SND_CollectedMap<T>* pCollected) {
    if (!pCollected) return;
    for (auto* p = pCollected->First(); p != pCollected->End(); p = pCollected->Next(p)) {
        CMultipleDataSubject<T>* pSubject = nullptr;
        if (pObservers) {
            SND_ObserverRegistriesLock oLock;
            auto* pNode = pObservers->Find(p->key);
            if (pNode != pObservers->End()) {
                pSubject = pNode->value;
                pSubject->AddRef();
            }
        }
        if (pSubject) {
            pSubject->NotifyAll(*p->value);
            SND_ObserverRegistriesLock oLock;
            CMultipleDataSubject<T>::Release(pSubject);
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
