// The voice manager end to end: voices mixed in software through their paths
// into the master mixer, heard in the DirectSound layer's mix-down; where
// tracks play; its start and the answers before it.
#include <gtest/gtest.h>

#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/sound/dsp/DspTestTools.h"
#include "tests/sound/voices/VoicesTestKit.h"

using namespace voicekit;

namespace {

class VoiceManagerTest : public VoicesTest {};

// The last quarter second of the mix-down, one channel.
Tone lastQuarter(const dsound_testing::MixDown& m, uint32_t channel) {
    // The samples are interleaved left and right, so half their count is the frame count, and
    // 11025 frames are a quarter second at 44100 Hz. The start is an unsigned subtraction, so the
    // mix-down must hold at least 11025 frames; a caller must have ticked that long first.
    const size_t frames = m.samples.size() / 2;
    return measure(m.samples, 2, channel, frames - 11025, 11025, 44100);
}

TEST_F(VoiceManagerTest, ASoftwareSampleIsHeardAtItsFrequencyAndFollowsItsPan) {
    // Pan runs from 0 at the left through 64 to 127 at the right. The second case differs from the
    // first in its rate alone, so a wrong frequency there points at the resampling.
    struct Case {
        const char* what;
        uint32_t rate;
        uint8_t pan;
        SndReal volume;
        bool leftHeard, rightHeard;
    } cases[] = {
        {"centre, 44.1 kHz", 44100, 64, 0, true, true},
        {"centre, 22.05 kHz resampled to the output", 22050, 64, 0, true, true},
        {"hard left", 44100, 0, 0, true, false},
        {"hard right", 44100, 127, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one device. Clearing its recording first keeps the previous case's sound
        // out of the length check and the measurements below.
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        SampleSpec s;
        s.rate = c.rate;
        // Three seconds at the case's own rate, 132300 samples or 66150, so the tone is still
        // sounding in the quarter second that is measured.
        s.pcm = sine(1000, 8000, c.rate, c.rate * 3);
        _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(c.volume, c.pan), 0, 0, SND_EffectChainDesc());
        ASSERT_NE(v, nullptr);
        // A mono sample mixed in software adds one node to the master mixer. This also shows that
        // the previous case's voice left none behind.
        EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 1u);
        tick(100);
        const dsound_testing::MixDown m = mix();
        ASSERT_GT(m.samples.size(), 2u * 22050);
        const Tone left = lastQuarter(m, 0), right = lastQuarter(m, 1);
        // The frequency is checked just on the sides that should sound, because a silent channel
        // has no tone to measure.
        if (c.leftHeard) {
            EXPECT_NEAR(left.hz, 1000.0, 12.0);
        }
        if (c.rightHeard) {
            EXPECT_NEAR(right.hz, 1000.0, 12.0);
        }
        // Comparing the threshold's answer with the flag tests both directions at once: a heard
        // side must pass 1000 of the source's 8000, and a silent one must stay at or below it.
        EXPECT_EQ(left.peak > 1000, c.leftHeard) << left.peak;
        EXPECT_EQ(right.peak > 1000, c.rightHeard) << right.peak;
        vm->StopVoice(v);
        EXPECT_EQ(vm->GetVoiceCount(), 0u);
    }
}

