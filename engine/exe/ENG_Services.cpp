#include "engine/exe/ENG_Services.h"

#include "ai/runtime/AI_Objects.h"
#include "engine/animation/ACT_Services.h"
#include "engine/DBG/DBG.h"
#include "engine/exe/ENG_Window.h"
#include "engine/input/INP_Services.h"
#include "engine/navigation/NAV_Services.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_Services.h"
#include "engine/objects/OBJ_Transform.h"
#include "engine/physics/PHY_Scene.h"
#include "engine/objects/OBJ_Sequence.h"
#include "engine/sequences/SEQ_Sequence.h"
#include "engine/sequences/SEQ_Services.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_Include.h"
#include "engine/world/WOR_Tables.h"
#include "engine/world/WOR_World.h"
#include "engine/world/WOR_WorldManager.h"
#include "engine/world/WOR_WorldDynamics.h"

// One entry: the table's global, its field and the function the program puts there.
#define ENG_SERVICE(table, global, field, function)                 \
    {#table, #field, [] { global.field = function; },               \
     [] { global.field = nullptr; }, [] { return global.field != nullptr; }}

ENG_st_ServiceEntry ENG_g_astServiceEntries[] = {
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnObjectLoadMask, &WOR_fn_ulGetObjectLoadMask),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnWorldMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddLightObject, &WOR_fn_vAddLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveLightObject, &WOR_fn_vRemoveLightObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnIsWorldLoaded, &WOR_fn_bIsWorldLoaded),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnAddGameObject, &WOR_fn_vAddGameObject),
    ENG_SERVICE(OBJ_st_WorldServices, OBJ_g_stWorldServices, m_pfnRemoveGameObject, &WOR_fn_vRemoveGameObject),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeStatusFlags, &OBJ_fn_vChangeStatusFlags),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnChangeObjectTableState,
                &WOR_fn_vChangeObjectTableState),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnSetAutoDistanceClasses,
                &OBJ_fn_vSetAutoDistanceClasses),
    ENG_SERVICE(NAV_st_WorldServices, NAV_g_stWorldServices, m_pfnGetObjectBox, &WOR_fn_pGetObjectBox),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnIsLiveObject, &OBJ_fn_bIsLiveObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnWorldObject, &WOR_fn_poGetWorldObject),
    ENG_SERVICE(AI_st_ObjectServices, AI_g_stObjectServices, m_pfnForEachObjectInTable,
                &WOR_fn_vForEachObjectInTable),
    ENG_SERVICE(INP_st_ApplicationServices, INP_g_stApplicationServices, m_pfnApplicationWindow,
                &ENG_fn_hGetApplicationWindow),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnReleaseSequence, &SEQ_fn_vReleaseSequence),
    ENG_SERVICE(ACT_st_Services, ACT_g_stServices, m_pfnWorldContentMask, &WOR_fn_pulGetLoadedWorldSet),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnReleaseObject, &OBJ_fn_vReleaseSequenceObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetMessageObject, &OBJ_fn_vResetSequenceMessageObject),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnPostMessage, &OBJ_fn_vPostSequenceMessage),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnRaiseFlag, &OBJ_fn_vRaiseSequenceFlag),
    ENG_SERVICE(SEQ_st_Services, SEQ_g_stServices, m_pfnResetComponent, &OBJ_fn_vResetSequenceFlags),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnCurrentWorld, &WOR_fn_poGetCurrentWorld),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnWorldMaterials, &WOR_fn_uwGetPhysicsMaterials),
    ENG_SERVICE(PHY_st_WorldServices, PHY_g_stWorldServices, m_pfnChangeIdentityFlags, &OBJ_fn_vChangeIdentityFlags),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef ENG_SERVICE

bool ENG_fn_bCheckServiceTables() {
    bool complete = true;
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) {
        if (e->m_pfnIsFilled()) continue;
        DBG_fn_vError("Service table %s: entry %s is missing\n", e->m_szTable, e->m_szEntry);
        complete = false;
    }
    return complete;
}

bool ENG_fn_bFillServiceTables() {
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) e->m_pfnFill();
    return ENG_fn_bCheckServiceTables();
}

void ENG_fn_vClearServiceTables() {
    for (const ENG_st_ServiceEntry* e = ENG_g_astServiceEntries; e->m_szTable; ++e) e->m_pfnClear();
}
