/*
 * Opens the main window at the size and mode the user's settings give, and drives the program
 * through it one loop turn at a time. Each turn runs a frame and then dispatches the queued
 * messages; the window procedure answers them by setting the quit flag or by pausing and resuming.
 * Those effects travel through the application record and ENG_g_bQuitRequested, which the next
 * turn reads. ENG_g_pstApplication must point to the record for activation changes to have an
 * effect.
 */
#include "engine/program/exe/detail/ENG_Window.h"

#include "engine/program/exe/detail/ENG_Options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/rendering/video/VID_Manager.h"
#include "engine/interface/input/INP.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "platform/kernel/kernel_api.h"

namespace {

constexpr const char* kVideoSection = "VideoSettings";
constexpr int32_t kMinWidth = 640;
constexpr int32_t kMinHeight = 360;

// The key's number, and (text) the value as the file writes it.
int32_t ReadUserInt(const char* key, const char* defaultValue, std::string* text = nullptr) {
    char value[256];
    // Without a user ini every read gives its default.
    if (ENG_g_szUserIniPath[0] == '\0') std::snprintf(value, sizeof(value), "%s", defaultValue);
    else GetPrivateProfileStringA(kVideoSection, key, defaultValue, value, sizeof(value), ENG_g_szUserIniPath);
    if (text) *text = value;
    // Text that does not start with a number gives 0, so "Width=abc" counts as too small and
    // "Windowed=yes" means full screen.
    return std::atoi(value);
}

// A size below the least the window takes is said, naming what is used
// instead. The settings are read once in a run, as the window opens, so each
// key is said at most once.
void SaySmallSize(const char* key, const std::string& text, int32_t least) {
    DBG_fn_vError("settings: \"%s\" [%s] %s=%s is below %d: the window opens at %d x %d\n",
                  PATH_NativePath(ENG_g_szUserIniPath).c_str(), kVideoSection, key, text.c_str(), least, kMinWidth,
                  kMinHeight);
}

}  // namespace

void ENG_fn_vReadWindowSettings(int32_t* plWidth, int32_t* plHeight, uint8_t* pucWindowed) {
    std::string widthText, heightText;
    int32_t width = ReadUserInt("Width", "1280", &widthText);
    int32_t height = ReadUserInt("Height", "720", &heightText);
    // The size is replaced as a pair, even when one side is fine: 1920 x 300 opens at 640 x 360,
    // and only Height is reported.
    if (width < kMinWidth || height < kMinHeight) {
        if (width < kMinWidth) SaySmallSize("Width", widthText, kMinWidth);
        if (height < kMinHeight) SaySmallSize("Height", heightText, kMinHeight);
        width = kMinWidth;
        height = kMinHeight;
    }
    *plWidth = width;
    *plHeight = height;
    *pucWindowed = ReadUserInt("Windowed", "0") != 0 ? 1 : 0;
}

HWND ENG_fn_hOpenMainWindow(ENG_st_Application* app, int32_t* plWidth, int32_t* plHeight) {
    int32_t width, height;
    // The mode goes into the record before the window exists, because CreateWindowExA already
    // sends messages to the window procedure, which reads m_ucWindowed.
    ENG_fn_vReadWindowSettings(&width, &height, &app->m_ucWindowed);

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ENG_fn_lWindowProc;
    windowClass.hInstance = app->m_hInstance;
    windowClass.hIcon = LoadIconA(app->m_hInstance, MAKEINTRESOURCEA(ENG_k_IconResource));
    windowClass.lpszClassName = ENG_k_WindowClassName;
    RegisterClassExA(&windowClass);  // already registered by an earlier window: kept

    app->m_hWindow = CreateWindowExA(0, ENG_k_WindowClassName, ENG_k_WindowTitle, ENG_k_WindowStyle, 0, 0, width,
                                     height, nullptr, nullptr, app->m_hInstance, nullptr);
    // The size asked for includes the caption and borders, so a 1280 x 720 window has a smaller
    // client area. Full screen, or a failed GetClientRect, leaves the size from the settings.
    if (app->m_hWindow && app->m_ucWindowed) {
        RECT client;
        if (GetClientRect(app->m_hWindow, &client)) {
            width = client.right - client.left;
            height = client.bottom - client.top;
        }
    }
    if (plWidth) *plWidth = width;
    if (plHeight) *plHeight = height;
    return app->m_hWindow;
}

