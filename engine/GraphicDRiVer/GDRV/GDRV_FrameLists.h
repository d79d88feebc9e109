#pragma once
// The renderer context's per-frame lists, emptied when the set of worlds
// changes so that nothing of the previous world is drawn.

// Sets to 0 the counts of the context's per-frame lists (the view's
// visuals, pass lists, render queues, effect visuals, the first four kind
// lists, screen sprites and shadow lights); their blocks stay. Nothing
// without a context.
void GDRV_fn_vClearFrameLists();
// Empties the renderer's 16 per-slot object lists (their objects may hold
// targets that are being rebuilt).
void GDRV_fn_vResetSlotObjectLists();
