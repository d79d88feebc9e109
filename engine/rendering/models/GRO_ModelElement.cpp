/*
 * Binds a mesh to the materials it is drawn with, and keeps the references behind that binding
 * balanced. A mesh element names its material by a slot index, so the slot array is grown or
 * renumbered to match those indices. Beside the slots lies an optional variant table of materials
 * and weight bytes, stored row after row with the slot count as the row length; changing the slot
 * count therefore lays the table out again. Array sizes change through the two count setters,
 * which release what falls off and move the rest without touching its reference count. A lookup
 * combines the slot's material with the variant in the selected row and reports how the two mix.
 */
#include "engine/rendering/models/detail/GRO_ModelElement.h"

#include <cstring>

#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Copies the four bytes as they lie, with no numeric conversion; memcpy keeps the reinterpretation
// within the aliasing rules.
uint32_t GroElemMeshId(const GRO_cl_Mesh* pstMesh) {
    uint32_t id;
    std::memcpy(&id, &pstMesh->m_fLead, 4);
    return id;
}

// Null passes through here and in GroElemRelease, so the loops over slots and variants need no
// test for empty entries.
void GroElemAddRef(MAT_st_Material* m) {
    if (m) ++m->m_uwRefCount;
}

void GroElemRelease(MAT_st_Material* m) {
    if (m) MAT_fn_vReleaseMaterial(m);
}

// A zeroed array of n pointers (null for 0).
MAT_st_Material** GroElemNewSlots(uint32_t n) {
    if (!n) return nullptr;
    auto* p = static_cast<MAT_st_Material**>(MEM_fn_pvAlloc(n * sizeof(MAT_st_Material*)));
    std::memset(p, 0, n * sizeof(MAT_st_Material*));
    return p;
}

// The zero fill matters: a weight of 0 makes GRO_fn_ucGetElementMaterial report the slot's
// material alone.
uint8_t* GroElemNewBytes(uint32_t n) {
    if (!n) return nullptr;
    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(n));
    std::memset(p, 0, n);
    return p;
}

void GroElemFree(void* p) {
    if (p) MEM_fn_vFree(p);
}

// An empty element over the mesh (when any), holding a reference to it.
void GroElemClearWithMesh(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh) {
    // Old pointers are overwritten, not released, so the element must be raw memory or already
    // cleared; otherwise its references and arrays are lost.
    std::memset(static_cast<void*>(pstElement), 0, sizeof(*pstElement));
    pstElement->m_pstMesh = pstMesh;
    if (pstMesh) {
        GRO_fn_vAddMeshRef(pstMesh);
        pstElement->m_ulElementId = GroElemMeshId(pstMesh);
        pstElement->m_ulMeshFlags = pstMesh->m_ulFlags;
    }
}

}  // namespace

GRO_st_ModelElement* GRO_fn_pstCreateModelElement() {
    auto* e = static_cast<GRO_st_ModelElement*>(MEM_fn_pvAlloc(sizeof(GRO_st_ModelElement)));
    // All zero is a valid empty element: clearing it finds no mesh and both counts at 0, so
    // nothing is released.
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    return e;
}

void GRO_fn_vDestroyModelElement(GRO_st_ModelElement* pstElement) {
    if (!pstElement) return;
    GRO_fn_vClearModelElement(pstElement);
    MEM_fn_vFree(pstElement);
}

// Drops the mesh, the variant rows and the slots, with their references. The element's flags, id
// and mesh flags stay as they were.
void GRO_fn_vClearModelElement(GRO_st_ModelElement* pstElement) {
    if (pstElement->m_pstMesh) GRO_fn_vReleaseMesh(pstElement->m_pstMesh);
    pstElement->m_pstMesh = nullptr;
    // The rows must go before the slots. The variant setter finds its entries as rows times slots,
    // so with the slot count already 0 it would release none of the variant materials.
    GFX_fn_vSetElementVariantCount(pstElement, 0);
    GFX_fn_vSetElementMaterialCount(pstElement, 0);
}

// A slot count of 0 asks for the number to be taken from the mesh, or for no slots when there is
// no mesh either. The slots start out null.
void GRO_fn_vInitModelElement(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh, uint8_t ucSlotCount) {
    GroElemClearWithMesh(pstElement, pstMesh);
    const uint8_t n = ucSlotCount ? ucSlotCount : (pstMesh ? GRO_fn_ucCountMaterialSlots(pstMesh) : 0);
    GFX_fn_vSetElementMaterialCount(pstElement, n);
}

