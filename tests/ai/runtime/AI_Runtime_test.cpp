// The AI runtime's start, world restart, stop and relocation: the records it
// creates, what a restart resets and keeps, and that a stop gives back every
// block it took.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Array.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_GameState.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/CompactionKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

namespace {

// Starts, restarts, stops and relocates the whole AI runtime and inspects its global records after
// each step. The tests put recognisable values into those records first, so that a reset, a kept
// value and a lost one can be told apart. The native below returns nothing of interest; its
// address in the engine's table is what shows that the list handed over was used. Relocation is
// checked in a child process by a separate function that does its own setup.
AI_Word Native40(const AI_Word*) { return 40; }
const AI_st_NativePair kNatives[] = {{0x40, &Native40}};

// Gives each test a loader context and a native list but does not start the runtime, because some
// tests check the calls made without a start.
class AiRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        nativelist::Set(kNatives, 1);
    }
    // The runtime closes while the loader context still exists, then models a test left behind are
    // released. The heap check comes last, after all of that has been given back. A test that
    // closed the runtime itself is fine, since a second close is allowed.
    void TearDown() override {
        AI_fn_vClose();
        aikit::ReleaseLeftModels();
        nativelist::Set(nullptr, 0);
        LOA_fn_vDestroyContext();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // Counts how often a resource type appears among the loader's registrations; more than 1 would
    // mean that a later start bound it again.
    static uint32_t Registrations(uint16_t uwType) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < LOA_g_pstLoader->m_ulRegisteredCount; ++i) n += LOA_g_pstLoader->m_auwRegistered[i] == uwType;
        return n;
    }
};

TEST_F(AiRuntimeTest, InitCreatesTheRecordsAndRegistersTheLoaders) {
    AI_fn_vInit();
    ASSERT_NE(AI_g_pstDLL, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_hModule, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_pfnBootDLL, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_uwKind, 0);
    EXPECT_EQ(AI_g_pstDLL->m_ucDLLFlag, 0);
    EXPECT_EQ(AI_g_pstDLL->m_pRoot, nullptr);

    AI_st_Engine* e = AI_g_pstEngine;
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->m_pulStackBase, nullptr);
    // The difference is in words, not bytes, because both ends are word pointers.
    EXPECT_EQ(e->m_pulStackEnd - e->m_pulStackBase, ptrdiff_t(AI_k_ValueStackWords));
    EXPECT_EQ(e->m_pulStackTop, e->m_pulStackBase);
    EXPECT_EQ(e->m_apfnNatives[0x40], &Native40) << "the native table is filled from the list handed over";

    ASSERT_NE(AI_g_pstEventQueue, nullptr);
    // A consumed first entry marks the queue as empty.
    EXPECT_EQ(AI_g_pstEventQueue->m_astEntries[0].m_uwValue, AI_k_EventConsumed);
    ASSERT_NE(AI_g_pstMessageStore, nullptr);
    EXPECT_EQ(AI_g_pstMessageStore->m_uwFreeReceiver, 0);
    EXPECT_EQ(AI_g_pstMessageStore->m_cDeliveryDepth, -1);
    EXPECT_EQ(AI_g_pstMessageStore->m_cSendDepth, -1);
    ASSERT_NE(AI_g_pstTempStringPool, nullptr);
    // The first run landing in slot 0 shows that no slot was taken before it.
    EXPECT_EQ(AI_fn_lAllocTempRun(10, nullptr, false), 0) << "the pool starts empty";
    ASSERT_NE(AI_g_pstListTable, nullptr);
    EXPECT_EQ(AI_g_pstListTable->m_ulUsedWords, 0u);
    ASSERT_NE(AI_g_pstMenuContext, nullptr);
    EXPECT_EQ(AI_g_pstMenuContext->m_stStage.m_ucIntCount, 0);
    EXPECT_EQ(AI_g_pstMenuContext->m_lEntryCount, 0);
    EXPECT_EQ(AI_g_pstMenuContext->m_lNextId, 1);
    // With no entry current, the pointer names a record inside the context itself and is not null.
    // Relocation therefore has to move this pointer along with the context.
    EXPECT_EQ(AI_g_pstMenuContext->m_pstCurrentEntry, &AI_g_pstMenuContext->m_stNoEntry);

    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, AI_k_ResModel), &AI_fn_pLoadModel);
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, AI_k_ResInstanceData), &AI_fn_pLoadInstanceData);
    // Models first, then instance data.
    ASSERT_EQ(LOA_g_pstLoader->m_ulRegisteredCount, 2u);
    EXPECT_EQ(LOA_g_pstLoader->m_auwRegistered[0], AI_k_ResModel);
    EXPECT_EQ(LOA_g_pstLoader->m_auwRegistered[1], AI_k_ResInstanceData);
}

