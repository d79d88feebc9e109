// Buffer voices on the renderer's real mixer thread: the game queues,
// flushes and destroys while the mixer pulls and hands buffers back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/voices/detail/SNDbuffervoices.h"
#include "tests/sound/voices/VoiceKindsKit.h"

namespace {

// One callback as it arrived: the voice's id, the buffer's id or the negative end mark, and the
// thread that made the call.
struct BufthDone {
    uintptr_t voice;
    int32_t id;
    std::thread::id thread;
};
// Guards the list below, which the mixer thread appends to while the test thread reads it.
std::mutex g_bufthMutex;
std::vector<BufthDone> g_bufthDone;
void bufthRecord(uintptr_t user, int32_t id, uintptr_t) {
    std::lock_guard<std::mutex> lock(g_bufthMutex);
    g_bufthDone.push_back({user, id, std::this_thread::get_id()});
}

class BufferVoiceThreads : public vkkit::VoiceWorld {
protected:
    // Set in the constructor because gtest builds the fixture before it calls SetUp, where the
    // base world starts.
    BufferVoiceThreads() { mixerThread = true; }
    void SetUp() override {
        {
            // The list is global and outlives a test, so it is emptied before the new world can
            // call back into it.
            std::lock_guard<std::mutex> lock(g_bufthMutex);
            g_bufthDone.clear();
        }
        // The tests wait with real sleeps, so the fake clock is off before the world is built.
        kernel_testing::UseFakeClock(false);
        VoiceWorld::SetUp();
    }
    int32_t create() {
        const SND_tdstBufferVoiceDesc desc = {SND_k_ulBufferQueue, nullptr, &bufthRecord, 0xEE};
        SND_ThreadSndLock lock;
        return manager->CreateBufferVoice({1, 1, 44100}, &desc, nullptr, SND_EffectChainDesc(), nullptr);
    }
    // The size is in bytes, two for a sample. The buffer carries only a pointer, and both tests
    // keep the vector alive until their voices are destroyed. Returns the buffer's id, negative on
    // failure.
    int32_t queue(int32_t voice, const std::vector<int16_t>& data, bool end = false) {
        const SND_tdstGameBuffer buffer = {static_cast<uint32_t>(data.size() * 2), data.data()};
        SND_ThreadSndLock lock;
        return manager->QueueBufferVoiceData(voice, &buffer, 0, end ? 1 : 0);
    }
    // Returns a copy taken under the lock, so callers can walk it while the mixer keeps appending.
    static std::vector<BufthDone> done() {
        std::lock_guard<std::mutex> lock(g_bufthMutex);
        return g_bufthDone;
    }
};

TEST_F(BufferVoiceThreads, TheMixerThreadHandsBuffersBackOnceEachInOrder) {
    const std::vector<int16_t> data = vkkit::tone(440.0, 8000.0, 44100, 1764);
    const int32_t voice = create();
    ASSERT_GE(voice, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(queue(voice, data, i == 7), i);
    bool ended = false;
    // Gives up after 400 waits of 5 ms, about two seconds, so a voice that never ends fails the
    // assert below and cannot hang the test.
    for (int i = 0; i < 400 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const BufthDone& d : done()) ended = ended || d.id == SND_k_lBufferEndHeard;
    }
    ASSERT_TRUE(ended);
    const std::vector<BufthDone> calls = done();
    // Eight buffers plus the end mark.
    ASSERT_EQ(calls.size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(calls[i].id, static_cast<int32_t>(i));
        EXPECT_EQ(calls[i].voice, static_cast<uintptr_t>(voice));
    }
    for (const BufthDone& d : calls) EXPECT_EQ(d.thread, calls[0].thread);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    SND_ThreadSndLock lock;
    manager->DestroyBufferVoice(voice);
}

TEST_F(BufferVoiceThreads, GameThreadsQueueAndDestroyWhileTheMixerPulls) {
    const std::vector<int16_t> data = vkkit::tone(880.0, 6000.0, 44100, 441);
    std::atomic<int> queued{0};
    std::mutex idsMutex;
    std::vector<int32_t> ids;
    auto game = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            const int32_t voice = create();
            // A refused voice adds no id and no buffers, so the totals below cover real voices
            // only.
            if (voice < 0) continue;
            {
                std::lock_guard<std::mutex> lock(idsMutex);
                ids.push_back(voice);
            }
            for (int i = 0; i < 6; ++i) {
                // Only accepted buffers are counted, as only those are owed a callback.
                if (queue(voice, data, i == 5) >= 0) ++queued;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Odd rounds flush first, so six of each thread's twelve voices are destroyed after a
            // flush and six without one.
            if (round % 2) {
                SND_ThreadSndLock lock;
                manager->FlushBufferVoice(voice);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            SND_ThreadSndLock lock;
            manager->DestroyBufferVoice(voice);
        }
    };
    std::thread a(game, 12), b(game, 12);
    a.join();
    b.join();
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 0u);
    // Every id given once.
    std::map<int32_t, int> seen;
    for (int32_t id : ids) ++seen[id];
    EXPECT_EQ(seen.size(), ids.size());
    // Every real buffer handed back exactly once, played, flushed or dropped with its voice.
    std::map<std::pair<uintptr_t, int32_t>, int> handed;
    // End marks have negative ids and are left out, since they answer no queued buffer.
    for (const BufthDone& d : done())
        if (d.id >= 0) ++handed[{d.voice, d.id}];
    size_t total = 0;
    for (const auto& [key, count] : handed) {
        EXPECT_EQ(count, 1) << key.first << "/" << key.second;
        total += count;
    }
    EXPECT_EQ(total, static_cast<size_t>(queued.load()));
}

}  // namespace
