/*
 * Makes, copies, releases and relocates reference-counted material records, each one block holding
 * a header and its layers. Creation enters the address in a mutex-guarded live set and the final
 * release takes it out, so an arbitrary word can be tested without being dereferenced. Run-time
 * copies can go on a global list that holds one reference per entry, and the default material is
 * held by a global in the same way. After a heap compaction the live set, default material and
 * copy list are repointed in one call.
 */
#include "engine/rendering/materials/detail/MAT_Material.h"

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

uint32_t MAT_g_ulLiveMaterials = 0;
MAT_st_Material* MAT_g_pstDefaultMaterial = nullptr;
BAS_st_Array<MAT_st_Material*> MAT_g_stCopiedMaterials = {};

namespace {

constexpr uint32_t kMaterialDefaultTexel = 0xFF00FFFFu;
constexpr uint32_t kMaterialCopyListGranule = 4;

// Every material record alive, so that a word from outside data can be
// checked before it is used as a material. Materials are made and released
// by the loaders, the fonts and the draw side, hence the lock.
std::mutex g_liveMutex;
std::unordered_set<const void*> g_live;

void NoteLive(const void* m) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.insert(m);
}

void NoteGone(const void* m) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.erase(m);
}

// A compaction moved records: the set follows them.
void RelocateLive() {
    // The keys of a hash set cannot be changed in place, so the addresses go through a vector, are
    // repointed there and inserted afresh. The lock is held across it all, so a concurrent lookup
    // does not see the emptied set.
    std::lock_guard<std::mutex> lock(g_liveMutex);
    std::vector<void*> moved;
    moved.reserve(g_live.size());
    for (const void* m : g_live) moved.push_back(const_cast<void*>(m));
    for (void*& m : moved) MEM_fn_vRelocatePointer(&m);
    g_live.clear();
    g_live.insert(moved.begin(), moved.end());
}

}  // namespace

// The layers share the record's block, so the layer count is fixed at creation. The record starts
// with a reference count of zero: whoever keeps it must count itself.
MAT_st_Material* MAT_fn_pCreateMaterial(uint8_t ucLayerCount) {
    const uint32_t bytes = uint32_t(sizeof(MAT_st_Material)) + ucLayerCount * uint32_t(sizeof(MAT_st_Layer));
    auto* m = static_cast<MAT_st_Material*>(MEM_fn_pvAlloc(bytes));
    std::memset(m, 0, bytes);
    m->m_ucLayerCount = ucLayerCount;
    m->m_ucInflatePasses = MAT_C_DefaultInflatePasses;
    m->m_fInflateScale = MAT_C_DefaultInflateScale;
    m->m_fThirdValue = MAT_C_DefaultThirdValue;
    ++MAT_g_ulLiveMaterials;
    NoteLive(m);
    return m;
}

void MAT_fn_vClearMaterial(MAT_st_Material* pstMaterial) {
    if (pstMaterial->m_pstTreeSet) SHD_fn_vReleaseShaderTreeSet(pstMaterial->m_pstTreeSet);
    pstMaterial->m_pstTreeSet = nullptr;
    for (uint32_t i = 0; i < pstMaterial->m_ucLayerCount; ++i) MAT_fn_vReleaseLayer(MAT_fn_pstGetLayer(pstMaterial, i));
    MAT_st_Material* sub = pstMaterial->m_pstSubMaterial;
    pstMaterial->m_pstSubMaterial = nullptr;
    if (sub) MAT_fn_vReleaseMaterial(sub);
}

void MAT_fn_vReleaseMaterial(MAT_st_Material* pstMaterial) {
    if (!pstMaterial) return;
    if (pstMaterial->m_uwRefCount > 1) {
        --pstMaterial->m_uwRefCount;
        return;
    }
    // A record nobody counted (a fresh one) goes on its first release too.
    pstMaterial->m_uwRefCount = 0;
    MAT_fn_vClearMaterial(pstMaterial);
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstMaterial, BIG_g_pstReader);
    // A material let go while its own loads are still queued (its shader-tree
    // set, its sub-material): they must not land in the freed block, which the
    // next record may already use.
    LOA_fn_vMoveResultAddresses(pstMaterial,
                                sizeof(MAT_st_Material) + pstMaterial->m_ucLayerCount * sizeof(MAT_st_Layer), nullptr);
    // Must come before the free: after it, another thread could get and register the same address,
    // and a late erase would drop that new record from the set.
    NoteGone(pstMaterial);
    MEM_fn_vFree(pstMaterial);
    --MAT_g_ulLiveMaterials;
}

void MAT_fn_vSetShaderTreeSet(MAT_st_Material* pstMaterial, SHD_st_ShaderTreeSet* pstSet) {
    // The new set gains its reference before the old one loses its own. If both are the same set
    // with one reference, the count goes 1, 2, 1.
    if (pstSet) SHD_fn_vAddRefShaderTreeSet(pstSet);
    SHD_st_ShaderTreeSet* old = pstMaterial->m_pstTreeSet;
    pstMaterial->m_pstTreeSet = pstSet;
    if (old) SHD_fn_vReleaseShaderTreeSet(old);
}

