// The engine main: the start-up and shutdown orders, the run of the main
// loop over a bigfile or without one, and the window messages that reach the
// input manager.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/rendering/video/VID_Manager.h"
#include "tests/kit/VideoKit.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/interface/input/INP.h"
#include "platform/input/input_testing.h"
#include "engine/foundation/math/CRV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/game/saveload/SAL.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/program/startup/BAS_Startup.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/math_writers/MathWriters.h"
#include "tools/param_writers/ParamWriters.h"

using shellkit::ShellTest;

namespace {

// The texts the engine writes to the trace during the start-up, without their "ENG: " prefix, in
// the order they must come. Entries such as "register 0x5C39" are compared letter for letter like
// the function names. StartAndStopCallTheModulesInOrder compares the whole trace with this list
// followed by kStopOrder, so a step added, dropped or moved in the engine has to be changed here
// as well.
const std::vector<std::string> kStartOrder = {
    "BAS_fn_vInitBase", "ENG_fn_bOpenBigFile", "AI_fn_vInit", "AI_fn_lFindDLL", "ENG_fn_vCreateMainWindow",
    "TXT_fn_vInit",
    // the engine's modules
    "OBJ_fn_vStartModule", "WOR_fn_vStartModule", "WOR_fn_vRegisterDataLoaders", "PHY_fn_vStartDynamicsModule",
    "ACT_fn_vStartRequestModule", "WOR_fn_vStartXmlModule", "ACT_fn_vInitModule", "SEQ_fn_vStartModule",
    "dynamics-update record", "NAV_fn_vStartModule", "COL_fn_vStartModule", "register 0x5C39", "register 0x69EE", "SAL_fn_vCreateManager",
    "SND_fn_vCreateSoundModule", "VRL_fn_vStartModule", "JOC_fn_vStartModule",
    "ENG_fn_vBuildTaskGraph", "register 0x12B0",
    // after them
    "BIG_fn_bReadDirectory", "GDRV_fn_vBuildPostShaders", "LOA_fn_vLoadAlternatives", "GFX_fn_vInitRender",
    "WOR_fn_poNewWorldManager", "SEQ_fn_vEnsureModule", "NAV_fn_vReset", "ENG_fn_vStartFirstWorld"};

// The shutdown's texts on the same terms. The modules stop in nearly the order they started, not
// in reverse: OBJ goes first and JOC last in both lists, while the XML documents and the request
// module change places. The base closes after everything else, once the render managers are gone.
const std::vector<std::string> kStopOrder = {
    "LOA_fn_vFlush", "GFX_fn_vDestroyView", "WOR_fn_vCloseWorldModule", "GFX_fn_vCloseRender",
    "LOA_fn_vResetAlternatives", "delete input manager", "AI_fn_vClose",
    // the engine's modules
    "OBJ_fn_vStopModule", "WOR_fn_vStopModule", "PHY_fn_vStopDynamicsModule", "WOR_fn_vFreeXmlDocuments",
    "ACT_fn_vStopRequestModule", "ACT_fn_vResetModule", "SEQ_fn_vStopModule", "ENG_fn_vFreeDynamicsUpdateRecord",
    "NAV_fn_vStopModule", "COL_fn_vStopModule", "SAL_fn_vDeleteManager", "SND_fn_vDestroySoundModule",
    "VRL_fn_vStopModule", "JOC_fn_vStopModule",
    // last
    "GFX_fn_vCloseRenderManagers", "BAS_fn_vCloseBase"};

// Fixture for runs of the engine in the test process. Because the engine keeps its state in
// globals, each test begins with cleared statistics and most end by checking that the shutdown has
// set the global pointers back to null.
class EngineMainTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The program's file name is placed in the fixture's own folder, where the tests expect
        // Kolm.ini to be looked for; a settings file elsewhere on the machine then has no part in
        // the result.
        process_testing::SetModuleFileName(program_ + "/kolm");
        ENG_g_stRunStats = ENG_st_RunStats{};
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a frame count set by one test would
        // otherwise still be there for the next.
        setenv("KOLM_FRAMES", "0", 1);
        ShellTest::TearDown();
    }

    // A small bigfile in the program folder: a curve record stored twice
    // (so the alternatives table exists) and a word list.
    std::string WriteBigFile() const {
        mathwriters::KeyCurve curve;
        curve.keys = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
        bigbuild::Entry curveEntry;
        curveEntry.key = 0x100;
        curveEntry.type = mathwriters::kCurveRecordType;
        curveEntry.payload = mathwriters::curveRecordKeyCurve(curve);
        curveEntry.copies = 2;
        const bigbuild::Built built = bigbuild::build({curveEntry, bigbuild::wordListEntry(0x200, {1, 2, 3})});
        const std::string path = program_ + "/Kolm.big";
        EXPECT_TRUE(bigbuild::writeFile(path, built.bytes));
        return path;
    }

    // The steps announced on the trace, in order.
    static std::vector<std::string> Steps(const kit::DbgCapture& capture) {
        std::vector<std::string> steps;
        // The search from position 0 accepts the prefix only at the start of a line, so a trace
        // line that merely mentions it further on is left out. The 5 characters of the prefix are
        // cut off: "ENG: LOA_fn_vFlush" becomes "LOA_fn_vFlush".
        for (const std::string& line : capture.lines(DBG_k_Trace))
            if (line.rfind("ENG: ", 0) == 0) steps.push_back(line.substr(5));
        return steps;
    }

    // Holds after a full start and stop, and equally after a run that ended before the engine
    // started, as WithoutABigFileNoFrameRuns checks for each of its command lines. A pointer left
    // set would be found by the next start in the same process.
    static void ExpectBaseGlobalsCleared() {
        EXPECT_EQ(THR_g_aulThreadIds, nullptr);
        EXPECT_EQ(TIM_g_pstTimer, nullptr);
        EXPECT_EQ(INP_g_poInputManager, nullptr);
        EXPECT_EQ(HID_g_poInputManager, nullptr);
        EXPECT_EQ(LOA_g_pstLoader, nullptr);
        EXPECT_EQ(BIG_g_pstReader, nullptr);
        EXPECT_EQ(CRV_g_pstCurveTable, nullptr);
        EXPECT_EQ(TXT_g_pstTextSystem, nullptr);
        EXPECT_EQ(BAS_g_pstFrameMessages, nullptr);
        EXPECT_EQ(GEO_g_pstDiscTree, nullptr);
        EXPECT_EQ(THR_g_pstScheduler, nullptr);
        EXPECT_EQ(WOR_g_pstWorldManager, nullptr);
        EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
        EXPECT_EQ(PHY_g_pstScene, nullptr);
        EXPECT_EQ(VID_g_pManager, nullptr);
        EXPECT_EQ(ENG_g_pstDynamicsUpdate, nullptr);
    }
};

