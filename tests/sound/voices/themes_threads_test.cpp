// Theme voices on the renderer's real mixer thread: the parts switch and the
// notifications run there, at the end of its ticks, while the game starts
// and stops themes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/voices/detail/SNDthemepath.h"
#include "tests/sound/voices/VoiceKindsKit.h"

namespace {

std::atomic<int> g_thmthEndings{0}, g_thmthStarts{0}, g_thmthStale{0}, g_thmthGameThread{0};
std::thread::id g_thmthGame;
CVoiceManager* g_thmthManager = nullptr;
SND_tdhToolResource* g_thmthNext = nullptr;

bool thmthEnding(uintptr_t theme, bool take) {
    if (!take) return true;
    ++g_thmthEndings;
    if (std::this_thread::get_id() == g_thmthGame) ++g_thmthGameThread;
    auto* voice = reinterpret_cast<_SND_tdstVoice*>(theme);
    // A queued notification never outlives its voice.
    if (!g_thmthManager->IsVoice(voice)) {
        ++g_thmthStale;
        return true;
    }
    g_thmthManager->SetNextThemePart(voice, *g_thmthNext);
    return true;
}
void thmthStarted(uintptr_t theme) {
    ++g_thmthStarts;
    if (!g_thmthManager->IsVoice(reinterpret_cast<_SND_tdstVoice*>(theme))) ++g_thmthStale;
}

class ThemeThreads : public vkkit::VoiceWorld {
protected:
    ThemeThreads() { mixerThread = true; }
    void SetUp() override {
        g_thmthEndings = g_thmthStarts = g_thmthStale = g_thmthGameThread = 0;
        g_thmthGame = std::this_thread::get_id();
        kernel_testing::UseFakeClock(false);
        VoiceWorld::SetUp();
        g_thmthManager = manager;
    }
    void TearDown() override {
        SND_g_stCoreServices.m_pfnThemePartEnding = SND_k_stDefaultCoreServices.m_pfnThemePartEnding;
        SND_g_stCoreServices.m_pfnThemePartStarted = SND_k_stDefaultCoreServices.m_pfnThemePartStarted;
        g_thmthNext = nullptr;
        VoiceWorld::TearDown();
    }
};

TEST_F(ThemeThreads, PartsFollowOnTheMixerThreadWhileTheGameStartsAndStopsThemes) {
    // Parts longer than the renderer's latency, so that each part's start is
    // heard before the next one ends. The mixer thread's write-ahead grows
    // with the jitter of its ticks: on a loaded machine under the sanitizers
    // it passed 0.4 s, so the parts last a second.
    const SND_tdhToolResource first = sample(0x20000041u, std::vector<int16_t>(44100, 800), 44100);
    SND_tdhToolResource next = sample(0x20000042u, std::vector<int16_t>(44100, -800), 44100);
    const SND_tdhToolResource theme = load(0x20000540u, sndcorewrite::resourceHeader(0x20000540u, 5), {});
    g_thmthNext = &next;
    {
        SND_ThreadSndLock lock;
        SND_g_stCoreServices.m_pfnThemePartEnding = &thmthEnding;
        SND_g_stCoreServices.m_pfnThemePartStarted = &thmthStarted;
    }
    _SoundParam param = {};
    param.rPitch = SND_k_rOne;
    param.ucPan = 64;
    param.ucFlags = SND_k_ucParam2D;
    for (int round = 0; round < 6; ++round) {
        _SND_tdstVoice* voices[2] = {};
        {
            SND_ThreadSndLock lock;
            for (_SND_tdstVoice*& v : voices)
                v = manager->PlayThemeVoice(theme, first, next, param, 1, 0, nullptr, SND_EffectChainDesc());
        }
        ASSERT_NE(voices[0], nullptr);
        ASSERT_NE(voices[1], nullptr);
        // Some rounds stop while a notification may be queued, the others
        // once a next part has been heard starting.
        if (round % 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        } else {
            const int starts = g_thmthStarts.load();
            for (int i = 0; i < 1200 && g_thmthStarts.load() < starts + 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SND_ThreadSndLock lock;
        for (_SND_tdstVoice* v : voices) manager->StopVoice(v);
    }
    EXPECT_GT(g_thmthEndings.load(), 0);
    EXPECT_GE(g_thmthStarts.load(), 6);
    EXPECT_EQ(g_thmthStale.load(), 0);
    EXPECT_EQ(g_thmthGameThread.load(), 0);
    EXPECT_EQ(manager->GetVoiceCount(), 0u);
}

}  // namespace
