#pragma once
// Start, stop and relocation of the base layer, which starts before every
// other module and stops after them: frame-thread count and thread-id table,
// scratch area, timer, input managers, loader context, math tables, CRC
// table, frame-message list and disc obstacle tree.
#include <cstdint>

#include "platform/window.h"

constexpr uint32_t MATH_k_RandomCount = 2048;

// 2,048 floats from the C run-time generator scaled to 0.0 .. 1.0 inclusive,
// drawn again at each start from a time seed.
extern float MATH_g_afRandom[MATH_k_RandomCount];
// The CRC word kept beside the CRC table; 0 after the start.
extern uint32_t BAS_g_ulCRCWord;

// hInstance is the process instance the input managers are built with.
void BAS_fn_vInitBase(HINSTANCE hInstance = nullptr);
void BAS_fn_vCloseBase();
// Relocation step of the base layer's records (heap compaction callback).
void BAS_fn_vRelocateBase();
// Flush to zero for the calling thread's SSE arithmetic.
void BAS_fn_vEnableFlushToZero();

// The math module's start: seeds the generator from the time, creates the
// curve table, registers the curve record's loader and draws the random
// table.
void MATH_fn_vInitModule();
// The loader's handler of the curve record (type 0x0EB2).
void* CRV_fn_pLoadRecord(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);

// Input step of a frame: the input manager's frame counters are cleared, it
// updates with the frame time (at most 0.2 s), then idle detection runs.
void INP_fn_vUpdateFrame();
