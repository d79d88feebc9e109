// The sound engine brought up and down as the game does it, on the
// DirectSound layer's device: start-up, the renderer's failure, shutdown
// releasing everything, a second shutdown and a new start, the volume lines
// across a shutdown and the output frequency of the options file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Resources.h"
#include "sound/events/detail/SND_Types.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/voices/SNDvoicemanager.h"
#include "sound/events/detail/SND_Events.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/ServiceKit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tests/sound/renderer/RendererTestKit.h"
#include "tests/sound/voices/VoicesTestKit.h"

namespace {

SND_st_CoreServices engtServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    return t;
}

class EngineTest : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
    }
    void TearDown() override {
        SND_fn_bDesInitSound();
        kernel_testing::UseFakeClock(false);
        RendererTest::TearDown();
    }

    // The game's start, with the renderer's ticks left to the test.
    bool start() {
        if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->SetMixerThread(false);
        m_softDirectory = m_root.string() + "/";
        const SND_tdstInitRecord stRecord = {nullptr, window, m_softDirectory.c_str()};
        return SND_fn_bInitSound(&stRecord);
    }
    static int32_t addType() {
        const SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
        return SND_fn_lAddSoundObjectType(&stCallbacks, nullptr);
    }

    servicekit::Scoped<SND_st_CoreServices> services{SND_g_stCoreServices, SND_k_stDefaultCoreServices, engtServices()};
    std::string m_softDirectory;
};

}  // namespace

TEST_F(EngineTest, StartStopAndStartAgain) {
    EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
    ASSERT_TRUE(start());
    EXPECT_TRUE(SND_fn_bIsSoundEngineUp());
    EXPECT_TRUE(SND_fn_bIsSoundRendererUp());
    EXPECT_EQ(dsound_testing::Devices().size(), 1u);
    // Type 0 is the engine's own: the game's types start at 1.
    EXPECT_EQ(addType(), 1);
    EXPECT_EQ(addType(), 2);

    EXPECT_EQ(SND_fn_bDesInitSound(), 0);  // no supervision library was loaded
    EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
    EXPECT_FALSE(SND_fn_bIsSoundRendererUp());
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
    EXPECT_EQ(SND_fn_bDesInitSound(), 0);  // a second shutdown does nothing

    ASSERT_TRUE(start());
    EXPECT_EQ(addType(), 1);
    EXPECT_EQ(SND_fn_bDesInitSound(), 0);
}

// Start-up still brings the engine up when the renderer cannot start; the
// shutdown then has no renderer to stop.
TEST_F(EngineTest, RendererThatFailsLeavesTheEngineUp) {
    dsound_testing::SetDeviceList({});
    EXPECT_FALSE(start());
    EXPECT_TRUE(SND_fn_bIsSoundEngineUp());
    EXPECT_FALSE(SND_fn_bIsSoundRendererUp());
    EXPECT_EQ(addType(), 1);
    EXPECT_EQ(SND_fn_bDesInitSound(), 0);
    EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
}

TEST_F(EngineTest, NothingIsSentWhileTheEngineIsDown) {
    SND_tdhEventRef hNone;
    EXPECT_EQ(SND_fn_lSendSoundRequest(1, 1, hNone, 0, 0.0f, 0, 0xFFF), -1);
    SND_tdstSoundRequest* pRequest = nullptr;
    EXPECT_FALSE(SND_fn_bGetRequest(&pRequest, 1));
}

// A line made before a shutdown is gone with it: the setter and the getter
// ignore it, and the next start's lines start again at 0 dB.
TEST_F(EngineTest, VolumeLinesDoNotOutliveTheEngine) {
    ASSERT_TRUE(start());
    SndReal* pOld = SND_fn_pAddVolumeLine();
    ASSERT_NE(pOld, nullptr);
    SND_fn_vSetSoundVolumeLine(pOld, -6.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(pOld), -6.0f);
    EXPECT_EQ(SND_fn_bDesInitSound(), 0);

    SND_fn_vSetSoundVolumeLine(pOld, -12.0f);  // freed: not written
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(pOld), 0.0f);
    ASSERT_TRUE(start());
    SndReal* pNew = SND_fn_pAddVolumeLine();
    ASSERT_NE(pNew, nullptr);
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(pNew), 0.0f);
}

TEST_F(EngineTest, OutputFrequencyFromTheOptionsFile) {
    struct Case {
        const char* szIni;
        uint32_t ulRate;
    };
    const Case aCases[] = {
        {"", 44100},
        {"[Renderer options]\nOutput frequency=22050\n", 22050},
        {"[Renderer options]\nOutput frequency=fast\n", 44100},
        {"[Renderer options]\nOutput frequency=-5\n", 44100},
        // Rates the device cannot play, or text after the number: the start
        // goes on at 44100 with a message, not into the driver-busy box.
        {"[Renderer options]\nOutput frequency=50\n", 44100},
        {"[Renderer options]\nOutput frequency=22050abc\n", 44100},
        {"[Renderer options]\nOutput frequency=4410000000000000000000\n", 44100},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szIni);
        Ini(c.szIni);
        capture.clear();
        EXPECT_TRUE(start());
        CVoiceManager* pManager = SND_fn_pGetVoiceManager();
        ASSERT_NE(pManager, nullptr);
        EXPECT_EQ(pManager->GetOutputFrequency(), c.ulRate);
        const bool bRefused = c.ulRate == 44100 && std::string(c.szIni).find('=') != std::string::npos;
        EXPECT_EQ(ErrorsContain("Invalid output frequency"), bRefused);
        EXPECT_EQ(SND_fn_bDesInitSound(), 0);
    }
}

