#pragma once
// The joint-controller manager's module entries: the start that creates the
// manager, the world restart's deletion of every controller set and the
// shutdown that clears the sets and frees the manager. They act on
// JOC_g_pstManager (JOC_Controller.h) and do nothing without it.

void JOC_fn_vStartModule();
// Deletes every set and its table, frees the manager and nulls the global.
void JOC_fn_vStopModule();
void JOC_fn_vDeleteAllControllerSets();
// Relocation step of the manager, its table, sets and controllers.
void JOC_fn_vRelocateModule();
// An animation component's set deleted through the manager (a set the
// manager no longer holds is still destroyed and freed).
void JOC_fn_vDeleteComponentSet(void* pvSet);
