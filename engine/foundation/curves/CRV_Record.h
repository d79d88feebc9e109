#pragma once
// Curve records as the bigfile loader sees them: the loader function of
// their type and their release. The math library reads and evaluates the
// records; their life follows the loader's, which math stays below.
#include <cstdint>

#include "engine/foundation/math/CRV.h"
#include "engine/foundation/bigfile/BIG.h"

// The loader of CRV_k_RecordType: a record with reference count 0, or null
// (reported) when the entry's payload is bad.
void* CRV_fn_pLoadRecord(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Count - 1; at 0 the loader forgets the record's address and the value and
// the block are freed.
void CRV_fn_vRelease(CRV_st_Record* record);

// The rest of the module's face.
#include "engine/foundation/curves/detail/MATH_Module.h"
