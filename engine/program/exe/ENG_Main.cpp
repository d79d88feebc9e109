#include "engine/program/exe/ENG_Main.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/program/frame/ENG_Loop.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/interface/input/INP.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/saveload/SAL.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/text/TXT.h"
#include "engine/program/startup/BAS_Startup.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/program/exe/detail/ENG_Options.h"
#include "engine/program/exe/detail/ENG_RenderStages.h"
#include "engine/program/exe/detail/ENG_RunReport.h"
#include "engine/program/exe/ENG_Services.h"
#include "engine/program/exe/detail/ENG_Startup.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/rendering/video/VID_Manager.h"
#include "platform/dsound/dsound_api.h"
#include "platform/kernel/kernel_api.h"
#include "platform/video/video.h"
#include "sound/core/SNDcore.h"

ENG_st_RunStats ENG_g_stRunStats{};
ENG_st_FrameTimeLog ENG_g_stFrameTimeLog;

namespace {

constexpr uint16_t kViewActive = 0x1;

// The record the "AI" task marks when the dynamics must update; the world's
// dynamics reset clears it.
ENG_st_DynamicsUpdate*& s_pstDynamicsUpdate = ENG_g_pstDynamicsUpdate;

void Step(const char* name) { DBG_fn_vTrace("ENG: %s", name); }

// The DirectSound object made for the videos when the sound engine has
// none; released at shutdown.
IDirectSound8* s_pstVideoSound = nullptr;

double Seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The loader's wait: its step runs until no request, deferred record or
// outside job is left. There is no time-out: a start-up cannot go on
// without what it asked for.
void WaitForLoader() {
    if (LOA_g_pstLoader) LOA_fn_vFlush();
}

}  // namespace

// ---- Module start, stop and relocation -------------------------------------------------

// The steps run in this order; each start creates only what is missing, so
// a second start in one process keeps what the first made, and each stop
// skips what does not exist.
void ENG_fn_vInitEngineModules() {
    Step("OBJ_fn_vStartModule");
    OBJ_fn_vStartModule();
    Step("WOR_fn_vStartModule");
    WOR_fn_vStartModule();
    Step("WOR_fn_vRegisterDataLoaders");
    WOR_fn_vRegisterDataLoaders();
    Step("PHY_fn_vStartDynamicsModule");
    PHY_fn_vStartDynamicsModule();
    Step("ACT_fn_vStartRequestModule");
    ACT_fn_vStartRequestModule();
    Step("WOR_fn_vStartXmlModule");
    WOR_fn_vStartXmlModule();
    Step("ACT_fn_vInitModule");
    ACT_fn_vInitModule();
    Step("SEQ_fn_vStartModule");
    SEQ_fn_vStartModule();
    Step("dynamics-update record");
    if (!s_pstDynamicsUpdate)
        s_pstDynamicsUpdate = static_cast<ENG_st_DynamicsUpdate*>(MEM_fn_pvAlloc(sizeof(ENG_st_DynamicsUpdate)));
    s_pstDynamicsUpdate->m_ucRequested = 0;
    s_pstDynamicsUpdate->m_ulCounter = 0;
    Step("NAV_fn_vStartModule");
    NAV_fn_vStartModule();
    Step("COL_fn_vStartModule");
    COL_fn_vStartModule();
    COL_fn_vCreateShapeWorkspace();
    LOA_fn_lRegisterLoader(COL_k_CollisionMeshType, COL_fn_pLoadCollisionMesh);
    LOA_fn_lRegisterLoader(PHY_k_TriListType, PHY_fn_pLoadTriList);
    Step("register 0x5C39");
    LOA_fn_lRegisterLoader(NAV_k_NavshapeTypeId, NAV_fn_lLoadNavshape);
    LOA_fn_lRegisterLoader(NAV_k_LinkRecordTypeId, NAV_fn_pstLoadLinkRecord);
    Step("register 0x69EE");
    LOA_fn_lRegisterLoader(COL_k_ShapeType, COL_fn_pLoadShape);
    LOA_fn_lRegisterLoader(PHY_k_ShapeSetType, PHY_fn_pLoadShapeSet);
    Step("SAL_fn_vCreateManager");
    SAL_fn_vCreateManager();
    Step("SND_fn_vCreateSoundModule");
    SND_fn_vCreateSoundModule();
    Step("VRL_fn_vStartModule");
    VRL_fn_vStartModule();
    Step("JOC_fn_vStartModule");
    JOC_fn_vStartModule();
    Step("ENG_fn_vBuildTaskGraph");
    ENG_fn_vBuildTaskGraph();
    Step("register 0x12B0");
    LOA_fn_lRegisterLoader(BIG_k_WordListType, BIG_fn_pvLoadWordList);
}

