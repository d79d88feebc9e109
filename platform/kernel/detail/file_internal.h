#pragma once
// Shared by the files of the file layer only.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_testing.h"

namespace file_detail {

// The Win32 error for an errno of a call on `nativePath` (ENOENT gives
// ERROR_PATH_NOT_FOUND when the folder of the path is missing too).
DWORD errnoToError(int err, const std::string& nativePath);
// The Win32 error, set as the last error; answers FALSE for the caller.
BOOL failWith(DWORD error);

uint64_t fileTimeFromTimespec(const struct timespec& ts);
inline FILETIME toFileTime(uint64_t v) {
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
inline uint64_t fromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Attributes as GetFileAttributesA answers them for a stat record.
DWORD attributesOf(const struct stat& st);

// Whether a scripted failure applies to this call now (file_testing.h); when
// it does, *script receives the script that fired.
bool takeScriptedFailure(file_testing::FileOp op, const std::string& path, file_testing::FailureScript* script);

// The number of file and find objects alive (test readback).
void countOpen(int delta);

// The CreateFileA flags of a file handle; false when it is not one.
bool fileFlagsOf(HANDLE h, DWORD* flags);
// WriteFile; *lateWaits receives the alertable waits by which a scripted
// write's completion is late (0 when no script fired).
BOOL writeFileScripted(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                       LPOVERLAPPED lpOverlapped, DWORD* lateWaits);

}  // namespace file_detail
