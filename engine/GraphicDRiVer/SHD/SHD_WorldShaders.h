#pragma once
// The shader set of the current world: shaders belong to the world whose
// index in the project's world list they were made for.
#include <cstdint>

// Index in the world list of the world whose shaders are selected; -1 none.
extern int32_t SHD_g_lWorldShaderSet;

void SHD_fn_vSelectWorldShaders(int32_t worldListIndex);
