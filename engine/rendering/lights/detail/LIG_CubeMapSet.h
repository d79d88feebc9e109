#pragma once
// Cube-map sets: the bigfile records (type 3746) that hold the cube textures
// of a kind-4 light. A set is requested after the world's objects load,
// fills the textures of the light that asked for it, and its textures are
// unloaded again to save memory; the light remembers the set's key so that
// the next request brings them back.
//
// Record data: sixteen slots, each a 4-byte unused word, a 4-byte size n
// (0: empty slot) and n bytes of cube data: an unused word, the level count
// L, the edge size E, then for each level and each stored face (+X, -X, +Z,
// -Z, +Y, -Y) a texel count N per row (absent for the slot's very first
// face, whose N is E) and N rows of N texels of 8 bytes (red, green, blue
// half floats and 2 unused bytes).
#include <cstdint>

#include "engine/rendering/lights/detail/LIG_LightExtra.h"

constexpr uint16_t LIG_k_CubeMapSetType = 3746;
constexpr uint32_t LIG_k_CubeMapNoKey = 0xFFFFFFFFu;
// Edges below this give no texture.
constexpr uint32_t LIG_k_CubeMapMinEdge = 32;

struct LIG_st_CubeMapSet {
    uint16_t m_uwRefCount;               // 0 at creation; one per request with flag 2
    LIG_st_Light* m_pstOwner;            // the light that requested the load
    // The slots' bytes and sizes, set only while the set loads.
    const uint8_t* m_apucData[LIG_k_CubeTextureSlots];
    uint32_t m_aulSizes[LIG_k_CubeTextureSlots];
};

// Count - 1; at 0 its load pointers are cleared, it is freed and the loader
// forgets its address (the key loads again). Nothing for null.
void LIG_fn_vReleaseCubeMapSet(LIG_st_CubeMapSet* pstSet);
// Requests the light's set once its world's objects are loaded (see the
// source for the steps). A light attached to another light's object drops
// its own first set and its key.
void LIG_fn_vRequestCubeMaps(LIG_st_Light* pstLight);
// Kind 4 only: releases the cube textures of the light's record (or of the
// kind-4 light whose object it is attached to) and keeps the set's key in
// that light, so that the next request loads them again.
void LIG_fn_vUnloadCubeMaps(LIG_st_Light* pstLight);
// When the light's record holds no texture and the key is in the bigfile:
// reads that entry again and fills the textures as the loader does. True
// when it did.
bool LIG_fn_bReloadCubeTextures(LIG_st_Light* pstLight, uint32_t ulKey);
// One cube texture (a counted GDRV_st_CubeTextureHolder with one reference)
// from one slot's cube data; null, with a message, when the edge is below
// 32, the data does not hold the levels and faces it announces, a face's
// row count differs from that face's size at its level, or a face cannot be
// locked.
void* LIG_fn_pvCreateCubeTexture(const uint8_t* pucSlot, uint32_t ulSize);
// Relocation step of a set reached through a translated field: its owner
// and its sixteen data pointers.
void LIG_fn_vRelocateLightExtra(LIG_st_CubeMapSet* pstSet);

// Cube textures made since the program started (the run's report).
uint32_t LIG_fn_ulCubeTexturesCreated();
