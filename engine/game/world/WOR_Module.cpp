/*
 * Registers load functions for several record types, and opens and closes the scheduler through a
 * table of function pointers. The data loaders and the XML part have start functions of their own,
 * so starting the module does not register them.
 */
#include "engine/game/world/detail/WOR_Module.h"

#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/text/TXT.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_WorldKeyList.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/game/world/detail/WOR_XmlDocument.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr WOR_st_ModuleServices WOR_k_stDefaultModuleServices = {WOR_MODULE_SERVICES(ENG_SERVICE_DEFAULT, WOR_st_ModuleServices)};
// Filled at compile time, so calls made during another source file's dynamic initialisation
// already find the defaults; not const, so entries can be replaced while running.
constinit WOR_st_ModuleServices WOR_g_stModuleServices = WOR_k_stDefaultModuleServices;

void WOR_fn_vStartModule() {
    LOA_fn_lRegisterLoader(WOR_k_ProjectType, WOR_fn_pLoadProject);
    LOA_fn_vAddFinishedHook(WOR_fn_vOnLoadsComplete);   // once: the loader keeps a hook only once
    LOA_fn_lRegisterLoader(PRM_k_TableType, PRM_fn_pLoadTable);
    LOA_fn_lRegisterLoader(PRM_k_RecordType, PRM_fn_pLoadRecord);
    LOA_fn_lRegisterLoader(WOR_k_WorldKeyListType, WOR_fn_lLoadWorldKeyList);
    WOR_g_stModuleServices.m_pfnOpenScheduler();
}

void WOR_fn_vRegisterDataLoaders() {
    WOR_fn_vRegisterWorldLoaders();
    VGT_fn_vRegisterLoaders();
}

void WOR_fn_vStartXmlModule() {
    LOA_fn_lRegisterLoader(WOR_k_XmlDocumentType, WOR_fn_pLoadXmlDocument);
    WOR_fn_vInitXmlDocuments();
}

void WOR_fn_vStopModule() {
    WOR_g_stModuleServices.m_pfnCloseScheduler();
}
