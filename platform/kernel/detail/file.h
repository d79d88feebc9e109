#pragma once
// The file layer: Win32-shaped calls on files, folders and file times, on
// top of the Linux file system.
//
// Paths: both "\" and "/" separate components. Each component that exists is
// found without regard to case (an exact match wins; among several matches
// that differ only in case the first in byte order is taken); components that
// do not exist yet (a file being created) keep their spelling. Nothing else
// is translated: there are no drive letters.
//
// Sharing: within the process, a file opened for reading or writing can be
// opened again only with access that every open handle shares, and sharing
// what they use (else ERROR_SHARING_VIOLATION).
//
// Handles come from the kernel layer: CloseHandle closes a file handle; the
// overlapped reads not started yet complete with ERROR_OPERATION_ABORTED and
// the one running is waited for.
//
// Overlapped reads run on one worker thread of this layer, and a thread that
// polls or waits for a read copies the parts of it the worker has not
// started (a large read is copied in two parts); a test can script
// the next ones to complete late, short or with an error, script the writes
// started by WriteFileEx likewise, and script creations, writes, flushes,
// seeks, deletions and renames to fail (platform/kernel/detail/file_testing.h).
#include <cstdio>
#include <string>

#include "platform/kernel/detail/kernel.h"

typedef char CHAR;
typedef char* LPSTR;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef uintptr_t ULONG_PTR;
typedef LONG HRESULT;  // result code, negative on failure

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#endif

constexpr DWORD MAX_PATH = 260;

// ---- CreateFileA -----------------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
// Accepted and kept; this layer writes through anyway.
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
// Unbuffered handles take reads whose offset, length and buffer address are
// multiples of this (else ERROR_INVALID_PARAMETER), as a disk's sectors ask.
constexpr DWORD FILE_k_SectorSize = 512;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// ---- Error codes (GetLastError) set by this layer ----------------------------------
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;  // a read-only file system
constexpr DWORD ERROR_CRC = 23;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;

// Status values of OVERLAPPED::Internal.
constexpr ULONG_PTR STATUS_SUCCESS = 0;
constexpr ULONG_PTR STATUS_PENDING = 0x103;
constexpr ULONG_PTR STATUS_END_OF_FILE = 0xC0000011u;
constexpr ULONG_PTR STATUS_CANCELLED = 0xC0000120u;

// ---- Files ----------------------------------------------------------------------------
struct OVERLAPPED {
    ULONG_PTR Internal;      // status: STATUS_PENDING while the read runs
    ULONG_PTR InternalHigh;  // bytes transferred
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;  // set when the read completes (when it is an event)
};
typedef OVERLAPPED* LPOVERLAPPED;

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Without an overlapped record: reads at the file pointer and moves it. With
// one, on a handle opened with FILE_FLAG_OVERLAPPED: starts the read at the
// record's offset and answers FALSE with ERROR_IO_PENDING; the record's
// status stays STATUS_PENDING until the read is done. With one on another
// handle: a synchronous read at the record's offset. A read that starts at or
// past the end of the file transfers nothing (overlapped: ERROR_HANDLE_EOF).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
// Without lpDistanceToMoveHigh the distance is a signed 32-bit value and the
// new position must fit 32 bits. Answers the low half of the new position;
// INVALID_SET_FILE_POINTER with a last error other than 0 on failure (a
// successful call sets the last error to 0, so that a position whose low half
// is 0xFFFFFFFF can be told apart).
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL FlushFileBuffers(HANDLE hFile);

// bWait FALSE: FALSE with ERROR_IO_INCOMPLETE while the read runs. A finished
// read answers TRUE with the bytes transferred, or FALSE with its error
// (ERROR_HANDLE_EOF for a read that started at the end of the file).
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
// True once the record's status is no longer STATUS_PENDING. A function
// rather than a macro reading the status, so that the status is read with
// the ordering the worker thread needs and the test fake sees each poll (a
// poll may copy the part of the read no thread has started):
// engine code polls through it, never by reading Internal itself.
BOOL HasOverlappedIoCompleted(const OVERLAPPED* lpOverlapped);
// Cancels the overlapped reads of the handle that have not started yet; they
// complete with ERROR_OPERATION_ABORTED.
BOOL CancelIo(HANDLE hFile);