void ENG_fn_vCloseEngineModules() {
    Step("OBJ_fn_vStopModule");
    OBJ_fn_vStopModule();
    Step("WOR_fn_vStopModule");
    WOR_fn_vStopModule();
    WOR_fn_vFreeRequestKeyLists();
    Step("PHY_fn_vStopDynamicsModule");
    PHY_fn_vStopDynamicsModule();
    Step("WOR_fn_vFreeXmlDocuments");
    WOR_fn_vFreeXmlDocuments();
    Step("ACT_fn_vStopRequestModule");
    ACT_fn_vStopRequestModule();
    Step("ACT_fn_vResetModule");
    ACT_fn_vResetModule();
    Step("SEQ_fn_vStopModule");
    SEQ_fn_vStopModule();
    Step("ENG_fn_vFreeDynamicsUpdateRecord");
    if (s_pstDynamicsUpdate) MEM_fn_vFree(s_pstDynamicsUpdate);
    s_pstDynamicsUpdate = nullptr;
    Step("NAV_fn_vStopModule");
    NAV_fn_vStopModule();
    Step("COL_fn_vStopModule");
    COL_fn_vStopModule();
    COL_fn_vDeleteShapeWorkspace();
    Step("SAL_fn_vDeleteManager");
    SAL_fn_vDeleteManager();
    Step("SND_fn_vDestroySoundModule");
    SND_fn_vDestroySoundModule();
    Step("VRL_fn_vStopModule");
    VRL_fn_vStopModule();
    Step("JOC_fn_vStopModule");
    JOC_fn_vStopModule();
}

void ENG_fn_vRelocateEngineModules() {
    OBJ_fn_vRelocateAllObjects();
    OBJ_fn_vRelocateExtendedPool();
    MEM_fn_vRelocate(OBJ_g_pstSpawnedTexts);
    OBJ_fn_vRelocateSpawnedTextList(OBJ_g_pstSpawnedTexts);
    SAF_fn_vRelocateBuffer();
    // The world's own relocation step follows the pointer once worlds load.
    MEM_fn_vRelocate(WOR_g_pstCurrentWorld);
    WOR_fn_vRelocateRequestKeyLists();
    WOR_fn_vRelocateTemplateTable();
    PHY_fn_vRelocatePhysics();
    WOR_fn_vFixUpXmlDocuments();
    MEM_fn_vRelocate(ACT_g_pstRequestManager);
    ACT_fn_vRelocateRequestManager(ACT_g_pstRequestManager);
    MEM_fn_vRelocate(s_pstDynamicsUpdate);
    MEM_fn_vRelocate(VRL_g_pstPool);
    VRL_fn_vRelocatePool(VRL_g_pstPool);
    SAL_fn_vRelocateManager();
    ACT_fn_vRelocateModule();
    JOC_fn_vRelocateModule();
    MEM_fn_vRelocate(SEQ_g_poSequenceManager);
    // Loaded sequences, playing instances, the workspaces and the bindings.
    if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->Relocate();
    SND_fn_vRelocateSoundModule();
    // The world quadtree's kept pointers; the 2D collision's tables, disks,
    // sets, walls, links and contact context.
    COL_fn_vRelocateQuadTreeModule();
    COL_fn_vRelocateModule2D();
    COL_fn_vRelocateShapeWorkspace();
    // The broad phase: its pair table, marks and pending lists.
    MEM_fn_vRelocate(COL_g_poSweepAndPrune);
    if (MEM_fn_bShouldFollow(COL_g_poSweepAndPrune)) COL_fn_vRelocateSweepAndPrune(COL_g_poSweepAndPrune);
    STX_fn_vRelocateModule();
    NAV_fn_vRelocateModule();
}

void ENG_fn_vMovedNotification() {}

void ENG_fn_vRelocateAll(uint32_t) {
    LOA_fn_vRelocate();
    MEM_fn_vRelocate(WOR_g_pstWorldManager);
    if (MEM_fn_bShouldFollow(WOR_g_pstWorldManager)) WOR_fn_vRelocateWorldManager(WOR_g_pstWorldManager);
    BAS_fn_vRelocateBase();
    ENG_fn_vRelocateRender();
    AI_fn_vRelocateTables();
    ENG_fn_vRelocateEngineModules();
    if (ENG_g_pstApplication) {
        MEM_fn_vRelocate(ENG_g_pstApplication->m_pstView);
        if (MEM_fn_bShouldFollow(ENG_g_pstApplication->m_pstView)) GFX_fn_vRelocateView(ENG_g_pstApplication->m_pstView);
    }
}

void ENG_fn_vRelinkAIDLL() {
    if (AI_fn_bDLLLoaded()) AI_fn_vBootDLL();
}

// ---- Start-up ------------------------------------------------------------------------------

void ENG_fn_vCreateMainWindow(ENG_st_Application* app) {
    Step("ENG_fn_vCreateMainWindow");
    int32_t width = 0, height = 0;
    ENG_fn_hOpenMainWindow(app, &width, &height);
    // Without a display driver the program runs on with no device and no
    // view: nothing of the rendering layer exists to draw into one.
    app->m_pstView = nullptr;
    // Without a bigfile nothing is drawn: the rendering layer, which
    // compiles the simple shaders into the shader cache, is not made.
    if (app->m_ucNoBigFile || !ENG_fn_bInitRenderManagers(app->m_hWindow, app->m_ucWindowed != 0, width, height))
        return;
    if (!app->m_ucWindowed) GFX_fn_vGetDisplayMode(&width, &height);
    GFX_st_View* view = GFX_fn_pCreateView();
    app->m_pstView = view;
    if (!view) return;
    view->m_uwLeft = 0;
    view->m_uwTop = 0;
    view->m_uwWidth = static_cast<uint16_t>(width);
    view->m_uwHeight = static_cast<uint16_t>(height);
    GFX_fn_vUpdateViewScale(view);
    view->m_uwFlags |= kViewActive;
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    // With HDR on the view draws into a pool target of its size that shares
    // its depth surface; without one it keeps the back buffer rather than an
    // index that names nothing.
    if (!GDRV_fn_bGetUseHDR()) return;
    const uint8_t target = GFX_fn_ucAcquireRenderTarget(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                        GDRV_k_FormatA8R8G8B8, 0, 0, false);
    if (target == GFX_k_PoolNoTarget) {
        DBG_fn_vError("no HDR render target for the main view: it draws into the back buffer\n");
        return;
    }
    GFX_fn_bShareDepthSurface(target, GFX_fn_ucViewDepthArgument(view->m_ucDepthTarget));
    GFX_fn_vSetViewRenderTarget(view, target);
}

