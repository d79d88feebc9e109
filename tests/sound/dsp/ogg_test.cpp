// The Ogg Vorbis decoder against the library's own file-level decoding of
// the same stream.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sound/dsp/detail/SNDogg.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"
#include "tools/sounddata_writers/SoundDataWriter.h"

namespace {

using dsptest::ByteSource;

struct OggMemory {
    const std::vector<uint8_t>* bytes;
    // Read position, which never passes the end because oggMemRead limits each copy to what is
    // left.
    size_t at;
};

size_t oggMemRead(void* dest, size_t size, size_t count, void* user) {
    auto* m = static_cast<OggMemory*>(user);
    // Follows the contract of fread: it copies at most what remains, answers in items and not
    // bytes, and gives 0 at the end. The check for size 0 below avoids a division by zero.
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(dest, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

// The library's float output through the decoder's conversion rule.
std::vector<int16_t> oggReference(const std::vector<uint8_t>& file, uint32_t channels) {
    OggMemory m{&file, 0};
    OggVorbis_File vf;
    // Without a seek callback the library treats the stream as unseekable and reads it front to
    // back, and without a close callback ov_clear leaves the memory alone.
    ov_callbacks cb = {&oggMemRead, nullptr, nullptr, nullptr};
    std::vector<int16_t> out;
    // A stream that does not open gives an empty result, which is why callers check the length
    // before they trust a comparison.
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return out;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Gives up to 4096 frames as one array per channel, which the loops below interleave. Zero
        // is the end and a negative value an error, and both stop the loop. channels must not
        // exceed what the stream has, since pcm is indexed by it.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                out.push_back(SND_fn_wOggSample(pcm[c][i], TOggVorbis::IsSseConversion()));
    }
    ov_clear(&vf);
    return out;
}

struct OggRun {
    std::vector<int16_t> samples;
    std::vector<int32_t> results;
};

OggRun oggDecode(ByteSource& src, uint32_t channels, uint32_t rate, uint32_t request) {
    OggRun run;
    TDecoder* d = nullptr;
    EXPECT_EQ(TDecoder::Create(&d, {SND_k_ulKindPcm16, channels, rate}, SND_k_ulCodecOggVorbis, SND_tdhToolResource()),
              0);
    // EXPECT does not leave the function, so a failed creation has to be caught here before d is
    // used.
    if (!d) return run;
    EXPECT_EQ(d->AddInput(&src), 0);
    for (int call = 0; call < 100000; ++call) {
        // One sample more than the request allows, filled with a marker, shows a write past the
        // end after each call.
        std::vector<int16_t> buffer(size_t(request) * channels + 1, 0x5555);
        SND_tdstToolRequest rq = {request, buffer.data()};
        uint32_t produced = 0;
        const int32_t r = d->Process(&rq, &produced, nullptr);
        EXPECT_LE(produced, request);
        EXPECT_EQ(buffer[size_t(request) * channels], 0x5555);
        run.samples.insert(run.samples.end(), buffer.begin(), buffer.begin() + size_t(produced) * channels);
        run.results.push_back(r);
        // Near-end and not-ready answers still lead to more data, so decoding goes on. Any other
        // result is stored first and then ends the run, so results.back() tells callers how it
        // finished.
        if (r != C_OK && r != C_NEAR_END_OF_STREAM && r != C_DATA_NOT_READY) break;
    }
    TDecoder::Release(&d);
    return run;
}

std::vector<uint8_t> oggStereoSine() {
    std::vector<int16_t> s = snddatawrite::sine(440.0, 20000.0, 44100, 44100 * 3 / 2, 2);
    // Odd positions are the right channel. At a third of the left one's level, swapped or doubled
    // channels cannot match the reference.
    for (size_t i = 1; i < s.size(); i += 2) s[i] = static_cast<int16_t>(s[i] / 3);
    return snddatawrite::oggVorbisFile(s, 2, 44100);
}

// This conversion truncates: 0.5 * 32767 = 16383.5 becomes 16383, where the converter tool gives
// 16384. The two rules also differ below -1: the clamped one stops at -32767, the scalar one at
// -32768.
TEST(SoundOggVorbis, FloatSamplesBecome16Bits) {
    struct Case {
        float x;
        int16_t scalar, clamped;
    } cases[] = {{1.0f, 32767, 32767},     {-1.0f, -32767, -32767}, {0.5f, 16383, 16383},
                 {2.0f, 32767, 32767},     {-2.0f, -32768, -32767}, {0.99999f, 32766, 32766},
                 {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SND_fn_wOggSample(c.x, false), c.scalar) << c.x;
        EXPECT_EQ(SND_fn_wOggSample(c.x, true), c.clamped) << c.x;
    }
}

// The clamped loop the decoder converts with gives what the one-sample
// conversion does, for edge values and a spread of others, contiguous and
// at a stride.
TEST(SoundOggVorbis, TheClampedLoopMatchesTheOneSampleConversion) {
    // Denormals, infinities, NaN, values just past 1 and values beyond the range of a 32-bit
    // integer are the places where a grouped loop and a single conversion could part.
    std::vector<float> in = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.99999f, -0.99999f, 1e-40f, -1e-40f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 1.0000001f, -1.0000001f, 3e9f, -3e9f};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
    // With the 17 edge values this makes 10017 samples, 1252 groups of eight and one left over, so
    // the tail is exercised too. The seed is fixed, so each run sees the same values.
    for (int i = 0; i < 10000; ++i) in.push_back(spread(rng));
    // Contiguous (mono, eight at a time and a tail) and interleaved.
    for (uint32_t stride : {1u, 2u}) {
        // Output starts at the second slot. With stride 2 the samples go to slots 1, 3, 5 and so
        // on, and the even slots must keep the marker.
        std::vector<int16_t> out(in.size() * stride + 1, 0x5555);
        SND_fn_vOggClampedSamples(in.data(), uint32_t(in.size()), out.data() + 1, stride);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out[stride * i + 1], SND_fn_wOggSample(in[i], true)) << in[i] << " stride " << stride;
            if (stride == 2) ASSERT_EQ(out[2 * i], 0x5555) << "the other channel's slot is left alone";
        }
        EXPECT_EQ(out[0], 0x5555) << "nothing written before the first";
    }
}

