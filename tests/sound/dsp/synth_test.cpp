// The contact synthesis tools, measured on their outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/dsp/detail/SNDsynth.h"
#include "sound/dsp/detail/SNDsynthgraph.h"
#include "tests/kit/Kit.h"

namespace {

// Mono frames given once, then C_NO_DATA for ever (a quiet excitation).
class SynthPulseSource : public CTool {
public:
    // The samples are taken by value and moved in, so the caller's vector may change or go
    // afterwards. The rate has to match that of the tool the source is plugged into.
    SynthPulseSource(std::vector<int16_t> samples, uint32_t rate) : m_samples(std::move(samples)) {
        m_stFormat = {SND_k_ulKindPcm16, 1, rate};
    }
    // A source is the head of a chain: it refuses inputs with -1 and accepts no input format.
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* rq, uint32_t* produced, CTool*) override {
        *produced = rq->ulCount;
        // Once the samples have run out the request's buffer is left untouched, although the full
        // count is still reported as produced. A caller must therefore look at the result before
        // it reads the buffer.
        if (m_at >= m_samples.size()) return C_NO_DATA;
        auto* out = static_cast<int16_t*>(rq->pvBuffer);
        // A block that straddles the end is filled up with zeros and still answers C_OK. With 5
        // samples and a request for 8, the call gives the 5 samples and 3 zeros, and the next call
        // gives C_NO_DATA.
        for (uint32_t i = 0; i < rq->ulCount; ++i) out[i] = m_at < m_samples.size() ? m_samples[m_at++] : 0;
        return C_OK;
    }

private:
    std::vector<int16_t> m_samples;
    // The read position only moves forward, so a source swapped out of a tool and back in goes on
    // from where it stopped.
    size_t m_at = 0;
};

template <class T>
struct SynthHeld {
    T* p = nullptr;
    ~SynthHeld() { SND_fn_vDeleteToolOf(&p); }
};

const SND_tdstAudioFormat k_synthMono22 = {SND_k_ulKindPcm16, 1, 22050};

// Pulls whole blocks until at least the wanted frames are there, so the answer can be longer than
// asked: 64 frames in blocks of 3 take 22 calls and give 66. Each call's result goes to results
// when that is given. The loop relies on every C_OK call producing frames.
std::vector<int16_t> synthPull(CTool* t, uint32_t frames, uint32_t block, std::vector<int32_t>* results = nullptr) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(block);
    while (out.size() < frames) {
        SND_tdstToolRequest rq = {block, buffer.data()};
        uint32_t produced = 0;
        const int32_t r = t->Process(&rq, &produced, nullptr);
        if (results) results->push_back(r);
        // The pointer is read back from the request, so that a tool which points the request at
        // memory of its own is still read correctly.
        const int16_t* from = static_cast<const int16_t*>(rq.pvBuffer);
        // C_NO_DATA counts as a block of silence, because the buffer may still hold the block
        // before. This lets a test pull past the end of an excitation while the time axis stays
        // right.
        if (r == C_NO_DATA) out.insert(out.end(), block, 0);
        else out.insert(out.end(), from, from + produced);
        // Any other result ends the pull after its frames are kept, so the answer may then be
        // shorter than asked.
        if (r != C_OK && r != C_NO_DATA) break;
    }
    return out;
}