namespace {

// A relative bigfile path (Kolm.ini's, or the default Kolm.big) stands for
// one in the program's folder, where the run now is: it is named in full, so
// that a message about it says where it was looked for.
// Without its bigfile the program runs no frame; the user must learn why,
// or a wrong path looks like an empty run.
bool HasBigFilePath(const ENG_st_Application* app) {
    if (app->m_szBigFilePath[0] != '\0') return true;
    DBG_fn_vError("no bigfile: its path is empty (/bgl names it)\n");
    return false;
}

void NameBigFileInFull(ENG_st_Application* app) {
    const char* given = app->m_szBigFilePath;
    if (given[0] == '/' || given[0] == '\\' || (given[0] && given[1] == ':')) return;
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
    const std::string full = std::string(folder) + "/" + PATH_NativePath(given);
    if (length > 0 && length < sizeof(folder) && full.size() < sizeof(app->m_szBigFilePath))
        std::memcpy(app->m_szBigFilePath, full.c_str(), full.size() + 1);
}

}  // namespace

bool ENG_fn_bOpenBigFile(ENG_st_Application* app) {
    if (!HasBigFilePath(app)) return false;
    NameBigFileInFull(app);
    // The reader says why it failed, naming the path. The directory is read
    // once the loaders are registered: it keeps the entries they take.
    return BIG_fn_bOpenRead(app->m_szBigFilePath);
}

void ENG_fn_vStartFirstWorld(ENG_st_Application* app) {
    Step("ENG_fn_vStartFirstWorld");
    // The project record replaces the default world manager. A bigfile that
    // did not open is not asked for it: it was said why, and a missing record
    // on top would point the user at the wrong fault.
    if (!app->m_ucNoBigFile)
        LOA_fn_bRequestLoadAs(ENG_k_ProjectKey, WOR_k_ProjectType, LOA_k_AddReference, 0,
                              reinterpret_cast<void**>(&WOR_g_pstWorldManager));
    WaitForLoader();
    if (MAT_g_pstDeferredRelease) MAT_g_pstDeferredRelease->m_ucEnabled = 1;
    if (WOR_g_pstWorldManager) WOR_g_pstWorldManager->m_bCrossWorld = 0;
    // A project that names no default world leaves the bigfile unusable:
    // no world is asked for, no frame runs, and the run ends with code 2.
    const bool noProject = WOR_g_pstWorldManager && WOR_g_pstWorldManager->m_bNoDefaultWorld;
    if (noProject) app->m_ucNoBigFile = 1;
    // Stopped while the project loaded: the world is not loaded.
    if (ENG_fn_lStopSignal()) return;

    // Sound first, so that the videos can play their sound through it.
    if (SND_fn_bStartInterface()) {
        void* sound = SND_fn_pGetDirectSoundObject();
        if (!sound && !s_pstVideoSound && DirectSoundCreate8(nullptr, &s_pstVideoSound, nullptr) != DS_OK)
            s_pstVideoSound = nullptr;
        if (!sound) sound = s_pstVideoSound;
        if (sound) BinkSetSoundSystem(&BinkOpenDirectSound, reinterpret_cast<uintptr_t>(sound));
    }

    WOR_fn_vFreeGlobalLists();
    for (const BIG_Key* key = app->m_aulStartupKeys; key < app->m_pulStartupKeysEnd; ++key)
        WOR_fn_vAppendRequestKeyA(*key);
    if (app->m_pulStartupKeysEnd > app->m_aulStartupKeys) WOR_fn_vSetRequestFirstKey(app->m_aulStartupKeys[0]);

    void** world = reinterpret_cast<void**>(&WOR_g_pstCurrentWorld);
    if (!noProject && !LOA_fn_bRequestLoadAs(app->m_ulStartWorldKey, WOR_k_WorldType, LOA_k_AddReference, 0, world) &&
        WOR_g_pstWorldManager)
        LOA_fn_bRequestLoadAs(WOR_g_pstWorldManager->m_ulDefaultWorldKey, WOR_k_WorldType, LOA_k_AddReference, 0, world);
    WaitForLoader();

    WOR_cl_World* current = WOR_g_pstCurrentWorld;
    if (current && app->m_pstView) {
        current->uc_AddViewport(app->m_pstView);
        // The screen's view also marks the RevudOdoruva cells near its camera.
        app->m_pstView->m_uwFlags |= kViewActive | GFX_k_ViewSuperTexture;
    }
    // The first world's ground grid learns the shared textures it streams.
    GFX_fn_vFinishRenderStart();
    WOR_fn_vStartWorld();
    // The shader cache learns the first world as a switch tells it a new
    // one: else its tree shaders, never wanted at start, are compiled from
    // source on every run and their code appended to the cache files again.
    if (current) SHD_fn_vSetShaderWorld(WOR_fn_lFindWorldListIndex(current->m_ulKey));
    AI_fn_bLoadDLLOnDemand();
    if (current) current->m_ucStarted = 1;
}

