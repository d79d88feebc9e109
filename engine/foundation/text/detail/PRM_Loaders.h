#pragma once
// The loader's handlers of the parameter records (type 0x1DB4) and parameter
// tables (type 0x1DAC), and their releases, which make the loader forget the
// records' addresses. Registered by the engine's module start:
//   LOA_fn_lRegisterLoader(PRM_k_TableType, PRM_fn_pLoadTable);
//   LOA_fn_lRegisterLoader(PRM_k_RecordType, PRM_fn_pLoadRecord);
#include <cstdint>

#include "engine/foundation/text/detail/PRM_Parameter.h"
#include "engine/foundation/bigfile/BIG.h"

// record = handler(entry index, what the request says)
void* PRM_fn_pLoadRecord(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the table entry and requests each record key from the loader; the
// records arrive in the table's list as they are built.
void* PRM_fn_pLoadTable(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The loader forgets the record's address; the record is freed.
void PRM_fn_vReleaseRecord(PRM_st_Record* pstRecord);
// Releases every record of the list, frees the list, makes the loader forget
// the table's address and frees the table.
void PRM_fn_vReleaseTable(PRM_st_Table* pstTable);