TEST(SoundSynthFilters, LowPassGainCoefficientsAndClamp) {
    {
        SynthHeld<TBW2LowPassFilter> lp;
        ASSERT_EQ(SND_fn_lCreateLowPassTool(&lp.p, k_synthMono22), 0);
        // 500 samples cover both pulls below, 100 and 400, so the constant level lasts to the
        // final frame however much the silent pull consumes.
        SynthPulseSource src(std::vector<int16_t>(500, 10000), 22050);
        ASSERT_EQ(lp.p->AddInput(&src), 0);
        for (int16_t s : synthPull(lp.p, 100, 100)) EXPECT_EQ(s, 0) << "no cutoff: silence";
        // At a quarter of the rate tan(pi x cutoff / rate) is 1, which makes the Butterworth
        // coefficients simple: a0 is 1 / (2 + sqrt 2) = 0.2929, the first feedback term vanishes
        // and the second is 0.1716. The gain at 0 Hz is then 4 x 0.2929 / 1.1716 = 1.
        lp.p->SetCutoff(22050.0f / 4);
        float c[5];
        lp.p->GetCoefficients(c);
        const float a0 = 1.0f / (2.0f + std::sqrt(2.0f));
        EXPECT_NEAR(c[0], a0, 1e-6);
        EXPECT_NEAR(c[1], 2 * a0, 1e-6);
        EXPECT_NEAR(c[2], a0, 1e-6);
        EXPECT_NEAR(c[3], 0.0f, 1e-6);
        EXPECT_NEAR(c[4], (2.0f - std::sqrt(2.0f)) / (2.0f + std::sqrt(2.0f)), 1e-6);
        lp.p->SetCutoff(500.0f);
        // 400 frames are about 18 ms, nine periods of the 500 Hz cutoff, long enough for the step
        // response to settle. The tolerance of 1 is for the conversion to whole samples.
        const std::vector<int16_t> settled = synthPull(lp.p, 400, 400);
        EXPECT_NEAR(settled.back(), 10000, 1) << "unity gain at 0 Hz";
    }
    {
        // Full-scale alternation is cut; a square wave's overshoot is clamped.
        SynthHeld<TBW2LowPassFilter> lp;
        ASSERT_EQ(SND_fn_lCreateLowPassTool(&lp.p, k_synthMono22), 0);
        std::vector<int16_t> alternating(2000), square(4000);
        // Alternating signs make a tone at half the sample rate, the highest one there is.
        for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i & 1 ? -32000 : 32000;
        for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 500) & 1 ? -32768 : 32767;
        SynthPulseSource alt(alternating, 22050);
        lp.p->AddInput(&alt);
        lp.p->SetCutoff(1000.0f);
        const std::vector<int16_t> cut = synthPull(lp.p, 2000, 500);
        // The first 1000 frames are left out, as they hold the filter's response to the sudden
        // start.
        for (size_t i = 1000; i < cut.size(); ++i) EXPECT_LT(std::abs(cut[i]), 200) << i;
        SynthPulseSource sq(square, 22050);
        lp.p->ModifyInput(&sq, 0);
        lp.p->SetCutoff(3000.0f);
        const std::vector<int16_t> out = synthPull(lp.p, 4000, 500);
        int atMax = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            atMax += out[i] == 32767;
            // Looks only at the high halves of the square wave, from 51 frames after each rising
            // edge. A second-order Butterworth step overshoots by about 4 %, here some 2800 above
            // 32767, and without the clamp such values would wrap to negative ones.
            if ((i / 500) % 2 == 0 && i % 500 > 50) {
                EXPECT_GT(out[i], 30000) << "no wrap at " << i;
            }
        }
        EXPECT_GT(atMax, 5);
    }
}

