// The AI-callable sound functions: their exact answers to bad input, the
// inputs that write nothing, the environment priorities, the play counters
// of a component, talk results, deferred plays and the gate of line 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/audio/gamesound/detail/SND_AIFunctions.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "tests/engine/audio/gamesound/FrameSoundKit.h"

namespace {

using framesoundkit::SoundObject;

class AIFunctionsTest : public framesoundkit::FrameSoundTest {};

TEST_F(AIFunctionsTest, NamesAndTheirInvalidTexts) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    // These counts decide which indexes are valid, not the size of the tables: with 5 types, index
    // 4 has a name and index 5 does not.
    d->ucSoundTypeCount = 5;
    d->ucChannelCount = 3;
    d->ucVolumeLineCount = 2;
    // Index 0 answers with a fixed text for types and channels, so this stored name must not come
    // back.
    std::strcpy(d->astSoundTypes[0].szName, "record's type 0");
    std::strcpy(d->astSoundTypes[4].szName, "Steps");
    std::strcpy(d->astChannels[2].szName, "Voices");
    std::strcpy(d->astVolumeLines[1].szName, "Music");
    // The pointers are all fetched before the first comparison, so the answers must not share one
    // buffer that a later call overwrites.
    struct Case {
        const char* got;
        const char* expected;
    } cases[] = {
        {SND_fn_pszGetSoundTypeName(0), "Video Sound Type"},
        {SND_fn_pszGetSoundTypeName(4), "Steps"},
        {SND_fn_pszGetSoundTypeName(5), "INVALID SOUND TYPE"},
        {SND_fn_pszGetChannelName(0), "Default channel"},
        {SND_fn_pszGetChannelName(2), "Voices"},
        {SND_fn_pszGetChannelName(3), "INVALID CHANNEL"},
        {SND_fn_pszGetVolumeLineName(1), "Music"},
        {SND_fn_pszGetVolumeLineName(2), "INVALID VOLUME LINE"},
    };
    for (const Case& k : cases) EXPECT_STREQ(k.got, k.expected);
    EXPECT_EQ(SND_fn_fGetSoundTypeRecordLevel(5), 0.0f);
    EXPECT_EQ(SND_fn_ucGetSoundTypeByte(40), 0);
}

TEST_F(AIFunctionsTest, EventNameFitsItsBuffer) {
    // Nine bytes hold the eight letters of Resource and the terminator exactly. Filling them with
    // x first means that the terminator found later was really written.
    char sz[9];
    std::memset(sz, 'x', sizeof sz);
    // The sound engine keeps no event names in this mode.
    EXPECT_FALSE(SND_fn_bGetEventName(0x123, sz, sizeof sz));
    SND_fn_vShutdownSound(SND_g_poInterface);
    // With the interface not started the answer is still false, but the buffer now receives the
    // fallback text.
    SND_g_poInterface->m_stFlags.ucStarted = 0;
    EXPECT_FALSE(SND_fn_bGetEventName(0x123, sz, sizeof sz));
    EXPECT_STREQ(sz, "Resource");
}

TEST_F(AIFunctionsTest, InputsThatWriteNothing) {
    SoundObject obj;
    auto params = std::make_unique<SND_tdstComponentParameters>();
    obj.c.pstParameters = params.get();
    // Keyed bytes: 0 to 31.
    SND_fn_vSetKeyedByte(31, 7);
    // 32 is one past the last key: the write is dropped and the read answers 0, not 9.
    SND_fn_vSetKeyedByte(32, 9);
    EXPECT_EQ(SND_fn_ucGetKeyedByte(31), 7);
    EXPECT_EQ(SND_fn_ucGetKeyedByte(32), 0);
    // Parameters and their flags: 0 to 7.
    SND_fn_vSetComponentParameter(&obj.o, 7, 70);
    // Each byte of this value is nonzero, so a stray write landing in the flag bytes would show in
    // the loop below.
    SND_fn_vSetComponentParameter(&obj.o, 8, 0x80808080u);
    SND_fn_vSetComponentParameterFlag(&obj.o, 8, 1);
    EXPECT_EQ(params->aulValues[7], 70u);
    for (uint8_t f : params->aucFlags) EXPECT_EQ(f, 0);
    // A language name of 100 characters.
    const std::string before = SND_fn_pszGetLanguageName();
    SND_fn_vSetLanguageNameAI(std::string(100, 'q').c_str(), false);
    // The earlier name was copied into a string, so this compares the text and not a buffer with
    // itself.
    EXPECT_EQ(before, SND_fn_pszGetLanguageName());
    // Play-counter slots 1 to 32: slot 40 neither counts nor holds a once play back.
    const int32_t ref = int32_t(loadEvent());
    for (int i = 0; i < 2; ++i) SND_fn_vAddCountedPendingPlay(&ref, &obj.o, 1, 0, 5.0f, 40, true);
    // The second play was recorded as well: the once flag works through the slot's counter, and
    // slot 40 has none.
    EXPECT_EQ(SND_g_poInterface->m_stPendingPlays.m_ulCount, 2u);
    for (uint8_t b : obj.c.aucReserved) EXPECT_EQ(b, 0);
    EXPECT_EQ(SND_fn_ulGetPlayCounter(&obj.o, 40), 0u);
    // The object is a local, so its sounds are stopped before it goes out of scope.
    SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
}