TEST_F(AiRuntimeTest, CloseFreesEveryRecordAndToleratesMissingOnes) {
    // Before any start nothing exists, and the stop says nothing about it.
    AI_fn_vClose();
    EXPECT_EQ(AI_g_pstEngine, nullptr);

    AI_fn_vInit();
    // Both flags are set to the opposite of what a close leaves, so the checks below prove that
    // the close resets them.
    AI_g_bUseDLL = 1;
    AI_g_bInterpretedModels = 0;
    // Gives the engine record an array of its own, so that the close also has an attached block to
    // deal with.
    AI_g_pstEngine->m_ppstFirstFrameData = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(4 * sizeof(void*)));
    AI_g_pstEngine->m_ulFirstFrameCapacity = 4;
    // A null entry is enough: appending it makes the list take storage, which the close must give
    // back.
    OBJ_cl_GameObject* const listed = nullptr;
    AI_fn_vAppendObject(&AI_g_stObjectList, &listed);
    AI_fn_vClose();
    EXPECT_EQ(AI_g_stObjectList.m_ulCount, 0u);
    EXPECT_EQ(BAS_fn_pGetData(&AI_g_stObjectList), nullptr) << "the object list's storage goes too";
    EXPECT_EQ(AI_g_pstDLL, nullptr);
    EXPECT_EQ(AI_g_pstEngine, nullptr);
    EXPECT_EQ(AI_g_pstMessageStore, nullptr);
    EXPECT_EQ(AI_g_pstEventQueue, nullptr);
    EXPECT_EQ(AI_g_pstHandleTable, nullptr);
    EXPECT_EQ(AI_g_pstGameState, nullptr);
    EXPECT_EQ(AI_g_pstTempStringPool, nullptr);
    EXPECT_EQ(AI_g_pstListTable, nullptr);
    EXPECT_EQ(AI_g_pstMenuContext, nullptr);
    EXPECT_EQ(AI_g_bUseDLL, 0);
    EXPECT_EQ(AI_g_bInterpretedModels, 1);
    // A second stop finds nothing left to free.
    AI_fn_vClose();
}

TEST_F(AiRuntimeTest, StartAndStopAgainAndAgainLeaveTheHeapAsItWas) {
    // One round first, so that the bins hold what a round reuses.
    AI_fn_vInit();
    AI_fn_vClose();
    // The baseline is taken after the warm-up round. Taken earlier, it would count growth that the
    // first start causes once as a leak.
    const uint32_t top = MEM_fn_ulTopSize();
    const MEM_st_HeapCounts before = MEM_fn_stHeapCounts();
    for (int round = 0; round < 20; ++round) {
        AI_fn_vInit();
        ASSERT_NE(AI_g_pstEngine, nullptr) << round;
        EXPECT_EQ(AI_g_pstEngine->m_apfnNatives[0x40], &Native40) << round;
        AI_fn_vClose();
    }
    // Over twenty rounds even a small block kept per round adds up, and the top size would no
    // longer match.
    EXPECT_EQ(MEM_fn_ulTopSize(), top) << "a round kept blocks";
    EXPECT_EQ(MEM_fn_stHeapCounts().segments, before.segments);
    // The loaders were bound once, however often the runtime started.
    EXPECT_EQ(Registrations(AI_k_ResModel), 1u);
    EXPECT_EQ(Registrations(AI_k_ResInstanceData), 1u);
}

