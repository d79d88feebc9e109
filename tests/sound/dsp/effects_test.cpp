// Effects measured on known signals, the effect registry and chain handles,
// the effect path and the effect-chain tool with its occlusion band.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/kernel_testing.h"
#include "sound/dsp/detail/SNDeffectchain.h"
#include "sound/dsp/detail/SNDprojecttables.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SignalKit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

using dsptest::FrameSource;

// These tests run the built-in filters, the effect registry, the effect path and the effect-chain
// tool on signals with known answers. Filters are called directly on float blocks and measured by
// tone level or by exact comparison. Registry and path tests register small callback pairs with
// the one shared effect manager and unregister them afterwards. The fixture for chains registers
// the built-in effects first, then feeds occlusion descriptions in and reads back the resulting
// band, the chain's settings and the enable state of each effect.
HRESULT setFloat(IVeskEffect& e, uint8_t id, float v) { return e.SetParameter(id, SND_k_ulEffectValueFloat, &v); }

// The level of a tone after an effect, measured on the second half of two
// seconds (the filter settled).
double toneThrough(IVeskEffect& e, double hz, uint32_t rate = 44100) {
    std::vector<float> x = signalkit::sineFloat(hz, rate, rate * 2, 0.5);
    // The effect works in place and keeps its filter history between calls, so the blocks must
    // follow in order. At 44100 Hz the 88200 samples make 86 blocks of 1024 and a last one of 136.
    for (size_t at = 0; at < x.size(); at += 1024) {
        SND_tdstEffectBlock block = {0, 1, rate, uint32_t(std::min<size_t>(1024, x.size() - at)), x.data() + at};
        e.Process(&block);
    }
    std::vector<double> tail(x.begin() + rate, x.end());
    // Subtracting the level of the input amplitude makes 0 dB mean unchanged.
    return signalkit::goertzelDb(tail, hz, rate) - signalkit::toDb(0.5);
}

TEST(SoundEffect, LowPassResponse) {
    // Each tone gets a new effect, so no filter history from one measurement reaches the next. The
    // tones lie well below the cutoff, at it, where the level is 3 dB down, and three octaves
    // above it.
    CVESKLowPassEffect lp(0);
    ASSERT_EQ(setFloat(lp, 0, 1000.0f), S_OK);
    EXPECT_NEAR(toneThrough(lp, 100.0), 0.0, 0.5);
    CVESKLowPassEffect atCutoff(0);
    setFloat(atCutoff, 0, 1000.0f);
    EXPECT_NEAR(toneThrough(atCutoff, 1000.0), -3.0, 0.3);
    CVESKLowPassEffect high(0);
    setFloat(high, 0, 1000.0f);
    EXPECT_LT(toneThrough(high, 8000.0), -24.0);
}

TEST(SoundEffect, BandPassPeaksAtItsCentre) {
    auto level = [](double hz) {
        CVESKBandPassEffect bp(0);
        setFloat(bp, 0, 2000.0f);
        setFloat(bp, 1, 400.0f);
        return toneThrough(bp, hz);
    };
    // The two outer tones lie two octaves below and two octaves above the centre, and both must be
    // at least 10 dB weaker than the tone at the centre.
    const double centre = level(2000.0);
    EXPECT_NEAR(centre, 0.0, 0.5);
    EXPECT_LT(level(500.0), centre - 10.0);
    EXPECT_LT(level(8000.0), centre - 10.0);
}

