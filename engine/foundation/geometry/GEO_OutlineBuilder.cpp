/*
 * Empties the shared builder's point and record arrays, or does nothing while no builder is set.
 */
#include "engine/foundation/geometry/detail/GEO_OutlineBuilder.h"

GEO_st_OutlineBuilder* GEO_g_pstOutlineBuilder = nullptr;

void GEO_fn_vResetOutlineBuilder() {
    GEO_st_OutlineBuilder* builder = GEO_g_pstOutlineBuilder;
    if (!builder) return;
    BAS_fn_vClearArray(&builder->stPoints);
    BAS_fn_vClearArray(&builder->stRecords);
}
