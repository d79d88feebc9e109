// The tool graph's kernels against a plain scalar loop of the same
// arithmetic and against memcpy of the same bytes (the memory-bandwidth
// limit); the pitch shifter also against libsamplerate's linear converter;
// and one voice's whole tool chain per 10 ms block against real time.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "sound/dsp/SNDdsp.h"

namespace {

// Times sound-processing kernels and simpler peers over equal amounts of audio, then main pairs
// the results by benchmark name. Looping noise sources sit at the leaves of the tool graph and
// never run dry, so a tool can be pulled for as long as the timer asks. Setup and teardown stay
// outside the timed loops. A tool gets its source as a plain pointer, so the tool is deleted while
// the source is still in scope. Paired benchmarks count the same items per iteration, which keeps
// their rates comparable.
constexpr uint32_t k_ulBlock = 1024;  // frames a pull

// A fixed seed gives the same samples on every run of a build, so timings don't vary with the
// data. The range leaves one signal unclipped, but two inputs can add up to 40000, past the 16-bit
// limit of 32767, so mixing really has to clamp.
std::vector<int16_t> benchNoise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<int16_t> v(n);
    for (auto& s : v) s = int16_t(d(rng));
    return v;
}

// Frames from a prepared block, over and over (kind 1).
class LoopSource : public CTool {
public:
    // Holds eight blocks of interleaved samples, so pulls of 1024 frames start repeating after the
    // eighth. The channel count doubles as the seed, so sources with equal channel counts carry
    // identical noise.
    LoopSource(uint32_t channels, uint32_t rate) : m_data(benchNoise(size_t(k_ulBlock) * 8 * channels, channels)) {
        m_stFormat = {SND_k_ulKindPcm16, channels, rate};
    }
    // A source is a leaf of the graph: it refuses inputs here, and IsInputFormatValid turns down
    // every format.
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* r, uint32_t* p, CTool*) override {
        const size_t ch = m_stFormat.ulChannels, frames = m_data.size() / ch;
        size_t left = r->ulCount;
        auto* out = static_cast<int16_t*>(r->pvBuffer);
        // Fills the request in pieces, because a pull may run over the end of the data. With 8192
        // frames and m_at at 8000, a pull of 441 copies 192 frames, wraps to 0 and copies the
        // other 249. The modulo keeps m_at below frames, so n is at least 1 and the loop ends.
        while (left) {
            const size_t n = std::min(left, frames - m_at);
            std::memcpy(out, m_data.data() + m_at * ch, n * ch * 2);
            out += n * ch;
            left -= n;
            m_at = (m_at + n) % frames;
        }
        *p = r->ulCount;
        return C_OK;
    }

private:
    std::vector<int16_t> m_data;
    // Counted in frames, not samples, so a wrap can't swap the left and right channels.
    size_t m_at = 0;
};

// Coded bytes of a stereo 22,050 Hz sound, looping (kind 2).
class LoopBytes : public CTool {
public:
    // 44,100 samples of 16 bits make 88,200 bytes, which is one second of stereo at 22,050 Hz.
    // Noise serves as coded input because the voice benchmark creates its chain with the PCM
    // codec.
    LoopBytes() : m_data(benchNoise(22050 * 2, 3)) { m_stFormat = {SND_k_ulKindCoded, 2, 22050}; }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    bool IsFormatValid(const SND_tdstAudioFormat&) override { return true; }
    // Works like LoopSource::Process, but ulCount, m_at and the wrap are all in bytes. The request
    // is always filled completely, so the reader never sees an end of data.
    int32_t Read(SND_tdstToolRequest* r, uint32_t* got, CTool*, bool) override {
        const size_t bytes = m_data.size() * 2;
        auto* out = static_cast<uint8_t*>(r->pvBuffer);
        size_t left = r->ulCount;
        while (left) {
            const size_t n = std::min(left, bytes - m_at);
            std::memcpy(out, reinterpret_cast<const uint8_t*>(m_data.data()) + m_at, n);
            out += n;
            left -= n;
            m_at = (m_at + n) % bytes;
        }
        *got = r->ulCount;
        return C_OK;
    }

private:
    std::vector<int16_t> m_data;
    size_t m_at = 0;
};

