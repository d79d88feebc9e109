// The base layer's start and stop: what it creates, in which state, and that
// the stop leaves nothing behind.
#include "engine/program/startup/BAS_Startup.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "engine/interface/input/INP.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/text/TXT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/math/MATH.h"
#include "platform/input/input_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"

namespace {

struct ProcessorOverride {
    explicit ProcessorOverride(DWORD count) { kernel_testing::SetProcessorCount(count); }
    ~ProcessorOverride() { kernel_testing::SetProcessorCount(0); }
};

struct ThreadCountKeeper {
    uint32_t previous = THR_g_ulThreadCount;
    ~ThreadCountKeeper() { THR_g_ulThreadCount = previous; }
};

}  // namespace

TEST(BaseStartup, ThreadCountFollowsTheProcessors) {
    ThreadCountKeeper keep;
    const std::pair<DWORD, uint32_t> cases[] = {{1, 1}, {3, 2}, {6, 4}, {12, 8}};
    for (const auto& [processors, threads] : cases) {
        ProcessorOverride cpus(processors);
        BAS_fn_vInitBase();
        EXPECT_EQ(THR_g_ulThreadCount, threads) << processors << " processors";
        EXPECT_EQ(THR_g_lThreadSlotCount, 16);
        ASSERT_NE(THR_g_aulThreadIds, nullptr);
        EXPECT_EQ(THR_g_aulThreadIds[0], GetCurrentThreadId());
        for (int32_t i = 1; i < THR_g_lThreadSlotCount; ++i) EXPECT_EQ(THR_g_aulThreadIds[i], 0u) << i;
        BAS_fn_vCloseBase();
    }
}

TEST(BaseStartup, StartCreatesEveryRecordAndStopClearsEveryGlobal) {
    ThreadCountKeeper keep;
    BAS_fn_vInitBase();
    EXPECT_NE(TIM_g_pstTimer, nullptr);
    EXPECT_NE(TIM_g_pstCalibration, nullptr);
    ASSERT_NE(INP_g_poInputManager, nullptr);
    EXPECT_NE(HID_g_poInputManager, nullptr);
    EXPECT_NE(LOA_g_pstLoader, nullptr);
    ASSERT_NE(CRV_g_pstCurveTable, nullptr);
    EXPECT_EQ(CRV_g_pstCurveTable->uwCount, 0);
    for (CRV_st_KeyCurve* slot : CRV_g_pstCurveTable->apstSlots) EXPECT_EQ(slot, nullptr);
    EXPECT_NE(BAS_g_pstFrameMessages, nullptr);
    EXPECT_NE(GEO_g_pstDiscTree, nullptr);
    EXPECT_EQ(BAS_g_ulCRCWord, 0u);
    // The CRC table is ready: the check value of "123456789".
    EXPECT_EQ(BAS_fn_ulCRC32(9, "123456789"), 0xCBF43926u);
    // The curve record's loader is registered before any other module's.
    EXPECT_NE(LOA_fn_pfnFindLoader(LOA_g_pstLoader, CRV_k_RecordType), nullptr);
    EXPECT_TRUE(_mm_getcsr() & 0x8000) << "flush to zero on the main thread";
    // Scratch frames work.
    void* frame = MEM_fn_pvStackPush(1024);
    ASSERT_NE(frame, nullptr);
    MEM_fn_ulStackPop(frame);

    // The text system, started later, is also stopped by the base.
    TXT_fn_vInit();
    EXPECT_NE(TXT_g_pstTextSystem, nullptr);

    BAS_fn_vCloseBase();
    EXPECT_EQ(THR_g_aulThreadIds, nullptr);
    EXPECT_EQ(TIM_g_pstTimer, nullptr);
    EXPECT_EQ(TIM_g_pstCalibration, nullptr);
    EXPECT_EQ(INP_g_poInputManager, nullptr);
    EXPECT_EQ(HID_g_poInputManager, nullptr);
    EXPECT_EQ(LOA_g_pstLoader, nullptr);
    EXPECT_EQ(BIG_g_pstReader, nullptr);
    EXPECT_EQ(CRV_g_pstCurveTable, nullptr);
    EXPECT_EQ(TXT_g_pstTextSystem, nullptr);
    EXPECT_EQ(BAS_g_pstFrameMessages, nullptr);
    EXPECT_EQ(GEO_g_pstDiscTree, nullptr);
    _mm_setcsr(_mm_getcsr() & ~0x8000u);
}

TEST(BaseStartup, RandomTableLiesInTheUnitInterval) {
    BAS_fn_vInitBase();
    float low = 1.0f, high = 0.0f;
    for (float value : MATH_g_afRandom) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    // 2,048 draws spread over the interval, not one repeated value.
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
    BAS_fn_vCloseBase();
    _mm_setcsr(_mm_getcsr() & ~0x8000u);
}

TEST(BaseStartup, FrameInputStepClearsTheEventListsAndClampsTheTimeStep) {
    // No keyboard or mouse (nothing written to Kolm.ini); one pad, whose
    // device time shows the time step the input update was given.
    input_testing::ClearDevices();
    input_testing::PlugPad(0);
    BAS_fn_vInitBase();
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    ASSERT_NE(manager, nullptr);
    manager->PostEvent(INP_k_EventToList3 | 7);
    ASSERT_EQ(manager->GetInputCount(4), 1u);
    TIM_g_pstTimer->m_fRawFrameDelta = 1.5f;  // a long stall
    INP_fn_vInputFrameStep();
    // The pad arrived during the step: its word is the only one left.
    EXPECT_EQ(manager->GetInputCount(4), 0u);
    EXPECT_EQ(manager->GetInputCount(1), 1u);
    INP_cl_Device* pad = manager->GetPortDevice(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_FLOAT_EQ(pad->m_fDeviceTime, 0.2f);
    EXPECT_NE(manager->m_fIdleStart, -1.0f) << "idle detection ran";
    TIM_g_pstTimer->m_fRawFrameDelta = 0.016f;
    INP_fn_vInputFrameStep();
    EXPECT_FLOAT_EQ(pad->m_fDeviceTime, 0.216f);
    BAS_fn_vCloseBase();
    // Without a manager the step does nothing.
    INP_fn_vInputFrameStep();
    input_testing::Reset();
    _mm_setcsr(_mm_getcsr() & ~0x8000u);
}
