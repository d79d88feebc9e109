// The AI frame step as the frame task runs it over a world's AI tables, the
// position natives on a game object, and the sample behaviour over frames.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/program/frame/ENG_Loop.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/kernel/kernel_api.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/ServiceKit.h"
#include "tests/kit/WorldKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tests/ai/NativeListKit.h"

namespace {

// Runs the AI frame step over hand-built objects and checks who ran, in what order, and what state
// the step left behind. SetUp prepares the loader and the global counters; a test that needs
// models then opens its bigfile, calls Start for the engine record, native list and world, and
// attaches instances with ReadInstance and Give. The logging native ties AI code to the
// expectations by recording the running object in g_ran. Other tests skip the frame step and
// evaluate small hand-written programs through RunFor, reading results from the engine's stack.
constexpr uint16_t kLog = 0x20;   // a test native in an id the library leaves empty
// Objects in the order their logging procedures ran. It lives as long as the process, so SetUp
// empties it and the frame test empties it again between frames, which lets one expectation cover
// one frame.
std::vector<OBJ_cl_GameObject*> g_ran;

// The object comes from the engine record and not from an argument, so an entry shows whom the
// runtime had set as owner at the moment the procedure ran.
AI_Word Log(const AI_Word*) {
    g_ran.push_back(AI_g_pstEngine->m_pstOwnerObject);
    return 0;
}

// The library's natives plus the test's.
std::vector<AI_st_NativePair> Natives() {
    size_t count;
    const AI_st_NativePair* library = AI_fn_pNativeLibrary(&count);
    std::vector<AI_st_NativePair> pairs(library, library + count);
    // The test's pair has an id of its own, so appending it does not compete with a library entry.
    pairs.push_back({kLog, &Log});
    return pairs;
}

// A bigfile of AI models on disk, the loader over it, an AI engine record.
class AiFrameTest : public ::testing::Test {
protected:
    // The program's entries: the object table's live test, the current
    // world's reference object and the walk of its tables.
    servicekit::Scoped<AI_st_ObjectServices> m_objectServices{AI_g_stObjectServices, AI_k_stDefaultObjectServices, {.m_pfnIsLiveObject = &OBJ_fn_bIsLiveObject,
                                .m_pfnWorldObject = &WOR_fn_poGetWorldObject,
                                .m_pfnForEachObjectInTable = &WOR_fn_vForEachObjectInTable}};

