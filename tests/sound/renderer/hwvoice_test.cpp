/*
 * Plays samples on Direct Sound buffers of their own and checks what the test device reports about
 * them. Prepare builds a sample block and loads it, SND_fn_lCreateHWVoiceOnBlock gives a handle in
 * the prepared state, UpdateFrame starts it, MixerTick takes a looping voice from its attack to
 * its loop, and a poll, a kill or an unload ends it. The clock is faked, so buffers advance just
 * as far as a test says. Create has to come before Prepare, which uses the renderer. Samples with
 * a voice limit go through a voice list, which picks what starts at the next frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "sound/renderer/detail/SNDvoicelist.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

// A sample resource as its disk block describes it.
struct HwvSample {
    uint32_t channels = 1;
    uint32_t rate = 22050;  // mono: 44100 bytes per second
    uint32_t looping = 0;
    // Attack and loop are sizes in bytes, not frames; zero leaves that part out.
    uint32_t attack = 0;
    uint32_t loop = 0;
    uint32_t kind3D = 7;
    uint32_t roomSend = 0;
    uint32_t panSwitch = 1;
    // All bits set means no limit, and then the resource gets no voice list: its voices are made
    // at once instead of at the next frame.
    uint32_t voiceLimit = 0xFFFFFFFFu;
};

// Pitch and volume are 16.16 fixed point, so a pitch of 0.5 is stored as 32768 and -6.5 dB as
// -425984. A pan of 64 is the centre.
_SoundParam hwvParams(uint8_t pan = 64, float volumeDb = 0, double pitch = 1.0, bool twoD = true) {
    _SoundParam p{};
    p.rPitch = static_cast<SndReal>(pitch * 65536.0);
    p.rVolume = static_cast<SndReal>(volumeDb * 65536.0f);
    p.ucPan = pan;
    p.ucFlags = twoD ? SND_k_ucParam2D : 0;
    p.stRollOff = {-1.0f, -1.0f, -1.0f, -1.0f};
    return p;
}

class HardwareVoices : public rendererkit::RendererTest {
protected:
    // The clock and the buffer-kind service are replaced here, before any test calls Create, so
    // the renderer meets both from its first call.
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
        SND_st_CoreServices entries{};
        entries.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
        m_services = std::make_unique<servicekit::Scoped<SND_st_CoreServices>>(SND_g_stCoreServices, SND_k_stDefaultCoreServices, entries);
    }
    // The voice count is read after the base class has torn down, so a voice that outlives that
    // step fails the test. The sample memory is freed only then, as buffers and voices may refer
    // to it until the renderer is gone.
    void TearDown() override {
        RendererTest::TearDown();
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
        for (void* data : m_data) VeskObjectFactory::FreeAtomic(data, nullptr);
        m_services.reset();
        kernel_testing::UseFakeClock(false);
    }

    // A resource whose hardware data the renderer prepared at once.
    _tdstBlockResourceMem* Prepare(const HwvSample& s) {
        // The words below are written by byte offset and must agree with one another, since sizes
        // are given both in bytes and in frames.
        _tdstBlockResourceDisk d{};
        SND_fn_vSetBlockWord(&d, 0, 0x20000043);
        SND_fn_vSetBlockWord(&d, 4, 1);
        SND_fn_vSetBlockWord(&d, 32, s.panSwitch);
        SND_fn_vSetBlockWord(&d, 36, s.roomSend);
        SND_fn_vSetBlockWord(&d, 52, s.looping);
        SND_fn_vSetBlockWord(&d, 68, s.channels);
        SND_fn_vSetBlockWord(&d, 72, s.rate);
        // Bytes per second of 16-bit samples: 22050 * 2 * 1 = 44100 for mono, 88200 for stereo.
        SND_fn_vSetBlockWord(&d, 76, s.rate * 2 * s.channels);
        // The same length in frames, then in bytes: a mono attack of 4000 bytes is 2000 frames, a
        // stereo one 1000.
        SND_fn_vSetBlockWord(&d, 80, s.attack / (2 * s.channels));
        SND_fn_vSetBlockWord(&d, 84, s.attack);
        SND_fn_vSetBlockWord(&d, 88, s.loop / (2 * s.channels));
        SND_fn_vSetBlockWord(&d, 92, s.loop);
        SND_fn_vSetBlockWord(&d, 112, s.kind3D);
        SND_fn_vSetBlockWord(&d, 124, s.voiceLimit);
        m_blocks.emplace_back();
        _tdstBlockResourceMem* block = &m_blocks.back();
        SND_fn_vSetBlockWord(block, SND_k_ulResourceData, 1);
        uint32_t type = 0;
        const uint32_t bytes = s.attack + s.loop;
        auto* data = static_cast<uint8_t*>(VeskObjectFactory::MallocAtomic(bytes, SND_E_ADOT_MEMORY_SNDDATA, &type));
        // A pattern that is not silence; it wraps at 256, so byte 37 holds 259 - 256 = 3.
        for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7);
        // The fixture keeps ownership and frees the data in TearDown, also when a test unloads the
        // resource earlier.
        m_data.push_back(data);
        renderer->LoadHardwareData(&d, block, data, 0);
        return block;
    }
    // The default size is one second of mono sound. A test that sets two channels afterwards gets
    // half a second from the same bytes.
    static HwvSample OneShot(uint32_t bytes = 44100) {
        HwvSample s;
        s.attack = bytes;
        return s;
    }
    // Expects a voice that really exists. A voice still waiting in a list has no info although its
    // poll answers 1, so tests of that case call SND_fn_bGetHWVoiceInfo themselves.
    SND_tdstHWVoiceInfo Info(int32_t handle) {
        SND_tdstHWVoiceInfo info{};
        EXPECT_TRUE(SND_fn_bGetHWVoiceInfo(handle, &info));
        return info;
    }
    // Reads the state from the device's side, so a value the renderer only remembered but did not
    // set shows up as a difference.
    static dsound_testing::BufferInfo Describe(DSBufferEx* buffer) {
        return dsound_testing::Describe(buffer->m_pBuffer8);
    }
    // The cursor is in bytes from the start of this one buffer, so a loop buffer counts from its
    // own zero, not from the start of the attack.
    static DWORD PlayCursor(DSBufferEx* buffer) {
        DWORD play = 0, write = 0;
        buffer->m_pBuffer8->GetCurrentPosition(&play, &write);
        return play;
    }
    // One mixer period of 10 ms, which is 441 bytes at the default format. The clock moves first
    // so that the tick sees the new cursors.
    void Tick() {
        kernel_testing::AdvanceClock(0.01);
        renderer->MixerTick();
    }

    // A list, not a vector: Prepare hands out pointers to its elements, and adding further blocks
    // must not move the earlier ones.
    std::list<_tdstBlockResourceMem> m_blocks;
    std::vector<void*> m_data;
    std::unique_ptr<servicekit::Scoped<SND_st_CoreServices>> m_services;
};

TEST_F(HardwareVoices, APlayedVoiceIsAHardwareBufferWithItsVolumePanAndFrequency) {
    ASSERT_TRUE(Create());
    _tdstBlockResourceMem* block = Prepare(OneShot());
    struct Case {
        uint8_t pan;
        float volumeDb;
        double pitch;
        // Both are hundredths of a decibel, so -6.5 dB is -650. Pan is the loss on the far side:
        // byte 124 is 60 of 64 steps from the centre, which leaves 4 / 64 = 0.0625, or -24.08 dB,
        // hence 2408. Byte 4 mirrors it. At either end nothing is left, and the value stops at
        // 10000.
        LONG panMb, volumeMb;
        // The sample's rate times the pitch: 22050 * 2.0 = 44100.
        DWORD frequency;
    } cases[] = {
        {64, 0, 1.0, 0, 0, 22050},
        {124, -6.5f, 2.0, 2408, -650, 44100},
        {4, -20, 0.5, -2408, -2000, 11025},
        {200, 0, 1.0, 10000, 0, 22050},      // pan bytes above 128 read as 128
        {0, -150, 1.0, -10000, -10000, 22050},  // never below -10000 mB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pan));
        const _SoundParam params = hwvParams(c.pan, c.volumeDb, c.pitch);
        const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 5);
        ASSERT_NE(voice, -1);
        EXPECT_EQ(Info(voice).ulState, SND_k_ulHWVoicePrepared);
        // Creation sets up the buffer but leaves it silent; the frame update is what starts it.
        renderer->UpdateFrame();
        const SND_tdstHWVoiceInfo info = Info(voice);
        EXPECT_EQ(info.ulState, SND_k_ulHWVoicePlaying);
        ASSERT_NE(info.pAttack, nullptr);
        EXPECT_EQ(info.pLoop, nullptr);
        const dsound_testing::BufferInfo b = Describe(info.pAttack);
        // Placed by AcquireResources without a location flag: in software.
        EXPECT_EQ(b.location, dsound_testing::Location::Software);
        EXPECT_NE(b.status & DSBSTATUS_PLAYING, 0u);
        EXPECT_EQ(b.status & DSBSTATUS_LOOPING, 0u);
        // The priority given at creation reaches the device's Play call unchanged.
        EXPECT_EQ(b.priority, 5u);
        EXPECT_EQ(b.pan, c.panMb);
        EXPECT_EQ(b.volume, c.volumeMb);
        EXPECT_EQ(b.frequency, c.frequency);
        SND_fn_vKillHWVoice(voice);
        // A kill takes effect at once and needs no further frame or tick.
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
    }
}

TEST_F(HardwareVoices, AFrequencyOutOfRangeIsReportedAndRefusedAsTheDeviceDoes) {
    ASSERT_TRUE(Create());
    _tdstBlockResourceMem* block = Prepare(OneShot());
    // Ten times 22050 lies above what Direct Sound accepts. The voice is made all the same and
    // keeps the buffer's own rate, so a bad pitch costs the pitch and not the sound.
    const _SoundParam params = hwvParams(64, 0, 10.0);  // 220500 Hz
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 0);
    ASSERT_NE(voice, -1);
    EXPECT_TRUE(ErrorsContain("frequency: 220500 out of range for Direct Sound"));
    EXPECT_TRUE(ErrorsContain("SetFrequency"));
    EXPECT_EQ(Describe(Info(voice).pAttack).frequency, 22050u);  // the device kept its own
    // Cleared so that the next check sees only what the update reports, not the errors from
    // creation.
    capture.clear();
    const _SoundParam fine = hwvParams(64, 0, 4.0);
    EXPECT_EQ(SND_fn_lUpdateHWVoice(voice, &fine), 1);
    EXPECT_FALSE(ErrorsContain("out of range"));
    EXPECT_EQ(Describe(Info(voice).pAttack).frequency, 88200u);
    SND_fn_vKillHWVoice(voice);
}

TEST_F(HardwareVoices, AOneShotIsReapedByTheFirstPollAfterItsBufferStopped) {
    ASSERT_TRUE(Create());
    _tdstBlockResourceMem* block = Prepare(OneShot());
    const _SoundParam params = hwvParams();
    // Two ways to stop: the sample runs out with time, or the device ends the buffer early. In the
    // second the clock stands still, so the poll has to look at the buffer and not at elapsed
    // time.
    for (bool terminated : {false, true}) {
        SCOPED_TRACE(terminated);
        const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 1);
        // The buffer is not playing yet, but that must not be read as an end, or a voice polled
        // before its first frame would be lost.
        EXPECT_EQ(SND_fn_lPollHWVoice(voice), 1);  // prepared, not started yet
        renderer->UpdateFrame();
        EXPECT_EQ(SND_fn_lPollHWVoice(voice), 1);
        // Taken while the voice lives, because its info is gone after the reaping poll. The buffer
        // itself survives in the cache, so the cursor can still be read below.
        DSBufferEx* attack = Info(voice).pAttack;
        if (terminated) {
            dsound_testing::EndBuffer(attack->m_pBuffer8);
        } else {
            kernel_testing::AdvanceClock(1.1);  // the sample is one second long
        }
        EXPECT_EQ(SND_fn_lPollHWVoice(voice), 0);
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
        // Its buffers went back to the cache, rewound, for the next voice.
        ASSERT_EQ(renderer->GetBufferCache()->GetEntries().size(), 1u);
        EXPECT_EQ(PlayCursor(attack), 0u);
        EXPECT_EQ(SND_fn_lPollHWVoice(voice), 0);  // the handle is gone
        EXPECT_EQ(SND_fn_lUpdateHWVoice(voice, &params), 0);
    }
}

TEST_F(HardwareVoices, ALoopingVoiceSwitchesToItsLoopWhereTheAttackWasHeard) {
    ASSERT_TRUE(Create());
    HwvSample s;
    s.looping = 1;
    s.attack = 4000;  // 0.0907 s
    s.loop = 20000;
    _tdstBlockResourceMem* block = Prepare(s);
    const _SoundParam params = hwvParams(64, -3);
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 2);
    // The attack starts without the looping flag, as it must run out once; the loop buffer exists
    // already but stays silent.
    renderer->UpdateFrame();
    SND_tdstHWVoiceInfo info = Info(voice);
    EXPECT_FALSE(info.bOnLoop);
    EXPECT_EQ(Describe(info.pAttack).status & DSBSTATUS_LOOPING, 0u);
    EXPECT_EQ(Describe(info.pLoop).status & DSBSTATUS_PLAYING, 0u);

    renderer->MixerTick();  // the attack is still playing: no switch
    EXPECT_FALSE(Info(voice).bOnLoop);
    kernel_testing::AdvanceClock(0.1);  // 4410 bytes: 410 past the attack
    renderer->MixerTick();
    info = Info(voice);
    EXPECT_TRUE(info.bOnLoop);
    EXPECT_EQ(info.ulState, SND_k_ulHWVoicePlaying);
    const dsound_testing::BufferInfo loop = Describe(info.pLoop);
    EXPECT_NE(loop.status & DSBSTATUS_LOOPING, 0u);
    // The loop is a separate buffer, so the voice's -3 dB must be set on it too, or the level
    // would jump at the switch.
    EXPECT_EQ(loop.volume, -300);
    // The loop starts as far in as the tick came late, which keeps the sound in time however late
    // the tick is.
    EXPECT_EQ(PlayCursor(info.pLoop), 410u);
    EXPECT_EQ(Describe(info.pAttack).status & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(PlayCursor(info.pAttack), 0u);  // stopped and rewound
    // The position counts from the start of the attack: 4000 bytes of attack plus 410 of loop are
    // 4410, or 0.1 s.
    EXPECT_NEAR(SND_fn_fGetHWVoicePosition(voice), 4410.0f / 44100.0f, 1e-4);

    // A loop never ends by itself.
    kernel_testing::AdvanceClock(5.0);
    // Five seconds are 220500 bytes, about eleven laps of the 20000-byte loop.
    EXPECT_EQ(SND_fn_lPollHWVoice(voice), 1);
    SND_fn_vKillHWVoice(voice);

    // A looping sample without attack plays its loop buffer looping at once.
    HwvSample loopOnly;
    loopOnly.looping = 1;
    loopOnly.loop = 8000;
    const int32_t second = SND_fn_lCreateHWVoiceOnBlock(Prepare(loopOnly), &params, 2);
    // With no attack to wait for, the frame update alone puts the voice on its loop and no mixer
    // tick is needed.
    renderer->UpdateFrame();
    info = Info(second);
    EXPECT_TRUE(info.bOnLoop);
    EXPECT_EQ(info.pAttack, nullptr);
    EXPECT_NE(Describe(info.pLoop).status & DSBSTATUS_LOOPING, 0u);
    kernel_testing::AdvanceClock(2.0);
    EXPECT_EQ(SND_fn_lPollHWVoice(second), 1);
    SND_fn_vKillHWVoice(second);
}

TEST_F(HardwareVoices, ResumeContinuesFromThePausedPosition) {
    ASSERT_TRUE(Create());
    _tdstBlockResourceMem* block = Prepare(OneShot());
    const _SoundParam params = hwvParams();
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 1);
    renderer->UpdateFrame();
    kernel_testing::AdvanceClock(0.25);
    // A quarter of a second in, at byte 11025. The device buffer is really stopped, so the voice's
    // own paused mark must tell a poll that it has not ended.
    SND_fn_vPauseHWVoice(voice);
    EXPECT_TRUE(Info(voice).bPaused);
    EXPECT_EQ(Describe(Info(voice).pAttack).status & DSBSTATUS_PLAYING, 0u);
    EXPECT_NEAR(SND_fn_fGetHWVoicePosition(voice), 0.25f, 1e-3);
    kernel_testing::AdvanceClock(2.0);  // past the sample's end: paused voices live
    EXPECT_EQ(SND_fn_lPollHWVoice(voice), 1);
    renderer->UpdateFrame();  // a paused voice is not started again
    EXPECT_EQ(Describe(Info(voice).pAttack).status & DSBSTATUS_PLAYING, 0u);

    SND_fn_vResumeHWVoice(voice);
    // Resuming restarts the buffer itself; the state is playing before any frame update.
    EXPECT_EQ(Info(voice).ulState, SND_k_ulHWVoicePlaying);
    // The two seconds spent paused do not count towards the position.
    EXPECT_NEAR(SND_fn_fGetHWVoicePosition(voice), 0.25f, 1e-3);
    kernel_testing::AdvanceClock(0.5);
    EXPECT_NEAR(SND_fn_fGetHWVoicePosition(voice), 0.75f, 1e-3);
    // Now 1.25 s have been played of a one-second sample, so the voice is over.
    kernel_testing::AdvanceClock(0.5);
    EXPECT_EQ(SND_fn_lPollHWVoice(voice), 0);
}

TEST_F(HardwareVoices, APausedAttackIsNotTakenForOneThatEnded) {
    // Pausing stops the attack buffer: the tick must not go on to the loop,
    // which would make the voice heard again while paused.
    ASSERT_TRUE(Create());
    HwvSample s;
    s.looping = 1;
    s.attack = 8820;  // 0.2 s
    s.loop = 8000;
    const _SoundParam params = hwvParams();
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(Prepare(s), &params, 1);
    renderer->UpdateFrame();
    // 2205 of the attack's 8820 bytes have been heard when the pause comes.
    kernel_testing::AdvanceClock(0.05);
    SND_fn_vPauseHWVoice(voice);
    Tick();
    SND_tdstHWVoiceInfo info = Info(voice);
    EXPECT_FALSE(info.bOnLoop);
    EXPECT_EQ(Describe(info.pLoop).status & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(Describe(info.pAttack).status & DSBSTATUS_PLAYING, 0u);
    // Resumed, it plays the rest of its attack and then its loop.
    SND_fn_vResumeHWVoice(voice);
    // 0.05 + 0.2 = 0.25 s played, which is past the 0.2 s attack, so this tick has to switch.
    kernel_testing::AdvanceClock(0.2);
    renderer->MixerTick();
    info = Info(voice);
    EXPECT_TRUE(info.bOnLoop);
    EXPECT_NE(Describe(info.pLoop).status & DSBSTATUS_LOOPING, 0u);
    SND_fn_vKillHWVoice(voice);
}

TEST_F(HardwareVoices, ThreeDimensionalVoicesArePlacedByTheDeviceAndStereoNever) {
    ASSERT_TRUE(Create());
    HwvSample mono = OneShot();
    mono.kind3D = 0;
    _SoundParam params = hwvParams(64, 0, 1.0, false);
    params.stPosition = {3, 4, 5};
    params.stVelocity = {1, 0, 2};
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(Prepare(mono), &params, 1);
    ASSERT_NE(voice, -1);
    // Read before any frame update: the 3D settings are given to the buffer at creation and still
    // wait to be applied.
    const dsound_testing::BufferInfo b = Describe(Info(voice).pAttack);
    EXPECT_NE(b.flags & DSBCAPS_CTRL3D, 0u);
    ASSERT_TRUE(b.waiting3D.position.has_value());
    // Direct Sound's axes are left-handed, so z changes sign and x does not. The velocity is
    // turned the same way, from 2 to -2.
    EXPECT_FLOAT_EQ(b.waiting3D.position->z, -5.0f);
    EXPECT_FLOAT_EQ(b.waiting3D.position->x, 3.0f);
    ASSERT_TRUE(b.waiting3D.velocity.has_value());
    EXPECT_FLOAT_EQ(b.waiting3D.velocity->z, -2.0f);
    // With both distances set to the same value the device does no fading by distance of its own.
    EXPECT_EQ(b.waiting3D.minDistance, SND_k_fHWNoAttenuationDistance);
    EXPECT_EQ(b.waiting3D.maxDistance, SND_k_fHWNoAttenuationDistance);
    SND_fn_vKillHWVoice(voice);

    // A sound placed around the microphone moves with the listener: its
    // buffer gets the listener's velocity as the listener was given it.
    const float mic[12] = {0, 0, 0, 4, 5, 6, 0, 0, 1, 1, 0, 0};
    // The second triple, (4, 5, 6), is the listener's velocity. The follower must get it, with z
    // turned to -6, in place of the (1, 0, 2) in its own parameters.
    renderer->ActivateMicrophone(mic);
    params.ucFlags |= SND_k_ucParamWithListener;
    const int32_t follower = SND_fn_lCreateHWVoiceOnBlock(Prepare(mono), &params, 1);
    ASSERT_NE(follower, -1);
    const dsound_testing::BufferInfo f = Describe(Info(follower).pAttack);
    ASSERT_TRUE(f.waiting3D.velocity.has_value());
    EXPECT_FLOAT_EQ(f.waiting3D.velocity->x, 4.0f);
    EXPECT_FLOAT_EQ(f.waiting3D.velocity->y, 5.0f);
    EXPECT_FLOAT_EQ(f.waiting3D.velocity->z, -6.0f);
    EXPECT_FLOAT_EQ(f.waiting3D.position->x, 3.0f);  // its place is its own
    SND_fn_vKillHWVoice(follower);
    // Taken away again because the stereo case below depends on there being no microphone.
    renderer->SetMicrophone(nullptr);

    // A stereo sample played in 3D: a plain buffer, centred and at full
    // level without a microphone.
    HwvSample stereo = OneShot();
    stereo.channels = 2;
    stereo.kind3D = 0;
    // At -5 dB a 2D voice would read -500. The 0 expected below shows that the parameter volume is
    // not used on this path.
    params.rVolume = -5 * 65536;
    const int32_t wide = SND_fn_lCreateHWVoiceOnBlock(Prepare(stereo), &params, 1);
    ASSERT_NE(wide, -1);
    const dsound_testing::BufferInfo w = Describe(Info(wide).pAttack);
    EXPECT_EQ(w.flags & DSBCAPS_CTRL3D, 0u);
    EXPECT_EQ(w.pan, 0);
    EXPECT_EQ(w.volume, 0);
    SND_fn_vKillHWVoice(wide);
}

TEST_F(HardwareVoices, WithEAXTheStartSendsRoomAndOcclusionAndUpdatesOnlyChanges) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(renderer->IsEAXActive());
    HwvSample s = OneShot();
    s.kind3D = 0;
    s.roomSend = 1;
    _SoundParam params = hwvParams(64, 0, 1.0, false);
    params.stPosition = {1, 0, 0};
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(Prepare(s), &params, 1);
    IDirectSoundBuffer* buffer = Info(voice).pAttack->m_pBuffer8;
    // Counts how often a property was set on the buffer, which tells a repeated send from a
    // skipped one even when the value is the same.
    auto sent = [&](ULONG property) {
        return dsound_testing::BufferEaxBlock(buffer, EAXPROPERTYID_EAX_Source, property).setCount;
    };
    EXPECT_EQ(sent(EAXSOURCE_OCCLUSIONPARAMETERS), 0u);  // not placed in hardware before it plays
    renderer->UpdateFrame();
    EXPECT_EQ(sent(EAXSOURCE_ROOM), 1u);
    EXPECT_EQ(sent(EAXSOURCE_OCCLUSIONPARAMETERS), 1u);
    EXPECT_EQ(SND_fn_lUpdateHWVoice(voice, &params), 1);
    EXPECT_EQ(SND_fn_lUpdateHWVoice(voice, &params), 1);
    EXPECT_EQ(sent(EAXSOURCE_OCCLUSIONPARAMETERS), 1u);  // the same block is not sent again
    // AcquireResources without a location flag placed the buffer in
    // software, and updates send occlusion only to buffers in hardware.
    EXPECT_EQ(Describe(Info(voice).pAttack).location, dsound_testing::Location::Software);
    // The block has changed now, so it is the buffer's location, not the comparison with the last
    // block, that keeps the count at 1.
    params.stOcclusion.fObstruction = 0.5f;
    EXPECT_EQ(SND_fn_lUpdateHWVoice(voice, &params), 1);
    EXPECT_EQ(sent(EAXSOURCE_OCCLUSIONPARAMETERS), 1u);
    SND_fn_vKillHWVoice(voice);
}

TEST_F(HardwareVoices, WithoutEAXAThreeDimensionalMonoVoiceIsOccludedInItsLevel) {
    SND_st_EventServices events{};
    // Writes the level for any id but answers true only for 5, the id used in the pair below.
    events.m_pfnOcclusionLevel = [](int32_t id, float* level) {
        *level = -12.0f;
        return id == 5;
    };
    servicekit::Scoped<SND_st_EventServices> scoped(SND_g_stEventServices, SND_k_stDefaultEventServices, events);
    struct Case {
        bool eax;
        LONG volume;
    } cases[] = {{false, -1200}, {true, 0}};  // with EAX the card occludes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eax);
        // Must come before Create, since the renderer settles whether EAX is active while it is
        // being created.
        dsound_testing::SetEaxEntryOffered(c.eax);
        ASSERT_TRUE(Create());
        ASSERT_EQ(renderer->IsEAXActive(), c.eax);
        HwvSample s = OneShot();
        s.kind3D = 0;
        _SoundParam params = hwvParams(64, 0, 1.0, false);
        // One group holding one pair, both at full weight, so the service's -12 dB arrive
        // undiminished as -1200.
        params.stOcclusion.ulGroupCount = 1;
        params.stOcclusion.a_stGroups[0].fFactor = 1.0f;
        params.stOcclusion.a_stGroups[0].ulPairCount = 1;
        params.stOcclusion.a_stGroups[0].a_stPairs[0] = {5, 1.0f};
        const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(Prepare(s), &params, 1);
        // The level is already right at creation, before the voice is started.
        EXPECT_EQ(Describe(Info(voice).pAttack).volume, c.volume);
        // A 2D voice is never occluded here.
        _SoundParam flat = params;
        flat.ucFlags = SND_k_ucParam2D;
        const int32_t second = SND_fn_lCreateHWVoiceOnBlock(Prepare(s), &flat, 1);
        EXPECT_EQ(Describe(Info(second).pAttack).volume, 0);
        SND_fn_vKillHWVoice(voice);
        SND_fn_vKillHWVoice(second);
        // Each round needs a fresh renderer, as the EAX choice cannot change on a living one.
        SND_fn_vStopDSRenderer(&renderer);
    }
}

TEST_F(HardwareVoices, WithoutOptimisationVoicesPlayAtPriorityZeroAndTheAcquireIsReported) {
    struct Case {
        const char* ini;
        DWORD priority;
        bool reported;
    } cases[] = {
        {"", 9, false},
        {"[Renderer DS3D Options]\nDISABLE_OPTIMISATION=yes\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The options have to be in place before Create for the renderer to see them.
        Ini(c.ini);
        ASSERT_TRUE(Create());
        // Drops whatever creation reported, so the error checks speak of this voice alone.
        capture.clear();
        const _SoundParam params = hwvParams();
        const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(Prepare(OneShot()), &params, 9);
        renderer->UpdateFrame();
        // The requested 9 is replaced in the voice itself, not merely left out of the Play call.
        EXPECT_EQ(Info(voice).lPriority, static_cast<int32_t>(c.priority));
        const dsound_testing::BufferInfo b = Describe(Info(voice).pAttack);
        // The failed acquire is reported but does not stop the voice from playing.
        EXPECT_NE(b.status & DSBSTATUS_PLAYING, 0u);
        EXPECT_EQ(b.priority, c.priority);
        EXPECT_EQ(ErrorsContain("Invalid call for object's current state"), c.reported);
        EXPECT_EQ(ErrorsContain("AcquireResources"), c.reported);
        SND_fn_vKillHWVoice(voice);
        SND_fn_vStopDSRenderer(&renderer);
    }
}

TEST_F(HardwareVoices, MayPlayInHardwareByRoomSendThreeDKindOrAMono3DVoice) {
    ASSERT_TRUE(Create());
    struct Case {
        // One reason is enough: a room send of exactly 1 (2 does not count), a 3D kind of 0 rather
        // than 7, or a mono sample played in 3D. Mono alone fails when played in 2D, and 3D alone
        // fails when stereo.
        uint32_t roomSend, kind3D, channels;
        bool twoD, may;
    } cases[] = {
        {1, 7, 2, true, true},  {0, 0, 2, true, true},   {0, 7, 1, false, true},
        {0, 7, 1, true, false}, {0, 7, 2, false, false}, {2, 7, 2, true, false},
    };
    for (const Case& c : cases) {
        _tdstBlockResourceMem block{};
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceK1RoomSend, c.roomSend);
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceK1Kind3D, c.kind3D);
        // For 16-bit sound the channel count equals the shift from frames to bytes: mono is 1 << 1
        // = 2 bytes, stereo 1 << 2 = 4.
        SND_fn_vSetBlockWord(&block, SND_k_ulResourceK1FrameShift, c.channels);
        const _SoundParam params = hwvParams(64, 0, 1.0, c.twoD);
        EXPECT_EQ(renderer->CanPlayInHardware(&block, &params), c.may)
            << c.roomSend << " " << c.kind3D << " " << c.channels << " " << c.twoD;
    }
    const _SoundParam params = hwvParams();
    EXPECT_FALSE(renderer->CanPlayInHardware(nullptr, &params));
}

TEST_F(HardwareVoices, UnloadingAResourceEndsItsVoicesAndHandlesAnswerEnded) {
    ASSERT_TRUE(Create());
    HwvSample s;
    s.looping = 1;
    s.attack = 4000;
    s.loop = 4000;
    _tdstBlockResourceMem* block = Prepare(s);
    const _SoundParam params = hwvParams();
    const int32_t voice = SND_fn_lCreateHWVoiceOnBlock(block, &params, 1);
    renderer->UpdateFrame();
    // The voice is playing here and nobody kills it; the unload must do so, because its buffers
    // belong to the resource's data.
    renderer->UnloadHardwareData(block, true);
    EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
    EXPECT_EQ(SND_fn_fGetHWVoicePosition(voice), 0.0f);
    // Calls on an ended handle must pass without effect, since a caller can hold one after the
    // resource has gone.
    SND_fn_vPauseHWVoice(voice);
    SND_fn_vResumeHWVoice(voice);
    EXPECT_EQ(SND_fn_lPollHWVoice(voice), 0);
    // A resource without hardware data makes no voice.
    EXPECT_EQ(SND_fn_lCreateHWVoiceOnBlock(block, &params, 1), -1);
}

// ---- The voice list a resource keeps from its load ----

TEST_F(HardwareVoices, AResourceVoiceListStartsItsBestVoicesWithinItsLimit) {
    ASSERT_TRUE(Create());
    struct Case {
        const char* name;
        uint32_t looping;
        bool thirdWaits;
    } cases[] = {{"one-shots: the culled one dies", 0, false}, {"loops: the culled one waits", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HwvSample s;
        s.looping = c.looping;
        s.attack = 4000;
        // A one-shot gets no loop bytes, so the two cases differ in length as well as in the flag.
        s.loop = c.looping ? 4000 : 0;
        s.voiceLimit = 2;
        _tdstBlockResourceMem* block = Prepare(s);
        SND_VoiceList* list = renderer->GetResourceVoiceList(block);
        ASSERT_NE(list, nullptr);
        const _SoundParam params = hwvParams();
        int32_t voices[3];
        const int32_t priorities[3] = {5, 3, 1};
        for (int i = 0; i < 3; ++i) voices[i] = SND_fn_lCreateHWVoiceOnBlock(block, &params, priorities[i]);
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);  // the list starts them at the next frame
        // Three voices compete for two places and priorities 5 and 3 win. The same frame both
        // picks them and starts their buffers.
        renderer->UpdateFrame();
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 2u);
        EXPECT_EQ(Info(voices[0]).ulState, SND_k_ulHWVoicePlaying);
        EXPECT_EQ(Info(voices[1]).ulState, SND_k_ulHWVoicePlaying);
        EXPECT_EQ(Describe(Info(voices[0]).pAttack).priority, 5u);
        SND_tdstHWVoiceInfo none;
        EXPECT_FALSE(SND_fn_bGetHWVoiceInfo(voices[2], &none));
        // A waiting loop counts as alive though it has no buffers. A one-shot that missed its
        // moment would be heard too late, so it is dropped.
        EXPECT_EQ(SND_fn_lPollHWVoice(voices[2]), c.thirdWaits ? 1 : 0);

        SND_fn_vKillHWVoice(voices[0]);
        renderer->UpdateFrame();
        // The kill freed a place. The waiting loop takes it and the count returns to 2; the
        // dropped one-shot cannot come back, so 1 remains.
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), c.thirdWaits ? 2u : 1u);
        if (c.thirdWaits) {
            EXPECT_EQ(Info(voices[2]).ulState, SND_k_ulHWVoicePlaying);
        }

        // Unloading the resource ends what its list holds; its handles
        // answer as ended voices.
        renderer->UnloadHardwareData(block, true);
        EXPECT_EQ(renderer->GetResourceVoiceList(block), nullptr);
        EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
        EXPECT_EQ(SND_fn_lUpdateHWVoice(voices[1], &params), 0);
        EXPECT_EQ(SND_fn_lPollHWVoice(voices[2]), 0);
    }
}

TEST_F(HardwareVoices, TheStepwisePreparationMakesTheVoiceListToo) {
    ASSERT_TRUE(Create());
    struct Case {
        const char* name;
        // The sample needs 4000 bytes, so 3999 tests the bound by a single byte.
        uint32_t dataBytes;
        bool prepared;
    } cases[] = {{"the data holds the sample", 4000, true}, {"the sample runs past its data", 3999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _tdstBlockResourceDisk disk{};
        SND_fn_vSetBlockWord(&disk, 4, 1);
        SND_fn_vSetBlockWord(&disk, 68, 1);
        SND_fn_vSetBlockWord(&disk, 72, 22050);
        SND_fn_vSetBlockWord(&disk, 76, 44100);
        SND_fn_vSetBlockWord(&disk, 84, 4000);
        SND_fn_vSetBlockWord(&disk, 112, 7);
        SND_fn_vSetBlockWord(&disk, 124, 1);
        uint32_t type = 0;
        void* data = VeskObjectFactory::MallocAtomic(c.dataBytes, SND_E_ADOT_MEMORY_SNDDATA, &type);
        m_data.push_back(data);
        // This way of loading finds the sound data through an object id in the disk block, not
        // through a pointer, so the data must be registered first.
        SNDObjectHandle handle = SND_ObjectManagerBase::GetInstance()->RegisterRuntimeObject(
            data, SND_E_ADOT_MEMORY_SNDDATA | 1);
        SND_fn_vSetBlockWord(&disk, 28, handle.GetId());
        m_blocks.emplace_back();
        _tdstBlockResourceMem* block = &m_blocks.back();
        SND_fn_vSetBlockWord(block, SND_k_ulResourceData, 1);
        const int32_t job = renderer->BeginLoadHardwareData(&disk, block, 0, 0);
        int32_t result = 2;
        // A result of 2 means more steps remain, 3 that the load succeeded and 1 that it failed.
        // The cap of 100 steps turns a job that never finishes into a failed check instead of a
        // hang.
        for (int i = 0; i < 100 && result == 2; ++i) result = renderer->ContinueLoadHardwareData(job);
        EXPECT_EQ(result, c.prepared ? 3 : 1);
        EXPECT_EQ(renderer->GetResourceVoiceList(block) != nullptr, c.prepared);
        if (c.prepared) {
            const _SoundParam params = hwvParams();
            const int32_t first = SND_fn_lCreateHWVoiceOnBlock(block, &params, 2);
            const int32_t second = SND_fn_lCreateHWVoiceOnBlock(block, &params, 1);
            renderer->UpdateFrame();
            EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 1u);  // a limit of one voice
            EXPECT_EQ(Info(first).ulState, SND_k_ulHWVoicePlaying);
            EXPECT_EQ(SND_fn_lPollHWVoice(second), 0);  // a culled one-shot dies
            SND_fn_vKillHWVoice(first);
        }
        // Done after a failed load as well, where there is no voice list to remove.
        renderer->UnloadHardwareData(block, true);
        handle.Release();
        // Each round registers its data with a manager of its own; the handle is released first,
        // while that manager still exists.
        SND_ObjectManagerBase::DestroyInstance();
    }
}

TEST_F(HardwareVoices, TheVoiceManagersTableStartsVoicesByResourceIndex) {
    ASSERT_TRUE(Create());
    _tdstBlockResourceMem* block = Prepare(OneShot());
    EXPECT_EQ(renderer->GetResourceVoiceList(block), nullptr);  // no voice limit, no list
    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    // The list names resources by index, so the block is registered to get one.
    SNDObjectHandle handle = manager->RegisterRuntimeObject(block, SND_E_ADOT_RESOURCE | 1);
    const uint32_t index = handle.GetIndex();
    SND_VoiceList list;
    // One group with room for one voice, connected to the hardware voices by their callbacks.
    ASSERT_EQ(list.InitSingleGroup(SND_fn_pstGetHWVoiceCallbacks(), 1), 1);
    const _SoundParam params = hwvParams();
    SND_VoiceListEntry* first = list.Add(index, 0, 1, &params, 4, 0, nullptr);
    SND_VoiceListEntry* second = list.Add(index, 0, 1, &params, 2, 0, nullptr);
    list.FrameUpdate();  // budget 1: the one-shot that does not fit dies
    EXPECT_EQ(first->ulState, SND_k_ulVoicePlaying);
    EXPECT_EQ(second->ulState, SND_k_ulVoiceDead);
    EXPECT_EQ(list.Poll(second), 0);
    // The list already calls the voice playing, but its buffer starts only with the renderer's own
    // frame update.
    renderer->UpdateFrame();
    EXPECT_EQ(Describe(Info(first->lVoice).pAttack).status & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    kernel_testing::AdvanceClock(1.1);
    // The list's poll passes through to the hardware voice, finds the one-second sample finished
    // and frees it.
    EXPECT_EQ(list.Poll(first), 0);
    EXPECT_EQ(SND_fn_ulGetHWVoiceCount(), 0u);
    // An index that names nothing makes no voice.
    SND_VoiceListEntry* stray = list.Add(0xFFFFu, 0, 1, &params, 4, 0, nullptr);
    list.FrameUpdate();
    EXPECT_EQ(stray->ulState, SND_k_ulVoiceDead);
    // The list lets go of its entries before the handle and the manager they were resolved through
    // disappear.
    list.Clear();
    handle.Release();
    SND_ObjectManagerBase::DestroyInstance();
}

}  // namespace