TEST(SoundSynthFilters, IirImpulseHalvingClampAndShortBlocks) {
    // The expected values fix three rules. Fractions are dropped: 7 x 0.5 gives 3. Output is
    // clamped to 16 bits: 10000 x 4 gives 32767. The feedback history keeps the unclamped value:
    // with a = {1, -1} the sums are 30000, 60000 and 30000, so the third output is 30000, where a
    // clamped history would give 2767.
    struct Case {
        std::vector<float> a, b;  // b empty: all-pole
        std::vector<int16_t> in, out;
    } cases[] = {
        {{1.0f, -0.5f}, {}, {1000, 0, 0, 0, 0}, {1000, 500, 250, 125, 62}},
        {{0.0f}, {0.5f}, {1000, -1000, 7, 32767}, {500, -500, 3, 16383}},
        {{1.0f, -1.0f}, {}, {30000, 30000, -30000}, {30000, 32767, 30000}},
        {{0.0f}, {4.0f}, {10000, -10000}, {32767, -32768}},
    };
    for (const Case& c : cases) {
        SynthHeld<TIIRFilter> f;
        ASSERT_EQ(SND_fn_lCreateIIRFilter(&f.p, k_synthMono22), 0);
        SynthPulseSource src(c.in, 22050);
        f.p->AddInput(&src);
        // SetCoefficients takes one count for both arrays, so a case with a b must make it as long
        // as its a.
        if (c.b.empty())
            f.p->SetAllPole(c.a.data(), static_cast<uint32_t>(c.a.size()));
        else
            f.p->SetCoefficients(static_cast<uint32_t>(c.a.size()), c.a.data(), c.b.data());
        const std::vector<int16_t> out = synthPull(f.p, static_cast<uint32_t>(c.in.size()), static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(out, c.out);
    }
    // Before any set: silence. Blocks shorter than the order keep the histories whole.
    const float a[4] = {1.0f, -0.6f, 0.2f, -0.05f};
    std::vector<int16_t> in(64);
    // The subtraction is done in size_t and wraps below zero; the cast to 16 bits brings back the
    // intended value, -10000 for i = 0 and -9023 for i = 1.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 977) % 20000 - 10000);
    std::vector<int16_t> outs[3];
    const uint32_t blocks[3] = {64, 1, 3};
    for (int k = 0; k < 3; ++k) {
        // A new filter and a new source each time, so that only the block size differs between the
        // outputs compared.
        SynthHeld<TIIRFilter> f;
        ASSERT_EQ(SND_fn_lCreateIIRFilter(&f.p, k_synthMono22), 0);
        SynthPulseSource src(in, 22050);
        f.p->AddInput(&src);
        // The first pass also feeds a filter without coefficients. Its output must later equal
        // that of filters which had no such start, so the 5000s may leave no trace. The input is
        // put back before the local source goes out of scope, with src still at its first sample.
        if (k == 0) {
            SynthPulseSource quiet(std::vector<int16_t>(8, 5000), 22050);
            f.p->ModifyInput(&quiet, 0);
            for (int16_t s : synthPull(f.p, 8, 8)) EXPECT_EQ(s, 0);
            f.p->ModifyInput(&src, 0);
        }
        f.p->SetAllPole(a, 4);
        outs[k] = synthPull(f.p, 64, blocks[k]);
        // Cuts the two surplus frames that blocks of 3 give.
        outs[k].resize(64);
    }
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(outs[2], outs[0]);
}

TEST(SoundSynthGenerators, TicPeaksAndClicks) {
    SynthHeld<TTicGenerator> tic;
    const SND_tdstAudioFormat f44 = {SND_k_ulKindPcm16, 1, 44100};
    ASSERT_EQ(TTicGenerator::Create(&tic.p, f44), 0);
    tic.p->Trigger(0.5f, 1000.0f);
    const std::vector<int16_t> out = synthPull(tic.p, 441, 441);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] > out[peak]) peak = i;
    // 0.125 ms is 5.5 frames at 44.1 kHz; the sampled peak sits on either
    // side, half a frame off the true peak: within 1 % of it.
    EXPECT_TRUE(peak == 5 || peak == 6) << peak;
    EXPECT_NEAR(out[peak], 16383, 164);
    // Stopped first, so that an active generator afterwards could only come from the trigger under
    // test.
    tic.p->Stop();
    tic.p->Trigger(0.001f, 1000.0f);
    EXPECT_FALSE(tic.p->IsActive()) << "0.001 is no tic";
    // The click is 5 frames up and 7 down. Blocks of 16 hold it whole, blocks of 5 break at the
    // change of sign and again inside the low part, and blocks of 12 end exactly with it.
    for (uint32_t block : {16u, 5u, 12u}) {
        tic.p->Trigger(0.1f, 0.0f);
        const std::vector<int16_t> click = synthPull(tic.p, 24, block);
        // 5 x 0.1 x 32767 is 16383.5, cut to 16383.
        const int16_t up = static_cast<int16_t>(5.0f * 0.1f * 32767.0f);
        for (size_t i = 0; i < 24; ++i) EXPECT_EQ(click[i], i < 5 ? up : i < 12 ? -up : 0) << block << "/" << i;
        EXPECT_FALSE(tic.p->IsActive());
    }
}