TEST(SoundEffect, InitialParametersLeaveBlocksBitIdentical) {
    for (uint32_t rate : {22050u, 44100u, 48000u}) {
        CVESKLowPassEffect lp(0);
        CVESKBandPassEffect bp(0);
        std::vector<float> x = signalkit::sineFloat(440.0, rate, 512, 0.9);
        const std::vector<float> before = x;
        SND_tdstEffectBlock block = {0, 1, rate, 512, x.data()};
        lp.Process(&block);
        bp.Process(&block);
        // Both filters ran on the same block, one after the other. Comparing bytes is stricter
        // than comparing floats, which would accept -0 for 0.
        EXPECT_EQ(std::memcmp(x.data(), before.data(), x.size() * 4), 0) << rate;
    }
    // At 40 kHz or less a 20 kHz cutoff is at or past Nyquist: inactive even with gain.
    CVESKLowPassEffect lp(0);
    setFloat(lp, 1, -6.0f);
    EXPECT_EQ(static_cast<SND_tdstFilterState*>(lp.Prepare(40000))->ulState & SND_k_ulEffectActive, 0u);
    // A band-pass of full width with a gain stays active: the gain applies.
    CVESKBandPassEffect bp(0);
    setFloat(bp, 2, -6.0f);
    EXPECT_NE(static_cast<SND_tdstFilterState*>(bp.Prepare(44100))->ulState & SND_k_ulEffectActive, 0u);
}

TEST(SoundEffect, ParameterRangesIncludeTheirEndsAndRefusalsKeepTheOldValue) {
    // Parameter 0 takes 20 to 20000, parameter 1 starts at 40 and parameter 2 takes -96 to 6, ends
    // included; each refused value lies just outside. Id 7 does not exist and is refused whatever
    // its value.
    struct Case {
        uint8_t id;
        float value;
        HRESULT expected;
    } cases[] = {{0, 20.0f, S_OK},      {0, 20000.0f, S_OK}, {1, 40.0f, S_OK},      {2, -96.0f, S_OK},
                 {2, 6.0f, S_OK},       {0, 19.99f, E_FAIL}, {0, 20000.5f, E_FAIL}, {1, 39.9f, E_FAIL},
                 {2, -96.01f, E_FAIL},  {2, 6.01f, E_FAIL},  {7, 100.0f, E_FAIL}};
    for (const Case& c : cases) {
        CVESKBandPassEffect bp(0), reference(0);
        setFloat(bp, 0, 3000.0f);
        setFloat(reference, 0, 3000.0f);
        // The reference gets a value only when it should be accepted. After a refusal, such as
        // 19.99 for parameter 0, both filters must still hold 3000, which shows in equal
        // coefficients and gain below.
        if (c.expected == S_OK) setFloat(reference, c.id, c.value);
        EXPECT_EQ(setFloat(bp, c.id, c.value), c.expected) << int(c.id) << " " << c.value;
        setFloat(bp, 1, 700.0f);  // dirty both, so the coefficients are computed again
        setFloat(reference, 1, 700.0f);
        if (c.id == 1 && c.expected == S_OK) setFloat(reference, 1, 700.0f), setFloat(bp, 1, 700.0f);
        const auto* s = static_cast<SND_tdstFilterState*>(bp.Prepare(44100));
        const auto* r = static_cast<SND_tdstFilterState*>(reference.Prepare(44100));
        EXPECT_EQ(s->a0, r->a0);
        EXPECT_EQ(s->c3, r->c3);
        EXPECT_EQ(s->fGain, r->fGain);
    }
    CVESKLowPassEffect lp(0);
    EXPECT_EQ(setFloat(lp, 0, 20.0f), S_OK);
    EXPECT_EQ(setFloat(lp, 1, 6.0f), S_OK);
    // The low-pass has only parameters 0 and 1, so id 2 is refused.
    EXPECT_EQ(setFloat(lp, 2, 1.0f), E_FAIL);
    // NaN compares false with both ends of a range, so a check that only looks for values below or
    // above the ends would let it through.
    const float nan = std::nanf("");
    EXPECT_EQ(lp.SetParameter(0, SND_k_ulEffectValueFloat, &nan), E_FAIL);
}

