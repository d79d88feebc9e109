/*
 * The fixture extends the renderer's own test fixture with an object manager and a voice manager,
 * and turns small description structs into loaded resources. Sound data is loaded as an object of
 * its own, and the resource header then names it by index. One running counter supplies the ids,
 * and the handles stay in one list until TearDown. With the mixer thread off, the mix advances
 * when a test calls tick(), which moves the clock and the renderer together.
 */
#pragma once
// The voice manager on the DirectSound renderer and the DirectSound layer's
// device, with resources loaded through the object manager: sample,
// multitrack and silence resources written as the loader reads them, the
// renderer's ticks driven one by one on the fake clock, and the mix-down read
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/kit/SoundCoreKit.h"
#include "tests/sound/renderer/RendererTestKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace voicekit {

// One value is computed per frame and written to each channel, so a stereo tone has identical
// sides. The amplitude must stay within 32767 to fit the sample type.
inline std::vector<int16_t> sine(double hz, double amplitude, uint32_t rate, uint32_t frames, uint32_t channels = 1) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * f / rate)));
        for (uint32_t c = 0; c < channels; ++c) s[size_t(f) * channels + c] = v;
    }
    return s;
}
inline std::vector<uint8_t> bytesOf(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

struct Marker {
    std::string name;
    float time;
};

// The samples are interleaved, so their number should be a multiple of the channel count: 2000
// values in two channels are 1000 frames.
struct SampleSpec {
    std::vector<int16_t> pcm;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    bool looping = false;
    uint32_t loopStart = 0;  // samples
    bool software = true;
    std::vector<Marker> markers;
    uint32_t kind3D = 7;  // ordinary positioning
    bool roomSend = false;
};

struct TrackSpec {
    uint32_t rate = 44100;
    uint32_t channels = 1;
    // One decibel is 65536, so -6 dB is written as -393216.
    int32_t volume = 0;  // 16.16 dB
    uint32_t mode = 3;   // position mode
    std::vector<int16_t> pcm;
};

struct MultitrackSpec {
    std::vector<TrackSpec> tracks;
    bool looping = false;
    bool hardware = false;
    uint32_t channelId = 0;
    uint32_t declaredTracks = 0;  // 0: the real count
};

// Starting from an all-zero struct keeps the fields not set here at zero. The four roll-off values
// and the type id are set to -1 explicitly, since zero would be a different value for them.
inline _SoundParam params2D(SndReal volume = 0, uint8_t pan = 64, SndReal pitch = SND_k_rOne) {
    _SoundParam p = {};
    p.rPitch = pitch;
    p.rVolume = volume;
    p.ucPan = pan;
    p.ucFlags = SND_k_ucParam2D;
    p.stRollOff = {-1, -1, -1, -1};
    p.lTypeId = -1;
    return p;
}

class VoicesTest : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The clock is frozen before the voice manager exists, so from its creation on, time moves
        // when a test advances it.
        kernel_testing::UseFakeClock(true);
        services = std::make_unique<soundcorekit::RecordingServices>();
        fresh = std::make_unique<soundcorekit::FreshManager>();
        vm = std::make_unique<CVoiceManager>();
        vm->SetMixerThread(false);
        // A test that wants to call Init itself clears startManager before SetUp runs; it then has
        // to do the two steps after Init on its own if it needs them.
        if (startManager) {
            ASSERT_EQ(vm->Init(rendererkit::kStereo44, window), 0);
            dsound_testing::UnpinCursors(vm->GetDSRenderer()->GetSecondaryBuffer());
            // The mix is emptied after Init, so mix() gives what was played from here on.
            dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        }
    }
    void TearDown() override {
        // The voice manager goes first because its voices use the loaded objects; the handles
        // follow, and the object manager that issued them comes after both.
        vm.reset();
        for (SNDObjectHandle& h : loaded) h.Unload();
        loaded.clear();
        fresh.reset();
        services.reset();
        RendererTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }

    // Sound data in memory: its object index (held by the test).
    uint32_t soundData(const std::vector<uint8_t>& bytes) {
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kSoundData, bytes);
        // Sound data and resources draw on the same counter but have different high digits. The
        // first sample() of a test takes 0x20000001 for itself and 0x30000002 for its data.
        loaded.push_back(fresh->manager->LoadHandle(0x30000000u + nextId++, rec.data(), uint32_t(rec.size())));
        return loaded.back().GetIndex();
    }

    SND_tdhToolResource resource(sndcorewrite::Block header, const std::vector<uint8_t>& data) {
        const std::vector<uint8_t> rec =
            sndcorewrite::bao(sndcorewrite::kResource, sndcorewrite::resourceBody(header, data));
        // The id is read back from the first word of the header, so the object is registered under
        // the same id its own record carries.
        const uint32_t id = SND_fn_ulBlockWord(header.bytes.data(), 0);
        loaded.push_back(fresh->manager->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return SND_tdhToolResource(loaded.back());
    }

    // Marker pairs then their names, at the start of the resource's data.
    static std::vector<uint8_t> markerData(const std::vector<Marker>& markers) {
        // The pairs come first, 8 bytes each, and the names follow, each closed by a zero byte.
        // For markers "a" and "bc" the pairs fill bytes 0 to 15, the names start at 16 and 18, and
        // the whole is 21 bytes long.
        std::vector<uint8_t> d(markers.size() * SND_k_ulMarkerPairSize);
        for (size_t i = 0; i < markers.size(); ++i) {
            // The offset is taken before the name is appended, while the size still marks where
            // the name will begin.
            const uint32_t offset = uint32_t(d.size());
            d.insert(d.end(), markers[i].name.begin(), markers[i].name.end());
            d.push_back(0);
            std::memcpy(&d[i * 8], &offset, 4);
            std::memcpy(&d[i * 8 + 4], &markers[i].time, 4);
        }
        return d;
    }

    SND_tdhToolResource sample(const SampleSpec& s) {
        const std::vector<uint8_t> bytes = bytesOf(s.pcm);
        const uint32_t id = 0x20000000u + nextId++;
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 1);
        const uint32_t frames = uint32_t(s.pcm.size() / s.channels);
        h.word(SND_k_ulResourceK1Looping, s.looping ? 1 : 0);
        h.word(SND_k_ulResourceK1SoftwareMixing, s.software ? 1 : 0);
        // The loop start is stored twice, in bytes and in samples, and the two must agree: sample
        // 1000 of a stereo sound is byte 4000.
        h.word(SND_k_ulResourceK1LoopStartBytes, s.loopStart * 2 * s.channels);
        h.word(SND_k_ulResourceK1LoopStartSamples, s.loopStart);
        h.word(SND_k_ulResourceK1SampleRate, s.rate);
        h.word(SND_k_ulResourceK1Channels, s.channels);
        const uint32_t pcm = soundData(bytes);
        fresh->manager->AddReference(pcm);  // the resource's own handle
        h.word(68, pcm);
        // The byte rate counts all channels at two bytes a sample, so 44100 Hz stereo gives
        // 176400.
        h.word(88, s.rate * 2 * s.channels);
        h.word(92, uint32_t(bytes.size()));
        h.word(96, frames);
        h.word(SND_k_ulResourceK1Codec, 1);
        h.word(SND_k_ulResourceK1Kind3D, s.kind3D);
        h.word(SND_k_ulResourceK1RoomSend, s.roomSend ? 1 : 0);
        std::vector<uint8_t> data;
        if (!s.markers.empty()) {
            data = markerData(s.markers);
            h.word(SND_k_ulResourceK1Markers, 0);
            h.word(SND_k_ulResourceK1MarkerCount, uint32_t(s.markers.size()));
        }
        return resource(h, data);
    }

    SND_tdhToolResource multitrack(const MultitrackSpec& m) {
        const uint32_t n = uint32_t(m.tracks.size());
        const std::vector<uint8_t> mtt = mttBytes(m);
        const uint32_t data = soundData(mtt);
        // As in sample(), this extra reference stands for the resource's handle on the data,
        // beside the one the test holds in loaded.
        fresh->manager->AddReference(data);
        const uint32_t id = 0x20000000u + nextId++;
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 6);
        h.word(SND_k_ulResourceK6Hardware, m.hardware ? 1 : 0);
        h.word(SND_k_ulResourceK6Looping, m.looping ? 1 : 0);
        h.word(SND_k_ulResourceK6TrackCount, m.declaredTracks ? m.declaredTracks : n);
        h.word(SND_k_ulResourceK6ChannelId, m.channelId);
        h.word(48, 0);
        h.word(52, data);
        h.word(48 + 28, uint32_t(mtt.size()));
        h.word(SND_k_ulResourceK6Tracks, 0);
        // The table has room for the larger of the two counts, so a header that declares more
        // tracks than were given still points at complete entries.
        std::vector<uint8_t> table(size_t(std::max(n, m.declaredTracks)) * SND_k_ulTrackEntrySize);
        for (uint32_t t = 0; t < n; ++t) {
            uint8_t* e = &table[t * SND_k_ulTrackEntrySize];
            const TrackSpec& k = m.tracks[t];
            const uint32_t words[6] = {k.rate, k.channels, 1, uint32_t(k.volume),
                                       uint32_t(k.pcm.size() / k.channels), k.mode};
            std::memcpy(e, words, sizeof words);
        }
        // Declared tracks without samples get a valid mono entry with no frames. With two real
        // tracks and four declared, entries 2 and 3 are filled here; the sound data itself still
        // holds two tracks.
        for (uint32_t t = n; t < m.declaredTracks; ++t) {
            const uint32_t words[6] = {44100, 1, 1, 0, 0, 3};
            std::memcpy(&table[t * SND_k_ulTrackEntrySize], words, sizeof words);
        }
        return resource(h, table);
    }

    SND_tdhToolResource silence(float seconds) {
        const uint32_t id = 0x20000000u + nextId++;
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 8);
        uint32_t w;
        // The length is stored as the float's bit pattern, so one second is the word 0x3F800000.
        std::memcpy(&w, &seconds, 4);
        h.word(SND_k_ulResourceK8Length, w);
        return resource(h, {});
    }

    static std::vector<uint8_t> mttBytes(const MultitrackSpec& m);

    // One tick of the renderer after 10 ms of the fake clock.
    void tick(int n = 1) {
        // The clock moves before each tick, so that the renderer finds 10 ms gone by each time.
        // tick(5) is five separate steps, not one step of 50 ms.
        for (int i = 0; i < n; ++i) {
            kernel_testing::AdvanceClock(0.010);
            vm->GetDSRenderer()->MixerTick();
        }
    }
    dsound_testing::MixDown mix() { return dsound_testing::ReadMix(ZEZidar3E::GetDSObject()); }

    bool startManager = true;
    std::unique_ptr<soundcorekit::RecordingServices> services;
    std::unique_ptr<soundcorekit::FreshManager> fresh;
    std::unique_ptr<CVoiceManager> vm;
    std::vector<SNDObjectHandle> loaded;
    uint32_t nextId = 1;
};