// A model with two global variables: one that a restart of level 1 keeps
// (persistence 3) and one that it resets (persistence 0).
AI_st_Model* TwoGlobals() {
    aiwrite::Model m;
    m.globalSize = 8;
    aiwrite::Variable kept;
    kept.id = 1;
    // Persistence is held from bit 14 upwards, so 3 gives 0xC000 and the flags come to 0xC001. The
    // other variable leaves those bits at zero.
    kept.flags = 0x1 | (3u << 14);
    kept.value = 10;
    aiwrite::Variable reset;
    reset.id = 2;
    // The first variable takes bytes 0 to 3 and this one 4 to 7, which fills the global block of
    // 8.
    reset.offset = 4;
    reset.flags = 0x1;
    reset.value = 20;
    m.globals = {kept, reset};
    m.procedures = {aiwrite::procedure(0, 0, {})};
    const aiwrite::Record r = aiwrite::writeModel(m);
    ByteReader data(r.body.data(), r.body.size());
    ByteReader kr;
    AI_st_KeyCursor keys{&kr};
    AI_st_Model* model = AI_fn_pReadModel(data, keys);
    // After this reset at level 0 both variables hold their initial values, 10 and 20, whatever
    // their persistence.
    AI_fn_vResetModelVariables(0);
    return model;
}

// Copies the value out of the byte block, which avoids reading it through a pointer of another
// type.
uint32_t Global(const AI_st_Model* m, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, m->m_pucGlobalBlock + offset, 4);
    return v;
}

