/*
 * Creates, releases and relocates heap records that pair a model with a material; release counts
 * references down, and relocation hands both held pointers to the memory module.
 */
#include "engine/rendering/graphics/detail/GFX_GridRenderRecord.h"

#include "engine/foundation/memory/MEM.h"

GFX_st_GridRenderRecord* GFX_fn_pstNewGridRenderRecord(uint8_t kind, GRO_st_Model* model, MAT_st_Material* material,
                                                      uint32_t value, uint8_t valid, uint16_t value0, uint16_t value1,
                                                      uint16_t visualValue) {
    auto* r = static_cast<GFX_st_GridRenderRecord*>(MEM_fn_pvAlloc(sizeof(GFX_st_GridRenderRecord)));
    *r = GFX_st_GridRenderRecord{0, kind, valid, model, material, value, {value0, value1}, visualValue};
    return r;
}

void GFX_fn_vReleaseGridRenderRecord(GFX_st_GridRenderRecord* r) {
    if (!r) return;
    // Counts of 0 and 1 both end in the free below, so a record whose count was never raised goes
    // at its first release.
    if (r->uwReferenceCount > 1) {
        --r->uwReferenceCount;
        return;
    }
    MEM_fn_vFree(r);
}

void GFX_fn_vRelocateGridRenderRecord(GFX_st_GridRenderRecord* r) {
    if (!MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->pstModel);
    MEM_fn_vRelocate(r->pstMaterial);
}
