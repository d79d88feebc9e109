/*
 * Wraps a table of function pointers through which sequences reach objects, sounds and
 * post-process sets. Each wrapper tests its entry before calling it, so the table may be partly
 * filled.
 */
#include "engine/sequences/SEQ_Services.h"

#include "engine/MEMory/MEM.h"
#include "engine/objects/record/OBJ_Record.h"

SEQ_st_Services SEQ_g_stServices = {};

void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject) {
    if (!poObject) return;
    // Without the entry the count stops at 0 instead of wrapping round, and the object itself is
    // not freed.
    if (SEQ_g_stServices.m_pfnReleaseObject)
        SEQ_g_stServices.m_pfnReleaseObject(poObject);
    else if (poObject->m_uwReferenceCount)
        --poObject->m_uwReferenceCount;
}

void SEQ_fn_vFollowSoundBank(SND_tdstSoundBank* pstBank) {
    if (pstBank && MEM_fn_bShouldFollow(pstBank) && SEQ_g_stServices.m_pfnFixUpSoundBank)
        SEQ_g_stServices.m_pfnFixUpSoundBank(pstBank);
}

void SEQ_fn_vFollowSoundMix(SND_tdstSoundMix* pstMix) {
    if (pstMix && MEM_fn_bShouldFollow(pstMix) && SEQ_g_stServices.m_pfnFixUpSoundMix)
        SEQ_g_stServices.m_pfnFixUpSoundMix(pstMix);
}

void SEQ_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField) {
    if (SEQ_g_stServices.m_pfnRelocatePostProcessParamsRef)
        SEQ_g_stServices.m_pfnRelocatePostProcessParamsRef(ppstField);
    else
        MEM_fn_vRelocate(*ppstField);
}
