/*
 * Steps the non-null visuals in a world's list by one bounded frame time, unless its freeze mode
 * is set.
 */
#include "engine/game/world/detail/GFX_CrossViewportInfo.h"

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/records/world/WOR_Record.h"

void GFX_fn_vUpdateCrossViewportInfo(WOR_cl_World* world, float frameTime) {
    if (!world || world->m_ucFreezeMode) return;
    float step = frameTime > 0.2f ? 0.2f : frameTime;
    // Written negated so that NaN, which slips through the cap above, becomes 0 just as negative
    // times do.
    if (!(step > 0.0f)) step = 0.0f;
    void** entries = BAS_fn_pGetData(&world->m_stVisualList);
    for (uint32_t i = 0; i < world->m_stVisualList.m_ulCount; ++i) {
        void* entry = entries[i];
        if (entry) GFX_fn_vStepVisual(static_cast<GFX_st_Visual*>(entry), step);
    }
}