void GRO_fn_vInitModelElementFrom(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh,
                                  const GRO_st_ModelElement* pstSource) {
    // Without a source, the mesh gets one slot for each of its elements; the fit at the end adds
    // more if an index reaches further.
    const uint8_t n = pstSource ? pstSource->m_ucSlotCount : (pstMesh ? pstMesh->m_ucElementCount : 0);
    GroElemClearWithMesh(pstElement, pstMesh);
    GFX_fn_vSetElementMaterialCount(pstElement, n);
    if (pstSource)
        for (uint32_t i = 0; i < n; ++i) GRO_fn_vSetElementMaterial(pstElement, static_cast<uint8_t>(i), pstSource->m_ppstSlots[i]);
    GRO_fn_bFitElementMaterials(pstElement);
}

void GRO_fn_vSetElementMesh(GRO_st_ModelElement* pstElement, GRO_cl_Mesh* pstMesh) {
    // Without this test, setting the same mesh again could release its last reference just before
    // taking a new one.
    if (pstElement->m_pstMesh == pstMesh) return;
    if (pstElement->m_pstMesh) GRO_fn_vReleaseMesh(pstElement->m_pstMesh);
    pstElement->m_pstMesh = pstMesh;
    if (!pstMesh) return;
    GRO_fn_vAddMeshRef(pstMesh);
    GRO_fn_bFitElementMaterials(pstElement);
}

// Resizes the slots and the row length of the variant table together, keeping the first entries of
// both. New entries are null and have weight 0.
void GFX_fn_vSetElementMaterialCount(GRO_st_ModelElement* pstElement, uint8_t ucCount) {
    const uint32_t o = pstElement->m_ucSlotCount, n = ucCount;
    if (n == o) return;
    // This path leaves the variant arrays alone, so the row count has to be brought to 0
    // beforehand, as the clear and finish functions do.
    if (n == 0) {
        for (uint32_t i = 0; i < o; ++i) GroElemRelease(pstElement->m_ppstSlots[i]);
        GroElemFree(pstElement->m_ppstSlots);
        pstElement->m_ppstSlots = nullptr;
        pstElement->m_ucSlotCount = 0;
        return;
    }
    const uint32_t v = pstElement->m_ucVariantRowCount;
    const uint32_t keep = o < n ? o : n;
    if (v) {
        MAT_st_Material** mats = GroElemNewSlots(v * n);
        uint8_t* bytes = GroElemNewBytes(v * n);
        // Going from 3 slots to 2 with 2 rows, row 1 moves from index 3 to index 2, and the old
        // entries 2 and 5 are released. Kept pointers carry their reference along, so no count
        // changes for them.
        for (uint32_t r = 0; r < v; ++r) {
            for (uint32_t i = 0; i < keep; ++i) {
                mats[r * n + i] = pstElement->m_ppstVariants[r * o + i];
                bytes[r * n + i] = pstElement->m_pucVariantBytes ? pstElement->m_pucVariantBytes[r * o + i] : 0;
            }
            for (uint32_t i = keep; i < o; ++i) GroElemRelease(pstElement->m_ppstVariants[r * o + i]);
        }
        GroElemFree(pstElement->m_ppstVariants);
        GroElemFree(pstElement->m_pucVariantBytes);
        pstElement->m_ppstVariants = mats;
        pstElement->m_pucVariantBytes = bytes;
    }
    MAT_st_Material** slots = GroElemNewSlots(n);
    for (uint32_t i = 0; i < keep; ++i) slots[i] = pstElement->m_ppstSlots[i];
    for (uint32_t i = keep; i < o; ++i) GroElemRelease(pstElement->m_ppstSlots[i]);
    GroElemFree(pstElement->m_ppstSlots);
    pstElement->m_ppstSlots = slots;
    pstElement->m_ucSlotCount = static_cast<uint8_t>(n);
}