// ---- Writes completed by alertable waits ---------------------------------------------------
// The handle must be opened with FILE_FLAG_OVERLAPPED (else FALSE with
// ERROR_INVALID_PARAMETER). Writes the bytes at the record's offset and
// answers TRUE; the completion routine (error code, bytes written, record)
// runs later on the calling thread, and only during one of its alertable
// waits (SleepEx with bAlertable TRUE), in the order the writes were
// started. A write that cannot be started answers FALSE with its error and
// queues no completion. The record and the buffer must stay valid until the
// routine has run.
typedef void (*LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwErrorCode, DWORD dwNumberOfBytesTransfered,
                                               LPOVERLAPPED lpOverlapped);
BOOL WriteFileEx(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPOVERLAPPED lpOverlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
// Alertable, with completions of the thread due: runs them all and answers
// WAIT_IO_COMPLETION at once. Otherwise sleeps as Sleep does and answers 0.
constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);

// ---- Folders and file operations ---------------------------------------------------------
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL DeleteFileA(LPCSTR lpFileName);
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// Renames a file or folder. Fails with ERROR_ALREADY_EXISTS when the new name
// exists (nothing is replaced) and ERROR_FILE_NOT_FOUND when the old one
// does not.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// MOVEFILE_REPLACE_EXISTING: a file of the new name is replaced in one step
// (readers see the old file or the new one, never a mix); without it, as
// MoveFileA. Folders are never replaced.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// Answers the length written without the terminator; when the buffer is too
// small, the size needed with the terminator (and nothing is written).
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// ---- File times -------------------------------------------------------------------------------
// 100-nanosecond intervals since 1 January 1601 (UTC unless called local).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 to 12
    WORD wDayOfWeek;  // 0 Sunday to 6
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// The local time zone (its offset at that moment), or the test's override.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// ---- Finding files -------------------------------------------------------------------------------
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
// The pattern's last component may hold "*" and "?" (matched without regard
// to case; "*.*" matches every name). Names come in order, without regard to
// case, "." and ".." included when they match.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// ---- The user's folders ---------------------------------------------------------------------------
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;
constexpr HRESULT FILE_k_ShellFail = static_cast<HRESULT>(0x80004005u);  // E_FAIL
// CSIDL_PERSONAL only: the user's documents folder, KOLM_DOCUMENTS when set,
// else $HOME/Documents. With CSIDL_FLAG_CREATE it is created when missing.
// Answers 0, or FILE_k_ShellFail (negative) when there is no such folder.
HRESULT SHGetFolderPathA(void* hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
// The native path SHGetFolderPathA answers for CSIDL_PERSONAL, whether or not
// it can be used, so that a failure can name it; empty when neither
// KOLM_DOCUMENTS nor HOME is set.
std::string PATH_DocumentsFolder();

// ---- Environment --------------------------------------------------------------------------------
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
// The value's length without the terminator when it fits the buffer (with
// its terminator); when it does not, the size needed with the terminator and
// nothing is written; 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

// ---- For the rest of the engine ---------------------------------------------------------------------
// The Linux path of a path written the engine's way (see the top of this file).
std::string PATH_NativePath(const char* path);
// True when a file name taken from data stays inside the folder it is joined
// to: relative, no drive, and no ".." component. Paths built from
// data must be checked with this before they are opened.
bool PATH_IsContainedName(const char* name);
// The advisory lock of a folder, for programs that share the files in it
// (two programs on one documents folder): waits until no other holder has
// it, in this process or another, for at most ulWaitMs. Each call is a
// holder of its own, so a caller must not take it twice. A process that
// ends lets it go. Answers a token for PATH_UnlockFolder, or -1 when the
// folder cannot be opened or locked in time (the caller then goes on
// without it).
int PATH_LockFolder(const char* path, uint32_t ulWaitMs = 10000);
void PATH_UnlockFolder(int token);
// Whether a file could be written at a native path, without writing it: an
// existing one that is no folder and may be written, or a new one in a folder
// that exists and may be written in. False with the reason in *why ("a
// folder", "its folder ... does not exist", the system's reason).
bool PATH_CanWriteFile(const char* nativePath, std::string* why);
// fopen of the C run time on a path written the engine's way.
std::FILE* CRT_fopen(const char* path, const char* mode);
