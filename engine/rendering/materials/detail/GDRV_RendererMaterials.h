#pragma once
// The scene renderer's two built-in materials. They lie with the materials
// so that the renderer's module, which the per-draw set-up calls, does not
// depend on the material module.
struct MAT_st_Material;

constexpr unsigned GDRV_k_RendererMaterialCount = 2;
// The vertex-stage key the first material sets to (1, 1, 1, 1): its first
// colour.
constexpr unsigned char GDRV_k_DefaultMaterialColourKey = 0;

// One reference each while the rendering layer runs; null otherwise.
extern MAT_st_Material* GDRV_g_apstRendererMaterials[GDRV_k_RendererMaterialCount];

// Makes the materials that are missing: one layer each, with the material
// defaults; the first one's layer also has its first colour white.
void GDRV_fn_vCreateDefaultMaterials();
// Releases the materials there are and clears their slots.
void GDRV_fn_vReleaseDefaultMaterials();
// Relocation step of the two slots and their materials.
void GDRV_fn_vRelocateRendererMaterials();