TEST(SoundSynthGenerators, NoiseEnvelopeAndRetrigger) {
    SynthHeld<TNoiseGenerator> noise;
    ASSERT_EQ(TNoiseGenerator::Create(&noise.p, k_synthMono22), 0);
    noise.p->Trigger(0.8f, -20.0f);
    // 2205 frames are 0.1 s at 22050 Hz, so each block covers the same stretch of the decay.
    const std::vector<int16_t> out = synthPull(noise.p, 2205 * 4, 2205);
    double rms[4] = {};
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 2205; ++i) rms[b] += double(out[b * 2205 + i]) * out[b * 2205 + i];
        rms[b] = std::sqrt(rms[b] / 2205);
    }
    // Each 0.1 s block is exp(-20 x 0.1) of the one before (uniform noise's RMS ratio).
    for (int b = 1; b < 4; ++b) EXPECT_NEAR(rms[b] / rms[b - 1], std::exp(-2.0), 0.03) << b;
    SynthHeld<TNoiseGenerator> re;
    ASSERT_EQ(TNoiseGenerator::Create(&re.p, k_synthMono22), 0);
    re.p->Trigger(0.5f, -10.0f);
    synthPull(re.p, 2205, 2205);
    re.p->Trigger(0.5f, -10.0f);
    // A new trigger adds to what is left: 0.5 has decayed to 0.184 after 0.1 s, which gives 0.684.
    EXPECT_NEAR(re.p->GetAmplitude(), 0.5f + 0.5f * std::exp(-1.0f), 1e-4);
    re.p->Trigger(0.9f, 0.0f);
    // 0.684 + 0.9 would be 1.58; the level stops at 1.
    EXPECT_EQ(re.p->GetAmplitude(), 1.0f);
    // Decay 0: a constant level until stopped.
    const std::vector<int16_t> flat = synthPull(re.p, 22050, 2205);
    int loud = 0;
    for (int16_t s : flat) loud += std::abs(s) > 16000;
    // Uniform noise at full level passes 16000 in about half of its samples; a third leaves room
    // for chance.
    EXPECT_GT(loud, 22050 / 3);
    re.p->Stop();
    std::vector<int32_t> results;
    synthPull(re.p, 100, 100, &results);
    EXPECT_EQ(results.back(), C_NO_DATA);
}

TEST(SoundModalResonator, OneModeRingsAtItsFrequencyAndDecay) {
    const SND_tdstMode mode[1] = {{1000.0f, 1.0f, -10.0f}};
    SynthHeld<TModalResonator> res;
    ASSERT_EQ(TModalResonator::Create(&res.p, k_synthMono22), 0);
    // A single non-zero sample, so that what follows is the mode's own ringing and not the
    // excitation.
    std::vector<int16_t> impulse(64, 0);
    impulse[0] = 30000;
    SynthPulseSource src(impulse, 22050);
    ASSERT_EQ(res.p->AddInput(&src), 0);
    res.p->SetGainAndModes(1.0f, mode, 1);
    // The decay of one frame. A two-pole recursion with r x r and 2 r cos(w) as its terms rings at
    // w and shrinks by r per frame.
    const float r = std::exp(-10.0f / 22050.0f);
    EXPECT_FLOAT_EQ(res.p->GetModeCoefficients(0)[0], r * r);
    EXPECT_FLOAT_EQ(res.p->GetModeCoefficients(0)[1], 2 * r * std::cos(6.2831855f * 1000.0f / 22050.0f));
    std::vector<int32_t> results;
    // Over 3 s the ringing falls by exp(-30), which leaves ample time to drop below the finishing
    // threshold.
    const std::vector<int16_t> out = synthPull(res.p, 22050 * 3, 512, &results);
    // Pitch: rising zero crossings in the first 0.3 s.
    int crossings = 0;
    // 6615 frames are 0.3 s, in which 1000 Hz rises through zero 300 times.
    for (size_t i = 1; i < 6615; ++i) crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings, 300, 2);
    // Envelope: the peak of [0.1, 0.11) s over that of [0.2, 0.21) s is exp(10 x 0.1).
    auto peakIn = [&](double from) {
        int m = 0;
        // The window of 0.01 s spans ten periods of the mode, so it contains full peaks wherever
        // it starts.
        for (size_t i = size_t(from * 22050); i < size_t((from + 0.01) * 22050); ++i) m = std::max(m, std::abs(int(out[i])));
        return m;
    };
    EXPECT_NEAR(double(peakIn(0.1)) / peakIn(0.2), std::exp(1.0), 0.1);
    // It finishes once every mode is below 32, and then answers C_NO_DATA.
    EXPECT_EQ(results.back(), C_NO_DATA);
    EXPECT_TRUE(res.p->IsFinished());
    EXPECT_LT(std::abs(res.p->GetModeCoefficients(0)[2]), 32.0f);
}