// The buffer must hold k_ulBlock frames in the tool's output format; the callers here give 2048
// samples for stereo. The request is rebuilt for every pull, so nothing carries over from the last
// one. DoNotOptimize and ClobberMemory make the compiler treat the result and the written samples
// as used.
void pullTool(CTool* tool, void* buffer) {
    SND_tdstToolRequest req{k_ulBlock, buffer};
    uint32_t produced = 0;
    benchmark::DoNotOptimize(tool->Process(&req, &produced, nullptr));
    benchmark::ClobberMemory();
}

// ---- Mixer ------------------------------------------------------------------------------------

void BM_Adder_Ours(benchmark::State& state) {
    const uint32_t inputs = uint32_t(state.range(0));
    TAdder* adder = nullptr;
    SND_fn_lCreateAdder(&adder, {1, 2, 44100});
    // Held by pointer because the adder is given each source's address: the vector may reallocate
    // as it grows, but the sources themselves don't move. They are destroyed at the end of the
    // function, after the adder is deleted.
    std::vector<std::unique_ptr<LoopSource>> sources;
    for (uint32_t i = 0; i < inputs; ++i) {
        sources.push_back(std::make_unique<LoopSource>(2, 44100));
        adder->AddInput(sources.back().get());
    }
    std::vector<int16_t> out(k_ulBlock * 2);
    for (auto _ : state) pullTool(adder, out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2 * inputs);
    SND_fn_vDeleteAdder(&adder);
}

void BM_Adder_Scalar(benchmark::State& state) {
    const uint32_t inputs = uint32_t(state.range(0));
    std::vector<std::vector<int16_t>> in;
    for (uint32_t i = 0; i < inputs; ++i) in.push_back(benchNoise(k_ulBlock * 2, i));
    std::vector<int32_t> acc(k_ulBlock * 2);
    std::vector<int16_t> out(k_ulBlock * 2);
    for (auto _ : state) {
        // The first input is assigned rather than added, which saves a pass to clear acc and needs
        // at least one input.
        for (size_t j = 0; j < acc.size(); ++j) acc[j] = in[0][j];
        for (uint32_t i = 1; i < inputs; ++i)
            for (size_t j = 0; j < acc.size(); ++j) acc[j] += in[i][j];
        // Clamps once, after the full 32-bit sum. Inputs of 20000, 20000 and -20000 give 20000,
        // whereas clamping after each addition would give 32767 - 20000 = 12767.
        for (size_t j = 0; j < acc.size(); ++j) out[j] = int16_t(std::clamp(acc[j], -32768, 32767));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2 * inputs);
}