    void SetUp() override {
        aikit::OpenAILoader();
        // The test's name is part of the path, which keeps two tests of this fixture from writing
        // the same file. TearDown removes it by the same member.
        m_path = ::testing::TempDir() + "kolm-ai-frame-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".big";
        g_ran.clear();
        AI_g_bDLLLoaded = 0;
        // The counter is global, and the tests compare it with exact values such as 1, so a count
        // left by an earlier test would fail them.
        AI_g_ulFrameCounter = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    }
    // Tests that need models call this after Open; those that evaluate programs alone call it
    // straight away. Until it has run, e and world are null.
    void Start() {
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        // The table is passed on by address, so it is held in a member that outlives the
        // Set(nullptr, 0) in TearDown; a local vector would be gone when the first native is
        // called.
        m_natives = Natives();
        nativelist::Set(m_natives.data(), m_natives.size());
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        // A send and lists left over from the last frame, as the step finds them.
        AI_g_pstMessageStore = &m_store;
        AI_fn_vInitMessageStore(&m_store);
        // Set after the store's initialisation so that these values stand when the frame begins.
        // The frame test expects both depths at -1 and the used words at 0 afterwards; starting
        // from 2, 1 and 7 shows that the step itself reset them.
        m_store.m_cDeliveryDepth = 2;
        m_store.m_cSendDepth = 1;
        AI_g_pstListTable = &m_lists;
        m_lists.m_ulUsedWords = 7;
        world = std::make_unique<worldkit::World>(false);
    }
    void TearDown() override {
        // Instances are deleted while their objects still exist, and the pointer and identity bit
        // go with them. Otherwise the world's teardown would meet objects that still claim a freed
        // instance.
        for (OBJ_cl_GameObject* o : m_withInstances) {
            AI_fn_vDeleteInstance(o->m_pstAIInstance);
            o->m_pstAIInstance = nullptr;
            o->m_ulIdentity &= ~OBJ_k_Id_AIInstance;
        }
        world.reset();
        // TearDown also runs when a test stopped at its Open assertion, before Start created the
        // record.
        if (e) AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        // The store and the list table are members of the fixture, which is destroyed right after
        // TearDown, so the globals must let go of them here.
        AI_g_pstMessageStore = nullptr;
        AI_g_pstListTable = nullptr;
        AI_fn_vFreeTempStringPool();
        nativelist::Set(nullptr, 0);
        aikit::ReleaseLeftModels();
        LOA_fn_vDestroyContext();
        // Removed after the loader's context is gone, since Windows can refuse to delete a file
        // that is still open.
        std::remove(m_path.c_str());
    }
    bool Open(const std::vector<bigbuild::Entry>& entries) {
        return bigfilekit::openBigfile(m_path, entries);
    }
    // The instance of an object record, its models loaded and its variables set.
    AI_st_Instance* ReadInstance(const aiwrite::Instance& in) {
        const aiwrite::Record r = aiwrite::writeInstance(in);
        ByteReader data(r.body.data(), r.body.size());
        // The reader takes its size in bytes while keys are four bytes each, so three keys give
        // 12.
        ByteReader kr(r.keys.data(), r.keys.size() * 4);
        AI_st_KeyCursor keys{&kr};
        AI_st_Instance* a = AI_fn_pReadInstance(data, keys, nullptr);
        // The flush comes before the reset, so that the models asked for by the read are there
        // when the variables are set. A failed read skips the reset and returns null for the
        // caller to check.
        LOA_fn_vFlush();
        if (a) AI_fn_vResetInstanceVariables(a, 0);
        return a;
    }
    // Sets the identity bit and the pointer together and lists the object so that TearDown deletes
    // the instance. Call it once per object: a second call would overwrite the pointer to the
    // first instance, and nothing would delete that one.
    void Give(OBJ_cl_GameObject* o, AI_st_Instance* a) {
        o->m_ulIdentity |= OBJ_k_Id_AIInstance;
        o->m_pstAIInstance = a;
        m_withInstances.push_back(o);
    }

    AI_st_Engine* e = nullptr;
    std::unique_ptr<worldkit::World> world;
    std::string m_path;
    std::vector<AI_st_NativePair> m_natives;
    std::vector<OBJ_cl_GameObject*> m_withInstances;
    AI_st_MessageStore m_store{};
    AI_st_ListTable m_lists{};
};

// Procedure 0 logs its object; procedure 1, the activation procedure, too.
aiwrite::Model LoggingModel(bool activation) {
    AiNodeWriter w;
    w.NativeN(kLog, 0, 0x10, false);
    w.Node(0, 25, 0);
    aiwrite::Model m;
    // Both procedures hold the same code, so g_ran tells which object ran but not which procedure;
    // the tests tell activation from track by the place in the order.
    m.procedures = {aiwrite::procedure(0, 0, w.Words()), aiwrite::procedure(0, 0, w.Words())};
    m.hasIndexes = true;
    // An index of 1 names the second procedure; 0xFF stands for no activation procedure.
    m.activation = activation ? 1 : 0xFF;
    return m;
}

// Describes an instance with one model slot and one track; mask 1 has bit 0 set for the single
// entry in tracks. Callers vary just the model and the priority.
aiwrite::Instance OneTrack(uint32_t modelKey, uint8_t priority) {
    aiwrite::Instance in;
    in.longForm = true;
    in.slotCount = 1;
    in.priority = priority;
    in.trackMask = 1;
    in.tracks = {{0, 0}};
    in.modelKeys = {modelKey};
    return in;
}

// Finds the body by name in the engine's own task table, so the test runs what the frame task
// runs. The table ends at an entry with a null name; without a match the result is null, which the
// caller asserts against.
THR_tdpfn_lTaskBody AITaskBody() {
    for (ENG_st_Task* t = ENG_fn_pstGetTaskTable(); t->m_szName; ++t)
        if (std::strcmp(t->m_szName, "AI") == 0) return t->m_pfnBody;
    return nullptr;
}

TEST_F(AiFrameTest, TheAITaskRunsTheWorldsAIObjectsByFallingPriority) {
    constexpr uint32_t kPlain = 0x7A0001, kActivated = 0x7A0002;
    ASSERT_TRUE(Open({aiwrite::modelEntry(kPlain, LoggingModel(false)),
                      aiwrite::modelEntry(kActivated, LoggingModel(true))}));
    Start();
    WOR_cl_World* w = world->w;
    // Priorities 1, 3, 0, 2 in table order; phases spread by creation.
    const uint8_t priorities[] = {1, 3, 0, 2};
    std::vector<OBJ_cl_GameObject*> objects;
    for (uint8_t p : priorities) {
        OBJ_cl_GameObject* o = world->Make(0.0f, false, OBJ_k_Id_AIInstance);
        Give(o, ReadInstance(OneTrack(kPlain, p)));
        ASSERT_NE(o->m_pstAIInstance, nullptr);
        ASSERT_EQ(o->m_pstAIInstance->m_ucPriority, p);
        WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, 0);
        objects.push_back(o);
    }
    // An object whose activation procedures are due (status 0x200).
    OBJ_cl_GameObject* fresh = world->Make(0.0f, false, OBJ_k_Id_AIInstance);
    Give(fresh, ReadInstance(OneTrack(kActivated, 3)));
    // Set by hand to make the activation due. The frame is expected to clear it, which is why the
    // object takes its place among the others one frame later.
    fresh->m_uwStatus |= OBJ_k_St_AIDriven;
    WOR_fn_vAddGameObject(w, fresh, WOR_k_SlotActive, 0);

