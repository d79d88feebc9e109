// The parameter types' loader handlers.
#include "engine/foundation/text/PRM_Loaders.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG_Bigfile.h"
#include "engine/foundation/bigfile/LOA_Loader.h"

namespace {

bool forgetAddress(void* pvAddress) { return BIG_g_pstReader && LOA_fn_bForgetAddress(pvAddress, BIG_g_pstReader); }

}  // namespace

void* PRM_fn_pLoadRecord(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntry(lEntry, &size);
    ByteReader entry(data, data ? size : 0);
    return PRM_fn_pReadRecord(&entry);
}

void* PRM_fn_pLoadTable(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntry(lEntry, &size);
    ByteReader entry(data, data ? size : 0);
    return PRM_fn_pReadTable(&entry, LOA_fn_bRequestLoad);
}

void PRM_fn_vReleaseRecord(PRM_st_Record* pstRecord) {
    if (!pstRecord) return;
    forgetAddress(pstRecord);
    PRM_fn_vFreeRecord(pstRecord);
}

void PRM_fn_vReleaseTable(PRM_st_Table* pstTable) { PRM_fn_vFreeTable(pstTable, forgetAddress); }
