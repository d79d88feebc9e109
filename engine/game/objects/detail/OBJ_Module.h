#pragma once
// The object module's start and stop: the game-object table and the pool of
// extended records.

void OBJ_fn_vStartModule();
void OBJ_fn_vStopModule();
