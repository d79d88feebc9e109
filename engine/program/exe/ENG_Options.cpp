/*
 * Judges what the user handed the program, its command line and its KOLM_* environment settings,
 * and turns SIGINT and SIGTERM into a flag that the run can poll. The argument check looks only at
 * the form of the words: it stores no option value and hands back a verdict with a message for the
 * caller to show. The settings check prints its own refusals to stderr and passes on just the
 * fixed step. Relative setting paths are rewritten in the environment itself, so whatever reads
 * those variables afterwards sees full paths. The signal handler and the stop queries share one
 * file-level flag.
 */
#include "engine/program/exe/detail/ENG_Options.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/detail/ENG_BootInfo.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"

namespace {

// The option forms and number ranges in this text are written out by hand. A change to a check
// below, such as the 1 to 8 of KOLM_FRAME_THREADS, needs the same change here.
constexpr const char kUsage[] =
    "Usage: kolm [options]\n"
    "Runs the game on a bigfile until its window closes (or for KOLM_FRAMES frames), then prints\n"
    "its run report on stdout. Messages go to stderr.\n"
    "\n"
    "Options:\n"
    "  /bgl <file>             the bigfile to run; a relative path is taken from the folder the\n"
    "                          program was started in. Without it: \"Standalone BigFile\" of the\n"
    "                          Kolm.ini beside the program, else Kolm.big beside the program\n"
    "  /key 0x<key>            the world to start in (1 to 8 hexadecimal digits); the bigfile must\n"
    "                          hold that world. Without it: the project's default world\n"
    "  /startup 0x<key>        a world to include once the first world is in; repeatable, each key\n"
    "                          written with 8 digits (0x0010A000)\n"
    "  /LoadSavedGame <name>   hand the game the name of a saved game to load (a quoted path\n"
    "                          gives its file name, up to its first dot); the game's AI may\n"
    "                          load it; a name with no save in the save folder is said\n"
    "  /BootInfo:<digits>      the boot-info block a restart of the program hands over\n"
    "                          (2040 hexadecimal digits; anything else is refused)\n"
    "  /shader_file [<file>], /clean_cache, /HighDefTex <n>, /DisplayEngineRasters,\n"
    "  /DontHaltOnAiError, /SystemStats\n"
    "                          accepted and ignored (/HighDefTex with its number)\n"
    "  -h, --help, /?          print this help and exit\n"
    "\n"
    "Environment:\n"
    "  KOLM_FRAMES=<n>         close the window after n frames (1 to 4294967295); unset: run until\n"
    "                          the window closes\n"
    "  KOLM_FIXED_STEP=<ms>    advance the game clock by ms milliseconds (1 to 1000) every frame\n"
    "                          instead of following the real clock\n"
    "  KOLM_PROCESSORS=<n>     the processors the program counts (1 to 64); it runs 1 frame thread\n"
    "                          on 1, 2 on 2 or 3, 4 on 4 to 7 and 8 on 8 or more; unset: the\n"
    "                          machine's processors\n"
    "  KOLM_FRAME_THREADS=<n>  run every frame on n frame threads (1 to 8): 1, 2, 4 or all of\n"
    "                          them (any other count: all); unset: each frame on the count\n"
    "                          measured fastest\n"
    "  KOLM_INPUT=<file>       play the input script in file (a regular file of at most 16 MiB)\n"
    "  KOLM_SOUND_WAV=<file>   write what the sound device played to file, as WAV, at the end\n"
    "  KOLM_DOCUMENTS=<dir>    the documents folder, which holds the saves, the shader cache and\n"
    "                          the user's settings; unset: $HOME/Documents\n"
    "  KOLM_FRAME_TIMES=<file> write each frame's time as CSV (frame, ms, work ms, wait ms)\n"
    "  Relative paths are taken from the folder the program was started in. A value that\n"
    "  cannot be used (a file that cannot be read or written, a number out of range) is\n"
    "  refused before anything runs.\n"
    "\n"
    "Exit codes:\n"
    "  0    the run did its job\n"
    "  1    a start-up check refused: another copy of the program runs, or the user may not play\n"
    "  2    no bigfile: missing, a folder, unreadable, not a bigfile or damaged\n"
    "  3    the bigfile opened but no world loaded; also a fatal engine error (\"Kolm fatal error\")\n"
    "  4    a bad command line (unknown option, an option without its value, a world the bigfile\n"
    "       does not hold) or a bad KOLM_* setting\n"
    "  130  stopped by Ctrl-C (SIGINT)\n"
    "  143  stopped by SIGTERM\n"
    "       (on either, the frames stop, or the start-up at its next step, the report is printed\n"
    "       and the program closes in order; a second signal ends it at once)\n";

// Quoted when an unknown option is refused. ENG_fn_eCheckArguments compares against its own
// literals and not against this list, so a new option has to be added there, here and in kUsage.
constexpr const char kKnownOptions[] =
    "/bgl, /key, /startup, /LoadSavedGame, /BootInfo:, /shader_file, /clean_cache, /HighDefTex, "
    "/DisplayEngineRasters, /DontHaltOnAiError, /SystemStats, --help";

// "0x" and fewest to 8 hexadecimal digits.
bool IsHexKey(const char* text, size_t fewest) {
    // On an empty text the first comparison already fails, so nothing is read past the terminator.
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    size_t digits = 0;
    for (const char* p = text + 2; *p; ++p, ++digits)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    // The upper limit keeps a key within 32 bits. With fewest at 8, 0x10A000 has six digits and
    // fails while 0x0010A000 passes; with fewest at 1 both pass, and a bare 0x fails.
    return digits >= fewest && digits <= 8;
}

// Tests the form only: there is no limit on the length, so a true result does not mean that the
// value fits an integer type.
bool IsNumber(const char* text) {
    if (!*text) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// A whole number in decimal digits only, from lowest to highest; false for
// anything else (signs, spaces, units, fractions, too many digits).
bool WholeNumber(const char* text, unsigned long long lowest, unsigned long long highest, unsigned long long* value) {
    unsigned long long n = 0;
    const char* p = text;
    // The loop stops as soon as n passes highest, which keeps a long row of digits from
    // overflowing. With highest 8, "12" ends with n at 12 and fails the range test, while "123"
    // stops before the 3 and fails because text is left over. Leading zeros are accepted, so "007"
    // gives 7.
    for (; *p >= '0' && *p <= '9' && n <= highest; ++p) n = n * 10 + static_cast<unsigned>(*p - '0');
    if (p == text || *p != '\0' || n < lowest || n > highest) return false;
    *value = n;
    // The output is written on success only; after a refusal the caller's variable keeps its
    // former value.
    return true;
}

// Builds the one-line shape shared by the argument refusals: what was wrong, then what to write
// instead. The newline is part of the text, so the caller can print it as it is.
std::string Refusal(const std::string& what, const std::string& accepted) {
    return "Kolm: " + what + "; " + accepted + " (kolm --help lists the options)\n";
}

// Holds 0 until a stop signal comes, then that signal's number. This is a type the language lets a
// handler write while the main program reads it, and volatile makes each poll read it afresh.
volatile std::sig_atomic_t s_lStopSignal = 0;
// When the first stop signal came, in steady-clock nanoseconds.
std::atomic<int64_t> s_llFirstStopAt{0};
// A handler may interrupt a thread anywhere, so it must not wait on a lock that the interrupted
// code could be holding. The build fails on a platform where this atomic would need one.
static_assert(std::atomic<int64_t>::is_always_lock_free);

// A repeat within this time is the same request: a tool such as timeout
// signals the program and then its whole process group, so one stop comes
// twice, microseconds apart.
constexpr int64_t k_RepeatedStopNs = 1000000000;

// Steady time rather than wall time, so that a change of the system clock cannot stretch or
// shorten the window for repeated signals.
int64_t SteadyNs() {
    // The steady clock reads clock_gettime, which a signal handler may call.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs in signal context, so it keeps to the flag, the atomic time, the clock and the signal
// calls; printing or allocating here could deadlock with the interrupted code. The first signal is
// merely recorded, and the run has to poll for it.
extern "C" void OnStopSignal(int signal) {
    const int64_t now = SteadyNs();
    if (s_lStopSignal == 0) {
        // The time is stored before the flag. If the other stop signal interrupts this handler
        // once the flag is set, it then compares against a valid time and not against the initial
        // 0, which would look like a much older request.
        s_llFirstStopAt.store(now);
        s_lStopSignal = signal;
        return;
    }
    // The window is counted from the first signal, and a repeat does not extend it. With signals
    // at 0, 0.6 and 1.2 seconds, the second is dropped and the third ends the process.
    if (now - s_llFirstStopAt.load() < k_RepeatedStopNs) return;
    // A second one, later, ends the process at once.
    std::signal(signal, SIG_DFL);
    // With the default action restored, the raised signal terminates the process as if no handler
    // had been installed, so the parent sees a death by that signal.
    std::raise(signal);
}

}  // namespace

const char* ENG_fn_szUsage() { return kUsage; }

// Walks the words once for help and once for their form, and stops at the first bad word. An
// option that takes a value steps i over it, otherwise the value would be judged as a word of its
// own. The message is empty unless the result is ENG_k_ArgumentsBad.
ENG_te_Arguments ENG_fn_eCheckArguments(int argc, const char* const* argv, std::string* pMessage) {
    pMessage->clear();
    // Help is searched for through the whole line first, so it wins over a bad option in front of
    // it, and even where the word stands in the place of another option's value.
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (!std::strcmp(option, "-h") || !std::strcmp(option, "--help") || !std::strcmp(option, "/?"))
            return ENG_k_ArgumentsHelp;
    }
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Null for the last word, so the branches below test the pointer before they look at the
        // text.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto missing = [&](const char* form) {
            *pMessage = Refusal(std::string("the option ") + option + " needs its value", std::string("write ") + form);
            return ENG_k_ArgumentsBad;
        };
        if (!std::strcmp(option, "/bgl")) {
            // A value that begins with a slash is accepted here, unlike after /HighDefTex, because
            // an absolute path begins with one.
            if (!value || !*value) return missing("/bgl <bigfile>");
            ++i;
        } else if (!std::strncmp(option, "/bgl", 4)) {
            // The path written straight after the option, as the reader takes it.
        } else if (!std::strcmp(option, "/key") || !std::strcmp(option, "/startup")) {
            // The reader looks for the next /startup 19 characters after the
            // last ("/startup 0x" and 8 digits): a shorter key would hide the
            // next one.
            const bool startup = option[1] == 's';
            const std::string form = std::string(option) + (startup ? " 0x<world key of 8 hexadecimal digits>"
                                                                    : " 0x<world key of 1 to 8 hexadecimal digits>");
            if (!value) return missing(form.c_str());
            // The /startup key needs its full 8 digits on account of the fixed distance described
            // above; /key is not searched for that way and may be shorter.
            if (!IsHexKey(value, startup ? 8 : 1)) {
                *pMessage = Refusal(std::string(option) + " \"" + value + "\" is not a world key", "write " + form);
                return ENG_k_ArgumentsBad;
            }
            ++i;
        } else if (!std::strcmp(option, "/LoadSavedGame")) {
            if (!value || !*value) return missing("/LoadSavedGame <saved game name>");
            ++i;
        } else if (!std::strcmp(option, "/HighDefTex")) {
            // Read by nothing, as in the original, but written with its number.
            if (!value || value[0] == '/' || value[0] == '-') return missing("/HighDefTex <number>");
            if (!IsNumber(value)) {
                *pMessage = Refusal(std::string("/HighDefTex \"") + value + "\" is not a number",
                                    "write /HighDefTex <number>, or leave the option out: it changes nothing");
                return ENG_k_ArgumentsBad;
            }
            ++i;
        } else if (!std::strcmp(option, "/shader_file")) {
            // Its file is optional: the next word is taken unless it is an option.
            if (value && value[0] != '/' && value[0] != '-') ++i;
        } else if (!std::strncmp(option, ENG_k_BootInfoOption, std::strlen(ENG_k_BootInfoOption))) {
            // The block a restart hands over: all its digits, or none of it.
            const char* digitsGiven = option + std::strlen(ENG_k_BootInfoOption);
            const size_t length = std::strlen(digitsGiven);
            bool read = true;
            for (const char* p = digitsGiven; *p; ++p) read = read && std::isxdigit(static_cast<unsigned char>(*p));
            // Two hexadecimal digits stand for one byte, hence the doubled size. When both the
            // length and a character are wrong, the message speaks of the length.
            if (!read || length != 2 * ENG_k_BootInfoBytes) {
                const std::string digits = std::to_string(2 * ENG_k_BootInfoBytes);
                const std::string what =
                    length != 2 * ENG_k_BootInfoBytes
                        ? std::to_string(length) + " characters where the block has " + digits + " digits"
                        : "a character that is no hexadecimal digit";
                *pMessage = Refusal(std::string("the option ") + ENG_k_BootInfoOption + " has " + what,
                                    std::string("write ") + ENG_k_BootInfoOption + " and the " + digits +
                                        " hexadecimal digits a restart hands over");
                return ENG_k_ArgumentsBad;
            }
        } else if (!std::strcmp(option, "/clean_cache") || !std::strcmp(option, "/DisplayEngineRasters") ||
                   !std::strcmp(option, "/DontHaltOnAiError") || !std::strcmp(option, "/SystemStats")) {
        } else if (option[0] != '/' && option[0] != '-') {
            *pMessage = Refusal(std::string("unexpected argument \"") + option + "\"",
                                "a value goes right after its option, and a path with spaces in quotes");
            // An empty word ends here too, since its first character is neither a slash nor a
            // dash.
            return ENG_k_ArgumentsBad;
        } else {
            *pMessage = Refusal(std::string("unknown option \"") + option + "\"",
                                std::string("the options are ") + kKnownOptions);
            return ENG_k_ArgumentsBad;
        }
    }
    return ENG_k_ArgumentsRun;
}