TEST_F(EngineMainTest, StartAndStopCallTheModulesInOrder) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    setenv("KOLM_FRAMES", "2", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));

    // The two lists are joined without a gap, so the two frames that run between start and stop
    // must not announce a step of their own.
    std::vector<std::string> expected = kStartOrder;
    expected.insert(expected.end(), kStopOrder.begin(), kStopOrder.end());
    EXPECT_EQ(Steps(capture), expected);
    EXPECT_EQ(app_->m_ucNoBigFile, 0);
    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 2u);
    ExpectBaseGlobalsCleared();
}

TEST_F(EngineMainTest, AHeadlessRunOfNFramesEndsInOrderOnTheCloseMessage) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    setenv("KOLM_FRAMES", "7", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain(("/bgl" + big).c_str(), GetModuleHandleA(nullptr));  // the path may follow directly

    // The frame count ends the run by way of the window: the quit request is set and the window no
    // longer exists, just as when a user closes it.
    EXPECT_EQ(ENG_g_bQuitRequested, 1);
    EXPECT_FALSE(IsWindow(app_->m_hWindow));
    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 7u);
    // Each frame runs every task of the graph once, so the total is an exact multiple of the task
    // count, here 7 times.
    EXPECT_EQ(ENG_g_stRunStats.m_ullTasks, 7u * ENG_k_TaskCount);
    EXPECT_GT(ENG_g_stRunStats.m_dFrameSeconds, 0.0);
    const std::vector<std::string> steps = Steps(capture);
    ASSERT_GE(steps.size(), kStopOrder.size());
    // Only the tail of the trace is compared, since the start-up has its own test; the size check
    // before it keeps the subtraction inside the vector.
    EXPECT_EQ(std::vector<std::string>(steps.end() - kStopOrder.size(), steps.end()), kStopOrder);
    // The program folder holds no Kolm.ini, and the fixture no project
    // record and no world: those three are said (the last ends the program
    // with a non-zero exit code).
    const std::vector<std::string> errors = capture.lines(DBG_k_Error);
    // An exact count, so that a fourth complaint fails the test too. It has to be fatal because
    // the elements 0 to 2 are read next.
    ASSERT_EQ(errors.size(), 3u) << errors.front();
    EXPECT_NE(errors[0].find("/Kolm.ini: no such file; the run goes without HDR"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("key 02000000 (a record of type 0x55C9) is not in the bigfile"), std::string::npos)
        << errors[1];
    EXPECT_NE(errors[2].find("no world loaded from bigfile"), std::string::npos) << errors[2];
    EXPECT_EQ(ENG_g_stRunStats.m_bNoWorld, 1);
    ExpectBaseGlobalsCleared();
}

