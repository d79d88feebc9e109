#pragma once
// The input files of the data tools: a path must name a regular file of a
// sensible size. A folder, a device that never ends (/dev/zero), a pipe or a
// missing file is refused with the reason, rather than read for ever or
// handed to a reader that cannot use it.
#include <cstdint>
#include <string>
#include <vector>

namespace toolio {

// The largest input a tool reads whole.
constexpr uint64_t kInputLimit = uint64_t(1) << 30;

// Whether path names a regular file of at most limit bytes; when not, *why
// says so ("no such file", "it is a folder", "not a regular file", ...).
bool checkInput(const std::string& path, std::string* why, uint64_t limit = kInputLimit);
// checkInput, then the whole file into *bytes; false with *why otherwise.
bool readInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* why, uint64_t limit = kInputLimit);

}  // namespace toolio

// The rest of the module's face.
#include "tools/toolio/detail/ToolUsage.h"