HWND ENG_fn_hGetApplicationWindow() { return ENG_g_pstApplication ? ENG_g_pstApplication->m_hWindow : nullptr; }

LRESULT ENG_fn_lWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CLOSE:
            // Only the flag is set here; the default handling below then destroys the window, and
            // the main loop stops at its next turn.
            ENG_g_bQuitRequested = 1;
            break;
        case WM_ACTIVATEAPP:
            // A windowed application keeps running in the background.
            if (ENG_g_pstApplication && !ENG_g_pstApplication->m_ucWindowed) {
                INP_fn_vActivate(wParam != 0);
                if (wParam) {
                    ENG_fn_vResumeApplication();
                    SetCapture(hWnd);
                } else {
                    ENG_fn_vPauseApplication();
                    ReleaseCapture();
                }
            }
            break;
        case WM_SYSKEYUP:
            // Alt releases never reach the default handling (no system menu).
            return 0;
        case WM_DEVICECHANGE:
            // A pad was plugged in or out: both pad managers look again.
            if (wParam == DBT_DEVNODES_CHANGED && INP_g_poInputManager) INP_fn_vRequestRescan();
            break;
        default:
            break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void ENG_fn_vPauseApplication() {
    ENG_st_Application* app = ENG_g_pstApplication;
    // Repeated deactivations stop here, so the timer, sound and video get one pause for each
    // resume.
    if (!app || app->m_ucPaused == 1) return;
    if (TIM_g_pstTimer) TIM_fn_vPause();
    if (SND_fn_bSoundModuleRecordExists()) SND_fn_vPauseAll(0.0f, 0);
    if (VID_g_pManager) VID_fn_vPauseAll(0);
    app->m_ucPaused = 1;
}

void ENG_fn_vResumeApplication() {
    ENG_st_Application* app = ENG_g_pstApplication;
    if (!app || !app->m_ucPaused) return;
    if (TIM_g_pstTimer) TIM_fn_vResume();
    if (SND_fn_bSoundModuleRecordExists()) SND_fn_vResumeAll(0.0f, 0);
    if (VID_g_pManager) VID_fn_vResumeAll(0);
    app->m_ucPaused = 0;
}

void ENG_fn_vPumpMessages() {
    MSG msg;
    // GetMessageA blocks on an empty queue, so it is called only after a peek has found a message.
    // The peek leaves the message in place for GetMessageA to remove.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
    do {
        if (GetMessageA(&msg, nullptr, 0, 0) == -1) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    } while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

int32_t ENG_fn_lRequestQuit() {
    // Posted, not sent: the flag is set only when a later pump dispatches the message, so the
    // caller's current frame still finishes.
    return ENG_g_pstApplication ? PostMessageA(ENG_g_pstApplication->m_hWindow, WM_CLOSE, 0, 0) : 0;
}

// The quit test comes first, so a close dispatched by this turn's pump still returns true, and the
// next turn returns false without a frame. Messages are pumped even while paused, since the
// activation that resumes the application arrives that way.
bool ENG_fn_bMainLoopTurn(ENG_st_Application* app, ENG_tdpfnFrame pfnFrame) {
    // A stop signal ends the run as closing the window does.
    if (ENG_g_bQuitRequested || ENG_fn_lStopSignal()) return false;
    if (!app->m_ucNoBigFile && !app->m_ucPaused && pfnFrame) pfnFrame(app);
    ENG_fn_vPumpMessages();
    // Without frames to run, a paused loop would spin; the sleep holds it to about 20 turns a
    // second.
    if (app->m_ucPaused) Sleep(50);
    return true;
}
