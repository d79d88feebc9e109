// Collision shape sets of game objects.
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"

namespace {

// One reference less on a shape; at zero the loader forgets it (it may have
// been loaded on its own) and it is freed.
void ShsDropShape(COL_st_Primitive* shape) {
    if (!shape) return;
    // Counts of 0 and 1 both lead to the free below, so a shape that never gained a reference goes
    // at its first drop.
    if (shape->m_uwReferenceCount > 1) {
        --shape->m_uwReferenceCount;
        return;
    }
    // The loader has to forget the address before the free, since the allocator may reuse that
    // memory for something else.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(shape, BIG_g_pstReader);
    MEM_fn_vFree(shape);
}

// A null entry means an empty slot. No slots means no table at all, which is why users of a set
// test the table pointer.
COL_st_Primitive** ShsNewTable(uint16_t slots) {
    if (!slots) return nullptr;
    const uint32_t bytes = uint32_t(slots) * sizeof(COL_st_Primitive*);
    auto** table = static_cast<COL_st_Primitive**>(MEM_fn_pvAlloc(bytes));
    std::memset(table, 0, bytes);
    return table;
}

// The set stores its count in 8 bits; without this limit a request for 300 would be cast to 44.
uint16_t ShsClampSlots(uint16_t slots) {
    if (slots <= PHY_k_ShapeSetMaxShapes) return slots;
    DBG_fn_vError("A collision shape set holds at most 255 shapes\n");
    return PHY_k_ShapeSetMaxShapes;
}

}  // namespace

// The count stays 0 even when a table is made, and PHY_fn_vSetShape refuses every slot until the
// count is raised.
void PHY_fn_vInitShapeSet(PHY_st_ShapeSet* set, uint16_t slots) {
    if (!set) return;
    set->m_uwReferenceCount = 0;
    set->m_ucShapeCount = 0;
    set->m_ucKind = 0;
    set->m_pstLinked = nullptr;
    set->m_ppstShapes = ShsNewTable(ShsClampSlots(slots));
}

PHY_st_ShapeSet* PHY_fn_pstNewShapeSet(uint16_t shapeCount) {
    auto* s = static_cast<PHY_st_ShapeSet*>(MEM_fn_pvAlloc(sizeof(PHY_st_ShapeSet)));
    // Clamped here as well as in the init, so that the stored count matches the table size.
    shapeCount = ShsClampSlots(shapeCount);
    PHY_fn_vInitShapeSet(s, shapeCount);
    s->m_ucShapeCount = static_cast<uint8_t>(shapeCount);
    return s;
}

// Shares the template's shapes instead of copying them: each gains one reference, so a shape held
// once is then held twice. The template's linked set is not carried over.
PHY_st_ShapeSet* PHY_fn_pNewSharedShapeSet(const PHY_st_ShapeSet* templ) {
    if (!templ) return nullptr;
    PHY_st_ShapeSet* s = PHY_fn_pstNewShapeSet(templ->m_ucShapeCount);
    s->m_ucKind = templ->m_ucKind;
    for (uint16_t i = 0; i < s->m_ucShapeCount; ++i) PHY_fn_vSetShape(s, templ->m_ppstShapes[i], i);
    return s;
}

// Unlike the shared variant, this makes a new primitive for each shape of the template, so later
// changes to the copy's geometry leave the template alone.
void PHY_fn_vCopyShapeSet(PHY_st_ShapeSet* set, const PHY_st_ShapeSet* templ) {
    if (!set || !templ) return;
    if (!set->m_ppstShapes) {
        set->m_ppstShapes = ShsNewTable(templ->m_ucShapeCount);
    } else if (set->m_ucShapeCount && set->m_ucShapeCount < templ->m_ucShapeCount) {
        // The table was made for this many; a longer template would write past it.
        DBG_fn_vError("PHY: a collision shape set is too small for the set it copies\n");
        return;
    }
    // Must be set before the loop, because PHY_fn_vSetShape rejects slots at or above the count.
    set->m_ucShapeCount = templ->m_ucShapeCount;
    set->m_ucKind = templ->m_ucKind;
    set->m_uwReferenceCount = 0;
    for (uint16_t i = 0; i < templ->m_ucShapeCount; ++i) {
        const COL_st_Primitive* from = templ->m_ppstShapes[i];
        if (!from) continue;
        COL_st_Primitive* to = COL_fn_poNewPrimitive();
        // The reference count is not among the copied fields, since PHY_fn_vSetShape counts the
        // new holder itself.
        to->m_uwFlags = from->m_uwFlags;
        to->m_ucKind = from->m_ucKind;
        to->m_ucByte = from->m_ucByte;
        to->m_uwMassHalf = from->m_uwMassHalf;
        to->m_uwDensityHalf = from->m_uwDensityHalf;
        std::memcpy(to->m_auwSurfaceIds, from->m_auwSurfaceIds, sizeof(to->m_auwSurfaceIds));
        std::memcpy(to->m_afGeometry, from->m_afGeometry, sizeof(to->m_afGeometry));
        std::memcpy(to->m_afReferenceGeometry, from->m_afReferenceGeometry, sizeof(to->m_afReferenceGeometry));
        // A copy follows no bone until one is assigned again.
        to->m_ucBone = to->m_ucSecondBone = COL_k_NoBone;
        PHY_fn_vSetShape(set, to, i);
    }
}

