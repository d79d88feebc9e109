#pragma once
// How many threads run a frame, and the table of their thread ids.
//
// The frame runs on 1, 2, 4 or 8 threads, the main thread included: the
// largest of these that the processor count reaches. The count is taken once
// during the base start-up, before any module starts; until then it is 1, so
// that code running without a start-up (tools, tests) stays on one thread.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

// Number of frame threads, main thread included.
extern uint32_t THR_g_ulThreadCount;

// Thread ids of the frame threads: slot 0 the main thread, slot w frame
// worker w (each worker stores its own at start). 16 slots, zeroed, on the C
// run-time heap; null before the count is taken.
constexpr uint32_t THR_k_ThreadIdSlots = 16;
extern DWORD* THR_g_aulThreadIds;
// Slots of the thread-id table: 16.
extern int32_t THR_g_lThreadSlotCount;

// 8 with 8 or more processors, 4 with 4 to 7, 2 with 2 or 3, else 1.
uint32_t THR_fn_ulThreadCountForProcessors(uint32_t ulProcessorCount);

// Sets THR_g_ulThreadCount from the processor count (GetSystemInfo) and
// allocates the thread-id table when it does not exist yet.
void THR_fn_vInitThreadTable();

// Frees the thread-id table (base shutdown).
void THR_fn_vFreeThreadIds();