    THR_tdpfn_lTaskBody ai = AITaskBody();
    ASSERT_NE(ai, nullptr);
    // The objects were only just added, so both tables are brought up to date before the task
    // walks them.
    WOR_fn_vUpdateGameObjectTable(w);
    WOR_fn_vUpdateAIObjectTable(w);
    // Priorities {1, 3, 0, 2} sort to indices 1, 3, 0, 2. The activated object appears once,
    // although it has priority 3 as well: its track does not run in the frame of its activation.
    ai(0);
    // The activation first, then the AI objects: priorities 3, 2, 1, 0.
    EXPECT_EQ(g_ran, (std::vector<OBJ_cl_GameObject*>{fresh, objects[1], objects[3], objects[0], objects[2]}));
    EXPECT_FALSE(fresh->m_uwStatus & OBJ_k_St_AIDriven);
    EXPECT_EQ(w->m_ulAICounter, 1u);
    EXPECT_EQ(AI_g_ulFrameCounter, 1u);
    EXPECT_EQ(m_store.m_cDeliveryDepth, -1);
    EXPECT_EQ(m_store.m_cSendDepth, -1);
    EXPECT_EQ(m_lists.m_ulUsedWords, 0u);

    // Next frame the activated object runs its track with the others.
    g_ran.clear();
    WOR_fn_vUpdateGameObjectTable(w);
    WOR_fn_vUpdateAIObjectTable(w);
    ai(0);
    // The activated object and objects[1] share priority 3, so their order in the first two places
    // is left open; from the third place on priorities 2, 1, 0 fix it.
    ASSERT_EQ(g_ran.size(), 5u);
    EXPECT_EQ(g_ran[2], objects[3]);
    EXPECT_EQ(g_ran[3], objects[0]);
    EXPECT_EQ(g_ran[4], objects[2]);

    // A world restricted to objects that run while restricted runs none of them.
    g_ran.clear();
    // The tables stay as the second frame had them, so this byte alone accounts for the empty
    // list.
    w->m_ucAIByte = 1;
    ai(0);
    EXPECT_TRUE(g_ran.empty());
    // A frame that runs no object still counts: three calls of the task give 3.
    EXPECT_EQ(w->m_ulAICounter, 3u);
}

TEST_F(AiFrameTest, TheFrameStepWaitsForTheAILock) {
    Start();
    ASSERT_NE(ENG_g_hAILock, nullptr);
    // Held by this thread, the lock is taken again (it counts) and given back.
    ASSERT_EQ(WaitForSingleObject(ENG_g_hAILock, 0), WAIT_OBJECT_0);
    // Null tables leave no object to run, yet the frame counter still goes up.
    AI_fn_vRunFrame(nullptr);
    EXPECT_EQ(AI_g_ulFrameCounter, 1u);
    // Matches the wait above. A Windows mutex needs one release per successful wait, and a count
    // left over would keep other threads out.
    ReleaseMutex(ENG_g_hAILock);
    // Without an engine record (the runtime not started) the step does nothing.
    AI_g_pstEngine = nullptr;
    AI_fn_vRunFrame(nullptr);
    EXPECT_EQ(AI_g_ulFrameCounter, 1u);
    AI_g_pstEngine = e;
}

