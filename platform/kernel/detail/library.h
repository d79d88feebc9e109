#pragma once
// Library loading: LoadLibraryA, GetProcAddress and FreeLibrary over the
// system's dynamic loader. GetModuleFileNameA (platform/kernel/detail/process.h)
// answers the path of a module loaded here as well.
//
// Where a library is looked for:
// - A name without a folder ("AI_PC_D.DLL") is looked for in the program
//   folder only (the folder of GetModuleFileNameA(NULL)), without regard to
//   case; never in the current folder nor on the system's search path, so
//   that a library of that name elsewhere is never picked up by mistake.
// - A name with a folder is a path written the engine's way
//   (platform/kernel/detail/file.h): "\" or "/", each component found without
//   regard to case, relative to the current folder.
// Nothing is appended to the name: "AI_PC_D" does not find "AI_PC_D.DLL".
//
// Loading a library that is loaded already answers the same handle and
// counts one more reference; FreeLibrary drops one and unloads the library
// with the last. GetProcAddress answers only what the library itself exports
// (never a name of a library it depends on); names are exact, with case.
//
// Tests offer in-process modules and read back the loads through
// platform/kernel/library_testing.h.
#include "platform/kernel/detail/kernel.h"

// The address of an export; callers cast it to the function type they know.
// Declared as returning nothing (not an integer) because that is the one
// function type the compiler lets be cast to any other without a warning.
typedef void (*FARPROC)();

// GetLastError codes set by this layer.
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;   // no file at the path, or a library it needs is missing
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;  // the library does not export the name
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;  // the file is not a library this system can load

// NULL with ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT, or
// ERROR_INVALID_PARAMETER for a null or empty name.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// NULL with ERROR_PROC_NOT_FOUND when the module does not export the name,
// ERROR_INVALID_HANDLE when hModule is not a loaded library. Ordinals (a
// "name" below 0x10000) are not exported by any library here:
// ERROR_PROC_NOT_FOUND. The program itself (NULL) exports nothing.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// FALSE with ERROR_INVALID_HANDLE when hModule is not a loaded library.
BOOL FreeLibrary(HMODULE hLibModule);
