/*
 * Makes, drops and relocates the one vertex stream the trails share. The record's size and buffer
 * pointer carry the state: a size without a buffer after a reset means the stream has to be made
 * again at that size.
 */
#include "engine/GraphicDRiVer/PAR/effects/TRL_TrailBuffers.h"

GDRV_st_DynamicStream TRL_g_stSharedStream{};

void TRL_fn_vCreateTrailBuffers() {
    if (TRL_g_stSharedStream.m_pstBuffer) return;
    GDRV_fn_vCreateDynamicStream(&TRL_g_stSharedStream, TRL_k_SharedStreamBytes);
}

void TRL_fn_vReleaseTrailBuffers() { GDRV_fn_vReleaseDynamicStream(&TRL_g_stSharedStream); }

void TRL_fn_vTrailBuffersBeforeReset(void*, void*) { TRL_fn_vReleaseTrailBuffers(); }

void TRL_fn_vTrailBuffersAfterReset(void*, void*) {
    // Only a stream that existed before the reset is made again.
    if (TRL_g_stSharedStream.m_ulBufferSize && !TRL_g_stSharedStream.m_pstBuffer)
        GDRV_fn_vCreateDynamicStream(&TRL_g_stSharedStream, TRL_g_stSharedStream.m_ulBufferSize);
}

void TRL_fn_vRelocateTrails() { GDRV_fn_vRelocateDynamicStream(&TRL_g_stSharedStream); }
