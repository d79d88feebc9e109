#include "engine/sequences/SEQ_Services.h"

#include "engine/objects/record/OBJ_Record.h"

SEQ_st_Services SEQ_g_stServices = {};

void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject) {
    if (!poObject) return;
    if (SEQ_g_stServices.m_pfnReleaseObject)
        SEQ_g_stServices.m_pfnReleaseObject(poObject);
    else if (poObject->m_uwReferenceCount)
        --poObject->m_uwReferenceCount;
}
