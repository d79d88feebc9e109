#pragma once
// The test side of the file layer: scripted overlapped reads, a readback of
// the overlapped reads the engine issued, and an override of the local time
// zone. Only tests include this header.
#include <string>
#include <vector>

#include "platform/kernel/file.h"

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

// ---- What the engine read ---------------------------------------------------------
struct IssuedRead {
    std::string path;  // as given to CreateFileA
    uint64_t offset;
    DWORD length;
};
// Every overlapped read issued since the last clear, in order.
std::vector<IssuedRead> IssuedReads();
void ClearIssuedReads();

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
