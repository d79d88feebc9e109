/*
 * Reports the entry number as an error and returns null for every record, reading no data.
 */
#include "engine/GraphicDRiVer/PAR/effects/PAR_SystemModelLoad.h"

#include "engine/DBG/DBG.h"

void* PAR_fn_lLoadSystemModel(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    DBG_fn_vError("particle-system model (entry %d): particle systems cannot be loaded yet; the record is ignored\n",
                  static_cast<int>(lEntry));
    return nullptr;
}
