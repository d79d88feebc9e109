// Force fields of the dust effects; in the particle module because the
// particle advance reads them, and the world's section is read through the
// world record alone.
#include "engine/rendering/particles/detail/DFX_ForceFields.h"

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

// Borrowed pointers into the objects' extended records; only the first DFX_g_ulForceFieldCount
// entries are valid, and each update rebuilds them from the start.
const DFX_st_ForceField* DFX_g_apstForceFields[DFX_k_MaxForceFields];
uint32_t DFX_g_ulForceFieldCount;

void DFX_fn_vUpdateForceFields(WOR_cl_World* world, float frameTime) {
    DFX_g_ulForceFieldCount = 0;
    if (!world) return;
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    if (!b.ppoBlock) return;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_CatViews];
    constexpr OBJ_fl_Identity kField = OBJ_k_Id_ViewComponent | OBJ_k_Id_Extended;
    for (uint32_t i = 0; i < b.aulCount[WOR_k_CatViews]; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        if (!o || (o->m_ulIdentity & kField) != kField || !o->m_pstExtended || !o->m_pstExtended->pstView) continue;
        // Fields beyond the table's capacity are left out for this frame and are not updated
        // either.
        if (DFX_g_ulForceFieldCount == DFX_k_MaxForceFields) break;
        DFX_st_ForceField* field = o->m_pstExtended->pstView;
        DFX_g_apstForceFields[DFX_g_ulForceFieldCount++] = field;
        // An end not above the start is moved to a minimum span after it, and the change stays in
        // the field itself.
        if (!(field->m_fActiveEnd > field->m_fActiveStart)) field->m_fActiveEnd = field->m_fActiveStart + DFX_k_MinFieldSpan;
        // The owner's matrix is looked up again each pass and becomes null when the object has
        // none, so no old pointer lingers.
        field->m_pstOwnerMatrix =
            (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform ? OBJ_fn_pstMatrix(o) : nullptr;
        DFX_fn_vUpdateDustEmitter(field, frameTime);
    }
}
