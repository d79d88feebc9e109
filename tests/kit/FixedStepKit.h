#pragma once
// The program's fixed steps for the length of a scope, for tests of code that
// reads the engine's clock: a frame record of its own on the engine's timer,
// and frames taken one at a time, each after a given stretch of the
// platform's clock (a fake clock's, when the test runs one). The program
// that includes it links engine_base.
#include <cstdint>

#include "engine/foundation/base/BAS_Threads.h"
#include "platform/kernel/kernel_testing.h"

namespace fixedstepkit {

class FixedSteps {
public:
    explicit FixedSteps(uint32_t ulMilliseconds) {
        TIM_fn_bSetFixedStep(ulMilliseconds);
        TIM_fn_vCalibrate(&m_stCalibration);
        TIM_fn_vInitTimer(&m_stTimer, &m_stCalibration);
        TIM_g_pstTimer = &m_stTimer;
    }
    ~FixedSteps() {
        TIM_g_pstTimer = m_pstSaved;
        TIM_fn_vClearFixedStep();
    }
    FixedSteps(const FixedSteps&) = delete;
    FixedSteps& operator=(const FixedSteps&) = delete;

    // One frame that really took dWallSeconds: the engine's clock moves by the step.
    static void Frame(double dWallSeconds) {
        kernel_testing::AdvanceClock(dWallSeconds);
        TIM_fn_vUpdateFrameTime();
    }

private:
    TIM_st_Calibration m_stCalibration{};
    TIM_st_Timer m_stTimer{};
    TIM_st_Timer* m_pstSaved = TIM_g_pstTimer;
};

}  // namespace fixedstepkit
