#pragma once
// The shader manager: turns a shader key into a device shader, compiling the
// HLSL a requester supplies when the key has none yet, and keeps what it made
// so that the next request of the key gets the same shader. One manager
// exists, created by the render managers' start and destroyed at their close.
// The cache is kept in memory only: the shader files on disk, the sharing of
// identical code between keys and the release of other worlds' shaders are
// not built yet.
#include <cstdint>

#include "platform/d3d9/d3dx.h"

struct GDRV_st_ShaderHandle;

// Shader identity: three words, three halves, three bytes, then the world
// index (0xFF none), the category (never 0 in a used key) and the kind.
struct SHD_st_ShaderKey {
    uint32_t m_aulWords[3];
    uint16_t m_auwHalves[3];
    uint8_t m_aucBytes[3];
    uint8_t m_ucWorldIndex;
    uint8_t m_ucCategory;
    uint8_t m_ucKind;
};
static_assert(sizeof(SHD_st_ShaderKey) == 24, "the key's text and file forms are 24 bytes");

// Categories of key.
constexpr uint8_t SHD_C_CategoryTree = 1;
constexpr uint8_t SHD_C_CategoryTreeNotStored = 2;
constexpr uint8_t SHD_C_CategoryPost = 3;
constexpr uint8_t SHD_C_CategoryParticles = 4;
constexpr uint8_t SHD_C_CategorySimple = 5;
constexpr uint8_t SHD_C_CategoryClassic = 6;
// Kinds of shader.
constexpr uint8_t SHD_C_KindVertex = 1;
constexpr uint8_t SHD_C_KindPixel = 2;

bool SHD_fn_bSameKey(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b);

// One compiled shader; the slots pointing at it hold its references.
struct SHD_st_ShaderEntry {
    SHD_st_ShaderKey m_stKey;
    GDRV_st_ShaderHandle* m_pstHandle;  // vertex or pixel by the key's kind; holds one reference
    uint32_t m_ulCodeSize;              // byte size of the shader's function tokens
    uint32_t m_ulCodeCRC;               // CRC-32 of those tokens
    uint32_t m_ulTag;                   // the request's tag
    uint16_t m_uwRefCount;              // slots pointing at the entry
};

struct SHD_st_CacheSlot {
    SHD_st_ShaderKey m_stKey;
    SHD_st_ShaderEntry* m_pstEntry;  // null: the key is known but has no shader
};

// What a requester asks for: the key and how to compile its shader, from
// source text when given, else from the file at the path. Fields not set
// are 0.
struct SHD_st_ShaderRequest {
    SHD_st_ShaderKey m_stKey;
    GDRV_st_ShaderHandle* m_pstHandle;  // out
    const char* m_szPath;
    const char* m_szSource;
    const char* m_szEntryPoint;
    uint32_t m_ulProfile;              // index in the driver's profile table
    const D3DXMACRO* m_pstMacros;      // ends with a null name; may be null
    uint32_t m_ulTag;
};

class SHD_cl_ShaderManager {
public:
    // The slot of the key, or null. The caller has written the world index
    // into the key; a slot whose entry has a handle is a hit.
    SHD_st_CacheSlot* pstFindShader(const SHD_st_ShaderKey* pstKey);
    // The entry whose shader serves the request, compiled and kept when the
    // key has none; null when it cannot be had (a compile error, a failed
    // creation). Writes the current world index into the request's key. A
    // requester that keeps the handle adds its own reference.
    SHD_st_ShaderEntry* pstGetShader(SHD_st_ShaderRequest* pstRequest);

    uint8_t m_ucWorldIndex;       // current world's index, 0xFF none
    SHD_st_CacheSlot* m_pstSlots;  // engine heap, m_ulSlotCapacity long
    uint32_t m_ulSlotCount;
    uint32_t m_ulSlotCapacity;
};

extern SHD_cl_ShaderManager* SHD_g_pstShaderManager;

// A new manager from the engine heap (no current world).
SHD_cl_ShaderManager* SHD_fn_pstCreateShaderManager();
// Releases every slot's entry and the slot table and clears the fields; the
// caller frees the manager.
void SHD_fn_vDestroyShaderManager(SHD_cl_ShaderManager* pstManager);
// Relocation step of the manager at SHD_g_pstShaderManager and what it holds.
void SHD_fn_vRelocateShaderManager();
