#include "ai/runtime/AI_Runtime.h"

#include <cstring>

#include "ai/runtime/AI_Array.h"
#include "ai/runtime/AI_Engine.h"
#include "ai/runtime/AI_Event.h"
#include "ai/runtime/AI_GameState.h"
#include "ai/runtime/AI_Instance.h"
#include "ai/runtime/AI_Message.h"
#include "ai/runtime/AI_Model.h"
#include "ai/runtime/AI_ObjectList.h"
#include "ai/runtime/AI_Reaction.h"
#include "ai/runtime/AI_StringPool.h"
#include "ai/runtime/AI_Variables.h"
#include "engine/MEMory/MEM.h"
#include "engine/bigfile/LOA_Loader.h"
#include "platform/kernel/file.h"

uint8_t AI_g_bUseDLL = 0;
uint8_t AI_g_bInterpretedModels = 1;
AI_st_DLL* AI_g_pstDLL = nullptr;

namespace {

// The AI modules in the order they are looked for: debug, release, final.
const char* const kModuleNames[] = {"AI_PC_D.DLL", "AI_PC_R.DLL", "AI_PC_F.DLL"};

void ClearDLLRecord(AI_st_DLL* pstDLL) {
    pstDLL->m_hModule = nullptr;
    pstDLL->m_pfnBootDLL = nullptr;
    pstDLL->m_uwKind = 0;
    pstDLL->m_ucDLLFlag = 0;
    pstDLL->m_pvRoot = nullptr;
}

// A loader context lives from the base layer's start to its stop; the
// runtime may start twice within one (tests, tools), its loaders are bound
// once.
void RegisterLoader(uint16_t uwType, LOA_tdpfn_Loader pfnLoader) {
    if (LOA_fn_pfnFindLoader(LOA_g_pstLoader, uwType) == pfnLoader) return;
    LOA_fn_lRegisterLoader(uwType, pfnLoader);
}

// Frees a record and clears the pointer that held it.
template <class T> void FreeRecord(T*& pst) {
    if (!pst) return;
    MEM_fn_vFree(pst);
    pst = nullptr;
}

// A record pointer of the runtime: translated when its record moved; the
// record's own step then runs on it.
template <class T> bool FollowRecord(T*& pst) {
    MEM_fn_vRelocate(pst);
    return MEM_fn_bShouldFollow(pst);
}

}  // namespace

void AI_fn_vInit() {
    AI_g_pstDLL = static_cast<AI_st_DLL*>(MEM_fn_pvAlloc(sizeof(AI_st_DLL)));
    ClearDLLRecord(AI_g_pstDLL);
    // The engine record fills its native table from the list the native
    // library handed over before this call.
    AI_g_pstEngine = AI_fn_pNewEngineRecord();
    AI_g_pstEventQueue = AI_fn_pNewEventQueue();
    AI_g_pstMessageStore = static_cast<AI_st_MessageStore*>(MEM_fn_pvAlloc(sizeof(AI_st_MessageStore)));
    AI_fn_vInitMessageStore(AI_g_pstMessageStore);
    AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    // The menu context is not built; no user of it exists yet.
    AI_g_pstGameState = AI_fn_pNewGameStateBlock();
    AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    AI_g_pstListTable = AI_fn_pNewListTable();
    AI_g_pstReactionTable = AI_fn_pNewReactionTable();
    RegisterLoader(AI_k_ResModel, &AI_fn_pLoadModel);
    RegisterLoader(AI_k_ResInstanceData, &AI_fn_pLoadInstanceData);
    // Empty when start-up goes on to the probe for the module.
    ClearDLLRecord(AI_g_pstDLL);
}

void AI_fn_vReinit(uint32_t ulLevel) {
    AI_fn_vInitEventQueue(AI_g_pstEventQueue);
    if (AI_g_pstMessageStore) AI_fn_vInitMessageStore(AI_g_pstMessageStore);
    AI_fn_vResetTempStringPool();
    if (AI_g_pstDLL && AI_g_pstDLL->m_pfnBootDLL) AI_fn_vBootDLL();
    AI_fn_vReleaseHandlesForLevel(AI_g_pstHandleTable, ulLevel);
    AI_fn_vResetModelVariables(ulLevel);
    AI_fn_vResetListTable(AI_g_pstListTable);
    AI_fn_vInitReactionTable(AI_g_pstReactionTable);
}

int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize) {
    for (int32_t i = 0; i < 3; ++i) {
        if (GetFileAttributesA(kModuleNames[i]) == INVALID_FILE_ATTRIBUTES) continue;
        if (szPath && ulSize) {
            std::strncpy(szPath, kModuleNames[i], ulSize - 1);
            szPath[ulSize - 1] = '\0';
        }
        return i;
    }
    if (szPath && ulSize) szPath[0] = '\0';
    return AI_k_DLLNotFound;
}

// Booting a module needs the native table, which the AI runtime brings; until
// then no module is ever loaded and the engine stays on the interpreter.
bool AI_fn_bLoadDLLOnDemand() { return false; }
void AI_fn_vBootDLL() {}
bool AI_fn_bDLLLoaded() { return false; }
void AI_fn_vRunDLLFrame() {}

void AI_fn_vRelocateTables() {
    if (FollowRecord(AI_g_pstEngine)) AI_fn_vRelocateEngineRecord(AI_g_pstEngine);
    if (FollowRecord(AI_g_pstEventQueue)) AI_fn_vRelocateEventQueue(AI_g_pstEventQueue);
    if (FollowRecord(AI_g_pstMessageStore)) AI_fn_vRelocateMessageStore();
    if (FollowRecord(AI_g_pstTempStringPool)) AI_fn_vRelocateTempStringPool(AI_g_pstTempStringPool);
    // The module record has no step of its own.
    FollowRecord(AI_g_pstDLL);
    if (FollowRecord(AI_g_pstGameState)) AI_fn_vRelocateGameStateBlock(AI_g_pstGameState);
    if (FollowRecord(AI_g_pstHandleTable)) AI_fn_vRelocateHandleTable(AI_g_pstHandleTable);
    if (FollowRecord(AI_g_pstListTable)) AI_fn_vRelocateListTable(AI_g_pstListTable);
    if (FollowRecord(AI_g_pstReactionTable)) AI_fn_vRelocateReactionTable(AI_g_pstReactionTable);
    AI_fn_vRelocateModels();
}

void AI_fn_vClose() {
    AI_fn_vFreeHandleTable();
    AI_fn_vFreeGameStateBlock();
    FreeRecord(AI_g_pstMessageStore);
    AI_fn_vFreeEventQueue();
    if (AI_g_pstDLL) {
        // No module is ever loaded (AI_fn_bLoadDLLOnDemand), so none is
        // unloaded: the record is only emptied.
        ClearDLLRecord(AI_g_pstDLL);
        AI_g_bDLLLoaded = 0;
        FreeRecord(AI_g_pstDLL);
    }
    if (AI_g_pstEngine) {
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
    }
    AI_fn_vFreeTempStringPool();
    AI_fn_vFreeListTable();
    AI_fn_vFreeReactionTable();
    AI_fn_vFreeObjectList();
    AI_g_bUseDLL = 0;
    AI_g_bInterpretedModels = 1;
}
