// A voice's tool chain end to end: 16-bit PCM from a byte source through the
// decoder, pitch shifter, volume and pan, fader and effect chain, listened to.
#include <gtest/gtest.h>

#include <vector>

#include "sound/dsp/detail/SNDeffect.h"
#include "sound/dsp/detail/SNDtoolchain.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SignalKit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

using dsptest::ByteSource;
using dsptest::TestRenderer;

// Tests a voice's tool chain by driving its output tool block by block and measuring the samples
// that come back. Chain builds the tools and connects a byte source, params() makes the request
// that ApplyVolumePan takes, and pull() collects a fixed number of frames for the signal
// measurements. Settings are applied before the pull that should carry them, because a pull
// consumes the source and moves the position. Expected levels come from the engine's own gain
// functions, so these tests check that the chain applies the gains, not the pan law behind them.
constexpr SND_tdstAudioFormat kMono22 = {1, 1, 22050};
constexpr SND_tdstAudioFormat kStereo22 = {1, 2, 22050};
constexpr SND_tdstAudioFormat kStereo44 = {1, 2, 44100};

// Pitch and volume are fixed point with 16 fraction bits: a pitch of 0.5 becomes 32768 and -6 dB
// becomes -393216. The position is tagged as a pan and only its first byte is set; a test that
// wants an angle must change the tag as well as the value.
_PrivateSoundParam params(double pitch, double volumeDb, uint8_t pan) {
    _PrivateSoundParam p = {};
    p.rPitch = SndReal(pitch * 65536.0);
    p.rVolume = SndReal(volumeDb * 65536.0);
    p.ulPositionFormat = SND_E_POSITION_PAN;
    p.uPosition.a_ucPan[0] = pan;
    return p;
}

// Returns exactly the frames asked for, with silence wherever the chain gave nothing. The chain is
// asked for whole blocks, so a count that is not a multiple of block takes more from it than is
// returned; the counts used here are multiples of 441.
std::vector<int16_t> pull(SND_ToolChain* chain, size_t frames, uint32_t channels, uint32_t block = 441) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(size_t(block) * channels);
    while (out.size() < frames * channels) {
        // The request is built anew on each pass, since the buffer pointer in it is read back
        // after the call and need not still be buf.
        SND_tdstToolRequest req{block, buf.data()};
        uint32_t produced = 0;
        const int32_t r = chain->GetOutputTool()->Process(&req, &produced, nullptr);
        const auto* p = static_cast<const int16_t*>(req.pvBuffer);
        // A call without data counts as a silent block. The loop still ends, because every pass
        // appends a full block whatever was produced.
        if (r == C_NO_DATA) produced = 0;
        for (size_t i = 0; i < size_t(block) * channels; ++i) out.push_back(i < size_t(produced) * channels ? p[i] : 0);
        // The test for the end comes after the copy, so a last, partly filled block is kept; the
        // resize below fills the remainder with zeros.
        if (r == C_FINISHED || r == C_ERROR) break;
    }
    out.resize(frames * channels);
    return out;
}

struct Chain {
    SND_ToolChain* chain = nullptr;
    ByteSource source;
    Chain(const SND_tdstAudioFormat& src, const SND_tdstAudioFormat& out, std::vector<int16_t> samples)
        : source(ByteSource::fromSamples(samples, src.ulChannels, src.ulRate)) {
        // EXPECT is used because an ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_EQ(SND_ToolChain::Create(&chain, src, out, SND_k_ulCodecPcm, SND_tdhToolResource()), 0);
        EXPECT_EQ(chain->ConnectSource(&source), 0);
    }
    // The body runs before the members are destroyed, so the chain goes while the source it is
    // connected to still exists.
    ~Chain() { SND_fn_vDeleteToolChain(&chain); }
};

// Takes the level through the engine's decibel conversion and back, so the expected value carries
// the same rounding as the gain the tools use.
double gainDb(SndReal rDb) { return signalkit::toDb(SND_fn_lDecibelToLinear8(rDb) / 65536.0); }

