// Per-draw cost of the driver's render-state wrappers (set, push, pop) next
// to the same values written straight to the device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "platform/window/window.h"

namespace {

// Times render-state changes made through the driver's wrappers against changes made directly on
// the device the driver holds. The driver and its window come up on the first call here and stay
// in a static local, so the benchmarks share one device. Each benchmark makes that call before its
// timed loop, which keeps start-up out of the figures. If the driver does not start, the process
// exits with code 1. After the run, main pairs the results by benchmark name and then destroys the
// driver.
GDRV_cl_Driver* Driver() {
    static GDRV_cl_Driver* driver = [] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "GDRV Bench";
        RegisterClassExA(&c);
        HWND window = CreateWindowExA(0, "GDRV Bench", "Driver", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        GDRV_fn_vSetSettingsPath("/nonexistent/kolm_bench_GDRV.ini");  // defaults
        if (!GDRV_fn_bCreateDriver(window, 1, 800, 600)) {
            std::fprintf(stderr, "bench_GDRV: the driver did not start\n");
            std::exit(1);
        }
        return GDRV_g_pstDriver;
    }();
    return driver;
}

// What a material does around one draw: save two states and a group, set
// its own values, restore.
void BM_StateScope_Wrappers(benchmark::State& st) {
    GDRV_cl_Driver* driver = Driver();
    for (auto _ : st) {
        GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
        GDRV_fn_vPushRenderState(driver, D3DRS_ALPHABLENDENABLE);
        // One push names the whole blend group, where the device version has to read the source
        // and destination factors separately.
        GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateBlendMode);
        GDRV_fn_vSetZEnable(driver, 0);
        GDRV_fn_vSetAlphaBlendEnable(driver, 1);
        GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        // The pops mirror the pushes in reverse, so the three scopes nest.
        GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateBlendMode);
        GDRV_fn_vPopRenderState(driver, D3DRS_ALPHABLENDENABLE);
        GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
    }
}

void BM_StateScope_Device(benchmark::State& st) {
    IDirect3DDevice9* device = Driver()->m_pstDevice;
    for (auto _ : st) {
        // The device has no push or pop, so these locals hold the old values. They must be read
        // before the sets below, or the restore would write back the new values.
        DWORD z = 0, blend = 0, src = 0, dst = 0;
        device->GetRenderState(D3DRS_ZENABLE, &z);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        device->GetRenderState(D3DRS_SRCBLEND, &src);
        device->GetRenderState(D3DRS_DESTBLEND, &dst);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // With separate alpha blending off, the two blend factors apply to alpha as well as
        // colour. This state is written as 0 here and again in the restore, without being read
        // first.
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_SRCBLEND, src);
        device->SetRenderState(D3DRS_DESTBLEND, dst);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        device->SetRenderState(D3DRS_ZENABLE, z);
    }
}

// One setter alone against the device call it makes.
void BM_Set_Wrapper(benchmark::State& st) {
    GDRV_cl_Driver* driver = Driver();
    uint32_t v = 0;
    // The value alternates between 2 and 1 (v = 1 gives 2, v = 2 gives 1), so each call changes
    // the state and never repeats the value just set.
    for (auto _ : st) GDRV_fn_vSetCullMode(driver, 1 + (++v & 1));
}

void BM_Set_Device(benchmark::State& st) {
    IDirect3DDevice9* device = Driver()->m_pstDevice;
    uint32_t v = 0;
    // Same alternating sequence as the wrapper's benchmark, so the two differ only in the call
    // path.
    for (auto _ : st) device->SetRenderState(D3DRS_CULLMODE, 1 + (++v & 1));
}

BENCHMARK(BM_StateScope_Wrappers);
BENCHMARK(BM_StateScope_Device);
BENCHMARK(BM_Set_Wrapper);
BENCHMARK(BM_Set_Device);

}  // namespace

int main(int argc, char** argv) {
    // The result is kept so that the driver can be destroyed after the benchmarks, which use its
    // device, have finished.
    const int result = RunBenchmarksWithRatios(argc, argv, {
        {"render-state scope (push, set, pop)", "BM_StateScope_Wrappers", "BM_StateScope_Device"},
        {"one render-state setter", "BM_Set_Wrapper", "BM_Set_Device"},
    });
    GDRV_fn_vDestroyDriver();
    return result;
}
