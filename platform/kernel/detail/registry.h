#pragma once
// The registry layer: the few values the engine reads from the system
// registry. Linux has none, so keys and values live in memory: a key that
// nobody wrote is missing, as on a machine where the value was never
// installed. Tests write values through platform/kernel/registry_testing.h.
#include "platform/kernel/detail/file.h"  // ERROR_FILE_NOT_FOUND; kernel.h: ERROR_SUCCESS, ERROR_INVALID_HANDLE

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
constexpr LONG ERROR_MORE_DATA = 234;

// Opens an existing key below a root (names are case-insensitive, "\"
// separates the levels); ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, DWORD samDesired, PHKEY phkResult);
// lpData NULL asks the size only. A string value's size counts its
// terminator. A buffer too small answers ERROR_MORE_DATA with the size
// needed in *lpcbData and nothing copied.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, BYTE* lpData,
                      LPDWORD lpcbData);
LONG RegCloseKey(HKEY hKey);
