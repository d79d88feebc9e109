// A resource record of any kind on any bytes, loaded through the resource
// layer's loader in an atomic project beside a sample and a silence it may
// name as children (and itself), then played, updated, polled, paused,
// queried, stopped, played again, stopped by an unload and unloaded. No
// read may leave the record's data; every entry, container, player and
// object it took must be given back.
// Input: a selector byte (switch values and game parameters), then the
// resource body (the 128-byte disk header and its data).
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/window/window_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/events/detail/SND_Containers.h"
#include "sound/events/detail/SND_Resources.h"
#include "sound/events/detail/SND_Themes.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/kit/FuzzKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace w = sndcorewrite;

// Fixed ids that tie the records together: a fuzzed body naming one of the first two reaches a
// child loaded at setup, and one naming kFzrSelf refers back to itself, because the fuzzed record
// is loaded under that id.
constexpr uint32_t kFzrSample = 0x20000001u, kFzrSilence = 0x20000002u, kFzrSelf = 0x20000100u;
constexpr uint32_t kFzrSoundData = 0x30000001u;

// Created once in fzrSetUp and kept for the life of the process; the create hook and the mixer
// ticks in fzrDrive both use this one instance.
CVoiceManager* g_pFzrManager = nullptr;
// Live object count taken once the children are loaded. Each run must end on exactly this number,
// so both a leaked object and a child released once too often show up.
uint32_t g_ulFzrBaseline = 0;

// Body of the child sample. Its notification flag and two markers give the marker calls in
// fzrDrive something to work on when a fuzzed parent plays it.
std::vector<uint8_t> fzrSampleBody() {
    w::SampleRecord s;
    s.id = kFzrSample;
    s.soundData = kFzrSoundData;
    // 8820 bytes, the exact size of the pcm buffer that fzrSetUp loads as kFzrSoundData; change
    // the two together.
    s.attackBytes = 4410 * 2;
    s.notification = true;
    s.markers = {{"start", 0.0f}, {"middle", 0.05f}};
    return w::sampleBody(s);
}

// Builds the sound environment on the first call and returns at once on later ones, since the
// fuzzer calls the entry point many times in one process. A setup step that fails a check aborts,
// so that a broken environment is not fuzzed as if it worked.
void fzrSetUp() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kolm_fuzz_sound_resources";
    std::filesystem::create_directories(dir);
    // The slash is appended by hand because the path built above ends in a file name without a
    // separator.
    SND_fn_vSetSoftDirectory((dir.string() + "/").c_str());
    SND_g_stCoreServices.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    // Reads the global when called, not when installed, so the hook can be set here while the
    // manager is still null.
    SND_g_stCoreServices.m_pfnCreateVoiceManager = [] { return g_pFzrManager; };
    // Does nothing on purpose: the manager belongs to this harness and must survive for the next
    // input.
    SND_g_stCoreServices.m_pfnDestroyVoiceManager = [](CVoiceManager*) {};
    SND_g_stCoreServices.m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
    SND_g_stCoreServices.m_pfnUnloadResourceBlock = &SND_fn_vUnLoadResBinarySnd;
    SND_g_stCoreServices.m_pfnInitVoiceManager = [](const SND_tdstRendererDesc*) { return true; };
    SND_g_stCoreServices.m_pfnIsVoiceManagerReady = [] { return int32_t(1); };
    HWND hWnd = window_testing::CreatePlainWindow("Fuzz", "Sound", 0, 0, 0, 64, 48);
    g_pFzrManager = new CVoiceManager();
    // With the mixer thread off, mixing happens where fzrDrive calls MixerTick, which keeps a run
    // repeatable for a given input.
    g_pFzrManager->SetMixerThread(false);
    if (g_pFzrManager->Init({SND_k_ulKindPcm16, 2, 44100}, hWnd) != 0) std::abort();
    SND_fn_bInitSndToc();
    // Static, like the descriptor below, so that any pointer the project layer keeps into either
    // one stays valid after setup returns.
    static std::vector<uint8_t> s_body = w::projectBody(w::Project{});
    static _tdstProjectDesc s_desc;
    SND_fn_bReadProjectDesc(s_body.data(), s_body.size(), &s_desc);
    // The body starts with the descriptor just read, so the project data begins
    // SND_k_ulProjectDescDiskSize bytes in and the length shrinks by the same amount.
    SND_LoadProject(&s_desc, s_body.data() + SND_k_ulProjectDescDiskSize,
                    static_cast<uint32_t>(s_body.size() - SND_k_ulProjectDescDiskSize));
    if (SND_fn_lInitProject(&s_desc) != S_OK) std::abort();
    SND_fn_vResetResourceVoices();
    SND_fn_vCreateThemeStreamList();
    SND_g_stCoreServices.m_pfnThemePartEnding = &SND_fn_bOnThemePartEnding;
    SND_g_stCoreServices.m_pfnThemePartStarted = &SND_fn_vOnThemePartStarted;
    SND_ObjectManagerBase* m = SND_ObjectManagerBase::GetInstance();
    // Static so that the handles to the sound data, the sample and the silence outlive setup and
    // the children stay loaded for every input.
    static std::vector<SNDObjectHandle> s_vChildren;
    const std::vector<uint8_t> pcm(4410 * 2, 0x10);
    const std::vector<uint8_t> data = w::bao(w::kSoundData, pcm);
    s_vChildren.push_back(m->LoadHandle(kFzrSoundData, data.data(), uint32_t(data.size())));
    const std::vector<uint8_t> sample = w::bao(w::kResource, fzrSampleBody());
    s_vChildren.push_back(m->LoadHandle(kFzrSample, sample.data(), uint32_t(sample.size())));
    const std::vector<uint8_t> silence = w::bao(w::kResource, w::silenceBody(kFzrSilence, 0.05f));
    s_vChildren.push_back(m->LoadHandle(kFzrSilence, silence.data(), uint32_t(silence.size())));
    // A null object means the load failed. This has to be caught before the baseline is taken, or
    // later runs would be measured against a count that lacks a child.
    for (SNDObjectHandle& h : s_vChildren)
        if (!h.GetObjectPtr()) std::abort();
    // Must come after the last child load, because the children stay alive and belong in the
    // count.
    g_ulFzrBaseline = m->GetLiveCount();
}

