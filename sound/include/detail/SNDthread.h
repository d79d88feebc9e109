#pragma once
// The sound engine's two process-wide recursive locks and the thin wrappers
// of critical sections, events and threads its own threads use.
//
// The sound mutex is taken around every call of the public interface; the
// tool mutex guards the voices and the tool graph that the mixer walks. A
// thread that needs both takes the sound mutex first.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

class sndCString;

extern "C" {

// Creates both mutexes (free) and sets the initialised flag.
void SND_fn_vInitThreadSnd();
// Clears both handles and the flag, leaves both mutexes once, closes them.
// The next enter creates fresh locks.
void SND_fn_vDesInitThreadSnd();
bool SND_fn_bIsThreadSndInitialized();

// Enters create the locks on first use. An owner that ended while holding the
// lock is reported as error 2 (possible deadlock) with the last owner's
// description, and the caller then owns the lock.
void SND_fn_vEnterCriticalSectionThreadSnd_();
void SND_fn_vQuitCriticalSectionThreadSnd();
void EnterCriticalSectionTool_();
void QuitCriticalSectionTool();
// Waits until the tool mutex is obtained or the object is signalled, whichever
// comes first; the caller tells the cases apart by testing its object.
void SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(HANDLE hObject);
// Takes no lock.
void SND_fn_vEnterCriticalSectionSndMultipleObjectSnd_(HANDLE hObject);

DWORD SND_GetCurrentThreadId();
// Whether the calling thread holds the sound mutex, the tool mutex. The
// mixer thread holds the tool mutex alone.
bool SND_fn_bHoldsSoundLock();
bool SND_fn_bHoldsToolLock();
void _Vesk_EnterCriticalSectionThreadSnd();
void _Vesk_QuitCriticalSectionThreadSnd();

void SND_fn_vSleepSnd(DWORD ulMilliseconds);

}  // extern "C"

// The last recorded owner of a lock. Nothing in the engine records owners, so
// in practice an informer holds nobody; callers may record themselves.
class CThreadInformer {
public:
    CThreadInformer() = default;
    CThreadInformer& operator=(const CThreadInformer& other) = default;
    void SetLastCriticalSectionOwner(const char* szFile, int32_t lLine);
    // "Last call by thread %x (line %d of %s)", or empty when nobody was recorded.
    void GetLastCriticalSectionOwnerMessage(sndCString& oMessage) const;

    const char* m_szFile = nullptr;
    int32_t m_lLine = -1;
    DWORD m_ulThreadId = 0;
};

class CThreadSndInformer : public CThreadInformer {};
class CThreadToolInformer : public CThreadInformer {};

// Made on first use; freed by SND_fn_vDesInitThreadSnd.
CThreadSndInformer* SND_fn_pGetSndInformer();
CThreadToolInformer* SND_fn_pGetToolInformer();

// Holds the sound mutex for a scope.
class SND_ThreadSndLock {
public:
    SND_ThreadSndLock() { _Vesk_EnterCriticalSectionThreadSnd(); }
    ~SND_ThreadSndLock() { _Vesk_QuitCriticalSectionThreadSnd(); }
    SND_ThreadSndLock(const SND_ThreadSndLock&) = delete;
    SND_ThreadSndLock& operator=(const SND_ThreadSndLock&) = delete;
};

// Holds the tool mutex for a scope.
class SND_ToolLock {
public:
    SND_ToolLock() { EnterCriticalSectionTool_(); }
    ~SND_ToolLock() { QuitCriticalSectionTool(); }
    SND_ToolLock(const SND_ToolLock&) = delete;
    SND_ToolLock& operator=(const SND_ToolLock&) = delete;
};

class SND_CriticalSection {
public:
    void Init() { InitializeCriticalSection(&m_stSection); }
    void Delete() { DeleteCriticalSection(&m_stSection); }
    void Enter() { EnterCriticalSection(&m_stSection); }
    void Leave() { LeaveCriticalSection(&m_stSection); }
    CRITICAL_SECTION* Get() { return &m_stSection; }

private:
    CRITICAL_SECTION m_stSection;
};

class SND_CriticalSectionGuard {
public:
    explicit SND_CriticalSectionGuard(CRITICAL_SECTION* pSection) : m_pSection(pSection), m_bOwned(true) {
        EnterCriticalSection(pSection);
    }
    ~SND_CriticalSectionGuard() {
        if (m_bOwned) LeaveCriticalSection(m_pSection);
    }
    SND_CriticalSectionGuard(const SND_CriticalSectionGuard&) = delete;
    SND_CriticalSectionGuard& operator=(const SND_CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
    bool m_bOwned;
};

// Manual reset, initially not signalled.
class SND_Event {
public:
    SND_Event() = default;
    ~SND_Event() { Close(); }
    SND_Event(const SND_Event&) = delete;
    SND_Event& operator=(const SND_Event&) = delete;
    bool Create();
    void Set();
    // 0 signalled, 1 abandoned or failed, -1 time-out.
    int32_t Wait(DWORD ulMilliseconds);
    void Close();
    HANDLE GetHandle() const { return m_hEvent; }

private:
    HANDLE m_hEvent = nullptr;
};

class SND_Thread {
public:
    SND_Thread() = default;
    ~SND_Thread();
    SND_Thread(const SND_Thread&) = delete;
    SND_Thread& operator=(const SND_Thread&) = delete;
    // Created suspended; true when the thread exists.
    bool Start(uint32_t ulStackSize, LPTHREAD_START_ROUTINE pfnRoutine, void* pvParameter);
    void Resume();
    // -1 on time-out (the handle kept); else the handle is closed and 0.
    int32_t Join(DWORD ulMilliseconds);
    HANDLE GetHandle() const { return m_hThread; }

private:
    HANDLE m_hThread = nullptr;
};
