#pragma once
// The callback manager's per-object record in its initial state. The
// manager takes records from its pool under its mutex and resets each new
// one here before it fills the rest.
#include <cstdint>

#include "engine/math/MATH.h"

struct OBJ_cl_GameObject;

struct SND_tdstGaoRecord {
    OBJ_cl_GameObject* poObject;
    MATH_st_Vector astVectors[2];
    MATH_st_Matrix stMatrix;
    uint32_t ulValue;             // set by the manager after the reset
    float afValues[4];
    uint8_t ucFlag;
    uint32_t aulWords[10];
    uint8_t aucBytes[3];          // the manager sets the first to 0xFF after the reset
};

// Every field to its initial value: the object in the first word, zero
// vectors, the identity matrix, the flag byte 1 and zero everywhere else.
// Allocates nothing.
void SND_fn_vInitGaoRecord(SND_tdstGaoRecord* pstRecord, OBJ_cl_GameObject* poObject);
