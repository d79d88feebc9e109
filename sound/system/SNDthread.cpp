/*
 * Serialises threads through two process-local Win32 mutexes, one for sound and one for tools, and
 * wraps events and threads. Entering fetches the handle, starting the layer if it is not running,
 * waits without a time limit and raises the calling thread's held count; quitting lowers the count
 * and releases. When a wait ends other than normally, the mutex's informer supplies the text about
 * its last recorded owner for the error display. Shutdown withdraws both handles before closing
 * them, then frees the informers.
 */
#include "sound/include/SNDinclude.h"

#include <atomic>
#include <mutex>
#include <new>

#include "sound/system/detail/SNDcstring.h"

namespace {

// Handles are read by every caller without a lock while the start and the
// shutdown change them; the creation itself is serialised.
std::atomic<HANDLE> g_hMutexSnd{nullptr};
std::atomic<HANDLE> g_hMutexTool{nullptr};
std::atomic<bool> g_bInitialized{false};
// Guards creation and withdrawal of the handles and creation of the informers. It is not
// recursive, so code holding it must not call getInformer or SND_fn_vInitThreadSnd.
std::mutex g_oInitMutex;

// How many times the calling thread holds each mutex (they are recursive).
thread_local uint32_t t_ulSndHeld = 0;
thread_local uint32_t t_ulToolHeld = 0;

std::atomic<CThreadSndInformer*> g_pSndInformer{nullptr};
std::atomic<CThreadToolInformer*> g_pToolInformer{nullptr};

template <class T>
T* getInformer(std::atomic<T*>& rpInformer) {
    T* p = rpInformer.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> oGuard(g_oInitMutex);
    // Looks again under the lock, since another thread may have created the object between the
    // first load and here. The release store below lets lock-free readers see a fully constructed
    // object.
    p = rpInformer.load(std::memory_order_relaxed);
    if (!p) {
        p = new (SND_fn_pvMallocSnd(sizeof(T))) T();
        rpInformer.store(p, std::memory_order_release);
    }
    return p;
}

template <class T>
void freeInformer(std::atomic<T*>& rpInformer) {
    // Swapping in null first means that of two concurrent callers only one gets the pointer and
    // frees it.
    T* p = rpInformer.exchange(nullptr);
    if (p) {
        p->~T();
        SND_fn_vFreeSnd(p);
    }
}

void reportDeadLock(const CThreadInformer* pInformer) {
    sndCString oMessage;
    pInformer->GetLastCriticalSectionOwnerMessage(oMessage);
    SND_fn_vDisplayError(SND_k_ulErrDeadLock, oMessage.GetString());
}

HANDLE checkedHandle(std::atomic<HANDLE>& rhMutex, const char* szNullText) {
    // Entering starts the layer on demand, even after a shutdown. If creating a mutex failed, the
    // flag is set all the same, so later calls report the null handle and do not retry.
    if (!g_bInitialized.load(std::memory_order_acquire)) SND_fn_vInitThreadSnd();
    HANDLE h = rhMutex.load(std::memory_order_acquire);
    if (!h) SND_fn_vDisplayError(SND_k_ulErrMultiThreading, szNullText);
    return h;
}

void enterMutex(std::atomic<HANDLE>& rhMutex, const char* szNullText, const CThreadInformer* pInformer,
                uint32_t& rulHeld) {
    HANDLE h = checkedHandle(rhMutex, szNullText);
    if (!h) return;
    DWORD ulResult = WaitForSingleObject(h, INFINITE);
    // Counted before the result is examined, so the abandoned case, which also grants ownership,
    // is included.
    ++rulHeld;
    if (ulResult == WAIT_OBJECT_0) return;
    reportDeadLock(pInformer);
    // An abandoned mutex is already ours: waiting again would enter it twice
    // and the caller's single leave would keep it held for ever.
    if (ulResult == WAIT_ABANDONED) return;
    WaitForSingleObject(h, INFINITE);
}

void quitMutex(std::atomic<HANDLE>& rhMutex, uint32_t& rulHeld) {
    HANDLE h = rhMutex.load(std::memory_order_acquire);
    if (!h) return;
    // The test keeps an unmatched quit from wrapping the unsigned count from 0 to 4294967295,
    // which would read as held.
    if (rulHeld != 0) --rulHeld;
    ReleaseMutex(h);
}

const char k_szSndNull[] = "g_hMutexSnd is NULL; maybe VESK is currenlty not initialized.";
const char k_szToolNull[] = "g_hMutexTool is NULL; maybe VESK is currenlty not initialized.";

}  // namespace