MAT_st_Material* MAT_fn_pCopyMaterial(MAT_st_Material* pstSource) {
    if (!pstSource) return nullptr;
    MAT_st_Material* m = MAT_fn_pCreateMaterial(pstSource->m_ucLayerCount);
    m->m_ulLocation = pstSource->m_ulLocation;
    MAT_fn_vSetShaderTreeSet(m, pstSource->m_pstTreeSet);
    for (uint32_t i = 0; i < m->m_ucLayerCount; ++i)
        MAT_fn_vCopyLayer(MAT_fn_pstGetLayer(m, i), MAT_fn_pstGetLayer(pstSource, i));
    // The copy mark is what MAT_fn_vAddCopiedMaterial requires before it lists a material.
    m->m_ulFlags |= pstSource->m_ulFlags | MAT_C_MaterialCopy;
    m->m_ucFlags = pstSource->m_ucFlags;
    m->m_ucInflatePasses = pstSource->m_ucInflatePasses;
    m->m_fInflateScale = pstSource->m_fInflateScale;
    m->m_fThirdValue = pstSource->m_fThirdValue;
    return m;
}

void MAT_fn_vRelocateMaterial(MAT_st_Material* pstMaterial) {
    if (!MEM_fn_bShouldFollow(pstMaterial) || !MEM_fn_bBeginRelocation(pstMaterial)) return;
    // Each pointer is repointed first and followed second, so the walk reads the records at their
    // new addresses. The caller must have repointed pstMaterial itself in the same way.
    MEM_fn_vRelocate(pstMaterial->m_pstTreeSet);
    if (MEM_fn_bShouldFollow(pstMaterial->m_pstTreeSet)) SHD_fn_vFixUpShaderTreeSet(pstMaterial->m_pstTreeSet);
    MEM_fn_vRelocate(pstMaterial->m_pstSubMaterial);
    if (MEM_fn_bShouldFollow(pstMaterial->m_pstSubMaterial)) MAT_fn_vRelocateMaterial(pstMaterial->m_pstSubMaterial);
    for (uint32_t i = 0; i < pstMaterial->m_ucLayerCount; ++i) MAT_fn_vRelocateLayer(MAT_fn_pstGetLayer(pstMaterial, i));
}

// ---- The default material ---------------------------------------------------------------------------

void MAT_fn_vCreateDefaultMaterial() {
    if (MAT_g_pstDefaultMaterial) return;
    MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
    m->m_uwRefCount = 1;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    MAT_fn_vSetRenderState(layer, MAT_C_StateCullMode, D3DCULL_CW);
    const float emissive[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float grey[4] = {0.15f, 0.15f, 0.15f, 1.0f};
    MAT_fn_vSetParamByKey(2, layer, emissive);
    MAT_fn_vSetParamByKey(0, layer, grey);
    MAT_fn_vSetPixelParamByKey(0, layer, grey);
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatX8R8G8B8, 1, 1, 1, 0);
    texture->m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    void* bits = nullptr;
    uint16_t pitch = 0;
    // If there is no device texture or the lock fails, the texel stays unwritten but the material
    // is still built.
    if (texture->m_pstTexture && GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch)) {
        std::memcpy(bits, &kMaterialDefaultTexel, sizeof kMaterialDefaultTexel);
        GDRV_fn_vUnlockTextureLevel(texture, 0);
    }
    MAT_fn_vSetStageTexture(layer, 0, 0, 3, 3, texture);
    MAT_fn_vAddSlotToList(&layer->m_pstStages[0].m_stSlot);
    MAT_g_pstDefaultMaterial = m;
}

void MAT_fn_vReleaseDefaultMaterial() {
    MAT_st_Material* m = MAT_g_pstDefaultMaterial;
    if (!m) return;
    MAT_g_pstDefaultMaterial = nullptr;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    // Counterpart of the MAT_fn_vAddSlotToList call at creation: the slot leaves the list before
    // the material holding it is released. The counts are tested first because stage 0 may not
    // exist.
    if (m->m_ucLayerCount && layer->m_ucStageCount) MAT_fn_ulRemoveLayerFromList(&layer->m_pstStages[0].m_stSlot);
    MAT_fn_vReleaseMaterial(m);
}

// ---- Run-time copies --------------------------------------------------------------------------------

void MAT_fn_vSetCopyListCapacity(uint32_t n) {
    BAS_st_Array<MAT_st_Material*>& list = MAT_g_stCopiedMaterials;
    if (n == 0) {
        MAT_fn_vFreeCopyList();
        return;
    }
    // Rounds up to a multiple of four, so 5 becomes 8; the 64-bit sum keeps a huge n from
    // wrapping. With 4-byte pointers the cap of 0x3FFFFFFC entries comes to 0xFFFFFFF0 bytes,
    // which still fits 32 bits.
    const uint64_t rounded = (uint64_t(n) + kMaterialCopyListGranule - 1) / kMaterialCopyListGranule * kMaterialCopyListGranule;
    const uint32_t capacity = rounded > 0x3FFFFFFFu ? 0x3FFFFFFCu : uint32_t(rounded);
    // A capacity below the current count is refused: with 6 entries, a request for 2 rounds to 4
    // and changes nothing.
    if (capacity == list.m_ulCapacity || list.m_ulCount > capacity) return;
    list.m_pvData = MEM_fn_pvRealloc(list.m_pvData, capacity * uint32_t(sizeof(MAT_st_Material*)));
    list.m_ulCapacity = capacity;
}

