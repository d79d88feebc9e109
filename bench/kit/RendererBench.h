#pragma once
// The start of a renderer benchmark: a scratch work folder holding the
// classic shader files and the documents folder the shader cache writes to,
// an 800 x 600 window with the driver on it, the shader manager, the
// renderer context and the classic variant sets. Header-only: the including
// program links the renderer modules it uses.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/window/window.h"

namespace benchkit {

// `name` names the work folder, the window class and the messages;
// `classicBinDir` is the folder the shader module's classic files are in.
inline void StartRenderer(const char* name, const char* classicBinDir) {
    const std::filesystem::path work = std::filesystem::temp_directory_path() / (std::string("kolm_") + name);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "Documents" / "Morvane" / "Valdren" / "Shaders");
    for (const char* file : {"VS/main_vs.vsh", "PS/main_ps.vsh"}) {
        std::filesystem::create_directories((work / file).parent_path());
        std::filesystem::copy_file(std::filesystem::path(classicBinDir) / file, work / file);
    }
    std::filesystem::current_path(work);
    setenv("KOLM_DOCUMENTS", (work / "Documents").string().c_str(), 1);

    WNDCLASSEXA c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = name;
    RegisterClassExA(&c);
    HWND window =
        CreateWindowExA(0, name, name, WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    GDRV_fn_vSetSettingsPath(("/nonexistent/kolm_" + std::string(name) + ".ini").c_str());
    if (!GDRV_fn_bCreateDriver(window, 1, 800, 600)) {
        std::fprintf(stderr, "%s: the driver did not start\n", name);
        std::exit(1);
    }
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    GDRV_fn_pstCreateRenderer();
    SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
    SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
}

}  // namespace benchkit