TEST_F(VoiceManagerTest, LevelsFollowTheVolumeAndAStoppedVoiceIsSilent) {
    SampleSpec s;
    // Four seconds of tone, long enough that the silence checked at the end comes from the stop
    // and not from the sample running out.
    s.pcm = sine(500, 16000, 44100, 44100 * 4);
    const SND_tdhToolResource r = sample(s);
    _SND_tdstVoice* v = vm->PlayVoice(r, params2D(0), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    tick(60);
    const int full = lastQuarter(mix(), 0).peak;
    // A mono voice in the centre: each side carries the pan law's share.
    SndReal leftDb = 0, rightDb = 0;
    SND_fn_vVolPanToVolLR(0, 64, &leftDb, &rightDb);
    // Levels are decibels times 65536, and the linear gain is scaled so that 65536 is unity, hence
    // the division. The tolerance is 480, three percent of the source's peak of 16000.
    EXPECT_NEAR(full, 16000.0 * SND_fn_lDecibelToLinear8(leftDb) / 65536.0, 16000 * 0.03);
    EXPECT_NEAR(lastQuarter(mix(), 1).peak, full, full * 0.02);
    // -6.02 dB halves the amplitude.
    ASSERT_EQ(vm->UpdateVoice(v, params2D(-6 * 65536 - 1311), SND_EffectChainDesc()), 1);
    // The measurement looks back a quarter second, so the mix must run on past that before the
    // window holds the new level alone. The update's extra 1311 is 0.02 dB, as 1311 / 65536 is
    // about 0.02.
    tick(60);
    EXPECT_NEAR(lastQuarter(mix(), 0).peak, full / 2.0, full * 0.04);
    vm->StopVoice(v);
    // These ticks push what was mixed before the stop out of the measured window, so the peak can
    // be required to be exactly 0.
    tick(60);
    EXPECT_EQ(lastQuarter(mix(), 0).peak, 0);
}

TEST_F(VoiceManagerTest, AOneShotVoiceEndsAndItsPollAnswersZero) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 4410);  // 0.1 s
    _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(vm->PollVoice(v, nullptr), 1);
    tick(80);
    // There is no StopVoice in this test: the voice has ended by itself, and the checks below show
    // that the manager and the mixer have both let go of it. The pointer must not be used as a
    // playing voice after this.
    EXPECT_EQ(vm->PollVoice(v, nullptr), 0);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
    EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 0u);
}

TEST_F(VoiceManagerTest, PausedVoicesHoldTheirPosition) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 44100 * 2);
    _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    tick(30);
    vm->PauseVoice(v);
    const float at = vm->GetVoicePosition(v);
    tick(30);
    // The positions must be equal, not just near: a single block pulled from the voice while it is
    // paused would move its position.
    EXPECT_FLOAT_EQ(vm->GetVoicePosition(v), at);
    vm->ResumeVoice(v);
    tick(30);
    EXPECT_GT(vm->GetVoicePosition(v), at + 0.2f);
    vm->StopVoice(v);
}

TEST_F(VoiceManagerTest, SlowMotionSlowsTheWholeMix) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 44100 * 4);
    _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    // Half speed is set on the manager and the voice's own parameters stay as they are, so the
    // 1000 Hz tone must come out at 500 Hz through the mix as a whole.
    ASSERT_EQ(vm->SetSlowMotionFactor(SND_k_rOne / 2), 1);
    tick(80);
    EXPECT_NEAR(lastQuarter(mix(), 0).hz, 500.0, 10.0);
    vm->StopVoice(v);
}

TEST_F(VoiceManagerTest, AThreeDimensionalMultitrackKeepsWideTracksInSoftwareUnlessFlagged) {
    // The renderer offers hardware voices: mono positioned tracks go there,
    // two-dimensional and stereo tracks only with the hardware flag.
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "hardware flag set" : "no hardware flag");
        MultitrackSpec m;
        m.hardware = flagged;
        // One track for each case: mono and positioned, mono and two-dimensional, and stereo.
        // Without the flag just the first goes to hardware, which gives a hardware count of 1;
        // with it all three do.
        m.tracks = {{44100, 1, 0, 0, sine(500, 4000, 44100, 4410)},
                    {44100, 1, 0, 3, sine(700, 4000, 44100, 4410)},
                    {44100, 2, 0, 1, sine(900, 4000, 44100, 4410, 2)}};
        const SND_tdhToolResource r = multitrack(m);
        // The tracks are placed when the voice is created, so it need not play here. A voice that
        // was created and not played is given back with DeleteVoice.
        _SND_tdstVoice* v = vm->CreateVoice(r, params2D());
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->ulTrackCount, 3u);
        EXPECT_EQ(v->pTracks[0].ulSoftware, 0u);
        EXPECT_EQ(v->pTracks[1].ulSoftware, flagged ? 0u : 1u);
        EXPECT_EQ(v->pTracks[2].ulSoftware, flagged ? 0u : 1u);
        EXPECT_EQ(v->lHardwareTracks, flagged ? 3 : 1);
        vm->DeleteVoice(v);
    }
}

