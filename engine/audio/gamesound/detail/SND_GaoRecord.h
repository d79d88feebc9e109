#pragma once
// The callback manager's per-object record (its info record on a followed
// game object). The manager takes records from its pool under its mutex and
// resets each new one here before it fills the rest.
#include <cstdint>

#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;

struct SND_tdstGaoRecord {
    OBJ_cl_GameObject* poObject;  // null: a free record
    MATH_st_Vector stPosition;    // world space
    MATH_st_Vector stVelocity;    // of the object's physics bodies, else 0
    MATH_st_Matrix stOrientation;
    uint32_t ulValue;             // set by the manager after the reset
    float afValues[4];
    uint8_t ucFlag;
    SND_tdstComponentParameters stParameters;  // copy of the component's block
    uint8_t ucTag;                // the manager sets it to 0xFF after the reset
    uint8_t ucMarkerState;        // SND_k_ucMarker... of the callback manager
    uint8_t ucBlockFlags;         // SND_k_ucGaoInfoBlockValid
};

// Every field to its initial value: the object in the first word, zero
// vectors, the identity matrix, the flag byte 1 and zero everywhere else.
// Allocates nothing.
void SND_fn_vInitGaoRecord(SND_tdstGaoRecord* pstRecord, OBJ_cl_GameObject* poObject);
