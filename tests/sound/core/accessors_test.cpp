/*
 * Checks the sound core's accessor functions by what they pass on to the services below them. The
 * fixture swaps the global service table for one whose entries write into a Seen record or answer
 * from it; a test sets the answers, calls the SND_fn_ functions and reads the record. Each test
 * also gets its own directory, from which the renderer's options are read. The voice manager is
 * kept across calls, so the tests that create one destroy it before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/core/detail/SNDaccessors.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// What the forwards reached.
struct Seen {
    std::vector<SND_tdstRendererFormat> formats;
    int32_t prepareAnswer = 1;
    std::vector<uint32_t> algorithms;
    std::vector<std::pair<int32_t, uint32_t>> immediateLevels;
    SND_tdstRequestFade fade = {0, -50 * 65536, 0, SND_k_hNoTimer, 0, 0, 0, 0};
    bool requestPlaying = true;
    int32_t currentLevel = 0;
    int created = 0, destroyed = 0;
    std::vector<std::string> voiceCalls;
    float exitTime = 0.0f;
    void* exitInfo = nullptr;
};
// The table's entries are plain function pointers and cannot carry the fixture, so they find the
// record through this pointer. It is valid only while a fixture lives.
Seen* g_pSeen = nullptr;

class Accessors : public ::testing::Test {
protected:
    Accessors() : m_oScoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, table()) { g_pSeen = &seen; }
    ~Accessors() override {
        // A fade that a test started still has its timer. The destructor body runs before the
        // members go, so the timer is destroyed while the fade and the swapped table still exist.
        if (seen.fade.hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(seen.fade.hTimer);
        g_pSeen = nullptr;
    }
    void SetUp() override {
        // The random part keeps runs that happen at the same time out of each other's directory.
        m_root = std::filesystem::path(::testing::TempDir()) /
                 ("kolm_sound_accessors_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_root);
        SND_fn_vSetSoftDirectory((m_root.string() + "/").c_str());
    }
    void TearDown() override {
        // Cleared before the directory is deleted, so that the setting does not name a folder that
        // is gone.
        SND_fn_vSetSoftDirectory("");
        std::filesystem::remove_all(m_root);
    }

    static SND_st_CoreServices table() {
        // Starts from the table in place, so services not replaced below keep their functions.
        SND_st_CoreServices t = SND_g_stCoreServices;
        t.m_pfnPrepareRendererGlobals = [](void*) { return g_pSeen->prepareAnswer; };
        t.m_pfnStartRenderer = [](const SND_tdstRendererFormat* p, void*) {
            g_pSeen->formats.push_back(*p);
            return 0;
        };
        t.m_pfnSet3DAlgorithm = [](uint32_t ul) { g_pSeen->algorithms.push_back(ul); };
        // Request 7 is the only one that exists here; any other id is a request that does not
        // play.
        t.m_pfnFindRequestFade = [](uint32_t ulId) {
            return g_pSeen->requestPlaying && ulId == 7 ? &g_pSeen->fade : nullptr;
        };
        t.m_pfnGetRequestVolume = [](uint32_t, int32_t) { return g_pSeen->currentLevel; };
        t.m_pfnSetRequestVolume = [](int32_t lLevel, uint32_t ulId) { g_pSeen->immediateLevels.emplace_back(lLevel, ulId); };
        t.m_pfnCreateVoiceManager = [] {
            ++g_pSeen->created;
            // The address of a static gives a manager pointer that is not null and stays the same;
            // the entries here never look behind it.
            static int s_lManager = 0;
            return reinterpret_cast<CVoiceManager*>(&s_lManager);
        };
        t.m_pfnDestroyVoiceManager = [](CVoiceManager*) { ++g_pSeen->destroyed; };
        // An empty entry: SND_fn_pGetDirectSoundObject must then answer null and not call it.
        t.m_pfnGetDSObject = nullptr;
        t.m_pfnPauseVoice = [](CVoiceManager*, void*) { g_pSeen->voiceCalls.push_back("pause"); };
        t.m_pfnPlayVoice = [](CVoiceManager*, void*) {
            g_pSeen->voiceCalls.push_back("play");
            return 5;
        };
        t.m_pfnGetVoicePosition = [](CVoiceManager*, void*) { return 1.5f; };
        // Hands the voice back as its own information, so a test can recognise the pointer in
        // exitInfo.
        t.m_pfnGetVoiceResourceInfo = [](void* pvVoice) { return pvVoice; };
        t.m_pfnSetVoiceExitTime = [](CVoiceManager*, void*, float fTime, const int32_t*, void* pvInfo) {
            g_pSeen->exitTime = fTime;
            g_pSeen->exitInfo = pvInfo;
        };
        return t;
    }

    // Declared before m_oScoped and so destroyed after it: the record outlives the table that
    // writes to it.
    Seen seen;
    servicekit::Scoped<SND_st_CoreServices> m_oScoped;
    std::filesystem::path m_root;
};

TEST_F(Accessors, RendererStartsWithTheOptionsFrequency) {
    struct Case {
        const char* ini;
        uint32_t frequency;
    };
    // The value counts only when all of it is a number above zero: 0, abc and 48000x fall back to
    // 44100, as does an empty file.
    const Case cases[] = {
        {"[Renderer options]\nOutput frequency=22050\n", 22050},
        {"", 44100},
        {"[Renderer options]\nOutput frequency=0\n", 44100},
        {"[Renderer options]\nOutput frequency=abc\n", 44100},
        {"[Renderer options]\nOutput frequency=48000x\n", 44100},
        {"[Renderer options]\nOutput frequency=192000\n", 192000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the renderer reads it, and each row replaces the file of the row before.
        std::ofstream(m_root / "VESK.INI") << c.ini;
        seen.formats.clear();
        EXPECT_TRUE(SND_fn_bStartRenderer(nullptr));
        ASSERT_EQ(seen.formats.size(), 1u);
        EXPECT_EQ(seen.formats[0].ulOne, 1u);
        EXPECT_EQ(seen.formats[0].ulTwo, 2u);
        EXPECT_EQ(seen.formats[0].ulFrequency, c.frequency);
    }
    // When the preparation answers 0 the start fails before the renderer service is called.
    seen.prepareAnswer = 0;
    seen.formats.clear();
    EXPECT_FALSE(SND_fn_bStartRenderer(nullptr));
    EXPECT_TRUE(seen.formats.empty());
}

TEST_F(Accessors, VolumeFades) {
    // Clamped to -96..0 dB before the fade starts.
    SND_fn_vChangeVolumeRequestWithFade(7, 6.0f, 1.0f, 3);
    EXPECT_EQ(seen.fade.rTarget, 0);
    EXPECT_EQ(seen.fade.ulDirection, 2u);  // the current level 0 is not below the target 0
    EXPECT_NE(seen.fade.hTimer, SND_k_hNoTimer);
    // Levels are decibels times 65536, so this is -10 dB.
    seen.currentLevel = -10 * 65536;
    SND_fn_vChangeVolumeRequestWithFade(7, -120.0f, 2.0f, 1);
    // -120 is clamped to -96 dB. Going from -10 down to -96 is direction 2, and the 2 seconds are
    // scaled by 65536 as well.
    EXPECT_EQ(seen.fade.rTarget, -96 * 65536);
    EXPECT_EQ(seen.fade.rStart, -10 * 65536);
    EXPECT_EQ(seen.fade.ulDirection, 2u);
    EXPECT_EQ(seen.fade.rDuration, 2 * 65536);
    EXPECT_EQ(seen.fade.ulCurve, 1u);
    SND_fn_vChangeVolumeRequestWithFade(7, -3.0f, 0.5f, 1);
    // From -10 up to -3 dB the level rises, which is direction 1.
    EXPECT_EQ(seen.fade.ulDirection, 1u);
    EXPECT_TRUE(seen.immediateLevels.empty());

    // The target it already has: applied at once, the running fade left alone.
    const SND_hTimer hTimer = seen.fade.hTimer;
    // The fade already heads for -3 dB, so the 4 seconds are ignored and the level is set
    // directly.
    SND_fn_vChangeVolumeRequestWithFade(7, -3.0f, 4.0f, 1);
    ASSERT_EQ(seen.immediateLevels.size(), 1u);
    EXPECT_EQ(seen.immediateLevels[0], std::make_pair(static_cast<int32_t>(-3 * 65536), 7u));
    EXPECT_EQ(seen.fade.hTimer, hTimer);
    // A fade time of 0: at once too.
    SND_fn_vChangeVolumeRequestWithFade(7, -6.0f, 0.0f, 1);
    EXPECT_EQ(seen.immediateLevels.size(), 2u);

    // A request that does not play: nothing, and no report.
    kit::DbgCapture oCapture;
    SND_fn_vChangeVolumeRequestWithFade(8, -6.0f, 1.0f, 1);
    EXPECT_EQ(seen.immediateLevels.size(), 2u);
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());
    // Started directly for one, it reports.
    SND_fn_vStartRequestVolumeFade(0, 8, 1.0f, 1);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Cannot change volume for request, request not found."));
}

TEST_F(Accessors, ForwardsAndSingletons) {
    SND_fn_vSet3DAlgorithm(1);
    SND_fn_vSet3DAlgorithm(3);
    // The 3 before it never reaches the service: only 1 and 2 are recorded, in the order of the
    // calls.
    SND_fn_vSet3DAlgorithm(2);
    EXPECT_EQ(seen.algorithms, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(SND_fn_pGetDirectSoundObject(), nullptr);
    EXPECT_FALSE(SND_fn_bIsSoundObjectTypeValid(1));

    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    EXPECT_NE(pManager, nullptr);
    // The manager is created on first use and then kept, so the second call gives the same pointer
    // and created stays at 1.
    EXPECT_EQ(SND_fn_pGetVoiceManager(), pManager);
    EXPECT_EQ(seen.created, 1);
    EXPECT_FALSE(SND_fn_bIsEAXAvailable());  // no answer from the voice manager
    SND_fn_vDestroyVoiceManager();
    EXPECT_EQ(seen.destroyed, 1);
    // With no manager left, a second destroy does not reach the service.
    SND_fn_vDestroyVoiceManager();
    EXPECT_EQ(seen.destroyed, 1);
    EXPECT_EQ(SND_fn_lRegisterUserEffect(nullptr, nullptr), E_FAIL);
}

TEST_F(Accessors, VoiceGlue) {
    int lVoice = 0;
    SND_fn_vPauseVoiceOfResource(&lVoice);
    EXPECT_EQ(SND_fn_lPlayVoiceOfResource(&lVoice), 5);
    SND_fn_vResumeVoiceOfResource(&lVoice);  // no entry: nothing
    EXPECT_EQ(seen.voiceCalls, (std::vector<std::string>{"pause", "play"}));
    // Stopping at the current position: the resource information only when
    // the argument's first word is not -1.
    const int32_t a_lKeep[2] = {-1, 0};
    // The exit time is the voice's current position, 1.5 from the table above. The leading -1
    // keeps the resource information out, so exitInfo stays null.
    SND_fn_vStopVoiceOfResourceAtPosition(&lVoice, a_lKeep);
    EXPECT_EQ(seen.exitTime, 1.5f);
    EXPECT_EQ(seen.exitInfo, nullptr);
    const int32_t a_lInfo[2] = {3, 0};
    SND_fn_vStopVoiceOfResourceAtPosition(&lVoice, a_lInfo);
    EXPECT_EQ(seen.exitInfo, &lVoice);
    // A manager left over would be reused by the next test, which could then never count a
    // creation of its own.
    SND_fn_vDestroyVoiceManager();
}

}  // namespace
