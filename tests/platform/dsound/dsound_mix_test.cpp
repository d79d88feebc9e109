// What is heard: the mix-down sample for sample, gains, resampling, sums and
// clipping, 3D distance, bytes written too late, and the WAV file.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "tests/platform/dsound/DSoundKit.h"

namespace {

using dsoundkit::Desc;
using dsoundkit::k400msStereo;
using dsoundkit::Pcm;

// Known samples go into buffers, the fake clock is moved, and the device's mix-down is compared
// with values worked out by hand. Time sets the length: at 44100 Hz, 10 ms give 441 frames, or 882
// samples in stereo. The device goes on mixing across the cases of a test, so a case clears the
// mix just before it plays and stops its buffer before it reads; otherwise old frames or an old
// buffer would be counted in. The last tests take the mix-down out to a WAV file, first directly
// and then through the release of the device.
class DSoundMix : public dsoundkit::DSoundTest {
protected:
    // The mix-down's channel (0 left, 1 right) from frame `from` on.
    static std::vector<int16_t> Channel(const dsound_testing::MixDown& mix, int channel, size_t from = 0) {
        std::vector<int16_t> out;
        // Samples are interleaved, so the walk starts at from * channels + channel and steps by
        // the channel count: stereo, channel 1, from frame 2 reads samples 5, 7, 9 and so on.
        for (size_t i = from * mix.channels + channel; i < mix.samples.size(); i += mix.channels)
            out.push_back(mix.samples[i]);
        return out;
    }
    // The listener of a primary buffer made for it (held by the fixture);
    // null when the device refused the buffer.
    IDirectZaver3OListener8* PrimaryListener() {
        // A primary buffer is described with size 0 and no format of its own.
        DSBUFFERDESC primaryDesc = Desc(17, 0, nullptr);
        IDirectSoundBuffer* primary = nullptr;
        if (device->CreateSoundBuffer(&primaryDesc, &primary, nullptr) != DS_OK) return nullptr;
        // The list owns this reference, so the listener's buffer lives on after this method
        // returns.
        held.push_back(primary);
        return Query<IDirectZaver3OListener8>(primary, IID_IDirectZaver3OListener8);
    }
};

TEST_F(DSoundMix, OneBufferAtTheDeviceRateComesOutAsWritten) {
    Open();
    IDirectSoundBuffer8* buffer = Make(dsoundkit::kAllControls2D, k400msStereo, Pcm(2, 44100));
    std::vector<int16_t> written(k400msStereo / 2);
    // 7919 is odd, so the values do not repeat within 65536 samples. The buffer has 35280, all
    // different, and a shift by one sample or a swap of the channels would show.
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    Fill(buffer, Samples(written));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(500);  // past the wrap
    const auto mix = dsound_testing::ReadMix(device);
    // 500 ms are 22050 frames and the buffer holds 17640, so the last 4410 frames come from its
    // second round. Sample 35280 must again equal written[0].
    ASSERT_EQ(mix.samples.size(), 22050u * 2);
    // The comparison is exact: with equal rates and no gain the mix may not even round.
    for (size_t i = 0; i < mix.samples.size(); ++i)
        ASSERT_EQ(mix.samples[i], written[i % written.size()]) << "sample " << i;
}

// 10^(mb / 2000), and silence at -10000.
double Gain(LONG millibels) { return millibels <= -10000 ? 0.0 : std::pow(10.0, millibels / 2000.0); }

TEST_F(DSoundMix, VolumeAndPanScaleByTheirMillibels) {
    Open();
    struct Case {
        LONG volume;
        LONG pan;
    };
    for (const Case c : {Case{-600, 0}, Case{0, -10000}, Case{0, 10000}, Case{0, -2000}, Case{-300, 700},
                         Case{-10000, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << c.pan);
        // 4410 frames last 100 ms, twice what is played.
        IDirectSoundBuffer8* buffer = Make(dsoundkit::kAllControls2D, 4410 * 4, Pcm(2, 44100));
        Fill(buffer, Constant(4410 * 2, 10000));
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        // Frames mixed in the cases before are still kept by the device; without this the size
        // check below would fail from the second case on.
        dsound_testing::ClearMix(device);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        AdvanceMs(50);
        // Earlier buffers stay held, so one left playing would be added to the next case.
        ASSERT_EQ(buffer->Stop(), DS_OK);
        const auto mix = dsound_testing::ReadMix(device);
        ASSERT_EQ(mix.samples.size(), 2205u * 2);
        // Pan only ever lowers one side: a positive pan lowers the left, a negative one the right.
        // For volume -300 and pan 700 the left gets -1000 in all, 10000 x 0.316 = 3162, and the
        // right gets -300 alone, 7079.
        const double left = 10000 * Gain(c.volume) * Gain(std::min<LONG>(0, -c.pan));
        const double right = 10000 * Gain(c.volume) * Gain(std::min<LONG>(0, c.pan));
        for (size_t i = 0; i < 2205; ++i) {
            ASSERT_NEAR(mix.samples[2 * i], left, 1.0) << i;
            ASSERT_NEAR(mix.samples[2 * i + 1], right, 1.0) << i;
        }
        // A number written out by hand, so that a mistake in Gain itself could not hide on both
        // sides of the comparison.
        if (c.volume == -600) {
            EXPECT_NEAR(mix.samples[0], 5012, 1);  // x 0.501
        }
        // At full pan the far side must be exactly zero, not just within the tolerance.
        if (c.pan == -10000) {
            EXPECT_EQ(mix.samples[1], 0);
        }
    }
}

TEST_F(DSoundMix, ToneAtHalfTheRateIsResampledToItsPitchAndLevel) {
    Open();
    // 1 kHz in a 22050 Hz mono buffer of exactly 1 s (1000 periods... 22.05 samples each).
    constexpr DWORD rate = 22050;
    // One second of a 1000 Hz tone is a whole number of periods, so the loop joins without a jump.
    std::vector<int16_t> tone(rate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lrint(10000 * std::sin(2 * M_PI * 1000.0 * i / rate)));
    IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRLVOLUME, rate * 2, Pcm(1, rate));
    Fill(buffer, Samples(tone));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(1000);
    const auto mix = dsound_testing::ReadMix(device);
    ASSERT_EQ(mix.rate, 44100u);
    const auto left = Channel(mix, 0);
    ASSERT_EQ(left.size(), 44100u);
    EXPECT_EQ(Channel(mix, 1), left);  // mono feeds both channels
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        // Zero counts as positive, so a sample that lands on zero does not make two crossings out
        // of one.
        if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(left[i])));
    }
    // Copied frame for frame without resampling, the tone would come out at 2 kHz with about 4000
    // crossings. The tolerance covers the ends, as the first rise from zero has no sample before
    // it.
    EXPECT_NEAR(crossings, 2000, 2);  // 1 kHz: two crossings a period
    EXPECT_NEAR(peak, 10000, 150);
}