// The core's renderer start (its service entry) is the voice manager's own:
// it makes the one renderer and device of the process, at the options' rate;
// a second start makes no second one.
TEST_F(EngineTest, TheCoresRendererStartIsTheVoiceManagers) {
    Ini("[Renderer options]\nOutput frequency=22050\n");
    ASSERT_TRUE(SND_fn_bStartRenderer(window));
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(pManager->GetOutputFrequency(), 22050u);
    EXPECT_EQ(SND_fn_pGetCurrentRenderer(), pManager->GetRenderer());
    EXPECT_EQ(dsound_testing::Devices().size(), 1u);
    EXPECT_FALSE(SND_fn_bStartRenderer(window));
    EXPECT_EQ(dsound_testing::Devices().size(), 1u);
    EXPECT_EQ(SND_fn_pGetCurrentRenderer(), pManager->GetRenderer());
    pManager->DesInit();
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
}

namespace {

_SND_tdstVectorFloat g_stEngtObjectPosition = {0, 0, 0};
void engtPosition(SND_tdhSoundObject, _SND_tdstVectorFloat* pOut) { *pOut = g_stEngtObjectPosition; }

// The whole engine with a project, a one-shot tone sample and a play event
// on it, heard through the renderer's mix-down.
class EngineEndToEnd : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(start());
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
        SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
        stCallbacks.pfn_vGetPosition = &engtPosition;
        ASSERT_EQ(SND_fn_lAddSoundObjectType(&stCallbacks, nullptr), 1);
        ASSERT_NE(SND_fn_pAddMicro(), SND_k_pNoMicro);
        g_stEngtObjectPosition = {0, 0, 0};
        dsound_testing::UnpinCursors(SND_fn_pGetVoiceManager()->GetDSRenderer()->GetSecondaryBuffer());
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
    }
    void TearDown() override {
        for (SNDObjectHandle& h : handles) h.Unload();
        handles.clear();
        project.reset();
        EngineTest::TearDown();
    }

    SNDObjectHandle load(uint32_t id, uint32_t type, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> rec = sndcorewrite::bao(type, body);
        handles.push_back(SND_ObjectManagerBase::GetInstance()->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return handles.back();
    }
    // A mono 16-bit sample at 44.1 kHz played in software: its atomic id.
    uint32_t toneResource(double seconds) {
        const std::vector<int16_t> pcm = voicekit::sine(440, 8000, 44100, uint32_t(44100 * seconds));
        const uint32_t dataId = sndcorewrite::kSoundData + next++;
        load(dataId, sndcorewrite::kSoundData, voicekit::bytesOf(pcm));
        sndcorewrite::SampleRecord r;
        r.id = sndcorewrite::kResource + next++;
        r.soundData = dataId;
        r.attackBytes = uint32_t(pcm.size() * 2);
        load(r.id, sndcorewrite::kResource, sndcorewrite::sampleBody(r));
        return r.id;
    }
    SND_tdhEventRef playEvent(uint32_t resource, bool b3D) {
        sndcorewrite::Block b = sndcorewrite::eventBlock(1);
        const uint32_t id = sndcorewrite::kEvent + next++;
        b.word(SND_k_ulEventEditorId, id);
        b.word(8, resource);
        b.word(16, 0x3F800000u);  // pitch factor 1.0
        // A 3D event rolls off from 1 m on, by distance alone; a 2D one has
        // no roll-off of its own (-2.0).
        const uint32_t a_ulRollOff[4] = {0x3F800000u, 0xBF800000u, 0xBF800000u, 0xBF800000u};
        for (uint32_t i = 0; i < 4; ++i) b.word(28 + 4 * i, b3D ? a_ulRollOff[i] : 0xC0000000u);
        b.word(SND_k_ulEventDoppler, 1);
        b.word(SND_k_ulEvent3D, b3D ? 1 : 0);
        b.word(SND_k_ulEventPositional, b3D ? 1 : 0);
        return SND_tdhEventRef(load(id, sndcorewrite::kEvent, sndcorewrite::eventBody(b)).GetIndex());
    }

    // Frames of 10 ms: the engine's update, then one renderer tick.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            SND_fn_vUpdateSoundObjects();
            kernel_testing::AdvanceClock(0.010);
            SND_fn_vSynchroTimer();
            SND_fn_pGetVoiceManager()->GetDSRenderer()->MixerTick();
        }
    }
    // One channel's tone over the last n frames of the mix-down.
    static voicekit::Tone last(uint32_t channel, size_t n = 11025) {
        const dsound_testing::MixDown m = dsound_testing::ReadMix(ZEZidar3E::GetDSObject());
        const size_t total = m.samples.size() / 2;
        return voicekit::measure(m.samples, 2, channel, total > n ? total - n : 0, n, 44100);
    }

    std::unique_ptr<soundcorekit::AtomicProject> project;
    std::vector<SNDObjectHandle> handles;
    uint32_t next = 1;
};

}  // namespace

