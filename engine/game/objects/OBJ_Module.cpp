#include "engine/game/objects/detail/OBJ_Module.h"

#include "engine/game/objects/detail/OBJ_Create.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "engine/foundation/bigfile/BIG.h"

void OBJ_fn_vStartModule() {
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    OBJ_fn_vCreateSpawnedTextList();
    SAF_fn_vCreateBuffer();
    // Game-object records are handed over at once when loaded already (the
    // type has no after-load handler): that is how an instance finds its
    // template. A second start leaves the bindings of the first.
    if (LOA_g_pstLoader && !LOA_fn_pfnFindLoader(LOA_g_pstLoader, OBJ_k_GameObjectType)) {
        LOA_fn_lRegisterLoader(OBJ_k_GameObjectType, &OBJ_fn_pLoadGameObjectRecord);
        LOA_fn_lRegisterLoader(OBJ_k_MaskedObjectListType, &OBJ_fn_pLoadMaskedObjectList);
        LOA_fn_vRegisterAfterLoad(OBJ_k_MaskedObjectListType, &OBJ_fn_vMaskedObjectListLoaded);
        LOA_fn_lRegisterLoader(OBJ_k_EmptyRecordType, &OBJ_fn_pLoadNothing);
    }
}

void OBJ_fn_vStopModule() {
    OBJ_fn_vFreeSpawnedTextList();
    SAF_fn_vDestroyBuffer();
    WOR_fn_vClearTemplateTable();
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
}
