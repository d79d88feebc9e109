// The engine's module start and stop: the loader of every record type the
// start binds and the step that binds it, a second start that keeps what the
// first made, stops of modules that never started, the world module's
// scheduler through its service table.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/saveload/SAL.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/foundation/text/TXT.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"
#include "tests/engine/program/exe/ShellKit.h"

namespace {

class ModuleStart : public shellkit::ShellTest {
protected:
    // The engine started without a bigfile: every module is up.
    void Start() { ENG_fn_vInitEngine(app_); }
    void Stop() { ENG_fn_vCloseEngine(app_); }
};

// The Part's table of record types and their loaders, as the start leaves
// the loader registry.
TEST_F(ModuleStart, EveryRecordTypeIsBoundToItsLoader) {
    Start();
    struct Binding {
        uint16_t type;
        LOA_tdpfn_Loader loader;
        const char* name;
    };
    const Binding table[] = {
        {0x1C2F, &OBJ_fn_pLoadGameObjectRecord, "game object"},
        {0x3C4B, &OBJ_fn_pLoadMaskedObjectList, "world-masked object list"},
        {0xDE2, &OBJ_fn_pLoadNothing, "empty record"},
        {0x55C9, &WOR_fn_pLoadProject, "project"},
        {0x1DAC, &PRM_fn_pLoadTable, "parameter table"},
        {0x1DB4, &PRM_fn_pLoadRecord, "parameter record"},
        {0x5DF2, &WOR_fn_pLoadWorld, "world"},
        {0x1DEC, &WOR_fn_pLoadObjectList, "world object list"},
        {0x5C2C, &WOR_fn_pLoadNavshapeList, "world navshape list"},
        {0x5DE3, &WOR_fn_pLoadSettingsBlock, "world settings"},
        {0x56EC, &WOR_fn_lLoadWorldKeyList, "world key list"},
        {0x50B3, &STX_fn_pLoadRevudOdoruva, "RevudOdoruva"},
        {0x5263, &STX_fn_lLoadCellPack, "RevudOdoruva tile content"},
        {0x58E4, &VGT_fn_poLoadFieldSet, "vegetation set"},
        {0x5999, &VGT_fn_poLoadField, "vegetation field"},
        {0x4113, &PHY_fn_pLoadJointSetDefinition, "joint set"},
        {0x40C5, &PHY_fn_pLoadDynamicsZone, "dynamics zone (the force-field records)"},
        {0x5C9, &ACT_fn_pLoadAnimation, "animation"},
        {0x61AC, &WOR_fn_pLoadXmlDocument, "XML document"},
        {0x474, &ACT_fn_pLoadAnimSet, "animation set"},
        {0x462, &ACT_fn_pLoadAnimSetList, "animation-set list"},
        {0x44C, &ACT_fn_pLoadActionBank, "action bank"},
        {0x4CB1, &SEQ_fn_pLoadSequence, "sequence"},
        {0xDEC, &COL_fn_pLoadCollisionMesh, "collision mesh"},
        {0xDF4, &WOR_fn_pstLoadKeyedItemList, "keyed item list"},
        {0xC6D, &PHY_fn_pLoadTriList, "triangle list"},
        {0x5C39, &NAV_fn_lLoadNavshape, "navshape"},
        {0x5CAC, &NAV_fn_pstLoadLinkRecord, "navigation link record"},
        {0x69EE, &COL_fn_pLoadShape, "collision shape"},
        {0x6832, &PHY_fn_pLoadShapeSet, "shape set"},
        {0x12B0, &BIG_fn_pvLoadWordList, "key list"},
    };
    for (const Binding& b : table)
        EXPECT_EQ(reinterpret_cast<void*>(LOA_fn_pfnFindLoader(LOA_g_pstLoader, b.type)),
                  reinterpret_cast<void*>(b.loader))
            << b.name << " (type 0x" << std::hex << b.type << ")";
    // A record of kind 0xDE2 makes nothing.
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, 0xDE2)(0, {}), nullptr);
    Stop();
}