namespace {

// The worlds the user named on the command line must be in the bigfile: one
// that is not is refused (the run would not be the one asked for) rather
// than replaced by the project's default world. Each unknown key is said on
// the error channel, with the bigfile's worlds when they are few (worlds:
// their keys in order, each once).
bool NamedWorldsKnown(const ENG_st_Application* app, const std::vector<BIG_Key>& worlds) {
    auto known = [&worlds](BIG_Key key) { return std::binary_search(worlds.begin(), worlds.end(), key); };
    auto refuse = [app, &worlds](const char* option, BIG_Key key) {
        constexpr size_t kListed = 16;
        std::string listed;
        for (size_t i = 0; i < worlds.size() && i < kListed; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%s0x%08X", i ? ", " : "", worlds[i]);
            listed += text;
        }
        if (worlds.empty())
            DBG_fn_vError("%s 0x%08X: bigfile \"%s\" holds no world of that key, nor any other world\n", option, key,
                          app->m_szBigFilePath);
        else
            DBG_fn_vError("%s 0x%08X: bigfile \"%s\" holds no world of that key; its %u worlds: %s%s\n", option, key,
                          app->m_szBigFilePath, static_cast<unsigned>(worlds.size()), listed.c_str(),
                          worlds.size() > kListed ? ", ..." : "");
    };
    bool all = true;
    if (app->m_ulStartWorldKey != ENG_k_NoWorldKey && !known(app->m_ulStartWorldKey)) {
        refuse("/key", app->m_ulStartWorldKey);
        all = false;
    }
    for (const BIG_Key* key = app->m_aulStartupKeys; key < app->m_pulStartupKeysEnd; ++key) {
        if (known(*key)) continue;
        refuse("/startup", *key);
        all = false;
    }
    return all;
}

void KeepWorldKey(void* pvWorlds, BIG_Key ulKey, uint16_t uwType) {
    if (uwType == WOR_k_WorldType) static_cast<std::vector<BIG_Key>*>(pvWorlds)->push_back(ulKey);
}

// Whether the engine started (ENG_fn_vStartMain got past its checks), so
// that ENG_fn_vMain closes only what was started.
bool s_bEngineStarted = false;

}  // namespace

void ENG_fn_vInitEngine(ENG_st_Application* app) {
    // The lower modules' upward calls, before any of them runs; a program
    // built without one of them must not start.
    if (!ENG_fn_bFillServiceTables()) DBG_fn_vFatal("Kolm cannot start: a service table entry is missing\n");
    Step("BAS_fn_vInitBase");
    BAS_fn_vInitBase(app->m_hInstance);
    // The bigfile first: a start without one says why and stops without
    // compiling a shader or writing the shader cache.
    Step("ENG_fn_bOpenBigFile");
    app->m_ucNoBigFile = ENG_fn_bOpenBigFile(app) ? 0 : 1;
    Step("AI_fn_vInit");
    AI_fn_vInit();
    Step("AI_fn_lFindDLL");
    AI_fn_vProbeDLL();
    ENG_fn_vCreateMainWindow(app);
    Step("TXT_fn_vInit");
    TXT_fn_vInit();
    ENG_fn_vInitEngineModules();
    // A stop asked for during the start-up is seen between its steps (and
    // between the shaders a cold cache compiles, through the shaders'
    // service table): the long steps (the post shaders and the first world)
    // are left out, and the run closes as a stop in a frame closes it. The
    // cheap steps still run, so that the close finds every module it closes.
    // Its directory is read before the long steps, for the same reason.
    if (!app->m_ucNoBigFile) {
        Step("BIG_fn_bReadDirectory");
        app->m_ucNoBigFile = BIG_fn_bReadDirectory() ? 0 : 1;
    }
    if (!ENG_fn_lStopSignal() && !app->m_ucNoBigFile && !app->m_ucBadWorldKey) {
        Step("GDRV_fn_vBuildPostShaders");
        GDRV_fn_vBuildPostShaders();
    }
    Step("LOA_fn_vLoadAlternatives");
    LOA_fn_vLoadAlternatives();
    Step("GFX_fn_vInitRender");
    ENG_fn_vInitRender();
    if (!WOR_g_pstWorldManager) {
        Step("WOR_fn_poNewWorldManager");
        WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    }
    Step("SEQ_fn_vEnsureModule");
    SEQ_fn_vEnsureModule();
    Step("NAV_fn_vReset");
    NAV_fn_vReset();
    // No world starts and no frame runs; the engine closes in order.
    if (ENG_fn_lStopSignal() || app->m_ucNoBigFile || app->m_ucBadWorldKey) return;
    ENG_fn_vStartFirstWorld(app);
}

// ---- Main loop -------------------------------------------------------------------------------

