#pragma once
// The draw builder of effect emitters: while "Special FX" keeps the effect
// streams locked, each visible point-sprite or quad emitter queues one draw
// entry and writes its particles' vertices into the streams (stream 0 one
// vertex per point sprite, stream 1 four per quad). The effect draws find the
// entry later through the emitter's draw index.
//
// Draw entry (GDRV_st_StreamBatch): point offset, point count, quad offset,
// quad count, then the emitter.
#include <cstdint>

#include "engine/rendering/driver/GDRV_DeviceResources.h"

struct PAR_st_EffectEmitter;

constexpr uint32_t PAR_k_EntryPointOffset = 0;
constexpr uint32_t PAR_k_EntryPointCount = 1;
constexpr uint32_t PAR_k_EntryQuadOffset = 2;
constexpr uint32_t PAR_k_EntryQuadCount = 3;

constexpr uint32_t PAR_k_PointVertexBytes = 32;
constexpr uint32_t PAR_k_QuadVertexBytes = 40;
constexpr uint32_t PAR_k_OrientedVertexBytes = 36;

// The corner table and axis order of the current emitter's quads.
extern const float* PAR_g_pafQuadCorners;
extern const int32_t* PAR_g_palQuadAxes;

// Queue and vertex build of one visible emitter of render kind 1 or 3.
void PAR_fn_vQueueEffectDraw(PAR_st_EffectEmitter* e);
// A new entry at the end of the list (the list grows first when full).
GDRV_st_StreamBatch* PAR_fn_pstAppendStreamEntry(BAS_st_Array<GDRV_st_StreamBatch>* pstEntries);
void PAR_fn_vSetEffectSpinAxis(const PAR_st_EffectEmitter* e);
// How many of the live particles the density draws.
uint32_t PAR_fn_ulEffectDrawCount(const PAR_st_EffectEmitter* e);

// The per-layout writers: at most n particles, as many as fit in the stream.
void PAR_fn_vWriteOrbitPointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* pstEntry,
                                    const uint8_t* pucRecords, GDRV_st_StreamGeometry* pstStreams);
void PAR_fn_vWritePointSprites(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* pstEntry,
                               const uint8_t* pucRecords, GDRV_st_StreamGeometry* pstStreams);
void PAR_fn_vWriteOrientedQuads(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* pstEntry,
                                const uint8_t* pucRecords, GDRV_st_StreamGeometry* pstStreams);
void PAR_fn_vWriteQuads64(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* pstEntry,
                          const uint8_t* pucRecords, GDRV_st_StreamGeometry* pstStreams);
void PAR_fn_vWriteQuads80(uint32_t n, const PAR_st_EffectEmitter* e, GDRV_st_StreamBatch* pstEntry,
                          const uint8_t* pucRecords, GDRV_st_StreamGeometry* pstStreams);

// Per-particle values: the colour segment of an age and the sizes.
struct PAR_st_EffectSegment {
    uint32_t m_ulIndex;   // 0, 1 or 2
    uint8_t m_ucStart;    // in 1/255 of the life
    uint8_t m_ucLength;
};
PAR_st_EffectSegment PAR_fn_stEffectSegment(const uint8_t* pucRecord, float fAge, float fLife);
// The key index (0, 1 or 2) and blend of the size keys at that age.
uint32_t PAR_fn_ulEffectSizeKeys(const PAR_st_EffectEmitter* e, float fAge, float fLife, float* pfBlend);
float PAR_fn_fEffectSize64(const PAR_st_EffectEmitter* e, const uint8_t* pucRecord, float fAge, float fLife);
void PAR_fn_vEffectSizes80(const PAR_st_EffectEmitter* e, const uint8_t* pucRecord, float fAge, float fLife,
                           float* pafOut);
void PAR_fn_vEffectSizes96(const PAR_st_EffectEmitter* e, const uint8_t* pucRecord, float fAge, float fLife,
                           float* pafOut);
