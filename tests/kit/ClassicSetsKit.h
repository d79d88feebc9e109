#pragma once
// The classic variant sets for tests that draw through the classic path:
// their two source files, which the build puts beside the test program (the
// program's KOLM_CLASSIC_BIN_DIR), copied into a test's folder, and the sets
// compiled from there and released again.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/rendering/shaders/SHD.h"
#include "tests/kit/Kit.h"

namespace classickit {

// Copies the two sources from `programFolder` (relative to the build tree)
// into `folder`; the sets are compiled from the working folder, so the
// caller makes `folder` current before loading them.
inline void CopySources(const std::filesystem::path& folder, const char* programFolder) {
    for (const char* file : {"VS/main_vs.vsh", "PS/main_ps.vsh"}) {
        const std::filesystem::path from = std::filesystem::path(kit::BuildPath(programFolder)) / file;
        ASSERT_TRUE(std::filesystem::exists(from)) << from;
        std::filesystem::create_directories((folder / file).parent_path());
        std::filesystem::copy_file(from, folder / file, std::filesystem::copy_options::overwrite_existing);
    }
}

// Compiles both sets (the shader manager must exist) and holds them.
inline void LoadSets() {
    SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
    SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
}

inline void ReleaseSets() {
    SHD_fn_vReleaseVertexVariantSet();
    SHD_fn_vReleasePixelVariantSet();
    SHD_fn_vFreeClassicWorkArray();
}

}  // namespace classickit