TEST_F(AiRuntimeTest, ReinitResetsThePerWorldStateAndKeepsTheRest) {
    AI_fn_vInit();
    AI_st_Model* model = TwoGlobals();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(Global(model, 0), 10u);
    ASSERT_EQ(Global(model, 4), 20u);

    // State of the world that ends.
    AI_st_Engine* e = AI_g_pstEngine;
    AI_Word* stack = e->m_pulStackBase;
    // These depths and the word count are arbitrary values that differ from a fresh start, so a
    // restart that skipped them would show.
    AI_g_pstMessageStore->m_cDeliveryDepth = 2;
    AI_g_pstMessageStore->m_cSendDepth = 1;
    AI_g_pstListTable->m_ulUsedWords = 17;
    AI_fn_vDeclareMessage(12);
    AI_fn_vPushEventWord(5);
    AI_st_Instance* nobody = nullptr;
    // Posts event 8 to a single null instance; the search after the restart uses the same null
    // instance and must find nothing.
    AI_fn_vPostEvent(&nobody, 1, nullptr, 8, 100);
    AI_Word text = 0;
    // The pool knows the run by the address of text, which is how the later slot lookup can tell
    // that it is gone.
    ASSERT_GE(AI_fn_lAllocTempRun(40, &text, false), 0);
    ASSERT_NE(text, 0u);
    // Each value is one above its initial one. After a restart at level 1, 11 shows that the first
    // variable was kept and 20 that the second was reset.
    const uint32_t changed[2] = {11, 21};
    std::memcpy(model->m_pucGlobalBlock, changed, 8);
    AI_st_DLL* dll = AI_g_pstDLL;
    AI_st_MenuContext* menu = AI_g_pstMenuContext;
    OBJ_cl_GameObject watcher{};
    AI_fn_vStageMenuInts(4, -1, -1, -1, -1, -1);
    // The first entry gets id 1, the value m_lNextId starts from and must return to.
    ASSERT_EQ(AI_fn_lAddMenuEntry(&watcher, 0, 0, 12, 0.0f, 0, 0), 1);
    // Stages values again after the entry was added, so that the restart has both an entry and a
    // filled stage to clear.
    AI_fn_vStageMenuInts(4, -1, -1, -1, -1, -1);

    for (int restart = 0; restart < 2; ++restart) {   // a second restart leaves the same state
        AI_fn_vReinit(1);
        EXPECT_EQ(AI_g_pstMenuContext, menu) << restart;
        EXPECT_EQ(menu->m_lEntryCount, 0) << "the menu context starts again; restart " << restart;
        EXPECT_EQ(menu->m_lNextId, 1) << restart;
        EXPECT_EQ(menu->m_lHighWater, 0) << restart;
        EXPECT_EQ(menu->m_stStage.m_ucIntCount, 0) << restart;
        EXPECT_EQ(AI_g_pstMessageStore->m_cDeliveryDepth, -1) << restart;
        EXPECT_EQ(AI_g_pstMessageStore->m_cSendDepth, -1) << restart;
        EXPECT_EQ(AI_g_pstListTable->m_ulUsedWords, 0u) << restart;
        EXPECT_EQ(AI_g_pstMessageStore->m_astMessages[12].m_ucFlags, 0) << "messages are forgotten";
        EXPECT_FALSE(AI_fn_bFindQueuedEvent(nullptr, 8, 8)) << "the queue is emptied";
        EXPECT_EQ(AI_g_pstEventQueue->m_aulUsed[0], 0u);
        EXPECT_EQ(AI_fn_lTempStringSlot(&text), -1) << "the pool was emptied; restart " << restart;
        EXPECT_EQ(Global(model, 0), 11u) << "persistence 3 at level 1 is kept; restart " << restart;
        // The second pass finds 20 already there and must not change it, just as the kept variable
        // stays at 11.
        EXPECT_EQ(Global(model, 4), 20u) << "persistence 0 at level 1 is reset; restart " << restart;
        // The engine record and the module record are not re-created.
        EXPECT_EQ(AI_g_pstEngine, e);
        EXPECT_EQ(e->m_pulStackBase, stack);
        EXPECT_EQ(e->m_apfnNatives[0x40], &Native40);
        EXPECT_EQ(AI_g_pstDLL, dll);
        EXPECT_EQ(AI_g_bDLLLoaded, 0) << "no module was loaded, none is booted";
    }
    // A restart of level 4 keeps even persistence 0.
    std::memcpy(model->m_pucGlobalBlock, changed, 8);
    AI_fn_vReinit(4);
    // 21 was written just before this restart; 20 would mean that the variable had been reset.
    EXPECT_EQ(Global(model, 4), 21u);
}

// No start has run, so the global records are null. Both calls must cope with that and create
// nothing.
TEST_F(AiRuntimeTest, ReinitAndRelocationWithoutStartTouchNothing) {
    AI_fn_vReinit(0);
    AI_fn_vRelocateTables();
    EXPECT_EQ(AI_g_pstEngine, nullptr);
    EXPECT_EQ(AI_g_pstMessageStore, nullptr);
}

// Globals, because the relocation callback below captures nothing and still has to rewrite both
// pointers.
AI_Word* g_variable = nullptr;
AI_st_Instance* g_instance = nullptr;