TEST_F(VoiceManagerTest, ATwoDimensionalSampleMixedInSoftwareNeverReachesTheVoiceList) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 44100);
    _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lHardwareTracks, 0);
    EXPECT_EQ(v->pListEntry, nullptr);
    EXPECT_TRUE(vm->GetVoiceList().GetEntries().empty());
    // The frame update is what serves the voice list, so the list is checked again after it: a
    // voice mixed in software must not be entered late.
    vm->FrameUpdate();
    EXPECT_TRUE(vm->GetVoiceList().GetEntries().empty());
    vm->StopVoice(v);
}

TEST_F(VoiceManagerTest, AResourceThatIsNotLoadedPlaysNothing) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 441);
    SND_tdhToolResource r = sample(s);
    // The handle stays as it was while the resource behind it, the last one loaded, goes away. The
    // play must find this out from the resource and answer null.
    loaded.back().Unload();
    EXPECT_EQ(vm->PlayVoice(r, params2D(), 0, 0, SND_EffectChainDesc()), nullptr);
    // A default handle, which was never given a resource, must get the same answer.
    EXPECT_EQ(vm->PlayVoice(SND_tdhToolResource(), params2D(), 0, 0, SND_EffectChainDesc()), nullptr);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
}

TEST_F(VoiceManagerTest, StopVoiceAtEndLetsALoopFinishItsPass) {
    SampleSpec s;
    // A pass lasts a tenth of a second, so a poll that still answers 1 after the first ticks shows
    // that the voice has looped.
    s.pcm = sine(1000, 8000, 44100, 4410);
    s.looping = true;
    _SND_tdstVoice* v = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    tick(50);
    ASSERT_EQ(vm->PollVoice(v, nullptr), 1) << "a loop plays on";
    // The voice is not cut here: it plays on to the end of its pass and then ends as a one-shot
    // would, so the later poll answers 0 with no StopVoice.
    vm->StopVoiceAtEnd(v);
    tick(50);
    EXPECT_EQ(vm->PollVoice(v, nullptr), 0);
}

TEST_F(VoiceManagerTest, AHardwareTrackPlaysOnABufferWithItsVolumePanAndFrequency) {
    // A sample the renderer takes in hardware (its room-send flag): its path
    // feeds a hardware stream once the voice list finds room for it.
    SampleSpec s;
    s.rate = 22050;
    s.roomSend = true;
    s.pcm = sine(1000, 8000, 22050, 22050 * 2);
    const SND_tdhToolResource r = sample(s);
    IDirectSound8* device = ZEZidar3E::GetDSObject();
    // The count before the play tells the voice's new buffer from those the renderer already owns;
    // after the update there must be exactly one more, and it is the last in the list.
    const size_t before = dsound_testing::Buffers(device).size();
    // The pitch of 3/2 turns 22050 Hz into 33075 Hz, and -6 dB becomes -600 because DirectSound
    // counts volume in hundredths of a decibel. Pan 0 is hard left, which the buffer shows as a
    // negative pan.
    _SND_tdstVoice* v = vm->PlayVoice(r, params2D(-6 * 65536, 0, SND_k_rOne * 3 / 2), 5, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lHardwareTracks, 1);
    EXPECT_EQ(v->ulPathState, uint32_t(SND_k_ulPathEnding)) << "waiting in the voice list";
    EXPECT_EQ(vm->GetVoiceList().GetEntries().size(), 1u);
    // Until this update the path exists but has no stream. The update finds room for the list
    // entry and starts the path, so a buffer can be looked for only after it.
    vm->FrameUpdate();
    ASSERT_EQ(v->ulPathState, uint32_t(SND_k_ulPathStarted));
    const std::vector<IDirectSoundBuffer*> buffers = dsound_testing::Buffers(device);
    ASSERT_EQ(buffers.size(), before + 1);
    const dsound_testing::BufferInfo info = dsound_testing::Describe(buffers.back());
    EXPECT_EQ(info.frequency, 33075u);
    EXPECT_EQ(info.volume, -600);
    EXPECT_LT(info.pan, 0);
    // Nothing of it reaches the software mix.
    EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 0u);
    // The update replaces the whole parameter set. It names no pitch, so the frequency falls back
    // from 33075 to the sample's own 22050 as the volume and pan change.
    ASSERT_EQ(vm->UpdateVoice(v, params2D(-12 * 65536, 127), SND_EffectChainDesc()), 1);
    const dsound_testing::BufferInfo moved = dsound_testing::Describe(buffers.back());
    EXPECT_EQ(moved.volume, -1200);
    EXPECT_GT(moved.pan, 0);
    EXPECT_EQ(moved.frequency, 22050u);
    vm->StopVoice(v);
    EXPECT_TRUE(vm->GetVoiceList().GetEntries().empty());
    EXPECT_TRUE(vm->GetDSRenderer()->GetHardwareStreams().empty());
}

