#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/debug/DBG.h"
#include "tests/kit/Kit.h"

TEST(DBG, ChannelsReachTheSinkFormatted) {
    kit::DbgCapture capture;
    DBG_fn_vTrace("trace %d", 1);
    DBG_fn_vError("bad record %08X", 0x2000000u);
    EXPECT_EQ(capture.lines(DBG_k_Trace), std::vector<std::string>{"trace 1"});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "bad record 02000000"));
}

// A capture inside another (a test's own inside its fixture's) takes the
// channels while it lives and hands them back when it ends.
TEST(DBG, NestedCapturesHandTheChannelsBack) {
    kit::DbgCapture outer;
    {
        kit::DbgCapture inner;
        DBG_fn_vError("inner");
        EXPECT_TRUE(inner.contains(DBG_k_Error, "inner"));
    }
    DBG_fn_vError("outer");
    EXPECT_TRUE(outer.contains(DBG_k_Error, "outer"));
    EXPECT_FALSE(outer.contains(DBG_k_Error, "inner"));
}

TEST(DBGDeathTest, FatalStopsWithItsExitCode) {
    EXPECT_EXIT(DBG_fn_vFatal("out of %s\n", "memory"), testing::ExitedWithCode(DBG_k_FatalExitCode),
                "out of memory");
}

// A message whose format has no line end still ends its line on stderr, so
// that messages never run together; one cut at the buffer's size gives up
// its last character for it. The sink sees the message as formatted.
TEST(DBG, EveryErrorEndsItsLineOnStderr) {
    const std::string longText(3000, 'x');
    kit::DbgCapture capture;
    DBG_fn_vSetErrorsQuiet(false);
    testing::internal::CaptureStderr();
    DBG_fn_vError("no line end %d", 1);
    DBG_fn_vError("with its line end\n");
    DBG_fn_vError("%s", "");
    DBG_fn_vError("%s", longText.c_str());
    DBG_fn_vError("last");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "no line end 1\nwith its line end\n\n" + longText.substr(0, 2046) + "\nlast\n");
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no line end 1"));
    EXPECT_EQ(capture.lines(DBG_k_Error).front(), "no line end 1");
}
