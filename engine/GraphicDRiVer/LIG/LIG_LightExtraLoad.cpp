/*
 * Answers each request for a light extra record with an error naming the entry and a null result.
 */
#include "engine/GraphicDRiVer/LIG/LIG_LightExtraLoad.h"

#include "engine/DBG/DBG.h"

void* LIG_fn_lLoadLightExtra(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    DBG_fn_vError("light extra record (entry %d): the scene renderer's light records cannot be loaded yet; "
                  "the record is ignored\n",
                  static_cast<int>(lEntry));
    return nullptr;
}
