/*
 * Starts or switches the procedure on one track of an object's AI instance, and reads an
 * instance's first variable block and arrays of object pointers. Calls that take an object reach
 * its instance through InstanceOf, so an object without one ends in false, null or no action.
 * AI_fn_bMenuCanFire is the range check to make before AI_fn_vMenuRunProcedure, which passes its
 * track number on as given.
 */
#include "ai/runtime/detail/AI_MenuFire.h"

#include "ai/runtime/detail/AI_Array.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// A fired procedure runs only while the instance's state byte is at most 7.
constexpr uint8_t kLastRunnableState = 7;

// The pointer is read only when the identity carries the AI bit; other objects count as having no
// instance.
AI_st_Instance* InstanceOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
}

}  // namespace

// On success the optional output receives the procedure the track holds now; on false it is left
// untouched.
bool AI_fn_bMenuCanFire(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t* pucProcedure) {
    AI_st_Instance* a = InstanceOf(pOwner);
    if (!a || a->m_ucPriority > kLastRunnableState || ucTrack >= a->m_ucTrackCount) return false;
    if (pucProcedure) *pucProcedure = a->m_pstTracks[ucTrack].m_ucProcedure;
    return true;
}

void AI_fn_vMenuRunProcedure(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure) {
    AI_st_Instance* a = InstanceOf(pOwner);
    AI_st_Engine* e = AI_g_pstEngine;
    if (!a || !e) return;
    // The engine's current and owner context must name this object before the run, and it stays so
    // afterwards.
    e->m_pstCurrentObject = e->m_pstOwnerObject = pOwner;
    e->m_pstCurrentInstance = e->m_pstOwnerInstance = a;
    AI_fn_vRunProcedureInTrack(ucTrack, ucProcedure);
}

void AI_fn_vApplyRequestedProcedure(OBJ_cl_GameObject* pOwner, uint8_t ucTrack, uint8_t ucProcedure) {
    AI_st_Instance* a = InstanceOf(pOwner);
    if (!a || ucTrack >= a->m_ucTrackCount) return;
    AI_st_TrackSlot* t = &a->m_pstTracks[ucTrack];
    // A wait of -1 means none is pending; otherwise it is cancelled before the track runs.
    if (t->m_wPendingWait != -1) {
        t->m_wPendingWait = -1;
        t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
        t->m_ucWait = static_cast<uint8_t>(t->m_ucWait | 0x0F);
    }
    if (AI_fn_bTrackProcedureHasBody(a, ucTrack)) AI_fn_vRunTrack(pOwner, a, ucTrack);
    // The run hands the slot back as it was: the slot is re-read.
    t = &a->m_pstTracks[ucTrack];
    t->m_ucWait = static_cast<uint8_t>(t->m_ucWait | 0x80);
    // Stored last, so the run above still sees the slot's previous procedure.
    t->m_ucProcedure = ucProcedure;
}

void AI_fn_vSetEngineBusy(uint8_t ucBusy) {
    if (AI_g_pstEngine) AI_g_pstEngine->m_ucBusy = ucBusy;
}

void* AI_fn_pFirstModelVariables(OBJ_cl_GameObject* pObject, uint32_t* pulSize) {
    AI_st_Instance* a = InstanceOf(pObject);
    if (!a || a->m_ucModelSlotCount == 0 || !a->m_apstModels[0]) return nullptr;
    // Rounds up to whole 4-byte words: 13 becomes 16, while 12 stays 12.
    if (pulSize) *pulSize = (a->m_apstModels[0]->m_ulInstanceBlockSize + 3u) & ~3u;
    return a->m_apucBlocks[0];
}

int32_t AI_fn_lArrayObjectCount(uint32_t ulHandle) {
    const AI_st_Array* array = AI_fn_pObjectFromHandle(ulHandle);
    // Elements under 4 bytes cannot hold a pointer word, so such an array counts as empty.
    return array && array->m_pucData && array->m_uwElementSize >= 4 ? array->m_lCount : 0;
}

OBJ_cl_GameObject* AI_fn_pArrayObjectAt(uint32_t ulHandle, int32_t lIndex) {
    const AI_st_Array* array = AI_fn_pObjectFromHandle(ulHandle);
    if (!array || !array->m_pucData || array->m_uwElementSize < 4 || lIndex < 0 || lIndex >= array->m_lCount)
        return nullptr;
    return static_cast<OBJ_cl_GameObject*>(
        AI_fn_pLoadPointerWord(array->m_pucData + size_t(lIndex) * array->m_uwElementSize));
}
