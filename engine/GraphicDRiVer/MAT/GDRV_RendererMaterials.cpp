/*
 * Keeps one material in each renderer slot: creation fills the empty slots, release empties them,
 * relocation adjusts them after a move. A second creation call leaves filled slots alone.
 */
#include "engine/GraphicDRiVer/MAT/GDRV_RendererMaterials.h"

#include "engine/GraphicDRiVer/MAT/MAT_Material.h"
#include "engine/MEMory/MEM.h"

MAT_st_Material* GDRV_g_apstRendererMaterials[GDRV_k_RendererMaterialCount] = {};

void GDRV_fn_vCreateDefaultMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        if (slot) continue;
        slot = MAT_fn_pCreateMaterial(1);
        slot->m_uwRefCount = 1;
    }
}

void GDRV_fn_vReleaseDefaultMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        MAT_st_Material* material = slot;
        slot = nullptr;
        MAT_fn_vReleaseMaterial(material);
    }
}

void GDRV_fn_vRelocateRendererMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        // The pointer is translated first because the next call goes through it to reach the
        // material.
        MEM_fn_vRelocate(slot);
        MAT_fn_vRelocateMaterial(slot);
    }
}