TEST_F(AIFunctionsTest, LipCodesAndLengthsOfNothing) {
    SoundObject obj;
    obj.c.ulLipCode1 = 0x4142;
    obj.c.ulLipCode2 = 0x4344;
    SoundObject bare;
    // Without this identity bit the object counts as having no sound component and must answer as
    // a null object does.
    bare.o.m_ulIdentity &= ~OBJ_k_Id_Sound;
    struct Case {
        OBJ_cl_GameObject* o;
        uint32_t ulCode1, ulCode2;
    } cases[] = {{nullptr, 0x7878, 0x7878}, {&bare.o, 0x7878, 0x7878}, {&obj.o, 0x4142, 0x4344}};
    for (const Case& k : cases) {
        EXPECT_EQ(SND_fn_ulGetLipCode1AI(k.o), k.ulCode1);
        EXPECT_EQ(SND_fn_ulGetLipCode2AI(k.o), k.ulCode2);
        // The default code does not depend on the object, so the component's own codes do not show
        // here.
        EXPECT_EQ(SND_fn_ulGetDefaultLipCode(k.o), 0x7878u);
        EXPECT_EQ(SND_fn_fGetLipValue1AI(k.o), 0.0f);
    }
    // Lengths: no entry, a bank index past 20, an entry without its id, and
    // the interface not started.
    obj.c.pstBank = bank(2, -1.0f);
    *SND_fn_pGetBankEvent(obj.c.pstBank, 1)->plIdSlot = -1;
    // The bank was made with two entries, 0 and 1, so entry 2 does not exist; entry 1 does, but
    // its id was set to -1 above.
    EXPECT_EQ(SND_fn_lGetObjectBankEventLength(&obj.o, 0, 2), -2);
    EXPECT_EQ(SND_fn_lGetObjectBankEventLength(&obj.o, 20, 0), -2);
    EXPECT_EQ(SND_fn_lGetObjectBankEventLength(&obj.o, 0, 1), -2);
    EXPECT_EQ(SND_fn_lGetObjectBankEventLength(&bare.o, 0, 0), -2);
    // A bank slot other than 0 exists only with the bank-set flag.
    EXPECT_EQ(SND_fn_pGetObjectBank(&obj.o, 1), nullptr);
    EXPECT_EQ(SND_fn_pGetObjectBank(&obj.o, 0), obj.c.pstBank);
    // Bank 0 and its entry 0 both exist, so this check is about the cleared flag.
    SND_g_poInterface->m_stFlags.ucStarted = 0;
    EXPECT_EQ(SND_fn_lGetObjectBankEventLength(&obj.o, 0, 0), -2);
    SND_g_poInterface->m_stFlags.ucStarted = 1;
}

// A slot takes over when its priority is at least the current one's; otherwise it becomes the
// previous one if it is at least equal to that. So 1 (9) pushes 0 (5) back, 2 (5) replaces 0 as
// previous, and 3 (1) is dropped.
TEST_F(AIFunctionsTest, EnvironmentPriorities) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    const uint32_t priorities[4] = {5, 9, 5, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        d->astEnvironments[i].ulPriority = priorities[i];
        d->astEnvironments[i].ulEffectId = 10 + i;
    }
    SND_cl_VeskInterface* itf = SND_g_poInterface;
    itf->m_lCurrentEnvironment = itf->m_lPreviousEnvironment = -1;
    // The steps share one state and each starts from what the last one left, so they cannot be
    // reordered or run singly.
    struct Step {
        const char* what;
        int32_t lSet;  // -1: restore
        int32_t lCurrent, lPrevious;
    } steps[] = {
        {"first", 0, 0, -1},
        {"higher takes over", 1, 1, 0},
        {"lower waits as previous (5 >= 5)", 2, 1, 2},
        {"lower than the previous is dropped", 3, 1, 2},
        {"restore brings the previous in", -1, 2, -1},
        {"equal replaces, previous kept", 0, 0, -1},
        {"slot 32 changes nothing", 32, 0, -1},
        {"restore without a previous clears", -1, -1, -1},
        {"restore without a current does nothing", -1, -1, -1},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        if (k.lSet == -1) SND_fn_vRestoreEnvironment();
        else SND_fn_vSetEnvironment(uint32_t(k.lSet));
        EXPECT_EQ(itf->m_lCurrentEnvironment, k.lCurrent);
        EXPECT_EQ(itf->m_lPreviousEnvironment, k.lPrevious);
    }
}