// Takes one loaded resource through its whole life. Results are mostly ignored: a play may
// legitimately fail on a damaged record, so errors are meant to surface as a crash or in the
// counts checked by the caller.
void fzrDrive(uint32_t ulIndex, uint8_t ucSelector) {
    _SoundParam p = {};
    p.rPitch = SND_k_rOne;
    p.ucPan = 64;
    p.ucFlags = SND_k_ucParam2D;
    p.stRollOff = {-1, -1, -1, -1};
    p.lTypeId = -1;
    // The top selector bit decides whether a theme start is given: 0x83 gives 3 and 0x81 gives 1,
    // while 0x05 leaves SND_k_ulNoThemeStart.
    p.ulThemeStart = ucSelector & 0x80 ? ucSelector & 3 : SND_k_ulNoThemeStart;
    p.ulSwitchValuesPresent = 1;
    for (int32_t& v : p.a_lSwitchValues) v = ucSelector & 7;
    SND_tdstMultiLayerParams params = {};
    // Cycles through -0.4, 0, 0.4, 0.8 and 1.2, so layer curves are asked for values below, inside
    // and above the 0 to 1 span that the seeds use.
    for (uint32_t i = 0; i < 32; ++i) params.a_fParams[i] = float((ucSelector + i) % 5) * 0.4f - 0.4f;
    // Repeats the selector in all four bytes of the mask: 0x83 becomes 0x83838383.
    params.ulSwitchMask = ucSelector * 0x01010101u;
    const SND_tdstWaveMarkerTarget target = {-1, 0};
    // The handle is passed on without a check, so the voice calls below also run on whatever a
    // failed play returns.
    const SND_tdhResourceVoice h = SND_fn_lPlayResourceSnd(ulIndex, ucSelector & 3, &p, 0, 0, &params, nullptr);
    for (int i = 0; i < 3; ++i) {
        // The middle pass sends no multilayer parameters, which covers an update with a null
        // pointer between two with real values.
        SND_fn_bUpdateResourceVoice(h, &p, i == 1 ? nullptr : &params, nullptr);
        SND_fn_bPollResourceVoice(h, &target);
        SND_fn_lUpdateResourceVoiceMarkers(h, &target);
        SND_fn_fGetResourceVoicePosition(h);
        // Takes effect at the next pass's update, so a playing voice sees its switch values
        // change. The second play reuses p and starts with 0, 1 and 2 in the first three slots.
        p.a_lSwitchValues[i] = i;
        g_pFzrManager->GetDSRenderer()->MixerTick();
    }
    SND_fn_bPauseResourceVoice(h);
    SND_fn_vResumeResourceVoice(h);
    SND_fn_bWrapResourceVoiceMarkers(h, &target);
    SND_fn_vStopResourceVoice(h);
    // Queries walk children too.
    volatile float fLength = SND_fn_fGetResourcePlayLength(ulIndex);
    (void)fLength;
    bool bError = false;
    SND_fn_lGetResourceMTTChannel(ulIndex, &bError);
    SND_fn_lGetResourceState(ulIndex);
    uint32_t ulFlags = 0;
    SND_fn_vGetResourceFlags(ulIndex, &ulFlags);
    VeskVector<uint32_t> modes;
    SND_fn_bGetResourceTrackPositionModes(ulIndex, &modes);
    SND_fn_lGetResourceRenderMode(SND_fn_pstGetBlockResource(ulIndex));
    // Played again, then stopped by the unload.
    const SND_tdhResourceVoice h2 = SND_fn_lPlayResourceSnd(ulIndex, -1, &p, 0, 0, &params, nullptr);
    // Runs while the block is still loaded; the unload itself follows in the caller, after this
    // function returns.
    SND_fn_vStopBeforeUnLoadResSnd(SND_fn_pstGetBlockResource(ulIndex));
    // The voice has already been stopped by the call above, so the poll and the stop exercise a
    // stale handle.
    SND_fn_bPollResourceVoice(h2, &target);
    SND_fn_vStopResourceVoice(h2);
}

}  // namespace

