// The IMA ADPCM decoder on files made by the engine's own encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/dsp/detail/SNDima.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

using dsptest::ByteSource;

// The results and asked entries run in step, one per Process call, and the last result is the
// answer that stopped the run. Samples are interleaved when there are two channels.
struct ImaRun {
    std::vector<int16_t> samples;
    std::vector<int32_t> results;
    std::vector<uint32_t> asked;  // bytes asked of the source, per call
};

// Decodes a whole file with the given request sizes (the last one repeats).
ImaRun imaDecode(const std::vector<uint8_t>& file, uint32_t channels, std::vector<uint32_t> requests) {
    ImaRun run;
    ByteSource src(file);
    TDecoder* d = nullptr;
    EXPECT_EQ(TDecoder::Create(&d, {SND_k_ulKindPcm16, channels, 22050}, SND_k_ulCodecImaAdpcm, SND_tdhToolResource()),
              0);
    // This helper returns a value, so the fatal ASSERT macros cannot be used in it; a failed
    // creation is recorded above and gives an empty run.
    if (!d) return run;
    EXPECT_EQ(d->AddInput(&src), 0);
    // The call limit turns a decoder that never ends into a failed check on the last result
    // instead of a hang.
    for (size_t call = 0; call < 1000000; ++call) {
        // With {15, 512} the calls ask 15, 512, 512 and so on. The list must not be empty, as
        // size() - 1 would wrap.
        const uint32_t n = requests[std::min(call, requests.size() - 1)];
        // One sample more than the request is allocated and filled with a known pattern, so that a
        // write just past the end shows in the check below.
        std::vector<int16_t> buffer(size_t(n) * channels + 1, 0x5555);
        SND_tdstToolRequest rq = {n, buffer.data()};
        uint32_t produced = 0;
        const int32_t r = d->Process(&rq, &produced, nullptr);
        EXPECT_LE(produced, n);
        EXPECT_EQ(buffer[size_t(n) * channels], 0x5555) << "written past the request";
        // Frames are kept before the result is looked at, because the call that reports the end
        // can also carry the last samples.
        run.samples.insert(run.samples.end(), buffer.begin(), buffer.begin() + size_t(produced) * channels);
        run.results.push_back(r);
        run.asked.push_back(src.lastAsked);
        if (r != C_OK && r != C_NEAR_END_OF_STREAM) break;
    }
    TDecoder::Release(&d);
    return run;
}

// The expected values follow (2 * magnitude + 1) * step / 8, cut to a whole number, with bit 3 as
// the sign. Index 10 has step 19, so nibble 3 adds 7 * 19 / 8 = 16 and takes 50 to 66; summing
// separately shifted steps would give only 15.
TEST(SoundImaAdpcm, NibblesFollowTheStepTable) {
    struct Case {
        uint8_t index, nibble;
        int16_t from, to;
        uint8_t nextIndex;
    } cases[] = {
        {0, 0x7, 0, 13, 8},          {0, 0xF, 0, -13, 8},          {0, 0x0, 100, 100, 0},
        {88, 0x7, 32000, 32767, 88}, {88, 0xF, -32000, -32768, 88}, {10, 0x4, 0, 21, 12},
        {10, 0x3, 50, 66, 9},
    };
    for (const Case& c : cases) {
        SND_tdstImaChannel state = {c.from, c.index};
        EXPECT_EQ(SND_fn_wImaDecodeNibble(&state, c.nibble), c.to) << int(c.index) << "/" << int(c.nibble);
        // Magnitudes 0 to 3 lower the index by one and 4 to 7 raise it by 2, 4, 6 or 8, held
        // within 0 to 88: hence 0 stays 0 and 88 stays 88 in the table.
        EXPECT_EQ(state.ucIndex, c.nextIndex);
    }
}