// Runs a program for the object as the current object; the words it left.
std::vector<AI_Word> RunFor(AI_st_Engine* e, OBJ_cl_GameObject* o, const AiNodeWriter& w) {
    // Owner and current object are the same here, so a native reaches this object through either
    // field. The instance fields are null because the program belongs to no instance.
    e->m_pstOwnerObject = e->m_pstCurrentObject = o;
    e->m_pstOwnerInstance = e->m_pstCurrentInstance = nullptr;
    e->m_pulFrameBase = e->m_pulStackTop = e->m_pulStackBase;
    // A stop flag left from an earlier run would end the loop below before its first statement.
    e->m_ucStop = 0;
    const std::vector<uint32_t>& code = w.Words();
    AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
    // Evaluating a statement returns the node to go on with; the run ends when that is the end of
    // the code or the stop flag is up.
    const uint32_t* node = code.data();
    while (!e->m_ucStop && node != code.data() + code.size()) node = AI_fn_pEvaluateStatement(e, node);
    EXPECT_FALSE(e->m_ucFault);
    return std::vector<AI_Word>(e->m_pulStackBase, e->m_pulStackTop);
}

// Appends the call without running it. The native's node comes first and its argument, a
// conversion over a vector, follows it.
void SetPosition(AiNodeWriter& w, float x, float y, float z) {
    w.NativeN(aiwrite::kNativeSetPosition, 1, 0x10, false);
    w.Convert(9, 9);
    w.Vector(x, y, z);
}

MATH_st_Vector GetPosition(AI_st_Engine* e, OBJ_cl_GameObject* o) {
    AiNodeWriter w;
    w.NativeN(aiwrite::kNativeGetPosition, 0, 0x70, true);
    const std::vector<AI_Word> out = RunFor(e, o, w);
    // The -1 values survive if the program leaves nothing on the stack, so a missing result cannot
    // pass for the zero vector that an object without a transform reports.
    MATH_st_Vector v{-1, -1, -1};
    EXPECT_EQ(out.size() * sizeof(AI_Word), AI_fn_ulWordsOf(sizeof(v)) * sizeof(AI_Word));
    if (!out.empty()) std::memcpy(&v, out.data(), sizeof(v));
    return v;
}

// Compares exactly. The coordinates used, such as 1.5, -2 and 3.25, have exact float forms and
// need no tolerance.
bool Same(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(AiFrameTest, PositionNativesOnAnObject) {
    Start();
    struct Case {
        const char* name;
        OBJ_fl_Identity identity;
    };
    for (const Case c : {Case{"a position", OBJ_k_Id_Position}, Case{"a full matrix", OBJ_k_Id_Position | OBJ_k_Id_Matrix},
                         Case{"no transform yet", 0}}) {
        OBJ_cl_GameObject* o = world->Make(2.0f);
        // Pointer and identity are cleared together, leaving an object that neither has a
        // transform nor claims one. The setter must then supply it, as the check of the position
        // bit below shows.
        if (c.identity == 0) {
            MEM_fn_vFree(o->m_pvTransform);
            o->m_pvTransform = nullptr;
            o->m_ulIdentity = 0;
        } else if (c.identity & OBJ_k_Id_Matrix) {
            OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Matrix);
        }
        EXPECT_TRUE(Same(GetPosition(e, o), {0.0f, c.identity ? 2.0f : 0.0f, 0.0f})) << c.name;
        AiNodeWriter w;
        SetPosition(w, 1.5f, -2.0f, 3.25f);
        RunFor(e, o, w);
        EXPECT_TRUE(o->m_ulIdentity & OBJ_k_Id_Position) << c.name;
        EXPECT_TRUE(Same(*OBJ_fn_pGetPosition(o), {1.5f, -2.0f, 3.25f})) << c.name;
        EXPECT_TRUE(Same(GetPosition(e, o), {1.5f, -2.0f, 3.25f})) << c.name;
        if (c.identity & OBJ_k_Id_Matrix) {
            EXPECT_EQ(OBJ_fn_pstMatrix(o)->X.x, 1.0f) << c.name;
        }
    }
}

