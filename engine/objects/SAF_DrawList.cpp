#include "engine/objects/SAF_DrawList.h"

// Nothing fills a draw list until the renderer draws from the snapshot.
void SAF_fn_vClearDrawList() {}
