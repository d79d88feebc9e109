#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <thread>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "engine/foundation/debug/DBG.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwstream.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

using rendererkit::RendererTest;

std::atomic<int> g_threadCallbacks{0};
void threadCallback(void*) { g_threadCallbacks.fetch_add(1); }

uint32_t threadWritePosition(ZEZidar3E* renderer) {
    EnterCriticalSectionTool_();
    const uint32_t write = renderer->GetMixState().ulWrite;
    QuitCriticalSectionTool();
    return write;
}

TEST_F(RendererTest, TheMixerThreadTicksAndStopsWithinAPeriod) {
    ASSERT_TRUE(Create(true));
    ASSERT_NE(renderer->GetMixerThread(), nullptr);

    // Posted under the tool lock, as the voice manager does; run by the thread.
    g_threadCallbacks = 0;
    EnterCriticalSectionTool_();
    SND_fn_bPostMixerCallback(threadCallback, nullptr, 1);
    QuitCriticalSectionTool();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((threadWritePosition(renderer) == 0 || g_threadCallbacks.load() == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(threadWritePosition(renderer), 0u);
    EXPECT_EQ(g_threadCallbacks.load(), 1);

    // Stopped by a caller that holds the tool lock, as the voice manager
    // stops it: the tick waiting for the lock wakes on the stop event.
    EnterCriticalSectionTool_();
    const auto start = std::chrono::steady_clock::now();
    SND_fn_vStopDSRenderer(&renderer);
    const auto took = std::chrono::steady_clock::now() - start;
    QuitCriticalSectionTool();
    EXPECT_EQ(renderer, nullptr);
    // One 10 ms period; the bound leaves room for a loaded machine under
    // ThreadSanitizer (78 ms seen), while a tick that waited for the lock the
    // caller holds would never return.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
}

TEST_F(RendererTest, StoppingWithoutTheToolLockWhileTicking) {
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(Create(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 3 * round));
        SND_fn_vStopDSRenderer(&renderer);
        // Nobody is left holding the tool lock: it can be taken at once.
        EnterCriticalSectionTool_();
        QuitCriticalSectionTool();
    }
}

// A stereo source of a constant value that never ends.
class ThreadTestSource : public CTool {
public:
    ThreadTestSource() { m_stFormat = rendererkit::kStereo44; }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* request, uint32_t* produced, CTool*) override {
        int16_t* out = static_cast<int16_t*>(request->pvBuffer);
        for (uint32_t i = 0; i < request->ulCount * 2; ++i) out[i] = 1000;
        *produced = request->ulCount;
        return C_OK;
    }
};

// A stereo burst after a lead-in of silence: `frames` frames at 1000 whose
// last `tail` frames are at 2000, then silence.
class BurstSource : public ThreadTestSource {
public:
    BurstSource(uint32_t leadIn, uint32_t frames, uint32_t tail)
        : m_ulStart(leadIn), m_ulTail(leadIn + frames - tail), m_ulEnd(leadIn + frames) {}
    int32_t Process(SND_tdstToolRequest* request, uint32_t* produced, CTool*) override {
        int16_t* out = static_cast<int16_t*>(request->pvBuffer);
        for (uint32_t i = 0; i < request->ulCount; ++i, ++m_ulDone) {
            const uint32_t at = m_ulDone.load();
            out[2 * i] = out[2 * i + 1] = at < m_ulStart || at >= m_ulEnd ? 0 : at < m_ulTail ? 1000 : 2000;
        }
        *produced = request->ulCount;
        return C_OK;
    }
    bool Finished() const { return m_ulDone.load() >= m_ulEnd; }

private:
    uint32_t m_ulStart, m_ulTail, m_ulEnd;
    std::atomic<uint32_t> m_ulDone{0};
};

