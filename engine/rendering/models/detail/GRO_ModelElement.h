#pragma once
// Material slots and variant tables of model elements: resizing, fitting to
// the mesh, compacting, copying and the per-slot setters, each keeping one
// counted reference per non-null material pointer.
#include <cstdint>

#include "engine/rendering/models/detail/GRO_Model.h"

GRO_st_ModelElement* GRO_fn_pstCreateModelElement();
void GRO_fn_vDestroyModelElement(GRO_st_ModelElement* pstElement);
// Zeroes the element, takes the mesh (counted) with its id and flag word,
// and sets the slot count (0: the number of distinct material indices the mesh uses).
void GRO_fn_vInitModelElement(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh, uint8_t ucSlotCount);
// As above with the source's slot count and slot materials (counted), then fitted.
void GRO_fn_vInitModelElementFrom(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh,
                                  const GRO_st_ModelElement* pstSource);
// Mesh released, variant rows and slot count 0.
void GRO_fn_vClearModelElement(GRO_st_ModelElement* pstElement);
void GRO_fn_vSetElementMesh(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh);
void GRO_fn_vCopyModelElement(GRO_st_ModelElement* pstDestination, const GRO_st_ModelElement* pstSource);
void GFX_fn_vSetElementMaterialCount(GRO_st_ModelElement* pstElement, uint8_t ucCount);
void GFX_fn_vSetElementVariantCount(GRO_st_ModelElement* pstElement, uint8_t ucRows);
// True when every mesh element's material index has a slot; else grows the
// slots (new ones take slot 0's material) and returns false.
bool GRO_fn_bFitElementMaterials(GRO_st_ModelElement* pstElement);
// Renumbers the mesh's material indices in order of first use and keeps only the used slots.
void GRO_fn_vCompactElementMaterials(GRO_st_ModelElement* pstElement);
void GRO_fn_vSetElementMaterial(GRO_st_ModelElement* pstElement, uint8_t ucSlot, MAT_st_Material* pstMaterial);
void GRO_fn_vSetElementMaterialClone(GRO_st_ModelElement* pstElement, uint8_t ucSlot, MAT_st_Material* pstMaterial);
void GRO_fn_vMakeElementMaterialUnique(GRO_st_ModelElement* pstElement, uint8_t ucSlot);
void GRO_fn_vFinishModelElement(GRO_st_ModelElement* pstElement);
void GRO_fn_vSetElementVariantRow(GRO_st_ModelElement* pstElement, uint8_t ucRow);
MAT_st_Material* GRO_fn_pstVariantMaterial(const GRO_st_ModelElement* pstElement, uint8_t ucSlot);
MAT_st_Material* GRO_fn_pstVariantMaterialAt(const GRO_st_ModelElement* pstElement, uint8_t ucRow, uint8_t ucSlot);
// What a draw takes for one slot: the slot's material (null past the slot
// count), and with a variant table the current row's variant and its weight.
struct GRO_st_ElementMaterial {
    MAT_st_Material* m_pstSlot;
    MAT_st_Material* m_pstVariant;
    uint8_t m_ucWeight;
};
// How the two are drawn: no variant (none, or weight 0): the slot's only.
constexpr uint8_t GRO_k_MaterialSlotOnly = 0;
// Weight 255: the variant in place of the slot's material.
constexpr uint8_t GRO_k_MaterialVariantOnly = 1;
// Any other weight: both, blended by weight / 255.
constexpr uint8_t GRO_k_MaterialBlended = 2;
uint8_t GRO_fn_ucGetElementMaterial(const GRO_st_ModelElement* pstElement, uint8_t ucSlot,
                                    GRO_st_ElementMaterial* pstOut);
inline uint8_t GRO_fn_ucElementVariantRowCount(const GRO_st_ModelElement* pstElement) {
    return pstElement->m_ucVariantRowCount;
}
void GRO_fn_vRelocateModelElement(GRO_st_ModelElement* pstElement);
