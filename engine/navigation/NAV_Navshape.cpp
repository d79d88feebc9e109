/*
 * Finds the object that anchors a navshape and gives up references to navshapes. The last release
 * frees the elements and the owned network before the record, whose fields lead to both.
 */
#include "engine/navigation/NAV_Navshape.h"

#include "engine/navigation/NAV_Network.h"

OBJ_cl_GameObject* NAV_fn_poFirstElementObject(const NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape || pstNavshape->m_stElements.m_ulCount == 0) return nullptr;
    return BAS_fn_pGetElement(&pstNavshape->m_stElements, 0)->poAnchor;
}

void NAV_fn_vReleaseNavshape(NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape) return;
    // With a count of 3, two releases leave 2 and then 1, and the third frees the record without
    // storing 0.
    if (pstNavshape->m_uwReferenceCount > 1) {
        --pstNavshape->m_uwReferenceCount;
        return;
    }
    BAS_fn_vFreeArray(&pstNavshape->m_stElements);
    // A navshape owns its network; one that refers to another owns nothing of it.
    if (pstNavshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
        NAV_fn_vReleaseNetwork(static_cast<NAV_st_Network*>(pstNavshape->m_pvNetworkOrNavshape));
    MEM_fn_vFree(pstNavshape);
}