// What the mixer wrote ahead of the play cursor is heard before the device
// stops: a burst that ends just before the stop reaches the mix-down with
// its tail whole, and the stop waits no longer than the write-ahead and a
// tick. (The lead-in keeps the burst clear of the first tick, which starts
// at the device's write cursor brought down to a block.)
TEST_F(RendererTest, StoppingPlaysOutWhatWasWrittenAhead) {
    ASSERT_TRUE(Create(true));
    IDirectSound8* device = Device();
    device->AddRef();  // read after the renderer let it go
    constexpr uint32_t kTailFrames = 512;  // the last two blocks, about 12 ms
    BurstSource burst(4096, 4096, kTailFrames);
    EnterCriticalSectionTool_();
    ASSERT_EQ(renderer->AddInput(&burst), 0);
    QuitCriticalSectionTool();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EnterCriticalSectionTool_();
        finished = burst.Finished();
        if (finished) {
            // Stopped as the voice manager stops it: input gone, tool lock held.
            renderer->RemoveInput(0);
            const auto start = std::chrono::steady_clock::now();
            SND_fn_vStopDSRenderer(&renderer);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 600);
        }
        QuitCriticalSectionTool();
    }
    ASSERT_TRUE(finished);

    const dsound_testing::MixDown mix = dsound_testing::ReadMix(device);
    device->Release();
    size_t body = 0, tail = 0, other = 0;
    for (int16_t sample : mix.samples) {
        body += sample == 1000;
        tail += sample == 2000;
        other += sample != 0 && sample != 1000 && sample != 2000;
    }
    EXPECT_GT(body, 0u);
    EXPECT_EQ(tail, 2u * kTailFrames);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(mix.droppedFrames, 0u);
}

// The renderer with its mixer thread and a looping sample of 22050 Hz mono:
// 4000 bytes of attack (90 ms), then 8000 of loop, played only on hardware
// buffers, with its sound data and 2D parameters.
class MixerThreadSample : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        SND_st_CoreServices entries{};
        entries.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
        services = std::make_unique<servicekit::Scoped<SND_st_CoreServices>>(SND_g_stCoreServices, SND_k_stDefaultCoreServices, entries);
        ASSERT_TRUE(Create(true));
        for (auto [offset, value] : {std::pair<uint32_t, uint32_t>{4, 1}, {52, 1}, {68, 1}, {72, 22050}, {76, 44100},
                                     {84, 4000}, {92, 8000}, {112, 7}, {124, 0xFFFFFFFFu}})
            SND_fn_vSetBlockWord(&disk, offset, value);
        uint32_t type = 0;
        data = VeskObjectFactory::MallocAtomic(12000, SND_E_ADOT_MEMORY_SNDDATA, &type);
        std::memset(data, 0, 12000);
        params.rPitch = 0x10000;
        params.ucPan = 64;
        params.ucFlags = SND_k_ucParam2D;
    }
    void TearDown() override {
        SND_fn_vStopDSRenderer(&renderer);
        VeskObjectFactory::FreeAtomic(data, nullptr);
        services.reset();
        RendererTest::TearDown();
    }

    std::unique_ptr<servicekit::Scoped<SND_st_CoreServices>> services;
    _tdstBlockResourceDisk disk{};
    void* data = nullptr;
    _SoundParam params{};
};

TEST_F(MixerThreadSample, TheMixerThreadFeedsStreamsAndSwitchesVoicesToTheirLoops) {
    _tdstBlockResourceMem block{};
    SND_fn_vSetBlockWord(&block, SND_k_ulResourceData, 1);
    ThreadTestSource source;

    EnterCriticalSectionTool_();
    renderer->LoadHardwareData(&disk, &block, data, 0);
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(&block, &params, 1);
    const uintptr_t stream = renderer->CreateHardwareStream(&source, &block, 1, 0, &params, 0);
    const int32_t fedFirst = renderer->UpdateFrame();
    CHWStreamToolPC* fed = renderer->FindHardwareStream(stream);
    QuitCriticalSectionTool();
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(fedFirst, 1);

    // The thread feeds the stream past its first lap and moves the voice on
    // to its loop; the game's thread sets parameters meanwhile.
    bool onLoop = false, wrapped = false;
    uint32_t lastOffset = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(onLoop && wrapped) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EnterCriticalSectionTool_();
        SND_tdstHWVoiceInfo info{};
        onLoop = SND_fn_bGetHWVoiceInfo(voice, &info) && info.bOnLoop;
        const uint32_t offset = fed->GetWriteOffset();
        wrapped = wrapped || offset < lastOffset;
        lastOffset = offset;
        renderer->SetHardwareStreamParams(stream, &params, 0);
        SND_fn_lUpdateHWVoice(voice, &params);
        QuitCriticalSectionTool();
    }
    EXPECT_TRUE(onLoop);
    EXPECT_TRUE(wrapped);

    EnterCriticalSectionTool_();
    EXPECT_EQ(renderer->DestroyHardwareStream(stream), 1);
    SND_fn_vKillHWVoice(voice);
    SND_fn_vStopDSRenderer(&renderer);
    QuitCriticalSectionTool();
}

