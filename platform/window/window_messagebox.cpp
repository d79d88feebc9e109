// Message boxes: printed, recorded, answered.
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/detail/window_internal.h"
#include "platform/window/window_testing.h"

namespace {

struct Boxes {
    std::mutex lock;
    std::vector<window_testing::MessageBoxRecord> shown;
    std::deque<int> scripted;
    bool printing = true;
};

// The record is created on first use and never deleted, so a box shown while static objects are
// being destroyed at exit still finds a live lock and lists.
Boxes& B() {
    static Boxes* boxes = new Boxes;
    return *boxes;
}

// Windows-1252 to UTF-8 for the terminal: 0x80 to 0x9F hold the code page's
// own letters and signs, the rest is Latin-1.
std::string ToUtf8(const std::string& text) {
    // Entry i stands for byte 0x80 + i. The five bytes that the code page leaves undefined (0x81,
    // 0x8D, 0x8F, 0x90, 0x9D) become 0xFFFD, the replacement character.
    static const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and pass
    // for ASCII in the test below.
    for (unsigned char c : text) {
        char32_t cp = c < 0x80 ? c : (c < 0xA0 ? kHigh[c - 0x80] : c);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes: byte 0x80 maps to 0x20AC and gives 0xE2 0x82 0xAC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The button that answers when nobody chooses: the one MB_DEFBUTTONn names,
// or the first when the box has fewer buttons, as Win32 does.
int DefaultButton(UINT type) {
    static const int kOk[] = {IDOK};
    static const int kOkCancel[] = {IDOK, IDCANCEL};
    static const int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
    static const int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static const int kYesNo[] = {IDYES, IDNO};
    static const int kRetryCancel[] = {IDRETRY, IDCANCEL};
    const int* buttons = kOk;
    size_t count = 1;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = kOkCancel, count = 2; break;
        case MB_ABORTRETRYIGNORE: buttons = kAbortRetryIgnore, count = 3; break;
        case MB_YESNOCANCEL: buttons = kYesNoCancel, count = 3; break;
        case MB_YESNO: buttons = kYesNo, count = 2; break;
        case MB_RETRYCANCEL: buttons = kRetryCancel, count = 2; break;
        default: break;
    }
    // MB_YESNOCANCEL with MB_DEFBUTTON2 gives index 1, so IDNO; MB_OKCANCEL with MB_DEFBUTTON3
    // gives index 2, past its two buttons, so IDOK.
    size_t index = (type & MB_DEFMASK) >> 8;
    return buttons[index < count ? index : 0];
}

}  // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    window_testing::MessageBoxRecord record{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType, 0};
    bool printing;
    {
        // The answer, the record and the printing switch are settled under one lock, so answers
        // and records keep the same order across threads. Printing waits until the lock is
        // released, which keeps slow output from holding up other boxes.
        std::lock_guard<std::mutex> lock(B().lock);
        if (!B().scripted.empty()) {
            record.answer = B().scripted.front();
            B().scripted.pop_front();
        } else {
            record.answer = DefaultButton(uType);
        }
        B().shown.push_back(record);
        printing = B().printing;
    }
    if (printing) {
        std::fprintf(stderr, "Kolm: [%s] %s\n", ToUtf8(record.caption).c_str(), ToUtf8(record.text).c_str());
        std::fflush(stderr);
    }
    return record.answer;
}

namespace window_testing {

std::vector<MessageBoxRecord> MessageBoxes() {
    std::lock_guard<std::mutex> lock(B().lock);
    return B().shown;
}

// The printing switch keeps its value here, and therefore through Reset as well.
void ClearMessageBoxes() {
    std::lock_guard<std::mutex> lock(B().lock);
    B().shown.clear();
    B().scripted.clear();
}

// The answer is not compared with the buttons of the box that will take it.
void ScriptMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(B().lock);
    B().scripted.push_back(answer);
}

void SetMessageBoxPrinting(bool on) {
    std::lock_guard<std::mutex> lock(B().lock);
    B().printing = on;
}

void Reset() {
    ResetWindows();
    ClearMessageBoxes();
}

}  // namespace window_testing
