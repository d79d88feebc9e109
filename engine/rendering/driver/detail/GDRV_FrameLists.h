#pragma once
// The renderer context's per-frame lists, emptied when the set of worlds
// changes so that nothing of the previous world is drawn. The per-slot
// occlusion lists and their reset are GDRV_SlotList.h's.
#include "engine/rendering/driver/detail/GDRV_SlotList.h"

// Sets to 0 the counts of the context's per-frame lists (the view's
// visuals, pass lists, render queues, effect visuals, the first four kind
// lists, screen sprites and shadow lights); their blocks stay. Nothing
// without a context.
void GDRV_fn_vClearFrameLists();
