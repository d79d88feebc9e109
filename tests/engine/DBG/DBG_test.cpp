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