TEST_F(DSoundMix, BuffersSumAndClip) {
    Open();
    struct Case {
        int16_t a;
        int16_t b;
        int16_t heard;
    };
    // 20000 + 20000 is 40000, which must be held at 32767; plain 16-bit arithmetic would wrap it
    // to -25536. The last case adds opposite signs and needs no clipping.
    for (const Case c : {Case{1000, 2000, 3000}, Case{20000, 20000, 32767}, Case{-20000, -20000, -32768},
                         Case{30000, -10000, 20000}}) {
        SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
        IDirectSoundBuffer8* a = Make(0, 4410 * 4, Pcm(2, 44100));
        // Half the bytes but the same 4410 frames, since this one is mono. It feeds both sides, so
        // left and right have the same sum.
        IDirectSoundBuffer8* b = Make(0, 4410 * 2, Pcm(1, 44100));
        Fill(a, Constant(4410 * 2, c.a));
        Fill(b, Constant(4410, c.b));
        dsound_testing::ClearMix(device);
        ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // The fake clock does not move between the two Play calls, so both buffers are in the mix
        // from the first frame.
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        AdvanceMs(20);
        a->Stop();
        b->Stop();
        const auto mix = dsound_testing::ReadMix(device);
        ASSERT_EQ(mix.samples.size(), 882u * 2);
        for (int16_t s : mix.samples) ASSERT_EQ(s, c.heard);
    }
}

