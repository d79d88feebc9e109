// The in-memory registry and moving and sizing headless windows.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry_testing.h"
#include "platform/window.h"
#include "platform/window_testing.h"

namespace {

// Calls the Win32 registry and window functions and checks their return codes, outputs and
// rectangles. Both tests reset the state behind these calls first and last, so nothing carries
// over. The registry test plants a value, then follows one key from open through query to close;
// size is both input and output, so it is set to the buffer's capacity again before reading. The
// window test moves and sizes one window in turn, each call starting from what the last one left.
TEST(Registry, ValuesAreFoundCaseInsensitivelyAndSizesChecked) {
    registry_testing::Reset();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    registry_testing::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", "Version", "4.09.00.0904");
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\directx\\", 0, KEY_READ, &key), 0);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "VERSION", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 13u);  // with the terminator
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(small[0], 'x') << "nothing copied into a buffer too small";
    char text[64] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), 0);
    EXPECT_STREQ(text, "4.09.00.0904");
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(registry_testing::OpenKeyCount(), 1u);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_NE(RegCloseKey(key), 0) << "a key closes once";
    EXPECT_NE(RegQueryValueExA(key, "Version", nullptr, &type, nullptr, &size), 0);
    registry_testing::Reset();
}

// Position and size describe the outer rectangle, so right is 10 + 1280 = 1290. The client
// rectangle starts at 0, which makes its right and bottom the width and height.
TEST(WindowPosition, SetWindowPosMovesAndSizesTheOuterRectangle) {
    window_testing::Reset();
    HWND framed = window_testing::CreatePlainWindow("Pos Test", "Framed", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
    ASSERT_NE(framed, nullptr);
    RECT r{};
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 10, 20, 1280, 720, SWP_NOZORDER));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 1290);
    EXPECT_EQ(r.bottom, 740);
    GetClientRect(framed, &r);
    EXPECT_EQ(r.right, 1280 - window_testing::kFrameWidth) << "the client area is the size less the frame";
    EXPECT_EQ(r.bottom, 720 - window_testing::kFrameHeight);

    // SWP_NOSIZE makes the call ignore the 1 by 1 size, so only the position changes.
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 50, 60, 1, 1, SWP_NOSIZE | SWP_NOZORDER));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 1280);
    // SWP_NOMOVE ignores the position 0, 0. The negative width becomes 0 and does not fail the
    // call, while the height of 100 is still applied.
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 0, 0, -5, 100, SWP_NOMOVE | SWP_SHOWWINDOW));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_TRUE(IsWindowVisible(framed));
    // A handle that names no window makes the call return false.
    EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(uintptr_t{0x1234}), nullptr, 0, 0, 1, 1, 0));
    window_testing::Reset();
}

}  // namespace
