#pragma once
// The joint-controller manager: module start, the world reset's clearing and
// the deletion of every controller set.

void JOC_fn_vInitModule();
void JOC_fn_vClearControllerSets();
void JOC_fn_vDeleteAllControllerSets();