// The row length stays the same here, so the kept rows are simply the front of the old arrays.
// Going from 3 rows to 1 with 4 slots keeps entries 0 to 3 and releases 4 to 11.
void GFX_fn_vSetElementVariantCount(GRO_st_ModelElement* pstElement, uint8_t ucRows) {
    const uint32_t q = pstElement->m_ucVariantRowCount, r = ucRows, s = pstElement->m_ucSlotCount;
    if (r == q) return;
    const uint32_t keep = (r < q ? r : q) * s;
    for (uint32_t i = keep; i < q * s; ++i) GroElemRelease(pstElement->m_ppstVariants[i]);
    // With no slots yet, both arrays stay null but the row count is still stored; a later slot
    // resize then allocates the table.
    MAT_st_Material** mats = GroElemNewSlots(r * s);
    uint8_t* bytes = GroElemNewBytes(r * s);
    for (uint32_t i = 0; i < keep; ++i) {
        mats[i] = pstElement->m_ppstVariants[i];
        bytes[i] = pstElement->m_pucVariantBytes ? pstElement->m_pucVariantBytes[i] : 0;
    }
    GroElemFree(pstElement->m_ppstVariants);
    GroElemFree(pstElement->m_pucVariantBytes);
    pstElement->m_ppstVariants = mats;
    pstElement->m_pucVariantBytes = bytes;
    pstElement->m_ucVariantRowCount = static_cast<uint8_t>(r);
    // A selected row that no longer exists falls back to row 0.
    if (pstElement->m_ucVariantRow >= r) pstElement->m_ucVariantRow = 0;
}

// Returns true when the slots already covered the mesh's indices, or there is no mesh, and false
// when some index lay outside them. With 2 slots and indices 0 and 4, the count becomes 5 and
// slots 2 to 4 share the material of slot 0.
bool GRO_fn_bFitElementMaterials(GRO_st_ModelElement* pstElement) {
    GRO_cl_Mesh* mesh = pstElement->m_pstMesh;
    if (!mesh) return true;
    uint32_t largest = 0;
    bool fits = true;
    for (uint32_t i = 0; i < mesh->m_ucElementCount; ++i) {
        const uint32_t idx = mesh->element(i).m_ucMaterialSlot;
        if (idx >= pstElement->m_ucSlotCount) {
            fits = false;
            if (idx > largest) largest = idx;
        }
    }
    if (fits) return true;
    const uint32_t old = pstElement->m_ucSlotCount;
    // Indices are bytes, so the new count never passes 255 + 1; a slot count
    // is a byte too, so index 255 cannot be given a slot: it stays unfitted.
    const uint32_t n = largest + 1 > 255 ? 255 : largest + 1;
    MAT_st_Material* first = old ? pstElement->m_ppstSlots[0] : nullptr;
    GFX_fn_vSetElementMaterialCount(pstElement, static_cast<uint8_t>(n));
    for (uint32_t i = old; i < n; ++i) {
        // Each added slot holds its own reference, since each is released separately later.
        GroElemAddRef(first);
        pstElement->m_ppstSlots[i] = first;
    }
    return false;
}

// Renumbers the mesh's indices in order of first use and reorders the slots to match, dropping
// slots the mesh does not name. Indices 5, 2, 5 become 0, 1, 0, and the new slots hold the old
// materials 5 and 2.
void GRO_fn_vCompactElementMaterials(GRO_st_ModelElement* pstElement) {
    GRO_cl_Mesh* mesh = pstElement->m_pstMesh;
    if (!mesh || (pstElement->m_ucFlags & GRO_C_ElementCopied)) return;
    uint8_t renumber[256];
    std::memset(renumber, 0xFF, sizeof(renumber));
    uint8_t oldOf[256];
    uint32_t next = 0;
    for (uint32_t i = 0; i < mesh->m_ucElementCount; ++i) {
        const uint8_t idx = mesh->element(i).m_ucMaterialSlot;
        // 0xFF marks an index not met before, so the limit on next keeps 255 from being handed out
        // as a real number.
        if (renumber[idx] == 0xFF && next < 255) {
            renumber[idx] = static_cast<uint8_t>(next);
            oldOf[next++] = idx;
        }
        mesh->element(i).m_ucMaterialSlot = renumber[idx];
    }
    // The new order is gathered with its own references before the resize, which may release the
    // very materials that are to move forward, such as old slot 5 when 2 slots remain.
    MAT_st_Material** slots = GroElemNewSlots(next);
    for (uint32_t k = 0; k < next; ++k) {
        MAT_st_Material* m = oldOf[k] < pstElement->m_ucSlotCount ? pstElement->m_ppstSlots[oldOf[k]] : nullptr;
        GroElemAddRef(m);
        slots[k] = m;
    }
    // The resize keeps the variant tables laid out for the new count (each
    // row keeps its first entries), then the slots take their new materials.
    GFX_fn_vSetElementMaterialCount(pstElement, static_cast<uint8_t>(next));
    for (uint32_t k = 0; k < next; ++k) {
        GroElemRelease(pstElement->m_ppstSlots[k]);
        // The reference taken while gathering passes to the slot here, so only the temporary array
        // is freed afterwards.
        pstElement->m_ppstSlots[k] = slots[k];
    }
    GroElemFree(slots);
}

