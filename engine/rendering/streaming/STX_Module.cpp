#include "engine/rendering/streaming/STX_Module.h"

#include "engine/foundation/bigfile/LOA_Loader.h"
#include "engine/rendering/streaming/STX_RevudOdoruva.h"

void STX_fn_vRegisterLoaders() {
    LOA_fn_lRegisterLoader(STX_k_RevudOdoruvaType, STX_fn_pLoadRevudOdoruva);
    LOA_fn_lRegisterLoader(STX_k_CellPackType, STX_fn_lLoadCellPack);
}