TEST_F(AiFrameTest, SettingTheLeadersPositionMovesTheGroupByTheSameOffset) {
    Start();
    OBJ_cl_GameObject* leader = world->Make(1.0f);
    OBJ_cl_GameObject* m1 = world->Make(5.0f);
    OBJ_cl_GameObject* m2 = world->Make(-3.0f);
    // The record has room for one entry at its end; the pointers placed directly behind it are the
    // storage that apvEntries[1] runs into.
    struct {
        OBJ_st_LinkedObjects head;
        void* more[2];
    } group{};
    group.head.uwObjectCount = 2;
    group.head.apvEntries[0] = m1;
    group.more[0] = m2;
    // Padding between the two parts would send the second entry elsewhere, so the layout is
    // checked before it is used.
    ASSERT_EQ(&group.head.apvEntries[1], &group.more[0]);
    OBJ_st_Extended* ext = OBJ_fn_pstNewExtended();
    ext->pstLinkedObjects = &group.head;
    leader->m_pstExtended = ext;
    leader->m_ulIdentity |= OBJ_k_Id_LinkedObjects;

    AiNodeWriter w;
    SetPosition(w, 10.0f, 1.0f, 0.0f);   // by (10, 0, 0)
    RunFor(e, leader, w);
    EXPECT_TRUE(Same(*OBJ_fn_pGetPosition(leader), {10.0f, 1.0f, 0.0f}));
    // Members keep their spacing: (0, 5, 0) plus (10, 0, 0) is (10, 5, 0). Copying the leader's
    // position would have put both at y = 1.
    EXPECT_TRUE(Same(*OBJ_fn_pGetPosition(m1), {10.0f, 5.0f, 0.0f}));
    EXPECT_TRUE(Same(*OBJ_fn_pGetPosition(m2), {10.0f, -3.0f, 0.0f}));

    // The group record lives on this function's stack, so every link to it is cut before the
    // extended record is freed and before the world's teardown reaches the leader.
    leader->m_ulIdentity &= ~OBJ_k_Id_LinkedObjects;
    ext->pstLinkedObjects = nullptr;
    leader->m_pstExtended = nullptr;
    OBJ_fn_vFreeExtended(ext);
}

// On arrival the sample plays the first event of its bank once and then
// polls that request every frame; without a running sound interface the
// play answers -1 and the poll false.
TEST_F(AiFrameTest, SamplePlaysItsBankSoundOnArrivalAndPollsIt) {
    constexpr uint32_t kSampleModel = 0x7B0002;
    aiwrite::SampleBehaviour behaviour;
    // With 0 frames the arrival falls in the first frame, so three frames make one play and three
    // polls.
    behaviour.frames = 0;
    behaviour.playSound = true;
    const aiwrite::Model model = aiwrite::sampleModel(behaviour);
    ASSERT_TRUE(Open({aiwrite::modelEntry(kSampleModel, model)}));
    Start();
    OBJ_cl_GameObject* o = world->Make(0.0f, false, OBJ_k_Id_AIInstance);
    Give(o, ReadInstance(aiwrite::sampleInstance(kSampleModel)));
    ASSERT_NE(o->m_pstAIInstance, nullptr);
    const uint8_t* block = o->m_pstAIInstance->m_apucBlocks[0];
    ASSERT_NE(block, nullptr);
    // Fills the sound variables at the end of the block with a pattern, so the -1 and 0 read back
    // later must have been written by the model and not left by the reset.
    std::memset(const_cast<uint8_t*>(block) + model.instanceSize - aiwrite::kSampleSoundBytes, 0x5A,
                aiwrite::kSampleSoundBytes);
    OBJ_cl_GameObject* objects[] = {o};
    const AI_st_WorldTables tables{nullptr, 0, objects, 1, 0, nullptr};
    // The call counts are global, and exact numbers are expected below.
    AI_fn_vClearNativeCalls();
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        AI_fn_vRunFrame(&tables);
        EXPECT_FALSE(e->m_ucFault) << frame;
    }
    EXPECT_EQ(AI_g_aulNativeCalls[aiwrite::kNativeSndPlayBankEvent], 1u);
    EXPECT_EQ(AI_g_aulNativeCalls[aiwrite::kNativeSndIsRequestPlaying], 3u);
    // Both start at values other than the expected ones. The request sits eight bytes before the
    // end of the block and the poll's answer four.
    uint32_t request = 0, playing = 1;
    std::memcpy(&request, block + model.instanceSize - 8, 4);
    std::memcpy(&playing, block + model.instanceSize - 4, 4);
    EXPECT_EQ(request, 0xFFFFFFFFu);
    EXPECT_EQ(playing, 0u);
}

