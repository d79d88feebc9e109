// Moving and sizing headless windows.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace {

// The checks build on each other: each call leaves out part of the change, so what it must not
// touch still has the value of the call before.
TEST(WindowPosition, SetWindowPosMovesAndSizesTheOuterRectangle) {
    window_testing::Reset();
    HWND framed = window_testing::CreatePlainWindow("Pos Test", "Framed", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
    ASSERT_NE(framed, nullptr);
    RECT r{};
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 10, 20, 1280, 720, SWP_NOZORDER));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // The size is that of the whole window, frame included: 10 + 1280 = 1290 and 20 + 720 = 740.
    EXPECT_EQ(r.right, 1290);
    EXPECT_EQ(r.bottom, 740);
    GetClientRect(framed, &r);
    EXPECT_EQ(r.right, 1280 - window_testing::kFrameWidth) << "the client area is the size less the frame";
    EXPECT_EQ(r.bottom, 720 - window_testing::kFrameHeight);

    // With SWP_NOSIZE the 1 by 1 is ignored.
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 50, 60, 1, 1, SWP_NOSIZE | SWP_NOZORDER));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 1280);
    // A negative width becomes 0 and the call still succeeds, while SWP_NOMOVE keeps the left edge
    // at 50.
    ASSERT_TRUE(SetWindowPos(framed, nullptr, 0, 0, -5, 100, SWP_NOMOVE | SWP_SHOWWINDOW));
    GetWindowRect(framed, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_TRUE(IsWindowVisible(framed));
    EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(uintptr_t{0x1234}), nullptr, 0, 0, 1, 1, 0));
    window_testing::Reset();
}

}  // namespace
