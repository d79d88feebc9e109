#include "ai/runtime/AI_Runtime.h"

#include <cstring>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Array.h"
#include "ai/runtime/detail/AI_DLLEngine.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_GameState.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/detail/AI_Reaction.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"

uint8_t AI_g_bUseDLL = 0;
uint8_t AI_g_bInterpretedModels = 1;
uint8_t AI_g_bBootFlag = 0;
AI_st_DLL* AI_g_pstDLL = nullptr;

namespace {

const uint16_t kRuntimeDLLKinds[3] = {'d', 'r', 'f'};

void ClearDLLRecord(AI_st_DLL* pstDLL) {
    pstDLL->m_hModule = nullptr;
    pstDLL->m_pfnBootDLL = nullptr;
    pstDLL->m_uwKind = 0;
    pstDLL->m_ucDLLFlag = 0;
    pstDLL->m_pRoot = nullptr;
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

// The library and its boot entry, or a message saying why not.
bool RuntimeOpenModule(const char* szPath, HMODULE* phModule, AI_tdpfnBootDLL* ppfnBoot) {
    HMODULE module = LoadLibraryA(szPath);
    if (!module) {
        DBG_fn_vError("AI: the module %s cannot be loaded (error %u)\n", szPath, unsigned(GetLastError()));
        return false;
    }
    FARPROC boot = GetProcAddress(module, AI_k_BootDLLName);
    if (!boot) {
        DBG_fn_vError("AI: the module %s does not export %s\n", szPath, AI_k_BootDLLName);
        FreeLibrary(module);
        return false;
    }
    *phModule = module;
    *ppfnBoot = reinterpret_cast<AI_tdpfnBootDLL>(boot);
    return true;
}

// The folder of the program, then a backslash. The module is code the
// program runs: it is looked for beside the program only, never in whatever
// folder the program was started from. Empty when the path does not fit.
void RuntimeProgramFolder(char* szOut, uint32_t ulSize) {
    szOut[0] = '\0';
    const DWORD n = GetModuleFileNameA(nullptr, szOut, ulSize);
    if (n == 0 || n >= ulSize) {
        szOut[0] = '\0';
        return;
    }
    char* cut = std::strrchr(szOut, '/');
    char* back = std::strrchr(szOut, '\\');
    if (!cut || (back && back > cut)) cut = back;
    if (!cut) {
        szOut[0] = '\0';
        return;
    }
    cut[0] = '\\';
    cut[1] = '\0';
}

const char* RuntimeHeaderText() {
    return BIG_g_pstReader ? BIG_g_pstReader->m_szHeaderName : "";
}

// Links one model: its module object from the root, bound to its globals.
void RuntimeLinkModel(AI_cl_DLLRoot* root, AI_st_Model* m) {
    m->m_uwDerivedState |= AI_k_DerivedBootMark;
    const int32_t entry = BIG_g_pstReader ? BIG_fn_lFindAddress(BIG_g_pstReader, m) : -1;
    if (entry < 0 || static_cast<uint32_t>(entry) >= BIG_g_pstReader->m_ulEntryCount) {
        m->m_pDLLModel = nullptr;
        return;
    }
    m->m_pDLLModel = root->CreateModel(BIG_g_pstReader->m_pstEntries[entry].m_ulKey);
    if (m->m_pDLLModel) m->m_pDLLModel->Bind(m->m_pucGlobalBlock, m);
}

bool RuntimeIsMarked(const AI_st_Model* m) { return (m->m_uwDerivedState & AI_k_DerivedBootMark) != 0; }

}  // namespace

void AI_fn_vInit() {
    AI_g_pstDLL = static_cast<AI_st_DLL*>(MEM_fn_pvAlloc(sizeof(AI_st_DLL)));
    ClearDLLRecord(AI_g_pstDLL);
    // The engine record fills its native table from the list the native
    // library handed over before this call.
    AI_g_pstEngine = AI_fn_pNewEngineRecord();
    AI_fn_vClearNativeCalls();
    AI_g_pstEventQueue = AI_fn_pNewEventQueue();
    AI_g_pstMessageStore = static_cast<AI_st_MessageStore*>(MEM_fn_pvAlloc(sizeof(AI_st_MessageStore)));
    AI_fn_vInitMessageStore(AI_g_pstMessageStore);
    AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    AI_g_pstMenuContext = AI_fn_pNewMenuContext();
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
    if (AI_g_pstEventQueue) AI_fn_vInitEventQueue(AI_g_pstEventQueue);
    if (AI_g_pstMessageStore) AI_fn_vInitMessageStore(AI_g_pstMessageStore);
    if (AI_g_pstTempStringPool) AI_fn_vResetTempStringPool();
    AI_fn_vReinitMenuContext();
    if (AI_g_pstDLL && AI_g_pstDLL->m_pfnBootDLL) AI_fn_vBootDLL(AI_g_pstDLL);
    if (AI_g_pstHandleTable) AI_fn_vReleaseHandlesForLevel(AI_g_pstHandleTable, ulLevel);
    AI_fn_vResetModelVariables(ulLevel);
    if (AI_g_pstListTable) AI_fn_vResetListTable(AI_g_pstListTable);
    if (AI_g_pstReactionTable) AI_fn_vInitReactionTable(AI_g_pstReactionTable);
}

int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize) {
    char folder[AI_k_DLLPathSize] = {};
    RuntimeProgramFolder(folder, sizeof(folder));
    if (szPath && ulSize) szPath[0] = '\0';
    // Without the program's folder a bare name would be looked for elsewhere.
    if (!folder[0]) return AI_k_DLLNotFound;
    char path[AI_k_DLLPathSize];
    for (int32_t i = 0; i < 3; ++i) {
        const size_t folderLength = std::strlen(folder);
        const size_t nameLength = std::strlen(AI_k_DLLProbeNames[i]);
        if (folderLength + nameLength >= sizeof(path)) break;
        std::memcpy(path, folder, folderLength);
        std::memcpy(path + folderLength, AI_k_DLLProbeNames[i], nameLength + 1);
        if (szPath && ulSize) {
            std::strncpy(szPath, path, ulSize - 1);
            szPath[ulSize - 1] = '\0';
        }
        // Opened for reading without sharing, as the loader will open it.
        HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        return i;
    }
    return AI_k_DLLNotFound;
}