// A second start keeps the records of the first (the object table, the
// sequence manager, the ragdoll table, the managers), and the stop after it
// releases each once.
TEST_F(ModuleStart, ASecondStartKeepsWhatTheFirstMade) {
    Start();
    OBJ_cl_GameObject* slots = OBJ_g_stObjectTable.m_poSlots;
    SEQ_cl_SequenceManager* sequences = SEQ_g_poSequenceManager;
    void* ragdolls = RAG_g_pstTemplateTable;
    void* requests = ACT_g_pstRequestManager;
    void* joints = JOC_g_pstManager;
    void* save = SAL_g_pSaveAndLoadManager;
    void* verlet = VRL_g_pstPool;
    void* queue = PHY_g_pstCommandQueue;
    void* sweep = COL_g_poSweepAndPrune;
    void* navigation = NAV_g_pstModuleRecord;
    void* scheduler = THR_g_pstScheduler;
    ASSERT_NE(slots, nullptr);
    ASSERT_NE(navigation, nullptr);
    ASSERT_NE(scheduler, nullptr);
    ASSERT_NE(sequences, nullptr);

    OBJ_fn_vStartModule();
    WOR_fn_vStartModule();
    SEQ_fn_vEnsureModule();
    NAV_fn_vStartModule();
    PHY_fn_vStartDynamicsModule();
    ACT_fn_vStartRequestModule();
    COL_fn_vStartModule();
    SAL_fn_vCreateManager();
    VRL_fn_vStartModule();
    JOC_fn_vStartModule();

    EXPECT_EQ(OBJ_g_stObjectTable.m_poSlots, slots) << "the object table is made once";
    EXPECT_EQ(SEQ_g_poSequenceManager, sequences);
    EXPECT_EQ(RAG_g_pstTemplateTable, ragdolls);
    EXPECT_EQ(ACT_g_pstRequestManager, requests);
    EXPECT_EQ(JOC_g_pstManager, joints);
    EXPECT_EQ(SAL_g_pSaveAndLoadManager, save);
    EXPECT_EQ(VRL_g_pstPool, verlet);
    EXPECT_EQ(PHY_g_pstCommandQueue, queue);
    EXPECT_EQ(COL_g_poSweepAndPrune, sweep);
    EXPECT_EQ(NAV_g_pstModuleRecord, navigation);
    EXPECT_EQ(THR_g_pstScheduler, scheduler);
    Stop();
    EXPECT_EQ(NAV_g_pstModuleRecord, nullptr);
    EXPECT_EQ(THR_g_pstScheduler, nullptr);
    EXPECT_EQ(SEQ_g_poSequenceManager, nullptr);
    EXPECT_EQ(RAG_g_pstTemplateTable, nullptr);
    EXPECT_EQ(ACT_g_pstRequestManager, nullptr);
    EXPECT_EQ(JOC_g_pstManager, nullptr);
    EXPECT_EQ(SAL_g_pSaveAndLoadManager, nullptr);
    EXPECT_EQ(VRL_g_pstPool, nullptr);
}

// Each stop skips what its start would have made: stopping every module of a
// process that never started them changes nothing and frees nothing.
TEST_F(ModuleStart, StoppingModulesThatNeverStartedDoesNothing) {
    ASSERT_EQ(ACT_g_pstRequestManager, nullptr);
    ASSERT_EQ(SEQ_g_poSequenceManager, nullptr);
    OBJ_fn_vStopModule();
    WOR_fn_vStopModule();
    PHY_fn_vStopDynamicsModule();
    ACT_fn_vStopRequestModule();
    SEQ_fn_vStopModule();
    NAV_fn_vStopModule();
    COL_fn_vStopModule();
    SAL_fn_vDeleteManager();
    VRL_fn_vStopModule();
    JOC_fn_vStopModule();
    EXPECT_EQ(OBJ_g_stObjectTable.m_poSlots, nullptr);
    EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
    EXPECT_EQ(RAG_g_pstTemplateTable, nullptr);
    EXPECT_EQ(COL_g_poSweepAndPrune, nullptr);
    EXPECT_EQ(SAL_g_pSaveAndLoadManager, nullptr);
    EXPECT_EQ(VRL_g_pstPool, nullptr);
    EXPECT_EQ(JOC_g_pstManager, nullptr);
    EXPECT_EQ(NAV_g_pstModuleRecord, nullptr);
    EXPECT_EQ(THR_g_pstScheduler, nullptr);
}