TEST(SoundImaAdpcm, EncodedSineDecodesToItsPitchAndLevel) {
    const uint32_t rate = 22050, frames = 22050;
    const std::vector<int16_t> sine = snddatawrite::sine(440.0, 12000.0, rate, frames, 1);
    const std::vector<uint8_t> file = snddatawrite::imaFile(sine, 1);
    // The first request takes the ten uncoded samples and five coded ones, so one call crosses
    // from the head into the codes at an odd count.
    const ImaRun run = imaDecode(file, 1, {15, 512});
    ASSERT_EQ(run.samples.size(), sine.size());
    EXPECT_EQ(run.results.back(), C_END_OF_STREAM);
    // The first ten samples are stored uncoded and must match exactly; later ones are only close.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(run.samples[i], sine[i]) << i;
    // Pitch by rising zero crossings over the second; level and error by RMS.
    int crossings = 0;
    double sumOut = 0, sumIn = 0, sumErr = 0;
    for (size_t i = 1; i < run.samples.size(); ++i) {
        // The comparison adds 1 where the signal goes from below zero to zero or above. One second
        // of 440 Hz has 440 such places, and the tolerance of 2 allows for one lost at an edge.
        crossings += run.samples[i - 1] < 0 && run.samples[i] >= 0;
        sumOut += double(run.samples[i]) * run.samples[i];
        sumIn += double(sine[i]) * sine[i];
        sumErr += double(run.samples[i] - sine[i]) * (run.samples[i] - sine[i]);
    }
    EXPECT_NEAR(crossings, 440, 2);
    // Tolerance: level within 2 %, coding noise below 3 % of the signal.
    EXPECT_NEAR(std::sqrt(sumOut / sumIn), 1.0, 0.02);
    EXPECT_LT(std::sqrt(sumErr / sumIn), 0.03);
}

TEST(SoundImaAdpcm, OddMonoRequestsKeepTheLastSampleForTheNextCall) {
    const std::vector<int16_t> sine = snddatawrite::sine(300.0, 8000.0, 22050, 211, 1);  // 201 coded: odd
    const std::vector<uint8_t> file = snddatawrite::imaFile(sine, 1);
    const ImaRun whole = imaDecode(file, 1, {100000});
    ASSERT_EQ(whole.samples.size(), sine.size());
    EXPECT_EQ(whole.samples.back(), sine.back()) << "the final sample";
    // The odd sizes leave half a code byte over at several points, and the pieces must still join
    // to the same samples as one large read.
    const ImaRun pieces = imaDecode(file, 1, {10, 15, 1, 7, 2, 33});
    EXPECT_EQ(pieces.samples, whole.samples);
    // After the head, 15 frames are 8 code bytes; the 16th waits.
    ASSERT_GE(pieces.asked.size(), 3u);
    // The 20 bytes after the header are the ten uncoded 16-bit samples.
    EXPECT_EQ(pieces.asked[0], SND_k_ulImaHeaderSize + 20);
    // Mono packs two samples a byte, so 15 samples need 7.5 bytes, rounded up to 8.
    EXPECT_EQ(pieces.asked[1], 8u);
    // Requests that end exactly before the final sample: it comes alone with 4.
    const ImaRun edge = imaDecode(file, 1, {210, 1});
    EXPECT_EQ(edge.samples, whole.samples);
    EXPECT_EQ(edge.results, (std::vector<int32_t>{C_OK, C_END_OF_STREAM}));
}

// Whatever the request size, the decoder ends with every sample delivered,
// and each call before the end gives at least one frame.
TEST(SoundImaAdpcm, EveryRequestSizeEndsWithEverySample) {
    // 211 and 212 cover an odd and an even count; 11 and 12 leave just one or two samples after
    // the ten uncoded ones.
    for (const uint32_t frames : {211u, 212u, 11u, 12u}) {
        const std::vector<int16_t> sine = snddatawrite::sine(300.0, 8000.0, 22050, frames, 1);
        const std::vector<uint8_t> file = snddatawrite::imaFile(sine, 1);
        const ImaRun whole = imaDecode(file, 1, {100000});
        ASSERT_EQ(whole.samples.size(), sine.size());
        for (uint32_t size = 1; size <= 40; ++size) {
            SCOPED_TRACE(std::to_string(frames) + " frames read " + std::to_string(size) + " at a time");
            const ImaRun run = imaDecode(file, 1, {size});
            EXPECT_EQ(run.samples, whole.samples);
            ASSERT_FALSE(run.results.empty());
            EXPECT_EQ(run.results.back(), C_END_OF_STREAM);
            // The rounded-up quotient is the number of full-sized reads needed, plus one for an
            // end reported by itself: 211 frames read 40 at a time may take 6 + 1 calls.
            EXPECT_LE(run.results.size(), (frames + size - 1) / size + 1);
        }
    }
}