// Goes on after a bad setting, so that one start reports the unusable settings together. A
// variable that is set but empty counts as unset.
bool ENG_fn_bCheckSettings(uint32_t* pulFixedStepMs) {
    bool usable = true;
    unsigned long long n = 0;
    if (const char* text = std::getenv("KOLM_FRAMES"); text && *text && !WholeNumber(text, 1, 0xFFFFFFFFull, &n)) {
        std::fprintf(stderr,
                     "Kolm: KOLM_FRAMES=\"%s\" is not a number of frames (a whole number from 1 to 4294967295); "
                     "leave it unset to run until the window closes\n",
                     text);
        usable = false;
    }
    *pulFixedStepMs = 0;
    if (const char* text = std::getenv("KOLM_FIXED_STEP"); text && *text) {
        // The step is handed back only when it is in range; unset or refused, the result stays 0,
        // which means the real clock.
        if (WholeNumber(text, 1, TIM_k_FixedStepMaxMs, &n)) {
            *pulFixedStepMs = static_cast<uint32_t>(n);
        } else {
            std::fprintf(stderr,
                         "Kolm: KOLM_FIXED_STEP=\"%s\" is not a frame step (a whole number of milliseconds from 1 to "
                         "%u); leave it unset to run on the real clock\n",
                         text, TIM_k_FixedStepMaxMs);
            usable = false;
        }
    }
    // Only the range is judged here, and the parsed count is dropped.
    if (const char* text = std::getenv("KOLM_PROCESSORS");
        text && *text && !WholeNumber(text, 1, MAXIMUM_PROCESSORS, &n)) {
        std::fprintf(stderr,
                     "Kolm: KOLM_PROCESSORS=\"%s\" is not a processor count (a whole number from 1 to %u); "
                     "leave it unset to count the machine's processors\n",
                     text, static_cast<unsigned>(MAXIMUM_PROCESSORS));
        usable = false;
    }
    // The limits must match those in ENG_fn_ulFrameThreadsSetting: a count accepted here but not
    // there would quietly read as 0, as if unset.
    if (const char* text = std::getenv("KOLM_FRAME_THREADS"); text && *text && !WholeNumber(text, 1, 8, &n)) {
        std::fprintf(stderr,
                     "Kolm: KOLM_FRAME_THREADS=\"%s\" is not a frame thread count (a whole number from 1 to 8); "
                     "leave it unset to let each frame run on the count measured fastest\n",
                     text);
        usable = false;
    }
    if (const char* text = std::getenv("KOLM_INPUT"); text && *text) {
        std::string why;
        if (!input_testing::InputScriptUsable(text, &why)) {
            std::fprintf(stderr,
                         "Kolm: KOLM_INPUT=\"%s\" cannot be an input script (%s): it must name a regular file of at "
                         "most 16 MiB; leave it unset to script no input\n",
                         text, why.c_str());
            usable = false;
        }
    }
    // The files the run writes: a path that cannot take them is refused now,
    // not found out during or after the run.
    for (const char* name : {"KOLM_SOUND_WAV", "KOLM_FRAME_TIMES"}) {
        const char* text = std::getenv(name);
        std::string why;
        if (!text || !*text || PATH_CanWriteFile(text, &why)) continue;
        std::fprintf(stderr, "Kolm: %s=\"%s\" cannot be written (%s); name a file in a folder that can be written, "
                     "or leave it unset\n", name, text, why.c_str());
        usable = false;
    }
    if (const char* text = std::getenv("KOLM_DOCUMENTS"); text && *text) {
        std::error_code error;
        // A folder that does not exist yet passes, as does a path whose state cannot be read,
        // because exists then gives false through the error code instead of throwing.
        if (std::filesystem::exists(text, error) && !std::filesystem::is_directory(text, error)) {
            std::fprintf(stderr,
                         "Kolm: KOLM_DOCUMENTS=\"%s\" is a file, not a folder; name a folder (it is made when "
                         "missing), or leave it unset for $HOME/Documents\n",
                         text);
            usable = false;
        }
    }
    return usable;
}

