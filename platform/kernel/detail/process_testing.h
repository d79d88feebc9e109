#pragma once
// The test side of the process layer: fake processes in the snapshot, a
// failing snapshot, and what the game-rights service answers. Only tests
// include this header.
#include <string>

#include "platform/kernel/detail/process.h"

namespace process_testing {

// ---- Snapshots --------------------------------------------------------------------------
// Adds a process with this executable file name to every snapshot taken
// from now on; answers its made-up process id. OpenProcess opens it unless it
// is another user's; its full path is fullPath, or when that is empty the
// file of that name in the folder of GetModuleFileNameA(NULL) (a copy
// beside the program, as a second start of the same program is).
DWORD AddFakeProcess(const std::string& exeFile, const std::string& fullPath = std::string(),
                     bool anotherUser = false);
void ClearFakeProcesses();
// true: snapshots list the fake processes only (the machine's own processes,
// this one included, are left out).
void UseOnlyFakeProcesses(bool on);
// The next snapshot fails (INVALID_HANDLE_VALUE).
void FailNextSnapshot();
// Snapshots open now.
size_t OpenSnapshotCount();

// ---- The program's path -------------------------------------------------------------------
// GetModuleFileNameA answers this path instead of the executable's ("" ends
// the override).
void SetModuleFileName(const std::string& path);

// ---- COM and the game-rights service --------------------------------------------------------
enum class Rights {
    Allowed,      // VerifyAccess: S_OK, access
    Denied,       // VerifyAccess: S_OK, no access
    CallFails,    // VerifyAccess: E_FAIL
    NotInstalled  // CoCreateInstance: REGDB_E_CLASSNOTREG
};
void SetRights(Rights rights);  // Allowed until a test says otherwise
void FailCoInitialize(bool on);
// The path the last VerifyAccess was given, as 8-bit text ("" before any).
std::string LastVerifiedPath();
// CoInitialize successes not yet matched by CoUninitialize; service objects
// not yet released; strings not yet freed.
int ComInitCount();
int LiveServiceObjects();
int LiveStrings();

// Everything above back to its start.
void Reset();

}  // namespace process_testing
