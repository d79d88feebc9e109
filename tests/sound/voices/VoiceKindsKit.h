/*
 * Tests derive from the fixture here and describe a sound in a few fields. The fixture packs that
 * description into the byte record the loader expects, loads it through its own object manager and
 * hands back a resource handle. SetUp replaces entries of the core's service table so that the
 * engine sees the fixture's voice manager, and TearDown undoes the setup in an order that lets
 * resources go before the objects they came from. Sound comes out through pull(), which runs the
 * mixer in blocks on the test's thread, and the free functions at the end generate tones and
 * measure the pulled frames.
 */
#pragma once
// A voice manager on the DirectSound renderer and the DirectSound layer's
// device, with resources loaded through the core's object manager: sample
// resources of plain 16-bit data, synthesis resources with their tables,
// theme resources, and the project's sound textures. The master mix is
// pulled by the test (no mixer thread) unless the test asks for the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDbuffervoices.h"
#include "sound/voices/detail/SNDsynthpath.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace vkkit {

constexpr SND_tdstAudioFormat kStereo44 = {SND_k_ulKindPcm16, 2, 44100};

// The service entries are filled with lambdas that capture nothing, so they cannot reach the
// fixture through this. The pointer is kept in a function-local static instead, which SetUp fills
// and TearDown sets back to null.
inline CVoiceManager*& currentManager() {
    static CVoiceManager* s_pManager = nullptr;
    return s_pManager;
}

// A mode of a synthesis body as it lies in the resource's data.
struct Mode {
    // synthData() copies each mode as 12 raw bytes, so the three floats must keep this order and
    // nothing may be added between them.
    float hz, gain, decay;
};

// The defaults give a body with one mode at 1000 Hz and a noise table of one value. Tests change
// just the fields they care about, then pass the result to synth().
struct SynthDesc {
    uint32_t impactNoise = 0, rollingFilter = 0, effects = 0;
    float maxSpeed = 10.0f, resonatorGain = 1.0f, damping = 0.001f;
    float rollingGain = 0.0f, scrapingGain = 0.0f;
    float noiseLevel = 0.0f, noiseDecay = -50.0f, noiseGain = 1.0f;
    uint32_t minCutoff = 500, maxCutoff = 8000;
    uint32_t channels = 1, rate = 44100;
    std::vector<Mode> modes = {{1000.0f, 1.0f, -10.0f}};
    std::vector<float> noise = {0.5f};
    // Where the tables are put in the data; the default lays them one after the other.
    int64_t modesAt = -1, noiseAt = -1;
    uint32_t dataSize = 0;  // 0: just what the tables need
};

class VoiceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        window_testing::SetMessageBoxPrinting(false);
        dsound_testing::Reset();
        SND_fn_vResetDS3DAlgorithm();
        window = window_testing::CreatePlainWindow("Voices Test", "Sound", 0, 0, 0, 64, 48);
        // A failed assertion leaves SetUp at once. Googletest then skips the test body but still
        // runs TearDown, so TearDown has to cope with whatever was not yet created.
        ASSERT_NE(window, nullptr);
        // The random suffix keeps test processes running at the same time out of each other's
        // directory, which TearDown removes with everything in it.
        root = std::filesystem::path(::testing::TempDir()) / ("kolm_voicekinds_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        SND_fn_vSetSoftDirectory((root.string() + "/").c_str());
        SND_fn_vResetProjectSettings();
        SND_fn_bEnableProjectSettings();
        SND_fn_bInitProjectSettings();

        // The voice manager is the test's; kind 9 loads through the synthesis copy.
        SND_g_stCoreServices.m_pfnCreateVoiceManager = [] { return currentManager(); };
        // The fixture deletes the manager itself in TearDown, so this service does nothing.
        // Deleting here as well would free the manager twice.
        SND_g_stCoreServices.m_pfnDestroyVoiceManager = [](CVoiceManager*) {};
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk,
                                                        _tdstBlockResourceMem* pMem, const char*, void*,
                                                        uint32_t ulDataSize) {
            if (SND_fn_ulBlockWord(pDisk, SND_k_ulResourceKind) == 9) {
                // For kind 9 just the first 20 bytes are copied directly and the rest is left to
                // SND_fn_bCopySynthResource. If that refuses the data, the load fails before the
                // data word below is set.
                std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, 20);
                if (!SND_fn_bCopySynthResource(pDisk, pMem, ulDataSize)) return false;
            } else {
                std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
            }
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            return true;
        };
        manager = new CVoiceManager();
        currentManager() = manager;
        // The flag is read once, here, so a test that wants the thread must set mixerThread before
        // this SetUp runs, for example in the constructor of a derived fixture.
        manager->SetMixerThread(mixerThread);
        ASSERT_EQ(manager->Init(kStereo44, window), 0);
    }

    void TearDown() override {
        // The resource handles go first, while the voice manager and the loaded objects behind
        // them still exist.
        resources.clear();
        // The pointer is still null when SetUp stopped at the window check. The loop below reads
        // the list head afresh each time, because destroying a voice takes it off the list.
        if (manager) {
            // A test that stopped early leaves its buffer voices behind.
            while (manager->IsInitialised() && manager->m_pFirstBufferVoice)
                manager->DestroyBufferVoice(static_cast<int32_t>(manager->m_pFirstBufferVoice->ulId));
            manager->DesInit();
            delete manager;
        }
        SND_fn_vDestroyVoiceManager();
        currentManager() = nullptr;
        SND_fn_vSetSoundTextures(nullptr, 0);
        SND_fn_vDesInitProjectSettings();
        SND_fn_vResetProjectSettings();
        // The objects are unloaded after the voice manager is gone, so that no voice can still be
        // using their data.
        for (SNDObjectHandle& h : loaded) h.Unload();
        loaded.clear();
        // The count has to be checked before dsound_testing::Reset() below, which starts the layer
        // afresh and would hide an object left alive.
        EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
        SND_fn_vSetSoftDirectory("");
        std::error_code ec;
        // With an error code passed in, remove_all reports a failure through it instead of
        // throwing, so a file that cannot be deleted does not fail the test.
        std::filesystem::remove_all(root, ec);
        dsound_testing::Reset();
        window_testing::Reset();
    }

    // Pulls n stereo frames of the master mix, under the tool lock as a tick does.
    std::vector<int16_t> pull(uint32_t frames, uint32_t block = 441) {
        std::vector<int16_t> out;
        std::vector<int16_t> buffer(size_t(block) * 2);
        // The mixer runs in whole blocks and the surplus is cut off at the end. pull(1000) with
        // blocks of 441 mixes three blocks, 1323 frames, and returns 1000; the next pull starts
        // after frame 1323, so 323 frames are lost. Use a multiple of the block size where
        // consecutive pulls must join up. The block must not be zero, or the loop would not end.
        while (out.size() < size_t(frames) * 2) {
            SND_tdstToolRequest request = {block, buffer.data()};
            uint32_t produced = 0;
            EnterCriticalSectionTool_();
            const int32_t r = manager->GetMixer()->Process(&request, &produced, nullptr);
            QuitCriticalSectionTool();
            // The pointer is taken from the request after the call, not from the local buffer, so
            // that it still finds the samples if Process has put another address there.
            const auto* p = static_cast<const int16_t*>(request.pvBuffer);
            const bool bData = r != C_NO_DATA && r != C_ERROR && r != C_PAUSED && r != C_FINISHED;
            // A block that is short or has no data is filled up with zeros, so positions in the
            // result keep matching mixer time. If 100 of 441 frames are produced, 200 values are
            // copied and 682 zeros follow.
            for (size_t i = 0; i < size_t(block) * 2; ++i) out.push_back(bData && i < size_t(produced) * 2 ? p[i] : 0);
        }
        out.resize(size_t(frames) * 2);
        return out;
    }
    // The end of the tick: the deferred callbacks.
    static void endOfTick() {
        EnterCriticalSectionTool_();
        SND_fn_vRunMixerCallbacks();
        QuitCriticalSectionTool();
    }

    // Two handles are kept for each resource: one in loaded, which TearDown unloads, and one in
    // resources, which is dropped first. The return value is a copy, so later growth of the
    // vectors does not disturb it.
    SND_tdhToolResource load(uint32_t id, const sndcorewrite::Block& header, const std::vector<uint8_t>& data) {
        const std::vector<uint8_t> record =
            sndcorewrite::bao(sndcorewrite::kResource, sndcorewrite::resourceBody(header, data));
        loaded.push_back(fresh.manager->LoadHandle(id, record.data(), static_cast<uint32_t>(record.size())));
        resources.emplace_back(loaded.back());
        return resources.back();
    }

    // A mono 16-bit sample resource mixed in software (or not), looping or not.
    SND_tdhToolResource sample(uint32_t id, const std::vector<int16_t>& samples, uint32_t rate, bool software = true,
                               bool looping = false) {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        const std::vector<uint8_t> record = sndcorewrite::bao(sndcorewrite::kSoundData, bytes);
        // The data object's id takes the low 16 bits of the resource id, and multitrack() does the
        // same. Ids within one test must therefore differ in those bits: 0x20010005 and 0x20020005
        // would both lead to data id 5.
        const uint32_t dataId = sndcorewrite::kSoundData | (id & 0xFFFFu);
        loaded.push_back(fresh.manager->LoadHandle(dataId, record.data(), static_cast<uint32_t>(record.size())));
        // The header refers to the data by its index in the object table, not by its id, so the
        // data has to be loaded before the header can be written.
        const uint32_t dataIndex = loaded.back().GetIndex();
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 1);
        // With one channel of 16 bits the byte rate is twice the sample rate, 88200 for 44100 Hz,
        // and the frame count equals the number of samples.
        h.word(SND_k_ulResourceK1PanSwitch, 1)
            .word(SND_k_ulResourceK1Looping, looping ? 1 : 0)
            .word(SND_k_ulResourceK1SoftwareMixing, software ? 1 : 0)
            .word(SND_k_ulResourceK1SampleRate, rate)
            .word(SND_k_ulResourceK1Channels, 1)
            .word(SND_k_ulResourceK1SndData + 0, 0)
            .word(SND_k_ulResourceK1SndData + 4, dataIndex)
            .word(SND_k_ulResourceK1SndData + 24, rate * 2)
            .word(SND_k_ulResourceK1SndData + 28, static_cast<uint32_t>(bytes.size()))
            .word(SND_k_ulResourceK1TotalFrames, static_cast<uint32_t>(samples.size()))
            .word(SND_k_ulResourceK1Codec, 1);
        return load(id, h, {});
    }

    // A multitrack of mono 44.1 kHz tracks, each with its position mode and
    // samples, its data in chunks of 0.1 s.
    struct Track {
        uint32_t mode;
        std::vector<int16_t> pcm;
    };
    SND_tdhToolResource multitrack(uint32_t id, const std::vector<Track>& tracks) {
        snddatawrite::MttFile file;
        size_t chunks = 0;
        for (const Track& t : tracks) {
            file.trackHeaders.push_back({});
            // Division rounds up so that a last, partly filled chunk is counted: 4410 samples give
            // one chunk and 4411 give two. The longest track decides the count.
            chunks = std::max(chunks, (t.pcm.size() + 4409) / 4410);
        }
        for (size_t c = 0; c < chunks; ++c) {
            std::vector<std::vector<uint8_t>> parts;
            for (const Track& t : tracks) {
                // Both ends are clamped to the track's length, so a shorter track still supplies a
                // part for each chunk. A track of 6000 samples gives 4410 in chunk 0, 1590 in
                // chunk 1 and empty parts after that.
                const size_t from = std::min(t.pcm.size(), c * 4410), to = std::min(t.pcm.size(), (c + 1) * 4410);
                std::vector<uint8_t> part((to - from) * 2);
                // The data pointer of an empty vector may be null, and memcpy must not be given a
                // null pointer even for zero bytes.
                if (!part.empty()) std::memcpy(part.data(), t.pcm.data() + from, part.size());
                parts.push_back(std::move(part));
            }
            file.chunks.push_back(std::move(parts));
        }
        const std::vector<uint8_t> mtt = snddatawrite::mttFile(file);
        const std::vector<uint8_t> record = sndcorewrite::bao(sndcorewrite::kSoundData, mtt);
        loaded.push_back(fresh.manager->LoadHandle(sndcorewrite::kSoundData | (id & 0xFFFFu), record.data(),
                                                   static_cast<uint32_t>(record.size())));
        const uint32_t dataIndex = loaded.back().GetIndex();
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 6);
        h.word(SND_k_ulResourceK6TrackCount, static_cast<uint32_t>(tracks.size()))
            .word(SND_k_ulResourceK6SndData, 0)
            .word(SND_k_ulResourceK6SndData + 4, dataIndex)
            .word(SND_k_ulResourceK6SndData + 28, static_cast<uint32_t>(mtt.size()))
            .word(SND_k_ulResourceK6Tracks, 0);
        // The track table is the whole of the resource's data, which is why the header gives its
        // offset as 0. Bytes of an entry beyond the six words written below stay zero.
        std::vector<uint8_t> table(tracks.size() * SND_k_ulTrackEntrySize, 0);
        for (size_t t = 0; t < tracks.size(); ++t) {
            const uint32_t words[6] = {44100, 1, 1, 0, static_cast<uint32_t>(tracks[t].pcm.size()), tracks[t].mode};
            std::memcpy(&table[t * SND_k_ulTrackEntrySize], words, sizeof words);
        }
        return load(id, h, table);
    }

    // Lays out the mode table and the noise table and reports where each one starts, for
    // synthHeader() to write down. With the default description the modes take bytes 0 to 11, the
    // noise table starts at 12 with its count, its one value follows at 16, and the size comes to
    // 20.
    static std::vector<uint8_t> synthData(const SynthDesc& d, uint32_t* modesAt, uint32_t* noiseAt) {
        const uint32_t modeBytes = static_cast<uint32_t>(d.modes.size() * 12);
        *modesAt = d.modesAt >= 0 ? static_cast<uint32_t>(d.modesAt) : 0;
        *noiseAt = d.noiseAt >= 0 ? static_cast<uint32_t>(d.noiseAt) : modeBytes;
        uint32_t size = d.dataSize;
        if (!size) size = std::max(*modesAt + modeBytes, *noiseAt + 4 + 4 * static_cast<uint32_t>(d.noise.size()));
        std::vector<uint8_t> data(size, 0);
        // A write that would run past the end is dropped whole. This lets a test set an offset or
        // a dataSize that does not fit its tables, and the header still declares them as asked.
        // The sum is made in 64 bits so that an offset near the 32-bit limit cannot wrap round and
        // pass.
        auto put = [&data](uint32_t at, const void* p, size_t n) {
            if (uint64_t(at) + n <= data.size()) std::memcpy(data.data() + at, p, n);
        };
        for (size_t i = 0; i < d.modes.size(); ++i) put(*modesAt + uint32_t(i) * 12, &d.modes[i], 12);
        // The noise table begins with its number of values, and the floats follow directly after
        // that word.
        const uint32_t order = static_cast<uint32_t>(d.noise.size());
        put(*noiseAt, &order, 4);
        put(*noiseAt + 4, d.noise.data(), d.noise.size() * 4);
        return data;
    }
    static sndcorewrite::Block synthHeader(uint32_t id, const SynthDesc& d, uint32_t modesAt, uint32_t noiseAt) {
        // Header words are 32-bit integers, so a float is stored by its bit pattern. 10.0f becomes
        // 0x41200000; a plain conversion would store the integer 10.
        auto f = [](float v) {
            uint32_t w;
            std::memcpy(&w, &v, 4);
            return w;
        };
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 9);
        h.word(SND_k_ulResourceK9ImpactNoise, d.impactNoise)
            .word(SND_k_ulResourceK9RollingFilter, d.rollingFilter)
            .word(SND_k_ulResourceK9Ready, 1)
            .word(SND_k_ulResourceK9Effects, d.effects)
            .word(SND_k_ulResourceK9MaxSpeed, f(d.maxSpeed))
            .word(SND_k_ulResourceK9ResonatorGain, f(d.resonatorGain))
            .word(SND_k_ulResourceK9Damping, f(d.damping))
            .word(SND_k_ulResourceK9RollingGain, f(d.rollingGain))
            .word(SND_k_ulResourceK9ScrapingGain, f(d.scrapingGain))
            .word(SND_k_ulResourceK9NoiseLevel, f(d.noiseLevel))
            .word(SND_k_ulResourceK9NoiseDecay, f(d.noiseDecay))
            .word(SND_k_ulResourceK9NoiseGain, f(d.noiseGain))
            .word(SND_k_ulResourceK9MinCutoff, d.minCutoff)
            .word(SND_k_ulResourceK9MaxCutoff, d.maxCutoff)
            .word(SND_k_ulResourceK9Channels, d.channels)
            .word(SND_k_ulResourceK9SampleRate, d.rate)
            .word(SND_k_ulResourceK9Modes, modesAt)
            .word(SND_k_ulResourceK9ModeCount, static_cast<uint32_t>(d.modes.size()))
            .word(SND_k_ulResourceK9NoiseTable, noiseAt);
        return h;
    }
    SND_tdhToolResource synth(uint32_t id, const SynthDesc& d) {
        uint32_t modesAt = 0, noiseAt = 0;
        const std::vector<uint8_t> data = synthData(d, &modesAt, &noiseAt);
        return load(id, synthHeader(id, d, modesAt, noiseAt), data);
    }

    // Sound textures {id, sample id, level, damping}, resolved.
    struct Texture {
        int32_t id, sampleId;
        float level, damping;
    };
    static void textures(const std::vector<Texture>& list) {
        // The table starts out zeroed, so the four bytes at offset 8 of each entry, which nothing
        // here writes, are zero.
        std::vector<uint8_t> bytes(list.size() * SND_k_ulTextureDescSize, 0);
        for (size_t i = 0; i < list.size(); ++i) {
            uint8_t* p = bytes.data() + i * SND_k_ulTextureDescSize;
            std::memcpy(p, &list[i].id, 4);
            std::memcpy(p + 4, &list[i].sampleId, 4);
            std::memcpy(p + 12, &list[i].level, 4);
            std::memcpy(p + 16, &list[i].damping, 4);
        }
        SND_fn_vSetSoundTextures(bytes.data(), static_cast<uint32_t>(list.size()));
        SND_fn_vResolveSoundTextures();
    }

    bool errorsContain(const std::string& text) const { return capture.contains(DBG_k_Trace, text); }
    // Counts lines, not occurrences: a trace line holding the text twice adds one.
    size_t errorCount(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : capture.lines(DBG_k_Trace))
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    bool mixerThread = false;
    HWND window = nullptr;
    CVoiceManager* manager = nullptr;
    kit::DbgCapture capture;
    soundcorekit::RecordingServices services;
    soundcorekit::FreshManager fresh;
    // Members are destroyed in reverse order of declaration, so both handle vectors must stay
    // below fresh for their handles to go before the object manager does.
    std::vector<SNDObjectHandle> loaded;
    std::vector<SND_tdhToolResource> resources;
    std::filesystem::path root;
};