// Runs one input from load to release. An empty input is turned away first, because data[0] is
// read as the selector; a single byte is accepted and gives an empty resource body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fzrSetUp();
    SND_ObjectManagerBase* m = SND_ObjectManagerBase::GetInstance();
    // Lives until the function returns, so the bytes outlast the handle and everything done
    // through it.
    const std::vector<uint8_t> record = w::bao(w::kResource, std::vector<uint8_t>(data + 1, data + size));
    SNDObjectHandle h = m->LoadHandle(kFzrSelf, record.data(), uint32_t(record.size()));
    // A rejected record has no object and is not driven, but it still goes through the unload, the
    // release and the leak check below.
    if (h.GetObjectPtr()) fzrDrive(h.GetIndex(), data[0]);
    h.Unload();
    h.Release();
    // Aborting turns a leak into a crash that the fuzzer reports. The object count is compared
    // with the baseline, not zero, because the children remain loaded.
    if (SND_fn_ulCountResourceVoices() != 0 || SND_fn_ulCountSequenceVoices() != 0 ||
        SND_fn_ulCountThemePlayers() != 0 || m->GetLiveCount() != g_ulFzrBaseline)
        std::abort();
    return 0;
}

// A mutated multilayer whose pitch curve gives a y out of any 16.16 range:
// its factor once overflowed the pitch product.
const uint8_t kFzrInfiniteCurve[] = {
    0x08, 0x00, 0x01, 0x00, 0x20, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x30, 0x01, 0x00, 0x00, 0x00, 0x68, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x98, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1f, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0xa8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xc1, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x40,
    0xc0, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0xfe, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x7f,
};

// A mutated sample whose sound data word names the silence resource:
// the mixer once read its 148-byte block as sound data, 512 bytes at a time.
const uint8_t kFzrSilenceAsSoundData[] = {
    0x00, 0x00, 0x01, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00,
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x44, 0xac, 0x00, 0x00, 0x88, 0x58, 0x01,
    0x00, 0x9d, 0x08, 0x00, 0x00, 0x3a, 0x11, 0x00, 0x00, 0x9d, 0x08, 0x00, 0x00, 0x3a, 0x11, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
    0xff, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x18, 0x00, 0x00, 0x00, 0x0a, 0xd7, 0x23, 0x3c, 0x6c, 0x6f, 0x6f, 0x70, 0x00,
};

