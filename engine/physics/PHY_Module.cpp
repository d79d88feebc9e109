#include "engine/physics/PHY_Module.h"

#include "engine/MEMory/MEM.h"

void PHY_fn_vInitJointModule() {}
void PHY_fn_vCloseJointModule() {}

VRL_st_WorkArea* VRL_fn_pNewWorkArea() {
    auto* area = static_cast<VRL_st_WorkArea*>(MEM_fn_pvAlloc(sizeof(VRL_st_WorkArea)));
    area->m_ulUsed = 0;
    return area;
}

void VRL_fn_vReleaseWorkArea(VRL_st_WorkArea* pstArea) {
    if (pstArea) pstArea->m_ulUsed = 0;
}

void VRL_fn_vInitPool() {}
void VRL_fn_vInitLinks() {}