namespace {

// The walker: the first object of the world's table with an AI instance.
// Its table index is kept so that each frame reads one entry; the table is
// searched again only when that entry no longer holds such an object (and,
// for a world without one, only when its table's count changed).
uint32_t s_ulWalkerIndex = 0;
// The sequence counters when the current stay began, and when the last
// frame ended: a stay counts from the end of the frame before it, so that the
// sequences its world started while it was being switched to count for it.
uint32_t s_ulSequencesAtVisit = 0;
// The key of the world current at the last frame (for the worlds past the
// distinct worlds' table).
uint32_t s_ulLastWorldKey = 0;
// The world of the last frame's visit: a visit begins when it changes, also
// past the visits the report keeps.
uint32_t s_ulLastVisitKey = 0;
uint32_t s_ulAtomEventsAtVisit = 0;
uint32_t s_ulSequencesSeen = 0;
uint32_t s_ulAtomEventsSeen = 0;
uint32_t s_ulSearchedCount = UINT32_MAX;

bool IsWalker(const WOR_st_ObjectTable& table, uint32_t i) {
    if (!table.m_ppvData || i >= table.m_ulCount) return false;
    OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table.m_ppvData)[i].poObject;
    return o && !(reinterpret_cast<uintptr_t>(o) & 1) && o->m_pstAIInstance && OBJ_fn_pGetPosition(o);
}

bool FindWalker(WOR_cl_World* world, bool search, float* out) {
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    if (search || !IsWalker(table, s_ulWalkerIndex)) {
        if (!search && s_ulSearchedCount == table.m_ulCount) return false;
        s_ulWalkerIndex = 0;
        while (s_ulWalkerIndex < table.m_ulCount && !IsWalker(table, s_ulWalkerIndex)) ++s_ulWalkerIndex;
        // The count at which a search found nothing; any hit forgets it.
        s_ulSearchedCount = s_ulWalkerIndex == table.m_ulCount ? table.m_ulCount : UINT32_MAX;
        if (s_ulWalkerIndex == table.m_ulCount) return false;
    }
    OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table.m_ppvData)[s_ulWalkerIndex].poObject;
    const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
    out[0] = p->x, out[1] = p->y, out[2] = p->z;
    return true;
}

// Whether the frame's animation tasks selected (and so animated) the object;
// a frame whose animation did not run (paused) leaves the last selection,
// which is not counted twice.
uint32_t s_ulCountedAnimationFrame = UINT32_MAX;
bool WasAnimatedThisFrame(const OBJ_cl_GameObject* o) {
    const ACT_st_FrameManager* manager = ACT_g_pstFrameManager;
    if (!manager || manager->m_ucFrameCounter == s_ulCountedAnimationFrame) return false;
    s_ulCountedAnimationFrame = manager->m_ucFrameCounter;
    for (int32_t i = 0; i < manager->m_lSelectedCount; ++i)
        if (manager->m_apoSelected[i] == o) return true;
    return false;
}

// The world's objects that carry a visual, and those whose model is there.
void CountWorldVisuals(WOR_cl_World* world, uint32_t* pulVisuals, uint32_t* pulWithModel) {
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    *pulVisuals = 0;
    *pulWithModel = 0;
    for (uint32_t i = 0; table.m_ppvData && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table.m_ppvData)[i].poObject;
        if (!o || (reinterpret_cast<uintptr_t>(o) & 1) || !o->m_pstVisual) continue;
        ++*pulVisuals;
        if (o->m_pstVisual->m_pstModel) ++*pulWithModel;
    }
}

// The world's game objects.
uint32_t CountWorldObjects(WOR_cl_World* world) {
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    uint32_t objects = 0;
    for (uint32_t i = 0; table.m_ppvData && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table.m_ppvData)[i].poObject;
        if (o && !(reinterpret_cast<uintptr_t>(o) & 1)) ++objects;
    }
    return objects;
}

// Keeps the distinct worlds of the run and the most objects each held. A
// world past the table's room is counted as new each time it comes back.
void RecordWorldSeen(WOR_cl_World* world) {
    ENG_st_RunStats& stats = ENG_g_stRunStats;
    const uint32_t kept = stats.m_ulWorldsSeen < ENG_k_WorldsSeenMax ? stats.m_ulWorldsSeen : ENG_k_WorldsSeenMax;
    ENG_st_WorldSeen* seen = nullptr;
    for (uint32_t i = 0; i < kept && !seen; ++i)
        if (stats.m_astWorldsSeen[i].m_ulKey == world->m_ulKey) seen = &stats.m_astWorldsSeen[i];
    if (!seen) {
        if (kept == ENG_k_WorldsSeenMax) {
            if (world->m_ulKey != s_ulLastWorldKey) ++stats.m_ulWorldsSeen;
            s_ulLastWorldKey = world->m_ulKey;
            return;
        }
        seen = &stats.m_astWorldsSeen[stats.m_ulWorldsSeen++];
        *seen = ENG_st_WorldSeen{world->m_ulKey, 0};
    }
    s_ulLastWorldKey = world->m_ulKey;
    seen->m_ulMostObjects = std::max(seen->m_ulMostObjects, CountWorldObjects(world));
}

