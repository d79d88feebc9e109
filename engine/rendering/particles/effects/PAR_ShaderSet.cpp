/*
 * Finds or compiles the particle shaders for a feature key and makes them current on the device.
 * Vertex and pixel variants live in separate pairs of arrays, a sorted list of keys and a list of
 * entries in the same order, so an index found in one is valid in the other. Binding looks up both
 * variants, compiles what is absent through the shader manager and returns the vertex stride for
 * the caller's draw. A result of 0 means that nothing was bound. Each entry holds its own
 * reference to its shader until the set is destroyed.
 */
#include "engine/rendering/particles/effects/detail/PAR_ShaderSet.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"

// The set that binding works on. While it is null, binding returns 0 and touches nothing.
PAR_st_ShaderSet* PAR_g_pstShaderSet = nullptr;
PAR_st_ShaderCounts PAR_g_stShaderCounts{};

namespace {

constexpr uint32_t kVertexKeyRoom = 8;
constexpr uint32_t kPixelKeyRoom = 2;
constexpr uint32_t kPathRoom = 128;

// Macro values point at these constants, so a macro list stays valid after the function that
// filled it has returned.
const char* const kBit[2] = {"0", "1"};
const char* const kCount[4] = {"0", "1", "2", "3"};

const char* Bit(uint32_t key, uint32_t mask) { return kBit[(key & mask) ? 1 : 0]; }

void ReleaseEntries(BAS_st_Array<PAR_st_ShaderEntry>* entries, bool vertex) {
    for (uint32_t i = 0; i < entries->m_ulCount; ++i) {
        GDRV_st_ShaderHandle* shader = BAS_fn_pGetElement(entries, i)->m_pstShader;
        // Failed variants are kept as entries without a shader and have nothing to release.
        if (!shader) continue;
        if (vertex) GDRV_fn_vReleaseVertexShaderHandle(shader);
        else GDRV_fn_vReleasePixelShaderHandle(shader);
    }
    BAS_fn_vFreeArray(entries);
}

// The cache's shader of the variant, or the compile of one; with a
// reference of the caller's own, or null.
GDRV_st_ShaderHandle* MakeVariant(PAR_st_ShaderSet* set, uint32_t key, uint8_t kind) {
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!manager) return nullptr;
    const bool vertex = kind == SHD_C_KindVertex;
    const uint32_t profile = vertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile;
    SHD_st_ShaderKey lookup;
    // Leaves the key words that are not set below at zero, so equal requests give equal keys.
    std::memset(&lookup, 0, sizeof lookup);
    lookup.m_aulWords[0] = key;
    // Stored byte code is only handed to a device of the profile it was
    // compiled for.
    lookup.m_aulWords[1] = profile;
    lookup.m_ucWorldIndex = manager->m_ucWorldIndex;
    lookup.m_ucCategory = SHD_C_CategoryParticles;
    lookup.m_ucKind = kind;
    GDRV_st_ShaderHandle* handle = nullptr;
    const SHD_st_CacheSlot* slot = manager->pstFindShader(&lookup);
    // A cached entry counts only if it holds a real device shader; otherwise the manager is asked
    // to produce one.
    if (slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle && slot->m_pstEntry->m_pstHandle->m_poShader) {
        handle = slot->m_pstEntry->m_pstHandle;
    } else {
        // A null first name marks the list as stale. The vertex and pixel compiles of one binding
        // share a single build, and whoever moves on to another key must clear the name first, or
        // the old key's macros are compiled in.
        if (!set->m_pstMacros[0].Name) PAR_fn_vBuildShaderMacros(set->m_pstMacros, key);
        char path[kPathRoom];
        std::strncpy(path, "Particles/", kPathRoom);
        path[kPathRoom - 1] = 0;
        std::strncat(path, "Particles.hlsl", kPathRoom - 1 - std::strlen(path));
        SHD_st_ShaderRequest request;
        std::memset(&request, 0, sizeof request);
        request.m_stKey = lookup;
        request.m_szPath = path;
        request.m_szEntryPoint = vertex ? "VertexShader_Main" : "PixelShader_Main";
        request.m_ulProfile = profile;
        request.m_pstMacros = set->m_pstMacros;
        if (const SHD_st_ShaderEntry* entry = manager->pstGetShader(&request)) handle = entry->m_pstHandle;
    }
    // The cache keeps its own reference; this one belongs to the entry and is given back in
    // ReleaseEntries.
    if (handle) ++handle->m_uwRefCount;
    return handle;
}

