#include "engine/foundation/curves/CRV_Record.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

void* CRV_fn_pLoadRecord(int32_t lEntry, const LOA_st_LoadContext&) {
    // The value follows the record's key list.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, CRV_k_RecordType, "Curve record", LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    return CRV_fn_pReadRecord(record.data());
}

void CRV_fn_vRelease(CRV_st_Record* record) {
    if (--record->uwRefCount != 0) return;
    // The loader keeps the address under its key: forget it so that the key
    // loads again on the next request.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(record, BIG_g_pstReader);
    CRV_fn_vFree(&record->stValue);
    MEM_fn_vFree(record);
}
