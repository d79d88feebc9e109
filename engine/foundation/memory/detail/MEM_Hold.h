#pragma once
// Frees held while a reader of copies runs (part of the engine heap's public
// face, beside MEM.h).
//
// The frame's drawing reads a snapshot whose copies point into live records
// (shallow copies): a frame task that frees such a record, an array of it or
// a device object it names must not let that memory go before the drawing is
// over. Between MEM_fn_vBeginHold and MEM_fn_vEndHold every engine block
// freed (by MEM_fn_vFree, or left behind by a MEM_fn_pvRealloc that moves or
// shrinks it; a realloc then always gives a new block) keeps its bytes and
// stays in use, and the releases handed to MEM_fn_vCallAfterHold wait; the
// end runs the releases, then frees the blocks. Outside a hold both act at
// once. Any thread may free during a hold; the list is kept under the
// allocation mutex.
#include <cstdint>

void MEM_fn_vBeginHold();  // no effect while a hold is open
void MEM_fn_vEndHold();    // no effect without a hold
bool MEM_fn_bHoldOpen();
// Calls pfnRelease(pvRecord) now, or at the end of the open hold.
void MEM_fn_vCallAfterHold(void (*pfnRelease)(void*), void* pvRecord);
// Blocks and releases waiting for the end of the hold (tests).
uint32_t MEM_fn_ulHeldCount();