void GRO_fn_vCopyModelElement(GRO_st_ModelElement* pstDestination, const GRO_st_ModelElement* pstSource) {
    // Clearing the destination would otherwise empty the source too.
    if (pstDestination == pstSource) return;
    GRO_fn_vClearModelElement(pstDestination);
    pstDestination->m_pstMesh = pstSource->m_pstMesh;
    if (pstSource->m_pstMesh) GRO_fn_vAddMeshRef(pstSource->m_pstMesh);
    // The slot count has to be set before the rows, because the variant table is sized from it.
    GFX_fn_vSetElementMaterialCount(pstDestination, pstSource->m_ucSlotCount);
    for (uint32_t i = 0; i < pstSource->m_ucSlotCount; ++i) {
        GroElemAddRef(pstSource->m_ppstSlots[i]);
        // The clear left the new slots null, so there is no earlier material to release.
        pstDestination->m_ppstSlots[i] = pstSource->m_ppstSlots[i];
    }
    if (pstSource->m_ucVariantRowCount) {
        GFX_fn_vSetElementVariantCount(pstDestination, pstSource->m_ucVariantRowCount);
        const uint32_t n = uint32_t(pstSource->m_ucVariantRowCount) * pstSource->m_ucSlotCount;
        for (uint32_t i = 0; i < n; ++i) {
            GroElemAddRef(pstSource->m_ppstVariants[i]);
            pstDestination->m_ppstVariants[i] = pstSource->m_ppstVariants[i];
        }
    }
    if (pstDestination->m_pstMesh) {
        pstDestination->m_ulElementId = GroElemMeshId(pstDestination->m_pstMesh);
        pstDestination->m_ulMeshFlags = pstDestination->m_pstMesh->m_ulFlags;
    }
}

void GRO_fn_vSetElementMaterial(GRO_st_ModelElement* pstElement, uint8_t ucSlot, MAT_st_Material* pstMaterial) {
    // The reference is taken before the old one is released, so putting back the material the slot
    // already holds cannot destroy it.
    GroElemAddRef(pstMaterial);
    if (ucSlot >= pstElement->m_ucSlotCount) {
        if (ucSlot == 255) {   // a byte count cannot hold slot 255
            GroElemRelease(pstMaterial);
            return;
        }
        // Slots between the old end and the new one stay null.
        GFX_fn_vSetElementMaterialCount(pstElement, static_cast<uint8_t>(ucSlot + 1));
    }
    GroElemRelease(pstElement->m_ppstSlots[ucSlot]);
    pstElement->m_ppstSlots[ucSlot] = pstMaterial;
}

// When there is no material or the copy fails, the slot keeps what it had.
void GRO_fn_vSetElementMaterialClone(GRO_st_ModelElement* pstElement, uint8_t ucSlot, MAT_st_Material* pstMaterial) {
    if (!pstMaterial) return;
    MAT_st_Material* copy = MAT_fn_pCopyMaterial(pstMaterial);
    if (!copy) return;
    GRO_fn_vSetElementMaterial(pstElement, ucSlot, copy);
}

// Replaces the slot's material with a copy of itself; the setter then gives up this slot's
// reference to the original, which its other holders keep.
void GRO_fn_vMakeElementMaterialUnique(GRO_st_ModelElement* pstElement, uint8_t ucSlot) {
    if (ucSlot >= pstElement->m_ucSlotCount || !pstElement->m_ppstSlots[ucSlot]) return;
    MAT_st_Material* copy = MAT_fn_pCopyMaterial(pstElement->m_ppstSlots[ucSlot]);
    if (!copy) return;
    GRO_fn_vSetElementMaterial(pstElement, ucSlot, copy);
}

// Run this once the mesh and materials are in place, since it reads both. Without a mesh the
// element loses its materials, rows first.
void GRO_fn_vFinishModelElement(GRO_st_ModelElement* pstElement) {
    if (!pstElement->m_pstMesh) {
        GFX_fn_vSetElementVariantCount(pstElement, 0);
        GFX_fn_vSetElementMaterialCount(pstElement, 0);
        return;
    }
    GRO_fn_bFitElementMaterials(pstElement);
    for (uint32_t i = 0; i < pstElement->m_ucSlotCount; ++i) {
        const MAT_st_Material* m = pstElement->m_ppstSlots[i];
        // One flagged slot material is enough to mark the element. The bit is added but not taken
        // away here, and variant materials are not looked at.
        if (m && (m->m_ucFlags & 1)) pstElement->m_ucFlags |= GRO_C_ElementFlaggedMaterial;
    }
}

