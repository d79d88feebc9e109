#pragma once
// Shared by the kernel layer's own files: what the process layer needs to
// know of the libraries loaded.
#include <string>

#include "platform/kernel/detail/library.h"

namespace library_detail {

// The full path a library loaded by LoadLibraryA was loaded from; false when
// the handle is not a loaded library.
bool ModulePath(HMODULE module, std::string& path);

}  // namespace library_detail
