/*
 * Runs hardware streams from creation to their end on a fake clock, fed by a test source.
 * UpdateFrame() makes the first fill and starts the buffer; after that each Tick() moves the clock
 * by 10 ms and lets the mixer refill what the device has played. A stream goes from filling to
 * playing, then to draining once its source has ended, and last to drained. The source can end,
 * hold back its data or answer with too little, and the bytes in the ring show how the stream took
 * it. Streams share one write-ahead estimate, so what one of them sees changes how far ahead the
 * others write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwstream.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

// A 16-bit source: a constant value on every channel for a number of frames,
// then the end of the stream; or a fixed answer with a fixed frame count.
class HwsTestSource : public CTool {
public:
    HwsTestSource(uint32_t channels, uint32_t rate) { m_stFormat = {SND_k_ulKindPcm16, channels, rate}; }
    // The source stands at the head of its chain, so it refuses inputs and every input format.
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    void SetTestFormat(const SND_tdstAudioFormat& format) { m_stFormat = format; }
    // A fixed answer comes first, then the one call that is not ready, then the plain run of
    // values. The request counts frames, so the buffer takes that count times the channels in
    // samples.
    int32_t Process(SND_tdstToolRequest* request, uint32_t* produced, CTool*) override {
        ++calls;
        int16_t* out = static_cast<int16_t*>(request->pvBuffer);
        const uint32_t channels = m_stFormat.ulChannels;
        if (fixedAnswer) {
            // The whole request is filled, however few frames are then reported, so a stream that
            // trusted the buffer beyond the reported count would put this value in its ring.
            for (uint32_t i = 0; i < request->ulCount * channels; ++i) out[i] = 0x1234;  // never to be heard
            *produced = fixedProduced;
            return answer;
        }
        // The counter has already been raised, so the first request is number 1 and the default of
        // -1 matches none. A held request leaves value and done as they were, so the next one
        // carries on without a gap.
        if (calls == notReadyAt) {
            *produced = 0;
            return C_DATA_NOT_READY;
        }
        const uint64_t left = frames - done;
        // The comparison is made in 64 bits, and the result is narrowed only when it is below the
        // request's own 32-bit count.
        const uint32_t count = left < request->ulCount ? static_cast<uint32_t>(left) : request->ulCount;
        for (uint32_t i = 0; i < count * channels; ++i) out[i] = value;
        done += count;
        if (rising) ++value;
        *produced = count;
        // The end is told along with the last frames, not by an empty answer after them: with 4410
        // frames and requests of 441, the tenth brings 441 frames and the end.
        return done >= frames ? C_END_OF_STREAM : C_OK;
    }

    int16_t value = 3000;
    // More than six hours at 44100 Hz, so a source ends only in the test that sets a smaller
    // number.
    uint64_t frames = 1u << 30;
    uint64_t done = 0;
    bool fixedAnswer = false;
    int32_t answer = C_OK;
    uint32_t fixedProduced = 0;
    int calls = 0;
    int notReadyAt = -1;  // the call that answers that its data is not ready
    bool rising = false;  // each request one value higher
};

class HardwareStreams : public rendererkit::RendererTest {
protected:
    // The fake clock is on before the renderer is created and goes off only after the base
    // teardown, so the renderer's whole life runs on one clock.
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
        ASSERT_TRUE(Create());
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceKind, 1);
        // With 7 the 2D flag of the parameters decides whether a mono stream is 3D; with 0 a mono
        // sample is 3D in spite of that flag.
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1Kind3D, 7);
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1PanSwitch, 1);
    }
    void TearDown() override {
        RendererTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }

    static _SoundParam Params(bool twoD = true) {
        _SoundParam p{};
        // Pitch is 16.16 fixed point, so 0x10000 is 1.0 and plays at the source's own rate. The
        // volume, left at 0, means no attenuation.
        p.rPitch = 0x10000;
        p.ucPan = 64;
        p.ucFlags = twoD ? SND_k_ucParam2D : 0;
        return p;
    }
    CHWStreamToolPC* Make(CTool* source, bool twoD = true, int32_t priority = 3) {
        const _SoundParam params = Params(twoD);
        const uintptr_t handle = renderer->CreateHardwareStream(source, &resource, priority, 0, &params, 0);
        // A refused creation answers -1 as its handle, which becomes null here so that tests can
        // compare pointers.
        if (handle == static_cast<uintptr_t>(-1)) return nullptr;
        return renderer->FindHardwareStream(handle);
    }
    // The handle is the stream's address as a number. It can be formed from a destroyed stream
    // too, as the pointer is not followed.
    static uintptr_t Handle(CHWStreamToolPC* stream) { return reinterpret_cast<uintptr_t>(stream); }
    static IDirectSoundBuffer8* Buffer(CHWStreamToolPC* stream) { return stream->GetBuffer()->m_pBuffer8; }
    // One tick of the mixer 10 ms later.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The clock moves first, so that the mixer finds another 10 ms played when it runs.
            kernel_testing::AdvanceClock(0.01);
            renderer->MixerTick();
        }
    }
    // Both from and bytes count bytes, not samples, and together they must stay within the ring,
    // as nothing here checks them.
    static std::vector<int16_t> Samples(CHWStreamToolPC* stream, uint32_t from, uint32_t bytes) {
        const std::vector<BYTE> all = dsound_testing::BufferBytes(Buffer(stream));
        std::vector<int16_t> out(bytes / 2);
        std::memcpy(out.data(), all.data() + from, bytes);
        return out;
    }

    _tdstBlockResourceMem resource{};
};

TEST_F(HardwareStreams, TheRingIsTwentyChunksOfTenMilliseconds) {
    struct Case {
        // A chunk is rate / 100 whole frames: 441 x 4 = 1764 bytes for stereo at 44100 Hz. At
        // 22050 Hz the 220.5 frames are cut to 220, so the chunk is 440 bytes and the ring 20 x
        // 440 = 8800.
        uint32_t channels, rate, chunk, ring;
    } cases[] = {
        {2, 44100, 1764, 35280},
        {1, 44100, 882, 17640},
        {1, 22050, 440, 8800},  // 220 whole frames per chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate * c.channels);
        HwsTestSource source(c.channels, c.rate);
        CHWStreamToolPC* stream = Make(&source);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetState(), SND_k_lHWStreamFilling);
        EXPECT_EQ(stream->GetChunkBytes(), c.chunk);
        EXPECT_EQ(stream->GetRingBytes(), c.ring);
        const dsound_testing::BufferInfo b = dsound_testing::Describe(Buffer(stream));
        EXPECT_EQ(b.bytes, c.ring);
        EXPECT_EQ(b.format.nChannels, c.channels);
        EXPECT_EQ(b.format.nSamplesPerSec, c.rate);
        EXPECT_NE(b.flags & DSBCAPS_LOCDEFER, 0u);
        EXPECT_NE(b.flags & DSBCAPS_GLOBALFOCUS, 0u);
        // The ring is silent before the first fill.
        EXPECT_EQ(dsound_testing::BufferBytes(Buffer(stream)), std::vector<BYTE>(c.ring, 0));
        EXPECT_EQ(renderer->DestroyHardwareStream(Handle(stream)), 1);
        // A second destroy finds no such stream and answers 0.
        EXPECT_EQ(renderer->DestroyHardwareStream(Handle(stream)), 0);
    }
    // Only 16-bit sources of one or two channels, and never without a tool
    // or a resource.
    HwsTestSource six(6, 44100);
    EXPECT_EQ(Make(&six), nullptr);
    HwsTestSource coded(2, 44100);
    coded.SetTestFormat({SND_k_ulKindCoded, 2, 44100});
    EXPECT_EQ(Make(&coded), nullptr);
    const _SoundParam params = Params();
    EXPECT_EQ(renderer->CreateHardwareStream(nullptr, &resource, 0, 0, &params, 0), static_cast<uintptr_t>(-1));
    HwsTestSource source(2, 44100);
    EXPECT_EQ(renderer->CreateHardwareStream(&source, nullptr, 0, 0, &params, 0), static_cast<uintptr_t>(-1));
    // A refused creation must leave no half-made stream in the renderer's list.
    EXPECT_TRUE(renderer->GetHardwareStreams().empty());
}

// A stream is 3D only with one channel, and then either because the parameters don't ask for 2D or
// because a resource of kind 1 has 0 in its 3D word. For kind 6 that word does not count.
TEST_F(HardwareStreams, AStereoStreamIsNeverThreeDimensional) {
    struct Case {
        uint32_t channels;
        bool twoD;
        uint32_t kind, kind3D;
        bool threeD;
    } cases[] = {
        {1, false, 1, 7, true},  {1, true, 1, 0, true},   {1, true, 1, 7, false},
        {1, true, 6, 0, false},  {2, false, 1, 0, false}, {2, false, 6, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.twoD << " " << c.kind << " " << c.kind3D);
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceKind, c.kind);
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1Kind3D, c.kind3D);
        HwsTestSource source(c.channels, 44100);
        CHWStreamToolPC* stream = Make(&source, c.twoD);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ((dsound_testing::Describe(Buffer(stream)).flags & DSBCAPS_CTRL3D) != 0, c.threeD);
        EXPECT_EQ(stream->GetBuffer()->m_pBuffer3D != nullptr, c.threeD);
        renderer->DestroyHardwareStream(Handle(stream));
    }
}

TEST_F(HardwareStreams, TheRoomSendComesFromTheResourceOfEveryKind) {
    // A sample sends by its room-send flag; a multitrack or a synthesis
    // resource by its effects flag; a silence never.
    struct Case {
        // The flags are reduced to 0 or 1: an effects word of 7 gives a room send of 1.
        uint32_t kind, roomSend, effects, expected;
    } cases[] = {
        {1, 1, 0, 1}, {1, 0, 1, 0}, {6, 0, 1, 1}, {6, 0, 0, 0}, {9, 0, 7, 1}, {9, 1, 0, 0}, {8, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " room " << c.roomSend << " effects " << c.effects);
        // Clears what SetUp() and the case before wrote, so that only the words of this kind are
        // set.
        resource = {};
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceKind, c.kind);
        SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1Kind3D, 7);
        if (c.kind == 1) SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1RoomSend, c.roomSend);
        if (c.kind == 6) SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK6Effects, c.effects);
        if (c.kind == 9) SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK9Effects, c.effects);
        // The silence gets the same flag word as a sample and must ignore it.
        if (c.kind == 8 && c.roomSend) SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1RoomSend, 1);
        EXPECT_EQ(SND_fn_ulGetResourceRoomSend(&resource), c.expected);
        HwsTestSource source(2, 44100);
        CHWStreamToolPC* stream = Make(&source);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetBuffer()->m_ulRoomSend, c.expected);
        renderer->DestroyHardwareStream(Handle(stream));
    }
}

TEST_F(HardwareStreams, AShortSoundStartsDuringItsFirstFillAndDrains) {
    HwsTestSource source(2, 44100);
    // 4410 frames of 4 bytes are 17640 bytes, exactly half of the ring's 35280.
    source.frames = 4410;  // 100 ms
    CHWStreamToolPC* stream = Make(&source);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(renderer->UpdateFrame(), 1);
    // The source ended within the first fill, so the stream is started and is draining at once,
    // without a playing state in between.
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamDraining);
    const dsound_testing::BufferInfo b = dsound_testing::Describe(Buffer(stream));
    // The buffer loops even for a sound shorter than the ring. Without the silence behind it, old
    // contents would be heard before the ring comes round.
    EXPECT_NE(b.status & DSBSTATUS_LOOPING, 0u);
    EXPECT_EQ(b.priority, 3u);
    // The sound, then silence to the end of the ring.
    const std::vector<int16_t> sound = Samples(stream, 0, 17640);
    EXPECT_EQ(sound, std::vector<int16_t>(8820, 3000));
    const std::vector<int16_t> rest = Samples(stream, 17640, 17640);
    EXPECT_EQ(rest, std::vector<int16_t>(8820, 0));
    const int calls = source.calls;

    int ticks = 0;
    while (stream->GetState() != SND_k_lHWStreamDrained && ticks < 100) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamDrained);
    // A lap of the ring takes 20 ticks, so the stream has to notice its end in less than two laps.
    EXPECT_LT(ticks, 40);
    EXPECT_EQ(source.calls, calls);  // a draining stream asks its tool nothing

    // A drained stream is no longer fed and refuses parameters.
    const uint32_t offset = stream->GetWriteOffset();
    Tick(5);
    EXPECT_EQ(stream->GetWriteOffset(), offset);
    _SoundParam params = Params();
    params.rVolume = -20 * 65536;
    EXPECT_EQ(renderer->SetHardwareStreamParams(Handle(stream), &params, 0), 0);
    // The refused volume of -20 dB has not reached the buffer.
    EXPECT_EQ(dsound_testing::Describe(Buffer(stream)).volume, 0);
    EXPECT_EQ(renderer->DestroyHardwareStream(Handle(stream)), 1);
}

TEST_F(HardwareStreams, APlayingStreamStaysAheadOfTheDevice) {
    HwsTestSource source(2, 44100);
    CHWStreamToolPC* stream = Make(&source);
    ASSERT_NE(stream, nullptr);
    renderer->UpdateFrame();
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamPlaying);
    // Twenty chunks of 1764 bytes fill all 35280, so the offset has wrapped to the start.
    EXPECT_EQ(stream->GetWriteOffset(), 0u);  // the whole ring
    // Three seconds are 15 laps of the ring, enough to show any drift between writing and playing.
    Tick(300);
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamPlaying);
    const dsound_testing::BufferInfo b = dsound_testing::Describe(Buffer(stream));
    // No lock may reach into bytes that the device is playing.
    EXPECT_EQ(b.locksIntoPlayedSpan, 0u);
    EXPECT_EQ(b.outstandingLocks, 0u);
    // Three seconds were heard: 132300 frames asked of the tool, give or
    // take the distance kept ahead.
    EXPECT_GT(source.done, 132300u);
    // 8820 frames are one whole ring, the most that can be written ahead of the device.
    EXPECT_LT(source.done, 132300u + 8820u);
    const SND_tdstHWStreamWriteAhead shared = SND_fn_stGetHWStreamWriteAhead();
    // The cursor moves 10 ms between feeds, so the shared average settles there.
    EXPECT_NEAR(shared.fAverage, 10.0f, 1.0f);
    EXPECT_GE(shared.fTarget, 10.0f);
    EXPECT_LE(shared.fTarget, 200.0f);
    // The mix-down hears the stream's value.
    const dsound_testing::MixDown mix = dsound_testing::ReadMix(Device());
    ASSERT_GT(mix.samples.size(), 2000u);
    EXPECT_EQ(mix.samples[mix.samples.size() - 1000], 3000);
    renderer->DestroyHardwareStream(Handle(stream));
}

TEST_F(HardwareStreams, ACursorJumpSeenByOneStreamRaisesTheOthersTarget) {
    HwsTestSource first(2, 44100), second(2, 44100);
    CHWStreamToolPC* a = Make(&first);
    CHWStreamToolPC* b = Make(&second);
    renderer->UpdateFrame();
    Tick(50);
    const float before = SND_fn_stGetHWStreamWriteAhead().fTarget;
    // The ring's length is added before the subtraction so that the unsigned difference can't go
    // below zero. With an offset of 1764 and a cursor at 33516 this gives 3528 bytes, 20 ms ahead.
    const uint32_t aheadBefore = (b->GetWriteOffset() + 35280 - [&] {
        DWORD play = 0, write = 0;
        Buffer(b)->GetCurrentPosition(&play, &write);
        return write;
    }()) % 35280;

    // A's device cursor jumps 150 ms at once, past the target the steady
    // ticks gave.
    ASSERT_LT(before, 149.0f);
    DWORD play = 0, write = 0;
    Buffer(a)->GetCurrentPosition(&play, &write);
    // Stereo at 44100 Hz is 176.4 bytes per ms, so 26460 bytes are 150 ms. Both cursors move by
    // the same amount and wrap at the ring's end.
    dsound_testing::PinCursors(Buffer(a), (play + 26460) % 35280, (write + 26460) % 35280);
    // Feeds without moving the clock, so the jump is all that the first stream can see.
    renderer->FeedHardwareStreams(SND_k_lHWStreamPlaying);
    const float after = SND_fn_stGetHWStreamWriteAhead().fTarget;
    EXPECT_GE(after, 149.0f);
    // The raised target is shared state and must outlast the stream that caused it.
    renderer->DestroyHardwareStream(Handle(a));

    // B, whose cursor moves as before, now keeps that far ahead.
    Tick(1);
    Buffer(b)->GetCurrentPosition(&play, &write);
    const uint32_t aheadAfter = (b->GetWriteOffset() + 35280 - write) % 35280;
    EXPECT_GT(aheadAfter, aheadBefore);
    // One tick of 10 ms is allowed for: a target of 149 ms asks for at least 139 x 176.4, that is
    // 24519 bytes.
    EXPECT_GE(aheadAfter, static_cast<uint32_t>((after - 10.0f) * 176.4f));
    renderer->DestroyHardwareStream(Handle(b));
}

TEST_F(HardwareStreams, ParametersArePreparedOnDemandAndAppliedAsForAVoice) {
    HwsTestSource source(2, 44100);
    CHWStreamToolPC* stream = Make(&source);
    _SoundParam params = Params();
    params.ucPan = 124;
    params.rVolume = -6 * 65536;
    params.rPitch = 0x8000;
    // The stream has not been started yet; parameters are taken while it is still filling.
    EXPECT_EQ(renderer->SetHardwareStreamParams(Handle(stream), &params, 0), 1);
    const dsound_testing::BufferInfo b = dsound_testing::Describe(Buffer(stream));
    EXPECT_EQ(b.pan, 2408);
    // The 16.16 value of -6 dB becomes DirectSound's hundredths of a decibel, and the pitch of
    // 0x8000 is 0.5, which halves 44100 Hz to 22050.
    EXPECT_EQ(b.volume, -600);
    EXPECT_EQ(b.frequency, 22050u);
    EXPECT_EQ(renderer->SetHardwareStreamParams(0, &params, 0), 0);
    EXPECT_EQ(renderer->SetHardwareStreamParams(Handle(stream), nullptr, 0), 0);
    renderer->DestroyHardwareStream(Handle(stream));
}

TEST_F(HardwareStreams, WhatTheToolDidNotProduceIsSilence) {
    // After a lap of the value, the tool answers with fewer frames than asked.
    struct Case {
        const char* name;
        int32_t answer;
        // With an answer of no data even the 100 frames reported are dropped. With C_OK those 100
        // are kept and the other 341 of the chunk become silence.
        uint32_t produced;
        int16_t firstSample;
    } cases[] = {
        {"ok, nothing produced", C_OK, 0, 0},
        {"near the end, nothing produced", C_NEAR_END_OF_STREAM, 0, 0},
        {"an error", C_ERROR, 0, 0},
        {"no data", C_NO_DATA, 100, 0},
        {"ok, some produced", C_OK, 100, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HwsTestSource source(2, 44100);
        CHWStreamToolPC* stream = Make(&source);
        renderer->UpdateFrame();
        // Switched only after the first fill, so the ring holds 3000 throughout and anything left
        // over from that lap would show.
        source.fixedAnswer = true;
        source.answer = c.answer;
        source.fixedProduced = c.produced;
        // The device comes round to the ring's start after a lap less the
        // distance kept ahead.
        Tick(12);
        ASSERT_GT(stream->GetWriteOffset(), 0u);
        const std::vector<int16_t> chunk = Samples(stream, 0, 1764);
        EXPECT_EQ(chunk.front(), c.firstSample);
        EXPECT_EQ(chunk.back(), 0);  // never the value of the lap before
        renderer->DestroyHardwareStream(Handle(stream));
    }
}

TEST_F(HardwareStreams, AFillHeldByDataNotReadyGoesOnWhereItStopped) {
    HwsTestSource source(2, 44100);
    source.rising = true;
    source.value = 1;
    source.notReadyAt = 6;  // the sixth chunk waits
    CHWStreamToolPC* stream = Make(&source);
    EXPECT_EQ(renderer->UpdateFrame(), 1);
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamFilling);  // not started while held
    // The five chunks already written stay, and the offset marks where the next fill goes on.
    EXPECT_EQ(stream->GetWriteOffset(), 5u * 1764u);
    EXPECT_EQ(dsound_testing::Describe(Buffer(stream)).status & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(renderer->UpdateFrame(), 1);
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamPlaying);
    EXPECT_EQ(stream->GetWriteOffset(), 0u);
    // Twenty chunks in the order the tool gave them.
    for (uint32_t chunk = 0; chunk < 20; ++chunk)
        EXPECT_EQ(Samples(stream, chunk * 1764, 4)[0], static_cast<int16_t>(chunk + 1)) << chunk;
    renderer->DestroyHardwareStream(Handle(stream));
}

TEST_F(HardwareStreams, AFailedLockFailsTheFeedAndTheNextTriesAgain) {
    HwsTestSource source(2, 44100);
    CHWStreamToolPC* stream = Make(&source);
    // Makes a single Lock call fail, so the second UpdateFrame() below gets through.
    dsound_testing::FailCall("IDirectSoundBuffer8::Lock", DSERR_INVALIDCALL, 1, 0);
    EXPECT_EQ(renderer->UpdateFrame(), 0);
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamFilling);
    // The offset has not moved past the failed chunk, so the retry leaves no hole in the ring.
    EXPECT_EQ(stream->GetWriteOffset(), 0u);
    EXPECT_EQ(renderer->UpdateFrame(), 1);
    EXPECT_EQ(stream->GetState(), SND_k_lHWStreamPlaying);
    renderer->DestroyHardwareStream(Handle(stream));
}

}  // namespace
