// The engine ADPCM decoder on streams written from known codes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sound/dsp/detail/SNDadpcm.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

using dsptest::ByteSource;

// These tests write ADPCM files from known codes and check what the engine's decoder makes of
// them. The codes go through the stream writer into bytes, adpcmDecode pulls samples out of those
// bytes through a TDecoder, and adpcmReference runs the same codes through the one-code decode
// functions to give the expected samples. A run keeps every Process result in order, so its last
// entry tells how decoding ended. Other tests change bytes in a written file first, to set odd
// start states, refused headers, cuts and random damage.
struct AdpcmRun {
    std::vector<int16_t> samples;
    std::vector<int32_t> results;
};

// Requests are used in order and the last one repeats until the stream ends, so the list must not
// be empty. A negative seekSeconds means no seek; otherwise the position is set after the input is
// attached and before the first Process call.
AdpcmRun adpcmDecode(const std::vector<uint8_t>& file, uint32_t channels, std::vector<uint32_t> requests,
                     SndReal seekSeconds = -1) {
    AdpcmRun run;
    ByteSource src(file);
    TDecoder* d = nullptr;
    EXPECT_EQ(TDecoder::Create(&d, {SND_k_ulKindPcm16, channels, 8000}, SND_k_ulCodecAdpcm, SND_tdhToolResource()), 0);
    // EXPECT_EQ lets the test go on after a failure, so this return keeps a missing decoder from
    // being dereferenced.
    if (!d) return run;
    EXPECT_EQ(d->AddInput(&src), 0);
    if (seekSeconds >= 0) d->SetPosition(seekSeconds);
    // The call limit stops a decoder that never reports an end from hanging the test. Such a run
    // comes out with C_OK or C_NEAR_END_OF_STREAM as its last result, which the checks on the last
    // result refuse.
    for (size_t call = 0; call < 200000; ++call) {
        const uint32_t n = requests[std::min(call, requests.size() - 1)];
        // Requests count frames, so the buffer holds n * channels samples plus one guard sample
        // set to 0x5555. A 13-frame stereo request fills indexes 0 to 25 at most, and index 26
        // must keep its value.
        std::vector<int16_t> buffer(size_t(n) * channels + 1, 0x5555);
        SND_tdstToolRequest rq = {n, buffer.data()};
        uint32_t produced = 0;
        const int32_t r = d->Process(&rq, &produced, nullptr);
        EXPECT_LE(produced, n);
        EXPECT_EQ(buffer[size_t(n) * channels], 0x5555) << "written past the request";
        run.samples.insert(run.samples.end(), buffer.begin(), buffer.begin() + size_t(produced) * channels);
        run.results.push_back(r);
        // Near the end there may still be data, so the loop goes on. Any other result ends the run
        // and stays as the last entry.
        if (r != C_OK && r != C_NEAR_END_OF_STREAM) break;
    }
    TDecoder::Release(&d);
    return run;
}

// What the codes decode to, one state per channel from the start.
std::vector<int16_t> adpcmReference(const snddatawrite::AdpcmStream& a) {
    SND_tdstAdpcmChannel states[SND_k_ulAdpcmMaxChannels];
    for (uint32_t c = 0; c < SND_k_ulAdpcmMaxChannels; ++c) states[c] = SND_fn_stAdpcmInitialState(c);
    std::vector<int16_t> out(a.codes.size());
    for (size_t i = 0; i < a.codes.size(); ++i) {
        // Codes are interleaved by channel: with two channels, codes 0, 2, 4 advance state 0 and
        // codes 1, 3, 5 advance state 1. Each state depends on all the codes before it in its
        // channel, so none may be skipped.
        SND_tdstAdpcmChannel* s = &states[i % a.channels];
        out[i] = a.mode == 1 ? SND_fn_wAdpcmDecode4(s, a.codes[i]) : SND_fn_wAdpcmDecode6(s, a.codes[i]);
    }
    // The pairs are turned into left and right only after every code is decoded, because the
    // predictor states run on the coded sum and difference, not on the final channels.
    if (a.channels == 2 && a.sumDifference == 1)
        for (size_t i = 0; i + 1 < out.size(); i += 2) SND_fn_vAdpcmSumDifference(out[i], out[i + 1], &out[i], &out[i + 1]);
    return out;
}

