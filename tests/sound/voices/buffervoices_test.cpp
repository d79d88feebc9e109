// Buffer voices end to end: the game's buffers queued on a voice, mixed into
// the master mix, handed back one by one, and the voice playing on after its
// queue ran dry.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/voices/detail/SNDbuffervoices.h"
#include "tests/sound/voices/VoiceKindsKit.h"

namespace {

struct BufvDone {
    uintptr_t user;
    int32_t id;
    uintptr_t value;
};
std::vector<BufvDone> g_bufvDone;
void bufvRecord(uintptr_t user, int32_t id, uintptr_t value) { g_bufvDone.push_back({user, id, value}); }

class BufferVoices : public vkkit::VoiceWorld {
protected:
    void SetUp() override {
        g_bufvDone.clear();
        VoiceWorld::SetUp();
    }
    int32_t create(const SND_tdstAudioFormat& format, uint32_t* size = nullptr) {
        const SND_tdstBufferVoiceDesc desc = {SND_k_ulBufferQueue, nullptr, &bufvRecord, 0xA5};
        _SoundParam param = {};
        param.rPitch = SND_k_rOne;
        param.ucPan = 64;
        param.ucFlags = SND_k_ucParam2D;
        return manager->CreateBufferVoice(format, &desc, &param, SND_EffectChainDesc(), size);
    }
    int32_t queue(int32_t voice, const std::vector<int16_t>& data, uintptr_t value, bool end = false) {
        const SND_tdstGameBuffer buffer = {static_cast<uint32_t>(data.size() * 2), data.data()};
        return manager->QueueBufferVoiceData(voice, &buffer, value, end ? 1 : 0);
    }
    std::vector<int32_t> doneIds() const {
        std::vector<int32_t> ids;
        for (const BufvDone& d : g_bufvDone) ids.push_back(d.id);
        return ids;
    }
};

TEST_F(BufferVoices, RecommendedSizeFollowsTheFormatAndAnUnknownKindIsRefused) {
    struct Case {
        SND_tdstAudioFormat format;
        int32_t created;  // 1 made, 0 refused
        uint32_t size;
    } cases[] = {
        // 0x6666 / 65536 seconds of 16-bit samples, at half.
        {{1, 1, 22050}, 1, 8819},
        {{1, 2, 44100}, 1, 35279},
        // Four bits a sample.
        {{2, 1, 22050}, 1, 4409},
        {{3, 2, 44100}, 1, 6144},
        {{4, 1, 22050}, 0, 777},
        {{0, 1, 22050}, 0, 777},
    };
    for (const Case& c : cases) {
        uint32_t size = 777;
        const int32_t id = create(c.format, &size);
        EXPECT_EQ(id >= 0, c.created == 1) << c.format.ulKind;
        EXPECT_EQ(size, c.size) << c.format.ulKind << " " << c.format.ulChannels;
        if (id >= 0) manager->DestroyBufferVoice(id);
    }
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 0u);
}

TEST_F(BufferVoices, IdsAreNeverGivenTwiceAndADestroyedIdAnswersMinusOne) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(create({1, 1, 22050}));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3}));
    manager->DestroyBufferVoice(3);
    EXPECT_EQ(create({1, 1, 22050}), 4);
    // A refused creation still uses up its id.
    EXPECT_EQ(create({4, 1, 22050}), -1);
    EXPECT_EQ(create({1, 1, 22050}), 6);

    const std::vector<int16_t> data(1000, 100);
    for (int32_t gone : {3, 5, -1, 99}) {
        EXPECT_EQ(queue(gone, data, 1), -1) << gone;
        EXPECT_EQ(manager->QueueBufferVoiceEnd(gone), -1);
        EXPECT_EQ(manager->FlushBufferVoice(gone), -1);
        EXPECT_EQ(manager->GetBufferVoicePosition(gone), -1.0f);
        manager->PauseBufferVoice(gone);
        manager->DestroyBufferVoice(gone);
    }
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 5u);
    for (int32_t id : {0, 1, 2, 4, 6}) manager->DestroyBufferVoice(id);
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 0u);
    EXPECT_EQ(manager->m_pFirstBufferVoice, nullptr);
}

TEST_F(BufferVoices, BuffersAreHeardAndHandedBackOnceEachInOrder) {
    const int32_t voice = create({1, 1, 44100});
    ASSERT_GE(voice, 0);
    const std::vector<int16_t> data = vkkit::tone(1000.0, 12000.0, 44100, 8820);
    EXPECT_EQ(queue(voice, data, 10), 0);
    EXPECT_EQ(queue(voice, data, 11), 1);
    // The last buffer with an end marker behind it: a read is served whole,
    // so without one the last frames would wait for more data.
    EXPECT_EQ(queue(voice, data, 12, true), 2);
    const std::vector<int16_t> mix = pull(26460 + 8820);
    EXPECT_NEAR(vkkit::crossingsHz(mix, 2205, 13230), 1000.0, 15.0);
    // A mono voice at the centre keeps its level on both sides.
    EXPECT_NEAR(vkkit::peakOf(mix, 2205, 13230), 12000, 12000 * 0.05);
    ASSERT_EQ(doneIds(), (std::vector<int32_t>{0, 1, 2, SND_k_lBufferEndHeard}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_bufvDone[i].user, static_cast<uintptr_t>(voice));
        EXPECT_EQ(g_bufvDone[i].value, 10u + i);
    }
    // Its queue dry, the voice is silent but lives on.
    const std::vector<int16_t> after = pull(4410);
    EXPECT_LT(vkkit::peakOf(after, 2205, 2205), 50);
    EXPECT_EQ(g_bufvDone.size(), 4u);
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 1u);
    manager->DestroyBufferVoice(voice);
}

