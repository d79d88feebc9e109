#pragma once
// The application record: what the shell knows for the whole run (process
// and window handles, the main view, the world and keys to start with, the
// bigfile path, the run-state flags), filled from the command line and the
// settings files; the user's folders and the user's copy of the settings.
#include <cstddef>
#include <cstdint>

#include "platform/window/window.h"

typedef uint32_t BIG_Key;
struct GFX_st_View;

constexpr uint32_t ENG_k_StartupKeyMax = 64;
constexpr uint32_t ENG_k_BigFilePathSize = 256;
constexpr uint32_t ENG_k_CommandLineCopySize = 512;
constexpr uint32_t ENG_k_UserIniPathSize = 512;
constexpr uint32_t ENG_k_SavedGamePathSize = 1024;
constexpr uint32_t ENG_k_SavedGameNameSize = 2048;
constexpr BIG_Key ENG_k_NoWorldKey = 0xFFFFFFFFu;
constexpr uint32_t ENG_k_StartFolderSize = 1024;

struct ENG_st_Application {
    HINSTANCE m_hInstance;
    HWND m_hWindow;
    GFX_st_View* m_pstView;
    BIG_Key m_ulStartWorldKey;                          // ENG_k_NoWorldKey: the world manager's default
    BIG_Key m_aulStartupKeys[ENG_k_StartupKeyMax];      // /startup keys in command-line order
    BIG_Key* m_pulStartupKeysEnd;                       // the slot after the last start-up key
    char m_szBigFilePath[ENG_k_BigFilePathSize];
    uint8_t m_ucPaused;     // 1 while the application is deactivated
    uint8_t m_ucNoBigFile;  // 1 when the bigfile or its directory could not be read
    uint8_t m_ucWindowed;   // 1 when the window runs windowed
    uint8_t m_ucBadWorldKey;  // 1 when /key or /startup names a world the bigfile does not hold
};

extern ENG_st_Application* ENG_g_pstApplication;
extern uint8_t ENG_g_bQuitRequested;
// The process command line without its first character, its text after the
// last "." replaced by "exe"; read by the AI.
extern char ENG_g_szCommandLineCopy[ENG_k_CommandLineCopySize];
// The user's copy of "Valdren.ini"; empty without a documents folder.
extern char ENG_g_szUserIniPath[ENG_k_UserIniPathSize];
extern int32_t ENG_g_lSimpleShaders;
// The folder the user started the program in, before the start-up checks
// move to the program's own folder: a relative /bgl path is taken from
// there. Empty outside ENG_fn_lWinMain (the current folder then).
extern char ENG_g_szStartFolder[ENG_k_StartFolderSize];

// Allocation on the C run-time heap; a failure ends the program at once.
void* ENG_fn_pvAllocOrFault(size_t size);

// A zero-filled record on the C run-time heap (null when out of memory).
ENG_st_Application* ENG_fn_pstNewApplication();
void ENG_fn_vDeleteApplication(ENG_st_Application* pstApplication);
// The values the record holds before the command line is read: the
// instance, no start world, no start-up keys, an empty bigfile path, not
// paused, bigfile not failed, not windowed.
void ENG_fn_vInitApplication(ENG_st_Application* pstApplication, HINSTANCE hInstance);
// Number of start-up keys in the list.
uint32_t ENG_fn_ulStartupKeyCount(const ENG_st_Application* pstApplication);

// Fills ENG_g_szCommandLineCopy from the process command line.
void ENG_fn_vCopyCommandLine(const char* szCommandLine);
// ENG_g_szCommandLineCopy, for the AI's service table.
const char* ENG_fn_szGetCommandLineCopy();
// Fills the record from the command line; the saved-game name goes to
// WOR_fn_vSetSavedGameToLoad. An option counts only where a word starts, not
// inside a path. The /bgl path is the word after the option
// or, quoted, everything up to the closing quote (spaces kept); a relative
// path is taken from ENG_g_szStartFolder. The boot-info block is read
// from "/BootInfo:" (ENG_BootInfo.h).
void ENG_fn_vParseCommandLine(ENG_st_Application* pstApplication, const char* szCommandLine);
// "./Kolm.ini", section "Parameter": "UseHDR" and "SimpleShaders".
void ENG_fn_vReadParameterSettings();
// The user's "Morvane\Valdren\" folder with "SaveGame\" and "Shaders\", and
// the user's copy of "Valdren.ini" (copied from beside the executable when
// missing).
void ENG_fn_vCreateUserFolders();