// The benchmark's file (4 s of a mono sine at 22,050 Hz) decodes to the
// library's samples, converted one by one.
TEST(SoundOggVorbis, TheBenchmarkFileDecodesAsTheLibraryDoes) {
    const std::vector<uint8_t> file =
        snddatawrite::oggVorbisFile(snddatawrite::sine(440.0, 12000.0, 22050, 22050 * 4, 1), 1, 22050, 0.3f);
    const std::vector<int16_t> expected = oggReference(file, 1);
    // An empty reference would equal an empty decode, so at least three of the four seconds must
    // be there.
    ASSERT_GT(expected.size(), 22050u * 3);
    ByteSource src(file);
    const OggRun run = oggDecode(src, 1, 22050, 1024);
    // Comparing inside EXPECT_TRUE makes a failure print the two sizes instead of tens of
    // thousands of samples.
    EXPECT_TRUE(run.samples == expected) << run.samples.size() << " vs " << expected.size();
}

TEST(SoundOggVorbis, DecodesAsTheLibraryDoesAndPassesNearEndOnce) {
    const std::vector<uint8_t> file = oggStereoSine();
    ASSERT_GT(file.size(), 2000u);
    const std::vector<int16_t> expected = oggReference(file, 2);
    ASSERT_GT(expected.size(), 44100u * 2);
    ByteSource src(file);
    // Eight plain answers come before the near-end one, so the notice arrives while the decoder is
    // in the middle of its work. It must reach the caller in exactly one result and not be
    // repeated by the calls after it.
    src.scripted = {C_OK, C_OK, C_OK, C_OK, C_OK, C_OK, C_OK, C_OK, C_NEAR_END_OF_STREAM};
    const OggRun run = oggDecode(src, 2, 44100, 333);
    EXPECT_TRUE(run.samples == expected) << run.samples.size() << " vs " << expected.size();
    EXPECT_EQ(std::count(run.results.begin(), run.results.end(), C_NEAR_END_OF_STREAM), 1);
    EXPECT_EQ(run.results.back(), C_END_OF_STREAM);
    // Input is asked for in pieces of 512 bytes however many frames the caller wants, here 333.
    EXPECT_EQ(src.lastAsked, 512u);
}

