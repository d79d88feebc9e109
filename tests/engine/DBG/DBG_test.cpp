#include <gtest/gtest.h>

#include "engine/DBG/DBG.h"
#include "tests/kit/Kit.h"

TEST(DBG, ChannelsReachTheSinkFormatted) {
    kit::DbgCapture capture;
    DBG_fn_vTrace("trace %d", 1);
    DBG_fn_vError("bad record %08X", 0x2000000u);
    EXPECT_EQ(capture.lines(DBG_k_Trace), std::vector<std::string>{"trace 1"});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "bad record 02000000"));
}

TEST(DBGDeathTest, FatalStopsWithItsExitCode) {
    EXPECT_EXIT(DBG_fn_vFatal("out of %s\n", "memory"), testing::ExitedWithCode(DBG_k_FatalExitCode),
                "out of memory");
}

// Each error printed is a line of its own, whether or not its text ends
// with a line feed, so that two messages never run together.
TEST(DBG, EveryErrorIsALineOfItsOwn) {
    testing::internal::CaptureStderr();
    DBG_fn_vError("first without a line feed");
    DBG_fn_vError("second with one\n");
    DBG_fn_vError("%s", "");
    DBG_fn_vError("third");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first without a line feed\nsecond with one\n\nthird\n");
}