// The resource layer unloads a sample without the tool lock while the mixer
// thread walks the hardware voices under it: the unload takes the lock for
// itself, so no tick sees a voice being freed (ThreadSanitizer checks this
// in the threaded pass).
TEST_F(MixerThreadSample, UnloadingASampleWithLiveHardwareVoicesWhileTheMixerTicks) {
    for (int round = 0; round < 200; ++round) {
        _tdstBlockResourceMem block{};
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceData, 1);
        int32_t voices[4];
        EnterCriticalSectionTool_();
        renderer->LoadHardwareData(&disk, &block, data, 0);
        for (int32_t& voice : voices) voice = SND_fn_lCreateHWVoiceOnBlock(&block, &params, 1);
        renderer->UpdateFrame();
        const uint32_t playing = SND_fn_ulGetHWVoiceCount();
        QuitCriticalSectionTool();
        ASSERT_EQ(playing, 4u) << round;
        // Let a tick or two walk the voices, more often in some rounds.
        if (round % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 + 1));
        renderer->UnloadHardwareData(&block, false);
        EnterCriticalSectionTool_();
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u) << round;
        for (int32_t voice : voices) EXPECT_EQ(SND_fn_lPollHWVoice(voice), 0) << round;
        QuitCriticalSectionTool();
    }
}

// A tick whose stop event comes after its wait took the tool lock (here the
// wait takes a lock an ended thread left behind, and the dead-lock report it
// makes sets the event) must give the lock back before the thread ends.
TEST_F(RendererTest, ATickStoppedBetweenItsTwoChecksLeavesTheToolLockFree) {
    ASSERT_TRUE(Create(false));
    std::thread([] { EnterCriticalSectionTool_(); }).join();  // the lock is left abandoned
    struct StopOnDeadLock {
        HANDLE stop;
        DBG_tdpfn_Sink previous;
        void* previousUser;
        static void sink(DBG_en_Channel channel, const char* line, void* user) {
            auto* self = static_cast<StopOnDeadLock*>(user);
            if (std::strstr(line, "error 2 ")) SetEvent(self->stop);
            if (self->previous) self->previous(channel, line, self->previousUser);
        }
    } hook{renderer->GetStopEvent(), nullptr, nullptr};
    hook.previous = DBG_fn_pSetSink(&StopOnDeadLock::sink, &hook);
    hook.previousUser = &capture;
    std::thread([this] { renderer->MixerTick(); }).join();
    DBG_fn_pSetSink(hook.previous, hook.previousUser);
    ASSERT_EQ(TraceCount("error 2 "), 1u);
    std::thread([] {
        EnterCriticalSectionTool_();
        QuitCriticalSectionTool();
    }).join();
    EXPECT_EQ(TraceCount("error 2 "), 1u) << "the tick's thread ended holding the tool lock";
}

TEST(MixerToolLock, ASignalledStopEventLeavesTheToolLockFree) {
    // The tick's wait when the tool lock is free and the stop event set at
    // once: the tick leaves on the event, so the wait must not keep the lock.
    SND_Event stop;
    ASSERT_TRUE(stop.Create());
    stop.Set();
    std::thread tick([&] { SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(stop.GetHandle()); });
    tick.join();
    kit::DbgCapture capture;
    std::thread other([] {
        EnterCriticalSectionTool_();
        QuitCriticalSectionTool();
    });
    other.join();
    EXPECT_FALSE(capture.contains(DBG_k_Trace, "error 2"));
}

}  // namespace
