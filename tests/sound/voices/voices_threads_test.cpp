// Game threads creating, driving and destroying voices while the renderer's
// real mixer thread pulls their paths and runs the looping paths' switches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "tests/sound/voices/VoicesTestKit.h"

using namespace voicekit;

namespace {

class VoiceThreads : public VoicesTest {
protected:
    VoiceThreads() { startManager = false; }
    void SetUp() override {
        VoicesTest::SetUp();
        kernel_testing::UseFakeClock(false);
        vm->SetMixerThread(true);
        ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    }
};

struct SoundLock {
    SoundLock() { SND_fn_vEnterCriticalSectionThreadSnd_(); }
    ~SoundLock() { SND_fn_vQuitCriticalSectionThreadSnd(); }
};

TEST_F(VoiceThreads, GameThreadsDriveVoicesWhileTheMixerPulls) {
    // Short one-shots that end on the mixer thread, and loops short enough
    // that the mixer switches them several times per voice.
    SampleSpec shot;
    shot.pcm = sine(800, 6000, 44100, 2205);
    SampleSpec loop;
    loop.pcm = sine(600, 6000, 22050, 1102);
    loop.rate = 22050;
    loop.looping = true;
    loop.loopStart = 300;
    MultitrackSpec tracks;
    tracks.tracks = {{44100, 1, 0, 3, sine(300, 3000, 44100, 4410)}, {22050, 1, 0, 3, sine(500, 3000, 22050, 2205)}};
    // A sample the renderer takes in hardware: its path feeds a hardware
    // stream that each frame update fills.
    SampleSpec hardware;
    hardware.pcm = sine(400, 6000, 22050, 4410);
    hardware.rate = 22050;
    hardware.roomSend = true;
    const SND_tdhToolResource resources[4] = {sample(shot), sample(loop), multitrack(tracks), sample(hardware)};

    std::atomic<int> played{0}, ended{0};
    auto game = [&](int seed) {
        for (int round = 0; round < 40; ++round) {
            _SND_tdstVoice* voices[3] = {};
            {
                SoundLock lock;
                for (int k = 0; k < 3; ++k) {
                    voices[k] = vm->PlayVoice(resources[(k + seed + round) % 4],
                                              params2D(-6 * 65536, uint8_t(20 * k)), 0, 0, SND_EffectChainDesc());
                    if (voices[k]) ++played;
                }
            }
            for (int step = 0; step < 5; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                SoundLock lock;
                if (seed == 0) vm->FrameUpdate();
                for (_SND_tdstVoice*& v : voices) {
                    if (!v) continue;
                    if (step == 1) vm->PauseVoice(v);
                    if (step == 2) vm->ResumeVoice(v);
                    if (!vm->UpdateVoice(v, params2D(-3 * 65536, 64), SND_EffectChainDesc())) {
                        v = nullptr;
                        ++ended;
                        continue;
                    }
                    vm->GetVoicePosition(v);
                }
            }
            SoundLock lock;
            for (_SND_tdstVoice* v : voices)
                if (v) vm->StopVoice(v);
        }
    };
    std::thread a(game, 0), b(game, 1);
    game(2);
    a.join();
    b.join();
    EXPECT_EQ(played.load(), 3 * 40 * 3);
    // The mixer thread ran (its average cursor advance stays above 0 once
    // it has seen the cursor move); it writes its state under the tool lock.
    EnterCriticalSectionTool_();
    EXPECT_GT(vm->GetDSRenderer()->GetMixState().fAverage, 0.0f);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
    EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 0u);
    QuitCriticalSectionTool();
    vm->DesInit();
}

}  // namespace
