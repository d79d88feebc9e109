#pragma once
// Inside the scratch stack: the area and its top, shared by the stack's
// push and pop and by the area's start, stop and relocation. Only the files
// of engine/foundation/memory include this header.
#include <cstdint>

namespace mem {

constexpr uint32_t kScratchSize = 4194304;
constexpr uint32_t kScratchFrameAlign = 128;

struct ScratchStack {
    char* base;
    uint32_t top;  // bytes in use from the base
};
extern ScratchStack g_scratch;

}  // namespace mem
