#pragma once
// Animation entries of the engine's module start and stop.
void ACT_fn_vInitModule();
void ACT_fn_vResetModule();
// Relocation step of the module's graph tables, manager, channel blocks and pending lists.
void ACT_fn_vRelocateModule();