void AI_fn_vProbeDLL() {
    char path[AI_k_DLLPathSize];
    if (AI_fn_lFindDLL(path, sizeof(path)) == AI_k_DLLNotFound) return;
    // Models are loaded without their procedure code once a module is to be
    // used: a module that cannot run must not take the interpreter's place.
    HMODULE module = nullptr;
    AI_tdpfnBootDLL boot = nullptr;
    if (!RuntimeOpenModule(path, &module, &boot)) {
        DBG_fn_vError("AI: the models run on the interpreter\n");
        return;
    }
    FreeLibrary(module);
    AI_g_bUseDLL = 1;
    AI_g_bInterpretedModels = 0;
}

bool AI_fn_bLoadDLL(AI_st_DLL* pstDLL) {
    char path[AI_k_DLLPathSize];
    const int32_t found = AI_fn_lFindDLL(path, sizeof(path));
    if (found == AI_k_DLLNotFound) {
        pstDLL->m_hModule = nullptr;
        pstDLL->m_pfnBootDLL = nullptr;
        pstDLL->m_uwKind = 0;
        return false;
    }
    pstDLL->m_uwKind = kRuntimeDLLKinds[found];
    HMODULE module = nullptr;
    AI_tdpfnBootDLL boot = nullptr;
    if (!RuntimeOpenModule(path, &module, &boot)) {
        pstDLL->m_hModule = nullptr;
        pstDLL->m_uwKind = 0;
        return false;
    }
    pstDLL->m_hModule = module;
    pstDLL->m_pfnBootDLL = boot;
    return true;
}

