#pragma once
// The window layer: Win32-shaped windows, window classes, the message queue
// and message boxes, headless.
//
// A window is a record (class, title, style, rectangle, window procedure);
// nothing is drawn. Messages go through one queue for the process (the
// engine's windows all live on its main thread): PostMessageA appends,
// PeekMessageA / GetMessageA take them in order, DispatchMessageA calls the
// window procedure of the message's window. A test posts key, device,
// activation and close messages to a window the same way (window_testing.h).
//
// Frames: the main loop pumps messages once per turn, and a pump always ends
// on a PeekMessageA that finds the queue empty. That empty look is one frame.
// When KOLM_FRAMES=N is set (read when a top-level window is created), the
// N-th empty look posts WM_CLOSE to the window and answers it at once, so the
// pump that ends the N-th turn delivers the close: a run of the main loop
// ends on its own after N turns.
//
// Message boxes print their caption and text on stderr, are recorded for
// tests, and answer their default button (the first one unless an
// MB_DEFBUTTONn flag names another) unless a test scripted another answer.
#include "platform/kernel/kernel_api.h"

struct HWND__;
typedef HWND__* HWND;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HMENU__;
typedef HMENU__* HMENU;

typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- Messages ------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;

// ---- Window styles and commands ----------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// ---- Records --------------------------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// ---- Modules and resources -------------------------------------------------------------
// Any resource id of the program answers one shared icon handle.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
// The resource-id form of an icon or cursor name.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }

// ---- Classes and windows -----------------------------------------------------------------
// Class names are compared without regard to case, as Win32 does. Answers the
// class atom, 0 when the record is incomplete or the class exists.
ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx);
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
// Sends WM_CREATE to the procedure; a window created with WS_VISIBLE is shown.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY, drops the window's queued messages, forgets the window.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// Window values by index; only GWL_HINSTANCE (the module instance given at
// creation) is kept. The answer is pointer-sized, so an instance survives the
// 64-bit build. 0, with ERROR_INVALID_WINDOW_HANDLE or ERROR_INVALID_INDEX,
// for an unknown window or another index.
constexpr int GWL_HINSTANCE = -6;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
intptr_t GetWindowLongA(HWND hWnd, int nIndex);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
// The client area of a window with a caption and a frame is the window less
// a fixed border (window_testing.h gives its size); without them, the window.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
// Moves and sizes a window (its outer rectangle; GetClientRect then gives the
// new client size). The insert-after window is accepted and ignored: there
// is no z-order to keep. Sizes below 0 count as 0.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND GetForegroundWindow();
// The active window of the calling thread's windows; null when none is
// active or the active one belongs to another thread. A top-level window is
// activated when it is created visible or shown (SW_SHOW, SW_SHOWNORMAL,
// SW_RESTORE, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED) and when it receives
// WM_ACTIVATE (not WA_INACTIVE) or WM_ACTIVATEAPP (TRUE), sent or dispatched;
// a child's activation goes to its top-level window. Hiding, minimising or
// destroying the active window, WM_ACTIVATE with WA_INACTIVE to it, or
// WM_ACTIVATEAPP (FALSE) leave no window active.
HWND GetActiveWindow();
// Capture is kept and read back (GetCapture); the previous holder is answered.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- Messages and the queue ----------------------------------------------------------------
// The default handling: WM_CLOSE destroys the window; everything else
// answers 0.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// hWnd NULL posts a message with no window (seen by PeekMessageA with a NULL
// filter only). FALSE for a window that does not exist.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// The first queued message for hWnd (NULL: any) within the message range (0, 0:
// all), removed with PM_REMOVE. Never blocks. See the top of the file for
// frames.
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Not Win32: the frames counted so far as KOLM_FRAMES counts them (the most
// empty looks any window has seen; 0 before the first window). Scripted
// input plays by it.
DWORD GetCountedFrames();
// Takes the first matching message; answers 0 for WM_QUIT. A headless
// program has no input to wait for: with no matching message it answers -1
// at once.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Key messages carry no text here: nothing is added to the queue.
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the procedure of the message's window and answers its result (0 for
// a message without a live window).
LRESULT DispatchMessageA(const MSG* lpMsg);

// ---- Message boxes ---------------------------------------------------------------------------
constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_RETRYCANCEL = 0x00000005u;
constexpr UINT MB_TYPEMASK = 0x0000000Fu;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr UINT MB_ICONHAND = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;
constexpr UINT MB_DEFBUTTON1 = 0x00000000u;
constexpr UINT MB_DEFBUTTON2 = 0x00000100u;
constexpr UINT MB_DEFBUTTON3 = 0x00000200u;
constexpr UINT MB_DEFMASK = 0x00000F00u;
constexpr UINT MB_TOPMOST = 0x00040000u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Texts are 8-bit Windows-1252; they are printed as UTF-8.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
