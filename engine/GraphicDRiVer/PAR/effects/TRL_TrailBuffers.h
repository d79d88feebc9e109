#pragma once
// The ribbon trails' vertex buffers: dynamic, in the device's default pool,
// released before a device reset and made again after it by the pair of
// reset hooks below. They lie with the particles' buffers, whose module
// holds the visual effects' records.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_StreamedGeometry.h"

constexpr uint32_t TRL_k_TrailBufferBytes = 131072;

extern GDRV_st_StreamGeometry TRL_g_stTrailBuffers;

void TRL_fn_vCreateTrailBuffers();
// Drops the buffers and their batches; nothing when there are none.
void TRL_fn_vReleaseTrailBuffers();
void TRL_fn_vTrailBuffersBeforeReset(void* pvFirst, void* pvSecond);
void TRL_fn_vTrailBuffersAfterReset(void* pvFirst, void* pvSecond);
// Relocation step of the trails' buffer holders and batches.
void TRL_fn_vRelocateTrails();
