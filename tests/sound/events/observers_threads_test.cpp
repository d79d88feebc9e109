// Observers under threads: registrations made on another thread while a
// delivery notifies, callbacks that replace their own registration, and
// resource notifications posted by a thread holding only the tool lock (as the
// mixer thread does) while the game thread collects and delivers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

typedef _SND_tdstWaveMarkerOccurence ObtMarker;
typedef _SND_tdstResourcePlayInfoOccurence ObtInfo;

std::atomic<int> g_iObtMarkersSeen{0};
std::atomic<long> g_lObtInfosSeen{0};

void obtCountMarkers(const ObtMarker* p, int32_t lCount) {
    for (int32_t i = 0; i < lCount; ++i) EXPECT_STREQ(p[i].szName, "m");
    g_iObtMarkersSeen += lCount;
    std::this_thread::yield();  // widen the window in which others register
}
void obtOtherMarkers(const ObtMarker*, int32_t lCount) { g_iObtMarkersSeen += lCount; }
void obtReRegistering(const ObtMarker*, int32_t lCount) {
    g_iObtMarkersSeen += lCount;
    SND_fn_vSetWaveMarkerCallback(1, obtReRegistering);
}
void obtCountInfos(const ObtInfo* p, int32_t lCount) {
    for (int32_t i = 0; i < lCount; ++i) EXPECT_EQ(p[i].a_ulWord[5], static_cast<uintptr_t>(-1));
    g_lObtInfosSeen += lCount;
}

// The update's two steps, as the request layer runs them.
void obtFrame() {
    SND_CollectedMap<ObtMarker>* pMarkers;
    SND_CollectedMap<ObtInfo>* pInfos;
    {
        SND_ThreadSndLock oLock;
        pMarkers = SND_fn_pCollectObserverData(SND_fn_pGetWaveMarkerObservers());
        pInfos = SND_fn_pCollectObserverData(SND_fn_pGetResourceNotificationObservers());
    }
    SND_fn_vDeliverObserverData(SND_fn_pGetWaveMarkerObservers(), pMarkers);
    SND_fn_vDeliverObserverData(SND_fn_pGetResourceNotificationObservers(), pInfos);
}

void obtPostMarkers(int32_t lType, int iCount) {
    SND_ThreadSndLock oLock;
    for (int i = 0; i < iCount; ++i) SND_fn_bPostWaveMarker(lType, "m", 7);
}

class ObserverThreads : public ::testing::Test {
protected:
    void SetUp() override {
        g_iObtMarkersSeen = 0;
        g_lObtInfosSeen = 0;
    }
    void TearDown() override { SND_fn_vReleaseObserverMaps(); }
};

}  // namespace

// Another thread replaces and removes the registration of the type being
// delivered: the record notified stays whole until its callback returned.
TEST_F(ObserverThreads, RegistrationOnAnotherThreadDuringDelivery) {
    SND_fn_vSetWaveMarkerCallback(1, obtCountMarkers);
    std::atomic<bool> bStop{false};
    std::thread oRegistrar([&] {
        for (int i = 0; !bStop; ++i) {
            SND_fn_vSetWaveMarkerCallback(1, (i % 3 == 0) ? nullptr : (i % 3 == 1 ? obtOtherMarkers : obtCountMarkers));
            SND_fn_vSetWaveMarkerCallback(2, (i % 2) ? obtOtherMarkers : nullptr);
        }
    });
    for (int iFrame = 0; iFrame < 400; ++iFrame) {
        obtPostMarkers(1, 3);
        obtPostMarkers(2, 1);
        obtFrame();
    }
    bStop = true;
    oRegistrar.join();
    // Some frames were delivered; what a replacement discarded never was.
    EXPECT_LE(g_iObtMarkersSeen.load(), 400 * 4);
}

TEST_F(ObserverThreads, CallbackReplacingItsOwnRegistrationWhilePostsGoOn) {
    SND_fn_vSetWaveMarkerCallback(1, obtReRegistering);
    std::atomic<bool> bStop{false};
    std::thread oPoster([&] {
        while (!bStop) obtPostMarkers(1, 2);
    });
    for (int iFrame = 0; iFrame < 300; ++iFrame) obtFrame();
    bStop = true;
    oPoster.join();
    SUCCEED();
}

// A thread posting under the tool lock alone while the game thread collects
// and delivers: every notification posted is delivered exactly once.
TEST_F(ObserverThreads, NotificationsPostedUnderTheToolLockAreAllDelivered) {
    SND_fn_vSetResourceNotificationCallback(3, obtCountInfos);
    constexpr long kObtPosts = 5000;
    std::atomic<bool> bDone{false};
    std::thread oMixer([&] {
        for (long i = 0; i < kObtPosts; ++i) {
            EnterCriticalSectionTool_();
            EXPECT_TRUE(SND_fn_bPostResourceNotification(
                3, ObtInfo{{0x20000001u, 5u, 9u, static_cast<uintptr_t>(i), 0u, static_cast<uintptr_t>(-1)}}));
            QuitCriticalSectionTool();
        }
        bDone = true;
    });
    while (!bDone) obtFrame();
    oMixer.join();
    obtFrame();
    EXPECT_EQ(g_lObtInfosSeen.load(), kObtPosts);
}
