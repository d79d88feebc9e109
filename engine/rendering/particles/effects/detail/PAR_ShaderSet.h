#pragma once
// The particle shader set: the vertex and pixel shader variants that draw
// the effect emitters' vertices, compiled from "Particles.hlsl" on first use
// and kept by variant key. A key is a word of feature bits; each bit becomes
// a preprocessor definition of the variant. The program makes the one set
// with the rendering layer's managers and destroys it with them.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_ShaderHandle;

// Feature bits of a variant key.
constexpr uint32_t PAR_k_KeyLightMask = 1u << 0;
constexpr uint32_t PAR_k_KeyLighting = 1u << 1;
constexpr uint32_t PAR_k_KeyAmbient = 1u << 2;
constexpr uint32_t PAR_k_KeyCubeMapsShift = 3;     // bits 3 and 4: 0 to 3 cube maps
constexpr uint32_t PAR_k_KeyCubeMapLow = 1u << 3;
constexpr uint32_t PAR_k_KeyCubeMapHigh = 1u << 4;
constexpr uint32_t PAR_k_KeyRotation = 1u << 5;
constexpr uint32_t PAR_k_KeyUVAnimation = 1u << 6;
constexpr uint32_t PAR_k_KeyUVBlend = 1u << 7;
constexpr uint32_t PAR_k_KeyDepthAlpha = 1u << 8;
constexpr uint32_t PAR_k_KeyWireframe = 1u << 9;
constexpr uint32_t PAR_k_KeyPointSprite = 1u << 24;
constexpr uint32_t PAR_k_KeyLinearFog = 1u << 26;
constexpr uint32_t PAR_k_KeyExpFog = 1u << 27;
constexpr uint32_t PAR_k_KeyBlackFog = 1u << 28;

// The macro block: room for 34 pairs, the first 15 used (14 definitions and
// the closing empty pair).
constexpr uint32_t PAR_k_MacroRoom = 34;
constexpr uint32_t PAR_k_MacroCount = 14;

// Vertex layouts bound with the variants.
constexpr uint16_t PAR_k_DeclPointSprite = 50;
constexpr uint16_t PAR_k_DeclQuad = 51;
constexpr uint16_t PAR_k_DeclRotatedQuad = 52;
constexpr uint16_t PAR_k_StridePointSprite = 32;
constexpr uint16_t PAR_k_StrideQuad = 40;
constexpr uint16_t PAR_k_StrideRotatedQuad = 36;

// One variant: the shader (one reference, or null when its compile failed),
// and for vertex variants the declaration and stride of the first binding.
struct PAR_st_ShaderEntry {
    GDRV_st_ShaderHandle* m_pstShader;
    uint16_t m_uwDeclaration;
    uint16_t m_uwStride;
};

struct PAR_st_ShaderSet {
    D3DXMACRO* m_pstMacros;                          // PAR_k_MacroRoom pairs
    uint8_t m_ucInitialised;
    BAS_st_Array<uint32_t> m_stVertexKeys;           // sorted, unsigned
    BAS_st_Array<uint32_t> m_stPixelKeys;
    BAS_st_Array<PAR_st_ShaderEntry> m_stVertexEntries;   // parallel to the keys
    BAS_st_Array<PAR_st_ShaderEntry> m_stPixelEntries;
};

// The set the effect draws bind from; null while the managers are down.
extern PAR_st_ShaderSet* PAR_g_pstShaderSet;

// What the set did, for the run report: variants compiled or taken from the
// shader cache, and bindings that found no shader.
struct PAR_st_ShaderCounts {
    uint32_t m_ulVariants;
    uint32_t m_ulFailedBindings;
};
extern PAR_st_ShaderCounts PAR_g_stShaderCounts;

// A new set on the engine heap: an empty macro block, key arrays of room 8
// (vertex) and 2 (pixel).
PAR_st_ShaderSet* PAR_fn_pstCreateShaderSet();
// Releases every shader of both entry arrays and frees the arrays, the
// macro block and the record; nothing for null.
void PAR_fn_vDestroyShaderSet(PAR_st_ShaderSet* pstSet);
// Relocation step: the macro block, the four arrays and the shaders' handles.
void PAR_fn_vRelocateShaderSet(PAR_st_ShaderSet* pstSet);

// The 14 definitions of the key and the closing empty pair.
void PAR_fn_vBuildShaderMacros(D3DXMACRO* pstMacros, uint32_t ulKey);
// Binary search in a sorted key array: true with the index when found, else
// false with the index the key would be inserted at.
bool PAR_fn_bFindShaderKey(const BAS_st_Array<uint32_t>* pstKeys, uint32_t ulKey, uint32_t* pulIndex);
// The entry of the key, found or made: from the shader cache, else compiled
// from "Particles/Particles.hlsl". A failed compile is entered with no
// shader and never tried again.
PAR_st_ShaderEntry* PAR_fn_pstGetParticleVertexShader(PAR_st_ShaderSet* pstSet, uint32_t ulKey);
PAR_st_ShaderEntry* PAR_fn_pstGetParticlePixelShader(PAR_st_ShaderSet* pstSet, uint32_t ulKey);
// Binds the variant of the key (shaders and vertex declaration) for the
// next draw and gives its stride; 0 when either shader is missing, and then
// nothing is bound.
uint16_t PAR_fn_uwBindParticleShaders(uint32_t ulKey);
