/*
 * Keeps the one set of stream buffers shared by the particle effects alive across start, release,
 * device reset and memory relocation. Those steps work on PAR_g_stEffectStreams, while the point
 * size limit is read separately from the driver's capabilities.
 */
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"

#include "engine/rendering/driver/GDRV.h"

GDRV_st_StreamGeometry PAR_g_stEffectStreams{};
float PAR_g_afIndexFloats[PAR_k_IndexFloatCount];
float PAR_g_fPointSizeLimit = PAR_k_DefaultPointSizeLimit;

void PAR_fn_vReadPointSizeLimit() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Without a driver or its capabilities the limit keeps its last value, at first the default.
    if (driver && driver->m_pstCaps) PAR_g_fPointSizeLimit = driver->m_pstCaps->MaxPointSize * PAR_k_PointSizeScale;
}

void PAR_fn_vCreateEffectStreams() {
    // A second start replaces nothing: the buffers made first stay.
    if (!PAR_g_stEffectStreams.m_pstBufferA && !PAR_g_stEffectStreams.m_pstBufferB)
        GDRV_fn_vCreateStreamGeometry(0, PAR_k_StreamBytesA, &PAR_g_stEffectStreams, PAR_k_StreamBytesB);
    if (PAR_g_stEffectStreams.m_stBatches.m_ulCapacity < PAR_k_StreamEntryRoom)
        GDRV_fn_vReserveStreamBatches(&PAR_g_stEffectStreams, PAR_k_StreamEntryRoom);
    for (uint32_t i = 0; i < PAR_k_IndexFloatCount; ++i) PAR_g_afIndexFloats[i] = static_cast<float>(i);
}

void PAR_fn_vReleaseEffectStreams() { GDRV_fn_vReleaseStreamBuffers(&PAR_g_stEffectStreams); }

// The step after the reset tests the sizes, so these must outlast this release or nothing is
// recreated.
void PAR_fn_vStreamBuffersBeforeReset(void*, void*) { GDRV_fn_vReleaseStreamBuffers(&PAR_g_stEffectStreams); }

void PAR_fn_vStreamBuffersAfterReset(void*, void*) {
    // Only buffers that were made before the reset come back.
    if (PAR_g_stEffectStreams.m_ulSizeA || PAR_g_stEffectStreams.m_ulSizeB)
        GDRV_fn_vRecreateStreamGeometry(&PAR_g_stEffectStreams);
}

void PAR_fn_vRelocateEffectStreams() { GDRV_fn_vRelocateStreamGeometry(&PAR_g_stEffectStreams); }