TEST(SoundToolChain, PlaysAtTheGivenLevelPanAndPitch) {
    struct Case {
        double pitch, volume;
        uint8_t pan;
    } cases[] = {{1.0, 0.0, 64}, {1.0, -6.0, 64}, {2.0, -3.0, 0}, {0.5, -10.0, 100}, {1.0, 0.0, 128}};
    for (const Case& c : cases) {
        // Two seconds of source for half a second of output: even at pitch 2.0, which takes one
        // second of it, the sine does not run out.
        Chain v(kMono22, kStereo44, signalkit::sine(500.0, 22050, 22050 * 2, 0.5));
        const _PrivateSoundParam p = params(c.pitch, c.volume, c.pan);
        v.chain->ApplyVolumePan(&p);
        const std::vector<int16_t> out = pull(v.chain, 22050, 2);
        SndReal rLeft = 0, rRight = 0;
        SND_fn_vVolPanToVolLR(p.rVolume, c.pan, &rLeft, &rRight);
        const double hz = 500.0 * c.pitch;
        for (unsigned ch = 0; ch < 2; ++ch) {
            const std::vector<double> x = signalkit::channel(out, 2, ch);
            // The sine's amplitude of 0.5 is about -6 dB, to which the gain of this side is added.
            const double expected = signalkit::toDb(0.5) + gainDb(ch == 0 ? rLeft : rRight);
            // A side panned to silence has no tone to measure, so only its peak is bounded.
            if (expected < -60.0) {
                EXPECT_LT(signalkit::peakDb(x), -60.0);
                continue;
            }
            EXPECT_NEAR(signalkit::goertzelDb(x, hz, 44100.0), expected, 0.3) << c.pitch << " " << c.pan << " " << ch;
            EXPECT_NEAR(signalkit::frequency(x, 44100.0), hz, hz * 0.003);
        }
    }
}

TEST(SoundToolChain, MonoOutputGetsEqualGainsWhateverThePan) {
    for (uint8_t pan : {0, 64, 128}) {
        Chain v(kMono22, {1, 1, 22050}, signalkit::sine(500.0, 22050, 4410));
        const _PrivateSoundParam p = params(1.0, -6.0, pan);
        v.chain->ApplyVolumePan(&p);
        pull(v.chain, 441, 1);
        SndReal l = 0, r = 0;
        v.chain->GetPanGains(&l, &r);
        EXPECT_EQ(l, r) << int(pan);
        // Exact equality: the requested -6 dB reaches both gains with no pan attenuation added.
        EXPECT_EQ(l, SND_fn_lDecibelToLinear8(-6 * SND_k_rOne));
    }
}

TEST(SoundToolChain, SurroundAngleMovesAlongTheShorterWay) {
    Chain v(kMono22, kStereo44, signalkit::sine(500.0, 22050, 4410));
    _PrivateSoundParam p = params(1.0, 0.0, 0);
    p.ulPositionFormat = SND_E_POSITION_ANGLE;
    p.uPosition.lAngle = 90;
    v.chain->ApplyVolumePan(&p);
    EXPECT_EQ(v.chain->m_lDolbyAngle, SND_fn_lSoundAngleToDolbyAngle(0, 90));
    // The conversion starts from the angle held before, so that angle is saved before the second
    // call replaces it.
    const int32_t first = v.chain->m_lDolbyAngle;
    p.uPosition.lAngle = 270;
    v.chain->ApplyVolumePan(&p);
    EXPECT_EQ(v.chain->m_lDolbyAngle, SND_fn_lSoundAngleToDolbyAngle(first, 270));
}

TEST(SoundToolChain, PositionIsHeldAtZeroUnderTheLatency) {
    // Declared before the chain, and therefore destroyed after it.
    TestRenderer renderer(0.1f);
    Chain v(kStereo22, kStereo44, signalkit::noise(22050 * 2 * 2, 0.3, 2));
    EXPECT_EQ(v.chain->GetPosition(), 0.0f);
    pull(v.chain, 2205, 2);  // 0.05 s
    // 0.05 s has been pulled, less than the 0.1 s latency, so the difference would be negative and
    // is held at zero.
    EXPECT_EQ(v.chain->GetPosition(), 0.0f);
    pull(v.chain, 13230, 2);  // 0.35 s in all
    // 0.35 s pulled less 0.1 s of latency leaves 0.25 s; the tolerance is a little over one block
    // of 441 frames, 0.01 s.
    EXPECT_NEAR(v.chain->GetPosition(), 0.25f, 0.011f);
}

