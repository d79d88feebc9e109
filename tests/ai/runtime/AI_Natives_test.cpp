// The conventions every native follows, on the library's first natives.
#include <cstring>

#include "ai/natives/AI_Natives.h"
#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"

using interpreterkit::AiEngineTest;

namespace {

class AiNativesTest : public AiEngineTest {
protected:
    void SetUp() override {
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AiEngineTest::SetUp();
    }
};

TEST_F(AiNativesTest, StringArgumentsAreReleasedOnlyWhenTemporary) {
    char* temp = AI_fn_szNewPoolString(5);
    std::strcpy(temp, "temp\n");
    AI_Word held = 0;
    AI_fn_vAssignTempString(&held, "held\n", false);
    const AI_Word a[AI_k_NativeMaxWords] = {AI_fn_ulPointerWord(temp)};
    const AI_Word b[AI_k_NativeMaxWords] = {held};
    // The print goes to the console, each text with a line end of its own.
    ::testing::internal::CaptureStdout();
    AI_Function_DBG_Print(a);
    AI_Function_DBG_Print(b);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "temp\n\nheld\n\n");
    EXPECT_EQ(AI_fn_ulReleaseTempStringIndex(temp), 0u);   // already back in the pool
    EXPECT_GE(AI_fn_lTempStringSlot(&held), 0);            // the variable keeps its text
    // While the AI module is loaded the native leaves pool texts alone.
    char* dll = AI_fn_szNewPoolString(3);
    std::strcpy(dll, "dll");
    AI_g_bDLLLoaded = 1;
    const AI_Word c[AI_k_NativeMaxWords] = {AI_fn_ulPointerWord(dll)};
    AI_Function_DBG_Print(c);
    AI_g_bDLLLoaded = 0;
    EXPECT_EQ(AI_fn_ulReleaseTempStringIndex(dll), 1u);
}

TEST_F(AiNativesTest, CalledFromNodesByIdWithTheirResultMasked) {
    AiNodeWriter w;
    w.NativeN(0x17, 1, 0x10, true);      // identity, word result
    w.Int(-9);
    w.NativeN(0x46B, 1, 0x30, true);     // the same function, byte result
    w.Int(0x1FF);
    w.NativeN(0x15, 0, 0x40, true);      // -1 kept to 16 bits
    w.NativeN(0x12, 0, 0x20, true);      // 0 as a boolean
    w.NativeN(0x0A, 0, 0x10, false);     // result not pushed
    const std::vector<AI_Word> out = Run(w);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(int32_t(out[0]), -9);
    EXPECT_EQ(out[1], 0xFFu);
    EXPECT_EQ(out[2], 0xFFFFu);
    EXPECT_EQ(out[3], 0u);
}

}  // namespace
