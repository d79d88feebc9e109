// The tool contract, the PCM decoder and its factory, and the renderer base.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDdatadesc.h"
#include "sound/dsp/detail/SNDdecoder.h"
#include "sound/dsp/detail/SNDrenderer.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

using dsptest::ByteSource;
using dsptest::FrameSource;
using dsptest::TestRenderer;

// Create hands back the base type, and the PCM codec asked for makes the downcast valid. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
TPCM* makePcm(uint32_t channels, uint32_t rate) {
    TDecoder* p = nullptr;
    EXPECT_EQ(TDecoder::Create(&p, {SND_k_ulKindPcm16, channels, rate}, SND_k_ulCodecPcm, SND_tdhToolResource()), 0);
    return static_cast<TPCM*>(p);
}

// Owns one decoder for the length of a test. Release wants the address of a base pointer, so the
// destructor passes a local copy. A copied holder would release the same decoder twice.
struct PcmHolder {
    explicit PcmHolder(uint32_t channels, uint32_t rate = 22050) : p(makePcm(channels, rate)) {}
    ~PcmHolder() {
        TDecoder* d = p;
        TDecoder::Release(&d);
    }
    TPCM* p;
};

// SetFormat answers 1 or 0, unlike Create with its 0 or -1. The refused cases come first, so each
// is compared with the format the decoder was made with.
TEST(SoundTool, FormatsOutsideTheContractAreRefusedAndTheOldOneKept) {
    PcmHolder pcm(2);
    struct Case {
        SND_tdstAudioFormat format;
        bool accepted;
    } cases[] = {
        {{0, 2, 44100}, false}, {{1, 0, 44100}, false}, {{1, 3, 44100}, false},
        {{1, 1, 8000}, true},   {{3, 2, 48000}, true},
    };
    for (const Case& c : cases) {
        SND_tdstAudioFormat before;
        pcm.p->GetFormat(&before);
        EXPECT_EQ(pcm.p->SetFormat(c.format), c.accepted ? 1 : 0) << c.format.ulKind << "/" << c.format.ulChannels;
        SND_tdstAudioFormat after;
        pcm.p->GetFormat(&after);
        EXPECT_TRUE(after == (c.accepted ? c.format : before));
    }
}

TEST(SoundTool, PlayStatesMoveOnlyAlongTheirEdges) {
    PcmHolder pcm(1);
    pcm.p->Resume();
    EXPECT_EQ(pcm.p->m_lState, SND_k_lToolRunning);
    pcm.p->Pause();
    EXPECT_EQ(pcm.p->m_lState, SND_k_lToolPaused);
    // Starts at 99 to show that a paused Process writes 0 and does not leave the count untouched.
    uint32_t produced = 99;
    int16_t buffer[8];
    SND_tdstToolRequest req{4, buffer};
    EXPECT_EQ(pcm.p->Process(&req, &produced, nullptr), C_PAUSED);
    EXPECT_EQ(produced, 0u);
    pcm.p->Resume();
    // The state is set by hand because this decoder has no input it could run to the end of. Pause
    // must not move it, while Reset brings it back to running.
    pcm.p->m_lState = SND_k_lToolFinished;
    pcm.p->Pause();  // a finished tool stays finished
    EXPECT_TRUE(pcm.p->IsFinished());
    pcm.p->Reset();
    EXPECT_EQ(pcm.p->m_lState, SND_k_lToolRunning);
}

// The 64 passed below is the requested length. Code 3 reports that whole length as produced, codes
// 2 and 4 also finish the tool, and the unlisted codes 9 and -5 become -1 with nothing produced.
// The other codes pass through with their count.
TEST(SoundTool, WrapperResultMapping) {
    PcmHolder pcm(1);
    struct Case {
        int32_t in;
        uint32_t producedIn;
        int32_t out;
        uint32_t producedOut;
        bool finished;
    } cases[] = {
        {-1, 7, -1, 7, false}, {0, 7, 0, 7, false},    {2, 0, 2, 0, true},    {3, 0, 3, 64, false},
        {4, 7, 4, 7, true},    {5, 7, 5, 7, false},    {9, 7, -1, 0, false},  {-5, 7, -1, 0, false},
        {8, 0, 8, 0, false},
    };
    for (const Case& c : cases) {
        // Codes 2 and 4 leave the tool finished, so without this the cases after them would see
        // the old state.
        pcm.p->Reset();
        uint32_t produced = c.producedIn;
        EXPECT_EQ(SND_fn_lMapWrapperResult(pcm.p, c.in, 64, &produced), c.out) << c.in;
        EXPECT_EQ(produced, c.producedOut) << c.in;
        EXPECT_EQ(pcm.p->IsFinished(), c.finished) << c.in;
    }
}