// Frequency by zero crossings and peak of one channel of a stereo block.
inline double crossingsHz(const std::vector<int16_t>& mix, size_t first, size_t frames, uint32_t rate = 44100) {
    // Each full wave crosses zero twice. For 1000 Hz, 13230 frames at 44100 Hz last 0.3 s and hold
    // about 600 crossings, and 600 / 2 / 0.3 gives 1000 back. Just the left channel is read, and
    // the window must lie inside the mix, since its length is not checked.
    int crossings = 0;
    for (size_t f = first; f + 1 < first + frames; ++f)
        if ((mix[2 * f] < 0) != (mix[2 * (f + 1)] < 0)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(frames) / rate);
}
// Reads the left channel and stops at the end of the mix, giving 0 for an empty window. Widening
// to int before abs lets -32768 count as 32768.
inline int peakOf(const std::vector<int16_t>& mix, size_t first, size_t frames) {
    int peak = 0;
    for (size_t f = first; f < first + frames && 2 * f < mix.size(); ++f) peak = std::max(peak, std::abs(int(mix[2 * f])));
    return peak;
}
// The phase is worked out from the sample number each time, so rounding does not build up over a
// long tone. Keep the amplitude within 32767, or the result does not fit 16 bits.
inline std::vector<int16_t> tone(double hz, double amplitude, uint32_t rate, uint32_t frames) {
    std::vector<int16_t> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate)));
    return s;
}

}  // namespace vkkit
