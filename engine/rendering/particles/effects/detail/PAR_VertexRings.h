#pragma once
// The two vertex rings the effect sets write into while "Special FX" updates
// them and that Draw reads later in the same frame: ring A is the particles'
// stream buffers, ring B the trails' shared stream, a ring of one buffer.
// Writing begins with both rings emptied and locked and ends with both
// unlocked.
#include "engine/rendering/driver/GDRV_DeviceResources.h"

using PAR_st_VertexRingA = GDRV_st_StreamGeometry;
using PAR_st_VertexRingB = GDRV_st_DynamicStream;

// The rings (the buffers' owners, which make and release them).
PAR_st_VertexRingA* PAR_fn_pstVertexRingA();
PAR_st_VertexRingB* PAR_fn_pstVertexRingB();

// Both rings start the frame's writing: write positions, batch counts and
// the buffer index go to 0 (one buffer: the index stays 0) and the buffers
// that exist are locked with a discarding lock. False when a lock failed;
// that ring is then left unlocked and its writers find no lock pointer.
bool PAR_fn_bBeginRingWrites();
// Every ring buffer still locked is unlocked and its lock pointer cleared.
void PAR_fn_vEndRingWrites();
