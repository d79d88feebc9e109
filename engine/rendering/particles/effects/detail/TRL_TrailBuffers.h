#pragma once
// The ribbon trails' shared stream: one dynamic vertex buffer that every
// trail writes its ribbon into each frame ("Special FX" locks it before the
// effect sets update and unlocks it after) and that the trail draw reads. It
// lives in the device's default pool: released before a device reset and
// made again after it by the pair of reset hooks below. It lies with the
// particles' buffers, whose module holds the visual effects' records.
#include <cstdint>

#include "engine/rendering/driver/GDRV_DeviceResources.h"

constexpr uint32_t TRL_k_SharedStreamBytes = 288000;
constexpr uint32_t TRL_k_SpareBufferCount = 3;

struct GDRV_st_BufferHandle;

extern GDRV_st_DynamicStream TRL_g_stSharedStream;
// Three further dynamic buffers of the stream's size made with it, one
// reference each, and the index of the current one.
extern GDRV_st_BufferHandle* TRL_g_apstSpareBuffers[TRL_k_SpareBufferCount];
extern uint32_t TRL_g_ulSpareIndex;

// Creates the stream and the three further buffers (index 0); nothing when
// the stream exists.
void TRL_fn_vCreateTrailBuffers();
// Drops the stream's buffer and entries and the further buffers; nothing
// when there are none.
void TRL_fn_vReleaseTrailBuffers();
void TRL_fn_vTrailBuffersBeforeReset(void* pvFirst, void* pvSecond);
void TRL_fn_vTrailBuffersAfterReset(void* pvFirst, void* pvSecond);
// Relocation step of the stream's buffer holder and entries and of the
// further buffers' holders.
void TRL_fn_vRelocateTrailBuffers();
