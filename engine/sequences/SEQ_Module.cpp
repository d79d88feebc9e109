/*
 * Passes module start and stop on to creating and deleting the one sequence manager.
 */
#include "engine/sequences/SEQ_Module.h"

#include "engine/sequences/SEQ_Sequence.h"

void SEQ_fn_vInitModule() { SEQ_fn_vEnsureManager(); }
void SEQ_fn_vCloseModule() { SEQ_fn_vDeleteManager(); }
void SEQ_fn_vFreePlayerPool() {}