void AI_fn_vBootDLL(AI_st_DLL* pstDLL) {
    if (!pstDLL || !pstDLL->m_pfnBootDLL || !AI_g_pstEngine) return;
    AI_st_BootRecord boot{};
    boot.m_aulWords[AI_k_BootNativeTable] = reinterpret_cast<uintptr_t>(AI_g_pstEngine->m_apfnNatives);
    boot.m_aulWords[AI_k_BootWaitTable] = reinterpret_cast<uintptr_t>(AI_g_pstEngine->m_apfnWaits);
    boot.m_aulWords[AI_k_BootEngine] =
        reinterpret_cast<uintptr_t>(static_cast<AI_cl_DLLEngineInterface*>(&AI_g_oDLLEngine));
    boot.m_aulWords[AI_k_BootFalse] = 0;
    boot.m_aulWords[AI_k_BootStopped] = reinterpret_cast<uintptr_t>(&AI_g_pstEngine->m_ucStopped);
    boot.m_aulWords[AI_k_BootFlag] = reinterpret_cast<uintptr_t>(&AI_g_bBootFlag);
    boot.m_aulWords[AI_k_BootDLLFlag] = reinterpret_cast<uintptr_t>(&pstDLL->m_ucDLLFlag);
    boot.m_aulWords[AI_k_BootVersion] = AI_k_DLLInterfaceVersion;
    boot.m_aulWords[AI_k_BootHeaderText] = reinterpret_cast<uintptr_t>(RuntimeHeaderText());
    boot.m_aulWords[AI_k_BootZero] = 0;
    pstDLL->m_pRoot = pstDLL->m_pfnBootDLL(&boot);
    AI_cl_DLLRoot* root = pstDLL->m_pRoot;
    if (!root) return;
    const uint32_t count = AI_g_ulModelCount < AI_k_MaxModels ? AI_g_ulModelCount : AI_k_MaxModels;
    for (uint32_t i = 0; i < count; ++i)
        if (AI_g_apstModels[i]) AI_g_apstModels[i]->m_uwDerivedState &= uint16_t(~AI_k_DerivedBootMark);
    // Passes until one links nothing: a model waits for its base, so bases
    // are linked first whatever the table's order.
    for (bool linked = true; linked;) {
        linked = false;
        for (uint32_t i = 0; i < count; ++i) {
            AI_st_Model* m = AI_g_apstModels[i];
            if (!m || RuntimeIsMarked(m) || (m->m_pstBase && !RuntimeIsMarked(m->m_pstBase))) continue;
            RuntimeLinkModel(root, m);
            linked = true;
        }
    }
    // A model whose base chain never links (its base is not in the table, or
    // damaged data made the chain a loop) keeps no object of an older boot.
    for (uint32_t i = 0; i < count; ++i)
        if (AI_g_apstModels[i] && !RuntimeIsMarked(AI_g_apstModels[i])) AI_g_apstModels[i]->m_pDLLModel = nullptr;
}

int32_t AI_fn_bLoadDLLOnDemand() {
    int32_t result = 0;
    if (AI_g_bUseDLL && AI_g_pstDLL && !AI_g_pstDLL->m_hModule) {
        if (AI_fn_bLoadDLL(AI_g_pstDLL)) AI_fn_vBootDLL(AI_g_pstDLL);
        else result = -1;
    }
    AI_g_bDLLLoaded = AI_g_pstDLL && AI_g_pstDLL->m_hModule ? 1 : 0;
    AI_g_bBootFlag = 0;
    return result;
}

int32_t AI_fn_vUnloadDLL(AI_st_DLL* pstDLL) {
    if (pstDLL && pstDLL->m_hModule) {
        const uint32_t count = AI_g_ulModelCount < AI_k_MaxModels ? AI_g_ulModelCount : AI_k_MaxModels;
        for (uint32_t i = 0; i < count; ++i)
            if (AI_g_apstModels[i]) AI_g_apstModels[i]->m_pDLLModel = nullptr;
        if (pstDLL->m_pRoot) pstDLL->m_pRoot->Shutdown();
        pstDLL->m_pRoot = nullptr;
        pstDLL->m_pfnBootDLL = nullptr;
        FreeLibrary(static_cast<HMODULE>(pstDLL->m_hModule));
        pstDLL->m_hModule = nullptr;
    }
    AI_g_bDLLLoaded = 0;
    return 0;
}

bool AI_fn_bDLLLoaded() { return AI_g_bDLLLoaded != 0; }

void AI_fn_vRunDLLFrame() {
    if (AI_g_pstDLL && AI_g_pstDLL->m_pRoot) AI_g_pstDLL->m_pRoot->BeginFrame();
}

void AI_fn_vRelocateTables() {
    if (FollowRecord(AI_g_pstEngine)) AI_fn_vRelocateEngineRecord(AI_g_pstEngine);
    if (FollowRecord(AI_g_pstEventQueue)) AI_fn_vRelocateEventQueue(AI_g_pstEventQueue);
    if (FollowRecord(AI_g_pstMessageStore)) AI_fn_vRelocateMessageStore();
    if (FollowRecord(AI_g_pstTempStringPool)) AI_fn_vRelocateTempStringPool(AI_g_pstTempStringPool);
    if (FollowRecord(AI_g_pstMenuContext)) AI_fn_vRelocateMenuContext(AI_g_pstMenuContext);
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
    AI_fn_vFreeMenuContext(AI_g_pstMenuContext);
    AI_g_pstMenuContext = nullptr;
    FreeRecord(AI_g_pstMessageStore);
    AI_fn_vFreeEventQueue();
    if (AI_g_pstDLL) {
        AI_fn_vUnloadDLL(AI_g_pstDLL);
        FreeRecord(AI_g_pstDLL);
    }
    AI_g_bDLLLoaded = 0;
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
    AI_fn_vForgetPointerWords();
}