TEST_F(VoiceManagerTest, ASampleThatPlaysOnlyInHardwareLivesInTheVoiceList) {
    // Not mixed in software: the renderer's hardware voice plays the
    // resource's own buffers, made from its disk block.
    _tdstBlockResourceDisk disk{};
    // One second of 22050 mono samples at two bytes each.
    const uint32_t bytes = 44100;
    // Each pair is a byte offset in the disk block and the value written there.
    const uint32_t words[][2] = {{0, 0x20000077}, {4, 1},     {32, 1},      {68, 1},  {72, 22050},
                                 {76, 44100},     {80, 22050}, {84, bytes}, {112, 7}, {124, 0xFFFFFFFFu}};
    for (const auto& w : words) SND_fn_vSetBlockWord(&disk, w[0], w[1]);
    const uint32_t data = soundData(bytesOf(sine(1000, 8000, 22050, 22050)));
    // The resource header is a copy of the disk block's first 128 bytes, so the loaded resource
    // and the block given to LoadHardwareData agree.
    std::vector<uint8_t> header(disk.a_ucBytes, disk.a_ucBytes + 128);
    sndcorewrite::Block h(128);
    h.bytes = header;
    const SND_tdhToolResource r = resource(h, {});
    // The hardware data must be in place before the play, since the voice uses the resource's own
    // buffers. It is unloaded at the end of the test, after the voice has stopped.
    vm->GetDSRenderer()->LoadHardwareData(&disk, r.GetObjectPtr(), fresh->manager->GetObjectOf(data), 0);
    // This guards the premise: were software mixing set in the resource, the voice would get a
    // path and the checks below would test another case.
    ASSERT_EQ(SND_fn_ulBlockWord(r.GetObjectPtr(), SND_k_ulResourceK1SoftwareMixing), 0u);

    _SND_tdstVoice* v = vm->PlayVoice(r, params2D(-6 * 65536, 0, SND_k_rOne * 2), 3, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    // Nothing is pulled through a path here, so the voice has none; its entry in the voice list is
    // its one link to the renderer.
    EXPECT_EQ(v->ulOwnPath, 0u);
    EXPECT_EQ(v->pPath, nullptr);
    ASSERT_NE(v->pListEntry, nullptr);
    IDirectSound8* device = ZEZidar3E::GetDSObject();
    vm->FrameUpdate();
    EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 1u);
    EXPECT_EQ(vm->PollVoice(v, nullptr), 1);
    bool found = false;
    for (IDirectSoundBuffer* b : dsound_testing::Buffers(device)) {
        const dsound_testing::BufferInfo info = dsound_testing::Describe(b);
        // The buffer is known by its rates: a format of 22050 Hz played at 44100, twice as fast,
        // as the pitch of 2 asks. Other buffers on the device are passed over.
        if (info.frequency != 44100 || info.format.nSamplesPerSec != 22050) continue;
        found = true;
        EXPECT_EQ(info.volume, -600);
        EXPECT_LT(info.pan, 0);
    }
    EXPECT_TRUE(found) << "a buffer at twice its rate";
    EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 0u);
    vm->StopVoice(v);
    EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
    vm->GetDSRenderer()->UnloadHardwareData(r.GetObjectPtr(), false);
}