// Create refuses a low bound above the high one. Kinds 0 and 1 include both ends, 2 leaves out
// both, 3 leaves out the low end and 4 the high end.
TEST(SoundTool, ValueRangeBounds) {
    SND_tdstValueRange r;
    EXPECT_FALSE(r.Create(2.0f, 1.0f, 0));
    struct Case {
        uint32_t kind;
        bool low, inside, high;
    } cases[] = {{0, true, true, true}, {1, true, true, true}, {2, false, true, false},
                 {3, false, true, true}, {4, true, true, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(r.Create(1.0f, 2.0f, c.kind));
        EXPECT_EQ(r.Contains(1.0f), c.low) << c.kind;
        EXPECT_EQ(r.Contains(1.5f), c.inside) << c.kind;
        EXPECT_EQ(r.Contains(2.0f), c.high) << c.kind;
        EXPECT_FALSE(r.Contains(2.5f));
    }
}

TEST(SoundTool, RandomValuesStayInTheirRanges) {
    SND_fn_vSeedRandom();
    for (int i = 0; i < 2000; ++i) {
        // The upper limit itself is allowed here, while the unit draws below have to stay under 1.
        const SndReal v = SND_fn_rRandomUpTo(3 * SND_k_rOne);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 3 * SND_k_rOne);
        for (float u : {SND_fn_fNextRandomUnit(), SND_fn_fNextNoiseUnit()}) {
            EXPECT_GE(u, 0.0f);
            EXPECT_LT(u, 1.0f);
        }
    }
    // The noise generator is the classic 32-bit linear congruence.
    const uint32_t a = SND_fn_lNextNoiseRandom();
    // The unsigned product wraps at 32 bits as the generator does. The check holds only if nothing
    // else draws noise between the two calls.
    EXPECT_EQ(SND_fn_lNextNoiseRandom(), a * 1664525u + 1013904223u);
}

// What the game's side draws (a contact's pitch spread) follows the thread's
// C run-time generator alone, so that a frame task that seeds it draws the
// same whatever noise the mixer made meanwhile; the largest draw stays
// under 1, and the draws spread evenly over the unit.
TEST(SoundTool, GameDrawsFollowTheThreadsGeneratorAndNotTheNoise) {
    // The same seed is drawn from twice, the second time after 1000 noise draws. One shared step
    // would shift the second sequence away from the first.
    std::vector<float> first;
    CRT_srand(0x5EEDu);
    for (int i = 0; i < 8; ++i) first.push_back(SND_fn_fNextRandomUnit());
    CRT_srand(0x5EEDu);
    for (int i = 0; i < 1000; ++i) SND_fn_fNextNoiseUnit();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SND_fn_fNextRandomUnit(), first[size_t(i)]) << i;

    // A state whose next two draws are both 32767 gives the top value: the
    // generator's step run backwards from a first state that draws 32767
    // and whose successor does too.
    constexpr uint32_t kMul = 214013u, kAdd = 2531011u;
    // Finds the multiplier's inverse modulo 2^32 by Newton's method. An odd number is its own
    // inverse in the low 3 bits, and each round doubles the correct bits: 6, 12, 24, 48. Four
    // rounds cover 32 bits, and the fifth changes nothing.
    uint32_t inverse = kMul;
    for (int i = 0; i < 5; ++i) inverse *= 2u - kMul * inverse;
    bool found = false;
    for (uint32_t low = 0; low < 0x20000u && !found; ++low) {
        // A draw is bits 16 to 30 of the state, set here to all ones. The remaining 17 bits are
        // free: the low 16 come from the counter as they are, and its bit 16 moves up to bit 31.
        // The loop thus covers every state that draws 32767.
        const uint32_t s1 = ((low & 0x10000u) << 15) | 0x7FFF0000u | (low & 0xFFFFu);
        // Steps the generator once more and keeps only a state whose next draw is 32767 too.
        if ((((s1 * kMul + kAdd) >> 16) & 0x7FFFu) != 0x7FFFu) continue;
        found = true;
        // Undoes one step, s1 = s0 * kMul + kAdd, so that the first draw after seeding lands on
        // s1.
        CRT_srand((s1 - kAdd) * inverse);
        // The largest float below 1, which is 1 - 2^-24. Two draws hold 30 bits, and a fraction of
        // (2^30 - 1) / 2^30 would round up to 1.0 in a float.
        EXPECT_EQ(SND_fn_fNextRandomUnit(), 0x1.fffffep-1f);
    }
    EXPECT_TRUE(found);

    int tenths[10] = {};
    CRT_srand(7);
    // The index stays within 0 to 9 only because a draw is below 1: 0.73 counts in slot 7, but 1.0
    // would write past the array.
    for (int i = 0; i < 20000; ++i) ++tenths[int(SND_fn_fNextRandomUnit() * 10.0f)];
    // An even spread of 20000 draws puts 2000 in each slot, and 10 percent either way is allowed.
    // The fixed seed makes the counts the same on each run.
    for (int n : tenths) EXPECT_NEAR(n, 2000, 200);
}