TEST(SoundEffect, OcclusionModeDecidesWhatRuns) {
    CVESKOcclusionEffect occ(0);
    setFloat(occ, 0, 1000.0f);
    setFloat(occ, 1, 100.0f);
    setFloat(occ, 2, -12.0f);
    const int32_t mode = 2;  // gain on, band filter off
    ASSERT_EQ(occ.SetParameter(3, SND_k_ulEffectValueInteger, &mode), S_OK);
    std::vector<float> x = signalkit::sineFloat(5000.0, 44100, 256, 0.5);
    const std::vector<float> before = x;
    SND_tdstEffectBlock block = {0, 1, 44100, 256, x.data()};
    occ.Process(&block);
    // The -12 dB gain is set and its mode bit is on, yet the block must come back unchanged while
    // the band filter's bit is off.
    EXPECT_EQ(x, before);
}

TEST(SoundEffect, FiltersLeaveBlocksOfMoreThanEightChannelsAlone) {
    CVESKLowPassEffect lp(0);
    setFloat(lp, 0, 500.0f);
    std::vector<float> x = signalkit::sineFloat(5000.0, 44100, 9 * 64, 0.5);
    const std::vector<float> before = x;
    SND_tdstEffectBlock block = {0, 9, 44100, 64, x.data()};
    lp.Process(&block);
    EXPECT_EQ(x, before);
    // The buffer still holds only 9 * 64 samples while the block now claims 255 channels, so the
    // filter has to return before it touches samples or histories.
    block.ucChannels = 255;
    lp.Process(&block);  // nothing read past eight histories
    EXPECT_EQ(x, before);
}

// ---- Registry ---------------------------------------------------------------------------------

HRESULT nullCreate(uint32_t, IVeskEffect** pp) {
    *pp = nullptr;  // reports success and makes nothing
    return S_OK;
}
HRESULT nullDestroy(uint32_t, IVeskEffect*) { return S_OK; }
// The body equals that of nullDestroy; only the address differs. Registration compares the pair of
// callbacks, so the same create function with this destroy function counts as a new effect.
HRESULT otherDestroy(uint32_t, IVeskEffect*) { return S_OK; }

TEST(SoundEffectManager, RegistrationAndChains) {
    kit::DbgCapture capture;
    CEffectManager* m = CEffectManager::GetInstance();
    EXPECT_EQ(m, CEffectManager::GetInstance());
    // The preset values show which calls write the id: a refused registration must leave 77 in
    // place.
    uint32_t id = 99, again = 77;
    ASSERT_EQ(SND_RegisterEffect({&nullCreate, &nullDestroy}, &id), S_OK);
    EXPECT_EQ(SND_RegisterEffect({&nullCreate, &nullDestroy}, &again), E_FAIL);
    EXPECT_EQ(again, 77u);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "This effect is already registered (ID = " + std::to_string(id) + ")"));
    EXPECT_TRUE(m->IsRegistered(id));
    uint32_t other = 0;
    ASSERT_EQ(SND_RegisterEffect({&nullCreate, &otherDestroy}, &other), S_OK);
    EXPECT_GT(other, id);
    EXPECT_EQ(SND_RegisterEffect({nullptr, &nullDestroy}, &again), E_FAIL);
    EXPECT_EQ(SND_RegisterEffect({&nullCreate, nullptr}, &again), E_FAIL);

    // The handle starts as a non-null dummy value, so the check below proves that a failed
    // creation sets it to null.
    VESKFXCHAINHANDLE h = reinterpret_cast<VESKFXCHAINHANDLE>(1);
    EXPECT_EQ(CreateEffectChain(0, nullptr, &h), E_FAIL);
    EXPECT_EQ(h, nullptr);
    const SND_tdstEffectItem a = {id, 3}, b = {other, 4};
    const SND_tdstEffectItem* items[2] = {&a, &b};
    EXPECT_EQ(CreateEffectChain(0, items, &h), E_FAIL);
    ASSERT_EQ(CreateEffectChain(2, items, &h), S_OK);
    ASSERT_EQ(h->GetCount(), 2u);
    EXPECT_EQ((*h)[1]->ulArgument, 4u);
    // The chain keeps its own items, so it does not depend on the local structures it was made
    // from.
    EXPECT_NE((*h)[0], &a);  // copies
    EXPECT_EQ(DestroyEffectChain(&h), S_OK);
    EXPECT_EQ(h, nullptr);
    // The first call set the handle to null, so destroying it again is refused and nothing is
    // freed twice.
    EXPECT_EQ(DestroyEffectChain(&h), E_FAIL);

    // The manager lives on after this test. The next test registers the same pair of null
    // callbacks and would be refused if it were still there.
    EXPECT_EQ(m->UnregisterEffect(id), S_OK);
    EXPECT_EQ(m->UnregisterEffect(id), E_FAIL);
    EXPECT_EQ(m->UnregisterEffect(other), S_OK);
}

