#pragma once
// The driver the texture fuzz targets fill textures on, made once per
// process: a headless window and the in-memory device, with textures of at
// most 256 x 256 so that no input asks for a huge allocation.
#include <filesystem>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace fuzztexturedevice {

inline void start() {
    static bool started = false;
    if (started) return;
    started = true;
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    profile.caps.MaxTextureWidth = profile.caps.MaxTextureHeight = 256;
    d3d9_testing::SetAdapterProfile(profile);
    static const std::string settings =
        (std::filesystem::temp_directory_path() / "kolm-fuzz-texture-settings.ini").string();
    GDRV_fn_vSetSettingsPath(settings.c_str());
    HWND window = window_testing::CreatePlainWindow("Fuzz", "Texture", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240);
    SetFocus(window);
    GDRV_fn_bCreateDriver(window, 1, 320, 240);
}

}  // namespace fuzztexturedevice