TEST(SoundTool, MixErrorNamesTheResource) {
    kit::DbgCapture capture;
    PcmHolder pcm(1);
    CTool::ReportMixError(pcm.p, "mix.cpp", 12, "Bad block");
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Bad block\nError occuring while mixing an undefined res."));

    _tdstBlockResourceMem block = {};
    // The id in the block differs on purpose from the one it is registered under below. The trace
    // has to show 0x2000beef, so the name comes from the block.
    SND_fn_vSetBlockWord(&block, SND_k_ulResourceId, 0x2000BEEF);
    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    ASSERT_NE(manager, nullptr);
    {
        SNDObjectHandle h = manager->RegisterRuntimeObject(&block, 0x20000001);  // the test keeps its block
        pcm.p->m_hResource = h;
        h.Release();
        capture.clear();
        CTool::ReportMixError(pcm.p, "mix.cpp", 12, "Bad block");
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Error occuring while mixing res Id 0x2000beef."));
        // The decoder outlives the manager in this test, so its handle has to be released before
        // the manager is destroyed.
        pcm.p->m_hResource.Release();
    }
    SND_ObjectManagerBase::DestroyInstance();
}

TEST(SoundDataDesc, StreamedFileNameAndOffset) {
    _tdstSndDataDesc desc = {};
    desc.ulStreamed = 1;
    desc.ulDataOffset = 4096;
    sndCString name;
    EXPECT_FALSE(desc.GetFileName(&name));  // no streamed object
    EXPECT_TRUE(name.IsEmpty());

    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    // No object is registered under this id, yet the handle has an index. That is enough, since
    // the file name is made from the id alone: eight lower-case hex digits and the extension.
    SNDObjectHandle h = manager->GetHandle(0x50000abc);
    desc.ulStreamedObject = h.GetIndex();
    ASSERT_TRUE(desc.GetFileName(&name));
    EXPECT_STREQ(name.GetString(), "50000abc.bao");
    EXPECT_EQ(desc.GetFileOffset(), 4096u);
    desc.ulStreamedObject = 0xFFFFFF;  // an index from data past the table
    EXPECT_FALSE(desc.GetFileName(&name));
    h.Release();
    SND_ObjectManagerBase::DestroyInstance();
}

// ---- PCM decoder ------------------------------------------------------------------------------

