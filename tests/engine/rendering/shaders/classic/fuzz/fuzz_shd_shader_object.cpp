// Records of type 1233 (classic shader variant sets) on any bytes: read,
// their shaders made on the in-memory device, then released.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"
#include "tests/kit/FuzzKit.h"
#include "tools/material_writers/MaterialWriter.h"

namespace {

// A headless window and the in-memory device, once per process.
void FuzzObjectDevice() {
    // The static initialiser runs once, so the seeds and each fuzz input share one device. The
    // window is made before the driver because the driver takes its handle.
    static const bool started = [] {
        DBG_fn_vSetErrorsQuiet(true);
        // Static, so that the characters behind c_str() last as long as the process whether or not
        // the setter copies the path.
        static const std::string settings =
            (std::filesystem::temp_directory_path() / "kolm-fuzz-shader-object-settings.ini").string();
        GDRV_fn_vSetSettingsPath(settings.c_str());
        HWND window = window_testing::CreatePlainWindow("Fuzz", "Shader objects", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240);
        SetFocus(window);
        return GDRV_fn_bCreateDriver(window, 1, 320, 240);
    }();
    (void)started;
}

// Compiles a one-line shader and returns its byte code. A failed compilation gives an empty
// vector, so the seeds are still built, only with no code in those entries.
std::vector<uint8_t> FuzzObjectCode(bool vertex) {
    const std::string source = vertex ? "float4 main(float4 p : POSITION) : POSITION { return p * 2.0; }\n"
                                      : "float4 main(float4 c : COLOR0) : COLOR0 { return c * 0.5; }\n";
    int32_t error = 0;
    ID3DXBuffer* code =
        GDRV_fn_pCompileShader(source.c_str(), static_cast<uint32_t>(source.size()), nullptr, "main",
                               vertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile, &error, nullptr);
    if (!code) return {};
    const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
    // Copied before Release, since the pointer belongs to the buffer.
    std::vector<uint8_t> bytes(p, p + code->GetBufferSize());
    code->Release();
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // FuzzObjectCode passes the driver's profile globals to the compiler, so the driver is started
    // first.
    FuzzObjectDevice();
    namespace sow = shaderobjectwriters;
    const std::vector<uint8_t> vs = FuzzObjectCode(true), ps = FuzzObjectCode(false);
    // The middle entry has no code, while the two around it share the same code under different
    // numbers.
    const sow::ShaderObject vertex{0, {3}, {{vs, 0x10}, {{}, 0}, {vs, 0x400}}};
    const sow::ShaderObject pixel{1, {}, {{ps, 2}, {vs, 3}}};
    // Two whole records, one with a size past its end, one whose two entries both lack code, and
    // the empty input.
    return {sow::writeShaderObject(vertex), sow::writeShaderObject(pixel),
            sow::writeShaderObject(vertex, sow::ShaderObjectDamage::SizePastEnd),
            sow::writeShaderObject({0, {}, {{{}, 0}, {{}, 0}}}), {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzObjectDevice();
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(data, uint32_t(size), "shader object");
    SHD_st_ClassicVariantSet* set = SHD_fn_pstReadShaderObject(reader, nullptr);
    // A null set means nothing was read and there is nothing to release; otherwise the release
    // keeps sets from piling up over the inputs.
    if (set) SHD_fn_bReleaseVariantSet(set);
    return 0;
}