void PHY_fn_vSetShape(PHY_st_ShapeSet* set, COL_st_Primitive* shape, uint16_t slot) {
    if (!set || slot >= set->m_ucShapeCount || !set->m_ppstShapes) return;
    COL_st_Primitive*& held = set->m_ppstShapes[slot];
    // The new reference is taken before the old one is dropped. If a slot is given the shape it
    // already holds with a count of 1, the count goes to 2 and back; the other order would free
    // the shape first. A null shape empties the slot.
    if (shape) ++shape->m_uwReferenceCount;
    ShsDropShape(held);
    held = shape;
}

COL_st_Primitive* PHY_fn_pstGetShape(const PHY_st_ShapeSet* set, uint32_t slot) {
    return set && set->m_ppstShapes && slot < set->m_ucShapeCount ? set->m_ppstShapes[slot] : nullptr;
}

// Continues a walk from the index returned last and skips empty slots. With shapes in slots 0 and
// 3 of four, the walk gives 0, then 3, then PHY_k_NoShape with a null shape.
uint8_t PHY_fn_cNextShape(uint8_t index, const PHY_st_ShapeSet* set, COL_st_Primitive** shape) {
    // The index after PHY_k_NoShape would wrap to 0: nothing follows it.
    const uint32_t from = index == PHY_k_NoShape ? PHY_k_ShapeSetMaxShapes : uint32_t(index) + 1;
    for (uint32_t i = from; set && i < set->m_ucShapeCount; ++i) {
        if (COL_st_Primitive* p = PHY_fn_pstGetShape(set, i)) {
            if (shape) *shape = p;
            return static_cast<uint8_t>(i);
        }
    }
    if (shape) *shape = nullptr;
    return PHY_k_NoShape;
}

uint8_t PHY_fn_cFirstShape(const PHY_st_ShapeSet* set, COL_st_Primitive** shape) {
    for (uint32_t i = 0; set && i < set->m_ucShapeCount; ++i) {
        if (COL_st_Primitive* p = PHY_fn_pstGetShape(set, i)) {
            if (shape) *shape = p;
            return static_cast<uint8_t>(i);
        }
    }
    if (shape) *shape = nullptr;
    return PHY_k_NoShape;
}

// Drops one reference, and the last one takes down the shapes, the table and the set. Shapes that
// another set still holds only lose a reference.
void PHY_fn_vReleaseShapeSet(PHY_st_ShapeSet* set) {
    if (!set) return;
    if (set->m_uwReferenceCount > 1) {
        --set->m_uwReferenceCount;
        return;
    }
    for (uint16_t i = 0; set->m_ppstShapes && i < set->m_ucShapeCount; ++i) ShsDropShape(set->m_ppstShapes[i]);
    if (set->m_ppstShapes) MEM_fn_vFree(set->m_ppstShapes);
    // The set holds one reference on its linked set, released by recursion that ends at a null
    // link.
    PHY_fn_vReleaseShapeSet(set->m_pstLinked);
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(set, BIG_g_pstReader);
    MEM_fn_vFree(set);
}

// With a linked set, each slot first gets the source's shape back, undoing any replacement. The
// shapes then held are reset, with or without a link.
void PHY_fn_vResetShapeSet(PHY_st_ShapeSet* set) {
    if (!set) return;
    if (const PHY_st_ShapeSet* source = set->m_pstLinked) {
        for (uint16_t i = 0; i < set->m_ucShapeCount; ++i) PHY_fn_vSetShape(set, PHY_fn_pstGetShape(source, i), i);
    }
    for (uint16_t i = 0; i < set->m_ucShapeCount; ++i)
        if (COL_st_Primitive* p = PHY_fn_pstGetShape(set, i)) COL_fn_vResetPrimitive(p);
}

void PHY_fn_vRelocateShapeSet(PHY_st_ShapeSet* set) {
    if (!MEM_fn_bBeginRelocation(set)) return;
    // The table pointer is corrected before its entries are read through it, and the link before
    // it is followed.
    MEM_fn_vRelocate(set->m_ppstShapes);
    for (uint16_t i = 0; set->m_ppstShapes && i < set->m_ucShapeCount; ++i) MEM_fn_vRelocate(set->m_ppstShapes[i]);
    MEM_fn_vRelocate(set->m_pstLinked);
    if (MEM_fn_bShouldFollow(set->m_pstLinked)) PHY_fn_vRelocateShapeSet(set->m_pstLinked);
}