// Returns null only without a set; a variant that could not be made comes back as an entry with a
// null shader. The pointer leads into the array, so a later insertion of the same kind can leave
// it pointing at another entry or at old storage.
PAR_st_ShaderEntry* FindOrMake(PAR_st_ShaderSet* set, uint32_t key, uint8_t kind) {
    if (!set) return nullptr;
    const bool vertex = kind == SHD_C_KindVertex;
    BAS_st_Array<uint32_t>* keys = vertex ? &set->m_stVertexKeys : &set->m_stPixelKeys;
    BAS_st_Array<PAR_st_ShaderEntry>* entries = vertex ? &set->m_stVertexEntries : &set->m_stPixelEntries;
    uint32_t at = 0;
    if (PAR_fn_bFindShaderKey(keys, key, &at)) return BAS_fn_pGetElement(entries, at);
    // A variant that failed is entered all the same: it is never compiled again.
    const PAR_st_ShaderEntry made{MakeVariant(set, key, kind), 0, 0};
    // Counts failed variants as well as good ones.
    ++PAR_g_stShaderCounts.m_ulVariants;
    const uint32_t count = keys->m_ulCount;
    // Opens a gap at the sorted position in both arrays, which must stay in step. Inserting 5 into
    // 3, 7, 9 gives at = 1, moves two elements up and leaves 3, 5, 7, 9.
    BAS_fn_vMoveElements(keys, at + 1, at, count - at);
    BAS_fn_vMoveElements(entries, at + 1, at, count - at);
    // The count is raised only where it is still short. This comes before the element addresses
    // are taken, since growing may move the storage.
    if (keys->m_ulCount < count + 1) BAS_fn_vSetCount(keys, count + 1);
    if (entries->m_ulCount < count + 1) BAS_fn_vSetCount(entries, count + 1);
    *BAS_fn_pGetElement(keys, at) = key;
    *BAS_fn_pGetElement(entries, at) = made;
    return BAS_fn_pGetElement(entries, at);
}

}  // namespace

PAR_st_ShaderSet* PAR_fn_pstCreateShaderSet() {
    auto* set = static_cast<PAR_st_ShaderSet*>(MEM_fn_pvAlloc(sizeof(PAR_st_ShaderSet)));
    // Puts the block in a known state before the arrays are initialised and given room.
    std::memset(static_cast<void*>(set), 0, sizeof *set);
    set->m_pstMacros = static_cast<D3DXMACRO*>(MEM_fn_pvAlloc(PAR_k_MacroRoom * sizeof(D3DXMACRO)));
    // Zeroing also leaves the first macro name null, so the first compile builds the list.
    std::memset(set->m_pstMacros, 0, PAR_k_MacroRoom * sizeof(D3DXMACRO));
    set->m_ucInitialised = 1;
    BAS_fn_vInitArray(&set->m_stVertexKeys);
    BAS_fn_vInitArray(&set->m_stPixelKeys);
    BAS_fn_vInitArray(&set->m_stVertexEntries);
    BAS_fn_vInitArray(&set->m_stPixelEntries);
    BAS_fn_vSetCapacity(&set->m_stVertexKeys, kVertexKeyRoom);
    BAS_fn_vSetCapacity(&set->m_stPixelKeys, kPixelKeyRoom);
    BAS_fn_vSetCapacity(&set->m_stVertexEntries, kVertexKeyRoom);
    BAS_fn_vSetCapacity(&set->m_stPixelEntries, kPixelKeyRoom);
    return set;
}

void PAR_fn_vDestroyShaderSet(PAR_st_ShaderSet* pstSet) {
    if (!pstSet) return;
    // Entries go first, because their shader references can only be reached through the arrays.
    // The keys are plain numbers and are just freed.
    ReleaseEntries(&pstSet->m_stVertexEntries, true);
    ReleaseEntries(&pstSet->m_stPixelEntries, false);
    BAS_fn_vFreeArray(&pstSet->m_stVertexKeys);
    BAS_fn_vFreeArray(&pstSet->m_stPixelKeys);
    if (pstSet->m_pstMacros) MEM_fn_vFree(pstSet->m_pstMacros);
    MEM_fn_vFree(pstSet);
}

void PAR_fn_vRelocateShaderSet(PAR_st_ShaderSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    // The macro texts are the program's constants; only the block moves.
    MEM_fn_vRelocate(pstSet->m_pstMacros);
    // The arrays themselves are relocated before the loops below walk their elements and fix the
    // shader pointers inside.
    BAS_fn_vRelocateArray(&pstSet->m_stVertexKeys);
    BAS_fn_vRelocateArray(&pstSet->m_stPixelKeys);
    BAS_fn_vRelocateArray(&pstSet->m_stVertexEntries);
    BAS_fn_vRelocateArray(&pstSet->m_stPixelEntries);
    for (uint32_t i = 0; i < pstSet->m_stVertexEntries.m_ulCount; ++i)
        GDRV_fn_vRelocateVertexShaderRef(&BAS_fn_pGetElement(&pstSet->m_stVertexEntries, i)->m_pstShader);
    for (uint32_t i = 0; i < pstSet->m_stPixelEntries.m_ulCount; ++i)
        GDRV_fn_vRelocatePixelShaderRef(&BAS_fn_pGetElement(&pstSet->m_stPixelEntries, i)->m_pstShader);
}