TEST(SoundModalResonator, SilentModesAndTheFourAtATimePath) {
    // Modes that must stay silent: one at exactly half the sample rate, one above it, and one with
    // a positive decay that would grow without end. Only the last is reported.
    struct Case {
        SND_tdstMode mode;
        bool reported;
    } cases[] = {{{11025.0f, 1.0f, -5.0f}, false}, {{15000.0f, 1.0f, -5.0f}, false}, {{440.0f, 1.0f, 3.0f}, true}};
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        SynthHeld<TModalResonator> res;
        ASSERT_EQ(TModalResonator::Create(&res.p, k_synthMono22), 0);
        SynthPulseSource src(std::vector<int16_t>(256, 20000), 22050);
        res.p->AddInput(&src);
        res.p->SetGainAndModes(1.0f, &c.mode, 1);
        // ASSERT ends the test at the first wrong sample instead of printing up to 22528 failures.
        for (int16_t s : synthPull(res.p, 22050, 1024)) ASSERT_EQ(s, 0) << c.mode.fFrequency;
        EXPECT_EQ(capture.contains(DBG_k_Trace, "does not decay"), c.reported);
    }
    // Seven modes make one group of four and three left over, so both the grouped and the
    // remaining modes are compared.
    const SND_tdstMode modes[7] = {{200, 0.5f, -3}, {450, 0.3f, -8},  {900, 0.2f, -12}, {1300, 0.4f, -20},
                                   {2100, 0.1f, -30}, {3700, 0.2f, -6}, {5200, 0.05f, -40}};
    std::vector<int16_t> excitation(3000);
    for (size_t i = 0; i < excitation.size(); ++i) excitation[i] = static_cast<int16_t>((i * 7919) % 6000 - 3000);
    std::vector<int16_t> outs[2];
    for (int sse = 0; sse < 2; ++sse) {
        SynthHeld<TModalResonator> res;
        ASSERT_EQ(TModalResonator::Create(&res.p, k_synthMono22), 0);
        res.p->SetSsePath(sse == 1);
        SynthPulseSource src(excitation, 22050);
        res.p->AddInput(&src);
        res.p->SetGainAndModes(0.7f, modes, 7);
        // Blocks of 333 are no multiple of four, and the excitation runs out inside the tenth,
        // after 2997 + 3 frames, so the rest is free ringing.
        outs[sse] = synthPull(res.p, 8000, 333);
    }
    // The two paths must agree sample for sample; a change to the order of the float sums in one
    // of them can break this.
    EXPECT_EQ(outs[0], outs[1]);
}

