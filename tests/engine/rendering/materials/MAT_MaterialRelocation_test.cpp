// Materials follow a real heap compaction (in a child process: a compaction
// moves every block of the process): the default material, a loaded-form
// material with its layers, parameter blocks, animation curves and a stage
// slot linked into a shared entry, and a run-time copy in the list of copies.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/CompactionKit.h"
#include "tools/material_writers/MaterialWriter.h"

namespace {

// Builds a default material, a loaded one and a copy, notes the addresses of their blocks, then
// lets a compaction move them while a callback updates the owning pointers. Afterwards it compares
// each updated pointer with the new address looked up for its old block, and checks that values,
// curves and texture links survived. The globals carry this state between the check and the
// callback, which takes no pointer of its own.
MAT_st_Material* g_pstRelocMaterial;
// The order here is the order in which the old addresses are listed before the compaction; the two
// must change together.
enum { kMatOldMaterial, kMatOldStates, kMatOldStages, kMatOldVertex, kMatOldAnims, kMatOldWave, kMatOldCopy,
       kMatOldDefault, kMatOldList, kMatOldCount };
const void* g_apvMatOld[kMatOldCount];
void* g_apvMatNew[kMatOldCount];

// Called during the compaction. The new addresses are looked up from the saved old ones,
// independently of the pointers being fixed. Each owning pointer is relocated before the call that
// fixes what lies inside its block, since that call works through the pointer.
void MatRelocateAll(uint32_t) {
    for (int i = 0; i < kMatOldCount; ++i) g_apvMatNew[i] = MEM_fn_pvRelocatedAddress(g_apvMatOld[i]);
    MAT_fn_vRelocateMaterialGlobals();
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(MAT_g_pstDeferredRelease);
    MAT_fn_vRelocateTextureStreamer(MAT_g_pstDeferredRelease);
    MEM_fn_vRelocate(g_pstRelocMaterial);
    MAT_fn_vRelocateMaterial(g_pstRelocMaterial);
}

bool MatCompactAndCheck() {
    // Taken before any block under test is allocated, and handed to the compaction later.
    void* hole = compactionkit::takeCompactionHole();
    MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    MAT_fn_vCreateDefaultMaterial();
    const matwriters::Material record = matwriters::fullMaterial(matwriters::kNoKey, matwriters::kNoKey);
    const std::vector<uint8_t> data = matwriters::writeMaterialData(record);
    // Four bytes of 0xFF per key, so each key reads as 0xFFFFFFFF and the stage slot is linked by
    // hand below.
    std::vector<uint8_t> keyBytes(4 * matwriters::materialKeys(record).size(), 0xFF);
    ByteReader in(data.data(), data.size());
    ByteReader keys(keyBytes.data(), keyBytes.size());
    g_pstRelocMaterial = MAT_fn_pstReadMaterial(in, keys, 77);
    KIT_CHECK(g_pstRelocMaterial != nullptr);
    if (!g_pstRelocMaterial) return false;
    // One reference, matched by the single release at the end, after which no live material may
    // remain.
    g_pstRelocMaterial->m_uwRefCount = 1;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(g_pstRelocMaterial, 0);
    // The first stage's slot joins a shared entry.
    const uint16_t index = MAT_fn_uwAllocSharedTexture();
    MAT_fn_vLinkTexture(&MAT_g_pstTextureSlots->m_astEntries[index], &layer->m_pstStages[0].m_stSlot, 1);
    MAT_fn_vAddSlotToList(&layer->m_pstStages[0].m_stSlot);
    // Copying after the link gives the shared entry a second slot, the copy's own, which the chain
    // checks below rely on.
    MAT_st_Material* copy = MAT_fn_pCopyMaterial(g_pstRelocMaterial);
    MAT_fn_vAddCopiedMaterial(copy);
    MAT_st_ParamEntry* sine = MAT_fn_pstFindVsParam(layer, 1);
    // Sampled before the move; the same curve bytes must give exactly this value afterwards, so
    // the later comparison needs no tolerance.
    const float wave = CRV_fn_fValueAt(&MAT_fn_pstParamCurves(sine)[0], 0.3f);
    const void* old[kMatOldCount] = {g_pstRelocMaterial, layer->m_pstRenderStates, layer->m_pstStages,
                                     layer->m_pstVertexParams, layer->m_pstAnims, MAT_fn_pstParamCurves(sine)[0].pvData,
                                     copy, MAT_g_pstDefaultMaterial, MAT_g_stCopiedMaterials.m_pvData};
    for (int i = 0; i < kMatOldCount; ++i) g_apvMatOld[i] = old[i];

    compactionkit::compactThroughHole(hole, MatRelocateAll);
    KIT_CHECK(g_pstRelocMaterial == g_apvMatNew[kMatOldMaterial]);
    // Without a changed address the other pointer checks would prove nothing.
    KIT_CHECK(g_apvMatNew[kMatOldMaterial] != g_apvMatOld[kMatOldMaterial], "the material moved");
    // The local still holds the address from before the move, so the layer is fetched again
    // through the relocated material; the sine entry below is looked up again for the same reason.
    layer = MAT_fn_pstGetLayer(g_pstRelocMaterial, 0);
    KIT_CHECK(static_cast<void*>(layer->m_pstRenderStates) == g_apvMatNew[kMatOldStates]);
    KIT_CHECK(layer->m_pstRenderStates[0].m_ulState == 22 && layer->m_pstRenderStates[2].m_ulValue == 127);
    KIT_CHECK(static_cast<void*>(layer->m_pstStages) == g_apvMatNew[kMatOldStages]);
    KIT_CHECK(static_cast<void*>(layer->m_pstVertexParams) == g_apvMatNew[kMatOldVertex]);
    KIT_CHECK(static_cast<void*>(layer->m_pstAnims) == g_apvMatNew[kMatOldAnims]);
    sine = MAT_fn_pstFindVsParam(layer, 1);
    KIT_CHECK(sine && MAT_fn_pstParamCurves(sine)[0].pvData == g_apvMatNew[kMatOldWave], "curve data follow their block");
    KIT_CHECK(sine && CRV_fn_fValueAt(&MAT_fn_pstParamCurves(sine)[0], 0.3f) == wave);
    KIT_CHECK(layer->m_pstAnims[1].m_astCurves[MAT_k_AnimVOffset].ucKind == CRV_k_PointSet);
    KIT_CHECK(CRV_fn_fValueAt(&layer->m_pstAnims[1].m_astCurves[MAT_k_AnimVOffset], 0.5f) == 0.5f);
    MAT_st_TextureTableEntry* entry = &MAT_g_pstTextureSlots->m_astEntries[index];
    // The list holds pointers to materials, and the only copy made is its first element.
    MAT_st_Material* movedCopy = static_cast<MAT_st_Material**>(MAT_g_stCopiedMaterials.m_pvData)[0];
    KIT_CHECK(entry->m_pstFirstSlot == &MAT_fn_pstGetLayer(movedCopy, 0)->m_pstStages[0].m_stSlot,
              "the copy's slot joined the entry last and heads its chain");
    KIT_CHECK(MAT_fn_pstFindTextureLink(entry, &layer->m_pstStages[0].m_stSlot) != nullptr,
              "the chain leads on to the moved slot");
    // One slot from the material and one from its copy.
    KIT_CHECK(entry->m_uwSlotCount == 2);
    // An index below the list size means the slot was found at its new address.
    KIT_CHECK(MAT_fn_ulFindSlotInList(&layer->m_pstStages[0].m_stSlot) < MAT_C_SlotListSize);
    KIT_CHECK(MAT_g_pstDefaultMaterial == g_apvMatNew[kMatOldDefault]);
    KIT_CHECK(MAT_g_stCopiedMaterials.m_pvData == g_apvMatNew[kMatOldList]);
    KIT_CHECK(movedCopy == g_apvMatNew[kMatOldCopy]);
    KIT_CHECK(MAT_fn_pstGetLayer(movedCopy, 0)->m_pstVertexParams->m_ucCount == 7);
    KIT_CHECK(MAT_fn_pstGetLayer(MAT_g_pstDefaultMaterial, 0)->m_pstRenderStates[0].m_ulState == 22);

    // Both materials must go before the table is checked: each release takes a slot off the shared
    // entry, and the used count reaches 0 only after the last one. The streamer and the table are
    // destroyed after that, as the releases still need them.
    MAT_fn_vReleaseCopiedMaterials();
    MAT_fn_vFreeCopyList();
    MAT_fn_vReleaseMaterial(g_pstRelocMaterial);
    MAT_fn_vReleaseDefaultMaterial();
    KIT_CHECK(MAT_g_ulLiveMaterials == 0);
    KIT_CHECK(MAT_g_pstTextureSlots->m_ulUsedCount == 0, "the entry went with its last slot");
    MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
    MAT_g_pstDeferredRelease = nullptr;
    MAT_g_pstTextureSlots = nullptr;
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(MaterialRelocation, MaterialsLayersBlocksAndSlotsFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(MatCompactAndCheck);
}

}  // namespace