TEST_F(EngineEndToEnd, APlayEventIsHeardAtItsLevel) {
    const SND_tdhEventRef hEvent = playEvent(toneResource(2.0), false);
    const int32_t lId = SND_fn_lSendSoundRequest(1, 1, hEvent, 0, 0.0f, 0, SND_k_ulNoThemeStart);
    ASSERT_NE(lId, -1);
    EXPECT_TRUE(SND_fn_bIsSoundRequestPlaying(lId));
    // Past the renderer's write-ahead, the tone fills the mix-down.
    frames(100);
    // A mono voice in the centre: each side carries the pan law's share.
    SndReal rLeft = 0, rRight = 0;
    SND_fn_vVolPanToVolLR(0, 64, &rLeft, &rRight);
    const double dExpected = 8000.0 * SND_fn_lDecibelToLinear8(rLeft) / 65536.0;
    for (uint32_t channel : {0u, 1u}) {
        const voicekit::Tone t = last(channel);
        EXPECT_NEAR(t.hz, 440.0, 8.0);
        EXPECT_NEAR(t.peak, dExpected, dExpected * 0.05);
    }
    // The sample ends by itself and its request with it.
    frames(200);
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(lId));
    EXPECT_EQ(last(0, 4410).peak, 0);
}

// A positional request falls with its distance to the microphone by its
// roll-off: 1/d from its saturation distance of 1 m; and it is heard from its
// side of the microphone (right along +x): louder on that side's channel.
TEST_F(EngineEndToEnd, APositionalRequestFallsWithDistance) {
    const SND_tdhEventRef hEvent = playEvent(toneResource(4.0), true);
    struct Step {
        float x;
        double level;  // of the full amplitude, on the near side
    };
    const Step aSteps[] = {{5, 1.0 / 5}, {20, 1.0 / 20}, {2, 1.0 / 2}, {-5, 1.0 / 5}};
    ASSERT_NE(SND_fn_lSendSoundRequest(1, 1, hEvent, 0, 0.0f, 0, SND_k_ulNoThemeStart), -1);
    for (const Step& c : aSteps) {
        SCOPED_TRACE(c.x);
        g_stEngtObjectPosition = {c.x, 0, 0};
        frames(60);
        const int iNear = last(c.x > 0 ? 1 : 0, 4410).peak;
        const int iFar = last(c.x > 0 ? 0 : 1, 4410).peak;
        EXPECT_NEAR(iNear, 8000 * c.level, 8000 * c.level * 0.08);
        EXPECT_LT(iFar, iNear / 2);
    }
}

TEST_F(EngineEndToEnd, AStopWithAReleaseFadeFallsAndEndsWithinIt) {
    const SND_tdhEventRef hEvent = playEvent(toneResource(5.0), false);
    const int32_t lId = SND_fn_lSendSoundRequest(1, 1, hEvent, 0, 0.0f, 0, SND_k_ulNoThemeStart);
    ASSERT_NE(lId, -1);
    frames(100);
    const int iFull = last(0, 4410).peak;
    ASSERT_GT(iFull, 1000);
    SND_fn_vStopRequestWithFade(lId, 0.5f, 0);
    frames(25);
    const int iHalfway = last(0, 441).peak;
    EXPECT_LT(iHalfway, iFull);
    EXPECT_GT(iHalfway, 0);
    frames(35);
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(lId));
    frames(20);
    EXPECT_EQ(last(0, 4410).peak, 0);
}

// Unloading a resource that a request plays stops that request first,
// through the core's upward call, and says so.
TEST_F(EngineEndToEnd, UnloadingWhatARequestPlaysStopsIt) {
    const uint32_t resource = toneResource(3.0);
    const SND_tdhEventRef hEvent = playEvent(resource, false);
    const int32_t lId = SND_fn_lSendSoundRequest(1, 1, hEvent, 0, 0.0f, 0, SND_k_ulNoThemeStart);
    ASSERT_NE(lId, -1);
    frames(10);
    ASSERT_TRUE(SND_fn_bIsSoundRequestPlaying(lId));
    for (auto it = handles.begin(); it != handles.end(); ++it)
        if (it->GetId() == resource) {
            it->Unload();
            handles.erase(it);
            break;
        }
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(lId));
    EXPECT_TRUE(ErrorsContain("needed to be stopped because atomic object"));
    frames(10);
}
