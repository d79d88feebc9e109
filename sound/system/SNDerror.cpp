/*
 * Turns sound error codes into texts, writes errors and assertion messages to the debug trace, and
 * keeps the link between the game and the sound code. The link is a single shared copy: one
 * function sets it, another hands out a reference, and the extended error report looks in it for
 * interface flags. Through those flags certain errors are passed on to the game as well as traced.
 */
#include "sound/include/SNDinclude.h"

#include "engine/foundation/debug/DBG.h"

namespace {

// One row of the table below, which is searched from the top, so the order of the codes does not
// matter.
struct ErrorText {
    uint32_t ulCode;
    const char* szText;
};

// Ended by 0xFFFF; 18 and 20 are not used.
const ErrorText g_a_stErrorTexts[] = {
    {0, "Sound Engine Fatal Error"},
    {1, "Cannot allocate main memory-block for sound engine"},
    {2, "Possible DeadLock with Sound Engine"},
    {3, "Detected Re-entrance in SoundLibrary"},
    {4, "Sound Engine cannot be used before initialization"},
    {5, "Sound Engine cannot be runned on this Machine. Missing component:"},
    {6, " text of the error # E_uwSndFatalError4"},
    {7, " Start of warning (this string should never be called)"},
    {8, "Warning: an error occured in SND library"},
    {9, "This sound file is obsolete"},
    {10, "Cannot allocate memory for sound data"},
    {11, "Cannot (re)allocate memory for sound data"},
    {12, "Cannot open file"},
    {13, "Error reading file"},
    {14, "INI file for Sound options cannot be found"},
    {15, "error while loading from script "},
    {16, "Cannot dynamically resolve function "},
    {17, "Cannot load DLL "},
    {19, " Missing Windows-Resource for Sound Library"},
    {21, " Too many Events for ZAVER3O "},
    {22, " Invalid type of Sound Event "},
    {23, " Too many Voices for SNDPLAY "},
    {24, " Invalid type of Sound Resource "},
    {25, " Too many Voices for SNDSEQ"},
    {26, " Too many Voices for SNDXD "},
    {27, " Too many Voices for SNDSwitch"},
    {28, " Too many Voices for SNDSplits"},
    {29, " Invalid dynamic parameters for resource "},
    {30, " Invalid static parameters for resource "},
    {31, "Multi-threading not allowed with SoundLibrary"},
    {32, "Problem with your sound card"},
    {33, "Cannot create Wave thread"},
    {34, "Cannot create thread"},
    {35, "Cannot create user bank"},
    {36, "Mixer : No mixer available"},
    {37, "Mixer : No mixer Id available"},
    {38, "Mixer : Open command"},
    {39, "Mixer : Getcaps command"},
    {40, "Mixer : close command"},
    {41, "Sound Event is in no sound bank"},
    {42, "Bank containing sound event is not loaded"},
    {0xFFFF, nullptr},
};

// The struct is copied but pInterface still points at the game's own flags, so those must outlive
// the link.
SND_st_GameSoundLink g_stGameLink;

}  // namespace

// Passing null puts the link back to its default values, which also stops error reports from using
// the old interface pointer.
void SND_fn_vSetGameSoundLink(const SND_st_GameSoundLink* pLink) {
    g_stGameLink = pLink ? *pLink : SND_st_GameSoundLink{};
}

// Returns the shared copy itself, so a reference kept by a caller shows later changes to the link.
const SND_st_GameSoundLink& SND_fn_rGetGameSoundLink() { return g_stGameLink; }

extern "C" {

// There is nothing to set up or tear down: the table is constant and the link is set separately.
void SND_fn_vInitErrorSnd() {}
void SND_fn_vDesInitErrorSnd() {}

// Never returns null: the end row stops the search before its null text could be used. Codes
// without a row, such as 18, give "Unknown error".
const char* SND_fn_szGetErrorText(uint32_t ulCode) {
    for (const ErrorText* p = g_a_stErrorTexts; p->ulCode != 0xFFFF; ++p)
        if (p->ulCode == ulCode) return p->szText;
    return "Unknown error";
}

void SND_fn_vDisplayError(uint32_t ulCode, const char* szText) {
    DBG_fn_vTrace("[VESK] error %u (%s): %s", ulCode, SND_fn_szGetErrorText(ulCode), szText ? szText : "");
}

// The severity only appears in the trace and does not affect the flag. The load error is raised
// just for the two listed codes, and only while the interface is enabled and not yet started; a
// missing interface is skipped.
void SND_fn_vDisplayErrorEx(uint32_t ulCode, const char* szText, int32_t lSeverity) {
    DBG_fn_vTrace("[VESK] error %u (%s), severity %d: %s", ulCode, SND_fn_szGetErrorText(ulCode), lSeverity,
                  szText ? szText : "");
    SND_st_VeskInterfaceFlags* pInterface = g_stGameLink.pInterface;
    if ((ulCode == SND_k_ulErrFatal || ulCode == SND_k_ulErrObsoleteFile) && pInterface && pInterface->ucEnabled &&
        !pInterface->ucStarted)
        pInterface->ucProjectLoadError = 1;
}

void _snd_assert(const char*, const char*, int) {}
// Only traces and returns, so execution goes on after a failed assertion. Null strings are
// replaced because they are printed with %s.
void _snd_assert_message(const char*, const char* szFile, int lLine, const char* szMessage) {
    DBG_fn_vTrace("[VESK] assertion (%s:%d): %s", szFile ? szFile : "", lLine, szMessage ? szMessage : "");
}
// The text is passed as an argument and not as the format, so percent signs in it are printed as
// they are.
void _snd_debugger_output(const char* szText) { DBG_fn_vTrace("%s", szText ? szText : ""); }

}  // extern "C"
