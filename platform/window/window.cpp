// Headless windows, classes and the message queue.
//
// Window handles are numbers handed out once (never reused), looked up in a
// table, so a destroyed or made-up handle is refused instead of followed.
// The lock is never held while a window procedure runs: procedures post,
// send, create and destroy windows themselves.
#include "platform/window/window.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/detail/window_internal.h"
#include "platform/window/window_testing.h"

namespace {

// Keeps windows as plain records in one process-wide state, so a program's window code and message
// pump run with no screen. Registering a class stores its procedure, and creating a window copies
// that procedure into the window's record and then sends WM_CREATE. Posted messages wait in a
// single queue, which PeekMessageA and GetMessageA read and DispatchMessageA hands on to the
// window's procedure through SendMessageA. A PeekMessageA that finds nothing counts as one frame,
// and a window with a frame limit is closed that way through the ordinary WM_CLOSE path. Helpers
// ending in Locked expect the caller to hold the state's lock already.
struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
};

// The class's procedure and name are copied in, so a window keeps working after its class is
// unregistered. framesSeen only counts up, while closeAfter counts down to 0 and then rests there.
struct Window {
    WNDPROC proc = nullptr;
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;
    bool visible = false;
    DWORD framesSeen = 0;
    DWORD closeAfter = 0;  // frames left before the window closes itself; 0 never
    std::thread::id thread;  // the creating thread, whose active window it can be
    HINSTANCE instance = nullptr;
};

struct State {
    std::mutex lock;
    std::map<uintptr_t, Window> windows;
    std::map<std::string, WindowClass> classes;  // key: lower-case name
    std::deque<MSG> queue;
    // Rises by 4 for each window and is not set back by ResetWindows. Handle 0 is therefore never
    // in the table, and the map's key order is also the order of creation.
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
};

State& S() {
    static State* state = new State;  // never destroyed: windows may outlive static destructors
    return *state;
}

uintptr_t Key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// Folds only A to Z, whatever the locale, so class names that differ just in ASCII case share one
// key. A null name is treated as empty.
std::string Lower(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The pointer is good only while the lock stays held, since another thread could destroy the
// window as soon as it is released.
Window* FindLocked(HWND h) {
    auto it = S().windows.find(Key(h));
    return it == S().windows.end() ? nullptr : &it->second;
}

// Copies the procedure out under the lock so that the caller can run it after the lock is gone.
// The mutex is not recursive: a procedure run under it would hang on its first call back into this
// layer.
WNDPROC ProcOf(HWND h) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(h);
    return w ? w->proc : nullptr;
}

// Unset, empty, non-numeric, zero and negative values all give 0, which means no limit. "120"
// gives 120, and "12x" gives 12 because strtol stops at the first non-digit.
DWORD FramesFromEnvironment() {
    const char* text = std::getenv("KOLM_FRAMES");
    if (!text || !*text) return 0;
    long frames = std::strtol(text, nullptr, 10);
    return frames > 0 ? static_cast<DWORD>(frames) : 0;
}

// Activation goes to the top-level window that holds a window.
HWND TopLevelLocked(HWND h) {
    for (Window* w = FindLocked(h); w && w->parent; w = FindLocked(h)) h = w->parent;
    return h;
}

void ActivateLocked(HWND h) {
    if (FindLocked(h)) S().active = TopLevelLocked(h);
}

// No other window takes over when the active one goes: the application then
// has no active window until one is shown or activated again.
void DeactivateLocked(HWND h) {
    // Compares top-level windows, so hiding a child also deactivates the active window that holds
    // it. When some other window is active, nothing changes.
    if (S().active && S().active == TopLevelLocked(h)) S().active = nullptr;
}

// What an activation message tells the layer, as the window receives it:
// WM_ACTIVATE activates or deactivates that window, WM_ACTIVATEAPP brings
// the application (at that window) to the front or sends it to the back.
void NoteActivationMessage(HWND h, UINT msg, WPARAM wParam) {
    if (msg != WM_ACTIVATE && msg != WM_ACTIVATEAPP) return;
    std::lock_guard<std::mutex> lock(S().lock);
    // WM_ACTIVATE keeps its state in the low word and a minimised flag in the high word, hence the
    // mask: 0x00010000 is still a deactivation. WM_ACTIVATEAPP uses the whole value as a yes or
    // no.
    const bool on = msg == WM_ACTIVATE ? (wParam & 0xFFFF) != WA_INACTIVE : wParam != 0;
    if (on)
        ActivateLocked(h);
    else if (msg == WM_ACTIVATE)
        DeactivateLocked(h);
    else
        S().active = nullptr;
}