// The row is stored unchecked; a row outside the table makes the lookup return null, so the slot's
// material is used.
void GRO_fn_vSetElementVariantRow(GRO_st_ModelElement* pstElement, uint8_t ucRow) {
    pstElement->m_ucVariantRow = ucRow;
}

MAT_st_Material* GRO_fn_pstVariantMaterialAt(const GRO_st_ModelElement* pstElement, uint8_t ucRow, uint8_t ucSlot) {
    if (!pstElement->m_ppstVariants || ucRow >= pstElement->m_ucVariantRowCount || ucSlot >= pstElement->m_ucSlotCount)
        return nullptr;
    return pstElement->m_ppstVariants[uint32_t(ucRow) * pstElement->m_ucSlotCount + ucSlot];
}

MAT_st_Material* GRO_fn_pstVariantMaterial(const GRO_st_ModelElement* pstElement, uint8_t ucSlot) {
    return GRO_fn_pstVariantMaterialAt(pstElement, pstElement->m_ucVariantRow, ucSlot);
}

// A weight of 0 gives the slot's material, 255 the variant, and anything between, such as 128, a
// blend of both.
uint8_t GRO_fn_ucGetElementMaterial(const GRO_st_ModelElement* pstElement, uint8_t ucSlot,
                                    GRO_st_ElementMaterial* pstOut) {
    *pstOut = {};
    if (ucSlot < pstElement->m_ucSlotCount && pstElement->m_ppstSlots) pstOut->m_pstSlot = pstElement->m_ppstSlots[ucSlot];
    MAT_st_Material* variant = GRO_fn_pstVariantMaterial(pstElement, ucSlot);
    // A non-null variant also proves the row and slot to be in range, which the weight index below
    // relies on.
    if (!variant) return GRO_k_MaterialSlotOnly;
    const uint8_t weight = pstElement->m_pucVariantBytes
                               ? pstElement->m_pucVariantBytes[uint32_t(pstElement->m_ucVariantRow) *
                                                                   pstElement->m_ucSlotCount +
                                                               ucSlot]
                               : 0;
    // The variant is handed out even at weight 0, so callers must go by the returned mode rather
    // than by this pointer.
    pstOut->m_pstVariant = variant;
    pstOut->m_ucWeight = weight;
    if (weight == 0) return GRO_k_MaterialSlotOnly;
    return weight == 255 ? GRO_k_MaterialVariantOnly : GRO_k_MaterialBlended;
}

// Each pointer is relocated before it is followed, because the slots, variants and mesh are then
// reached through it.
void GRO_fn_vRelocateModelElement(GRO_st_ModelElement* pstElement) {
    MEM_fn_vRelocate(pstElement->m_pstMesh);
    if (MEM_fn_bShouldFollow(pstElement->m_pstMesh)) GRO_fn_vRelocateMesh(pstElement->m_pstMesh);
    MEM_fn_vRelocate(pstElement->m_ppstSlots);
    if (MEM_fn_bShouldFollow(pstElement->m_ppstSlots))
        for (uint32_t i = 0; i < pstElement->m_ucSlotCount; ++i) {
            MEM_fn_vRelocate(pstElement->m_ppstSlots[i]);
            if (MEM_fn_bShouldFollow(pstElement->m_ppstSlots[i])) MAT_fn_vRelocateMaterial(pstElement->m_ppstSlots[i]);
        }
    MEM_fn_vRelocate(pstElement->m_ppstVariants);
    // The weight bytes hold no pointers, so the array's own address is all that needs relocating.
    MEM_fn_vRelocate(pstElement->m_pucVariantBytes);
    if (MEM_fn_bShouldFollow(pstElement->m_ppstVariants)) {
        const uint32_t n = uint32_t(pstElement->m_ucVariantRowCount) * pstElement->m_ucSlotCount;
        for (uint32_t i = 0; i < n; ++i) {
            MEM_fn_vRelocate(pstElement->m_ppstVariants[i]);
            if (MEM_fn_bShouldFollow(pstElement->m_ppstVariants[i])) MAT_fn_vRelocateMaterial(pstElement->m_ppstVariants[i]);
        }
    }
}