// Codes that swing around a tone, so the predictor has work to do.
std::vector<uint32_t> adpcmCodes(size_t n, uint32_t bits, uint32_t seed) {
    std::vector<uint32_t> codes(n);
    const uint32_t mid = bits == 4 ? 7 : 31;
    for (size_t i = 0; i < n; ++i) {
        // The remainder runs from 0 to 12, so the swing runs from -6 to 6. With seed 1 and i = 0
        // it is 1 - 6 = -5, which gives the 4-bit code 7 - 5 = 2.
        const int swing = static_cast<int>((i * 7 + seed) % 13) - 6;
        // The 4-bit codes stay within 1 to 13 and the 6-bit ones within 31 - 24 = 7 to 31 + 24 =
        // 55, so the mask leaves them as they are.
        codes[i] = static_cast<uint32_t>(static_cast<int>(mid) + swing * (bits == 4 ? 1 : 4)) & ((1u << bits) - 1);
    }
    return codes;
}

TEST(SoundAdpcm, SingleCodesAndSumDifference) {
    SND_tdstAdpcmChannel s = SND_fn_stAdpcmInitialState(0);
    s.lScale = 1000;
    // Code 7 has magnitude 0: no difference, the scale moves toward W4[0].
    EXPECT_EQ(SND_fn_wAdpcmDecode4(&s, 7), 0);
    // The sum is -1536 + 246000 = 244464, and shifting right by 8 gives 954. The next code starts
    // from this scale, so the order of the two decodes matters.
    EXPECT_EQ(s.lScale, (-1536 + 246 * 1000) >> 8);
    EXPECT_EQ(s.a_wDq[0], 0);
    // Code 15: magnitude 8, level -1536 gives no difference, the weight pulls y to 271.
    EXPECT_EQ(SND_fn_wAdpcmDecode4(&s, 15), 0);
    EXPECT_EQ(s.lScale, 271);
    // Left is a + b and right is a - b, each clamped to 16 bits. 30000 + 10000 = 40000 becomes
    // 32767, and -30000 - 10000 = -40000 becomes -32768; the third case stays in range.
    struct Case {
        int32_t a, b;
        int16_t left, right;
    } cases[] = {{30000, 10000, 32767, 20000}, {-30000, 10000, -20000, -32768}, {100, -50, 50, 150}};
    for (const Case& c : cases) {
        int16_t l = 0, r = 0;
        SND_fn_vAdpcmSumDifference(c.a, c.b, &l, &r);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
    }
}