// A null hWnd accepts messages for every window as well as those for none. The range 0 to 0 means
// no filter; any other range includes both ends.
bool Matches(const MSG& msg, HWND hWnd, UINT low, UINT high) {
    if (hWnd && msg.hwnd != hWnd) return false;
    if (low == 0 && high == 0) return true;
    return msg.message >= low && msg.message <= high;
}

// Counts one frame on every window of the calling thread that watches
// frames (a message queue is the thread's: another thread looking at its own
// queue, as the sound engine's mixer thread does once at its start, is no
// frame of the program's window); a window whose count runs out gets
// WM_CLOSE queued. Answers whether something was queued.
bool CountFrameLocked() {
    bool queued = false;
    const std::thread::id caller = std::this_thread::get_id();
    for (auto& [key, w] : S().windows) {
        if (w.thread != caller) continue;
        w.framesSeen++;
        if (w.closeAfter == 0) continue;
        // With closeAfter at 3, the third counted frame brings it to 0 and queues the close. Since
        // 0 also means no limit, later frames skip the window and the close is queued just once.
        if (--w.closeAfter == 0) {
            S().queue.push_back(MSG{reinterpret_cast<HWND>(key), WM_CLOSE, 0, 0, timeGetTime(), {0, 0}});
            queued = true;
        }
    }
    return queued;
}

// Takes the oldest message that matches, leaving earlier ones that don't match in their place. The
// copy is made before the erase, which invalidates the iterator, so the function has to return
// straight after. Without remove, the same message is found again at the next look.
bool TakeLocked(LPMSG lpMsg, HWND hWnd, UINT low, UINT high, bool remove) {
    auto& q = S().queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!Matches(*it, hWnd, low, high)) continue;
        if (lpMsg) *lpMsg = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

// The address of a static byte serves as a handle that is unique and not null. There is no icon
// behind it, so it must not be followed.
HICON__* SharedIcon() {
    static char icon;
    return reinterpret_cast<HICON__*>(&icon);
}

}  // namespace

// ---- Modules and resources -------------------------------------------------------------

HICON LoadIconA(HINSTANCE, LPCSTR) { return SharedIcon(); }

// ---- Classes and windows -----------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA) || !lpwcx->lpfnWndProc || !lpwcx->lpszClassName ||
        !*lpwcx->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(S().lock);
    // The lower-case key makes "Main" and "MAIN" the same class, so the second registration fails.
    // The name stored in the class keeps the caller's spelling.
    std::string key = Lower(lpwcx->lpszClassName);
    if (S().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = lpwcx->lpszClassName;
    c.proc = lpwcx->lpfnWndProc;
    c.instance = lpwcx->hInstance;
    c.atom = S().nextAtom++;
    S().classes[key] = c;
    return c.atom;
}

