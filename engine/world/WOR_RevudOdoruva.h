#pragma once
// The world's super-texture record: the texture-streaming record loaded with
// a world, told each frame where the cameras of its super-texture viewports
// stand so that streaming can favour what they look at.
#include <cstdint>

#include "engine/math/MATH.h"

struct WOR_st_RevudOdoruvaRecord {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucHasCamera;             // a camera position was given since creation
    MATH_st_Vector m_stCameraPosition; // the last one given
    uint32_t m_ulUpdateCount;
    void* m_pvStreamingData;           // the streaming side's block; not owned here
};

// A record without camera, reference count 0, on the engine heap.
WOR_st_RevudOdoruvaRecord* WOR_fn_pstNewRevudOdoruvaRecord();
void WOR_fn_vFreeRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record);
// Updates the record for a viewport camera position.
void WOR_fn_vUpdateRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record, const MATH_st_Vector* cameraPosition);
// Relocation step: header test, then its streaming block pointer.
void WOR_fn_vRelocateRevudOdoruvaRecord(WOR_st_RevudOdoruvaRecord* record);
