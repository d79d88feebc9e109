#include "ai/runtime/AI_Objects.h"

#include "engine/objects/record/OBJ_Record.h"

AI_st_ObjectServices AI_g_stObjectServices{};

bool AI_fn_bIsLiveObject(const OBJ_cl_GameObject* pstObject) {
    if (!pstObject) return false;
    // Without the object table's word no address is trusted as an object.
    return AI_g_stObjectServices.m_pfnIsLiveObject && AI_g_stObjectServices.m_pfnIsLiveObject(pstObject);
}

AI_st_Instance* AI_fn_pObjectInstance(const OBJ_cl_GameObject* pstObject) {
    if (!AI_fn_bIsLiveObject(pstObject) || !(pstObject->m_ulIdentity & OBJ_k_Id_AIInstance)) return nullptr;
    return pstObject->m_pstAIInstance;
}

OBJ_cl_GameObject* AI_fn_pWorldReferenceObject() {
    return AI_g_stObjectServices.m_pfnWorldObject ? AI_g_stObjectServices.m_pfnWorldObject() : nullptr;
}