// The runtime's records follow a real compaction (in a child process: a
// compaction moves every block of the process).
bool CompactAndCheck() {
    // Taken before the runtime starts, so that the runtime's blocks are allocated while the hole
    // is held.
    void* hole = compactionkit::takeCompactionHole();
    // This check runs outside the fixture, so it hands over the native list itself, again before
    // the start.
    nativelist::Set(kNatives, 1);
    AI_fn_vInit();
    AI_st_Engine* oldEngine = AI_g_pstEngine;
    AI_st_TempStringPool* oldPool = AI_g_pstTempStringPool;
    AI_st_ListTable* oldLists = AI_g_pstListTable;
    AI_st_DLL* oldDLL = AI_g_pstDLL;
    AI_st_MenuContext* oldMenu = AI_g_pstMenuContext;
    AI_g_pstMenuContext->m_stStage.m_ucFloatCount = 2;
    // The stack holds three words and the topmost, at index 2, is marked. Afterwards both the
    // distance from the base and the content must match.
    AI_g_pstEngine->m_pulStackTop = AI_g_pstEngine->m_pulStackBase + 3;
    AI_g_pstEngine->m_pulStackBase[2] = 0x5151;
    AI_g_pstMessageStore->m_cSendDepth = 5;
    AI_g_pstListTable->m_ulUsedWords = 9;
    // A persistent list with its own storage, of an object in the heap that a
    // pool word names too.
    auto* listed = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
    AI_st_ObjectList* persistent = &AI_g_pstListTable->m_astLists[AI_k_ListCount - 1];
    // The same object is named by the owner field, the list's storage and a pool word. All three
    // must end up at the same new address.
    persistent->m_pstOwner = listed;
    persistent->m_ppstStorage = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject*)));
    persistent->m_ppstStorage[0] = listed;
    persistent->m_uwCount = 1;
    persistent->m_ucFlags = AI_k_ListOwnStorage;
    // The list in use is the last one, and the mark is the index just below it.
    AI_g_pstListTable->m_uwPersistentMark = AI_k_ListCount - 2;
    AI_g_pstListTable->m_apstPool[0] = listed;
    OBJ_cl_GameObject** oldStorage = persistent->m_ppstStorage;
    // A text owned by a variable in a heap block: the pool's step follows
    // the variable, and the variable's word names the moved text.
    g_variable = static_cast<AI_Word*>(MEM_fn_pvAlloc(sizeof(AI_Word)));
    *g_variable = 0;
    AI_fn_vAssignTempString(g_variable, "moved", false);
    KIT_CHECK(*g_variable != 0);

    // An instance in the heap that a queued event and a delivery name.
    g_instance = AI_fn_pNewInstance(1);
    // The word is pushed before the event is posted, and is read back through that event after the
    // move.
    AI_fn_vPushEventWord(0x42);
    AI_fn_vPostEvent(&g_instance, 1, nullptr, 3, 100);
    AI_g_pstMessageStore->m_apstDeliveryInstance[0] = g_instance;
    AI_st_EventQueue* oldQueue = AI_g_pstEventQueue;
    // An array with its data behind a handle, and a game-state word.
    const AI_Handle handle = AI_fn_hAllocObjectHandle(4, 2, 0x01, 0, 0);
    // Kept only to compare addresses. The handle is what stays valid, and it is resolved again
    // after the compaction.
    AI_st_Array* oldArray = AI_fn_pObjectFromHandle(handle);
    AI_fn_vArraySetAt(oldArray, 0, 0x6161);
    AI_fn_vWriteGameStateWord(3, 0x7171);
    AI_st_HandleTable* oldTable = AI_g_pstHandleTable;
    AI_st_Instance* oldInstance = g_instance;

    // The runtime translates its own records in one step; the variable and the instance belong to
    // this test, so their pointers are translated here.
    compactionkit::compactThroughHole(hole, [](uint32_t) {
        AI_fn_vRelocateTables();
        MEM_fn_vRelocate(g_variable);
        MEM_fn_vRelocate(g_instance);
    });
    KIT_CHECK(AI_g_pstEventQueue != oldQueue, "the event queue moved");
    KIT_CHECK(AI_g_pstHandleTable != oldTable, "the handle table moved");
    AI_st_Array* array = AI_fn_pObjectFromHandle(handle);
    KIT_CHECK(array && array != oldArray, "the array moved");
    KIT_CHECK(array && AI_fn_ulArrayGetAt(array, 0) == 0x6161);
    KIT_CHECK(AI_fn_ulReadGameStateWord(3) == 0x7171);
    KIT_CHECK(g_instance != oldInstance, "the instance moved");
    KIT_CHECK(AI_g_pstEventQueue->m_astEntries[0].m_pstInstance == g_instance);
    KIT_CHECK(AI_g_pstMessageStore->m_apstDeliveryInstance[0] == g_instance);
    // Opening the event for the moved instance must succeed before its word can be read. The range
    // 3 to 3 accepts only event 3, which is also the answer.
    KIT_CHECK(AI_fn_uwOpenQueuedEvent(g_instance, 3, 3) == 3);
    KIT_CHECK(*AI_fn_pReadEventWord() == 0x42);
    AI_fn_vDeleteInstance(g_instance);
    AI_st_Engine* e = AI_g_pstEngine;
    KIT_CHECK(e != oldEngine, "the engine record moved");
    KIT_CHECK(AI_g_pstTempStringPool != oldPool, "the pool moved");
    // The message store is large enough to be mapped on its own, so it stays;
    // its step still translates the instances it names.
    KIT_CHECK(AI_g_pstListTable != oldLists, "the list table moved");
    KIT_CHECK(AI_g_pstDLL != oldDLL, "the module record moved");
    KIT_CHECK(AI_g_pstMenuContext != oldMenu, "the menu context moved");
    KIT_CHECK(AI_g_pstMenuContext->m_stStage.m_ucFloatCount == 2);
    // A pointer into its own block: it must name the record in the new context, not the one at the
    // old address.
    KIT_CHECK(AI_g_pstMenuContext->m_pstCurrentEntry == &AI_g_pstMenuContext->m_stNoEntry,
              "the current entry follows the context");
    KIT_CHECK(e->m_pulStackEnd == e->m_pulStackBase + AI_k_ValueStackWords);
    KIT_CHECK(e->m_pulStackTop == e->m_pulStackBase + 3);
    KIT_CHECK(e->m_pulStackBase[2] == 0x5151);
    KIT_CHECK(e->m_apfnNatives[0x40] == &Native40);
    KIT_CHECK(AI_g_pstMessageStore->m_cSendDepth == 5);
    KIT_CHECK(AI_g_pstListTable->m_ulUsedWords == 9);
    // Fetched again from the moved table, because the earlier pointer still names the old one.
    persistent = &AI_g_pstListTable->m_astLists[AI_k_ListCount - 1];
    KIT_CHECK(persistent->m_pstOwner != listed, "the listed object moved");
    KIT_CHECK(persistent->m_ppstStorage != oldStorage, "the list's storage moved");
    KIT_CHECK(persistent->m_ppstStorage[0] == persistent->m_pstOwner);
    KIT_CHECK(AI_g_pstListTable->m_apstPool[0] == persistent->m_pstOwner);
    MEM_fn_vFree(persistent->m_pstOwner);
    // The lookup goes by the variable's new address, so it succeeds only if the pool followed the
    // variable as well as its own move.
    const int32_t slot = AI_fn_lTempStringSlot(g_variable);
    KIT_CHECK(slot >= 0);
    const auto* moved = AI_fn_pWordAs<const char>(*g_variable);
    // A failed check lets the function go on, so a negative slot is replaced by 0 to keep the
    // index in range.
    KIT_CHECK(moved == AI_g_pstTempStringPool->m_acSlots[slot < 0 ? 0 : slot]);
    KIT_CHECK(moved && std::strcmp(moved, "moved") == 0);
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The close comes before the variable is freed, because the pool still refers to the variable
    // that owns the text.
    AI_fn_vClose();
    MEM_fn_vFree(g_variable);
    return compactionkit::checksHeld();
}

TEST(AIRuntimeRelocation, TheRuntimesRecordsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