TEST(SoundEffectManager, EffectWithoutInstancePassesItsDataThrough) {
    uint32_t id = 0;
    ASSERT_EQ(SND_RegisterEffect({&nullCreate, &nullDestroy}, &id), S_OK);
    TEffect* tool = nullptr;
    ASSERT_EQ(TEffect::Create(&tool, {3, 1, 44100}), 0);
    // The create callback reports success but gives no instance, and the tool must treat that as a
    // failure. It stays usable and passes its input through, as the samples below show.
    EXPECT_EQ(tool->CreateEffect({id, 0}), E_FAIL);
    FrameSource src(signalkit::sineFloat(300.0, 44100, 64), 44100);
    ASSERT_EQ(tool->AddInput(&src), 0);
    std::vector<float> out(64);
    SND_tdstToolRequest req{64, out.data()};
    uint32_t produced = 0;
    EXPECT_EQ(tool->Process(&req, &produced, nullptr), C_END_OF_STREAM);
    EXPECT_EQ(out, signalkit::sineFloat(300.0, 44100, 64));
    TEffect::Delete(&tool);
    EXPECT_EQ(tool, nullptr);
    CEffectManager::GetInstance()->UnregisterEffect(id);
    // Kinds other than float are refused.
    TEffect* none = nullptr;
    EXPECT_EQ(TEffect::Create(&none, {1, 1, 44100}), -1);
}

// Records what the effect path asks of it.
class RecordingEffect : public IVeskEffect {
public:
    // The log is static because the path makes its effects through the registered callback, so the
    // test never holds the instance. Tests clear it before the calls they measure.
    static std::vector<int>& log() {
        static std::vector<int> s_log;
        return s_log;
    }
    HRESULT GetDataLayout(uint32_t* p) override {
        *p = SND_k_ulEffectLayoutInterleaved;
        return S_OK;
    }
    HRESULT SetParameter(uint8_t id, uint32_t, const void*) override {
        log().push_back(id);
        return id == 99 ? E_FAIL : S_OK;
    }
    // Parameter ids are at most 255, so adding 1000 keeps enable calls apart from them in the log:
    // 1000 is off and 1001 is on.
    void Enable(uint8_t flag) override { log().push_back(1000 + flag); }
    void* Prepare(uint32_t) override { return nullptr; }
    HRESULT Process(SND_tdstEffectBlock* b) override {
        // Interleaved layout: frame 0 left then right, as the tool rewrote it.
        for (uint32_t i = 0; i < b->ulFrames * b->ucChannels; ++i) b->pfData[i] += float(i % 2);
        return S_OK;
    }
};
HRESULT recordingCreate(uint32_t, IVeskEffect** pp) {
    *pp = new RecordingEffect();
    return S_OK;
}
HRESULT recordingDestroy(uint32_t, IVeskEffect* p) {
    delete p;
    return S_OK;
}

