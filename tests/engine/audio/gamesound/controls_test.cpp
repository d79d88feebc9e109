// The controls of sound types, volume lines and the interface on the real
// sound engine: ducks that come back after their delay, the gates of volume
// line 1, the 3D rendering mode and EAX, and the inputs that must write
// nothing (index past the table, a language name too long for its buffer).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "sound/events/SND_Engine.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

class ControlsTest : public gamesoundkit::GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        kernel_testing::UseFakeClock(true);
        // The renderer's 3D algorithm, as the program wires it.
        SND_g_stCoreServices.m_pfnSet3DAlgorithm = SND_fn_vSelectDS3DAlgorithm;
        SND_g_stCoreServices.m_pfnEnable3DAlgorithm = SND_fn_vEnableDS3DAlgorithm;
        sndfat::Table t;
        writeSoundData(t);
        ASSERT_TRUE(start());
        // The counts a loaded manager record gives.
        SND_g_pstSoundManagerData->ucVolumeLineCount = 8;
        SND_g_pstSoundManagerData->ucSoundTypeCount = 40;
        SND_g_pstSoundManagerData->ucChannelCount = 16;
    }
    void TearDown() override {
        for (uint32_t i = 0; i < 8; ++i) SND_fn_vSetEngineVolumeLine(i, nullptr);
        GameSoundTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }
    // Sound type t on a sound-object type of its own in the sound engine.
    int32_t soundObjectType(uint8_t t) {
        SND_tdstSoundType& st = SND_g_pstSoundManagerData->astSoundTypes[t];
        if (!m_abRegistered[t]) {
            const SND_tdstSoundObjectTypeCallbacks cb{};
            st.lSoundObjectType = SND_fn_lAddSoundObjectType(&cb, nullptr);
            m_abRegistered[t] = true;
        }
        return st.lSoundObjectType;
    }
    // Volume line 1 on a line of the sound engine.
    SndReal* lineOne() {
        SndReal* p = SND_fn_pGetEngineVolumeLine(1);
        if (!p) {
            p = SND_fn_pAddVolumeLine();
            SND_fn_vSetEngineVolumeLine(1, p);
        }
        return p;
    }
    bool m_abRegistered[SND_k_SoundTypes] = {};
};

TEST_F(ControlsTest, DuckComesBackAfterItsDelay) {
    const int32_t type = soundObjectType(3);
    SND_fn_vSetVolumeLineLevel(SND_g_poInterface, 3, -6.0f, 0.0f, 0);
    ASSERT_FLOAT_EQ(SND_fn_fGetSoundTypeLevel(3), -6.0f);
    SND_fn_vDuckSoundType(3, -20.0f, 0.0f, 0, 2.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(type, 0), -20.0f);
    // Changed in between: the duck still brings back the level it found.
    kernel_testing::AdvanceClock(1.0);
    SND_fn_vSetVolumeLineLevel(SND_g_poInterface, 3, -30.0f, 0.0f, 0);
    SND_fn_vRestoreLineDucks();
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundTypeLevel(3), -30.0f);
    kernel_testing::AdvanceClock(0.99);
    SND_fn_vRestoreLineDucks();
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundTypeLevel(3), -30.0f);
    EXPECT_EQ(SND_g_poInterface->m_stLineDucks.m_ulCount, 1u);
    kernel_testing::AdvanceClock(0.02);
    SND_fn_vRestoreLineDucks();
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundTypeLevel(3), -6.0f);
    EXPECT_EQ(SND_g_poInterface->m_stLineDucks.m_ulCount, 0u);
}

TEST_F(ControlsTest, SoundTypeAtOrPastTheCountDoesNothing) {
    SND_g_pstSoundManagerData->ucSoundTypeCount = 4;
    SND_fn_vDuckSoundType(4, -20.0f, 0.0f, 0, 2.0f, 0.0f, 0);
    SND_fn_vDuckSoundType(200, -20.0f, 0.0f, 0, 2.0f, 0.0f, 0);
    EXPECT_EQ(SND_g_poInterface->m_stLineDucks.m_ulCount, 0u);
    EXPECT_EQ(SND_fn_fGetSoundTypeLevel(40), 0.0f);
}

TEST_F(ControlsTest, LineOneGates) {
    SndReal* line = lineOne();
    SND_fn_vSetSoundVolumeLine(line, -50.0f);
    SND_g_pstSoundManagerData->astVolumeLines[1].fLevel = -50.0f;
    struct Step {
        const char* what;
        bool mute;  // false: set the level below
        float level;
        float heard;
    };
    const Step steps[] = {
        {"-95.0 closes the level gate", false, -95.0f, -96.0f},
        {"-94.9 opens it", false, -94.9f, 0.0f},
        {"mute while the level gate is open", true, 0.0f, -96.0f},
        {"a level under mute stays silent", false, -10.0f, -96.0f},
        {"unmute", true, 1.0f, 0.0f},
        {"-96 closes it again", false, -96.0f, -96.0f},
        {"mute while closed is not applied", true, 0.0f, -96.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.mute) SND_fn_vSetVolumeLineOneMute(s.level == 0.0f);
        else SND_fn_vSetVolumeLineOneLevel(s.level);
        EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(line), s.heard);
        EXPECT_FLOAT_EQ(SND_fn_fGetVolumeLineLevel(1), s.heard);
    }
    // A gate applies its value only when it differs from the level last applied.
    SND_g_poInterface->m_aucLine1Gates[SND_k_ulLevelGate] = 1;
    SND_g_poInterface->m_aucLine1Gates[SND_k_ulMuteGate] = 0;
    SND_fn_vApplyVolumeLineOneLevelGate();
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(line), 0.0f);
    SND_fn_vSetSoundVolumeLine(line, -40.0f);
    SND_fn_vApplyVolumeLineOneLevelGate();
    SND_fn_vApplyVolumeLineOneMuteGate();
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(line), -40.0f);
}