TEST(SoundImaAdpcm, StereoPacksOneFrameAByte) {
    std::vector<int16_t> stereo = snddatawrite::sine(500.0, 9000.0, 22050, 4000, 2);
    // Odd positions hold the second channel. Turning it over and halving it, 9000 to -4500, makes
    // swapped channels or mixed decoder states exceed the error limit.
    for (size_t i = 1; i < stereo.size(); i += 2) stereo[i] = static_cast<int16_t>(-stereo[i] / 2);
    const std::vector<uint8_t> file = snddatawrite::imaFile(stereo, 2);
    // Seven frames stop inside the ten-frame head, so the second request must finish the head and
    // go on into the codes.
    const ImaRun run = imaDecode(file, 2, {7, 300});
    ASSERT_EQ(run.samples.size(), stereo.size());
    // Twenty samples are the ten uncoded frames of two channels.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(run.samples[i], stereo[i]) << i;
    double err = 0, sum = 0;
    for (size_t i = 0; i < stereo.size(); ++i) {
        err += double(run.samples[i] - stereo[i]) * (run.samples[i] - stereo[i]);
        sum += double(stereo[i]) * stereo[i];
    }
    EXPECT_LT(std::sqrt(err / sum), 0.04);
}

TEST(SoundImaAdpcm, RefusedHeadersAndDamagedData) {
    const std::vector<uint8_t> good = snddatawrite::imaFile(snddatawrite::sine(440, 5000, 22050, 400, 1), 1);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;  // written as 32 bits at the offset
        uint32_t channels;
        const char* message;
    } cases[] = {
        {"version 4", 0, 4, 1, "version seems to be too old"},
        {"stereo flag on mono", 12, 1, 1, "Incoherency"},
        {"mono data, stereo decoder", 12, 0, 2, "Incoherency"},
        {"step index 89", 18, 89, 1, "Incoherency"},
        {"step index 255", 18, 255, 1, "Incoherency"},
        {"header cut", 27, 0, 1, "Incoherency"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Offset 27 marks the one case that shortens the file instead of overwriting a field; its
        // value is not used.
        if (c.at == 27)
            bad.resize(27);
        else
            snddatawrite::putU32(bad, c.at, c.value);
        if (c.at == 18) bad[19] = bad[20] = bad[21] = 0;  // the index is one byte; keep the rest
        // A fresh capture for each case keeps a message from an earlier one from satisfying the
        // check, and it must exist before decoding starts.
        kit::DbgCapture capture;
        const ImaRun run = imaDecode(bad, c.channels, {64});
        EXPECT_EQ(run.results.back(), C_ERROR) << c.what;
        // A refused header must give no frames at all, not some samples followed by the error.
        EXPECT_TRUE(run.samples.empty()) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Trace, c.message)) << c.what;
    }
    // Cut at every length past the header: the frames that came, then 4.
    for (size_t n = SND_k_ulImaHeaderSize; n <= good.size(); n += 3) {
        const ImaRun run = imaDecode(snddatawrite::cut(good, n), 1, {37});
        EXPECT_EQ(run.results.back(), C_END_OF_STREAM) << n;
    }
    // Random damage past the version: anything may come out, nothing outside its buffers.
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bad = good;
        // The offsets run from 4 to the last byte, leaving the version intact so that damage gets
        // beyond that check. Offsets may repeat, so at most six bytes change.
        for (int k = 0; k < 6; ++k) bad[4 + kit::rng()() % (bad.size() - 4)] = static_cast<uint8_t>(kit::rng()());
        kit::DbgCapture capture;
        const ImaRun run = imaDecode(bad, 1, {29});
        // Either answer is accepted, but the run has to stop with one of them; writes past the
        // request are caught by the guard sample in imaDecode.
        EXPECT_TRUE(run.results.back() == C_END_OF_STREAM || run.results.back() == C_ERROR);
    }
}

}  // namespace
