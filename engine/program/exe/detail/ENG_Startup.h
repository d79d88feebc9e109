#pragma once
// The checks made before anything else exists: the program runs from its
// own folder, only one copy runs at a time, and the current user may play.
// A refusal is told in the user's language in a message box captioned
// "Valdren", and the process then ends with a non-zero exit code.
#include <cstdint>

enum ENG_te_Refusal : uint32_t {
    ENG_k_RefusalSecondCopy = 0,  // another copy of the program is running
    ENG_k_RefusalNoRights = 1,    // the current user may not play
};

// Processes running the program's executable, counted by the last check.
extern int32_t ENG_g_lSingleInstanceCount;

// The text of a refusal for a language id (3 German, 4 French, 5 Spanish,
// 6 Italian, anything else English), as stored: 8-bit Windows-1252.
const char* ENG_fn_szRefusalMessage(int32_t lLanguage, ENG_te_Refusal eRefusal);

// Sets the current folder to the folder of the running executable and
// writes the executable's file name (at most ulSize - 1 characters) to
// szExeFile.
void ENG_fn_vEnterProgramFolder(char* szExeFile, uint32_t ulSize);
// Counts the running processes of the current user that run this very
// executable file: the file name equals szExeFile (exact, case-sensitive)
// and the full path equals this program's. A copy of the program elsewhere
// (a test or CI run of its own copy) and another user's processes do not
// count. False when a second one is found (after the message) or when no
// process list can be had; true otherwise.
bool ENG_fn_bCheckSingleInstance(const char* szExeFile, int32_t lLanguage);
// Asks the game-rights service whether the current user may play. A missing
// service (or COM) skips the check; a refusal or a failed call shows the
// message and answers false.
bool ENG_fn_bCheckRights(int32_t lLanguage);
// All of the above in order, with the language of "./Valdren.ini". False
// when the process must end now.
bool ENG_fn_bRunStartupChecks();