TEST(SoundEffectPath, ParametersInIdOrderEnablesOnlyOnChangeAndInterleavedLayouts) {
    uint32_t id = 0;
    ASSERT_EQ(SND_RegisterEffect({&recordingCreate, &recordingDestroy}, &id), S_OK);
    FrameSource src(std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}, 44100);
    SND_EffectChainDesc desc;
    SND_tdstEffectSettings settings;
    // The ids go in as 7, 2, 5 and must reach the effect as 2, 5, 7, so the order comes from the
    // map and not from insertion.
    for (uint8_t p : {7, 2, 5}) settings.oMap.InsertUnique(p, SND_tdstEffectParamValue{1, {}});
    desc.AppendEffect({id, 0}, settings);
    CEffectPath path;
    CTool* in = &src;
    ASSERT_EQ(path.Build(desc, &in), S_OK);
    // Anything logged while the path was built is dropped here, so only the calls from SetFXParams
    // are compared.
    RecordingEffect::log().clear();
    EXPECT_EQ(path.SetFXParams(desc.m_oSettings), S_OK);
    EXPECT_EQ(RecordingEffect::log(), (std::vector<int>{2, 5, 7}));  // enabled stays enabled: no call
    desc.m_oSettings[0].ulWord = 0;
    RecordingEffect::log().clear();
    path.SetFXParams(desc.m_oSettings);
    path.SetFXParams(desc.m_oSettings);
    // The first call sends the parameters and then the switch to off. The second sends the
    // parameters again but no enable call, because the state did not change.
    EXPECT_EQ(RecordingEffect::log(), (std::vector<int>{2, 5, 7, 1000, 2, 5, 7}));
    desc.m_oSettings[0].oMap.InsertUnique(99, SND_tdstEffectParamValue{1, {}});
    kit::DbgCapture capture;
    // The recording effect refuses id 99, and that single failure must show both in the path's
    // result and in the trace.
    EXPECT_EQ(path.SetFXParams(desc.m_oSettings), E_FAIL);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "CEffectPath::SetFXParams -> Problem setting parameters"));
    // Building from an empty description leaves the path without effects, so nothing uses the
    // recording callbacks when their registration is removed on the next line.
    path.Build(SND_EffectChainDesc(), &in);
    CEffectManager::GetInstance()->UnregisterEffect(id);
}

TEST(SoundEffectPath, StereoBlocksAreInterleavedForEffectsThatAskForIt) {
    uint32_t id = 0;
    ASSERT_EQ(SND_RegisterEffect({&recordingCreate, &recordingDestroy}, &id), S_OK);
    TEffect* tool = nullptr;
    ASSERT_EQ(TEffect::Create(&tool, {3, 2, 44100}), 0);
    ASSERT_EQ(tool->CreateEffect({id, 0}), S_OK);
    // The source reports two channels and fills ulCount * 2 zeros, since requests count frames.
    // With silence as input, every non-zero output sample comes from the effect.
    class Planar : public FrameSource {
    public:
        Planar() : FrameSource(std::vector<float>(8), 44100) { m_stFormat.ulChannels = 2; }
        int32_t Process(SND_tdstToolRequest* r, uint32_t* p, CTool*) override {
            std::fill_n(static_cast<float*>(r->pvBuffer), r->ulCount * 2, 0.0f);
            *p = r->ulCount;
            return C_OK;
        }
    } src;
    ASSERT_EQ(tool->AddInput(&src), 0);
    std::vector<float> out(8);
    SND_tdstToolRequest req{4, out.data()};
    uint32_t produced = 0;
    tool->Process(&req, &produced, nullptr);
    // The effect added 1 to the right channel in its interleaved view; back in
    // planar order the right channel is the second half.
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    TEffect::Delete(&tool);
    CEffectManager::GetInstance()->UnregisterEffect(id);
}

// ---- Effect chains and occlusion --------------------------------------------------------------