// Removes only the class entry. Windows already made from it hold their own copy of the procedure
// and still receive messages.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    std::lock_guard<std::mutex> lock(S().lock);
    std::string key = Lower(lpClassName);
    auto it = S().classes.find(key);
    if (it == S().classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    S().classes.erase(it);
    return TRUE;
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU, HINSTANCE hInstance, LPVOID) {
    // Declared outside the block so that it outlives the lock, which must be released before
    // WM_CREATE is sent.
    HWND handle;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().classes.find(Lower(lpClassName));
        if (it == S().classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (hWndParent && !FindLocked(hWndParent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        Window w;
        w.proc = it->second.proc;
        w.className = it->second.name;
        w.title = lpWindowName ? lpWindowName : "";
        w.style = dwStyle;
        w.exStyle = dwExStyle;
        // The defaults have to be filled in before the rectangle is built: CW_USEDEFAULT is the
        // lowest int, so as a width it would count as negative and end up as 0.
        if (X == CW_USEDEFAULT) X = 0;
        if (Y == CW_USEDEFAULT) Y = 0;
        if (nWidth == CW_USEDEFAULT) nWidth = 1280;
        if (nHeight == CW_USEDEFAULT) nHeight = 720;
        // Right and bottom are exclusive edges: X 100 with width 800 gives right 900. A negative
        // size becomes 0, so the rectangle is never inverted.
        w.rect = RECT{X, Y, X + (nWidth > 0 ? nWidth : 0), Y + (nHeight > 0 ? nHeight : 0)};
        w.parent = hWndParent;
        w.visible = (dwStyle & WS_VISIBLE) != 0;
        // Only windows without WS_CHILD take the limit from the environment; a child starts with
        // none. SetCloseAfterFrames can change either later.
        if (!(dwStyle & WS_CHILD)) w.closeAfter = FramesFromEnvironment();
        w.thread = std::this_thread::get_id();
        w.instance = hInstance;
        handle = reinterpret_cast<HWND>(S().nextHandle);
        S().nextHandle += 4;
        S().windows[Key(handle)] = w;
        // A top-level window that is shown at creation is activated.
        if (w.visible && !(dwStyle & WS_CHILD)) S().active = handle;
    }
    // The window is already in the table here, so its procedure can use the handle while it
    // handles WM_CREATE.
    SendMessageA(handle, WM_CREATE, 0, 0);
    return handle;
}

BOOL DestroyWindow(HWND hWnd) {
    WNDPROC proc = ProcOf(hWnd);
    if (!proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Runs before the erase, so the procedure can still query its window during WM_DESTROY. The
    // lock is taken only afterwards.
    proc(hWnd, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(S().lock);
    S().windows.erase(Key(hWnd));
    auto& q = S().queue;
    // Drops what is still queued for this window, including anything its procedure posted to it
    // during WM_DESTROY. A WM_QUIT posted there survives, because it carries a null window.
    for (auto it = q.begin(); it != q.end();) it = (it->hwnd == hWnd) ? q.erase(it) : it + 1;
    if (S().focus == hWnd) S().focus = nullptr;
    if (S().capture == hWnd) S().capture = nullptr;
    if (S().active == hWnd) S().active = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    return FindLocked(hWnd) ? TRUE : FALSE;
}

// Returns whether the window was visible before the call, not whether the call worked; an unknown
// handle also gives FALSE. Only SW_HIDE clears the visible flag, so a minimised window still
// counts as visible.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w) return FALSE;
    BOOL was = w->visible ? TRUE : FALSE;
    w->visible = nCmdShow != SW_HIDE;
    // The showing commands activate a top-level window; hiding or minimising
    // takes the activation away from it. The no-activate forms change nothing.
    switch (nCmdShow) {
        case SW_SHOWNORMAL:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMAXIMIZED:
        case SW_SHOW:
        case SW_RESTORE:
            if (!w->parent && !(w->style & WS_CHILD)) S().active = hWnd;
            break;
        case SW_HIDE:
        case SW_MINIMIZE: DeactivateLocked(hWnd); break;
        default: break;
    }
    return was;
}

BOOL UpdateWindow(HWND hWnd) { return IsWindow(hWnd); }

BOOL IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    return w && w->visible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = w->rect;
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The size is taken before the position changes, because right and bottom are rebuilt from it
    // below. With SWP_NOSIZE, a window from 10 to 110 moved to X 50 runs from 50 to 150.
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (!(uFlags & SWP_NOSIZE)) {
        width = cx > 0 ? cx : 0;
        height = cy > 0 ? cy : 0;
    }
    if (!(uFlags & SWP_NOMOVE)) {
        w->rect.left = X;
        w->rect.top = Y;
    }
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
    if (uFlags & SWP_SHOWWINDOW) w->visible = true;
    // Tested after SWP_SHOWWINDOW, so hiding wins when both flags are given.
    if (uFlags & SWP_HIDEWINDOW) {
        w->visible = false;
        DeactivateLocked(hWnd);
    }
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LONG width = w->rect.right - w->rect.left;
    LONG height = w->rect.bottom - w->rect.top;
    // A window with a caption or sizing border loses a fixed frame allowance from its outer size,
    // stopping at 0. Other windows have a client area as large as their rectangle.
    if (w->style & (WS_CAPTION | WS_THICKFRAME)) {
        width = width > window_testing::kFrameWidth ? width - window_testing::kFrameWidth : 0;
        height = height > window_testing::kFrameHeight ? height - window_testing::kFrameHeight : 0;
    }
    *lpRect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w) return FALSE;
    w->title = lpString ? lpString : "";
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    HWND previous = S().focus;
    // Null clears the focus, while an unknown handle leaves it as it was. The previous focus is
    // returned in both cases.
    if (!hWnd || FindLocked(hWnd)) S().focus = hWnd;
    return previous;
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().focus;
}

HWND GetForegroundWindow() {
    std::lock_guard<std::mutex> lock(S().lock);
    // Walks the table in handle order, so the answer is the oldest visible window without a
    // parent, independent of which one is active.
    for (auto& [key, w] : S().windows) {
        if (!w.parent && w.visible) return reinterpret_cast<HWND>(key);
    }
    return nullptr;
}

intptr_t GetWindowLongA(HWND hWnd, int nIndex) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (nIndex != GWL_HINSTANCE) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return reinterpret_cast<intptr_t>(w->instance);
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(S().lock);
    // The active window is shared state, but only the thread that created it gets it back; any
    // other thread sees null.
    Window* w = FindLocked(S().active);
    return w && w->thread == std::this_thread::get_id() ? S().active : nullptr;
}