TEST(SoundToolChain, FadeAndPauseReachTheTools) {
    Chain plain(kMono22, kStereo44, signalkit::sine(500.0, 22050, 22050));
    Chain v(kMono22, kStereo44, signalkit::sine(500.0, 22050, 22050));
    v.chain->SetFadeLevel(-12 * SND_k_rOne);
    // The unfaded chain is the reference, so resampling and pan gains cancel out in b - a.
    const double a = signalkit::goertzelDb(signalkit::channel(pull(plain.chain, 8820, 2), 2, 0), 500.0, 44100.0);
    const double b = signalkit::goertzelDb(signalkit::channel(pull(v.chain, 8820, 2), 2, 0), 500.0, 44100.0);
    EXPECT_NEAR(b - a, -12.0, 0.2);
    v.chain->Pause();
    int16_t buf[64];
    SND_tdstToolRequest req{32, buf};
    // A value that is not zero, to show that a paused call writes the count itself.
    uint32_t produced = 9;
    EXPECT_EQ(v.chain->GetOutputTool()->Process(&req, &produced, nullptr), C_PAUSED);
    EXPECT_EQ(produced, 0u);
    v.chain->Resume();
    EXPECT_EQ(v.chain->GetOutputTool()->Process(&req, &produced, nullptr), C_OK);
}

TEST(SoundToolChain, ObstructionFiltersThroughTheEffectChain) {
    uint32_t ids[4] = {};
    ASSERT_EQ(SND_fn_lRegisterBuiltInEffects(ids), S_OK);
    ASSERT_EQ(SND_fn_lCreateBuiltInEffectChain(ids), S_OK);
    {
        // 2000 Hz lies about four octaves above the low-pass, far enough for a drop of 40 dB.
        const std::vector<int16_t> tone = signalkit::sine(2000.0, 22050, 22050, 0.5, 2);
        Chain open(kStereo22, kStereo44, tone), blocked(kStereo22, kStereo44, tone);
        // Both chains get the same effects, which leaves the obstruction as their only difference.
        for (Chain* c : {&open, &blocked}) c->chain->SetEffectChainDesc(SND_EffectChainDesc());
        SND_OcclusionDesc occlusion = {};
        occlusion.fObstruction = 1.0f;  // a 120 Hz low-pass
        blocked.chain->SetOcclusion(&occlusion);
        ASSERT_FALSE(blocked.chain->GetEffectChain()->GetEffectPath().AreAllEffectsDisabled());
        const std::vector<int16_t> a = pull(open.chain, 8820, 2), b = pull(blocked.chain, 8820, 2);
        for (unsigned ch = 0; ch < 2; ++ch) {
            const std::vector<double> x = signalkit::channel(a, 2, ch), y = signalkit::channel(b, 2, ch);
            EXPECT_LT(signalkit::goertzelDb(y, 2000.0, 44100.0), signalkit::goertzelDb(x, 2000.0, 44100.0) - 40.0);
        }
        // Back to no obstruction: the low-pass is disabled and the chain passes the data through again.
        occlusion.fObstruction = 0.0f;
        blocked.chain->SetOcclusion(&occlusion);
        EXPECT_TRUE(blocked.chain->GetEffectChain()->GetEffectPath().AreAllEffectsDisabled());
    }
    // The block above has closed, so both tool chains are gone before the effects they were using
    // are destroyed and unregistered, in the reverse order of their creation.
    SND_fn_vDestroyBuiltInEffectChain();
    SND_fn_vUnregisterBuiltInEffects(ids);
}