// Keeps the run's world visits: a new one when the current world changed
// since the last frame, else the walker's latest position.
void RecordWorldVisit() {
    ENG_st_RunStats& stats = ENG_g_stRunStats;
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!world) return;
    RecordWorldSeen(world);
    const uint32_t kept = stats.m_ulWorldVisits < ENG_k_WorldVisitMax ? stats.m_ulWorldVisits : ENG_k_WorldVisitMax;
    ENG_st_WorldVisit* last = kept ? &stats.m_astWorldVisits[kept - 1] : nullptr;
    float at[3];
    const bool newWorld = ENG_fn_bCountWorldVisit(&stats, &s_ulLastVisitKey, world->m_ulKey);
    const bool walker = FindWalker(world, newWorld, at);
    if (newWorld) {
        if (kept == ENG_k_WorldVisitMax) return;
        last = &stats.m_astWorldVisits[kept];
        *last = ENG_st_WorldVisit{world->m_ulKey, stats.m_ulFrames, 0, walker, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
        s_ulSequencesAtVisit = s_ulSequencesSeen;
        s_ulAtomEventsAtVisit = s_ulAtomEventsSeen;
        if (walker) std::copy(at, at + 3, last->m_afWalkerFrom);
    } else if (stats.m_ulWorldVisits > ENG_k_WorldVisitMax) {
        return;
    }
    ++last->m_ulFrames;
    s_ulSequencesSeen = SEQ_g_ulSequencesStarted;
    s_ulAtomEventsSeen = SEQ_g_ulAtomEvents;
    last->m_ulSequencesPlayed = s_ulSequencesSeen - s_ulSequencesAtVisit;
    last->m_ulAtomEvents = s_ulAtomEventsSeen - s_ulAtomEventsAtVisit;
    if (walker && !last->m_bHasWalker) std::copy(at, at + 3, last->m_afWalkerFrom);
    last->m_bHasWalker |= walker;
    if (walker) std::copy(at, at + 3, last->m_afWalkerTo);
    CountWorldVisuals(world, &last->m_ulVisuals, &last->m_ulVisualsWithModel);
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    if (walker && s_ulWalkerIndex < table.m_ulCount) {
        OBJ_cl_GameObject* o = reinterpret_cast<WOR_st_TablePair*>(table.m_ppvData)[s_ulWalkerIndex].poObject;
        if (const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(o)) {
            // A found path is reported as found: the walker's AI takes its
            // way points, which drops the path, a frame after.
            const bool taken = last->m_bHasPath && last->m_ulPathState == NAV_k_PathFound &&
                               nav->m_stWayPoints.m_ulCount == 0 && !nav->m_pstPathSearch;
            last->m_bHasPath = 1;
            if (!taken) {
                last->m_ulPathState = nav->m_ulPathState;
                last->m_ulWayPoints = nav->m_stWayPoints.m_ulCount;
            }
        }
        if (const ACT_st_AnimComponent* animation = ACT_fn_pGetObjectAnimComponent(o)) {
            last->m_bHasAnimated = 1;
            if (WasAnimatedThisFrame(o)) ++last->m_ulAnimationSteps;
            const MATH_st_Vector& v = animation->m_stLinearVelocity;
            last->m_afRootVelocity[0] = v.x, last->m_afRootVelocity[1] = v.y, last->m_afRootVelocity[2] = v.z;
        }
    }
}

GRO_st_StaticGroupSet* CurrentStaticGroupSet() {
    return WOR_g_pstCurrentWorld ? static_cast<GRO_st_StaticGroupSet*>(WOR_g_pstCurrentWorld->m_pvStaticGroupSet)
                                 : nullptr;
}

}  // namespace

void ENG_fn_vRunFrame(ENG_st_Application* app) {
    const double device = Seconds();
    GDRV_fn_vCheckDevice(GFX_fn_bApplyDisplaySettings());
    WOR_fn_vRefreshViewports();
    const double start = Seconds();
    THR_fn_vDispatchFrameJobs(app->m_ucPaused);
    // The frame's draw is over and no task runs: the release step of the
    // drawn world's static groups (merged models of groups dissolved five
    // steps ago can go).
    GRO_fn_vProcessReleaseList(CurrentStaticGroupSet(), false);
    ENG_st_RunStats& stats = ENG_g_stRunStats;
    const double frameSeconds = Seconds() - start;
    stats.m_dFrameSeconds += frameSeconds;
    stats.m_dPresentSeconds += start - device;
    ++stats.m_ulFrames;
    ENG_st_FrameTime frameTime{static_cast<float>(frameSeconds * 1000.0), 0.0f, 0.0f};
    if (const THR_st_Scheduler* scheduler = THR_g_pstScheduler) {
        stats.m_ullTasks += static_cast<uint64_t>(scheduler->m_lTaskCount);
        stats.m_ullFrameThreadsUsed += scheduler->m_ulFrameThreads;
        if (scheduler->m_bTimeFrames) {
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            const double perTick = frequency.QuadPart > 0 ? 1.0 / static_cast<double>(frequency.QuadPart) : 0.0;
            int64_t work = 0, wait = 0;
            for (uint32_t w = 0; w < scheduler->m_ulThreadCount; ++w) {
                work += scheduler->m_allWorkTicks[w];
                wait += scheduler->m_allWaitTicks[w];
            }
            const double present = static_cast<double>(scheduler->m_llPresentTicks) * perTick;
            stats.m_dWorkSeconds += static_cast<double>(work) * perTick - present;
            stats.m_dWaitSeconds += static_cast<double>(wait) * perTick;
            stats.m_dPresentSeconds += present;
            frameTime.m_fWorkMs = static_cast<float>((static_cast<double>(work) * perTick - present) * 1000.0);
            frameTime.m_fWaitMs = static_cast<float>(static_cast<double>(wait) * perTick * 1000.0);
        }
    }
    ENG_fn_vLogFrameTime(&ENG_g_stFrameTimeLog, frameTime);
    // In fixed steps what the frame asked the loader for is there before the
    // world requests look, and what they ask for before the next frame.
    ENG_fn_vDeliverFrameLoads();
    RecordWorldVisit();
    WOR_fn_vProcessRequests();
    ENG_fn_vDeliverFrameLoads();
    VID_fn_vRunFramePasses();
}

