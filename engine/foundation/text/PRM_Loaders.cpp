// The parameter types' loader handlers.
#include "engine/foundation/text/detail/PRM_Loaders.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

bool forgetAddress(void* pvAddress) { return BIG_g_pstReader && LOA_fn_bForgetAddress(pvAddress, BIG_g_pstReader); }

// A table's keys name parameter records: a key naming a record of another
// type (damaged data) is refused, or the table would read and free that
// record as one of its own.
bool requestRecord(uint32_t ulKey, uint16_t uwFlags, uintptr_t ulUser, void** ppvResult) {
    return LOA_fn_bRequestLoadAs(ulKey, PRM_k_RecordType, uwFlags, ulUser, ppvResult);
}

}  // namespace

void* PRM_fn_pLoadRecord(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, PRM_k_RecordType, "Parameter record", LOA_k_RecordView);
    return PRM_fn_pReadRecord(record);
}

void* PRM_fn_pLoadTable(int32_t lEntry, const LOA_st_LoadContext&) {
    // A view is enough: the table copies its keys out before it requests any.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, PRM_k_TableType, "Parameter table", LOA_k_RecordView);
    return PRM_fn_pReadTable(record, requestRecord);
}

void PRM_fn_vReleaseRecord(PRM_st_Record* pstRecord) {
    if (!pstRecord) return;
    forgetAddress(pstRecord);
    PRM_fn_vFreeRecord(pstRecord);
}

void PRM_fn_vReleaseTable(PRM_st_Table* pstTable) { PRM_fn_vFreeTable(pstTable, forgetAddress); }