TEST_F(VoiceManagerTest, ASampleOnASpeakerStandsAroundTheListenerAndMovesWithIt) {
    // A microphone at (2, 0, 0) looking along x and moving along y.
    SND_fn_lResetMicros();
    // The triples give, in order, the position (2, 0, 0), the velocity (0, 3, 0) and the looking
    // direction (1, 0, 0).
    const float block[12] = {2, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1, 0};
    SND_st_Micro* micro = SND_fn_pNewMicroRecord(block);
    vm->AddMicro(micro);
    SampleSpec s;
    s.kind3D = 0;  // the centre speaker
    s.pcm = sine(500, 8000, 44100, 44100);
    const SND_tdhToolResource r = sample(s);
    _SoundParam p = params2D();
    p.ucFlags = 0;
    // The source's own position and velocity are set to values that would show at once if they
    // reached the buffer. A speaker kind must ignore both and take its place from the microphone.
    p.stPosition = {50, 50, 0};
    p.stVelocity = {9, 9, 9};
    p.lMicroCount = 1;
    p.pMicro = micro;
    p.ulMicroEnabled = 1;
    IDirectSound8* device = ZEZidar3E::GetDSObject();
    const size_t before = dsound_testing::Buffers(device).size();
    _SND_tdstVoice* v = vm->PlayVoice(r, p, 5, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lHardwareTracks, 1) << "a speaker kind plays in hardware";
    vm->FrameUpdate();
    const std::vector<IDirectSoundBuffer*> buffers = dsound_testing::Buffers(device);
    ASSERT_EQ(buffers.size(), before + 1);
    const dsound_testing::BufferInfo info = dsound_testing::Describe(buffers.back());
    ASSERT_NE(info.flags & DSBCAPS_CTRL3D, 0u);
    // Committed by the frame's update or still deferred: what the device hears.
    const D3DVECTOR position = info.waiting3D.position.value_or(info.values3D.position);
    const D3DVECTOR velocity = info.waiting3D.velocity.value_or(info.values3D.velocity);
    // The microphone stands at x = 2 and looks along x, so ten metres ahead is x = 12. The
    // source's 50 plays no part.
    EXPECT_FLOAT_EQ(position.x, 12.0f) << "ten metres ahead of the microphone";
    EXPECT_FLOAT_EQ(position.y, 0.0f);
    EXPECT_FLOAT_EQ(velocity.x, 0.0f) << "the listener's velocity, not the source's";
    EXPECT_FLOAT_EQ(velocity.y, 3.0f);
    vm->StopVoice(v);
    // The microphone is released after the voice that refers to it has stopped, so later tests do
    // not find it.
    SND_fn_lResetMicros();
}