// Gives 0 both for an unset and for an unusable value. No test for an empty text is needed, since
// WholeNumber refuses one.
uint32_t ENG_fn_ulFrameThreadsSetting() {
    unsigned long long n = 0;
    const char* text = std::getenv("KOLM_FRAME_THREADS");
    return text && WholeNumber(text, 1, 8, &n) ? static_cast<uint32_t>(n) : 0;
}

// Changes the process environment, so it belongs before other threads read it.
// ENG_fn_bCheckSettings tests the paths as they stand in the environment, so resolving them first
// makes it test the full ones.
void ENG_fn_vResolveSettingPaths(const char* szStartFolder) {
    if (!szStartFolder || !*szStartFolder) return;
    for (const char* name : {"KOLM_INPUT", "KOLM_SOUND_WAV", "KOLM_DOCUMENTS", "KOLM_FRAME_TIMES"}) {
        const char* path = std::getenv(name);
        if (!path || !*path || path[0] == '/') continue;
        // With the start folder /home/u and the value run.wav this gives /home/u/run.wav. The old
        // value is copied into the new string before setenv replaces it, since path points into
        // the environment.
        const std::string full = std::string(szStartFolder) + "/" + path;
        setenv(name, full.c_str(), 1);
    }
}

void ENG_fn_vInstallStopSignals() {
    // Cleared before the handlers go in, so that a stop from an earlier run in the same process
    // does not end this one at once.
    s_lStopSignal = 0;
    // A signal the program was started with ignored (a background job of a
    // shell, nohup) stays ignored.
    for (const int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, OnStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
}

// Forgets the recorded signal as well, so a caller that needs its number for the exit code has to
// read it before this call.
void ENG_fn_vRestoreStopSignals() {
    s_lStopSignal = 0;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// The number of the first stop signal, or 0 for none; a later one does not replace it. Added to
// ENG_k_ExitSignalBase it gives the exit code, 128 + 2 = 130 for SIGINT.
int ENG_fn_lStopSignal() { return s_lStopSignal; }

bool ENG_fn_bStopRequested() { return s_lStopSignal != 0; }