TEST_F(BufferVoices, AfterTheQueuedDataEndedNewBuffersPlayOnTheSameVoice) {
    const int32_t voice = create({1, 1, 44100});
    ASSERT_GE(voice, 0);
    const std::vector<int16_t> first = vkkit::tone(500.0, 10000.0, 44100, 4410);
    EXPECT_EQ(queue(voice, first, 1), 0);
    EXPECT_EQ(queue(voice, first, 2, true), 1);
    pull(44100);
    // Both buffers back, then the end of the queued data once it was heard.
    EXPECT_EQ(doneIds(), (std::vector<int32_t>{0, 1, SND_k_lBufferEndHeard}));
    EXPECT_EQ(g_bufvDone.back().user, 0xA5u);

    const std::vector<int16_t> second = vkkit::tone(2000.0, 10000.0, 44100, 22050);
    EXPECT_EQ(queue(voice, second, 3), 3);
    EXPECT_EQ(queue(voice, second, 4), 4);
    const std::vector<int16_t> mix = pull(22050);
    EXPECT_NEAR(vkkit::crossingsHz(mix, 4410, 13230), 2000.0, 30.0);
    EXPECT_GT(vkkit::peakOf(mix, 4410, 13230), 5000);
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 1u);
    EXPECT_GE(manager->GetBufferVoicePosition(voice), 0.0f);
    manager->DestroyBufferVoice(voice);
}

TEST_F(BufferVoices, FlushHandsBackWhatIsQueuedAndPauseSilences) {
    const int32_t voice = create({1, 1, 44100});
    ASSERT_GE(voice, 0);
    const std::vector<int16_t> data = vkkit::tone(1000.0, 10000.0, 44100, 44100);
    queue(voice, data, 7);
    queue(voice, data, 8);
    manager->PauseBufferVoice(voice);
    EXPECT_LT(vkkit::peakOf(pull(4410), 0, 4410), 50);
    manager->ResumeBufferVoice(voice);
    EXPECT_GT(vkkit::peakOf(pull(4410), 2205, 2205), 5000);
    EXPECT_TRUE(g_bufvDone.empty());
    EXPECT_EQ(manager->FlushBufferVoice(voice), 0);
    EXPECT_EQ(doneIds(), (std::vector<int32_t>{0, 1}));
    manager->DestroyBufferVoice(voice);
}

TEST_F(BufferVoices, StoppingTheManagerDestroysTheVoicesLeftBehind) {
    const uint32_t live = fresh.manager->GetLiveCount();
    const int32_t a = create({1, 1, 44100});
    const int32_t b = create({2, 2, 22050});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::vector<int16_t> data = vkkit::tone(1000.0, 10000.0, 44100, 4410);  // the game's, queued
    queue(a, data, 1);
    pull(441);
    EXPECT_EQ(fresh.manager->GetLiveCount(), live + 2);
    {
        // As the engine's shutdown does: a thread that holds the tool lock
        // without the sound lock leaves the paths' entries to be freed later.
        SND_ThreadSndLock oLock;
        manager->DesInit();
    }
    EXPECT_EQ(manager->m_pFirstBufferVoice, nullptr);
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 0u);
    // Their paths went with them (each path's own record leaves the object table).
    EXPECT_EQ(fresh.manager->GetLiveCount(), live);
    // Started again, the manager begins with no buffer voice.
    ASSERT_EQ(manager->Init(vkkit::kStereo44, window), 0);
    EXPECT_EQ(manager->GetBufferVoicePosition(a), -1.0f);
    EXPECT_EQ(manager->m_ulBufferVoiceCount, 0u);
}

TEST_F(BufferVoices, ABufferPathHasNoGainsAndNeverFinishes) {
    BufferPath* path = nullptr;
    const SND_tdstBufferVoiceDesc desc = {SND_k_ulBufferQueue, nullptr, &bufvRecord, 0};
    const uint32_t live = fresh.manager->GetLiveCount();
    ASSERT_EQ(BufferPath::Create(&path, SND_k_ulCodecPcm, {1, 1, 22050}, vkkit::kStereo44, desc, 9), 0);
    // Its own record is in the object table while the path lives.
    EXPECT_EQ(path->GetOwnResourceHandle().GetObjectPtr(), &path->GetOwnResource());
    EXPECT_EQ(fresh.manager->GetLiveCount(), live + 1);
    _SoundParam param = {};
    param.rPitch = SND_k_rOne;
    param.ucPan = 0;
    path->SetSoundParams(param, 0);
    SndReal left = 1, right = 1;
    path->GetOutputGains(&left, &right, 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_FALSE(path->IsFinished());
    EXPECT_EQ(path->GetOutputTool(0), path->GetOutputTool(0));
    // Its own record: a loaded sample of the input's rate, channels and decoder.
    EXPECT_EQ(SND_fn_ulBlockWord(&path->GetOwnResource(), SND_k_ulResourceKind), 1u);
    EXPECT_EQ(SND_fn_ulBlockWord(&path->GetOwnResource(), SND_k_ulResourceK1SampleRate), 22050u);
    EXPECT_EQ(SND_fn_ulBlockWord(&path->GetOwnResource(), SND_k_ulResourceK1Codec), SND_k_ulCodecPcm);
    CPath* base = path;
    SND_fn_vDeletePath(&base);
    EXPECT_EQ(fresh.manager->GetLiveCount(), live);
    // No decoder for kind 0.
    path = nullptr;
    EXPECT_EQ(BufferPath::Create(&path, 0, {1, 1, 22050}, vkkit::kStereo44, desc, 9), -1);
    EXPECT_EQ(path, nullptr);
}

}  // namespace