TEST_F(EngineMainTest, WithoutABigFileNoFrameRuns) {
    // A command line that names no bigfile and one that names a file which does not exist have to
    // end in the same way.
    const char* const commandLines[] = {"", "/bgl missing.big"};
    for (const char* commandLine : commandLines) {
        // The quit flag and the statistics are globals that the round before has used. They are
        // cleared so that the checks below see what this round did and not what was left over.
        ENG_g_bQuitRequested = 0;
        ENG_g_stRunStats = ENG_st_RunStats{};
        // Four frames are asked for, so a count of 0 can only come from the missing bigfile and
        // not from the limit.
        setenv("KOLM_FRAMES", "4", 1);
        kit::DbgCapture capture;
        ENG_fn_vMain(commandLine, GetModuleHandleA(nullptr));
        EXPECT_EQ(app_->m_ucNoBigFile, 1) << commandLine;
        EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 0u) << commandLine;
        EXPECT_EQ(ENG_g_bQuitRequested, 0) << "the run stops without waiting for the window to close";
        // Found before the engine starts: no module started, none to stop.
        EXPECT_TRUE(Steps(capture).empty()) << commandLine;
        ExpectBaseGlobalsCleared();
    }
}

TEST_F(EngineMainTest, TheProgramEntryRefusesASecondCopyWithANonZeroExit) {
    process_testing::SetModuleFileName(program_ + "/kolm");
    // With only the fake processes in view, a kolm that really runs on the machine cannot change
    // the outcome. The name is entered twice because the refusal is meant for a second copy.
    process_testing::UseOnlyFakeProcesses(true);
    process_testing::AddFakeProcess("kolm");
    process_testing::AddFakeProcess("kolm");
    kit::DbgCapture capture;
    // The refusal comes back as a return value, so the test process lives on and can check that no
    // step was announced and that one message box was shown.
    EXPECT_EQ(ENG_fn_lWinMain(GetModuleHandleA(nullptr), "\"kolm\" ", ""), ENG_k_ExitRefused);
    EXPECT_TRUE(Steps(capture).empty()) << "nothing starts";
    EXPECT_EQ(window_testing::MessageBoxes().size(), 1u);
    ENG_g_pstApplication = app_;  // the fixture's record
}