HWND SetCapture(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    HWND previous = S().capture;
    // Null or an unknown handle leaves the capture where it is; ReleaseCapture is the call that
    // clears it.
    if (FindLocked(hWnd)) S().capture = hWnd;
    return previous;
}

BOOL ReleaseCapture() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().capture;
}

// ---- Messages and the queue ----------------------------------------------------------------

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    // Completes the frame limit's path: the queued WM_CLOSE is dispatched to here and the window
    // is destroyed, which sends WM_DESTROY in turn.
    if (Msg == WM_CLOSE) DestroyWindow(hWnd);
    return 0;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = ProcOf(hWnd);
    if (!proc) return 0;
    // Noted before the procedure runs, so GetActiveWindow already gives the new answer inside it.
    // A posted activation message takes effect only once it is dispatched, as DispatchMessageA
    // also comes through here.
    NoteActivationMessage(hWnd, Msg, wParam);
    return proc(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(S().lock);
    // A null window is accepted and queues a message that belongs to none; DispatchMessageA later
    // ignores it.
    if (hWnd && !FindLocked(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    S().queue.push_back(MSG{hWnd, Msg, wParam, lParam, timeGetTime(), {0, 0}});
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0, timeGetTime(), {0, 0}});
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    std::lock_guard<std::mutex> lock(S().lock);
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (TakeLocked(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove)) return TRUE;
    // An empty look ends a pump: one frame. A window whose frames ran out has
    // queued its close, which this look already answers.
    if (CountFrameLocked() && TakeLocked(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove)) return TRUE;
    return FALSE;
}

// The highest count among the windows that exist now; a destroyed window's frames no longer
// matter, and with no windows it is 0.
DWORD GetCountedFrames() {
    std::lock_guard<std::mutex> lock(S().lock);
    DWORD most = 0;
    for (const auto& entry : S().windows) most = std::max(most, entry.second.framesSeen);
    return most;
}

// Never waits: when nothing matches it returns -1 at once, and it counts no frame. -1 is non-zero,
// so a loop has to tell it apart from TRUE.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::lock_guard<std::mutex> lock(S().lock);
    if (!TakeLocked(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

// Only reports whether the message is a key press; no character message is queued.
BOOL TranslateMessage(const MSG* lpMsg) {
    return lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// ---- Test side -------------------------------------------------------------------------------

namespace window_testing {

HWND CreatePlainWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height) {
    // Registering a class again fails and changes nothing: the window is made
    // either way, and only a class that could not be registered gives null.
    WNDCLASSEXA c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = className;
    RegisterClassExA(&c);
    // If the class name was registered earlier with another procedure, the window gets that one
    // rather than DefWindowProcA.
    return CreateWindowExA(0, className, title, style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Counts from now on, regardless of frames already seen, and replaces any limit from the
// environment. 0 removes the limit.
void SetCloseAfterFrames(HWND hWnd, DWORD frames) {
    std::lock_guard<std::mutex> lock(S().lock);
    if (Window* w = FindLocked(hWnd)) w->closeAfter = frames;
}

DWORD FramesSeen(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    return w ? w->framesSeen : 0;
}

size_t WindowCount() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().windows.size();
}

size_t QueuedMessageCount() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().queue.size();
}

std::string WindowTitle(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    return w ? w->title : std::string();
}

DWORD WindowStyle(HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().lock);
    Window* w = FindLocked(hWnd);
    return w ? w->style : 0;
}

// Sends no WM_DESTROY; the records simply go. The handle and atom counters keep running, so a
// handle from before the reset is still refused afterwards.
void ResetWindows() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().windows.clear();
    S().classes.clear();
    S().queue.clear();
    S().focus = nullptr;
    S().capture = nullptr;
    S().active = nullptr;
}

}  // namespace window_testing
