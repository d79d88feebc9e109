#include "ai/runtime/AI_Objects.h"

#include "engine/objects/OBJ_GameObject.h"

namespace {

AI_st_ObjectServices g_stServices{nullptr, nullptr};

}  // namespace

void AI_fn_vSetObjectServices(const AI_st_ObjectServices* pstServices) {
    g_stServices = pstServices ? *pstServices : AI_st_ObjectServices{nullptr, nullptr};
}

bool AI_fn_bIsLiveObject(const OBJ_cl_GameObject* pstObject) {
    if (!pstObject) return false;
    // Without the object table's word no address is trusted as an object.
    return g_stServices.m_pfnIsLiveObject && g_stServices.m_pfnIsLiveObject(pstObject);
}

AI_st_Instance* AI_fn_pObjectInstance(const OBJ_cl_GameObject* pstObject) {
    if (!AI_fn_bIsLiveObject(pstObject) || !(pstObject->m_ulIdentity & OBJ_k_Id_AIInstance)) return nullptr;
    return pstObject->m_pstAIInstance;
}

OBJ_cl_GameObject* AI_fn_pWorldReferenceObject() {
    return g_stServices.m_pfnWorldObject ? g_stServices.m_pfnWorldObject() : nullptr;
}