// The buffers' formats differ from the mix format in sample width and in channel count, and each
// is converted on its way in.
TEST_F(DSoundMix, FormatsFeedTheMixFormat) {
    Open();
    DSBUFFERDESC primaryDesc = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    held.push_back(primary);

    // 8-bit samples are unsigned.
    IDirectSoundBuffer8* narrow = Make(0, 441, Pcm(1, 44100, 8));
    // 0xC0 is 192, which is 64 above the unsigned middle of 128, and 64 x 256 = 16384 in 16 bits.
    // Read as a signed byte it would come out negative.
    Fill(narrow, std::vector<BYTE>(441, 0xC0));
    ASSERT_EQ(narrow->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    // Stopped before the format changes, so that only the stereo buffer is heard in the second
    // half.
    narrow->Stop();
    auto mix = dsound_testing::ReadMix(device);
    ASSERT_EQ(mix.samples.size(), 882u);
    for (int16_t s : mix.samples) ASSERT_EQ(s, 64 * 256);

    // A stereo buffer on a mono mix format is averaged; the new format starts the mix-down again.
    WAVEFORMATEX mono = Pcm(1, 44100);
    ASSERT_EQ(primary->SetFormat(&mono), DS_OK);
    EXPECT_TRUE(dsound_testing::ReadMix(device).samples.empty());
    IDirectSoundBuffer8* stereo = Make(0, 4410 * 4, Pcm(2, 44100));
    std::vector<int16_t> frames;
    // Unequal sides tell averaging from its alternatives: (10000 + 2000) / 2 = 6000, while a sum
    // would give 12000 and a single side 10000 or 2000.
    for (int i = 0; i < 4410; ++i) frames.insert(frames.end(), {10000, 2000});
    Fill(stereo, Samples(frames));
    ASSERT_EQ(stereo->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    mix = dsound_testing::ReadMix(device);
    EXPECT_EQ(mix.channels, 1);
    // One channel now, so 10 ms are 441 samples and not 882.
    ASSERT_EQ(mix.samples.size(), 441u);
    for (int16_t s : mix.samples) ASSERT_EQ(s, 6000);
}

TEST_F(DSoundMix, PrimaryVolumeScalesTheWholeMix) {
    Open();
    DSBUFFERDESC primaryDesc = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    held.push_back(primary);
    // Neither buffer is made with a volume control, so the drop comes from the primary alone:
    // (6000 + 4000) x 0.501 = 5012.
    ASSERT_EQ(primary->SetVolume(-600), DS_OK);
    IDirectSoundBuffer8* a = Make(0, 441 * 4, Pcm(2, 44100));
    IDirectSoundBuffer8* b = Make(0, 441 * 4, Pcm(2, 44100));
    Fill(a, Constant(441 * 2, 6000));
    Fill(b, Constant(441 * 2, 4000));
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    const auto mix = dsound_testing::ReadMix(device);
    ASSERT_EQ(mix.samples.size(), 882u);
    for (int16_t s : mix.samples) ASSERT_NEAR(s, 5012, 1);
}

TEST_F(DSoundMix, ThreeDBufferIsAttenuatedByTheRollOffLaw) {
    Open();
    IDirectZaver3OListener8* listener = PrimaryListener();
    ASSERT_NE(listener, nullptr);
    struct Case {
        const char* what;
        DWORD mode;
        D3DVECTOR position;
        float listenerX;
        float rolloff;
        float maxDistance;
        double gain;
        // Cases straight ahead or with 3D disabled leave this out and expect both sides alike.
        double leftShare = 1.0;  // of the gain: a buffer on the right is quieter on the left
    };
    // The expected gain is 1 / (1 + rolloff x (d - 1)), with d held between the minimum distance
    // of 1 and the maximum. At 5 away with roll-off 2 that is 1 / (1 + 2 x 4) = 1/9; with the
    // maximum at 3 it is 1 / (1 + 2 x 2) = 1/5. The listener at x = 2 makes 4 a distance of 2,
    // except in head-relative mode, where it stays 4. For (3, 0, 4) the sideways part is 3/5, so
    // the left ear loses 3/5 of the full 2000.
    const Case cases[] = {
        {"inside the minimum", DS3DMODE_NORMAL, {0, 0, 0.5f}, 0, 1, 1e9f, 1.0},
        {"5 away", DS3DMODE_NORMAL, {0, 0, 5}, 0, 1, 1e9f, 1.0 / 5},
        {"5 away, roll-off 2", DS3DMODE_NORMAL, {3, 0, 4}, 0, 2, 1e9f, 1.0 / 9, Gain(-2000 * 3 / 5)},
        {"held at the maximum", DS3DMODE_NORMAL, {0, 0, 5}, 0, 2, 3, 1.0 / 5},
        {"from the listener", DS3DMODE_NORMAL, {4, 0, 0}, 2, 1, 1e9f, 1.0 / 2, Gain(-2000)},
        {"head-relative: from the origin", DS3DMODE_HEADRELATIVE, {4, 0, 0}, 2, 1, 1e9f, 1.0 / 4, Gain(-2000)},
        {"disabled: centred", DS3DMODE_DISABLE, {0, 0, 50}, 0, 1, 1e9f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DS3DLISTENER values{sizeof(DS3DLISTENER), {c.listenerX, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0},
                            1, c.rolloff, 1};
        // The listener outlives the cases, so all its values are written anew and nothing carries
        // over from the case before.
        ASSERT_EQ(listener->SetAllParameters(&values, DS3D_IMMEDIATE), DS_OK);
        // DirectSound takes 3D control on mono buffers only; the two sides heard below are made by
        // the panning.
        IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRL3D, 4410 * 2, Pcm(1, 44100));
        auto* spatial = Query<IDirectZaver3OBuffer>(buffer, IID_IDirectZaver3OBuffer);
        Fill(buffer, Constant(4410, 9000));
        ASSERT_EQ(spatial->SetMode(c.mode, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(spatial->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(spatial->SetMaxDistance(c.maxDistance, DS3D_IMMEDIATE), DS_OK);
        dsound_testing::ClearMix(device);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        AdvanceMs(10);
        buffer->Stop();
        const auto mix = dsound_testing::ReadMix(device);
        ASSERT_EQ(mix.samples.size(), 882u);
        for (size_t i = 0; i < mix.samples.size(); i += 2) {
            ASSERT_NEAR(mix.samples[i], 9000 * c.gain * c.leftShare, 1.0) << i;
            // No case lies to the left, so the right ear gets the full distance gain each time.
            ASSERT_NEAR(mix.samples[i + 1], 9000 * c.gain, 1.0) << i;
        }
    }
}

// A 3D buffer is heard from where it lies against the listener's right
// (top x front): the near ear at its level, the far ear 20 dB down when it is
// straight to one side, both alike ahead, behind, above or on the listener.
TEST_F(DSoundMix, ThreeDBufferIsPannedByItsDirectionFromTheListener) {
    Open();
    IDirectZaver3OListener8* listener = PrimaryListener();
    ASSERT_NE(listener, nullptr);
    const D3DVECTOR ahead{0, 0, 1}, up{0, 1, 0};
    struct Case {
        const char* what;
        DWORD mode;
        D3DVECTOR position;
        D3DVECTOR front;
        D3DVECTOR top;
        double left;  // of the level on each side
        double right;
    };
    // In numbers, with a level of 9000: the far ear hears 900 straight to the side and about 1767
    // at 45 degrees.
    const double far = Gain(-2000), halfway = Gain(-1414);  // 45 degrees: 2000 x cos 45
    // The positions stay within the minimum distance of 1, even (0.5, 0, 0.5) at about 0.71, so
    // distance takes nothing off and direction alone is measured. Right is top x front: (0, 1, 0)
    // x (0, 0, 1) = (1, 0, 0). With both axes negated the product is the same, and with the front
    // along +x it becomes (0, 0, -1). Equal front and top give a zero vector, hence no side.
    const Case cases[] = {
        {"right", DS3DMODE_NORMAL, {0.5f, 0, 0}, ahead, up, far, 1},
        {"left", DS3DMODE_NORMAL, {-0.5f, 0, 0}, ahead, up, 1, far},
        {"ahead", DS3DMODE_NORMAL, {0, 0, 0.5f}, ahead, up, 1, 1},
        {"behind", DS3DMODE_NORMAL, {0, 0, -0.5f}, ahead, up, 1, 1},
        {"above", DS3DMODE_NORMAL, {0, 0.5f, 0}, ahead, up, 1, 1},
        {"on the listener", DS3DMODE_NORMAL, {0, 0, 0}, ahead, up, 1, 1},
        {"ahead and to the right", DS3DMODE_NORMAL, {0.5f, 0, 0.5f}, ahead, up, halfway, 1},
        // Front and top as the engine sends them (z turned): +x is still right.
        {"right, axes turned", DS3DMODE_NORMAL, {0.5f, 0, 0}, {0, 0, -1}, {0, -1, 0}, far, 1},
        {"listener facing +x: -z is right", DS3DMODE_NORMAL, {0, 0, -0.5f}, {1, 0, 0}, up, far, 1},
        {"front and top alike: no side", DS3DMODE_NORMAL, {0.5f, 0, 0}, ahead, ahead, 1, 1},
        {"head-relative: x is right whatever the listener", DS3DMODE_HEADRELATIVE, {-0.5f, 0, 0}, {1, 0, 0}, up,
         1, far},
        {"disabled: centred", DS3DMODE_DISABLE, {0.5f, 0, 0}, ahead, up, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Distance, roll-off and Doppler factors are all 1, with the listener at rest at the
        // origin, so front and top are what changes between cases.
        DS3DLISTENER values{sizeof(DS3DLISTENER), {0, 0, 0}, {0, 0, 0}, c.front, c.top, 1, 1, 1};
        ASSERT_EQ(listener->SetAllParameters(&values, DS3D_IMMEDIATE), DS_OK);
        IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRL3D, 4410 * 2, Pcm(1, 44100));
        auto* spatial = Query<IDirectZaver3OBuffer>(buffer, IID_IDirectZaver3OBuffer);
        Fill(buffer, Constant(4410, 9000));
        ASSERT_EQ(spatial->SetMode(c.mode, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(spatial->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_IMMEDIATE), DS_OK);
        dsound_testing::ClearMix(device);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        AdvanceMs(10);
        buffer->Stop();
        const auto mix = dsound_testing::ReadMix(device);
        ASSERT_EQ(mix.samples.size(), 882u);
        for (size_t i = 0; i < mix.samples.size(); i += 2) {
            ASSERT_NEAR(mix.samples[i], 9000 * c.left, 1.0) << i;
            ASSERT_NEAR(mix.samples[i + 1], 9000 * c.right, 1.0) << i;
        }
    }
}

// Deferred values wait for the commit whatever finite floats they are, and
// the mix places a buffer at the far ends of the float range as it places one
// nearby: the way and the distance between two such points leave the float
// range, so they are not worked out in floats.
TEST_F(DSoundMix, DeferredPositionsAtTheFloatLimitsAreHeardWhereTheyLie) {
    Open();
    IDirectZaver3OListener8* listener = PrimaryListener();
    ASSERT_NE(listener, nullptr);
    constexpr float kMax = std::numeric_limits<float>::max();
    const D3DVECTOR ahead{0, 0, 1}, up{0, 1, 0};
    const double far = Gain(-2000);
    struct Case {
        const char* what;
        DWORD mode;
        D3DVECTOR position;
        D3DVECTOR listenerAt;
        D3DVECTOR front, top;
        double left, right;  // of the level at the maximum distance, 4
    };
    // The first case is 2 x kMax apart, which is infinity in a float. In the second the heights
    // are equal, so the way is purely to the left. With the largest axes it is the product top x
    // front that leaves the range. In the head-relative case the listener's own place must not
    // count.
    const Case cases[] = {
        {"largest right of the lowest", DS3DMODE_NORMAL, {kMax, 0, 0}, {-kMax, 0, 0}, ahead, up, far, 1},
        {"lowest left of the largest", DS3DMODE_NORMAL, {-kMax, -kMax, 0}, {kMax, -kMax, 0}, ahead, up, 1, far},
        {"largest axes", DS3DMODE_NORMAL, {kMax, 0, 0}, {0, 0, 0}, {0, 0, kMax}, {0, kMax, 0}, far, 1},
        {"ahead, far off", DS3DMODE_NORMAL, {0, 0, kMax}, {0, 0, -kMax}, ahead, up, 1, 1},
        {"head-relative, largest left", DS3DMODE_HEADRELATIVE, {-kMax, 0, 0}, {kMax, 0, 0}, ahead, up, 1, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirectSoundBuffer8* buffer = Make(DSBCAPS_CTRL3D, 4410 * 2, Pcm(1, 44100));
        auto* spatial = Query<IDirectZaver3OBuffer>(buffer, IID_IDirectZaver3OBuffer);
        Fill(buffer, Constant(4410, 9000));
        // Set at once, not deferred. The distance is held at 4, which gives 1 / (1 + 3) = 1/4 of
        // the level however far off the buffer lies.
        ASSERT_EQ(spatial->SetMaxDistance(4, DS3D_IMMEDIATE), DS_OK);
        DS3DLISTENER values{sizeof(DS3DLISTENER), c.listenerAt, {kMax, -kMax, kMax}, c.front, c.top, 1, 1, 1};
        // From here to the commit the values are deferred on two objects, the listener and the
        // buffer.
        ASSERT_EQ(listener->SetAllParameters(&values, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(spatial->SetMode(c.mode, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(spatial->SetPosition(c.position.x, c.position.y, c.position.z, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(spatial->SetVelocity(-kMax, kMax, -kMax, DS3D_DEFERRED), DS_OK);
        D3DVECTOR now{};
        // Reads the value in force, which for a new buffer is still the origin.
        ASSERT_EQ(spatial->GetPosition(&now), DS_OK);
        EXPECT_EQ(now.x, 0.0f) << "waits for the commit";
        // One commit on the listener also brings the buffer's waiting mode, position and velocity
        // into force.
        ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
        ASSERT_EQ(spatial->GetPosition(&now), DS_OK);
        EXPECT_EQ(now.x, c.position.x);
        EXPECT_EQ(now.y, c.position.y);
        ASSERT_EQ(spatial->GetVelocity(&now), DS_OK);
        EXPECT_EQ(now.y, kMax);

        dsound_testing::ClearMix(device);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        AdvanceMs(10);
        buffer->Stop();
        const auto mix = dsound_testing::ReadMix(device);
        ASSERT_EQ(mix.samples.size(), 882u);
        for (size_t i = 0; i < mix.samples.size(); i += 2) {
            // 9000 / 4 = 2250 at the near ear and 225 at the far one.
            ASSERT_NEAR(mix.samples[i], 9000 / 4.0 * c.left, 1.0) << i;
            ASSERT_NEAR(mix.samples[i + 1], 9000 / 4.0 * c.right, 1.0) << i;
        }
    }
}

TEST_F(DSoundMix, BytesWrittenBehindTheWriteCursorAreNotHeard) {
    Open();
    IDirectSoundBuffer8* buffer = Make(0, k400msStereo, Pcm(2, 44100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(10);
    // After 10 ms the play cursor is at byte 1764, frame 441, and the write cursor at 3528, frame
    // 882.
    const auto [play, write] = Cursors(buffer);
    ASSERT_EQ(play, 1764u);

    // Fills a span with samples of 1000. Only the first part of the lock is written, so the span
    // must not run over the buffer's end; none of the three calls here does.
    auto write1000 = [&](DWORD offset, DWORD bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        // Lock counts bytes, Constant counts 16-bit samples, hence the half; the copy below goes
        // by bytes again.
        const auto samples = Constant((n1 + n2) / 2, 1000);
        std::copy(samples.begin(), samples.begin() + n1, static_cast<BYTE*>(p1));
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    };
    // Frames 441 to 640 lie wholly before the write cursor at frame 882. The lock still succeeds
    // and is only counted.
    write1000(play, 800);  // the device took these bytes already
    EXPECT_EQ(dsound_testing::Describe(buffer).locksIntoPlayedSpan, 1u);
    write1000(write + 400, 800);  // ahead of the write cursor: heard
    EXPECT_EQ(dsound_testing::Describe(buffer).locksIntoPlayedSpan, 1u);

    AdvanceMs(40);
    auto mix = dsound_testing::ReadMix(device);
    const auto left = Channel(mix, 0);
    ASSERT_EQ(left.size(), 2205u);
    // The buffer started at 0 with the mix-down and has not wrapped, so a buffer frame and a mix
    // frame have the same number.
    for (size_t frame = 441; frame < 641; ++frame) ASSERT_EQ(left[frame], 0) << frame;
    // (3528 + 400) / 4 = frame 982.
    const size_t ahead = (write + 400) / 4;
    for (size_t frame = ahead; frame < ahead + 200; ++frame) ASSERT_EQ(left[frame], 1000) << frame;
    // The sound starts at the written frame and not one earlier.
    EXPECT_EQ(left[ahead - 1], 0);

    // A stopped buffer adds silence.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // The whole buffer now holds 1000, so the silence below comes from the stop and not from empty
    // bytes.
    write1000(0, k400msStereo);
    dsound_testing::ClearMix(device);
    AdvanceMs(20);
    mix = dsound_testing::ReadMix(device);
    ASSERT_EQ(mix.samples.size(), 882u * 2);
    for (int16_t s : mix.samples) ASSERT_EQ(s, 0);
}

TEST_F(DSoundMix, MixDownKeepsItsWindowAndCountsWhatItDropped) {
    dsound_testing::DeviceProfile profile;
    // 0.1 s at 44100 Hz is a window of 4410 frames. The profile is set before Open, so that the
    // device is made with it.
    profile.mixKeepSeconds = 0.1;
    dsound_testing::SetDeviceProfile(profile);
    Open();
    // Nothing is playing, yet the mix goes on as silence: 300 ms are 13230 frames, of which 4410
    // are kept and 8820 dropped.
    AdvanceMs(300);
    auto mix = dsound_testing::ReadMix(device);
    EXPECT_EQ(mix.samples.size(), 4410u * 2);
    EXPECT_EQ(mix.droppedFrames, 8820u);
    // Clearing also puts the dropped count back to 0.
    dsound_testing::ClearMix(device);
    mix = dsound_testing::ReadMix(device);
    EXPECT_TRUE(mix.samples.empty());
    EXPECT_EQ(mix.droppedFrames, 0u);
}

// ---- WAV -------------------------------------------------------------------------------------
std::string Shell(const std::string& command) {
    std::string out;
    // A command that cannot be started, or that prints nothing to standard output, gives an empty
    // string, which the comparisons then report. Lines longer than the array arrive in pieces and
    // are joined.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, pipe)) out += line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A name no other run of the program shares.
std::filesystem::path TempFile(const char* name) {
    // Only a path is made here, no file; whoever writes to it also removes it.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() / ("kolm-dsound-" + std::to_string(stamp) + "-" + name);
}

TEST_F(DSoundMix, WavFileIsReadBySox) {
    // Without sox the test fails here; it is not skipped.
    ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox is installed by scripts/install-deps.sh";
    dsound_testing::MixDown mix;
    mix.channels = 2;
    mix.rate = 22050;
    // The left rises from -15000 to 14970 and the right falls from 0 to -999, so swapped channels,
    // lost signs or swapped bytes would all show.
    for (int i = 0; i < 1000; ++i) mix.samples.insert(mix.samples.end(), {static_cast<int16_t>(i * 30 - 15000),
                                                                          static_cast<int16_t>(-i)});
    const auto wav = TempFile("mix.wav");
    const auto raw = TempFile("mix.raw");
    ASSERT_TRUE(dsound_testing::WriteWav(mix, wav.string()));
    EXPECT_EQ(Shell("sox --i -r " + wav.string()), "22050");
    EXPECT_EQ(Shell("sox --i -c " + wav.string()), "2");
    EXPECT_EQ(Shell("sox --i -b " + wav.string()), "16");
    // This count is per channel: 1000 frames, though 2000 samples were written.
    EXPECT_EQ(Shell("sox --i -s " + wav.string()), "1000");
    // Headerless signed 16-bit output, low byte first, so the data can be compared without reading
    // the WAV header.
    ASSERT_EQ(std::system(("sox " + wav.string() + " -t s16 -e signed-integer -L " + raw.string()).c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), mix.samples.size() * 2);
    for (size_t i = 0; i < mix.samples.size(); ++i) {
        // Each byte goes through uint8_t first, because a negative char would be sign-extended and
        // overwrite the high byte.
        const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        ASSERT_EQ(s, mix.samples[i]) << i;
    }
    std::filesystem::remove(wav);
    std::filesystem::remove(raw);
    // The parent directory does not exist, so the write must report failure.
    EXPECT_FALSE(dsound_testing::WriteWav(mix, (TempFile("missing") / "mix.wav").string()));
}

TEST_F(DSoundMix, ReleasedDeviceLeavesItsWavWhenAsked) {
    const auto wav = TempFile("released.wav");
    // Whatever is found at this path afterwards was then written by this test.
    std::filesystem::remove(wav);
    ASSERT_EQ(setenv("KOLM_SOUND_WAV", wav.c_str(), 1), 0);
    Open();
    IDirectSoundBuffer8* buffer = Make(0, 4410 * 4, Pcm(2, 44100));
    Fill(buffer, Constant(4410 * 2, 1234));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    AdvanceMs(100);
    // The objects go before the device, and it is the device's release that leaves the file.
    // Clearing the list and the pointer keeps them from being released a second time.
    for (IUnknown* object : held) object->Release();
    held.clear();
    device->Release();
    device = nullptr;
    // The environment belongs to the whole process, so later tests would inherit the setting.
    unsetenv("KOLM_SOUND_WAV");

    std::ifstream in(wav, std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A 44-byte header and 100 ms of 4-byte frames: 44 + 17640 = 17684.
    ASSERT_EQ(bytes.size(), 44u + 4410u * 4);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
    // The first sample follows the header, low byte first: 0xD2 and 0x04 make 210 + 4 x 256 =
    // 1234.
    EXPECT_EQ(static_cast<uint8_t>(bytes[44]) | (static_cast<uint8_t>(bytes[45]) << 8), 1234);
    std::filesystem::remove(wav);
}

}  // namespace
