/*
 * Checks the sound engine's small helpers against fixed results: string comparison, bounded copy
 * and parsing, CRC, platform answers, error texts and the box shown when the driver is busy. The
 * copy test reads the trace output through a capture object, so a report of cut text can be
 * required or ruled out along with the resulting string. The error and message box tests hand the
 * engine a link to their own local variables and set it back to null at the end. CRC results are
 * also compared with zlib on random buffers.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/detail/SNDcstring.h"
#include "tests/kit/Kit.h"

namespace {
// Text looked for in the trace when a source does not fit; copy and append must both report it.
const char k_szCut[] = "Could not copy entirely source into destination string.";
}

TEST(SoundStrings, CaseInsensitiveCompare) {
    EXPECT_EQ(SND_fn_lStriCmp("Sound", "SOUND"), 0);
    EXPECT_LT(SND_fn_lStriCmp("a", "b"), 0);
    EXPECT_GT(SND_fn_lStriCmp("b", "A"), 0);
    // When one string is the start of the other, the shorter sorts first, and line by line only
    // the sign of the result is checked, not its size.
    EXPECT_LT(SND_fn_lStriCmp("abc", "abcd"), 0);
    EXPECT_GT(SND_fn_lStriCmp("abcd", "ABC"), 0);
    // Only A to Z fold: an accented letter and its upper-case form differ.
    EXPECT_NE(SND_fn_lStriCmp("\xe9", "\xc9"), 0);
    // Only M, X and D change here; the digits, the spaces and the byte above 0x7F must come
    // through as they are.
    char acText[] = "MiXeD 123 \xc9";
    EXPECT_STREQ(SND_fn_lStrLwr(acText), "mixed 123 \xc9");
}

TEST(SoundStrings, BoundedCopyAndAppend) {
    kit::DbgCapture oCapture;
    char acDest[4];
    // Six characters into four bytes: three are kept, the fourth byte holds the terminator, and
    // the cut is reported.
    SND_fn_vStrncpy(acDest, "abcdef", sizeof acDest);
    EXPECT_STREQ(acDest, "abc");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, k_szCut));

    // Drops the report from the cut above, which would otherwise fail the checks for an empty
    // trace below.
    oCapture.clear();
    // Filling with x leaves no terminator in the array, so the comparison passes only if the copy
    // writes its own. "abc" and its zero need exactly four bytes, which must not count as a cut.
    std::memset(acDest, 'x', sizeof acDest);
    SND_fn_vStrncpy(acDest, "abc", sizeof acDest);
    EXPECT_STREQ(acDest, "abc");
    SND_fn_vStrncpy(acDest, "z", 0);  // size 0: nothing
    EXPECT_STREQ(acDest, "abc");
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());

    // A destination that already fills the size: nothing, no report.
    SND_fn_vStrncat(acDest, "d", sizeof acDest);
    EXPECT_STREQ(acDest, "abc");
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());

    char acLong[8] = "ab";
    SND_fn_vStrncat(acLong, "cd", sizeof acLong);
    EXPECT_STREQ(acLong, "abcd");
    EXPECT_TRUE(oCapture.lines(DBG_k_Trace).empty());
    SND_fn_vStrncat(acLong, nullptr, sizeof acLong);  // nothing to append
    EXPECT_STREQ(acLong, "abcd");
    // Four of the eight bytes hold text, which leaves room for three characters and the
    // terminator: "efg" goes in and "hij" is dropped with a report.
    SND_fn_vStrncat(acLong, "efghij", sizeof acLong);
    EXPECT_STREQ(acLong, "abcdefg");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, k_szCut));
}

TEST(SoundStrings, StringToLong) {
    // Parsing stops at the first character that is not a digit, so "-42x" gives -42, and text with
    // no leading number gives 0. A value too large for 32 bits is held at INT32_MAX instead of
    // wrapping.
    struct Case {
        const char* szText;
        int32_t lValue;
    } a_stCases[] = {{"-42x", -42}, {"x42", 0}, {"", 0}, {"123", 123}, {"-", 0}, {"99999999999", INT32_MAX}};
    for (const Case& c : a_stCases) EXPECT_EQ(SND_fn_lStringToLong(sndCString(c.szText)), c.lValue) << c.szText;
    EXPECT_EQ(SND_fn_lStringToLong(sndCString()), 0);
}

TEST(SoundCrc32, KnownValuesAndZlibOnRandomBuffers) {
    CRC32 oCrc;
    EXPECT_EQ(oCrc.Compute("abc"), 0x352441C2u);
    EXPECT_EQ(oCrc.Compute(""), 0u);
    // Mirrors the lowest 8 bits, so bit 0 moves to bit 7: 0x01 becomes 0x80. A width of zero or
    // less gives 0.
    EXPECT_EQ(CRC32::Reflect(0x1, 8), 0x80u);
    EXPECT_EQ(CRC32::Reflect(0xF0, 0), 0u);
    EXPECT_EQ(CRC32::Reflect(0xF0, -3), 0u);
    // The distributions use int because the standard does not define them for 8-bit types. Length
    // 0 is in range, so an empty buffer can come up too.
    std::uniform_int_distribution<int> oByte(0, 255), oLength(0, 5000);
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> a(static_cast<size_t>(oLength(kit::rng())));
        for (auto& b : a) b = static_cast<uint8_t>(oByte(kit::rng()));
        // The inner call with a null buffer returns zlib's starting value, which the outer call
        // then carries over the data.
        uLong ulZlib = crc32(crc32(0L, Z_NULL, 0), a.data(), static_cast<uInt>(a.size()));
        EXPECT_EQ(oCrc.Compute(a.data(), a.size()), static_cast<uint32_t>(ulZlib)) << "length " << a.size();
    }
}

TEST(SoundSystemTests, PlatformAnswers) {
    EXPECT_TRUE(SND_fn_bTestSnd_Win32());
    EXPECT_FALSE(SND_fn_bTestSnd_WinNT4());
    EXPECT_FALSE(SND_fn_bIsScriptModeUsed());
#if defined(__x86_64__)
    EXPECT_TRUE(SND_fn_bTestSnd_Pentium());
    EXPECT_TRUE(SND_fn_bTestSnd_MMX());
    EXPECT_TRUE(SND_Is_SSE_Supported());  // every 64-bit x86 has SSE
#endif
    // The arguments are channels, bits per sample and rate, and each supported combination has a
    // bit of its own in the result.
    EXPECT_EQ(SND_fn_ulWaveFormatBit(2, 16, 44100), 0x800u);  // WAVE_FORMAT_4S16
    EXPECT_EQ(SND_fn_ulWaveFormatBit(1, 8, 11025), 0x1u);     // WAVE_FORMAT_1M08
    EXPECT_EQ(SND_fn_ulWaveFormatBit(2, 8, 22050), 0x20u);    // WAVE_FORMAT_2S08
    EXPECT_EQ(SND_fn_ulWaveFormatBit(1, 16, 22050), 0x40u);   // WAVE_FORMAT_2M16
}

TEST(SoundErrors, TextsAndTheProjectFailureFlag) {
    EXPECT_STREQ(SND_fn_szGetErrorText(2), "Possible DeadLock with Sound Engine");
    EXPECT_STREQ(SND_fn_szGetErrorText(42), "Bank containing sound event is not loaded");
    // Numbers without a text of their own, even the highest 16-bit one, give this fallback string.
    EXPECT_STREQ(SND_fn_szGetErrorText(18), "Unknown error");
    EXPECT_STREQ(SND_fn_szGetErrorText(0xFFFF), "Unknown error");

    // The first value enables the interface and the second marks it as started, as the later cases
    // show; an error is recorded only with the first set and the second clear.
    SND_st_VeskInterfaceFlags stFlags = {1, 0, 0};
    SND_st_GameSoundLink stLink;
    stLink.pInterface = &stFlags;
    SND_fn_vSetGameSoundLink(&stLink);
    // Error 8 must leave the flag at 0 and error 9 must raise it. The order matters: the flag
    // stays raised until the structure is assigned again, so the harmless number has to come
    // first.
    SND_fn_vDisplayErrorEx(8, "warning", 3);
    EXPECT_EQ(stFlags.ucProjectLoadError, 0);
    SND_fn_vDisplayErrorEx(9, "obsolete", 3);
    EXPECT_EQ(stFlags.ucProjectLoadError, 1);
    // Once the interface has started, or when it is disabled, nothing is marked.
    stFlags = {1, 1, 0};
    SND_fn_vDisplayErrorEx(0, "fatal", 3);
    EXPECT_EQ(stFlags.ucProjectLoadError, 0);
    stFlags = {0, 0, 0};
    SND_fn_vDisplayErrorEx(0, "fatal", 3);
    EXPECT_EQ(stFlags.ucProjectLoadError, 0);
    // The engine still reaches stFlags through the link, so the link is cleared before that local
    // goes out of scope.
    SND_fn_vSetGameSoundLink(nullptr);
    SND_fn_vDisplayErrorEx(0, "no game side", 3);  // nothing to mark, no crash
}

#include "sound/system/detail/SNDdriverbusy.h"

TEST(SoundDriverBusy, TextsInTheGamesLanguage) {
    const char* szTitle = nullptr;
    const char* szText = nullptr;
    // Windows-1252, as the box shows them.
    SND_fn_vGetSoundDriverBusyTexts(5, &szTitle, &szText);  // Spanish
    EXPECT_STREQ(szTitle, "Imposible inicializar el controlador de sonido.");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(std::string(szText).rfind("[VESK] El controlador de sonido est\xe1 siendo", 0), 0u);
    EXPECT_NE(std::string(szText).find("ning\xfan sonido o m\xfasica."), std::string::npos);
    SND_fn_vGetSoundDriverBusyTexts(3, &szTitle, &szText);
    EXPECT_STREQ(szTitle, "Soundkartentreiber kann nicht initialisiert werden");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would become part of the escape.
    EXPECT_NE(std::string(szText).find("Schlie\xdf" "en Sie"), std::string::npos);
    SND_fn_vGetSoundDriverBusyTexts(4, &szTitle, &szText);
    EXPECT_STREQ(szTitle, "Impossible de d\xe9marrer le pilote de la carte son");
    EXPECT_NE(std::string(szText).find("r\xe9" "essayez..."), std::string::npos);
    SND_fn_vGetSoundDriverBusyTexts(6, &szTitle, &szText);
    EXPECT_STREQ(szTitle, "Impossibile inizializzare il drive audio");
    // English is the fallback for any language without its own texts, including a negative number.
    for (int32_t lOther : {1, 2, 9, -1}) {
        SND_fn_vGetSoundDriverBusyTexts(lOther, &szTitle, &szText);
        EXPECT_STREQ(szTitle, "Cannot initialize Sound Driver");
        EXPECT_STREQ(szText,
                     "[VESK] Your Sound-Driver is currently used by an other application.\n"
                     "Close any application using your Sound-Driver and try again ...\n"
                     "else you'll not be able to hear any sounds or musics.");
    }
}

#include "platform/window/window_testing.h"

// The game hands its language over through the link.
TEST(SoundDriverBusy, TheBoxSpeaksTheGamesLanguageAndGivesTheUsersAnswer) {
    SND_st_GameSoundLink stBusyLink;
    stBusyLink.lLanguage = 5;  // Spanish
    SND_fn_vSetGameSoundLink(&stBusyLink);
    // The count of four boxes below relies on no earlier box being on record.
    window_testing::Reset();
    window_testing::SetMessageBoxPrinting(false);
    struct Case {
        int lScripted;  // 0: nobody answers, as in a headless run
        int32_t lResult;
    };
    // Retry gives 2, while Cancel and no answer both give 3. The unanswered case runs again at the
    // end, after scripted answers have been used.
    const Case a_stCases[] = {{0, 3}, {IDRETRY, 2}, {IDCANCEL, 3}, {0, 3}};
    for (const Case& c : a_stCases) {
        if (c.lScripted) window_testing::ScriptMessageBoxAnswer(c.lScripted);
        EXPECT_EQ(SND_fn_iSoundDriverBusy(), c.lResult) << c.lScripted;
    }
    std::vector<window_testing::MessageBoxRecord> a_stBoxes = window_testing::MessageBoxes();
    ASSERT_EQ(a_stBoxes.size(), 4u);  // one box per call
    const char* szTitle = nullptr;
    const char* szText = nullptr;
    SND_fn_vGetSoundDriverBusyTexts(5, &szTitle, &szText);
    for (const window_testing::MessageBoxRecord& stBox : a_stBoxes) {
        EXPECT_EQ(stBox.caption, szTitle);
        EXPECT_EQ(stBox.text, szText);
        // The button set shares the type value with other flags, so it is masked out before
        // comparing; topmost is a separate bit.
        EXPECT_EQ(stBox.type & MB_TYPEMASK, MB_RETRYCANCEL);
        EXPECT_TRUE(stBox.type & MB_TOPMOST);
    }
    // Printing and the link outlive this test, so both are put back; stBusyLink is a local
    // variable.
    window_testing::SetMessageBoxPrinting(true);
    window_testing::Reset();
    SND_fn_vSetGameSoundLink(nullptr);
}
