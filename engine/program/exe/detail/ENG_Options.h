#pragma once
// The program's command line and environment as its user meets them: the
// usage text, the check of the arguments and of the KOLM_* settings before
// the engine starts, and the stop signals (Ctrl-C, SIGTERM) that end a run
// the way closing its window does.
#include <cstdint>
#include <string>

// What the arguments ask for.
enum ENG_te_Arguments : uint32_t {
    ENG_k_ArgumentsRun = 0,   // run the engine
    ENG_k_ArgumentsHelp = 1,  // print the usage and stop (-h, --help, /?)
    ENG_k_ArgumentsBad = 2,   // refused: *pMessage says why and what is accepted
};

// The usage: options, variables and exit codes, one text for --help and for
// the README.
const char* ENG_fn_szUsage();

// Checks the process arguments (argv[1..argc)) against the options the
// command line reader takes: each known option with its value where it has
// one, nothing else. A refusal gives one line (ending in "\n") in *pMessage.
ENG_te_Arguments ENG_fn_eCheckArguments(int argc, const char* const* argv, std::string* pMessage);

// Checks the KOLM_* settings of the environment: KOLM_FRAMES, KOLM_FIXED_STEP
// (its milliseconds, 0 when unset, go to *pulFixedStepMs), KOLM_PROCESSORS,
// KOLM_FRAME_THREADS and KOLM_INPUT. False after one line on stderr for each
// setting that cannot be used.
bool ENG_fn_bCheckSettings(uint32_t* pulFixedStepMs);

// KOLM_FRAME_THREADS: the frame threads every frame runs on, 0 when unset or
// not a count (the scheduler then chooses each frame's count).
uint32_t ENG_fn_ulFrameThreadsSetting();

// Makes the relative paths of KOLM_INPUT, KOLM_SOUND_WAV, KOLM_DOCUMENTS and
// KOLM_FRAME_TIMES absolute from szStartFolder, the folder the user started
// the program in: the program then moves to its own folder.
void ENG_fn_vResolveSettingPaths(const char* szStartFolder);

// SIGINT and SIGTERM set a flag that the main loop takes as the window
// closing; the signal's default action comes back, so a second one ends
// the process at once. A signal the process started with ignored stays
// ignored. Installing clears the flag.
void ENG_fn_vInstallStopSignals();
// Both signals back to their default action, the flag cleared.
void ENG_fn_vRestoreStopSignals();
// The signal that asked the run to stop, 0 when none did.
int ENG_fn_lStopSignal();
// The same as a yes or no, for the lower modules' service tables.
bool ENG_fn_bStopRequested();