// Each start step binds the record types of its own row and no other: the
// animations belong to the animation-request step, not to the animation
// module's, and navigation's start binds nothing.
TEST(ModuleStartSteps, EachStepBindsTheTypesOfItsRow) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    struct Step {
        const char* name;
        void (*start)();
        std::set<uint16_t> types;
    };
    const Step steps[] = {
        {"WOR_fn_vStartModule", &WOR_fn_vStartModule, {0x55C9, 0x1DAC, 0x1DB4, 0x56EC}},
        {"WOR_fn_vRegisterDataLoaders", &WOR_fn_vRegisterDataLoaders,
         {0x5DF2, 0x1DEC, 0x5C2C, 0x5DE3, 0x50B3, 0x5263, 0x58E4, 0x5999}},
        {"ACT_fn_vStartRequestModule", &ACT_fn_vStartRequestModule, {0x5C9}},
        {"WOR_fn_vStartXmlModule", &WOR_fn_vStartXmlModule, {0x61AC}},
        {"ACT_fn_vInitModule", &ACT_fn_vInitModule, {0x474, 0x462, 0x44C}},
        {"NAV_fn_vStartModule", &NAV_fn_vStartModule, {}},
    };
    auto bound = [] {
        std::set<uint16_t> out;
        for (uint32_t type = 0; type <= 0xFFFF; ++type)
            if (LOA_fn_pfnFindLoader(LOA_g_pstLoader, uint16_t(type))) out.insert(uint16_t(type));
        return out;
    };
    for (const Step& step : steps) {
        const std::set<uint16_t> before = bound();
        step.start();
        std::set<uint16_t> added;
        for (uint16_t type : bound())
            if (!before.count(type)) added.insert(type);
        EXPECT_EQ(added, step.types) << step.name;
    }
    EXPECT_NE(NAV_g_pstModuleRecord, nullptr);
    EXPECT_EQ(NAV_g_pstModuleRecord->m_aulListWords[0], 0u);
    EXPECT_EQ(NAV_g_pstModuleRecord->m_aulListWords[1], 0u);
    NAV_fn_vStopModule();
    ACT_fn_vResetModule();
    WOR_fn_vFreeXmlDocuments();
    ACT_fn_vStopRequestModule();
    WOR_fn_vFreeRequestKeyLists();
    WOR_fn_vStopModule();
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

// The world module reaches the frame scheduler through its service table: its
// start opens the scheduler once, its stop closes it, and without the
// table's entries neither does anything.
TEST(ModuleStartSteps, TheWorldModuleOpensAndClosesTheSchedulerThroughItsTable) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    const WOR_st_ModuleServices saved = WOR_g_stModuleServices;
    static int opened, closed;
    opened = closed = 0;
    WOR_g_stModuleServices = WOR_k_stDefaultModuleServices;
    WOR_fn_vStartModule();
    WOR_fn_vStopModule();
    WOR_g_stModuleServices.m_pfnOpenScheduler = [] { ++opened; };
    WOR_g_stModuleServices.m_pfnCloseScheduler = [] { ++closed; };
    WOR_fn_vStartModule();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 0);
    WOR_fn_vStopModule();
    EXPECT_EQ(closed, 1);
    WOR_g_stModuleServices = saved;
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

}  // namespace