TEST_F(EngineMainTest, ActivationAndDeviceChangesReachTheInputManager) {
    // Only the base and the window are opened, not the whole engine: that already gives the timer
    // and the input manager, which the messages below act on.
    BAS_fn_vInitBase(GetModuleHandleA(nullptr));
    HWND window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    ASSERT_EQ(app_->m_ucWindowed, 0);
    INP_cl_InputManager_PC* input = INP_g_poInputManager;
    ASSERT_NE(input, nullptr);

    input_testing::Reset();
    // The videos pause and resume with the application (not the suspension
    // the world code uses).
    auto videos = std::make_unique<videokit::ManagerScope>();
    // Gives the action of the newest command in the queue, or -1 if the queue is empty, the
    // command is of another class or it is not meant for all videos. An empty queue leaves last
    // null, and dynamic_cast turns null into null.
    auto lastVideoAction = [&]() -> long {
        const VID_cl_ManagerCommand* last = nullptr;
        videos->ForEachCommand([&](VID_cl_ManagerCommand* c) { last = c; });
        const auto* action = dynamic_cast<const VID_cl_CommandAction*>(last);
        return action && action->m_ulHandle == VID_k_AllVideos ? long(action->m_ulAction) : -1;
    };
    // A posted message waits in the queue until it is pumped, so each post needs its own pump
    // before the checks. The first parameter of WM_ACTIVATEAPP is 0 when the program loses the
    // activation and 1 when it gains it.
    PostMessageA(window, WM_ACTIVATEAPP, 0, 0);
    ENG_fn_vPumpMessages();
    EXPECT_FALSE(input_testing::XInputEnabled());
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 1);
    EXPECT_EQ(app_->m_ucPaused, 1);
    EXPECT_EQ(lastVideoAction(), long(VID_k_ActionPause));
    PostMessageA(window, WM_ACTIVATEAPP, 1, 0);
    ENG_fn_vPumpMessages();
    EXPECT_TRUE(input_testing::XInputEnabled());
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 0);
    EXPECT_EQ(app_->m_ucPaused, 0);
    EXPECT_EQ(lastVideoAction(), long(VID_k_ActionResume));
    // One command for the pause and one for the resume: neither change of activation may queue a
    // second one.
    EXPECT_EQ(videos->CommandCount(), 2u);
    // The video manager is taken down here, while the base still exists, and not at the end of the
    // test, when BAS_fn_vCloseBase has already run.
    videos.reset();

    // Both sub-managers rescan at their first update; as after it:
    input->m_poDirectInput->m_ucRescan = 0;
    input->m_poXInput->m_ucRescan = 0;
    PostMessageA(window, WM_DEVICECHANGE, 3, 0);  // another device event: nothing
    ENG_fn_vPumpMessages();
    EXPECT_EQ(input->m_poDirectInput->m_ucRescan, 0);
    PostMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ENG_fn_vPumpMessages();
    EXPECT_EQ(input->m_poDirectInput->m_ucRescan, 1);
    EXPECT_EQ(input->m_poXInput->m_ucRescan, 1);
    BAS_fn_vCloseBase();

    // Without an input manager the same messages are harmless.
    PostMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // The window is still open although the base is closed. The timer is gone as well by now, so
    // the loss of activation finds nothing to pause.
    PostMessageA(window, WM_ACTIVATEAPP, 0, 0);
    ENG_fn_vPumpMessages();
}

