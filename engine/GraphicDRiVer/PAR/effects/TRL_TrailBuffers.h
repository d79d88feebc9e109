#pragma once
// The ribbon trails' shared stream: one dynamic vertex buffer that every
// trail writes its ribbon into each frame ("Special FX" locks it before the
// effect sets update and unlocks it after) and that the trail draw reads. It
// lives in the device's default pool: released before a device reset and
// made again after it by the pair of reset hooks below. It lies with the
// particles' buffers, whose module holds the visual effects' records.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_DynamicStream.h"

constexpr uint32_t TRL_k_SharedStreamBytes = 288000;

extern GDRV_st_DynamicStream TRL_g_stSharedStream;

// Creates the stream; nothing when it exists.
void TRL_fn_vCreateTrailBuffers();
// Drops the stream's buffer and entries; nothing when there are none.
void TRL_fn_vReleaseTrailBuffers();
void TRL_fn_vTrailBuffersBeforeReset(void* pvFirst, void* pvSecond);
void TRL_fn_vTrailBuffersAfterReset(void* pvFirst, void* pvSecond);
// Relocation step of the stream's buffer holder and entries.
void TRL_fn_vRelocateTrails();
