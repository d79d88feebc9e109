#pragma once
// Write positions of the per-frame safe-data buffer and the calling thread's
// safe-data word.
//
// A packed word holds a byte offset in its low 20 bits and a separate value
// in its top 12 bits that the offset operations carry through untouched. A
// buffer record is {base pointer, packed word}; the safe-data record of the
// object module begins with one, and the lights code writes into it too.
//
// The thread word belongs to the safe-data snapshot of the object module;
// it is defined here because the rendering layer, below that module, reads
// it to choose between live records and their copies.
//
// The rendering layer's shared parameter record lives here too: the frame's
// tasks write the first one while drawing reads its drawn twin, which the
// safe-data store refreshes once a frame.
#include <cstdint>

constexpr uint32_t GFX_k_PackedOffsetMask = 0x000FFFFFu;

struct GFX_st_PackedBuffer {
    uint8_t* m_pucBase;
    uint32_t m_ulPacked;
};

// Non-zero while the calling thread stores or reads the frame's safe data;
// 0 on a new thread.
extern thread_local int32_t SAF_g_lThreadReadsSafeData;

// New offset = offset + size raised to a multiple of 4; the top 12 bits kept.
uint32_t GFX_fn_ulAdvancePackedOffset(uint32_t ulPacked, uint32_t ulSize);
// Size raised to a multiple of 4 taken from the offset; the top 12 bits kept.
uint32_t GFX_fn_ulRewindPackedOffset(uint32_t ulPacked, uint32_t ulSize);
void GFX_fn_vAdvanceBufferOffset(GFX_st_PackedBuffer* pstBuffer, uint32_t ulSize);
void GFX_fn_vSetBufferOffset(GFX_st_PackedBuffer* pstBuffer, uint32_t ulPacked);
// The record's base plus the word's offset.
void* GFX_fn_pvPackedOffsetAddress(uint32_t ulPacked, const GFX_st_PackedBuffer* pstBuffer);
// True while the calling thread's safe-data word is not 0.
bool GFX_fn_bIsStoringSafeData();

struct GFX_st_SharedParams {
    float m_afValues[6];
};
// Written by the frame's tasks.
extern GFX_st_SharedParams GFX_g_stSharedParams;
// What drawing reads: the first record as it was at this frame's store.
extern GFX_st_SharedParams GFX_g_stDrawnSharedParams;
// Copies the first record into its drawn twin.
void GFX_fn_vStoreSharedParams();

// The game's shell displacement vector ((0.025, 0.05, 0.025) at start): the
// shell vertex shaders push shells along it. The safe-data store copies it
// into the renderer's GDRV_g_afShellDisplacement once a frame, while the
// Draw task does not run.
void GFX_fn_vSetShellDisplacement(const float* pfVector);
void GFX_fn_vStoreShellDisplacement();