TEST(SoundToolChain, RebindKeepsWhatFitsAndReplacesTheRest) {
    Chain v(kMono22, kStereo44, signalkit::sine(500.0, 22050, 4410));
    TDecoder* decoder = v.chain->GetDecoder();
    TPitchShifter* shifter = v.chain->GetPitchShifter();
    ASSERT_EQ(v.chain->Rebind(kMono22, kStereo44, SND_k_ulCodecPcm, SND_tdhToolResource()), 1);
    EXPECT_EQ(v.chain->GetDecoder(), decoder);
    EXPECT_EQ(v.chain->GetPitchShifter(), shifter);
    // Init after a rebind supplies the tools that are lacking; here nothing is, and the decoder
    // stays the same object.
    ASSERT_EQ(v.chain->Init(kMono22, kStereo44, SND_k_ulCodecPcm, SND_tdhToolResource()), 1);
    EXPECT_EQ(v.chain->GetDecoder(), decoder);

    // Another channel count: a new pitch shifter, the decoder kept.
    ASSERT_EQ(v.chain->Rebind(kStereo22, kStereo44, SND_k_ulCodecPcm, SND_tdhToolResource()), 1);
    // Rebind only drops the shifter that no longer fits. The chain has none until Init creates it
    // for the new format.
    EXPECT_EQ(v.chain->GetPitchShifter(), nullptr);
    EXPECT_EQ(v.chain->GetDecoder(), decoder);
    ASSERT_EQ(v.chain->Init(kStereo22, kStereo44, SND_k_ulCodecPcm, SND_tdhToolResource()), 1);
    ASSERT_NE(v.chain->GetPitchShifter(), nullptr);
    ByteSource stereo = ByteSource::fromSamples(signalkit::sine(500.0, 22050, 4410, 0.5, 2), 2, 22050);
    EXPECT_EQ(v.chain->DisconnectSource(0), 1);  // the source is the path's, kept through a rebind
    ASSERT_EQ(v.chain->ConnectSource(&stereo), 0);
    const std::vector<int16_t> out = pull(v.chain, 4410, 2);
    // The second channel is measured because the mono format bound before had none.
    EXPECT_NEAR(signalkit::frequency(signalkit::channel(out, 2, 1), 44100.0), 500.0, 2.0);

    // Another codec: the decoder goes.
    ASSERT_EQ(v.chain->Rebind(kStereo22, kStereo44, 3, SND_tdhToolResource()), 1);
    EXPECT_EQ(v.chain->GetDecoder(), nullptr);
}

TEST(SoundToolChain, RefusedFormatsAndCodecsLeaveNothingBehind) {
    kit::DbgCapture capture;
    // Each entry breaks one field of a valid format, and is tried first as the source and then as
    // the output.
    const SND_tdstAudioFormat bad[] = {{0, 1, 22050}, {1, 0, 22050}, {1, 3, 22050}, {3, 1, 22050}};
    for (const SND_tdstAudioFormat& f : bad) {
        SND_ToolChain* chain = nullptr;
        EXPECT_EQ(SND_ToolChain::Create(&chain, f, kStereo44, SND_k_ulCodecPcm, SND_tdhToolResource()), -1);
        EXPECT_EQ(chain, nullptr);
        EXPECT_EQ(SND_ToolChain::Create(&chain, kMono22, f, SND_k_ulCodecPcm, SND_tdhToolResource()), -1);
        EXPECT_EQ(chain, nullptr);
    }
    SND_ToolChain* chain = nullptr;
    // Cleared so that a report from the refused formats above cannot satisfy the check below.
    capture.clear();
    EXPECT_EQ(SND_ToolChain::Create(&chain, kMono22, kStereo44, 9, SND_tdhToolResource()), -1);
    EXPECT_EQ(chain, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "error 24"));
}

TEST(SoundToolChain, EmptyChainAnswersNeutrally) {
    SND_ToolChain chain;
    EXPECT_EQ(chain.GetOutputTool(), nullptr);
    EXPECT_EQ(chain.GetPosition(), -1.0f);
    EXPECT_EQ(chain.ConnectSource(nullptr), -1);
    EXPECT_EQ(chain.DisconnectSource(0), 0);
    // Zeros, so that the unity gains expected below must have been written by the call.
    SndReal l = 0, r = 0;
    chain.GetPanGains(&l, &r);
    EXPECT_EQ(l, SND_k_rOne);
    EXPECT_EQ(r, SND_k_rOne);
    SND_tdstFadeState state;
    state.ulFading = 7;
    chain.GetFadeState(&state);
    EXPECT_EQ(state.ulFading, 0u);
    // Nothing is checked afterwards: the call only has to return, with no tools and no parameters.
    chain.ApplyVolumePan(nullptr);
}

}  // namespace