// A bigfile with a project record whose leading keys are the given ones, a
// parameter table of two records and a curve.
std::string WriteProjectBigFile(const std::string& folder, const std::vector<uint32_t>& projectKeys) {
    // The place of a key in the project record decides its meaning: first the default world, then
    // the parameter table, then the preload record. With {0x500, 0x300, 0x400} the table and the
    // curve made below are found, while no world 0x500 is stored. A list of fewer than three keys
    // makes a project that the loader refuses.
    bigbuild::Entry project;
    project.key = ENG_k_ProjectKey;
    project.type = WOR_k_ProjectType;
    project.keys = projectKeys;
    bigbuild::Entry table;
    table.key = 0x300;
    table.type = PRM_k_TableType;
    // These keys must match the ones the loop below gives its records, or the table would name
    // records that the bigfile does not hold.
    table.keys = {0x301, 0x302};
    std::vector<bigbuild::Entry> entries = {project, table};
    for (uint32_t key : {0x301u, 0x302u}) {
        ByteWriter w;
        // The low four bits of the key tell the two records apart: 0x301 gives 1 and 0x302 gives
        // 2.
        paramwriters::writeRecordBody(w, paramwriters::kind1(uint16_t(key & 0xF), 9).stHead);
        bigbuild::Entry record;
        record.key = key;
        record.type = PRM_k_RecordType;
        record.payload = w.take();
        entries.push_back(record);
    }
    bigbuild::Entry curve;
    curve.key = 0x400;
    curve.type = mathwriters::kCurveRecordType;
    curve.payload = mathwriters::curveRecordConstant(2.5f);
    entries.push_back(curve);
    const std::string path = folder + "/Project.big";
    EXPECT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    return path;
}

TEST_F(EngineMainTest, TheProjectRecordNamesTheDefaultWorldAndLoadsItsTable) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteProjectBigFile(program_, {0x500, 0x300, 0x400, 0xFFFFFFFFu});
    kit::DbgCapture capture;
    // The engine is started by its steps and not by ENG_fn_vMain, because the world manager has to
    // be examined before the shutdown sets its pointer to null.
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    ASSERT_NE(WOR_g_pstWorldManager, nullptr);
    EXPECT_EQ(WOR_g_pstWorldManager->m_ulDefaultWorldKey, 0x500u);
    EXPECT_EQ(WOR_g_pstWorldManager->m_ulPreloadKey, 0x400u);
    ASSERT_NE(WOR_g_pstWorldManager->m_pstParamTable, nullptr) << "the table arrived before the start went on";
    EXPECT_EQ(BIG_fn_uwGetEntryType(0x400), mathwriters::kCurveRecordType);
    EXPECT_EQ(WOR_g_pstCurrentWorld, nullptr) << "the default world 0x500 is not in the bigfile";
    ENG_fn_vCloseEngine(app_);
    ExpectBaseGlobalsCleared();
}

TEST_F(EngineMainTest, AProjectWithoutItsFirstThreeKeysLeavesTheBigfileUnusedAndRunsNoFrame) {
    enginerunkit::WarmShaderCache(documents_);
    // Refused in the loader, not ended there: the start-up goes on to its
    // end, no world is asked for and no frame runs; the program then exits
    // with code 2 after its report (its whole-program test checks that).
    const std::string big = WriteProjectBigFile(program_, {0x500, 0x300});
    setenv("KOLM_FRAMES", "3", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    // The flag is set although the file itself could be opened: a bigfile with a refused project
    // counts as none, which is why no frame runs even though three are asked for.
    EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 1);
    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 0u);
    EXPECT_EQ(WOR_g_pstCurrentWorld, nullptr);
    // Two keys of 4 bytes each make the 8 bytes in the message; three keys would take 12.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "project: 8 bytes hold no default world"));
    ExpectBaseGlobalsCleared();
}

}  // namespace

