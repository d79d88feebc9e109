#pragma once
// The light table as drawing sees it: once a frame, while the safe data is
// stored, the table's slot count and, per slot, the frame's copy of its light
// (null for a light without one) are written into the safe-data arena. While
// a thread reads the safe data, the table's readers answer from that
// snapshot, so drawing never meets a live light.
#include <cstdint>

#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_Services.h"

// The snapshot in the arena: the slot count, then that many light-copy
// pointers.
struct LIG_st_LightTableSnapshot {
    uint32_t m_ulCount;
    LIG_st_Light** m_ppstSlots;
};

// Handle of the latest snapshot; 0xFFFFFFFF before any and when the last
// one did not fit (drawing then sees no light).
extern uint32_t LIG_g_ulLightTableSnapshot;

// Writes the snapshot of the table as it is now; called by the safe-data
// store after every light has its copy.
void LIG_fn_vSnapshotLightTable();
// The snapshot of this frame, or null.
const LIG_st_LightTableSnapshot* LIG_fn_pstGetLightTableSnapshot();
// True while the calling thread draws from the frame's snapshot.
bool LIG_fn_bThreadReadsSnapshot();
