/*
 * Ties the two streaming record types, grid and cell pack, to the functions that load them.
 */
#include "engine/rendering/streaming/detail/STX_Module.h"

#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"

void STX_fn_vRegisterLoaders() {
    LOA_fn_lRegisterLoader(STX_k_RevudOdoruvaType, STX_fn_pLoadRevudOdoruva);
    LOA_fn_lRegisterLoader(STX_k_CellPackType, STX_fn_lLoadCellPack);
}