void CThreadInformer::SetLastCriticalSectionOwner(const char* szFile, int32_t lLine) {
    // Only the file name's pointer is kept, so the text must outlive this record; a string literal
    // does.
    m_ulThreadId = GetCurrentThreadId();
    m_szFile = szFile;
    m_lLine = lLine;
}

void CThreadInformer::GetLastCriticalSectionOwnerMessage(sndCString& oMessage) const {
    // Line -1 marks that no owner has been recorded, which gives an empty message.
    if (m_lLine == -1) {
        oMessage.AssignText("");
        return;
    }
    oMessage.Format("Last call by thread %x (line %d of %s)", m_ulThreadId, m_lLine, m_szFile ? m_szFile : "");
}

CThreadSndInformer* SND_fn_pGetSndInformer() { return getInformer(g_pSndInformer); }
CThreadToolInformer* SND_fn_pGetToolInformer() { return getInformer(g_pToolInformer); }

extern "C" {

void SND_fn_vInitThreadSnd() {
    std::lock_guard<std::mutex> oGuard(g_oInitMutex);
    if (g_bInitialized.load()) return;
    // Created owned, then left, so that they start free.
    HANDLE hSnd = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE hTool = CreateMutexA(nullptr, TRUE, nullptr);
    if (hSnd) ReleaseMutex(hSnd);
    if (hTool) ReleaseMutex(hTool);
    g_hMutexSnd.store(hSnd);
    g_hMutexTool.store(hTool);
    // Set last, with release order, so a thread that reads true also sees both handles stored
    // above.
    g_bInitialized.store(true, std::memory_order_release);
}

void SND_fn_vDesInitThreadSnd() {
    {
        std::lock_guard<std::mutex> oGuard(g_oInitMutex);
        HANDLE hSnd = g_hMutexSnd.exchange(nullptr);
        HANDLE hTool = g_hMutexTool.exchange(nullptr);
        g_bInitialized.store(false);
        if (hSnd) {
            // Gives back one hold of the calling thread, if it has one, keeping its count in step
            // with the release below.
            if (t_ulSndHeld != 0) --t_ulSndHeld;
            ReleaseMutex(hSnd);
            CloseHandle(hSnd);
        }
        if (hTool) {
            if (t_ulToolHeld != 0) --t_ulToolHeld;
            ReleaseMutex(hTool);
            CloseHandle(hTool);
        }
    }
    freeInformer(g_pSndInformer);
    freeInformer(g_pToolInformer);
}

bool SND_fn_bIsThreadSndInitialized() { return g_bInitialized.load(); }

void SND_fn_vEnterCriticalSectionThreadSnd_() {
    enterMutex(g_hMutexSnd, k_szSndNull, SND_fn_pGetSndInformer(), t_ulSndHeld);
}

void SND_fn_vQuitCriticalSectionThreadSnd() { quitMutex(g_hMutexSnd, t_ulSndHeld); }

void EnterCriticalSectionTool_() { enterMutex(g_hMutexTool, k_szToolNull, SND_fn_pGetToolInformer(), t_ulToolHeld); }

void QuitCriticalSectionTool() { quitMutex(g_hMutexTool, t_ulToolHeld); }

// Waits for the tool mutex or the caller's object, whichever comes first. Nothing is returned: the
// lock is held on return only if the mutex was obtained and the object was not signalled too.
void SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(HANDLE hObject) {
    HANDLE h = checkedHandle(g_hMutexTool, k_szToolNull);
    if (!h) return;
    // The mutex comes first because the wait reports the lowest signalled index: result 0 is the
    // mutex, 1 the object.
    HANDLE a_h[2] = {h, hObject};
    DWORD ulResult = WaitForMultipleObjects(2, a_h, FALSE, INFINITE);
    // With both signalled the wait takes the mutex; the caller, who sees its
    // object signalled, would leave without releasing it.
    if (ulResult == WAIT_OBJECT_0 && WaitForSingleObject(hObject, 0) == WAIT_OBJECT_0) {
        ReleaseMutex(h);
        return;
    }
    // The object alone ended the wait, so the mutex is not owned and the count must stay as it is.
    if (ulResult == WAIT_OBJECT_0 + 1) return;
    ++t_ulToolHeld;
    if (ulResult == WAIT_OBJECT_0) return;
    reportDeadLock(SND_fn_pGetToolInformer());
    if (ulResult == WAIT_ABANDONED_0) return;  // the tool mutex is ours
    WaitForSingleObject(h, INFINITE);
}

void SND_fn_vEnterCriticalSectionSndMultipleObjectSnd_(HANDLE) {}

DWORD SND_GetCurrentThreadId() { return GetCurrentThreadId(); }

// Answers for the calling thread only, because the count is thread-local; a hold by another thread
// gives false.
bool SND_fn_bHoldsSoundLock() { return t_ulSndHeld != 0; }
bool SND_fn_bHoldsToolLock() { return t_ulToolHeld != 0; }

void _Vesk_EnterCriticalSectionThreadSnd() { SND_fn_vEnterCriticalSectionThreadSnd_(); }
void _Vesk_QuitCriticalSectionThreadSnd() { SND_fn_vQuitCriticalSectionThreadSnd(); }

void SND_fn_vSleepSnd(DWORD ulMilliseconds) { Sleep(ulMilliseconds); }

}  // extern "C"

