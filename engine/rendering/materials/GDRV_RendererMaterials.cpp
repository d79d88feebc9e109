/*
 * Fills and empties the table of materials the renderer keeps for itself. Creation sets a
 * reference count of one in each new material, and release empties the slots and hands the
 * materials to the release call. Relocation translates each slot's pointer before it visits the
 * material behind it.
 */
#include "engine/rendering/materials/detail/GDRV_RendererMaterials.h"

#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/foundation/memory/MEM.h"

MAT_st_Material* GDRV_g_apstRendererMaterials[GDRV_k_RendererMaterialCount] = {};

void GDRV_fn_vCreateDefaultMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        // A slot already filled is kept, so calling this again makes just the missing materials.
        if (slot) continue;
        slot = MAT_fn_pCreateMaterial(1);
        slot->m_uwRefCount = 1;
        // The first one draws white: its first colour, the vertex stage's
        // key 0 that the node shaders read, is four ones.
        if (&slot == &GDRV_g_apstRendererMaterials[0]) {
            static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            MAT_fn_vSetParamByKey(GDRV_k_DefaultMaterialColourKey, MAT_fn_pstGetLayer(slot, 0), kWhite);
        }
    }
}

void GDRV_fn_vReleaseDefaultMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        MAT_st_Material* material = slot;
        // Emptied before the release, so the table does not name a material being released.
        slot = nullptr;
        MAT_fn_vReleaseMaterial(material);
    }
}

void GDRV_fn_vRelocateRendererMaterials() {
    for (MAT_st_Material*& slot : GDRV_g_apstRendererMaterials) {
        MEM_fn_vRelocate(slot);
        MAT_fn_vRelocateMaterial(slot);
    }
}