// Supplies the starting inputs, well-formed records of different kinds plus two stored mutated
// ones, so that the fuzzer begins beyond the header checks.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    auto seed = [](uint8_t selector, std::vector<uint8_t> body) {
        body.insert(body.begin(), selector);
        return body;
    };
    w::SequenceRecord seq;
    seq.id = kFzrSelf;
    seq.loop = true;
    seq.loopStart = 1, seq.loopEnd = 1, seq.loopCount = 2;
    // Names the silence twice, so a single parent holds two references to one object and must give
    // both back.
    seq.children = {kFzrSilence, kFzrSample, kFzrSilence};
    w::SwitchRecord sw;
    sw.id = kFzrSelf;
    sw.variable = 3;
    sw.continuous = true;
    sw.defaultValue = 2;
    // The seed's selector 0x83 gives switch value 3 (0x83 & 7), which is paired here with id 0
    // instead of a child.
    sw.choices = {{kFzrSample, 1}, {kFzrSilence, 2}, {0, 3}};
    w::RandomRecord rnd;
    rnd.id = kFzrSelf;
    rnd.shuffle = false;
    rnd.nothingWeight = 0.2f;
    rnd.children = {{kFzrSample, 0.4f}, {kFzrSilence, 0.4f, true}};
    // Copied after rnd is filled, so the two seeds differ in the shuffle flag and selector alone.
    w::RandomRecord shuffle = rnd;
    shuffle.shuffle = true;
    w::ThemeRecord theme;
    theme.id = kFzrSelf;
    theme.loopStart = 1;
    theme.loopCount = 0;
    theme.parts = {{kFzrSample}, {kFzrSilence, 1, 2}, {kFzrSample, 2, 1}};
    theme.outro = kFzrSilence;
    theme.notification = true;
    w::MultiLayerRecord ml;
    ml.id = kFzrSelf;
    // With this seed's selector 8, the first three parameters come out as 0.8, 1.2 and -0.4.
    ml.layers = {{kFzrSample, 3, 1, {{0, 2, {{0.0f, -10.0f}, {0.5f, -3.0f}, {1.0f, 0.0f}}}, {2, 4, {{0.0f, 0.0f}, {1.0f, 127.0f}}}}},
                 {kFzrSilence, -1, 0, {{1, 31, {{0.0f, 0.5f}, {1.0f, 2.0f}}}}}};
    w::SampleRecord sample;
    sample.id = kFzrSelf;
    sample.soundData = kFzrSoundData;
    sample.attackBytes = 4410;
    sample.looping = true;
    // Attack and loop together make 4410 + 4410 = 8820 bytes, the whole of the shared sound data.
    sample.loopBytes = 4410;
    sample.markers = {{"loop", 0.01f}};
    w::Block mtt = w::resourceHeader(kFzrSelf, 6);
    // These words are placed by byte offset into the header, as are those of the synth below, so a
    // change to the disk layout has to be carried over here by hand.
    mtt.word(40, 1).word(44, 2).word(92, 0);
    w::Block synth = w::resourceHeader(kFzrSelf, 9);
    synth.word(76, 1).word(80, 44100).word(84, 4).word(88, 1).word(92, 0);
    // The last two entries are complete inputs whose first byte is already the selector, so they
    // bypass the seed helper.
    return {
        seed(0x01, w::sequenceBody(seq)),
        seed(0x83, w::switchBody(sw)),
        seed(0x02, w::randomBody(rnd)),
        seed(0x05, w::randomBody(shuffle)),
        seed(0x81, w::themeBody(theme)),
        seed(0x08, w::multiLayerBody(ml)),
        seed(0x00, w::sampleBody(sample)),
        seed(0x00, w::resourceBody(mtt, std::vector<uint8_t>(48, 0))),
        seed(0x00, w::silenceBody(kFzrSelf, 0.02f)),
        seed(0x00, w::resourceBody(synth, w::words({0, 0x447A0000, 0x3F800000, 0xC1200000, 0}))),
        std::vector<uint8_t>(std::begin(kFzrInfiniteCurve), std::end(kFzrInfiniteCurve)),
        std::vector<uint8_t>(std::begin(kFzrSilenceAsSoundData), std::end(kFzrSilenceAsSoundData)),
    };
}