TEST_F(VoiceManagerTest, ChannelTrackVolumesReachPlayingAndLaterVoices) {
    SND_fn_bInitProjectSettings();
    std::vector<uint8_t> desc(SND_k_ulChannelDescSize, 0);
    // The name is copied without its terminator; the zeros that fill the descriptor end it. The
    // channel's number follows the name field.
    std::memcpy(desc.data(), "music", 5);
    const int32_t channel = 3;
    std::memcpy(desc.data() + SND_k_ulChannelNameSize, &channel, 4);
    ASSERT_EQ(SND_fn_lSetMTTChannels(desc.data(), 1), 1);
    MultitrackSpec m;
    m.channelId = channel;
    m.tracks = {{44100, 1, 0, 3, sine(300, 3000, 44100, 44100)}, {44100, 1, 0, 3, sine(500, 3000, 44100, 44100)}};
    const SND_tdhToolResource r = multitrack(m);
    _SND_tdstVoice* first = vm->PlayVoice(r, params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(first, nullptr);
    // The faders can be reached only through the multitrack path, so its type is checked before
    // the chains are read.
    auto* path = dynamic_cast<OneShotMULTITRACKPath*>(first->pPath);
    ASSERT_NE(path, nullptr);
    struct Case {
        int32_t track, channel;
        SndReal stored0, stored1;
    } cases[] = {
        {1, channel, 0, -12 * 65536},
        {1, channel + 1, 0, -12 * 65536},  // another channel: nothing
        {0, channel, -3 * 65536, -12 * 65536},
    };
    // The rows build on each other. Track 1 goes to -12 dB, the -20 dB meant for channel 4 must
    // show nowhere, and then track 0 goes to -3 dB while track 1 keeps its -12.
    const SndReal targets[] = {-12 * 65536, -20 * 65536, -3 * 65536};
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        vm->SetMTTTrackVolume(targets[i], 0, 0, c.track, c.channel);
        // The stored volume serves voices started later and the fader serves the one now playing,
        // so both are checked after every call.
        EXPECT_EQ(vm->GetMTTTrackVolume(0, channel), c.stored0);
        EXPECT_EQ(vm->GetMTTTrackVolume(1, channel), c.stored1);
        EXPECT_EQ(path->GetTrackChain(0)->GetFader()->GetTargetLevel(), c.stored0);
        EXPECT_EQ(path->GetTrackChain(1)->GetFader()->GetTargetLevel(), c.stored1);
    }
    // A voice started later takes the channel's volumes.
    _SND_tdstVoice* second = vm->PlayVoice(r, params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(second, nullptr);
    auto* later = dynamic_cast<OneShotMULTITRACKPath*>(second->pPath);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetTrackChain(0)->GetFader()->GetTargetLevel(), -3 * 65536);
    EXPECT_EQ(later->GetTrackChain(1)->GetFader()->GetTargetLevel(), -12 * 65536);
    vm->StopVoice(first);
    vm->StopVoice(second);
    SND_fn_vDesInitProjectSettings();
}

// A renderer of the tests' own: the base's answers, no hardware voices.
class VoiceManagerNoHardware : public VoicesTest {
protected:
    // The fixture must not start the manager, because the test has to hand over its own renderer
    // before Init.
    VoiceManagerNoHardware() { startManager = false; }
};

TEST_F(VoiceManagerNoHardware, EveryTrackIsMixedInSoftwareAndTheVoiceListStaysEmpty) {
    dsptest::TestRenderer renderer;
    vm->SetRenderer(&renderer);
    ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    EXPECT_EQ(vm->GetDSRenderer(), nullptr);
    MultitrackSpec m;
    // Both resources ask for hardware, this one by its flag and the sample by its room send, so
    // software mixing here can come only from the renderer's answers.
    m.hardware = true;
    m.tracks = {{44100, 1, 0, 0, sine(500, 4000, 44100, 44100)}, {44100, 1, 0, 1, sine(700, 4000, 44100, 44100)}};
    SampleSpec s;
    s.roomSend = true;
    s.pcm = sine(1000, 8000, 44100, 44100);
    _SND_tdstVoice* a = vm->PlayVoice(multitrack(m), params2D(), 0, 0, SND_EffectChainDesc());
    _SND_tdstVoice* b = vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->lHardwareTracks + b->lHardwareTracks, 0);
    // Two nodes for the multitrack's tracks and one for the sample.
    EXPECT_EQ(vm->GetMixer()->GetNodeCount(), 3u);
    vm->FrameUpdate();
    EXPECT_TRUE(vm->GetVoiceList().GetEntries().empty());
    // The renderer's input is the master chain: pulling it mixes the voices.
    std::vector<int16_t> block(441 * 2);
    // The request counts frames, not samples: 441 stereo frames fill the 882 values of the block.
    SND_tdstToolRequest rq = {441, block.data()};
    uint32_t produced = 0;
    renderer.GetInputTool()->Process(&rq, &produced, nullptr);
    EXPECT_EQ(produced, 441u);
    // The renderer is a local of this test, so the manager has to be shut down before it goes out
    // of scope. Both voices are still playing and are stopped by this call.
    vm->DesInit();
}