// Each track's samples in chunks of 0.1 s, one part per track per chunk.
inline std::vector<uint8_t> VoicesTest::mttBytes(const MultitrackSpec& m) {
    snddatawrite::MttFile f;
    size_t chunks = 0;
    for (const TrackSpec& t : m.tracks) {
        f.trackHeaders.push_back({});
        // Chunks are counted in frames here, a tenth of a second of the track's own rate, rounded
        // up: 5000 frames at 22050 Hz make three chunks of 2205. Rates below 10 would make the
        // divisor zero.
        const size_t per = t.rate / 10;
        chunks = std::max(chunks, (t.pcm.size() / t.channels + per - 1) / per);
    }
    for (size_t c = 0; c < chunks; ++c) {
        std::vector<std::vector<uint8_t>> parts;
        for (const TrackSpec& t : m.tracks) {
            // Here the step is in interleaved values, so it includes the channels. Tracks of
            // different rates get parts of different sizes that cover the same tenth of a second,
            // and a track that has ended gives empty parts.
            const size_t per = size_t(t.rate / 10) * t.channels;
            const size_t from = std::min(t.pcm.size(), c * per), to = std::min(t.pcm.size(), (c + 1) * per);
            std::vector<uint8_t> part((to - from) * 2);
            if (!part.empty()) std::memcpy(part.data(), t.pcm.data() + from, part.size());
            parts.push_back(std::move(part));
        }
        f.chunks.push_back(std::move(parts));
    }
    return snddatawrite::mttFile(f);
}

// Tone measurements of one channel of interleaved samples.
struct Tone {
    double hz = 0;
    int peak = 0;
};
inline Tone measure(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t channel, size_t first,
                    size_t frames, uint32_t rate) {
    Tone t;
    int crossings = 0;
    // The loop stops early if the samples run out, but the frequency is still divided by the full
    // window. A window half past the end would report about half the true frequency, so keep it
    // within the data.
    for (size_t f = first; f + 1 < first + frames && (f + 1) * channels < interleaved.size(); ++f) {
        const int a = interleaved[f * channels + channel], b = interleaved[(f + 1) * channels + channel];
        if ((a < 0) != (b < 0)) ++crossings;
        t.peak = std::max(t.peak, std::abs(a));
    }
    t.hz = crossings / 2.0 / (double(frames) / rate);
    return t;
}

}  // namespace voicekit