// The sound engine's lines go with it: after a stop the table holds none, so
// a call that passed its gate before the stop reaches no freed line.
TEST_F(ControlsTest, VolumeLinesAreForgottenWhenTheSoundEngineStops) {
    lineOne();
    SND_fn_vSetEngineVolumeLine(5, SND_fn_pAddVolumeLine());
    ASSERT_NE(SND_fn_pGetEngineVolumeLine(5), nullptr);
    SND_fn_vShutdownSound(SND_g_poInterface);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(SND_fn_pGetEngineVolumeLine(i), nullptr) << "line " << i;
    // A late caller that still sees the interface ready touches nothing.
    SND_g_poInterface->m_stFlags.ucEnabled = 1;
    SND_fn_vApplyVolumeLineLevel(1, -10.0f);
    SND_fn_vApplyVolumeLineLevel(5, -10.0f);
    EXPECT_EQ(SND_fn_fGetVolumeLineLevel(5), 0.0f);
    SND_g_poInterface->m_stFlags.ucEnabled = 0;
}

TEST_F(ControlsTest, RenderingModeAndEax) {
    struct Case {
        uint8_t mode;
        bool virtualised;
    };
    GUID previous{};
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{0, false}}) {
        SCOPED_TRACE(int(c.mode));
        SND_fn_vSet3DRenderingMode(c.mode);
        EXPECT_EQ(SND_fn_uc3DRenderingMode(), c.mode);
        const GUID g = SND_fn_stGetDS3DAlgorithmForBuffer();
        const GUID zero{};
        EXPECT_EQ(std::memcmp(&g, &zero, sizeof g) != 0, c.virtualised);
        if (c.virtualised) {
            EXPECT_NE(std::memcmp(&g, &previous, sizeof g), 0);
        }
        previous = g;
    }
    SND_fn_vSet3DRenderingMode(2);
    SND_fn_vSet3DRenderingMode(4);
    EXPECT_EQ(SND_fn_uc3DRenderingMode(), 2);

    // EAX is refused while the rendering mode is not 0.
    EXPECT_FALSE(SND_fn_bSetEAXOn(true));
    EXPECT_FALSE(SND_fn_bIsEAXOn());
    SND_fn_vSet3DRenderingMode(0);
    EXPECT_EQ(SND_fn_bSetEAXOn(true), SND_fn_bIsEAXAvailableForGame());
    EXPECT_EQ(SND_fn_bIsEAXOn(), SND_fn_bIsEAXAvailableForGame());
}

TEST_F(ControlsTest, InputsThatWriteNothing) {
    for (uint32_t i = 0; i < SND_k_ulIndexSwitchCount; ++i) SND_fn_vSetByteOfTable(i, uint8_t(i + 1));
    auto table = [] {
        return std::string(reinterpret_cast<const char*>(SND_g_poInterface->m_aucIndexSwitches),
                           SND_k_ulIndexSwitchCount);
    };
    const std::string before = table();
    for (uint32_t i : {32u, 40u, 255u, 0xFFFFFFFFu}) {
        SND_fn_vSetByteOfTable(i, 0xEE);
        EXPECT_EQ(SND_fn_ucGetByteOfTable(i), 0);
    }
    EXPECT_EQ(table(), before);
    EXPECT_EQ(SND_fn_ucGetByteOfTable(31), 32);

    const char* german = "German";
    EXPECT_EQ(SND_fn_pszSetLanguage(german, false), german + 7);
    EXPECT_STREQ(SND_g_szLanguageName, "German");
    const std::string longName(100, 'x');
    EXPECT_EQ(SND_fn_pszSetLanguage(longName.c_str(), true), nullptr);
    EXPECT_STREQ(SND_g_szLanguageName, "German");
    EXPECT_TRUE(trace.contains(DBG_k_Error, "language name"));
    const std::string thirtyOne(31, 'y'), thirtyTwo(32, 'z');
    SND_fn_pszSetLanguage(thirtyTwo.c_str(), false);
    EXPECT_STREQ(SND_g_szLanguageName, "German");
    SND_fn_pszSetLanguage(thirtyOne.c_str(), false);
    EXPECT_EQ(SND_g_szLanguageName, thirtyOne);
}

TEST_F(ControlsTest, LanguageListIsWalked) {
    // Without applying, the answer is the next string of a list.
    const char list[] = "English\0French\0";
    const char* next = SND_fn_pszSetLanguage(list, false);
    ASSERT_EQ(next, list + 8);
    EXPECT_STREQ(SND_g_szLanguageName, "English");
    next = SND_fn_pszSetLanguage(next, false);
    EXPECT_EQ(next, list + 15);
    EXPECT_STREQ(SND_g_szLanguageName, "French");
    EXPECT_EQ(SND_fn_pszSetLanguage("English", true), nullptr);
    EXPECT_STREQ(SND_fn_pszGetGameLanguageName(), "English");
}

}  // namespace
