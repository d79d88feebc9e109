#pragma once
// The renderer context's per-frame lists, emptied when the set of worlds
// changes so that nothing of the previous world is drawn.

void GDRV_fn_vClearFrameLists();
// Empties the renderer's 16 per-slot object lists (their objects may hold
// targets that are being rebuilt).
void GDRV_fn_vResetSlotObjectLists();