TEST(SoundSynthGraphs, ImpactThroughOneModeRingsAtTheModesPitchAndDecay) {
    SynthHeld<TImpactNoiseGenerator> impact;
    ASSERT_EQ(TImpactNoiseGenerator::Create(&impact.p, k_synthMono22), 0);
    const float poles[2] = {1.0f, -0.3f};
    const SND_tdstImpactNoiseTable table = {2, poles};
    // No table, or an amplitude of 0.001: nothing starts.
    impact.p->Trigger(0.8f, -50.0f, 2000.0f, 0.5f, nullptr);
    impact.p->Trigger(0.001f, -50.0f, 2000.0f, 0.5f, &table);
    EXPECT_TRUE(impact.p->IsFinished());
    // The noise's gain is 0, so that the random generator's state left by other
    // tests changes nothing: the tic alone strikes the body.
    impact.p->Trigger(0.8f, -200.0f, 1000.0f, 0.0f, &table);
    EXPECT_FALSE(impact.p->IsFinished());

    const SND_tdstMode mode[1] = {{1000.0f, 0.05f, -10.0f}};
    // The table only points at the modes, so the array has to outlive its use by the resonator.
    const SND_tdstModeTable modes = {mode, 1};
    SynthHeld<TMultiModalResonator> body;
    ASSERT_EQ(TMultiModalResonator::Create(&body.p, k_synthMono22), 0);
    const int32_t key = body.p->AddExcitation(impact.p, &modes);
    ASSERT_GE(key, 1);
    // AddExcitation takes no gain; it is set here through the key it returned.
    body.p->SetExcitation(key, 1.0f, &modes);
    const std::vector<int16_t> out = synthPull(body.p, 22050, 441);
    EXPECT_TRUE(impact.p->IsFinished()) << "the excitation has died out; the body rings on";
    int crossings = 0;
    // Counting starts 0.1 s in, when the strike is over and the body rings alone.
    for (size_t i = 2205 + 1; i < 2205 + 6615; ++i) crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings, 300, 3);
    auto peakIn = [&](double from) {
        int m = 0;
        for (size_t i = size_t(from * 22050); i < size_t((from + 0.01) * 22050); ++i) m = std::max(m, std::abs(int(out[i])));
        return m;
    };
    // At small levels the rounding to whole samples would spoil the ratio below, and a peak of 0
    // would make it meaningless.
    ASSERT_GT(peakIn(0.4), 100) << peakIn(0.2);
    // 0.2 s at a decay of -10 is a factor of exp(2), about 7.39.
    EXPECT_NEAR(double(peakIn(0.2)) / peakIn(0.4), std::exp(2.0), 0.3);
}

TEST(SoundSynthGraphs, ExcitationsShareAGroupPerTable) {
    const SND_tdstMode a[1] = {{500.0f, 1.0f, -5.0f}}, b[1] = {{700.0f, 1.0f, -5.0f}}, c[1] = {{900.0f, 1.0f, -5.0f}};
    const SND_tdstModeTable ta = {a, 1}, tb = {b, 1}, tc = {c, 1};
    SynthHeld<TMultiModalResonator> body;
    ASSERT_EQ(TMultiModalResonator::Create(&body.p, k_synthMono22), 0);
    SynthHeld<TTicGenerator> e1, e2, e3;
    for (TTicGenerator** pp : {&e1.p, &e2.p, &e3.p}) ASSERT_EQ(TTicGenerator::Create(pp, k_synthMono22), 0);
    const int32_t k1 = body.p->AddExcitation(e1.p, &ta), k2 = body.p->AddExcitation(e2.p, &ta);
    const int32_t k3 = body.p->AddExcitation(e3.p, &tb);
    EXPECT_EQ(body.p->GetGroupOf(k1), body.p->GetGroupOf(k2));
    EXPECT_NE(body.p->GetGroupOf(k3), body.p->GetGroupOf(k1));
    EXPECT_EQ(body.p->GetGroupCount(), 2u);
    // Moving the only excitation of a table empties its group; the next new table reuses it.
    body.p->SetExcitation(k3, 1.0f, &ta);
    EXPECT_EQ(body.p->GetGroupOf(k3), body.p->GetGroupOf(k1));
    // The second excitation still uses the first table, so this one cannot take its group along
    // and moves into group 1, which the third has just left.
    body.p->SetExcitation(k1, 1.0f, &tc);
    EXPECT_EQ(body.p->GetGroupOf(k1), 1);
    EXPECT_EQ(body.p->GetGroupCount(), 2u);
    SynthHeld<TNoiseGenerator> stereoless;
    const SND_tdstAudioFormat other = {SND_k_ulKindPcm16, 1, 44100};
    ASSERT_EQ(TNoiseGenerator::Create(&stereoless.p, other), 0);
    // The generator is mono 16-bit PCM like the body, so the rate is the only difference that can
    // cause the refusal.
    EXPECT_EQ(body.p->AddExcitation(stereoless.p, &ta), -1) << "another rate";
}

}  // namespace