class SoundEffectChain : public ::testing::Test {
protected:
    // The order matters: registration fills in the ids, and the built-in chain is made from those
    // ids. TearDown undoes the three steps in reverse, so the chain is gone before its effects are
    // unregistered.
    void SetUp() override {
        ASSERT_EQ(SND_fn_lRegisterBuiltInEffects(ids), S_OK);
        ASSERT_EQ(SND_fn_lCreateBuiltInEffectChain(ids), S_OK);
        SND_fn_bInitProjectSettings();
    }
    void TearDown() override {
        SND_fn_vDesInitProjectSettings();
        SND_fn_vDestroyBuiltInEffectChain();
        SND_fn_vUnregisterBuiltInEffects(ids);
    }
    static SND_tdstOcclusionMaterial material(int32_t id, float centre, float width, float gain, uint32_t flags) {
        SND_tdstOcclusionMaterial m = {};
        m.lId = id, m.fCentre = centre, m.fBandwidth = width, m.fGain = gain, m.ulFlags = flags;
        return m;
    }
    // The description has one group with factor 1, holding pairs of material id and weight. The
    // pairs are copied into a fixed array without a check, so a test must not pass more than
    // a_stPairs holds.
    static SND_OcclusionDesc onePath(std::vector<std::pair<int32_t, float>> pairs, float obstruction = 0.0f) {
        SND_OcclusionDesc d = {};
        d.ulGroupCount = 1;
        d.a_stGroups[0].fFactor = 1.0f;
        d.a_stGroups[0].ulPairCount = uint32_t(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) d.a_stGroups[0].a_stPairs[i] = {pairs[i].first, pairs[i].second};
        d.fObstruction = obstruction;
        return d;
    }
    // Setting an empty description makes the chain append the two built-in effects, both disabled:
    // entry 0 is the occlusion effect and entry 1 the low-pass. The caller owns the tool and must
    // delete it with SND_fn_vDeleteEffectChainTool.
    TEffectChain* makeChain() {
        TEffectChain* chain = nullptr;
        EXPECT_EQ(SND_fn_lCreateEffectChainTool(&chain, {1, 1, 44100}), 0);
        SND_EffectChainDesc empty;
        chain->SetChainDesc(empty);
        return chain;
    }
    uint32_t ids[4] = {};
};

TEST_F(SoundEffectChain, AllDisabledPassesTheInputUntouched) {
    TEffectChain* chain = makeChain();
    EXPECT_EQ(chain->GetEffectPath().GetEffectCount(), 2u);  // the built-ins appended, disabled
    EXPECT_TRUE(chain->GetEffectPath().AreAllEffectsDisabled());
    const std::vector<int16_t> noise = signalkit::noise(300, 1.0, 11);
    FrameSource src(noise, 1, 44100);
    ASSERT_EQ(chain->AddInput(&src), 0);
    std::vector<int16_t> out(300);
    SND_tdstToolRequest req{300, out.data()};
    uint32_t produced = 0;
    chain->Process(&req, &produced, nullptr);
    // The request's buffer pointer must be the caller's own again after the call, whatever the
    // tool did with the request meanwhile.
    EXPECT_EQ(req.pvBuffer, out.data());
    EXPECT_EQ(out, noise);
    SND_fn_vDeleteEffectChainTool(&chain);
}

