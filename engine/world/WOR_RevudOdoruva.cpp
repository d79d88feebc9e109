// The world's super-texture record.
#include "engine/world/WOR_RevudOdoruva.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

WOR_st_RevudOdoruvaRecord* WOR_fn_pstNewRevudOdoruvaRecord() {
    auto* r = static_cast<WOR_st_RevudOdoruvaRecord*>(MEM_fn_pvAlloc(sizeof(WOR_st_RevudOdoruvaRecord)));
    // Clears all fields, so m_ucHasCamera stays 0 until the first update.
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    return r;
}

void WOR_fn_vFreeRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record) {
    if (record) MEM_fn_vFree(record);
}

void WOR_fn_vUpdateRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record, const MATH_st_Vector* cameraPosition) {
    if (!record || !cameraPosition) return;
    // The position is copied, so the caller's vector may go afterwards.
    record->m_stCameraPosition = *cameraPosition;
    record->m_ucHasCamera = 1;
    ++record->m_ulUpdateCount;
}

void WOR_fn_vRelocateRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record) {
    // When the header test returns false the block pointer must be left alone, hence the return
    // before it is touched.
    if (!record || !MEM_fn_bBeginRelocation(record)) return;
    MEM_fn_vRelocate(record->m_pvStreamingData);
}