void MAT_fn_vReserveCopyList(uint32_t n) {
    const uint32_t capacity = MAT_g_stCopiedMaterials.m_ulCapacity;
    if (n <= capacity) return;
    // Doubling from 4 to reach 5 gives 8; an empty list starts from n itself. At 0x80000000 the
    // doubling wraps to 0, so the maximum is taken and the loop ends.
    uint32_t grown = capacity ? capacity : n;
    while (grown < n) {
        const uint32_t doubled = grown * 2u;
        grown = doubled > grown ? doubled : 0xFFFFFFFFu;
    }
    MAT_fn_vSetCopyListCapacity(grown);
}

// Frees the array but gives back no references, so listed materials have to be released
// beforehand.
void MAT_fn_vFreeCopyList() {
    MEM_fn_vFree(MAT_g_stCopiedMaterials.m_pvData);
    MAT_g_stCopiedMaterials.m_pvData = nullptr;
    MAT_g_stCopiedMaterials.m_ulCapacity = 0;
    MAT_g_stCopiedMaterials.m_ulCount = 0;
}

void MAT_fn_vAddCopiedMaterial(MAT_st_Material* pstMaterial) {
    if (!pstMaterial || !(pstMaterial->m_ulFlags & MAT_C_MaterialCopy)) return;
    BAS_st_Array<MAT_st_Material*>& list = MAT_g_stCopiedMaterials;
    auto** data = static_cast<MAT_st_Material**>(list.m_pvData);
    for (uint32_t i = 0; i < list.m_ulCount; ++i)
        if (data[i] == pstMaterial) return;
    MAT_fn_vReserveCopyList(list.m_ulCount + 1);
    if (list.m_ulCapacity <= list.m_ulCount) {
        DBG_fn_vError("materials: the list of copies cannot grow past %u\n", list.m_ulCount);
        return;
    }
    // The array pointer is read again from the list because the reserve may have moved the block;
    // data above can be stale.
    static_cast<MAT_st_Material**>(list.m_pvData)[list.m_ulCount++] = pstMaterial;
    ++pstMaterial->m_uwRefCount;
}

void MAT_fn_vReleaseCopiedMaterials() {
    BAS_st_Array<MAT_st_Material*>& list = MAT_g_stCopiedMaterials;
    // Emptied first: a release may list nothing new, but reads no stale count.
    const uint32_t count = list.m_ulCount;
    list.m_ulCount = 0;
    auto** data = static_cast<MAT_st_Material**>(list.m_pvData);
    for (uint32_t i = 0; i < count; ++i) MAT_fn_vReleaseMaterial(data[i]);
}

bool MAT_fn_bReleaseCopiedMaterial(MAT_st_Material* pstMaterial) {
    BAS_st_Array<MAT_st_Material*>& list = MAT_g_stCopiedMaterials;
    auto** data = static_cast<MAT_st_Material**>(list.m_pvData);
    for (uint32_t i = 0; i < list.m_ulCount; ++i) {
        if (data[i] != pstMaterial) continue;
        // The later copies keep their order.
        std::memmove(data + i, data + i + 1, (list.m_ulCount - i - 1) * sizeof(*data));
        // With 5 entries and a match at index 1, three have moved down and the count becomes 4.
        // The list is closed up before the release can free the record.
        --list.m_ulCount;
        MAT_fn_vReleaseMaterial(pstMaterial);
        return true;
    }
    return false;
}

void MAT_fn_vRelocateCopyListField(BAS_st_Array<MAT_st_Material*>* pstField) { MEM_fn_vRelocate(pstField->m_pvData); }

// Compares addresses and reads nothing behind them. The answer holds for the moment of the call,
// and a reused address counts as live for its new record.
bool MAT_fn_bIsLiveMaterial(const void* pvAddress) {
    if (!pvAddress) return false;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_live.count(pvAddress) != 0;
}

void MAT_fn_vRelocateMaterialGlobals() {
    RelocateLive();
    MEM_fn_vRelocate(MAT_g_pstDefaultMaterial);
    MAT_fn_vRelocateMaterial(MAT_g_pstDefaultMaterial);
    // The array's own pointer has to be repointed before its entries are read through it below.
    MAT_fn_vRelocateCopyListField(&MAT_g_stCopiedMaterials);
    auto** data = static_cast<MAT_st_Material**>(MAT_g_stCopiedMaterials.m_pvData);
    for (uint32_t i = 0; i < MAT_g_stCopiedMaterials.m_ulCount; ++i) {
        MEM_fn_vRelocate(data[i]);
        MAT_fn_vRelocateMaterial(data[i]);
    }
}
