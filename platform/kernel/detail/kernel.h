#pragma once
// The kernel layer: the Win32-shaped calls the engine makes for mutexes,
// events, semaphores, waits, critical sections, threads, the processor count,
// the clocks and the C run-time random generator. Names, argument shapes and
// constant values are those the engine was written against; the
// implementation sits on the C++ run time and POSIX threads.
//
// Every handle is a reference-counted kernel object. CloseHandle drops one
// reference; a thread's object also lives until the thread has ended, so a
// handle may be closed while the thread runs.
//
// Tests set what the layer answers through platform/kernel/kernel_testing.h.
#include <cstddef>
#include <cstdint>

// ---- Base types --------------------------------------------------------------
typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef HANDLE* LPHANDLE;
// Module handles: the program and the libraries it loads (platform/kernel/detail/library.h).
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    int64_t QuadPart;
};

// ---- Wait results and constants ---------------------------------------------
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 0x00000103u;

constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001u;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002u;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
// SetThreadIdealProcessor with this processor number only answers the
// current ideal processor.
constexpr DWORD MAXIMUM_PROCESSORS = 64;

// GetLastError codes set by this layer.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// ---- Errors ------------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Handles -------------------------------------------------------------------
// Closes any handle of this layer or of the layers that register theirs below.
// Pseudo-handles (GetCurrentThread, GetCurrentProcess) close as a no-op.
// Every call that takes a handle ignores its two low bits, which are the
// caller's to use.
BOOL CloseHandle(HANDLE hObject);
// Only the current process is known; hTargetHandle receives a new reference
// to the same object (pseudo-handles are resolved to the real object).
BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, LPHANDLE lpTarget,
                     DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

// ---- Mutexes -------------------------------------------------------------------
// Recursive for the owning thread. When the owner ends while holding it, the
// next wait that obtains it answers WAIT_ABANDONED (+ index). Names are not
// supported: a named creation fails with ERROR_NOT_SUPPORTED.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpAttributes, BOOL bInitialOwner, LPCSTR lpName);
// FALSE with ERROR_NOT_OWNER when the caller does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

// ---- Events and semaphores ------------------------------------------------------
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpAttributes, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- Waits -----------------------------------------------------------------------
// Mutexes, events, semaphores and threads (signalled once ended) can be
// awaited, and the current process, which ends only with the program: a
// finite wait on it times out. dwMilliseconds: 0 tests, INFINITE waits
// without limit.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Wait any: the lowest signalled index wins. Wait all: every object is taken
// at once, only when all are signalled together. Pseudo-handles are not
// taken here (WAIT_FAILED, ERROR_INVALID_HANDLE), though the single wait
// takes them.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
// Signals hToSignal (releases a mutex, sets an event, releases a semaphore by
// one) and starts waiting on hToWaitOn in one step: no signal can fall
// between the two.
DWORD SignalObjectAndWait(HANDLE hToSignal, HANDLE hToWaitOn, DWORD dwMilliseconds, BOOL bAlertable);

// ---- Critical sections -------------------------------------------------------------
// A recursive lock kept inside the caller's record.
struct CRITICAL_SECTION {
    alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Threads --------------------------------------------------------------------------
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID lpParameter);
// dwStackSize 0 takes the default size. dwCreationFlags: 0 or CREATE_SUSPENDED.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// Answers the previous suspend count, (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE hThread);
// The value is kept and read back; scheduling stays with the system (Linux
// does not let an ordinary process raise a thread's priority).
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
// Kept as a hint and read back; answers the previous ideal processor, or
// (DWORD)-1 when the processor number is out of range.
DWORD SetThreadIdealProcessor(HANDLE hThread, DWORD dwIdealProcessor);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
HANDLE GetCurrentThread();   // pseudo-handle (HANDLE)-2
DWORD GetCurrentThreadId();  // unique for the life of the process, never 0
HANDLE GetCurrentProcess();  // pseudo-handle (HANDLE)-1
DWORD GetCurrentProcessId();
void Sleep(DWORD dwMilliseconds);
BOOL SwitchToThread();

// ---- System information ----------------------------------------------------------------
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;
// dwNumberOfProcessors: the test override, else KOLM_PROCESSORS (a positive
// number), else the processors online. dwAllocationGranularity is 65536.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// ---- Clocks ---------------------------------------------------------------------------------
// The time-stamp counter. On Linux it runs at the performance-counter
// frequency, so the two always agree.
uint64_t ReadTimeStampCounter();
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD timeGetTime();

// ---- C run-time random numbers ------------------------------------------------------------
// rand/srand with the Windows range (0 to 32767) and generator; each thread
// has its own seed, 1 until it calls CRT_srand.
constexpr int CRT_RAND_MAX = 0x7FFF;
int CRT_rand();
void CRT_srand(unsigned int seed);
// The calling thread's generator state, as CRT_srand sets it and each draw
// moves it: work that lends the thread a seed of its own puts it back after.
unsigned int CRT_randstate();

// ---- For the other platform layers ----------------------------------------------------------
// A layer whose objects are handles (files, ...) registers each one here, so
// that CloseHandle and DuplicateHandle reach it. close runs when the last
// reference goes.
typedef void (*KERNEL_CloseFn)(void* object);
HANDLE KERNEL_RegisterHandle(void* object, KERNEL_CloseFn close);
// The object behind h when h was registered with this close function, else
// null (last error ERROR_INVALID_HANDLE).
void* KERNEL_HandleObject(HANDLE h, KERNEL_CloseFn close);