TEST(SoundOggVorbis, HeadersResumeWhereTheyStopped) {
    const std::vector<uint8_t> file = oggStereoSine();
    const std::vector<int16_t> expected = oggReference(file, 2);
    ByteSource src(file);
    // Data arrives late between every read of the header pages.
    for (int i = 0; i < 12; ++i) {
        // Both lists grow in step, one entry per read. The 512 for a late read equals the size of
        // a whole read, so it brings no data and the decoder must keep what it has already parsed.
        src.scripted.push_back(C_OK);
        src.shortBy.push_back(0);
        src.scripted.push_back(C_DATA_NOT_READY);
        src.shortBy.push_back(512);
    }
    const OggRun run = oggDecode(src, 2, 44100, 1000);
    EXPECT_TRUE(run.samples == expected);
    // More than one such answer shows that the decoder hands the wait back to its caller and
    // resumes on the next call.
    EXPECT_GT(std::count(run.results.begin(), run.results.end(), C_DATA_NOT_READY), 1);
}

TEST(SoundOggVorbis, RefusalsAndDamagedData) {
    const std::vector<uint8_t> mono = snddatawrite::oggVorbisFile(snddatawrite::sine(300, 9000, 22050, 22050, 1), 1, 22050);
    ASSERT_FALSE(mono.empty());
    {
        kit::DbgCapture capture;
        ByteSource src(mono);
        // A stereo decoder on a mono stream has to fail before it gives out any sample, unlike the
        // rate mismatch below, which is only reported.
        const OggRun run = oggDecode(src, 2, 22050, 256);
        EXPECT_EQ(run.results.back(), C_ERROR);
        EXPECT_TRUE(run.samples.empty());
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "another channel count"));
    }
    {
        // Another rate is reported and played.
        kit::DbgCapture capture;
        ByteSource src(mono);
        const OggRun run = oggDecode(src, 1, 44100, 256);
        EXPECT_EQ(run.results.back(), C_END_OF_STREAM);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "another sample rate"));
        // The stream holds one second at 22050 Hz, so about 22050 samples are expected.
        EXPECT_GT(run.samples.size(), 20000u);
    }
    // The first input has no Ogg page at all, and the second begins as a real stream but stops
    // after 200 bytes, while the headers are still being read.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {std::vector<uint8_t>(2048, 0x41), "Input does not appear to be an Ogg bitstream."},
        {snddatawrite::cut(mono, 200), "End of file before finding all Vorbis headers!"},
    };
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        ByteSource src(c.bytes);
        EXPECT_EQ(oggDecode(src, 1, 22050, 256).results.back(), C_ERROR) << c.message;
        EXPECT_TRUE(capture.contains(DBG_k_Trace, c.message)) << c.message;
    }
    // Cuts are taken every 61 bytes to keep the run short while the place of the cut still moves
    // through headers and audio.
    for (size_t n = 1; n < mono.size(); n += 61) {
        kit::DbgCapture capture;
        ByteSource src(snddatawrite::cut(mono, n));
        const int32_t r = oggDecode(src, 1, 22050, 500).results.back();
        EXPECT_TRUE(r == C_END_OF_STREAM || r == C_ERROR) << n << ": " << r;
    }
    // Eight random bytes are replaced per trial. Either ending is accepted, but a decoder that
    // never finished would run into the call limit of oggDecode with another last result and fail
    // here.
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<uint8_t> bad = mono;
        for (int k = 0; k < 8; ++k) bad[kit::rng()() % bad.size()] = static_cast<uint8_t>(kit::rng()());
        kit::DbgCapture capture;
        ByteSource src(bad);
        const int32_t r = oggDecode(src, 1, 22050, 700).results.back();
        EXPECT_TRUE(r == C_END_OF_STREAM || r == C_ERROR) << r;
    }
}

}  // namespace