void BM_Adder_Memcpy(benchmark::State& state) {
    const uint32_t inputs = uint32_t(state.range(0));
    std::vector<int16_t> in = benchNoise(k_ulBlock * 2, 1), out(k_ulBlock * 2);
    for (auto _ : state) {
        // Copies one block per input, so the bytes read match what a mixer of that many inputs has
        // to read.
        for (uint32_t i = 0; i < inputs; ++i) std::memcpy(out.data(), in.data(), in.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2 * inputs);
}

// ---- Volume and pan ---------------------------------------------------------------------------

void BM_VolPan_Ours(benchmark::State& state) {
    const uint32_t channels = uint32_t(state.range(0));
    TVolPan* tool = nullptr;
    SND_fn_lCreateVolPan(&tool, {1, 2, 44100});
    LoopSource src(channels, 44100);
    tool->AddInput(&src);
    tool->SetPanGains(SND_k_rOne / 2, SND_k_rOne / 3);
    std::vector<int16_t> out(k_ulBlock * 2);
    for (auto _ : state) pullTool(tool, out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
    SND_fn_vDeleteVolPan(&tool);
}

void BM_VolPan_Scalar(benchmark::State& state) {
    const uint32_t channels = uint32_t(state.range(0));
    std::vector<int16_t> in = benchNoise(k_ulBlock * channels, 2), out(k_ulBlock * 2);
    // Gains with 14 fraction bits: 0x2000 is 8192/16384 = 0.5 and 0x1555 is 5461/16384, about one
    // third, matching the gains set in BM_VolPan_Ours. A sample of 20000 becomes 10000 on the left
    // and 6666 on the right.
    const int32_t gl = 0x2000, gr = 0x1555;
    for (auto _ : state) {
        for (uint32_t j = 0; j < k_ulBlock; ++j) {
            out[2 * j] = int16_t((in[j * channels] * gl) >> 14);
            // With one channel the index reduces to j, so both outputs read the same sample; with
            // two it picks the right one.
            out[2 * j + 1] = int16_t((in[j * channels + channels - 1] * gr) >> 14);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

void BM_Memcpy_Block(benchmark::State& state) {
    std::vector<int16_t> in = benchNoise(k_ulBlock * 2, 4), out(k_ulBlock * 2);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

// ---- Pitch shifter ----------------------------------------------------------------------------

// range(0): 0 a half step (22,050 on 44,100), 1 a linear step (pitch 1.3).
void BM_Pitch_Ours(benchmark::State& state) {
    TPitchShifter* tool = nullptr;
    SND_fn_lCreatePitchShifter(&tool, {1, 2, 44100});
    LoopSource src(2, 22050);
    tool->AddInput(&src);
    // Without this call the step comes from the rates alone, 22050/44100 = 0.5. A pitch of 1.3,
    // written with 16 fraction bits, makes it 0.65.
    if (state.range(0) == 1) tool->SetPitch(SndReal(1.3 * 65536));
    std::vector<int16_t> out(k_ulBlock * 2);
    for (auto _ : state) pullTool(tool, out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
    // The delete function takes the address of a CTool pointer, and a TPitchShifter** doesn't
    // convert to CTool**, so a base-class copy is needed.
    CTool* t = tool;
    SND_fn_vDeleteTool(&t);
}

void BM_Pitch_Scalar(benchmark::State& state) {
    // Input frames per output frame, with 12 fraction bits: 2048 is 0.5, and 0.65 * 4096 truncates
    // to 2662.
    const uint32_t step = state.range(0) == 1 ? uint32_t(0.65 * 4096) : 2048;
    // The four extra frames cover the interpolation's look-ahead. At step 2662 the last output
    // sits at 1023 * 2662 >> 12 = frame 664 and also reads frame 665.
    std::vector<int16_t> in = benchNoise((k_ulBlock + 4) * 2, 5), out(k_ulBlock * 2);
    for (auto _ : state) {
        uint32_t p = 0;
        for (uint32_t k = 0; k < k_ulBlock; ++k, p += step) {
            // Splits the position into a whole frame and a fraction. At a half step, k = 3 gives p
            // = 6144, so i = 1 and f = 2048: the output lies midway between frames 1 and 2.
            const uint32_t i = p >> 12, f = p & 4095;
            for (uint32_t c = 0; c < 2; ++c) {
                const int32_t x0 = in[2 * i + c], x1 = in[2 * i + 2 + c];
                out[2 * k + c] = int16_t(x0 + (((x1 - x0) * int32_t(f)) >> 12));
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

void BM_Pitch_Samplerate(benchmark::State& state) {
    // libsamplerate defines its ratio as output rate over input rate, the inverse of the step used
    // in BM_Pitch_Scalar.
    const double ratio = state.range(0) == 1 ? 1.0 / 0.65 : 2.0;
    int error = 0;
    SRC_STATE* src = src_new(SRC_LINEAR, 2, &error);
    std::vector<float> in((k_ulBlock + 4) * 2), out(k_ulBlock * 2);
    const std::vector<int16_t> noise = benchNoise(in.size(), 6);
    src_short_to_float_array(noise.data(), in.data(), int(in.size()));
    std::vector<int16_t> out16(out.size());
    for (auto _ : state) {
        SRC_DATA d = {};
        d.data_in = in.data();
        // Offers the input one output block consumes, plus a spare frame: 513 frames at ratio 2,
        // and 667 for the 0.65 step (665.6 rounded up, plus one).
        d.input_frames = long(std::ceil(k_ulBlock / ratio)) + 1;
        d.data_out = out.data();
        d.output_frames = k_ulBlock;
        d.src_ratio = ratio;
        src_process(src, &d);
        // Converting back to 16 bits is timed because the shifter it is compared with delivers
        // 16-bit samples. The input was converted once, before the loop.
        src_float_to_short_array(out.data(), out16.data(), int(out.size()));
        benchmark::DoNotOptimize(out16.data());
        benchmark::ClobberMemory();
    }
    src_delete(src);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

// ---- Converter and filter ---------------------------------------------------------------------

void BM_Convert_Ours(benchmark::State& state) {
    std::vector<int16_t> in = benchNoise(k_ulBlock * 2, 7), back(k_ulBlock * 2);
    std::vector<float> f(k_ulBlock * 2);
    for (auto _ : state) {
        // Goes from interleaved to planar and back, so one iteration times both directions.
        SND_fn_vPcm16ToPlanarFloat(f.data(), in.data(), k_ulBlock, 2);
        SND_fn_vPlanarFloatToPcm16(back.data(), f.data(), k_ulBlock, 2);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

void BM_Convert_Scalar(benchmark::State& state) {
    std::vector<int16_t> in = benchNoise(k_ulBlock * 2, 7), back(k_ulBlock * 2);
    std::vector<float> f(k_ulBlock * 2);
    for (auto _ : state) {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t j = 0; j < k_ulBlock; ++j) f[c * k_ulBlock + j] = in[j * 2 + c] * (1.0f / 32767.0f);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t j = 0; j < k_ulBlock; ++j) back[j * 2 + c] = int16_t(std::lrintf(f[c * k_ulBlock + j] * 32767.0f));
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

void BM_Butterworth_Ours(benchmark::State& state) {
    ButterworthLowPass filter(0);
    filter.SetCoefficients(44100, 1000.0f, 0.0f);
    std::vector<float> x(k_ulBlock * 2, 0.25f);
    for (auto _ : state) {
        filter.Process(2, k_ulBlock, x.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

void BM_Butterworth_Scalar(benchmark::State& state) {
    const float a0 = 0.0046f, a1 = 0.0092f, a2 = 0.0046f, c3 = 1.8f, c4 = -0.82f;
    std::vector<float> x(k_ulBlock * 2, 0.25f);
    // Filter history, four values per channel: the last two inputs, then the last two outputs. It
    // lives outside the timed loop so that each block continues from the one before.
    float h[8] = {};
    for (auto _ : state) {
        for (uint32_t c = 0; c < 2; ++c) {
            float* p = x.data() + c * k_ulBlock;
            float x1 = h[4 * c], x2 = h[4 * c + 1], y1 = h[4 * c + 2], y2 = h[4 * c + 3];
            for (uint32_t j = 0; j < k_ulBlock; ++j) {
                const float y = a0 * p[j] + a1 * x1 + a2 * x2 + c3 * y1 + c4 * y2;
                // The order matters: the older values move back before the newer ones replace
                // them, and p[j] is overwritten last because x1 still needs the original input.
                x2 = x1, x1 = p[j], y2 = y1, y1 = y, p[j] = y;
            }
            h[4 * c] = x1, h[4 * c + 1] = x2, h[4 * c + 2] = y1, h[4 * c + 3] = y2;
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

// A separate peer for the filter, whose samples are 4-byte floats: a block is 8192 bytes, twice
// that of BM_Memcpy_Block.
void BM_Memcpy_Float(benchmark::State& state) {
    std::vector<float> in(k_ulBlock * 2, 0.5f), out(k_ulBlock * 2);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulBlock * 2);
}

// ---- One voice --------------------------------------------------------------------------------

// A stereo 22,050 Hz voice played on 44,100 Hz at pitch 1.1 with pan, a fade
// and its effect chain (occlusion filter and low-pass running), pulled in
// 10 ms blocks; the counter says how many voices one core keeps in real time.
void BM_VoiceChain_10ms(benchmark::State& state) {
    // The same array goes to registration, chain creation and unregistration, so it has to last
    // for the whole function.
    uint32_t ids[4] = {};
    SND_fn_lRegisterBuiltInEffects(ids);
    SND_fn_lCreateBuiltInEffectChain(ids);
    SND_ToolChain* chain = nullptr;
    SND_ToolChain::Create(&chain, {1, 2, 22050}, {1, 2, 44100}, SND_k_ulCodecPcm, SND_tdhToolResource());
    LoopBytes bytes;
    chain->ConnectSource(&bytes);
    chain->SetEffectChainDesc(SND_EffectChainDesc());
    SND_OcclusionDesc occlusion = {};
    occlusion.fObstruction = 0.5f;
    chain->SetOcclusion(&occlusion);
    _PrivateSoundParam p = {};
    p.rPitch = SndReal(1.1 * 65536);
    p.rVolume = -3 * SND_k_rOne;
    p.uPosition.a_ucPan[0] = 40;
    chain->ApplyVolumePan(&p);
    chain->StartFade(100 * SND_k_rOne, 1, -20 * SND_k_rOne);
    // 441 frames are 10 ms at 44,100 Hz, in stereo.
    std::vector<int16_t> out(441 * 2);
    for (auto _ : state) {
        SND_tdstToolRequest req{441, out.data()};
        uint32_t produced = 0;
        benchmark::DoNotOptimize(chain->GetOutputTool()->Process(&req, &produced, nullptr));
        benchmark::ClobberMemory();
    }
    // Each iteration yields 0.010 s of audio, and kIsRate divides the total by the measured time.
    // For example, 1000 iterations in 0.05 s give 10 / 0.05 = 200 voices.
    state.counters["voices_in_real_time"] =
        benchmark::Counter(0.010 * double(state.iterations()), benchmark::Counter::kIsRate);
    // Teardown runs in reverse order of setup, and the chain goes while its source, bytes, is
    // still alive.
    SND_fn_vDeleteToolChain(&chain);
    SND_fn_vDestroyBuiltInEffectChain();
    SND_fn_vUnregisterBuiltInEffects(ids);
}

// Each Arg becomes range(0) and is appended to the name, as in BM_Adder_Ours/2. The table in main
// spells out these names, so a changed argument must be changed there too.
BENCHMARK(BM_Adder_Ours)->Arg(2)->Arg(8);
BENCHMARK(BM_Adder_Scalar)->Arg(2)->Arg(8);
BENCHMARK(BM_Adder_Memcpy)->Arg(2)->Arg(8);
BENCHMARK(BM_VolPan_Ours)->Arg(1)->Arg(2);
BENCHMARK(BM_VolPan_Scalar)->Arg(1)->Arg(2);
BENCHMARK(BM_Memcpy_Block);
BENCHMARK(BM_Pitch_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Pitch_Scalar)->Arg(0)->Arg(1);
BENCHMARK(BM_Pitch_Samplerate)->Arg(0)->Arg(1);
BENCHMARK(BM_Convert_Ours);
BENCHMARK(BM_Convert_Scalar);
BENCHMARK(BM_Butterworth_Ours);
BENCHMARK(BM_Butterworth_Scalar);
BENCHMARK(BM_Memcpy_Float);
BENCHMARK(BM_VoiceChain_10ms);

}  // namespace

// Each row holds a label, the measured benchmark and its peer. BM_Memcpy_Block takes no argument
// and serves several rows, since those kernels all write 2048 16-bit samples per iteration. The
// voice chain has no row, as its own counter carries the result.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"mixer of 2 inputs (scalar loop)", "BM_Adder_Ours/2", "BM_Adder_Scalar/2"},
        {"mixer of 2 inputs (memcpy)", "BM_Adder_Ours/2", "BM_Adder_Memcpy/2"},
        {"mixer of 8 inputs (scalar loop)", "BM_Adder_Ours/8", "BM_Adder_Scalar/8"},
        {"mixer of 8 inputs (memcpy)", "BM_Adder_Ours/8", "BM_Adder_Memcpy/8"},
        {"volume and pan mono (scalar loop)", "BM_VolPan_Ours/1", "BM_VolPan_Scalar/1"},
        {"volume and pan mono (memcpy)", "BM_VolPan_Ours/1", "BM_Memcpy_Block"},
        {"volume and pan stereo (scalar loop)", "BM_VolPan_Ours/2", "BM_VolPan_Scalar/2"},
        {"volume and pan stereo (memcpy)", "BM_VolPan_Ours/2", "BM_Memcpy_Block"},
        {"pitch shifter, half step (scalar loop)", "BM_Pitch_Ours/0", "BM_Pitch_Scalar/0"},
        {"pitch shifter, half step (memcpy)", "BM_Pitch_Ours/0", "BM_Memcpy_Block"},
        {"pitch shifter, half step (libsamplerate linear)", "BM_Pitch_Ours/0", "BM_Pitch_Samplerate/0"},
        {"pitch shifter, linear step (scalar loop)", "BM_Pitch_Ours/1", "BM_Pitch_Scalar/1"},
        {"pitch shifter, linear step (memcpy)", "BM_Pitch_Ours/1", "BM_Memcpy_Block"},
        {"pitch shifter, linear step (libsamplerate linear)", "BM_Pitch_Ours/1", "BM_Pitch_Samplerate/1"},
        {"converter round trip (scalar loop)", "BM_Convert_Ours", "BM_Convert_Scalar"},
        {"converter round trip (memcpy)", "BM_Convert_Ours", "BM_Memcpy_Block"},
        {"Butterworth kernel (scalar loop)", "BM_Butterworth_Ours", "BM_Butterworth_Scalar"},
        {"Butterworth kernel (memcpy)", "BM_Butterworth_Ours", "BM_Memcpy_Float"},
    });
}
