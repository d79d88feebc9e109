/*
 * Creates, releases and relocates models, each holding at most one counted mesh. A new model
 * starts at count 0, and its last release gives the mesh back before freeing the block.
 */
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Model.h"

#include <cstring>

#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/MEMory/MEM.h"

GRO_st_Model* GRO_fn_pstCreateModel(uint8_t ucElementCount) {
    auto* m = static_cast<GRO_st_Model*>(MEM_fn_pvAlloc(sizeof(GRO_st_Model)));
    std::memset(static_cast<void*>(m), 0, sizeof(*m));
    m->m_ucElementCount = ucElementCount;
    m->m_ucCreated = 1;
    return m;
}

void GRO_fn_vSetModelMesh(GRO_st_Model* pstModel, GRO_cl_Mesh* pstMesh) {
    if (pstModel->m_pstMesh == pstMesh) return;
    // The new mesh gains its reference before the old one is released, and setting the same mesh
    // again changes nothing.
    if (pstMesh) GRO_fn_vAddMeshRef(pstMesh);
    if (pstModel->m_pstMesh) GRO_fn_vReleaseMesh(pstModel->m_pstMesh);
    pstModel->m_pstMesh = pstMesh;
}

void GRO_fn_vReleaseModel(GRO_st_Model* pstModel) {
    if (!pstModel) return;
    if (pstModel->m_uwReferenceCount > 1) {
        --pstModel->m_uwReferenceCount;
        return;
    }
    pstModel->m_uwReferenceCount = 0;
    // A model not made by GRO_fn_pstCreateModel stops here at count 0, keeping its mesh.
    if (!pstModel->m_ucCreated) return;
    if (pstModel->m_pstMesh) GRO_fn_vReleaseMesh(pstModel->m_pstMesh);
    MEM_fn_vFree(pstModel);
}

void GRO_fn_vRelocateModel(GRO_st_Model* pstModel) {
    if (!pstModel || !MEM_fn_bBeginRelocation(pstModel)) return;
    MEM_fn_vRelocate(pstModel->m_pstMesh);
    if (MEM_fn_bShouldFollow(pstModel->m_pstMesh)) GRO_fn_vRelocateMesh(pstModel->m_pstMesh);
}
