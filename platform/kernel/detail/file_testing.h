#pragma once
// The test side of the file layer: scripted overlapped reads, a readback of
// the overlapped reads the engine issued, and an override of the local time
// zone. Only tests include this header.
#include <string>
#include <vector>

#include "platform/kernel/detail/file.h"

namespace file_testing {

// ---- Scripted overlapped reads ---------------------------------------------------
// Each overlapped read issued while scripts are queued takes the first one
// (on any handle) and, instead of going to the worker thread, completes when
// it is polled (HasOverlappedIoCompleted or GetOverlappedResult without
// waiting): the first `polls` polls still answer that it runs, the next one
// completes it. It then transfers at most `maxBytes` bytes (a short read), or
// fails with the Win32 error `error` (0: no error) and transfers nothing.
// GetOverlappedResult with bWait TRUE completes it at once.
struct ReadScript {
    DWORD polls = 0;
    DWORD maxBytes = 0xFFFFFFFFu;
    DWORD error = 0;
};
void ScriptOverlappedRead(const ReadScript& script);
// Drops the queued scripts (reads already issued keep theirs).
void ClearReadScripts();
size_t QueuedReadScripts();

// ---- Scripted write failures -------------------------------------------------------
// The file layer's one way for a test to make writing fail. Each script
// watches one kind of call on paths holding `pathPart` (as the engine wrote
// them; empty: every path): the first `after` such calls go through, the next
// one fails, and with `every` so does each later one (a program killed
// between two writes leaves what a write failing from then on leaves). A
// one-shot script is dropped once it has fired.
//   Write: with `shortBytes` below the count asked for, that many bytes are
//          written and the call succeeds with the short count (a short
//          write); otherwise, with `error` other than 0, nothing is written
//          and it fails with `error` (ERROR_HANDLE_DISK_FULL by default: a
//          full disk); with `error` 0 the whole write goes through. A write
//          started by WriteFileEx reports the same to its completion
//          routine, which is due only after `lateWaits` alertable waits of
//          its thread have passed without it (a write that completes late).
//   Seek:  SetFilePointer fails with `error`; the position does not move.
//   Delete, Move: DeleteFileA / MoveFileA / MoveFileExA (on the old name)
//          fail with `error` and leave the files as they were.
//   Create: CreateFileA fails with `error` before it touches the file (no
//          file is created or truncated).
//   Flush: FlushFileBuffers fails with `error`.
enum class FileOp { Write, Seek, Delete, Move, Create, Flush };
struct FailureScript {
    FileOp op = FileOp::Write;
    std::string pathPart;
    DWORD after = 0;
    bool every = false;
    DWORD shortBytes = 0xFFFFFFFFu;
    DWORD error = ERROR_HANDLE_DISK_FULL;
    DWORD lateWaits = 0;
};
void ScriptFailure(const FailureScript& script);
// Drops every failure script.
void ClearFailureScripts();
size_t QueuedFailureScripts();
// Calls that a script made fail (short writes included) since the last clear.
size_t FailuresInjected();

// Completions of WriteFileEx started by the calling thread whose routine
// has not run yet.
size_t PendingWriteCompletions();

// ---- What the engine read ---------------------------------------------------------
struct IssuedRead {
    std::string path;  // as given to CreateFileA
    uint64_t offset;
    DWORD length;
};
// Every overlapped read issued since the last clear, in order. The logs keep
// the most recent reads only: beyond 65,536 entries the older half goes.
std::vector<IssuedRead> IssuedReads();
void ClearIssuedReads();
// Every synchronous read (ReadFile without an overlapped record) since the
// last clear, in order, at the file position it started from; kept apart
// from the overlapped ones so that counts of either stay what they were.
std::vector<IssuedRead> SynchronousReads();
void ClearSynchronousReads();

// Waits until every overlapped read on the worker thread has completed.
void WaitForWorker();

// Number of file and find handles open in this layer.
size_t OpenFileCount();

// ---- Local time ---------------------------------------------------------------------
// FileTimeToLocalFileTime and back use this offset (minutes east of UTC)
// instead of the system's time zone until it is cleared.
void SetLocalTimeBias(int minutesEastOfUtc);
void ClearLocalTimeBias();

}  // namespace file_testing