namespace {

// The relocation callbacks the engine registers, run by a real heap
// compaction in a child process (a compaction moves every block).
[[noreturn]] void StartCompactAndStop(const std::string& big, ENG_st_Application* app) {
    bool ok = true;
    // A failed check is printed and remembered but does not end the child, so a single run names
    // everything that did not follow the move. The exit code gives the sum of it at the end.
    auto check = [&ok](bool c, const char* what) {
        if (!c) std::fprintf(stderr, "check failed: %s\n", what);
        ok = ok && c;
    };
    // The default services are in place for the first compaction, when the engine has no records
    // yet; its own callbacks are installed further down, once there is something for them to
    // update.
    MEM_g_stServices = MEM_k_stDefaultServices;
    // Closes the gaps left by earlier use of the heap. The hole allocated next then lies in front
    // of the engine's blocks, so freeing it later makes them slide down by at least its size.
    MEM_fn_vDefragment();
    void* hole = MEM_fn_pvAlloc(64 * 1024);
    ENG_fn_vParseCommandLine(app, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app);
    // The old addresses are kept only to measure distances. After the compaction they no longer
    // name the blocks, so from then on each record is reached through its global, its table or its
    // index.
    char* oldManager = reinterpret_cast<char*>(WOR_g_pstWorldManager);
    char* oldView = reinterpret_cast<char*>(app->m_pstView);
    char* oldInput = reinterpret_cast<char*>(INP_g_poInputManager);
    // A template link entry with its variant records.
    WOR_st_ObjectLink* link = WOR_fn_poNewLinkEntry(nullptr);
    link->uwValue = 0x1234;
    WOR_fn_vSetLinkVariants(link, 1, 3);
    char* oldLink = reinterpret_cast<char*>(link);
    // Navigation's module lists: a registered object with a queued path
    // request, and a link job (two plain blocks stand in for its network and
    // corner; the job never runs).
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    // The new object is the last in the registry, so its index is the count less one. The index
    // stays valid across the move, while the pointer nav does not and is fetched again by it.
    const uint32_t navIndex = NAV_fn_ulGetNavObjectCount() - 1;
    const MATH_st_Vector from{1, 2, 0}, to{3, 4, 0};
    check(NAV_fn_bQueuePathRequest(nav, &from, &to), "the path request was queued");
    char* jobNetwork = static_cast<char*>(MEM_fn_pvAlloc(64));
    char* jobCorner = static_cast<char*>(MEM_fn_pvAlloc(64));
    NAV_fn_vQueueLinkJob({reinterpret_cast<NAV_st_Network*>(jobNetwork),
                          reinterpret_cast<NAV_st_NavshapeCorner*>(jobCorner), 0, {}, 0, 0, 0});
    char* oldNav = reinterpret_cast<char*>(nav);
    // The module singletons.
    struct Singleton {
        void* (*get)();
        const char* name;
        char* before;
    };
    // Each entry reads its global anew whenever it is called, so the same function gives the
    // address before the compaction and the one after it.
    Singleton singletons[] = {
        {[]() -> void* { return ACT_g_pstRequestManager; }, "the animation-request manager", nullptr},
        {[]() -> void* { return RAG_g_pstTemplateTable; }, "the ragdoll template table", nullptr},
        {[]() -> void* { return PHY_g_pstCommandQueue; }, "the physics command queue", nullptr},
        {[]() -> void* { return SAL_g_pSaveAndLoadManager; }, "the save manager", nullptr},
        {[]() -> void* { return VRL_g_pstPool; }, "the Verlet pool", nullptr},
        {[]() -> void* { return JOC_g_pstManager; }, "the joint-controller manager", nullptr},
        {[]() -> void* { return SEQ_g_poSequenceManager; }, "the sequence manager", nullptr},
        {[]() -> void* { return ENG_g_pstDynamicsUpdate; }, "the dynamics-update record", nullptr},
        {[]() -> void* { return NAV_g_pstModuleRecord; }, "the navigation module record", nullptr},
    };
    for (Singleton& one : singletons) one.before = static_cast<char*>(one.get());

    // Opens the 64 KiB gap that the next compaction closes.
    MEM_fn_vFree(hole);
    // The engine's callbacks must be in place before the compaction starts, as it is through them
    // that the globals, queues and tables learn the new addresses.
    MEM_g_stServices = {ENG_fn_vMovedNotification, ENG_fn_vRelocateAll, ENG_fn_vRelinkAIDLL};
    MEM_fn_vDefragment();

    // Old address less new address is the distance moved down: a block at 0x30000 must end at
    // 0x20000 or lower, since 64 * 1024 is 0x10000. A pointer that was not updated gives a
    // distance of 0 and fails.
    check(oldManager - reinterpret_cast<char*>(WOR_g_pstWorldManager) >= 64 * 1024, "the world manager moved");
    check(oldView - reinterpret_cast<char*>(app->m_pstView) >= 64 * 1024, "the main view moved");
    check(oldInput - reinterpret_cast<char*>(INP_g_poInputManager) >= 64 * 1024, "the input manager moved");
    check(WOR_g_pstWorldManager->m_ulDefaultWorldKey == 0x500, "the manager's keys survived");
    check(WOR_g_pstWorldManager->m_pstParamTable != nullptr, "the parameter table followed");
    link = BAS_fn_pGetData(&WOR_g_stTemplateTable.stLinks)[0];
    check(oldLink - reinterpret_cast<char*>(link) >= 64 * 1024, "the template link entry moved");
    // The records are reached through a pointer inside the entry, so that pointer has to be right
    // after the move too; the value set before the compaction is read back through it.
    check(link->puwRecords && link->puwRecords[1] == 0x1234, "the link entry's records followed");
    // A singleton that was null before the compaction fails as well, so a module that did not
    // start cannot pass unnoticed.
    for (const Singleton& one : singletons)
        check(one.before && one.before - static_cast<char*>(one.get()) >= 64 * 1024, one.name);
    nav = NAV_fn_pstGetNavObject(navIndex);
    check(oldNav - reinterpret_cast<char*>(nav) >= 64 * 1024, "the registry names the moved navigation object");
    check(NAV_g_stSynchroQueue.ulRequestCount == 1 && NAV_g_stSynchroQueue.astRequests[0].pstNavObject == nav,
          "the queued path request names the moved navigation object");
    // The pointer stays null unless exactly one job is queued, and the check below then fails
    // without reading through it.
    const NAV_st_LinkJob* job = NAV_g_stLinkJobs.m_ulCount == 1 ? BAS_fn_pGetData(&NAV_g_stLinkJobs) : nullptr;
    check(job && jobNetwork - reinterpret_cast<char*>(job->pstNetwork) >= 64 * 1024 &&
              jobCorner - reinterpret_cast<char*>(job->pstCorner) >= 64 * 1024,
          "the link job names the moved blocks");
    if (job) {
        MEM_fn_vFree(job->pstNetwork);
        MEM_fn_vFree(job->pstCorner);
    }
    // The path request still queued names the navigation object, so the queues are reset before
    // the object is deleted.
    NAV_fn_vReset();
    NAV_fn_vDeleteNavObject(nav, nullptr);
    WOR_fn_vClearTemplateTable();
    // Frames still run on the moved records, and the stop still works.
    for (int i = 0; i < 3; ++i) ENG_fn_vRunFrame(app);
    ENG_fn_vCloseEngine(app);
    // The engine's callbacks work on records that no longer exist once it is closed, so the
    // default services take over again.
    MEM_g_stServices = MEM_k_stDefaultServices;
    // std::_Exit runs no destructors and need not write out buffered output, so the messages of
    // the failed checks are flushed first.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

TEST_F(EngineMainTest, TheEngineFollowsAHeapCompaction) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteProjectBigFile(program_, {0x500, 0x300, 0x400});
    // The compaction moves the blocks of the child process only; the parent's fixture keeps its
    // addresses and is torn down as usual. The child never returns here but ends itself, with code
    // 0 only if every check held.
    EXPECT_EXIT(StartCompactAndStop(big, app_), ::testing::ExitedWithCode(0), "");
}

}  // namespace