class VoiceManagerStart : public VoicesTest {
protected:
    VoiceManagerStart() { startManager = false; }
};

TEST_F(VoiceManagerStart, InitTwiceAnswersMinusOneAndChangesNothing) {
    ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    CAudioRenderer* first = vm->GetRenderer();
    TAdder* mixer = vm->GetMixer();
    // The refused start must leave the running renderer and mixer in place, which is why their
    // pointers are compared and not just the answer.
    EXPECT_EQ(vm->Init(rendererkit::kStereo44, window), -1);
    EXPECT_EQ(vm->GetRenderer(), first);
    EXPECT_EQ(vm->GetMixer(), mixer);
    EXPECT_EQ(vm->GetOutputFrequency(), 44100u);
    vm->DesInit();
    EXPECT_EQ(vm->GetRenderer(), nullptr);
    // It can start again.
    EXPECT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    vm->DesInit();
}

TEST_F(VoiceManagerStart, AnswersBeforeInit) {
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 441);
    // A zeroed voice that the manager never made. Before Init the position answer does not depend
    // on the voice, so this one and null both give -65536; after Init null gives -1 instead.
    _SND_tdstVoice fake{};
    EXPECT_FLOAT_EQ(vm->GetVoicePosition(&fake), -65536.0f);
    EXPECT_FLOAT_EQ(vm->GetVoicePosition(nullptr), -65536.0f);
    EXPECT_EQ(vm->GetAudioMode(), 1);
    EXPECT_EQ(vm->GetOutputFrequency(), 0u);
    EXPECT_FALSE(vm->IsEAXCompatible());
    EXPECT_FALSE(vm->SetEAXActive(true));
    EXPECT_EQ(vm->ApplyProjectSettings(nullptr), 0);
    EXPECT_EQ(vm->SetSlowMotionFactor(SND_k_rOne), 0);
    EXPECT_EQ(vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc()), nullptr);
    ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    EXPECT_FLOAT_EQ(vm->GetVoicePosition(nullptr), -1.0f);
    vm->DesInit();
}

TEST_F(VoiceManagerStart, DesInitStopsTheVoicesStillPlaying) {
    ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 44100);
    for (int i = 0; i < 3; ++i) ASSERT_NE(vm->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc()), nullptr);
    EXPECT_EQ(vm->GetVoiceCount(), 3u);
    // The voices are left playing on purpose. DesInit removes them, so pointers to them are dead
    // afterwards.
    vm->DesInit();
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
}

TEST_F(VoiceManagerStart, AudioModesAreTheRenderersOneAndThree) {
    ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
    struct Case {
        // The order of the rows matters: each refused mode follows an accepted one and must keep
        // its format. Mode 2 leaves the angle set by mode 3, and mode 0 leaves the pan set by mode
        // 1.
        int32_t mode;
        int32_t accepted;
        uint32_t format;
    } cases[] = {{3, 1, SND_E_POSITION_ANGLE}, {2, 0, SND_E_POSITION_ANGLE}, {1, 1, SND_E_POSITION_PAN},
                 {0, 0, SND_E_POSITION_PAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(vm->SetAudioMode(c.mode), c.accepted);
        EXPECT_EQ(vm->GetPositionFormat(), c.format);
    }
    // The last request, mode 0, was refused, so the mode is still the 1 accepted before it.
    EXPECT_EQ(vm->GetAudioMode(), 1);
    vm->DesInit();
}

}  // namespace
