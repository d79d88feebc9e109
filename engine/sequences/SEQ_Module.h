#pragma once
// The sequence module's start and stop: atom and track factories, sequence
// loaders, the manager and its player pool.

void SEQ_fn_vInitModule();
void SEQ_fn_vCloseModule();
// Frees the pool of sequence players (world module stop).
void SEQ_fn_vFreePlayerPool();
