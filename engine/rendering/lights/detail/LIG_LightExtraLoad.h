#pragma once
// The loader of cube-map sets (bigfile type 3746, LIG_CubeMapSet.h).
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t LIG_k_LightExtraType = 3746;

// The set read from the entry, with the light given as user value as its
// owner; the textures of the slots go into the extra record that owner uses
// (LIG_fn_pstGetLightExtra). Null for an empty entry. A slot whose bytes do
// not lie within the entry ends the slots with a message (the slots before
// it keep their textures); a slot that makes no texture leaves its place
// empty. Without A16B16G16R16F render targets the set loads with no texture.
void* LIG_fn_lLoadLightExtra(int32_t lEntry, const LOA_st_LoadContext& roContext);
