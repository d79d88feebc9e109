#include "engine/GraphicDRiVer/GDRV/GDRV_FrameLists.h"

// The scene renderer that fills per-frame lists is not built yet: there is
// nothing to empty.
void GDRV_fn_vClearFrameLists() {}
void GDRV_fn_vResetSlotObjectLists() {}
