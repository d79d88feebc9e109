#pragma once
// The sequence module's start and stop: the atom and track factories, the
// sequence loader, the workspace pool, the manager and the actor bindings.

void SEQ_fn_vStartModule();
void SEQ_fn_vStopModule();
// Frees the scratch arrays of the evaluation workspaces (world module stop);
// they grow again when an evaluation needs them.
void SEQ_fn_vFreePlayerPool();