TEST(SoundDecoder, UnknownCodecsReportErrorAndMakeNothing) {
    kit::DbgCapture capture;
    for (uint32_t codec : {0u, 5u, 0xFFFFFFFFu}) {
        TDecoder* p = nullptr;
        // One capture serves all the codecs, so it is emptied to make each one leave its own
        // trace.
        capture.clear();
        EXPECT_EQ(TDecoder::Create(&p, {1, 1, 22050}, codec, SND_tdhToolResource()), -1) << codec;
        EXPECT_EQ(p, nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Trace).empty()) << codec;
    }
    // Refused formats leave nothing behind either (LeakSanitizer watches).
    for (SND_tdstAudioFormat f : {SND_tdstAudioFormat{0, 1, 22050}, {1, 0, 22050}, {1, 3, 22050}}) {
        TDecoder* p = nullptr;
        EXPECT_EQ(TDecoder::Create(&p, f, SND_k_ulCodecPcm, SND_tdhToolResource()), -1);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(SoundDecoder, PcmReadsWholeFramesStrictly) {
    PcmHolder pcm(2);
    ByteSource src(std::vector<uint8_t>(4000, 1), 2, 22050);
    ASSERT_EQ(pcm.p->AddInput(&src), 0);
    std::vector<int16_t> out(400);
    SND_tdstToolRequest req{100, out.data()};
    uint32_t produced = 0;
    // 100 stereo frames of 16 bits are 400 bytes, and the source gives 2 fewer. 398 / 4 leaves 99
    // whole frames, and the half frame counts neither as produced nor in the position. A short
    // read alone is not the end, so the result stays C_OK.
    src.shortBy.push_back(2);
    EXPECT_EQ(pcm.p->Process(&req, &produced, nullptr), C_OK);
    EXPECT_EQ(src.lastAsked, 400u);
    EXPECT_TRUE(src.lastStrict);
    EXPECT_EQ(produced, 99u);  // 398 bytes
    EXPECT_EQ(pcm.p->GetFramePosition(), 99u);
}

TEST(SoundDecoder, PcmConnectionsAndPosition) {
    PcmHolder pcm(2);
    ByteSource src(std::vector<uint8_t>(400000), 2, 22050);
    FrameSource frames(std::vector<int16_t>(8), 2, 22050);
    EXPECT_EQ(pcm.p->AddInput(&frames), -1);  // not coded bytes
    ASSERT_EQ(pcm.p->AddInput(&src), 0);
    ByteSource second(std::vector<uint8_t>(8));
    // There is room for one input only, and removing an index that is not connected leaves it in
    // place.
    EXPECT_EQ(pcm.p->AddInput(&second), -1);
    EXPECT_EQ(pcm.p->RemoveInput(1), 0);
    EXPECT_EQ(pcm.p->GetInput(), &src);
    // Here 0 means refused, whereas for AddInput it means success.
    EXPECT_EQ(pcm.p->ModifyInput(&frames, 0), 0);  // refused: the old input comes back
    EXPECT_EQ(pcm.p->GetInput(), &src);

    // One second at 22050 Hz is frame 22050, and at 4 bytes a stereo frame the source is moved to
    // byte 88200. A negative time goes to the start.
    pcm.p->SetPosition(SND_k_rOne);
    EXPECT_EQ(pcm.p->GetFramePosition(), 22050u);
    EXPECT_EQ(src.lastSetPosition, 88200u);
    EXPECT_FLOAT_EQ(pcm.p->GetPosition(), 1.0f);
    pcm.p->SetPosition(-SND_k_rOne);
    EXPECT_EQ(pcm.p->GetFramePosition(), 0u);
}

TEST(SoundDecoder, PcmEndOfStreamFinishesAndResetRestarts) {
    PcmHolder pcm(1);
    ByteSource src(std::vector<uint8_t>(10, 7), 1, 22050);
    ASSERT_EQ(pcm.p->AddInput(&src), 0);
    int16_t out[16];
    SND_tdstToolRequest req{16, out};
    uint32_t produced = 0;
    // 10 bytes of mono are 5 frames, delivered in the same call that reports the end, so a caller
    // has to use the frames before acting on the result. The next call answers C_FINISHED.
    EXPECT_EQ(pcm.p->Process(&req, &produced, nullptr), C_END_OF_STREAM);
    EXPECT_EQ(produced, 5u);
    // After the end the position reads -2 and no longer a time, until Reset takes it back to 0.
    EXPECT_FLOAT_EQ(pcm.p->GetPosition(), -2.0f);
    EXPECT_EQ(pcm.p->Process(&req, &produced, nullptr), C_FINISHED);
    pcm.p->Reset();
    EXPECT_EQ(pcm.p->GetFramePosition(), 0u);
    EXPECT_FLOAT_EQ(pcm.p->GetPosition(), 0.0f);
}

TEST(SoundDecoder, PcmWithoutInputAnswersError) {
    PcmHolder pcm(1);
    int16_t out[4];
    SND_tdstToolRequest req{4, out};
    // Starts at 9 to show that the error path also clears the count.
    uint32_t produced = 9;
    EXPECT_EQ(pcm.p->Process(&req, &produced, nullptr), C_ERROR);
    EXPECT_EQ(produced, 0u);
}

// ---- Renderer base ----------------------------------------------------------------------------

TEST(SoundRenderer, InputBookkeeping) {
    TestRenderer r(0.0f);
    FrameSource good(std::vector<int16_t>(8), 2, 44100);
    FrameSource other(std::vector<int16_t>(8), 2, 44100);
    // Mono against the renderer's stereo, so the swap below is refused and the earlier input stays
    // connected.
    FrameSource wrong(std::vector<int16_t>(8), 1, 44100);
    EXPECT_EQ(r.AddInput(&good), 0);
    EXPECT_EQ(r.AddInput(&other), -1);
    EXPECT_EQ(r.GetInputTool(), &good);
    EXPECT_EQ(r.ModifyInput(&wrong, 0), 0);
    EXPECT_EQ(r.GetInputTool(), &good);
    EXPECT_EQ(r.RemoveInput(1), 0);
    EXPECT_EQ(r.GetInputTool(), &good);
    // ModifyInput and RemoveInput answer 1 for success, while AddInput answers 0.
    EXPECT_EQ(r.ModifyInput(&other, 0), 1);
    EXPECT_EQ(r.GetInputTool(), &other);
    EXPECT_EQ(r.RemoveInput(0), 1);
    EXPECT_EQ(r.GetInputTool(), nullptr);
}

TEST(SoundRenderer, InitRefusesBadFormatsAndKeepsTheOld) {
    TestRenderer r(0.0f, 2, 44100);
    // Each format has one fault: kind 0, no channels, or three channels. Init answers 0 and the
    // stereo 44100 format stays.
    for (SND_tdstAudioFormat f : {SND_tdstAudioFormat{0, 2, 22050}, {1, 0, 22050}, {1, 3, 22050}}) {
        EXPECT_EQ(r.Init(f), 0);
        EXPECT_TRUE(r.GetFormat() == (SND_tdstAudioFormat{1, 2, 44100}));
    }
    EXPECT_EQ(r.Init({1, 1, 22050}), 1);
    EXPECT_EQ(r.GetFormat().ulRate, 22050u);
}

TEST(SoundRenderer, NeutralDefaultsAndTheCurrentRenderer) {
    // Holds only while no renderer is alive, so every earlier test has to destroy its own.
    // Constructing one makes it current, and leaving the block clears it again.
    EXPECT_EQ(SND_fn_fGetRendererLatency(), 0.0f);
    {
        TestRenderer r(0.25f);
        EXPECT_EQ(SND_fn_pGetCurrentRenderer(), &r);
        EXPECT_FLOAT_EQ(SND_fn_fGetRendererLatency(), 0.25f);
        EXPECT_EQ(r.GetBufferLength(), r.GetLatency());
        // Material -1 is a zeroed record inside the renderer: no band, no gain.
        const SND_tdstOcclusionMaterial* m = r.GetDefaultOcclusionMaterial();
        const auto* base = reinterpret_cast<const uint8_t*>(&r);
        const auto* at = reinterpret_cast<const uint8_t*>(m);
        // The record's bytes lie inside the renderer object, so the pointer is valid only as long
        // as the renderer and is not the caller's to free.
        EXPECT_TRUE(at >= base && at + sizeof *m <= base + sizeof r);
        SND_tdstOcclusionMaterial zero = {};
        EXPECT_EQ(std::memcmp(m, &zero, sizeof zero), 0);
        EXPECT_FALSE(r.AppliesEffectChains());
        EXPECT_FALSE(r.IsEAXActive());
        EXPECT_FALSE(r.SupportsHardwareVoices());
    }
    EXPECT_EQ(SND_fn_pGetCurrentRenderer(), nullptr);
}

}  // namespace
