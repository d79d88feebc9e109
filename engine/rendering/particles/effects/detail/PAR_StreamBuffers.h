#pragma once
// The particles' dynamic stream buffers, rebuilt on the processor every
// frame, and the table of the 256 floats 0.0 to 255.0 that their vertex
// shaders index by particle. The buffers live in the device's default pool:
// the pair of reset hooks below releases them before a device reset and
// makes them again after it.
#include <cstdint>

#include "engine/rendering/driver/GDRV_DeviceResources.h"

constexpr uint32_t PAR_k_StreamBytesA = 65536;    // point sprites (separate-stream devices)
constexpr uint32_t PAR_k_StreamBytesB = 819200;   // quads, four vertices a particle
constexpr uint32_t PAR_k_StreamEntryRoom = 5120;  // emitters queued in one frame
constexpr uint32_t PAR_k_IndexFloatCount = 256;

extern GDRV_st_StreamGeometry PAR_g_stEffectStreams;
extern float PAR_g_afIndexFloats[PAR_k_IndexFloatCount];
// The particle point-size limit (pixels x 327.67): 256 pixels until the
// device's maximum point size is read.
extern float PAR_g_fPointSizeLimit;
constexpr float PAR_k_DefaultPointSizeLimit = 83883.5f;
constexpr float PAR_k_PointSizeScale = 327.67f;

// Reads the limit from the device's maximum point size; nothing without a
// driver (the limit keeps its value).
void PAR_fn_vReadPointSizeLimit();

// Makes both buffers (the second takes both sizes on a device without
// separate streams) with room for the draw entries, and fills the index table.
void PAR_fn_vCreateEffectStreams();
// Drops both buffers and the entry list.
void PAR_fn_vReleaseEffectStreams();
// The device-reset hooks of the buffers (arguments unused).
void PAR_fn_vStreamBuffersBeforeReset(void* pvFirst, void* pvSecond);
void PAR_fn_vStreamBuffersAfterReset(void* pvFirst, void* pvSecond);
// Relocation step of the buffers' holders and batches.
void PAR_fn_vRelocateEffectStreams();