TEST_F(SoundEffectChain, OcclusionBands) {
    kernel_testing::FakeClockScope clock;
    const SND_tdstOcclusionMaterial mats[3] = {material(5, 1000.0f, 500.0f, -12.0f, 3),
                                               material(6, 8000.0f, 500.0f, -10.0f, 3),
                                               material(7, 1000.0f, 500.0f, -12.0f, 1)};
    SND_fn_vSetOcclusionMaterials(reinterpret_cast<const uint8_t*>(mats), 3);
    // No pairs give an open band with flags 0, and a full weight gives the material's own values.
    // Weight 0 widens the band to 20000 and removes the gain but keeps centre and flags. Materials
    // 5 and 6 have centres 7000 Hz apart and widths of only 500, so their bands share nothing and
    // the result is the narrow band at -96 dB.
    struct Case {
        std::vector<std::pair<int32_t, float>> pairs;
        float centre, width, gain;
        uint32_t flags;
    } cases[] = {
        {{}, 20000.0f, 20000.0f, 0.0f, 0},
        {{{5, 1.0f}}, 1000.0f, 500.0f, -12.0f, 3},
        {{{5, 0.0f}}, 1000.0f, 20000.0f, 0.0f, 3},
        {{{5, 1.0f}, {6, 1.0f}}, 20.0f, 40.0f, -96.0f, 3},  // disjoint bands block the sound
    };
    for (const Case& c : cases) {
        TEffectChain* chain = makeChain();
        // From a wall of weight 1.0: an open band over the initial open band is no change.
        const SND_OcclusionDesc wall = onePath({{5, 1.0f}}), d = onePath(c.pairs);
        chain->SetOcclusion(&wall);
        chain->SetOcclusion(&d);
        kernel_testing::AdvanceClock(1.0);  // past any smoothing the change started
        // Advancing the clock changes nothing by itself. The description is set again so that the
        // band is worked out for the new time, and only then are the parameters pushed to the
        // effects.
        chain->SetOcclusion(&d);
        chain->PushParameters(true);
        const SND_tdstOcclusionBand& b = chain->GetBand();
        EXPECT_NEAR(b.fCentre, c.centre, 0.01f) << c.pairs.size();
        EXPECT_NEAR(b.fBandwidth, c.width, 0.01f);
        EXPECT_NEAR(b.fGain, c.gain, 0.01f);
        EXPECT_EQ(b.ulFlags, c.flags);
        const SND_EffectChainDesc& desc = chain->GetChainDesc();
        // The enable state is checked twice: as a word in the chain's settings and as the state of
        // the effect in the path, which PushParameters has to bring in line.
        EXPECT_EQ(desc.m_oSettings[0].ulWord, c.flags ? 1u : 0u);  // the occlusion entry
        EXPECT_EQ(chain->GetEffectPath().GetEffect(0)->IsEnabled(), c.flags != 0);
        if (c.flags) {
            auto* occ = static_cast<CVESKOcclusionEffect*>(chain->GetEffectPath().GetEffect(0)->GetEffect());
            EXPECT_EQ(occ->GetMode(), 3u);
        }
        SND_fn_vDeleteEffectChainTool(&chain);
    }
}

TEST_F(SoundEffectChain, ObstructionSetsTheLowPass) {
    struct Case {
        float obstruction, cutoff;
        bool enabled;
    } cases[] = {{1.0f, 120.0f, true}, {0.5f, 1451.0f, true}, {0.0f, 20000.0f, false}};
    for (const Case& c : cases) {
        TEffectChain* chain = makeChain();
        const SND_OcclusionDesc d = onePath({}, c.obstruction);
        chain->SetOcclusion(&d);
        chain->PushParameters(true);
        const SND_tdstEffectSettings& lp = chain->GetChainDesc().m_oSettings[1];
        auto* p = lp.oMap.Find(0);
        // The test stops here if parameter 0, the cutoff, is not in the map, because the next
        // lines read through this pointer.
        ASSERT_NE(p, lp.oMap.End());
        float cutoff;
        std::memcpy(&cutoff, p->value.a_ucValue, 4);
        // The tolerance is relative, 0.2 percent of the expected cutoff: about 0.24 Hz at 120 and
        // about 2.9 Hz at 1451. Without obstruction the cutoff is 20000 and the effect is off.
        EXPECT_NEAR(cutoff, c.cutoff, c.cutoff * 0.002f) << c.obstruction;
        EXPECT_EQ(lp.ulWord, c.enabled ? 1u : 0u);
        EXPECT_EQ(chain->GetEffectPath().GetEffect(1)->IsEnabled(), c.enabled);
        SND_fn_vDeleteEffectChainTool(&chain);
    }
}