bool SND_Event::Create() {
    Close();
    // Manual reset, initially unsignalled: once set, it stays signalled and lets every waiter
    // through.
    m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return m_hEvent != nullptr;
}

void SND_Event::Set() {
    if (m_hEvent) SetEvent(m_hEvent);
}

// Returns 0 when signalled, -1 on timeout, and 1 when there is no event or the wait fails.
int32_t SND_Event::Wait(DWORD ulMilliseconds) {
    if (!m_hEvent) return 1;
    DWORD ulResult = WaitForSingleObject(m_hEvent, ulMilliseconds);
    if (ulResult == WAIT_OBJECT_0) return 0;
    if (ulResult == WAIT_TIMEOUT) return -1;
    return 1;
}

void SND_Event::Close() {
    if (m_hEvent) {
        CloseHandle(m_hEvent);
        m_hEvent = nullptr;
    }
}

SND_Thread::~SND_Thread() {
    // Closing the handle does not stop the thread; it runs on if it was not joined.
    if (m_hThread) CloseHandle(m_hThread);
}

bool SND_Thread::Start(uint32_t ulStackSize, LPTHREAD_START_ROUTINE pfnRoutine, void* pvParameter) {
    if (m_hThread) return false;
    // The thread is created suspended and runs nothing until Resume, so an unlimited Join before
    // that would not return.
    m_hThread = CreateThread(nullptr, ulStackSize, pfnRoutine, pvParameter, CREATE_SUSPENDED, nullptr);
    return m_hThread != nullptr;
}

void SND_Thread::Resume() {
    if (m_hThread) ResumeThread(m_hThread);
}

int32_t SND_Thread::Join(DWORD ulMilliseconds) {
    if (!m_hThread) return 0;
    // On timeout the handle is kept, so Join can be called again; otherwise it is closed and Start
    // may be used anew.
    if (WaitForSingleObject(m_hThread, ulMilliseconds) == WAIT_TIMEOUT) return -1;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return 0;
}
