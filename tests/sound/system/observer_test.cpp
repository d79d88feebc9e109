#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "sound/include/SNDthread.h"
#include "sound/system/SNDobserver.h"

namespace {

typedef _SND_tdstWaveMarkerOccurence Marker;
typedef CMultipleDataSubject<Marker> MarkerSubject;

struct Seen {
    std::vector<std::vector<std::string>> aCalls;  // one entry per call: the marker names
};
Seen g_stSeenA, g_stSeenB;

uint32_t callbackA(uint32_t ulCount, Marker* p) {
    g_stSeenA.aCalls.emplace_back();
    for (uint32_t i = 0; i < ulCount; ++i) g_stSeenA.aCalls.back().push_back(p[i].szName);
    return 0;
}

uint32_t callbackB(uint32_t ulCount, Marker* p) {
    g_stSeenB.aCalls.emplace_back();
    for (uint32_t i = 0; i < ulCount; ++i) g_stSeenB.aCalls.back().push_back(p[i].szName);
    return 0;
}

// What the per-frame update and the registration of the events layer do, in
// the order they must: registration replaces the key's subject.
void registerCallback(uint32_t ulKey, MarkerSubject::Callback pfn) {
    SND_ThreadSndLock oLock;
    auto* pMap = SND_fn_pGetWaveMarkerObservers();
    auto* pNode = pMap->Find(ulKey);
    if (pNode != pMap->End()) {
        pNode->value->~MarkerSubject();
        SND_fn_vFreeSnd(pNode->value);
        pMap->Erase(pNode);
    }
    if (!pfn) return;
    MarkerSubject* pSubject = new (SND_fn_pvMallocSnd(sizeof(MarkerSubject))) MarkerSubject();
    pSubject->AddObserver(pfn);
    pMap->InsertUnique(ulKey, pSubject);
}

bool post(uint32_t ulKey, const char* szName) {
    SND_ThreadSndLock oLock;
    auto* pMap = SND_fn_pGetWaveMarkerObservers();
    auto* pNode = pMap->Find(ulKey);
    if (pNode == pMap->End()) return false;
    pNode->value->Post(Marker(szName, 0));
    return true;
}

void frameUpdate() {
    SND_CollectedMap<Marker>* pCollected;
    {
        SND_ThreadSndLock oLock;
        pCollected = SND_fn_pCollectObserverOccurrences(SND_fn_pGetWaveMarkerObservers());
    }
    SND_fn_vDeliverObserverOccurrences(SND_fn_pGetWaveMarkerObservers(), pCollected);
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
    registerCallback(7, callbackA);
    registerCallback(3, callbackB);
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
    auto* pMap = SND_fn_pGetWaveMarkerObservers();
    MarkerSubject oSubject;
    oSubject.AddObserver(callbackA);
    oSubject.AddObserver(callbackA);
    EXPECT_EQ(oSubject.GetObserverCount(), 1u);
    oSubject.AddObserver(callbackB);
    EXPECT_EQ(oSubject.GetObserverCount(), 2u);
    oSubject.RemoveAllObservers();
    EXPECT_EQ(oSubject.GetObserverCount(), 0u);

    registerCallback(5, callbackA);
    registerCallback(5, callbackA);
    EXPECT_EQ(pMap->GetCount(), 1u);
    EXPECT_EQ(pMap->Find(5)->value->GetObserverCount(), 1u);
    // A null callback removes the subject; posting is then refused.
    registerCallback(5, nullptr);
    EXPECT_EQ(pMap->GetCount(), 0u);
    EXPECT_FALSE(post(5, "dropped"));
}

TEST_F(SoundObservers, NothingPendingAllocatesNoCollection) {
    registerCallback(1, callbackA);
    SND_ThreadSndLock oLock;
    EXPECT_EQ(SND_fn_pCollectObserverOccurrences(SND_fn_pGetWaveMarkerObservers()), nullptr);
    SND_fn_vDeliverObserverOccurrences(SND_fn_pGetWaveMarkerObservers(),
                                       static_cast<SND_CollectedMap<Marker>*>(nullptr));
}

TEST_F(SoundObservers, RemovedBetweenCollectionAndDeliveryIsNotCalled) {
    registerCallback(2, callbackA);
    post(2, "late");
    SND_CollectedMap<Marker>* pCollected;
    {
        SND_ThreadSndLock oLock;
        pCollected = SND_fn_pCollectObserverData(SND_fn_pGetWaveMarkerObservers());
    }
    ASSERT_NE(pCollected, nullptr);
    registerCallback(2, nullptr);
    SND_fn_vDeliverObserverData(SND_fn_pGetWaveMarkerObservers(), pCollected);  // frees what it collected
    EXPECT_TRUE(g_stSeenA.aCalls.empty());
}

TEST_F(SoundObservers, ResourcePlayInfoIsCopiedWordForWord) {
    static std::vector<uint32_t> s_aWords;
    s_aWords.clear();
    auto* pMap = SND_fn_pGetResourceNotificationObservers();
    auto* pSubject = new (SND_fn_pvMallocSnd(sizeof(CMultipleDataSubject<_SND_tdstResourcePlayInfoOccurence>)))
        CMultipleDataSubject<_SND_tdstResourcePlayInfoOccurence>();
    pSubject->AddObserver([](uint32_t ulCount, _SND_tdstResourcePlayInfoOccurence* p) -> uint32_t {
        for (uint32_t i = 0; i < ulCount; ++i) s_aWords.insert(s_aWords.end(), p[i].a_ulWord, p[i].a_ulWord + 6);
        return 0;
    });
    pMap->InsertUnique(9, pSubject);
    pSubject->Post({{1, 2, 3, 4, 5, 6}});
    auto* pCollected = SND_fn_pCollectObserverOccurrences(pMap);
    SND_fn_vDeliverObserverOccurrences(pMap, pCollected);
    EXPECT_EQ(s_aWords, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// A callback that calls back into the locked engine from another thread: if
// the delivery held the sound mutex, the helper thread could never get in.
TEST_F(SoundObservers, CallbacksRunOutsideTheSoundLock) {
    static std::atomic<bool> s_bGotIn{false};
    s_bGotIn = false;
    registerCallback(4, [](uint32_t, Marker*) -> uint32_t {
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
        // And on its own thread, a nested registration under the lock.
        post(4, "from the callback");
        return 0;
    });
    post(4, "go");
    frameUpdate();
    EXPECT_TRUE(s_bGotIn);
    // What the callback posted is delivered on the next frame.
    s_bGotIn = false;
    frameUpdate();
    EXPECT_TRUE(s_bGotIn);
}