TEST_F(SoundEffectChain, ChangesOfTheMaterialSetAreSmoothedOverAQuarterSecond) {
    kernel_testing::FakeClockScope clock;
    // Both materials have the same centre and width, so only their gains add up: -12 - 20 = -32 dB
    // at full weights.
    const SND_tdstOcclusionMaterial mats[2] = {material(5, 1000.0f, 500.0f, -12.0f, 2),
                                               material(6, 1000.0f, 500.0f, -20.0f, 2)};
    SND_fn_vSetOcclusionMaterials(reinterpret_cast<const uint8_t*>(mats), 2);
    TEffectChain* chain = makeChain();
    const SND_OcclusionDesc one = onePath({{5, 1.0f}}), two = onePath({{5, 1.0f}, {6, 1.0f}});
    chain->SetOcclusion(&one);
    EXPECT_FLOAT_EQ(chain->GetBand().fGain, -12.0f);
    chain->SetOcclusion(&two);  // -32 dB targeted, smoothing starts from -12
    EXPECT_TRUE(chain->IsSmoothing());
    EXPECT_FLOAT_EQ(chain->GetBand().fGain, -12.0f);
    // Half of the quarter second has passed, so the gain is halfway from -12 to -32, which is -22.
    // After another 0.2 s the total of 0.325 s is past the end, and the gain rests on its target.
    kernel_testing::AdvanceClock(0.125);
    chain->SetOcclusion(&two);
    EXPECT_NEAR(chain->GetBand().fGain, -22.0f, 0.01f);
    kernel_testing::AdvanceClock(0.2);
    chain->SetOcclusion(&two);
    EXPECT_FLOAT_EQ(chain->GetBand().fGain, -32.0f);
    EXPECT_FALSE(chain->IsSmoothing());

    // The same set with a small weight change switches at once.
    const SND_OcclusionDesc lighter = onePath({{5, 0.8f}, {6, 0.8f}});
    // Only the weights differ, not the set of materials, so the band jumps straight to -9.6 - 16 =
    // -25.6 dB without smoothing.
    chain->SetOcclusion(&lighter);
    EXPECT_FALSE(chain->IsSmoothing());
    EXPECT_NEAR(chain->GetBand().fGain, -0.8f * 12.0f - 0.8f * 20.0f, 0.01f);
    SND_fn_vDeleteEffectChainTool(&chain);
}

TEST_F(SoundEffectChain, UnknownMaterialChangesNothing) {
    kit::DbgCapture capture;
    TEffectChain* chain = makeChain();
    // No material has the id 404. The lookup must fail with a trace and leave the band at its
    // initial width of 20000.
    const SND_OcclusionDesc d = onePath({{404, 1.0f}});
    chain->SetOcclusion(&d);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Invalid occlusion material Id."));
    EXPECT_EQ(chain->GetBand().fBandwidth, 20000.0f);
    SND_fn_vDeleteEffectChainTool(&chain);
}

TEST_F(SoundEffectChain, EffectPathOrderAndEnables) {
    TEffectChain* chain = makeChain();
    CEffectPath& path = chain->GetEffectPath();
    // Without effects the path's output is its input.
    CEffectPath empty;
    // This effect tool gets no effect; it only serves as an input whose pointer can be compared
    // with the path's output.
    TEffect* input = nullptr;
    ASSERT_EQ(TEffect::Create(&input, {3, 1, 44100}), 0);
    CTool* in = input;
    EXPECT_EQ(empty.Build(SND_EffectChainDesc(), &in), S_OK);
    EXPECT_EQ(empty.GetOutputTool(0), input);
    EXPECT_TRUE(empty.AreAllEffectsDisabled());
    // An unregistered id fails the build.
    SND_EffectChainDesc bad;
    // An id that was never registered has no callbacks to make an effect with, so Build must
    // report the failure.
    bad.AppendEffect({0xDEAD, 0}, SND_tdstEffectSettings());
    EXPECT_EQ(empty.Build(bad, &in), E_FAIL);
    TEffect::Delete(&input);
    // The builds above used a separate path, so the chain's own path must still hold its two
    // built-in effects.
    EXPECT_EQ(path.GetEffectCount(), 2u);
    SND_fn_vDeleteEffectChainTool(&chain);
}

}  // namespace