TEST_F(AiFrameTest, SampleMovesItsObjectAndAsksForTheSwitchAtFrameN) {
    constexpr uint32_t kSampleModel = 0x7B0001, kTarget = 0x7C0001, kMissing = 0x7D0001;
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 5;
    behaviour.worldKey = kTarget;
    behaviour.step[0] = 0.5f;
    bigbuild::Entry worldEntry;
    worldEntry.key = kTarget;
    worldEntry.type = WOR_k_WorldType;
    worldEntry.payload = {0, 0, 0, 0};
    // World records are never loaded here: the entry's address is set by hand.
    LOA_fn_lRegisterLoader(WOR_k_WorldType, [](int32_t, const LOA_st_LoadContext&) -> void* { return nullptr; });
    ASSERT_TRUE(Open({aiwrite::modelEntry(kSampleModel, aiwrite::sampleModel(behaviour)), worldEntry}));
    Start();
    // The target world is loaded (its record is the entry's loaded address)
    // and the manager has no request yet.
    WOR_st_WorldManager* manager = WOR_fn_poNewWorldManager();
    WOR_g_pstWorldManager = manager;
    WOR_cl_World* target = WOR_fn_poNewWorld(0);
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, kTarget);
    ASSERT_GE(index, 0);
    // Makes the key resolve to the hand-made world, which the switch request must then name as its
    // target.
    ASSERT_TRUE(LOA_fn_bSetEntryAddress(index, BIG_g_pstReader, target));

    OBJ_cl_GameObject* o = world->Make(0.0f, false, OBJ_k_Id_AIInstance);
    Give(o, ReadInstance(aiwrite::sampleInstance(kSampleModel)));
    ASSERT_NE(o->m_pstAIInstance, nullptr);
    ASSERT_EQ(o->m_pstAIInstance->m_ucModelSlotCount, 1);

    OBJ_cl_GameObject* objects[] = {o};
    const AI_st_WorldTables tables{nullptr, 0, objects, 1, 0, nullptr};
    // Runs three frames past the arrival at 5. Nothing here carries out the request, so it must
    // stay pending while the object keeps moving: 0.5 a frame puts it at x = 4 after frame 8.
    for (uint32_t frame = 1; frame <= 8; ++frame) {
        AI_fn_vRunFrame(&tables);
        EXPECT_FALSE(e->m_ucFault) << frame;
        EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(o)->x, 0.5f * float(frame)) << frame;
        if (frame < behaviour.frames) {
            EXPECT_EQ(manager->m_ulRequestState, 0u) << frame;
            EXPECT_EQ(manager->m_poSwitchTarget, nullptr) << frame;
        } else {
            EXPECT_EQ(manager->m_ulRequestState, uint32_t(WOR_k_RequestSwitch)) << frame;
            EXPECT_EQ(manager->m_poSwitchTarget, target) << frame;
        }
    }
    EXPECT_EQ(manager->m_ucReleaseCurrentOnSwitch, 1);
    EXPECT_EQ(manager->m_poUnloadWorld, world->w);

    // The native hands back the manager's code: a key of no world gives 6.
    AiNodeWriter w;
    w.NativeN(aiwrite::kNativeSwitchToWorld, 3, 0x10, true);
    w.UInt(kMissing);
    w.U16(0);
    w.U16(0);
    const std::vector<AI_Word> out = RunFor(e, o, w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(int32_t(out[0]), int32_t(WOR_k_ResultNoKey));

    manager->m_ulRequestState = 0;
    manager->m_poSwitchTarget = nullptr;
    manager->m_poUnloadWorld = nullptr;
    WOR_g_pstWorldManager = nullptr;
    MEM_fn_vFree(manager);
    // The loader's entry lets go of the address before the record behind it is freed.
    LOA_fn_bClearEntryAddress(index, BIG_g_pstReader);
    WOR_fn_vFreeWorldRecord(target);
}

}  // namespace