TEST(SoundAdpcm, WrittenStreamsOfSeveralPeriodsDecode) {
    // codesPerBlock counts the codes of all channels together, so 128 in stereo is 64 frames. A
    // code count such as 64 * 11 + 32 gives eleven full blocks and a shorter last one.
    struct Case {
        const char* what;
        uint32_t mode, channels, sumDiff, codesPerBlock, blocksPerPeriod;
        size_t codes;
    } cases[] = {
        {"4-bit mono", 1, 1, 0, 64, 3, 64 * 11 + 32},
        {"4-bit stereo sum and difference", 1, 2, 1, 128, 2, 128 * 7 + 64},
        {"4-bit stereo separate", 1, 2, 0, 64, 4, 64 * 9},
        {"6-bit mono", 3, 1, 0, 96, 2, 96 * 6 + 48},
        {"4-bit six channels", 1, 6, 0, 96, 2, 96 * 5 + 48},
        // Blocks that end six codes into a 32-bit word of codes (a block's
        // bytes, codes / 2 + 1, hold that word whole).
        {"4-bit mono, 14 codes a block", 1, 1, 0, 14, 3, 14 * 8 + 6},
        {"4-bit stereo separate, 70 codes a block", 1, 2, 0, 70, 2, 70 * 5 + 6},
        {"4-bit stereo sum and difference, 70 codes a block", 1, 2, 1, 70, 2, 70 * 5 + 6},
    };
    for (const Case& c : cases) {
        snddatawrite::AdpcmStream a;
        a.mode = c.mode;
        a.channels = c.channels;
        a.sumDifference = c.sumDiff;
        a.codesPerBlock = c.codesPerBlock;
        a.blocksPerPeriod = c.blocksPerPeriod;
        a.codes = adpcmCodes(c.codes, c.mode == 1 ? 4 : 6, c.channels);
        std::vector<int16_t> expected = adpcmReference(a);
        // The first record's estimate stands for the first frame after a start.
        if (c.mode == 1)
            for (uint32_t ch = 0; ch < c.channels; ++ch) expected[ch] = 0;
        // The request sizes do not line up with the blocks, so the decoder has to stop and resume
        // inside them. In the first case the second request runs from frame 13 to frame 113, over
        // the block border at 64.
        const AdpcmRun run = adpcmDecode(snddatawrite::adpcmStream(a), c.channels, {13, 100, 7});
        EXPECT_EQ(run.samples, expected) << c.what;
        EXPECT_EQ(run.results.back(), C_END_OF_STREAM) << c.what;
    }
}

// The benchmark's inputs (10 s of stereo at 22,050 Hz, and its mono run)
// decode to the samples the plain one-code-at-a-time decoder gave: the
// checksums were taken from it, so a faster block decoder must match them.
TEST(SoundAdpcm, BenchmarkInputsDecodeToTheRecordedSamples) {
    struct Case {
        const char* what;
        uint32_t mode, channels, sumDiff, seconds;
        uint64_t checksum;
    } cases[] = {
        {"4-bit stereo separate", 1, 2, 0, 10, 11625758697089572705ull},
        {"4-bit stereo sum and difference", 1, 2, 1, 10, 13746492476642094012ull},
        {"6-bit stereo separate", 3, 2, 0, 10, 8461811842671924076ull},
        {"6-bit stereo sum and difference", 3, 2, 1, 10, 10576279446525038381ull},
        {"4-bit mono", 1, 1, 0, 4, 11180912766180570293ull},
        {"4-bit six channels", 1, 6, 0, 1, 16330126671356465101ull},
    };
    for (const Case& c : cases) {
        snddatawrite::AdpcmStream a;
        a.mode = c.mode;
        a.channels = c.channels;
        a.sumDifference = c.sumDiff;
        // Scaling by the channel count keeps each block at 512 frames whatever the layout.
        a.codesPerBlock = 512 * c.channels;
        a.blocksPerPeriod = 8;
        const uint32_t codes = 22050 * c.seconds * c.channels, mask = c.mode == 1 ? 15 : 63;
        // Without the i >> 5 term the low four bits of i * 7 would repeat every 16 codes. The term
        // shifts the pattern every 32 codes: i = 32 gives 224 + 1 = 225, which masks to 1 in 4
        // bits, where i = 0 gives 0.
        for (uint32_t i = 0; i < codes; ++i) a.codes.push_back((i * 7 + (i >> 5)) & mask);
        const AdpcmRun run = adpcmDecode(snddatawrite::adpcmStream(a), c.channels, {1024, 333});
        // The count is checked first, so a checksum mismatch below means different sample values,
        // not a short or long run.
        ASSERT_EQ(run.samples.size(), codes) << c.what;
        uint64_t checksum = 14695981039346656037ull;  // FNV-1a over the sample bytes
        // Each sample goes in low byte first, taken by shifts, so the checksum does not depend on
        // the byte order of the machine.
        for (int16_t s : run.samples)
            for (int b = 0; b < 2; ++b) checksum = (checksum ^ ((uint16_t(s) >> (8 * b)) & 0xFF)) * 1099511628211ull;
        EXPECT_EQ(checksum, c.checksum) << c.what;
    }
}

