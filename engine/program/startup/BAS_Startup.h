#pragma once
// Start, stop and relocation of the base layer, which starts before every
// other module and stops after them: frame-thread count and thread-id table,
// scratch area, timer, input managers, loader context, math tables, CRC
// table, frame-message list and disc obstacle tree.
#include <cstdint>

#include "platform/window/window.h"

// The CRC word kept beside the CRC table; 0 after the start.
extern uint32_t BAS_g_ulCRCWord;

// hInstance is the process instance the input managers are built with.
void BAS_fn_vInitBase(HINSTANCE hInstance = nullptr);
// Stop step: every force-feedback effect ends.
void BAS_fn_vStopBase();
void BAS_fn_vCloseBase();
// Relocation step of the base layer's records (heap compaction callback).
void BAS_fn_vRelocateBase();
// Flush to zero for the calling thread's SSE arithmetic.
void BAS_fn_vEnableFlushToZero();
