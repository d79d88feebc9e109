// Theme players on the renderer's real mixer thread: the part notifications
// choose the next parts and post resource notifications there, while the
// game thread starts, updates and stops themes and collects and delivers
// the notifications.
#include <atomic>
#include <chrono>
#include <thread>

#include "sound/include/SNDinclude.h"
#include "tests/sound/events/ResourcesTestKit.h"

using namespace reskit;

namespace {

std::atomic<int> g_thmtDelivered{0};
std::atomic<int> g_thmtOtherThread{0};
std::thread::id g_thmtGame;

class ThemeThreads : public ResourcesTest {
protected:
    ThemeThreads() {
        startManager = false;
        realMixer = true;
    }
    uint32_t notifyingPart(double hz) {
        // Parts longer than the renderer's write-ahead under the sanitizers.
        return tone(hz, 0.6f, false, true);
    }
    static void deliver() {
        SND_fn_vDeliverObserverData(SND_fn_pGetResourceNotificationObservers(),
                                    SND_fn_pCollectObserverData(SND_fn_pGetResourceNotificationObservers()));
    }
};

TEST_F(ThemeThreads, PartsFollowAndNotifyOnTheMixerThreadWhileTheGameDrivesThem) {
    g_thmtDelivered = 0;
    g_thmtOtherThread = 0;
    g_thmtGame = std::this_thread::get_id();
    uint32_t first = 0, second = 0;
    {
        SND_ThreadSndLock lock;
        SND_fn_vSetResourceNotificationCallback(3, [](const _SND_tdstResourcePlayInfoOccurence*, int32_t n) {
            g_thmtDelivered += n;
            if (std::this_thread::get_id() != g_thmtGame) ++g_thmtOtherThread;
        });
        const uint32_t a = notifyingPart(300), b = notifyingPart(400), c = notifyingPart(500);
        w::ThemeRecord t;
        t.id = newId();
        t.loopCount = 0;
        t.parts = {{idOf(a)}, {idOf(b)}};
        first = load(w::themeBody(t));
        t.id = newId();
        t.parts = {{idOf(c)}};
        second = load(w::themeBody(t));
    }
    _SoundParam p = voicekit::params2D();
    p.lTypeId = 3;
    p.ulThemeStart = SND_k_ulNoThemeStart;
    SND_tdhResourceVoice h1 = SND_k_hNoResourceVoice, h2 = SND_k_hNoResourceVoice;
    {
        SND_ThreadSndLock lock;
        h1 = SND_fn_lPlayResourceSnd(first, 9, &p, 0, 0, nullptr, nullptr);
    }
    ASSERT_NE(h1, SND_k_hNoResourceVoice);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    int frames = 0;
    while (std::chrono::steady_clock::now() < until) {
        {
            SND_ThreadSndLock lock;
            if (h1 != SND_k_hNoResourceVoice && !SND_fn_bUpdateResourceVoice(h1, &p, nullptr, nullptr))
                h1 = SND_k_hNoResourceVoice;
            if (h2 != SND_k_hNoResourceVoice && !SND_fn_bPollResourceVoice(h2, &kNoTarget)) h2 = SND_k_hNoResourceVoice;
            if (frames == 120) h2 = SND_fn_lPlayResourceSnd(second, 9, &p, 0, 0, nullptr, nullptr);
            SND_fn_fGetResourceVoicePosition(h1);
            SND_fn_vStepThemeStreamPlayers();
        }
        deliver();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        SND_ThreadSndLock lock;
        SND_fn_vStopResourceVoice(h1);
        SND_fn_vStopResourceVoice(h2);
        EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
        SND_fn_vSetResourceNotificationCallback(3, nullptr);
    }
    // The first part at the start, then one for each part the mixer thread
    // started: at least the second part and the switch to the other theme.
    EXPECT_GE(g_thmtDelivered.load(), 3);
    EXPECT_EQ(g_thmtOtherThread.load(), 0) << "callbacks run on the game thread that delivers";
}

// The mixer thread changes parts (choosing, notifying, fading tracks) and
// mixes in-memory sounds, reading the object table and taking and dropping
// references, while the game thread loads resources, which grows the table
// under the sound mutex alone.
TEST_F(ThemeThreads, PartsChangeWhileTheGameLoadsResources) {
    g_thmtDelivered = 0;
    uint32_t theme = 0;
    {
        SND_ThreadSndLock lock;
        SND_fn_vSetResourceNotificationCallback(3, [](const _SND_tdstResourcePlayInfoOccurence*, int32_t n) {
            g_thmtDelivered += n;
        });
        const uint32_t a = notifyingPart(300), b = notifyingPart(400);
        w::ThemeRecord t;
        t.id = newId();
        t.loopCount = 0;
        t.notification = true;
        t.parts = {{idOf(a)}, {idOf(b)}};
        theme = load(w::themeBody(t));
    }
    _SoundParam p = voicekit::params2D();
    p.lTypeId = 3;
    p.ulThemeStart = SND_k_ulNoThemeStart;
    SND_tdhResourceVoice h = SND_k_hNoResourceVoice;
    {
        SND_ThreadSndLock lock;
        h = SND_fn_lPlayResourceSnd(theme, 11, &p, 0, 0, nullptr, nullptr);
    }
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    // Only loads here: no call that takes the tool lock, which would order
    // the two threads and hide an unguarded read.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
    uint32_t loads = 0;
    while (std::chrono::steady_clock::now() < until) {
        {
            SND_ThreadSndLock lock;
            for (int i = 0; i < 4; ++i) loads += silence(0.01f) != 0 ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        SND_ThreadSndLock lock;
        EXPECT_TRUE(SND_fn_bUpdateResourceVoice(h, &p, nullptr, nullptr)) << "an endless theme plays on";
        SND_fn_vStopResourceVoice(h);
        EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
    }
    deliver();
    {
        SND_ThreadSndLock lock;
        SND_fn_vSetResourceNotificationCallback(3, nullptr);
    }
    EXPECT_GT(loads, 1000u);
    // The theme's own and its first part's at the start, then one for each
    // part the mixer thread started.
    EXPECT_GE(g_thmtDelivered.load(), 4);
}

}  // namespace
