#include "ai/runtime/detail/AI_Objects.h"

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the sequence module a sequence record is only given back its
// reference (its first word counts them); it stays with its loader.
void AI_fn_vDropSequenceReference(SEQ_st_Sequence* pstSequence) {
    uint16_t* count = reinterpret_cast<uint16_t*>(pstSequence);
    if (*count) --*count;
}

// Without the sound interface no object has a sound request.
int32_t AI_fn_lNoSoundRequest(const OBJ_cl_GameObject*) { return -1; }

constexpr AI_st_ObjectServices AI_fn_stDefaultObjectServices() {
    AI_st_ObjectServices t = {AI_OBJECT_SERVICES(ENG_SERVICE_DEFAULT, AI_st_ObjectServices)};
    t.m_pfnReleaseSequence = &AI_fn_vDropSequenceReference;
    t.m_pfnObjectSoundRequest = &AI_fn_lNoSoundRequest;
    return t;
}
}  // namespace

extern constexpr AI_st_ObjectServices AI_k_stDefaultObjectServices = AI_fn_stDefaultObjectServices();
constinit AI_st_ObjectServices AI_g_stObjectServices = AI_k_stDefaultObjectServices;

bool AI_fn_bIsLiveObject(const OBJ_cl_GameObject* pstObject) {
    if (!pstObject) return false;
    // Without the object table's word no address is trusted as an object.
    return AI_g_stObjectServices.m_pfnIsLiveObject(pstObject);
}

AI_st_Instance* AI_fn_pObjectInstance(const OBJ_cl_GameObject* pstObject) {
    if (!AI_fn_bIsLiveObject(pstObject) || !(pstObject->m_ulIdentity & OBJ_k_Id_AIInstance)) return nullptr;
    return pstObject->m_pstAIInstance;
}

OBJ_cl_GameObject* AI_fn_pWorldReferenceObject() {
    return AI_g_stObjectServices.m_pfnWorldObject();
}
