#pragma once
// The texture-compression library "GRZforPC.dll" of the tests: an in-process
// module of the kernel layer's test side that exports the library's
// decorated names, each bound to a function of the test.
#include <vector>

#include "platform/kernel/kernel_testing.h"

namespace compressionkit {

// The two surface conversions first, then the two shader compilers.
inline const char* const kExports[4] = {
    "?DLL_b_XGCompressSurfaceFromXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
    "?DLL_b_XGCompressSurfaceToXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
    "?XEN_bCompileHLSLShader@@YA_NPAPAKPAKP6APAXI@ZPBDK3PBX31@Z",
    "?XEN_bCompileAsmShader@@YAHPAPAKPAKP6APAXI@ZPBDKPBX1@Z",
};

// Offers the library with the first `count` exports, all bound to `function`.
template <typename F>
void offer(int count, F* function) {
    std::vector<library_testing::Export> list;
    for (int i = 0; i < count && i < 4; ++i) list.push_back(library_testing::ExportOf(kExports[i], function));
    library_testing::OfferModule("GRZforPC.dll", list);
}

}  // namespace compressionkit
