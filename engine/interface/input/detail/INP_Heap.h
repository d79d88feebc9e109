#pragma once
// Input objects live on the engine heap: a class that says so gets the
// allocation functions below (a failed allocation ends the program in order).
#include <cstddef>

#include "engine/foundation/memory/MEM.h"

#define INP_ON_ENGINE_HEAP                                                                      \
    static void* operator new(std::size_t size) { return MEM_fn_pvAlloc(static_cast<uint32_t>(size)); } \
    static void operator delete(void* block) { MEM_fn_vFree(block); }
