// The engine program. Until the application shell lands, it starts the base
// services that exist, runs a few timed frames over them and stops them in
// reverse order, saying what it did.
#include <cstdio>
#include <cstdlib>

#include "engine/MEMory/MEM.h"
#include "engine/base/BAS_FrameMessages.h"
#include "engine/base/TIM_Timer.h"
#include "platform/kernel.h"

namespace {

int framesToRun() {
    const char* text = std::getenv("KOLM_FRAMES");
    int frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 3;
}

}  // namespace

int main() {
    std::puts("Kolm engine: starting the base services (engine heap, scratch area, timer, frame messages).");
    BAS_fn_vInitScratchArea();
    TIM_fn_vInitModule();
    BAS_fn_vCreateFrameMessages();

    const int frames = framesToRun();
    for (int i = 0; i < frames; ++i) {
        Sleep(16);
        TIM_fn_vUpdateFrameTime();
        TIM_fn_vUpdateTimers();
        TIM_fn_vMeasureRate();
        BAS_fn_vResetFrameMessages();
        void* scratch = MEM_fn_pvStackPush(4096);
        MEM_fn_ulStackPop(scratch);
        std::printf("frame %d: %.1f ms\n", i + 1, TIM_g_pstTimer->m_fRawFrameDelta * 1000.0f);
    }

    BAS_fn_vReleaseFrameMessages();
    TIM_fn_vCloseModule();
    BAS_fn_vFreeScratchArea();
    std::puts("Kolm engine: base services stopped. The application shell, worlds and the rest are not built yet.");
    return 0;
}
