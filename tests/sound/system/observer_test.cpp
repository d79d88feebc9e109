#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/detail/SNDobserver.h"

namespace {

typedef _SND_tdstWaveMarkerOccurence Marker;
typedef _SND_tdstResourcePlayInfoOccurence PlayInfo;
typedef CMultipleDataSubject<Marker> MarkerSubject;

struct Seen {
    std::vector<std::vector<std::string>> aCalls;  // one entry per call: the marker names
    std::vector<uintptr_t> aObjects;
};
Seen g_stSeenA, g_stSeenB;

void record(Seen& rSeen, const Marker* p, int32_t lCount) {
    rSeen.aCalls.emplace_back();
    for (int32_t i = 0; i < lCount; ++i) {
        rSeen.aCalls.back().push_back(p[i].szName ? p[i].szName : "(null)");
        rSeen.aObjects.push_back(p[i].ulValue);
    }
}
void callbackA(const Marker* p, int32_t lCount) { record(g_stSeenA, p, lCount); }
void callbackB(const Marker* p, int32_t lCount) { record(g_stSeenB, p, lCount); }

bool post(int32_t lType, const char* szName, uintptr_t ulObject = 0) {
    SND_ThreadSndLock oLock;
    return SND_fn_bPostWaveMarker(lType, szName, ulObject);
}

// What the update of all requests does: collect under the sound lock,
// deliver after it was released.
void frameUpdate() {
    SND_CollectedMap<Marker>* pMarkers;
    SND_CollectedMap<PlayInfo>* pInfos;
    {
        SND_ThreadSndLock oLock;
        pMarkers = SND_fn_pCollectObserverData(SND_fn_pGetWaveMarkerObservers());
        pInfos = SND_fn_pCollectObserverData(SND_fn_pGetResourceNotificationObservers());
    }
    SND_fn_vDeliverObserverData(SND_fn_pGetWaveMarkerObservers(), pMarkers);
    SND_fn_vDeliverObserverData(SND_fn_pGetResourceNotificationObservers(), pInfos);
}

uint32_t registeredCount() {
    auto* pMap = SND_fn_pGetWaveMarkerObservers();
    SND_ObserverRegistriesLock oLock;
    return pMap->GetCount();
}

class SoundObservers : public ::testing::Test {
protected:
    void SetUp() override {
        g_stSeenA = {};
        g_stSeenB = {};
    }
    void TearDown() override { SND_fn_vReleaseObserverMaps(); }
};

}  // namespace

