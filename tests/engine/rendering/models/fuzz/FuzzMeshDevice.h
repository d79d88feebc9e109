#pragma once
// The driver the mesh fuzz targets load meshes on, made once per process: a
// headless window, the in-memory device and the meshes' vertex declarations.
#include <filesystem>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace fuzzmeshdevice {

// The settings file is named after the target (in the temporary folder).
inline void start(const char* szTarget) {
    static bool started = false;
    if (started) return;
    started = true;
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    static const std::string settings =
        (std::filesystem::temp_directory_path() / ("kolm-fuzz-" + std::string(szTarget) + "-settings.ini")).string();
    GDRV_fn_vSetSettingsPath(settings.c_str());
    HWND window = window_testing::CreatePlainWindow("Fuzz", szTarget, WS_POPUP | WS_VISIBLE, 0, 0, 320, 240);
    SetFocus(window);
    GDRV_fn_bCreateDriver(window, 1, 320, 240);
    GDRV_fn_vCreateVertexDeclarations();
}

}  // namespace fuzzmeshdevice