// ---- Shutdown ----------------------------------------------------------------------------------

void ENG_fn_vCloseEngine(ENG_st_Application* app) {
    Step("LOA_fn_vFlush");
    if (LOA_g_pstLoader && LOA_fn_bBusy()) LOA_fn_vFlush();
    // Every merged model still queued goes while the device is there.
    GRO_fn_vProcessReleaseList(CurrentStaticGroupSet(), true);
    if (WOR_g_pstCurrentWorld) WOR_fn_vReleaseWorldAtOnce(WOR_g_pstCurrentWorld, 1);
    WOR_g_pstCurrentWorld = nullptr;
    Step("GFX_fn_vDestroyView");
    if (app->m_pstView) {
        GFX_fn_vDestroyView(app->m_pstView);
        app->m_pstView = nullptr;
    }
    Step("WOR_fn_vCloseWorldModule");
    WOR_fn_vCloseWorldModule();
    Step("GFX_fn_vCloseRender");
    ENG_fn_vCloseRender();
    if (s_pstVideoSound) {
        BinkSetSoundSystem(&BinkOpenDirectSound, 0);
        s_pstVideoSound->Release();
        s_pstVideoSound = nullptr;
    }
    Step("LOA_fn_vResetAlternatives");
    LOA_fn_vResetAlternatives();
    Step("delete input manager");
    BAS_fn_vStopBase();
    INP_fn_vStopInput();
    Step("AI_fn_vClose");
    AI_fn_vClose();
    ENG_fn_vCloseEngineModules();
    Step("GFX_fn_vCloseRenderManagers");
    ENG_fn_vCloseRenderManagers();
    Step("BAS_fn_vCloseBase");
    BAS_fn_vCloseBase();
    ENG_fn_vClearServiceTables();
    INP_fn_vSetSettingsPath(nullptr);
}

// ---- The process -----------------------------------------------------------------------------

namespace {

// /LoadSavedGame only hands its name on (to the save manager and the AI,
// which may load it); a name with no save in the save folder is said, so
// that a misspelt one is not taken for a load.
void ReportMissingSavedGame() {
    const char* name = ENG_g_pszSavedGameToLoad;
    if (!name || !*name) return;
    // The save manager's folder: the documents folder's, else one beside
    // the program (the current folder now).
    char folder[MAX_PATH + 1] = {};
    if (!SAL_fn_bGetSaveFolder(folder)) std::strcpy(folder, "SavedGame\\");
    std::error_code error;
    std::string path = PATH_NativePath((std::string(folder) + name + ".KPX").c_str());
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) path = absolute.lexically_normal().string();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        std::fprintf(stderr, "Kolm: /LoadSavedGame \"%s\": no saved game of that name (no file \"%s\")\n", name,
                     path.c_str());
}

// What a start needs of its bigfile, checked before anything is made or
// written: a path, a file that opens, a header and directory that read, and
// the worlds the command line names as world records in it. A start that
// fails here said why on the error channel, once; it starts no module,
// creates no folder, and compiles and writes no shader.
void CheckBigFile(ENG_st_Application* app) {
    if (!HasBigFilePath(app)) {
        app->m_ucNoBigFile = 1;
        return;
    }
    NameBigFileInFull(app);
    std::vector<BIG_Key> worlds;
    if (!BIG_fn_bCheckBigFile(app->m_szBigFilePath, KeepWorldKey, &worlds)) {
        app->m_ucNoBigFile = 1;
        return;
    }
    std::sort(worlds.begin(), worlds.end());
    worlds.erase(std::unique(worlds.begin(), worlds.end()), worlds.end());
    if (!NamedWorldsKnown(app, worlds)) app->m_ucBadWorldKey = 1;
}

}  // namespace