// Translates the key's bits into preprocessor definitions. The target needs room for
// PAR_k_MacroCount + 1 elements, since the closing null pair that ends the list for the compiler
// is copied too.
void PAR_fn_vBuildShaderMacros(D3DXMACRO* m, uint32_t key) {
    // Two bits give 0 to 3, which is exactly the range of kCount.
    const uint32_t cubes = (key >> PAR_k_KeyCubeMapsShift) & 3u;
    const D3DXMACRO list[PAR_k_MacroCount + 1] = {
        {"KOLM_PC", "1"},
        {"PAR_RECEIVE_LINEARFOG", Bit(key, PAR_k_KeyLinearFog)},
        {"PAR_RECEIVE_EXP2FOG", Bit(key, PAR_k_KeyExpFog)},
        {"PAR_USE_BLACKFOG", Bit(key, PAR_k_KeyBlackFog)},
        {"PAR_RECEIVE_AMBIENT", Bit(key, PAR_k_KeyAmbient)},
        {"PAR_RECEIVE_CUBEMAPS", kCount[cubes]},
        {"PAR_RECEIVE_LIGHTING", Bit(key, PAR_k_KeyLighting)},
        {"PAR_USE_LIGHTMASK", Bit(key, PAR_k_KeyLightMask)},
        {"PAR_USE_ROTATION", Bit(key, PAR_k_KeyRotation)},
        {"PAR_USE_UVANIMATION", Bit(key, PAR_k_KeyUVAnimation)},
        {"PAR_USE_UVBLEND", Bit(key, PAR_k_KeyUVBlend)},
        {"PAR_USE_DEPTH_ALPHA", Bit(key, PAR_k_KeyDepthAlpha)},
        {"PAR_USE_POINT_SPRITE", Bit(key, PAR_k_KeyPointSprite)},
        {"PAR_USE_WIREFRAME", Bit(key, PAR_k_KeyWireframe)},
        {nullptr, nullptr},
    };
    std::memcpy(m, list, sizeof list);
}

// Binary search that needs the keys in ascending order. On a miss the index is where the key
// belongs: looking for 5 in 3, 7, 9 tests 7, then 3, and ends at 1. An empty list gives 0.
bool PAR_fn_bFindShaderKey(const BAS_st_Array<uint32_t>* pstKeys, uint32_t ulKey, uint32_t* pulIndex) {
    uint32_t low = 0, high = pstKeys->m_ulCount;
    const uint32_t* keys = BAS_fn_pGetData(pstKeys);
    while (low < high) {
        // Written this way so that the sum of two large indices cannot overflow.
        const uint32_t mid = low + (high - low) / 2;
        if (keys[mid] == ulKey) {
            *pulIndex = mid;
            return true;
        }
        if (keys[mid] < ulKey) low = mid + 1;
        else high = mid;
    }
    *pulIndex = low;
    return false;
}

PAR_st_ShaderEntry* PAR_fn_pstGetParticleVertexShader(PAR_st_ShaderSet* pstSet, uint32_t ulKey) {
    return FindOrMake(pstSet, ulKey, SHD_C_KindVertex);
}

PAR_st_ShaderEntry* PAR_fn_pstGetParticlePixelShader(PAR_st_ShaderSet* pstSet, uint32_t ulKey) {
    return FindOrMake(pstSet, ulKey, SHD_C_KindPixel);
}

uint16_t PAR_fn_uwBindParticleShaders(uint32_t ulKey) {
    PAR_st_ShaderSet* set = PAR_g_pstShaderSet;
    if (!set) return 0;
    // A compile below builds the macros of this key, not of the last one.
    set->m_pstMacros[0].Name = nullptr;
    // The pixel lookup grows only the pixel arrays: the vertex entry stays put.
    PAR_st_ShaderEntry* vertex = PAR_fn_pstGetParticleVertexShader(set, ulKey);
    PAR_st_ShaderEntry* pixel = PAR_fn_pstGetParticlePixelShader(set, ulKey);
    // Checked before any device call, so a failed binding leaves the previous shaders and
    // declaration in place.
    if (!vertex || !pixel || !vertex->m_pstShader || !pixel->m_pstShader) {
        ++PAR_g_stShaderCounts.m_ulFailedBindings;
        return 0;
    }
    // New entries start with stride 0, so the vertex layout is chosen once and then kept. Point
    // sprites take precedence over rotation when a key has both bits.
    if (vertex->m_uwStride == 0) {
        if (ulKey & PAR_k_KeyPointSprite) {
            vertex->m_uwDeclaration = PAR_k_DeclPointSprite;
            vertex->m_uwStride = PAR_k_StridePointSprite;
        } else if (ulKey & PAR_k_KeyRotation) {
            vertex->m_uwDeclaration = PAR_k_DeclRotatedQuad;
            vertex->m_uwStride = PAR_k_StrideRotatedQuad;
        } else {
            vertex->m_uwDeclaration = PAR_k_DeclQuad;
            vertex->m_uwStride = PAR_k_StrideQuad;
        }
    }
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    GDRV_fn_vSetPixelShader(driver, pixel->m_pstShader);
    GDRV_fn_vSetVertexShader(driver, vertex->m_pstShader);
    GDRV_fn_vSetVertexDeclarationByIndex(vertex->m_uwDeclaration);
    // The caller's vertex data must use this stride, which belongs to the declaration just set.
    return vertex->m_uwStride;
}