// A first state record may hold values that no decoded code leaves behind
// (any 32-bit scale and estimates, 16-bit words at their ends): the stream
// still decodes as the one-code decoder does from that state, and so does a
// state at the edges of what a decoded code can leave.
TEST(SoundAdpcm, StatesReadFromTheDataDecodeAsTheOneCodeDecoder) {
    constexpr int32_t lo32 = std::numeric_limits<int32_t>::min(), hi32 = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        int32_t scale, estimate1, estimate2;
        int16_t word;  // every pole, zero, sample and difference
    } cases[] = {
        {"largest scale, estimates at both ends", hi32, lo32, hi32, -32768},
        {"smallest scale", lo32, hi32, lo32, 32767},
        {"scale just above the clamp", 2561, 0, 0, -32768},
        {"scale at the clamp, words at their lowest", 2560, -(1 << 22), 1 << 22, -32768},
        {"far negative scale, large estimates", -(1 << 20), (1 << 30) - 1, -(1 << 30) + 1, 32767},
        {"negative scale beyond it", -(1 << 20) - 1, 5, -5, 1000},
    };
    for (uint32_t channels : {1u, 2u}) {
        for (const Case& c : cases) {
            snddatawrite::AdpcmStream a;
            // The mode keeps the stream's default here, and the expected samples further down come
            // from the 4-bit decode function.
            a.channels = channels;
            a.codesPerBlock = 64 * channels;
            a.codes = adpcmCodes(size_t(64) * channels * 7, 4, 5);
            std::vector<uint8_t> file = snddatawrite::adpcmStream(a);
            SND_tdstAdpcmChannel states[2];
            for (uint32_t ch = 0; ch < channels; ++ch) {
                SND_tdstAdpcmChannel& s = states[ch];
                s = {};
                s.lScale = c.scale;
                s.lEstimate1 = c.estimate1;
                s.lEstimate2 = c.estimate2;
                for (int16_t* w : {&s.a_wPole[0], &s.a_wPole[1], &s.a_wSr[0], &s.a_wSr[1]}) *w = c.word;
                for (int16_t& w : s.a_wZero) w = c.word;
                for (int16_t& w : s.a_wDq) w = c.word;
                // The state overwrites the one the writer stored, right after the 32-bit channel
                // count, one record per channel. It is saved before the loop below advances the
                // same states, so file and reference start alike.
                SND_fn_vAdpcmWriteState(s, true, file.data() + snddatawrite::kAdpcmChannels + 4 +
                                                     size_t(ch) * SND_k_ulAdpcmStateSize);
            }
            std::vector<int16_t> expected(a.codes.size());
            for (size_t i = 0; i < a.codes.size(); ++i)
                expected[i] = SND_fn_wAdpcmDecode4(&states[i % channels], a.codes[i]);
            // The first frame is the stored estimate cut to its low 16 bits: the lowest 32-bit
            // value gives 0, the highest gives -1, and 5 stays 5. The first codes are still
            // decoded above, since they advance the states.
            for (uint32_t ch = 0; ch < channels; ++ch) expected[ch] = static_cast<int16_t>(c.estimate1);
            const AdpcmRun run = adpcmDecode(file, channels, {100});
            EXPECT_EQ(run.samples, expected) << c.what << ", " << channels << " channels";
        }
    }
}

