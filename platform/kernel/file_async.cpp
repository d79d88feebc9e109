// Writes whose completion routine runs during an alertable wait of the
// thread that started them, the alertable wait itself, and the environment.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/kernel/detail/file_internal.h"
#include "platform/kernel/detail/file_testing.h"

using namespace file_detail;

namespace {

struct AsyncWriteCompletion {
    LPOVERLAPPED_COMPLETION_ROUTINE routine;
    DWORD error;
    DWORD bytes;
    LPOVERLAPPED overlapped;
    DWORD waitsLeft;  // alertable waits that still pass without it
};

// Completions belong to the thread that started the write, as the routine
// must run on it.
thread_local std::deque<AsyncWriteCompletion> t_asyncCompletions;

}  // namespace

BOOL WriteFileEx(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPOVERLAPPED lpOverlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
    if (!lpOverlapped || !lpCompletionRoutine || (!lpBuffer && nNumberOfBytesToWrite))
        return failWith(ERROR_INVALID_PARAMETER);
    DWORD flags = 0;
    if (!fileFlagsOf(hFile, &flags)) return failWith(ERROR_INVALID_HANDLE);
    if (!(flags & FILE_FLAG_OVERLAPPED)) return failWith(ERROR_INVALID_PARAMETER);

    // The event field belongs to the caller with these writes: the
    // synchronous write must not take it for an event to set.
    HANDLE userField = lpOverlapped->hEvent;
    lpOverlapped->hEvent = nullptr;
    DWORD written = 0;
    DWORD lateWaits = 0;
    const BOOL ok = writeFileScripted(hFile, lpBuffer, nNumberOfBytesToWrite, &written, lpOverlapped, &lateWaits);
    lpOverlapped->hEvent = userField;
    AsyncWriteCompletion c{lpCompletionRoutine, ok ? ERROR_SUCCESS : GetLastError(), written, lpOverlapped, lateWaits};
    lpOverlapped->InternalHigh = 0;
    __atomic_store_n(&lpOverlapped->Internal, STATUS_PENDING, __ATOMIC_RELEASE);
    t_asyncCompletions.push_back(c);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable) {
    if (bAlertable && !t_asyncCompletions.empty()) {
        std::vector<AsyncWriteCompletion> due;
        for (auto it = t_asyncCompletions.begin(); it != t_asyncCompletions.end();) {
            if (it->waitsLeft == 0) {
                due.push_back(*it);
                it = t_asyncCompletions.erase(it);
            } else {
                --it->waitsLeft;
                ++it;
            }
        }
        if (!due.empty()) {
            // Routines may start new writes: those wait for a later wait.
            for (const AsyncWriteCompletion& c : due) {
                c.overlapped->InternalHigh = c.bytes;
                // Failed writes carry their error in the status as failed reads do.
                const ULONG_PTR status =
                    c.error == ERROR_SUCCESS ? STATUS_SUCCESS : static_cast<ULONG_PTR>(0xE0000000u | c.error);
                __atomic_store_n(&c.overlapped->Internal, status, __ATOMIC_RELEASE);
                c.routine(c.error, c.bytes, c.overlapped);
            }
            return WAIT_IO_COMPLETION;
        }
    }
    Sleep(dwMilliseconds);
    return 0;
}

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    const char* value = lpName ? std::getenv(lpName) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const size_t length = std::strlen(value);
    if (!lpBuffer || length + 1 > nSize) return static_cast<DWORD>(length + 1);
    std::memcpy(lpBuffer, value, length + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(length);
}

namespace file_testing {

size_t PendingWriteCompletions() { return t_asyncCompletions.size(); }

}  // namespace file_testing
