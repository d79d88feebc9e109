#include "engine/rendering/particles/effects/detail/PAR_VertexRings.h"

#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"

PAR_st_VertexRingA* PAR_fn_pstVertexRingA() { return &PAR_g_stEffectStreams; }
PAR_st_VertexRingB* PAR_fn_pstVertexRingB() { return &TRL_g_stSharedStream; }

bool PAR_fn_bBeginRingWrites() {
    // Each ring is begun even when the other failed: a lost buffer of one
    // must not keep the other's writers from the frame.
    const bool a = GDRV_fn_bRestartStreamGeometry(PAR_fn_pstVertexRingA());
    const bool b = GDRV_fn_bNextDynamicBuffer(PAR_fn_pstVertexRingB());
    return a && b;
}

void PAR_fn_vEndRingWrites() {
    GDRV_fn_vUnlockStreamGeometry(PAR_fn_pstVertexRingA());
    GDRV_fn_vUnlockDynamicStream(PAR_fn_pstVertexRingB());
}