TEST_F(AIFunctionsTest, CountedPlaysAndTheOnceFlag) {
    SoundObject obj;
    const int32_t ref = int32_t(loadEvent());
    // A reference to the live count, so each check below reads the present number.
    const uint32_t& pending = SND_g_poInterface->m_stPendingPlays.m_ulCount;
    SND_fn_vAddCountedPendingPlay(&ref, &obj.o, 1, 0, 5.0f, 3, true);
    EXPECT_EQ(pending, 1u);
    // Slot 3 has counted: nothing recorded, the counter still rises.
    SND_fn_vAddCountedPendingPlay(&ref, &obj.o, 1, 0, 5.0f, 3, true);
    EXPECT_EQ(pending, 1u);
    // The counter rises with each call on the slot, also with the one that recorded no play.
    EXPECT_EQ(SND_fn_ulGetPlayCounter(&obj.o, 3), 2u);
    // Slot 0 counts nothing, so the once flag has no effect.
    SND_fn_vAddCountedPendingPlay(&ref, &obj.o, 1, 0, 5.0f, 0, true);
    SND_fn_vAddCountedPendingPlay(&ref, &obj.o, 1, 0, 5.0f, 0, true);
    // One play from slot 3 and two from slot 0.
    EXPECT_EQ(pending, 3u);
    // A played slot: once refuses after the first success.
    EXPECT_NE(SND_fn_lPlayBankSlotEvent(&obj.o, &ref, 1, 0, 32, true, 0, 0.0f), -1);
    EXPECT_EQ(SND_fn_lPlayBankSlotEvent(&obj.o, &ref, 1, 0, 32, true, 0, 0.0f), -1);
    // A refused direct play does not raise the counter, unlike the refused pending play on slot 3,
    // which brought it to 2.
    EXPECT_EQ(SND_fn_ulGetPlayCounter(&obj.o, 32), 1u);
    SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
}

TEST_F(AIFunctionsTest, FailedPlayStaysAFailure) {
    SoundObject obj;
    SND_tdstSoundBank* b = bank(1, -1.0f);
    obj.c.lTalkRequest = 77;  // another talk, not the subtitle's
    obj.c.lTalkPriority = 2;
    // With no subtitle request set, request 77 has no link to a subtitle that the failing play
    // could act on.
    SND_g_poInterface->m_lSubtitleRequest = -1;
    // Sound type 45 lies past the table: the play fails.
    EXPECT_EQ(SND_fn_lPlaySoundEventOnObject(&obj.o, b, 0, 45, false, 0, 0.0f), -1);
    // The failure value -1 must not be stored over the running talk's request, nor may its
    // priority change.
    EXPECT_EQ(obj.c.lTalkRequest, 77);
    EXPECT_EQ(obj.c.lTalkPriority, 2);
    // The bank has one entry, so entry 1 is missing and the play fails before any sound type
    // matters.
    EXPECT_EQ(SND_fn_lPlaySoundEventOnObject(&obj.o, b, 1, -1, false, 0, 0.0f), -1);
}

TEST_F(AIFunctionsTest, DeferredPlaysAndLineOneGate) {
    SoundObject obj;
    obj.c.pstBank = bank(1, -1.0f);
    // A delay of 0.0001 still plays at once, and 0.00011 is the first value here that is deferred;
    // the counts of playing and pending sounds tell the two apart.
    SND_fn_vPlayOrDeferBankEvent(&obj.o, 0, 0, 0.0001f, -1, false, 0, 0, 0.0f);
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(SND_g_poInterface->m_stPendingPlays.m_ulCount, 0u);
    SND_fn_vPlayOrDeferBankEvent(&obj.o, 0, 0, 0.00011f, -1, false, 0, 0, 0.0f);
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(SND_g_poInterface->m_stPendingPlays.m_ulCount, 1u);
    SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);

    struct Case {
        float fLevel;
        uint8_t ucGate;
    } cases[] = {{-94.9f, 1}, {-95.0f, 0}, {-94.9f, 1}, {-96.0f, 0}};
    // The gate is shut at -95 and below. The levels alternate, so each case has to change the gate
    // and none passes on a value left from before.
    for (const Case& k : cases) {
        SND_fn_vSetVolumeLineLevelAI(1, k.fLevel);
        EXPECT_EQ(SND_g_poInterface->m_aucLine1Gates[SND_k_ulLevelGate], k.ucGate) << k.fLevel;
    }
}

}  // namespace
