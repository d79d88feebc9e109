#pragma once
// The global outline builder: the points (three floats) and two-word records
// from which an outline is put together. It exists only while a caller has
// made it (GEO_g_pstOutlineBuilder null otherwise); the world restart empties
// it so that nothing built for the old state of the world is carried over.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct GEO_st_OutlineRecord {
    uint32_t ulFirst;
    uint32_t ulSecond;
};

struct GEO_st_OutlineBuilder {
    BAS_st_Array<MATH_st_Vector> stPoints;
    BAS_st_Array<GEO_st_OutlineRecord> stRecords;
};

extern GEO_st_OutlineBuilder* GEO_g_pstOutlineBuilder;

// Both counts to 0; the room stays. Nothing without a builder.
void GEO_fn_vResetOutlineBuilder();
