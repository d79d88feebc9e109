/*
 * Keeps the particles' global pair of stream buffers, a table of indices as floats and the
 * point-size limit. The buffers are made once, released before a device reset and rebuilt after it
 * when the record still carries a size.
 */
#include "engine/GraphicDRiVer/PAR/effects/PAR_StreamBuffers.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"

GDRV_st_StreamGeometry PAR_g_stStreamBuffers{};
float PAR_g_afIndexFloats[PAR_k_IndexFloatCount];
float PAR_g_fPointSizeLimit = PAR_k_DefaultPointSizeLimit;

void PAR_fn_vReadPointSizeLimit() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Without a driver or its caps the limit keeps its present value, at first the default.
    if (driver && driver->m_pstCaps) PAR_g_fPointSizeLimit = driver->m_pstCaps->MaxPointSize * PAR_k_PointSizeScale;
}

void PAR_fn_vCreateStreamBuffers() {
    // A second start replaces nothing: the buffers made first stay.
    if (!PAR_g_stStreamBuffers.m_pstBufferA && !PAR_g_stStreamBuffers.m_pstBufferB)
        GDRV_fn_vCreateStreamGeometry(0, PAR_k_StreamBytesA, &PAR_g_stStreamBuffers, PAR_k_StreamBytesB);
    // Refilled on each call, even when the buffers exist: entry 5 holds 5.0f.
    for (uint32_t i = 0; i < PAR_k_IndexFloatCount; ++i) PAR_g_afIndexFloats[i] = static_cast<float>(i);
}

void PAR_fn_vStreamBuffersBeforeReset(void*, void*) { GDRV_fn_vReleaseStreamBuffers(&PAR_g_stStreamBuffers); }

void PAR_fn_vStreamBuffersAfterReset(void*, void*) {
    // Only buffers that were made before the reset come back.
    if (PAR_g_stStreamBuffers.m_ulSizeA || PAR_g_stStreamBuffers.m_ulSizeB)
        GDRV_fn_vRecreateStreamGeometry(&PAR_g_stStreamBuffers);
}

void PAR_fn_vRelocateStreamBuffers() { GDRV_fn_vRelocateStreamGeometry(&PAR_g_stStreamBuffers); }
