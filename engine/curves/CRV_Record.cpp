#include "engine/curves/CRV_Record.h"

#include "engine/MEMory/MEM.h"
#include "engine/base/ByteStream.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"

void* CRV_fn_pLoadRecord(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntry(lEntry, &size);
    ByteReader entry(data, data ? size : 0);
    return CRV_fn_pReadRecord(entry);
}

void CRV_fn_vRelease(CRV_st_Record* record) {
    if (--record->uwRefCount != 0) return;
    // The loader keeps the address under its key: forget it so that the key
    // loads again on the next request.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(record, BIG_g_pstReader);
    CRV_fn_vFree(&record->stValue);
    MEM_fn_vFree(record);
}
