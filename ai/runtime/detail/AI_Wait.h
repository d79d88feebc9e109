#pragma once
// The seven wait primitives that suspend a track (wait-table slots 1 to 7),
// shared by the interpreter's wait node and the AI module. Each keeps its
// state in the track's wait cell, in the layout of its AI_st_Wait*State.
#include <cstdint>

#include "ai/runtime/detail/AI_Engine.h"

constexpr uint32_t AI_k_WaitPrimitiveCount = 7;
// The frame time a wait counts down by: the raw frame delta, at most this.
constexpr float AI_k_WaitMaxFrameTime = 0.2f;

bool AI_fn_bWaitTime(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitEvent(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitTriggerGone(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitTriggerGoneEx(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitFrames(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitSoundRequest(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);
bool AI_fn_bWaitObjectSound(uint8_t ucFirstCall, AI_st_WaitCell* pstCell);

// Slots 1 to 7 of a wait table (the others are left as they are).
void AI_fn_vFillWaitTable(AI_tdpfnWaitPrimitive apfnTable[AI_k_WaitTableSize]);

// Stores the argument words of a wait node into the cell in the layout of
// the primitive that will read them. The words follow the stored programs'
// layout, one 32-bit word per 4 bytes of the state; an object travels as its
// pointer word. A primitive other than the seven gets the words as they are.
void AI_fn_vStoreWaitArguments(AI_tdpfnWaitPrimitive pfnPrimitive, AI_st_WaitCell* pstCell, const AI_Word* pulWords,
                               uint32_t ulCount);
