#include "engine/GraphicDRiVer/PAR/effects/TRL_TrailBuffers.h"

GDRV_st_StreamGeometry TRL_g_stTrailBuffers{};

void TRL_fn_vCreateTrailBuffers() {
    if (TRL_g_stTrailBuffers.m_pstBufferA || TRL_g_stTrailBuffers.m_pstBufferB) return;
    // One stream: a trail's vertices carry all their attributes together.
    GDRV_fn_vCreateStreamGeometry(0, 0, &TRL_g_stTrailBuffers, TRL_k_TrailBufferBytes);
}

void TRL_fn_vReleaseTrailBuffers() { GDRV_fn_vReleaseStreamBuffers(&TRL_g_stTrailBuffers); }

void TRL_fn_vTrailBuffersBeforeReset(void*, void*) { TRL_fn_vReleaseTrailBuffers(); }

void TRL_fn_vTrailBuffersAfterReset(void*, void*) {
    if (TRL_g_stTrailBuffers.m_ulSizeA || TRL_g_stTrailBuffers.m_ulSizeB)
        GDRV_fn_vRecreateStreamGeometry(&TRL_g_stTrailBuffers);
}

void TRL_fn_vRelocateTrails() { GDRV_fn_vRelocateStreamGeometry(&TRL_g_stTrailBuffers); }
