#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"

#include "engine/MEMory/MEM.h"

void GDRV_fn_vInitEnvironment(GDRV_st_Environment* environment) {
    for (auto& slot : environment->aafColours)
        for (float& c : slot) c = 1.0f;
}

WOR_st_EnvironmentHolder* GDRV_fn_pstNewLocalEnvironment() {
    auto* holder = static_cast<WOR_st_EnvironmentHolder*>(MEM_fn_pvAlloc(sizeof(WOR_st_EnvironmentHolder)));
    holder->m_uwReferenceCount = 0;
    holder->m_ucByte = 0;
    holder->m_pstEnvironment = static_cast<GDRV_st_Environment*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Environment)));
    GDRV_fn_vInitEnvironment(holder->m_pstEnvironment);
    holder->m_ulKey = 0xFFFFFFFFu;
    return holder;
}

void GDRV_fn_vReleaseLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!holder) return;
    if (--holder->m_uwReferenceCount != 0) return;
    MEM_fn_vFree(holder->m_pstEnvironment);
    MEM_fn_vFree(holder);
}

void GDRV_fn_vRelocateLocalEnvironment(WOR_st_EnvironmentHolder* holder) {
    if (!MEM_fn_bBeginRelocation(holder)) return;
    MEM_fn_vRelocate(holder->m_pstEnvironment);
}
