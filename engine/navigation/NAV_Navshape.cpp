#include "engine/navigation/NAV_Navshape.h"

OBJ_cl_GameObject* NAV_fn_poFirstElementObject(const NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape || pstNavshape->m_stElements.m_ulCount == 0) return nullptr;
    return BAS_fn_pGetElement(&pstNavshape->m_stElements, 0)->poAnchor;
}
