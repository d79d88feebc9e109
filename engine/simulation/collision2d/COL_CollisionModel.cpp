#include "engine/simulation/collision2d/detail/COL_CollisionModel.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

COL_st_CollisionModel* COL_fn_pstNewCollisionModel(uint16_t uwEntryCount) {
    auto* model = static_cast<COL_st_CollisionModel*>(MEM_fn_pvAlloc(sizeof(COL_st_CollisionModel)));
    std::memset(model, 0, sizeof(COL_st_CollisionModel));
    if (uwEntryCount) {
        model->m_ppvEntries = static_cast<void**>(MEM_fn_pvAlloc(sizeof(void*) * uwEntryCount));
        std::memset(model->m_ppvEntries, 0, sizeof(void*) * uwEntryCount);
    }
    model->m_uwEntryCount = uwEntryCount;
    return model;
}

void COL_fn_vReleaseCollisionModel(COL_st_CollisionModel* pstModel) {
    if (!pstModel) return;
    if (pstModel->m_uwReferenceCount > 1) {
        --pstModel->m_uwReferenceCount;
        return;
    }
    // A loaded list leaves the loader's table so that its key loads again; the
    // items are shared records the list holds no reference to.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstModel, BIG_g_pstReader);
    if (pstModel->m_ppvEntries) {
        // Items still on their way deliver nowhere, not into the freed table.
        LOA_fn_vMoveResultAddresses(pstModel->m_ppvEntries, sizeof(void*) * pstModel->m_uwEntryCount, nullptr);
        MEM_fn_vFree(pstModel->m_ppvEntries);
    }
    MEM_fn_vFree(pstModel);
}

void COL_fn_vRelocateCollisionModel(COL_st_CollisionModel* pstModel) {
    if (!MEM_fn_bBeginRelocation(pstModel)) return;
    MEM_fn_vRelocate(pstModel->m_ppvEntries);
    MEM_fn_vRelocate(pstModel->m_pstDynamicsModel);
    // Each item pointer of the (already moved) table.
    for (uint16_t i = 0; pstModel->m_ppvEntries && i < pstModel->m_uwEntryCount; ++i)
        MEM_fn_vRelocate(pstModel->m_ppvEntries[i]);
}