TEST(SoundAdpcm, SeekResumesAtTheAskedFrame) {
    snddatawrite::AdpcmStream a;
    a.codesPerBlock = 64;
    a.blocksPerPeriod = 2;
    a.codes = adpcmCodes(64 * 10, 4, 3);
    const std::vector<uint8_t> file = snddatawrite::adpcmStream(a);
    const std::vector<int16_t> expected = adpcmReference(a);
    // With 64 frames a block and two blocks a period, 129 lies one frame past a period start, 200
    // is eight frames into a block, and 639 is the last frame of 640.
    for (uint32_t frame : {200u, 129u, 500u, 639u}) {
        // 8000 frames a second: frame / 8000 s in 16.16.
        const SndReal seconds = static_cast<SndReal>((int64_t(frame) << 16) / 8000) + 1;
        // For frame 200 the division gives 1638, and the added 1 makes 1639; 1639 * 8000 >> 16 is
        // 200 again. Without it, 1638 * 8000 >> 16 would be 199, one frame early.
        const uint32_t at = static_cast<uint32_t>((int64_t(seconds) * 8000) >> 16);
        ASSERT_EQ(at, frame);
        const AdpcmRun run = adpcmDecode(file, 1, {50}, seconds);
        EXPECT_EQ(run.samples, std::vector<int16_t>(expected.begin() + frame, expected.end())) << frame;
    }
}

TEST(SoundAdpcm, RefusedHeadersAndDamagedData) {
    snddatawrite::AdpcmStream a;
    a.codesPerBlock = 64;
    a.codes = adpcmCodes(64 * 5, 4, 1);
    const std::vector<uint8_t> good = snddatawrite::adpcmStream(a);
    // Each case replaces one 32-bit header field at byte offset "at" in a fresh copy of the good
    // file. Decoding must then give no samples, the given last result and a trace holding the
    // message.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int32_t result;
        const char* message;
    } cases[] = {
        {"version 7", snddatawrite::kAdpcmVersion, 7, C_FINISHED, "is too old"},
        {"three channels", snddatawrite::kAdpcmChannels, 3, C_ERROR, "only sound files with 1, 2, 4 and 6"},
        {"two channels for a mono decoder", snddatawrite::kAdpcmChannels, 2, C_ERROR, "channel count"},
        {"bits 5 in mode 1", snddatawrite::kAdpcmBits, 5, C_ERROR, "bits per code"},
        {"bits 16 in mode 1", snddatawrite::kAdpcmBits, 16, C_ERROR, "bits per code"},
        {"no codes per block", snddatawrite::kAdpcmCodesPerBlock, 0, C_ERROR, "codes per block"},
        {"last block larger", snddatawrite::kAdpcmLastCodes, 65, C_ERROR, "last block"},
        {"no blocks", snddatawrite::kAdpcmBlocks, 0, C_ERROR, "no blocks"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        snddatawrite::putU32(bad, c.at, c.value);
        kit::DbgCapture capture;
        const AdpcmRun run = adpcmDecode(bad, 1, {64});
        EXPECT_EQ(run.results.back(), c.result) << c.what;
        EXPECT_TRUE(run.samples.empty()) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Trace, c.message)) << c.what;
    }
    {
        // Four channels only in 4-bit separate coding.
        snddatawrite::AdpcmStream q = a;
        q.mode = 3;
        q.channels = 4;
        q.codesPerBlock = 96;
        q.codes = adpcmCodes(96 * 2, 6, 1);
        kit::DbgCapture capture;
        EXPECT_EQ(adpcmDecode(snddatawrite::adpcmStream(q), 4, {64}).results.back(), C_ERROR);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Only adpcm 4 Bits Separate"));
    }
    // Every prefix from one byte up to the whole file is tried, including cuts inside the header.
    // A short file counts as an ended stream, not as an error.
    for (size_t n = 1; n <= good.size(); ++n) {
        const AdpcmRun run = adpcmDecode(snddatawrite::cut(good, n), 1, {41});
        EXPECT_EQ(run.results.back(), C_END_OF_STREAM) << n;
    }
    // Four random bytes may hit the header or the codes, so no samples are compared. Only the way
    // the run ends is fixed, and a run stopped by the call limit fails.
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 4; ++k) bad[kit::rng()() % bad.size()] = static_cast<uint8_t>(kit::rng()());
        kit::DbgCapture capture;
        const int32_t r = adpcmDecode(bad, 1, {37}).results.back();
        EXPECT_TRUE(r == C_END_OF_STREAM || r == C_ERROR || r == C_FINISHED) << r;
    }
}

}  // namespace