TEST_F(SoundObservers, OneBatchPerKeyAndFrameInPostingOrder) {
    SND_fn_vSetWaveMarkerCallback(7, callbackA);
    SND_fn_vSetWaveMarkerCallback(3, callbackB);
    EXPECT_TRUE(post(7, "one"));
    EXPECT_TRUE(post(7, "two"));
    EXPECT_TRUE(post(7, "three"));
    EXPECT_TRUE(g_stSeenA.aCalls.empty());  // nothing before the frame's update
    frameUpdate();
    ASSERT_EQ(g_stSeenA.aCalls.size(), 1u);
    EXPECT_EQ(g_stSeenA.aCalls[0], (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(g_stSeenB.aCalls.empty());  // a key with nothing pending gets no call
    frameUpdate();
    EXPECT_EQ(g_stSeenA.aCalls.size(), 1u);
}

TEST_F(SoundObservers, RegistrationRules) {
    MarkerSubject oSubject;
    oSubject.AddObserver(callbackA);
    oSubject.AddObserver(callbackA);
    EXPECT_EQ(oSubject.GetObserverCount(), 1u);
    oSubject.AddObserver(callbackB);
    EXPECT_EQ(oSubject.GetObserverCount(), 2u);
    oSubject.RemoveAllObservers();
    EXPECT_EQ(oSubject.GetObserverCount(), 0u);

    // A null callback for a type that has none changes nothing.
    SND_fn_vSetWaveMarkerCallback(5, nullptr);
    EXPECT_EQ(registeredCount(), 0u);
    SND_fn_vSetWaveMarkerCallback(5, callbackA);
    SND_fn_vSetWaveMarkerCallback(5, callbackA);
    EXPECT_EQ(registeredCount(), 1u);
    {
        auto* pMap = SND_fn_pGetWaveMarkerObservers();
        SND_ObserverRegistriesLock oLock;
        EXPECT_EQ(pMap->Find(5)->value->GetObserverCount(), 1u);
    }
    // A null callback removes the record; posting is then refused.
    SND_fn_vSetWaveMarkerCallback(5, nullptr);
    EXPECT_EQ(registeredCount(), 0u);
    EXPECT_FALSE(post(5, "dropped"));
    // A type never registered refuses too, for either kind.
    EXPECT_FALSE(post(6, "never"));
    SND_ThreadSndLock oLock;
    EXPECT_FALSE(SND_fn_bPostResourceNotification(6, PlayInfo{{1, 2, 3, 4, 5, 6}}));
}

// Registering again, even the same callback, discards what was collected
// for the type and not yet delivered.
TEST_F(SoundObservers, ReRegisteringDropsTheUndelivered) {
    struct Case {
        SND_tdpfnWaveMarkerCallback pfnAgain;
        size_t ulCallsA, ulCallsB;
    };
    const Case aCases[] = {{callbackA, 1, 0}, {callbackB, 0, 1}, {nullptr, 0, 0}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.ulCallsA * 10 + c.ulCallsB);
        g_stSeenA = {};
        g_stSeenB = {};
        SND_fn_vSetWaveMarkerCallback(2, callbackA);
        post(2, "old");
        SND_fn_vSetWaveMarkerCallback(2, c.pfnAgain);
        post(2, "new");
        frameUpdate();
        size_t ulCalls = g_stSeenA.aCalls.size() + g_stSeenB.aCalls.size();
        EXPECT_EQ(g_stSeenA.aCalls.size(), c.ulCallsA);
        EXPECT_EQ(g_stSeenB.aCalls.size(), c.ulCallsB);
        if (ulCalls) {
            const auto& aNames = c.ulCallsA ? g_stSeenA.aCalls[0] : g_stSeenB.aCalls[0];
            EXPECT_EQ(aNames, std::vector<std::string>{"new"});
        }
        SND_fn_vSetWaveMarkerCallback(2, nullptr);
    }
}

TEST_F(SoundObservers, NothingPendingAllocatesNoCollection) {
    SND_fn_vSetWaveMarkerCallback(1, callbackA);
    SND_ThreadSndLock oLock;
    EXPECT_EQ(SND_fn_pCollectObserverOccurrences(SND_fn_pGetWaveMarkerObservers()), nullptr);
    SND_fn_vDeliverObserverOccurrences(SND_fn_pGetWaveMarkerObservers(),
                                       static_cast<SND_CollectedMap<Marker>*>(nullptr));
}

TEST_F(SoundObservers, RemovedBetweenCollectionAndDeliveryIsNotCalled) {
    SND_fn_vSetWaveMarkerCallback(2, callbackA);
    post(2, "late");
    SND_CollectedMap<Marker>* pCollected;
    {
        SND_ThreadSndLock oLock;
        pCollected = SND_fn_pCollectObserverData(SND_fn_pGetWaveMarkerObservers());
    }
    ASSERT_NE(pCollected, nullptr);
    SND_fn_vSetWaveMarkerCallback(2, nullptr);
    SND_fn_vDeliverObserverData(SND_fn_pGetWaveMarkerObservers(), pCollected);  // frees what it collected
    EXPECT_TRUE(g_stSeenA.aCalls.empty());
}

// The six words come through whole, the sound object above 32 bits included.
TEST_F(SoundObservers, ResourcePlayInfoIsCopiedWordForWord) {
    static std::vector<uintptr_t> s_aWords;
    s_aWords.clear();
    const uintptr_t ulObject = static_cast<uintptr_t>(0x7ffe12345678ull);
    SND_fn_vSetResourceNotificationCallback(9, [](const PlayInfo* p, int32_t lCount) {
        for (int32_t i = 0; i < lCount; ++i) s_aWords.insert(s_aWords.end(), p[i].a_ulWord, p[i].a_ulWord + 6);
    });
    {
        SND_ThreadSndLock oLock;
        EXPECT_TRUE(SND_fn_bPostResourceNotification(
            9, PlayInfo{{0x20000001u, ulObject, 0x44u, 17u, 3u, static_cast<uintptr_t>(-1)}}));
    }
    frameUpdate();
    EXPECT_EQ(s_aWords, (std::vector<uintptr_t>{0x20000001u, ulObject, 0x44u, 17u, 3u, static_cast<uintptr_t>(-1)}));
}

TEST_F(SoundObservers, MarkerCarriesTheWholeSoundObject) {
    const uintptr_t ulObject = static_cast<uintptr_t>(0x7f00deadbeefull);
    SND_fn_vSetWaveMarkerCallback(4, callbackA);
    post(4, "m", ulObject);
    post(4, nullptr, 1);  // a marker without a name still arrives
    frameUpdate();
    ASSERT_EQ(g_stSeenA.aCalls.size(), 1u);
    EXPECT_EQ(g_stSeenA.aCalls[0], (std::vector<std::string>{"m", "(null)"}));
    EXPECT_EQ(g_stSeenA.aObjects, (std::vector<uintptr_t>{ulObject, 1}));
}

// Callbacks that change registrations while they are being called: the
// record being notified stays alive until its callback returns (AddressSanitizer
// checks it), a registration made meanwhile serves the next frame, and a type
// removed before its turn is not called.
TEST_F(SoundObservers, CallbacksChangingRegistrationsDuringDelivery) {
    static int s_iOwnCalls = 0;
    s_iOwnCalls = 0;
    // Type 1 re-registers itself with another callback, then removes type 2.
    SND_fn_vSetWaveMarkerCallback(1, [](const Marker* p, int32_t lCount) {
        ++s_iOwnCalls;
        SND_fn_vSetWaveMarkerCallback(1, callbackB);
        SND_fn_vSetWaveMarkerCallback(2, nullptr);
        // The occurrences stay readable after the record was replaced.
        for (int32_t i = 0; i < lCount; ++i) EXPECT_STREQ(p[i].szName, "x");
    });
    SND_fn_vSetWaveMarkerCallback(2, callbackA);
    post(1, "x");
    post(1, "x");
    post(2, "never delivered");
    frameUpdate();
    EXPECT_EQ(s_iOwnCalls, 1);
    EXPECT_TRUE(g_stSeenA.aCalls.empty());
    EXPECT_FALSE(post(2, "gone"));
    post(1, "next");
    frameUpdate();
    EXPECT_EQ(s_iOwnCalls, 1);
    ASSERT_EQ(g_stSeenB.aCalls.size(), 1u);
    EXPECT_EQ(g_stSeenB.aCalls[0], std::vector<std::string>{"next"});
}

// A callback that calls back into the locked engine from another thread: if
// the delivery held the sound mutex, the helper thread could never get in.
TEST_F(SoundObservers, CallbacksRunOutsideTheSoundLock) {
    static std::atomic<bool> s_bGotIn{false};
    s_bGotIn = false;
    SND_fn_vSetWaveMarkerCallback(4, [](const Marker*, int32_t) {
        SND_Thread oThread;
        oThread.Start(
            0x8000,
            [](void*) -> DWORD {
                SND_ThreadSndLock oLock;
                s_bGotIn = true;
                return 0;
            },
            nullptr);
        oThread.Resume();
        oThread.Join(5000);
        // And on its own thread, a nested posting under the lock.
        post(4, "from the callback");
    });
    post(4, "go");
    frameUpdate();
    EXPECT_TRUE(s_bGotIn);
    // What the callback posted is delivered on the next frame.
    s_bGotIn = false;
    frameUpdate();
    EXPECT_TRUE(s_bGotIn);
}
