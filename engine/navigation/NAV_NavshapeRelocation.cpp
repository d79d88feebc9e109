// Relocation step of a navshape.
#include "engine/MEMory/MEM.h"
#include "engine/navigation/NAV_Navshape.h"

void NAV_fn_vRelocateNavshape(NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape || !MEM_fn_bBeginRelocation(pstNavshape)) return;
    BAS_fn_vRelocateArray(&pstNavshape->m_stElements, &NAV_st_Element::poAnchor);
    // The own network (0x2) or the referenced navshape (0x4); the referenced
    // navshape runs its own step where its holder visits it.
    MEM_fn_vRelocate(pstNavshape->m_pvNetworkOrNavshape);
}
