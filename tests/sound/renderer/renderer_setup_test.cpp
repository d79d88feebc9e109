/*
 * Checks what setting up a sound renderer does to a simulated DirectSound device, and what the
 * renderer's operations answer afterwards. Most tests arrange device faults, INI text or message
 * box answers first, run the set-up through Create, then inspect the device, the captured error
 * lines and the renderer. That order matters, because the arrangements take effect during set-up.
 * The device object and the current renderer are process-wide, so a test that creates repeatedly
 * stops the renderer, or sees creation fail, before its next round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

using rendererkit::RendererTest;

TEST_F(RendererTest, SetUpMakesAClearedLoopingMixBuffer) {
    // The device object is global, so a null here shows that no earlier renderer is left over to
    // make the checks after Create pass by accident.
    EXPECT_EQ(ZEZidar3E::GetDSObject(), nullptr);
    ASSERT_TRUE(Create());
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(SND_fn_pGetCurrentRenderer(), renderer);
    EXPECT_EQ(dsound_testing::CooperativeLevel(Device()), DSSCL_PRIORITY);

    const dsound_testing::BufferInfo primary = dsound_testing::Describe(dsound_testing::PrimaryBuffer(Device()));
    EXPECT_EQ(primary.flags, 17u);

    const dsound_testing::BufferInfo mix = dsound_testing::Describe(Secondary());
    EXPECT_EQ(mix.flags, 33000u);
    // 0.4 s at 44100 Hz is 17640 frames of 4 bytes, or 70560 bytes. That is 68.9 blocks of 1024,
    // and the size is rounded down to 68 x 1024 = 69632.
    EXPECT_EQ(mix.bytes, 69632u);
    EXPECT_EQ(mix.format.nChannels, 2);
    EXPECT_EQ(mix.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(mix.format.nBlockAlign, 4);
    // The mask drops other status bits, so the check fails only when playing or looping is
    // missing.
    EXPECT_EQ(mix.status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    const std::vector<BYTE> bytes = dsound_testing::BufferBytes(Secondary());
    // Play already runs at the end of set-up, so bytes left unset would be heard over and over as
    // noise.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; }));

    // Missing options are written back with their defaults.
    const std::string ini = IniText();
    for (const char* line : {"DS3D_CACHE_SIZE=2097152", "DISABLE_OPTIMISATION=FALSE",
                             "NO_OPTIMISATION_SOUND_CARDS=SigmaTel Audio", "NB_AUDIBLE_VOICES=64"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    EXPECT_EQ(renderer->GetCacheSize(), 2097152u);
    EXPECT_EQ(renderer->GetAudibleVoiceCount(), 64u);

    // Stopping takes the address of the pointer: it nulls the caller's variable as well as the
    // global device object and the current renderer.
    SND_fn_vStopDSRenderer(&renderer);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_EQ(ZEZidar3E::GetDSObject(), nullptr);
    EXPECT_EQ(SND_fn_pGetCurrentRenderer(), nullptr);
}

TEST_F(RendererTest, OptionsThatArePresentAreKept) {
    // The text goes in before Create, which reads it during set-up. Both values differ from the
    // defaults 2097152 and 64, so a default that overrode them would show.
    Ini("[Renderer DS3D Options]\nDS3D_CACHE_SIZE=4096\n[Sound Manager Options]\nNB_AUDIBLE_VOICES=12\n");
    ASSERT_TRUE(Create());
    EXPECT_EQ(renderer->GetCacheSize(), 4096u);
    // The voice count from the options also becomes the limit of a single voice group, here {12}.
    const uint32_t* groups = nullptr;
    uint32_t count = 0;
    renderer->GetVoiceGroups(&groups, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(groups[0], 12u);
    renderer->SetAudibleVoiceCount(20);
    EXPECT_EQ(renderer->GetAudibleVoiceCount(), 20u);
}

TEST_F(RendererTest, NoOptimisationFollowsTheCardListAndTheSwitch) {
    struct Case {
        const char* cards;
        const char* disable;
        bool expected;
    };
    // Either the card list or the switch is enough to turn optimisation off. The list splits at
    // both semicolons and commas and ignores case, so an entry written after a comma and a space
    // keeps that space and does not match. For the switch, yes and TRUE in mixed case count as on,
    // while no, FALSE and 1 leave it off.
    const Case cases[] = {
        {"SigmaTel Audio", "FALSE", false},
        {"Other Card;Kolm headless sound device", "FALSE", true},
        {"KOLM HEADLESS SOUND DEVICE,Other", "no", true},
        {"Other, Kolm headless sound device", "FALSE", false},  // entries are not trimmed
        {"Kolm headless", "FALSE", false},                 // the whole description must match
        {"SigmaTel Audio", "yes", true},
        {"SigmaTel Audio", "TRUE", true},
        {"SigmaTel Audio", "tRuE", true},
        {"SigmaTel Audio", "1", false},
    };
    for (const Case& c : cases) {
        Ini(std::string("[Renderer DS3D Options]\nNO_OPTIMISATION_SOUND_CARDS=") + c.cards +
            "\nDISABLE_OPTIMISATION=" + c.disable + "\n");
        ASSERT_TRUE(Create()) << c.cards;
        EXPECT_EQ(SND_fn_bIsNoOptimisation(), c.expected) << c.cards << " / " << c.disable;
        // Create reads the options afresh, so the renderer of this row has to go before the next
        // row is set up.
        SND_fn_vStopDSRenderer(&renderer);
    }
}

TEST_F(RendererTest, WithoutTheEaxEntryTheRendererRunsWithoutEax) {
    // Only the EAX creation entry is withdrawn. The plain DirectSound entry still makes the
    // device, so Create succeeds.
    dsound_testing::SetEaxEntryOffered(false);
    EXPECT_FALSE(SND_fn_bIsEAXCompatible());  // before set-up: reported
    EXPECT_TRUE(ErrorsContain("Cannot check if EAX is compatible, DirectSound object is not created yet"));
    ASSERT_TRUE(Create());
    EXPECT_FALSE(dsound_testing::MadeThroughEax(Device()));
    EXPECT_FALSE(renderer->IsEAXActive());
    EXPECT_FALSE(SND_fn_bIsEAXCompatible());
    // The refused request answers 0 and reports the reason, and the renderer goes on working.
    EXPECT_EQ(renderer->SetEAXActive(true), 0);
    EXPECT_TRUE(ErrorsContain("Cannot enable EAX, EAX is not supported on this sound card"));
    // The calls made by set-up are wiped from the counters, so the zero below speaks only for the
    // effect choice and the 20 frames after it.
    dsound_testing::Calls().ClearCounts();
    renderer->SetReverbEffect(0);
    for (int i = 0; i < 20; ++i) renderer->UpdateFrame();
    EXPECT_EQ(dsound_testing::Calls().Count("IKsPropertySet::Set"), 0u);
}

TEST_F(RendererTest, EaxDeviceIsCheckedThroughTheDummyListener) {
    ASSERT_TRUE(Create());
    EXPECT_TRUE(dsound_testing::MadeThroughEax(Device()));
    EXPECT_TRUE(renderer->IsEAXActive());
    EXPECT_TRUE(SND_fn_bIsEAXCompatible());
}

TEST_F(RendererTest, AMissingPropertySetLeavesEaxOff) {
    // The profile is copied and changed in one field, so the rest of the device stays as it was.
    // Here the EAX creation entry is not withdrawn; it is the device that lacks the property set,
    // and that alone must keep EAX off.
    dsound_testing::DeviceProfile profile = dsound_testing::CurrentDeviceProfile();
    profile.eaxOffered = false;
    dsound_testing::SetDeviceProfile(profile);
    ASSERT_TRUE(Create());
    EXPECT_FALSE(renderer->IsEAXActive());
}

TEST_F(RendererTest, DriverBusyBoxDecidesTheRetry) {
    // Cancel: creation fails, no thread, nothing left on the device.
    dsound_testing::SetDeviceList({});
    EXPECT_FALSE(Create(true));
    EXPECT_EQ(renderer, nullptr);
    // With no answer scripted the box counts as cancelled, so there is one box and no second
    // attempt.
    EXPECT_EQ(window_testing::MessageBoxes().size(), 1u);
    EXPECT_EQ(ZEZidar3E::GetDSObject(), nullptr);
    EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u);
    EXPECT_TRUE(ErrorsContain("Direct Sound : No sound driver available"));

    // Retry, then the device comes.
    dsound_testing::Reset();
    window_testing::ClearMessageBoxes();
    // Both ways of making the device have to fail: if only the EAX entry did, the plain one would
    // supply the device and no box would appear. The trailing 1 limits each fault to one call, so
    // the attempt after Retry succeeds.
    dsound_testing::FailCall("EAX_DirectSoundCreate8", E_FAIL, 1);
    dsound_testing::FailCall("DirectSoundCreate8", DSERR_ALLOCATED, 1);
    window_testing::ScriptMessageBoxAnswer(IDRETRY);
    ASSERT_TRUE(Create(true));
    EXPECT_EQ(window_testing::MessageBoxes().size(), 1u);
    // With true passed to Create, a successful set-up also has a mixer thread.
    EXPECT_NE(renderer->GetMixerThread(), nullptr);
    SND_fn_vStopDSRenderer(&renderer);

    // A device that never comes, with a box that always answers Retry.
    dsound_testing::SetDeviceList({});
    window_testing::ClearMessageBoxes();
    // Twice as many Retry answers are scripted as there are attempts. The number of boxes is
    // therefore bounded by SND_k_ulDeviceSetUpAttempts and not by running out of answers.
    for (uint32_t i = 0; i < 2 * SND_k_ulDeviceSetUpAttempts; ++i) window_testing::ScriptMessageBoxAnswer(IDRETRY);
    EXPECT_FALSE(Create(true));
    EXPECT_EQ(window_testing::MessageBoxes().size(), SND_k_ulDeviceSetUpAttempts);
    EXPECT_TRUE(ErrorsContain("The sound device could not be set up"));
}

TEST_F(RendererTest, AFailedStepUndoesWhatSetUpMade) {
    // Each step from the cooperative level to Play, failing once; Cancel.
    const char* steps[] = {"SetCooperativeLevel", "CreateSoundBuffer", "QueryInterface", "Lock", "Play"};
    // Reset clears what the previous round left, so the live count of 0 belongs to this step
    // alone. The later the step, the more there is to release: when Play fails, the device and its
    // buffers already exist.
    for (const char* step : steps) {
        dsound_testing::Reset();
        dsound_testing::FailCall(step, E_OUTOFMEMORY, 1);
        EXPECT_FALSE(Create()) << step;
        EXPECT_EQ(dsound_testing::LiveObjectCount(), 0u) << step;
        EXPECT_EQ(ZEZidar3E::GetDSObject(), nullptr);
        EXPECT_FALSE(SND_fn_bIsDSRendererInitialised());
    }
    // The captured lines are not cleared in the loop, so the report of the first round can still
    // be found here.
    EXPECT_TRUE(ErrorsContain("Direct Sound : Out of memory\non calling\nm_lpDSObject8->SetCooperativeLevel"));
    // A lost buffer while clearing is restored and set-up goes on.
    dsound_testing::Reset();
    // Lock failing with out of memory ended set-up in the loop above. The same call failing with
    // DSERR_BUFFERLOST leads to one Restore and another try instead.
    dsound_testing::FailCall("Lock", DSERR_BUFFERLOST, 1);
    EXPECT_TRUE(Create());
    EXPECT_EQ(dsound_testing::Calls().Count("Restore"), 1u);
}

TEST_F(RendererTest, ReporterTexts) {
    struct Case {
        HRESULT result;
        const char* text;
    };
    // Known codes map to fixed texts. The last two rows are unknown codes, which get the
    // undetermined text with the number in signed decimal: 0x88780001 minus 2^32 is -2005401599.
    // E_FAIL has the same wording but no number.
    const Case cases[] = {
        {E_FAIL, "Direct Sound : Undetermined error"},
        {E_NOINTERFACE, "Direct Sound : The requested COM interface is not available. "},
        {E_NOTIMPL, "Direct Sound : Unsupported function called (try upgrading your audio driver)"},
        {static_cast<HRESULT>(0x80040110u), "Direct Sound : Object does not support aggregation"},
        {E_INVALIDARG, "Direct Sound : Invalid parameters passed to object"},
        {E_OUTOFMEMORY, "Direct Sound : Out of memory"},
        {DSERR_ALLOCATED, "Direct Sound : Requested resources already in use"},
        {DSERR_CONTROLUNAVAIL, "Direct Sound : Control requested not available"},
        {DSERR_INVALIDCALL, "Direct Sound : Invalid call for object's current state"},
        {DSERR_PRIOLEVELNEEDED, "Direct Sound : Caller does not have required priority level"},
        {DSERR_BADFORMAT, "Direct Sound : Wave format not supported"},
        {DSERR_NODRIVER, "Direct Sound : No sound driver available"},
        {DSERR_ALREADYINITIALIZED, "Direct Sound : Object already initialized"},
        {DSERR_BUFFERLOST, "Direct Sound : Buffer lost and must be restored"},
        {DSERR_OTHERAPPHASPRIO, "Direct Sound : Another application has a higher priority level, preventing this "
                                "call from succeeding."},
        {DSERR_UNINITIALIZED, "Direct Sound : The IDirectSound::Initialize method has not been called or has not "
                              "been called successfully before other methods were called."},
        {static_cast<HRESULT>(0x88780001u), "Direct Sound : Undetermined error (-2005401599)"},
        {static_cast<HRESULT>(0x00000001u), "Direct Sound : Undetermined error (1)"},
    };
    for (const Case& c : cases) {
        char text[1024];
        SND_fn_vGetDSResultText(c.result, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // Cleared for each row, so a match must come from this report and not from an earlier one.
        capture.clear();
        // An answer of 0 means the result was treated as an error. The row 0x00000001 shows that
        // the sign bit of the HRESULT does not decide this: COM counts that code as a success, yet
        // it is reported.
        EXPECT_EQ(SND_fn_lReportDSResult(c.result, "pCall->Method()"), 0);
        EXPECT_TRUE(ErrorsContain(std::string(c.text) + "\non calling\npCall->Method()"));
    }
    capture.clear();
    EXPECT_EQ(SND_fn_lReportDSResult(DS_OK, "x"), 1);
    // DS_NO_VIRTUALIZATION is a DirectSound success code, so like DS_OK it answers 1 and must
    // write no line.
    EXPECT_EQ(SND_fn_lReportDSResult(DS_NO_VIRTUALIZATION, "x"), 1);
    EXPECT_TRUE(capture.lines(DBG_k_Trace).empty());
}

TEST_F(RendererTest, The3DAlgorithmIsZeroUntilEnabled) {
    auto same = [](const GUID& a, const GUID& b) { return IsEqualGUID(a, b); };
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), GUID_NULL));
    // Selection and switch are separate: a choice made while disabled still yields GUID_NULL, and
    // index 0 shows up as the full HRTF only after enabling.
    SND_fn_vSelectDS3DAlgorithm(0);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), GUID_NULL));
    SND_fn_vEnableDS3DAlgorithm(true);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), DS3DALG_HRTF_FULL));
    SND_fn_vSelectDS3DAlgorithm(1);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), DS3DALG_HRTF_LIGHT));
    // Index 3 is not accepted, so the light HRTF chosen before stays in force.
    SND_fn_vSelectDS3DAlgorithm(3);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), DS3DALG_HRTF_LIGHT));
    SND_fn_vSelectDS3DAlgorithm(2);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), DS3DALG_NO_VIRTUALIZATION));
    SND_fn_vEnableDS3DAlgorithm(false);
    EXPECT_TRUE(same(SND_fn_stGetDS3DAlgorithmForBuffer(), GUID_NULL));
}

TEST_F(RendererTest, TheCoreReachesTheRendererThroughItsServiceTable) {
    // Starting from a copy of the current table keeps the other entries as they are; only the
    // three that lead to the renderer are replaced. The scoped object has to live until the last
    // call through the core.
    SND_st_CoreServices entries = SND_g_stCoreServices;
    entries.m_pfnGetDSObject = SND_fn_pvGetDSObjectService;
    entries.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
    entries.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
    servicekit::Scoped<SND_st_CoreServices> scoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, entries);

    EXPECT_EQ(SND_fn_pGetDirectSoundObject(), nullptr);
    // The calls go in through the core and the result is read back on the renderer's side, so a
    // match proves that the table was used.
    SND_fn_vEnable3DAlgorithm(true);
    SND_fn_vSet3DAlgorithm(1);
    EXPECT_TRUE(IsEqualGUID(SND_fn_stGetDS3DAlgorithmForBuffer(), DS3DALG_HRTF_LIGHT));

    // The device object comes once the renderer exists.
    ASSERT_TRUE(Create(false, {SND_k_ulKindPcm16, 2, 22050}));
    EXPECT_EQ(SND_fn_pGetDirectSoundObject(), Device());
    EXPECT_EQ(dsound_testing::Describe(Secondary()).bytes, 34816u);  // 0.4 s brought down to 1024s
}

TEST_F(RendererTest, ListenerFollowsTheMicrophoneOnceActive) {
    ASSERT_TRUE(Create());
    // position, velocity, front, right
    const float mic[12] = {1, 2, 3, 0.5f, 0, 0, 0, 0, 1, 1, 0, 0};
    // Before activation, setting the microphone must leave no listener values waiting on the
    // device.
    renderer->SetMicrophone(mic);
    EXPECT_FALSE(dsound_testing::WaitingListener(Device()).has_value());

    // Listener values are deferred: they wait on the device until UpdateFrame commits them
    // together. The z axis is negated on the way, so position z 3 arrives as -3 and front z 1 as
    // -1.
    renderer->ActivateMicrophone(mic);
    const auto waiting = dsound_testing::WaitingListener(Device());
    ASSERT_TRUE(waiting.has_value());
    EXPECT_FLOAT_EQ(waiting->position.z, -3.0f);
    EXPECT_FLOAT_EQ(waiting->front.z, -1.0f);
    // right x front = (1,0,0) x (0,0,1) = (0,-1,0)
    EXPECT_FLOAT_EQ(waiting->top.x, 0.0f);
    EXPECT_FLOAT_EQ(waiting->top.y, -1.0f);
    renderer->UpdateFrame();
    EXPECT_FALSE(dsound_testing::WaitingListener(Device()).has_value());
    EXPECT_FLOAT_EQ(dsound_testing::Listener(Device()).velocity.x, 0.5f);

    // A null microphone is not ignored. It puts the listener back at the origin, with front along
    // x and top along z.
    renderer->SetMicrophone(nullptr);
    renderer->UpdateFrame();
    const dsound_testing::ListenerValues reset = dsound_testing::Listener(Device());
    EXPECT_FLOAT_EQ(reset.front.x, 1.0f);
    EXPECT_FLOAT_EQ(reset.top.z, 1.0f);
    EXPECT_FLOAT_EQ(reset.position.x, 0.0f);

    renderer->DeactivateMicrophone();
    renderer->SetMicrophone(mic);
    EXPECT_FALSE(dsound_testing::WaitingListener(Device()).has_value());
}

TEST_F(RendererTest, DopplerFactorIsClamped) {
    ASSERT_TRUE(Create());
    struct Case {
        float factor;
        float sent;
    };
    for (const Case& c : {Case{12.0f, 10.0f}, Case{-1.0f, 0.0f}, Case{2.5f, 2.5f}}) {
        // The setter takes 16.16 fixed point. 12.0 is passed as 786432 and reaches the device as
        // the upper limit 10, while -1.0 is raised to 0.
        renderer->SetDopplerFactor(static_cast<SndReal>(c.factor * 65536.0f));
        renderer->UpdateFrame();
        EXPECT_FLOAT_EQ(dsound_testing::Listener(Device()).dopplerFactor, c.sent);
    }
}

TEST_F(RendererTest, OperationsOfTheOutputStage) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(renderer->GetRenderingMode(), 1);
    EXPECT_EQ(renderer->SetRenderingMode(2), 0);
    EXPECT_EQ(renderer->SetRenderingMode(3), 1);
    EXPECT_EQ(renderer->GetRenderingMode(), 3);
    // The length is in seconds as 16.16 fixed point: 0.4 x 65536 = 26214.4, with the fraction
    // dropped.
    EXPECT_EQ(renderer->GetBufferLength(), 26214);
    // Pairs of the mode asked about and the expected answer: 1 and 2 share one conversion, 3 and 4
    // another, and 5 and 7 fall back to 0.
    const int32_t kinds[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 4}, {4, 4}, {5, 0}, {7, 0}};
    for (const auto& k : kinds) EXPECT_EQ(renderer->GetSpatialConversionMode(k[0]), k[1]) << k[0];
    const uint32_t frames = renderer->GetFrameCount();
    EXPECT_EQ(renderer->UpdateFrame(), 1);
    EXPECT_EQ(renderer->GetFrameCount(), frames + 1);
}

}  // namespace