void ENG_fn_vStartMain(const char* szCommandLine, HINSTANCE hInstance) {
    ENG_fn_vEnterProgramFolder(nullptr, 0);
    ENG_st_Application* app = ENG_g_pstApplication;
    ENG_fn_vInitApplication(app, hInstance);
    ENG_fn_vParseCommandLine(app, szCommandLine);
    s_bEngineStarted = false;
    CheckBigFile(app);
    if (app->m_ucNoBigFile || app->m_ucBadWorldKey) {
        ENG_g_stRunStats = ENG_st_RunStats{};
        ENG_fn_vRestartFrameTimeLog(&ENG_g_stFrameTimeLog);
        ENG_g_stRunStats.m_bNoBigFile = app->m_ucNoBigFile;
        ENG_g_stRunStats.m_bBadWorldKey = app->m_ucBadWorldKey;
        return;
    }
    s_bEngineStarted = true;
    ENG_fn_vReadParameterSettings();
    ENG_fn_vCreateUserFolders();
    GDRV_fn_vSetSettingsPath(ENG_g_szUserIniPath);
    // The pad ports and key bindings the input writes go to the user's
    // settings too, not into the Kolm.ini beside the program.
    INP_fn_vSetSettingsPath(ENG_g_szUserIniPath);

    ENG_fn_vInitEngine(app);
    // The run's report says where a frame's time goes.
    if (THR_g_pstScheduler) THR_g_pstScheduler->m_bTimeFrames = 1;
    const uint32_t fixedThreads = ENG_fn_ulFrameThreadsSetting();
    THR_fn_vFixFrameThreads(fixedThreads);
    // A count the scheduler does not run (3, or more than it has) runs on all
    // its threads, which the user learns here rather than from the report.
    if (const THR_st_Scheduler* scheduler = THR_g_pstScheduler; scheduler && fixedThreads) {
        const uint32_t all = scheduler->m_ulThreadCount;
        const bool runs = fixedThreads == all || (fixedThreads < all && (fixedThreads & (fixedThreads - 1)) == 0);
        if (!runs)
            std::fprintf(stderr,
                         "Kolm: KOLM_FRAME_THREADS=%u: a frame runs on 1, 2, 4 or all of the %u frame threads; every "
                         "frame runs on all %u\n",
                         fixedThreads, all, all);
    }
    ReportMissingSavedGame();
    ENG_g_stRunStats = ENG_st_RunStats{};
    ENG_fn_vRestartFrameTimeLog(&ENG_g_stFrameTimeLog);
    s_ulLastWorldKey = 0;
    s_ulLastVisitKey = 0;
    ENG_g_stRunStats.m_bNoBigFile = app->m_ucNoBigFile;
    ENG_g_stRunStats.m_bBadWorldKey = app->m_ucBadWorldKey;
    // A bigfile whose project and worlds did not load: the frames run (the
    // window still answers) but the run cannot do its job, and says so. (A
    // stop during the start-up left the world out on purpose.)
    if (!app->m_ucNoBigFile && !app->m_ucBadWorldKey && !WOR_g_pstCurrentWorld && !ENG_fn_lStopSignal()) {
        ENG_g_stRunStats.m_bNoWorld = 1;
        DBG_fn_vError("no world loaded from bigfile \"%s\"\n", app->m_szBigFilePath);
    }
    if (THR_g_pstScheduler) ENG_g_stRunStats.m_ulFrameThreads = THR_g_pstScheduler->m_ulThreadCount;
}

void ENG_fn_vMain(const char* szCommandLine, HINSTANCE hInstance) {
    ENG_fn_vStartMain(szCommandLine, hInstance);
    ENG_st_Application* app = ENG_g_pstApplication;
    const double start = Seconds();
    while (!app->m_ucNoBigFile && !app->m_ucBadWorldKey && ENG_fn_bMainLoopTurn(app, ENG_fn_vRunFrame)) {
    }
    ENG_g_stRunStats.m_dRunSeconds = Seconds() - start;
    // Said at once: closing the engine (its threads, the settings files) can
    // take a moment, and whoever pressed Ctrl-C should know it was heard.
    if (const int signal = ENG_fn_lStopSignal()) {
        std::fprintf(stderr, "Kolm: stopped by %s after %u frames; closing in order\n",
                     signal == SIGINT    ? "Ctrl-C (SIGINT)"
                     : signal == SIGTERM ? "SIGTERM"
                                         : "a signal",
                     ENG_g_stRunStats.m_ulFrames);
        std::fflush(stderr);
    }
    if (s_bEngineStarted) ENG_fn_vCloseEngine(app);
    s_bEngineStarted = false;
}

namespace {

int RunProcess(HINSTANCE hInstance, const char* szProcessCommandLine, const char* szCommandLine) {
    const DWORD folder = GetCurrentDirectoryA(sizeof(ENG_g_szStartFolder), ENG_g_szStartFolder);
    if (folder == 0 || folder >= sizeof(ENG_g_szStartFolder)) ENG_g_szStartFolder[0] = '\0';
    if (!ENG_fn_bRunStartupChecks()) {
        ENG_g_szStartFolder[0] = '\0';
        return ENG_k_ExitRefused;
    }
    ENG_fn_vCopyCommandLine(szProcessCommandLine);
    ENG_st_Application* app = ENG_fn_pstNewApplication();
    if (!app) DBG_fn_vFatal("Cannot allocate the application record\n");
    ENG_g_pstApplication = app;
    ENG_g_bQuitRequested = 0;
    ENG_fn_vMain(szCommandLine, hInstance);
    ENG_g_pstApplication = nullptr;
    ENG_fn_vDeleteApplication(app);
    ENG_g_szStartFolder[0] = '\0';
    // A stop signal ended the run, whatever else it met.
    if (const int signal = ENG_fn_lStopSignal()) return ENG_k_ExitSignalBase + signal;
    if (ENG_g_stRunStats.m_bNoBigFile) return ENG_k_ExitNoBigFile;
    if (ENG_g_stRunStats.m_bBadWorldKey) return ENG_k_ExitBadSetting;
    if (ENG_g_stRunStats.m_bNoWorld) return ENG_k_ExitNoWorld;
    return ENG_k_ExitOk;
}

}  // namespace

int ENG_fn_lWinMain(HINSTANCE hInstance, const char* szProcessCommandLine, const char* szCommandLine,
                    uint32_t ulFixedStepMs) {
    // The caller checked the step; one out of range runs on the real clock.
    if (!TIM_fn_bSetFixedStep(ulFixedStepMs)) TIM_fn_vClearFixedStep();
    const int exitCode = RunProcess(hInstance, szProcessCommandLine, szCommandLine);
    TIM_fn_vClearFixedStep();
    return exitCode;
}
