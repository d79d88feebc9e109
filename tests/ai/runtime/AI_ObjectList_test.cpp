// Object lists: which objects a fill takes, frame lists that end with the
// frame, the 100 records, the pool's 1000 words (a fill is cut there), lists
// that forget a destroyed instance, and a reset that frees every list.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tests/ai/NativeListKit.h"

using loaderkit::AILoaderTest;

// Named, so that the program's unity batches keep these names apart.
namespace objectlisttest {

constexpr uint32_t kModelA = 0xB100, kModelB = 0xB101, kUnloadedModel = 0xB1FF;
constexpr uint32_t kTableRunsAI = 7, kTableDrivenByAI = 8;

// The current world's tables as the list fill sees them.
static std::vector<OBJ_cl_GameObject*> g_worldTables[2];

// Tables 7 and 8 map to indices 0 and 1, and a walk of another table visits nothing. Entries are
// passed on exactly as stored, even one with its low bit set.
static void WalkWorldTable(uint32_t table, void (*fn)(OBJ_cl_GameObject*, void*), void* argument) {
    if (table != kTableRunsAI && table != kTableDrivenByAI) return;
    for (OBJ_cl_GameObject* o : g_worldTables[table - kTableRunsAI]) fn(o, argument);
}

class ObjectListTest : public AILoaderTest {
protected:
    void SetUp() override {
        AILoaderTest::SetUp();
        ASSERT_TRUE(open({aiwrite::modelEntry(kModelA, aiwrite::Model{}), aiwrite::modelEntry(kModelB, aiwrite::Model{})}));
        modelA = load<AI_st_Model>(kModelA);
        modelB = load<AI_st_Model>(kModelB);
        ASSERT_NE(modelA, nullptr);
        ASSERT_NE(modelB, nullptr);
        nativelist::Set(nullptr, 0);
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstListTable = AI_fn_pNewListTable();
        t = AI_g_pstListTable;
        // The tables are static and outlive a fixture, so without this they would still point to
        // the objects of the test before.
        g_worldTables[0].clear();
        g_worldTables[1].clear();
    }
    void TearDown() override {
        // Instances go first, while the list table, the engine record and the loaded models still
        // exist; the base fixture is torn down last.
        for (auto& o : objects)
            if (o->m_pstAIInstance) AI_fn_vDeleteInstance(o->m_pstAIInstance);
        AI_fn_vFreeListTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        nativelist::Set(nullptr, 0);
        AILoaderTest::TearDown();
    }
    // An object of the world's table `table` running `model` (none: no
    // instance) with those identity flags.
    OBJ_cl_GameObject* Add(uint32_t table, AI_st_Model* model, uint32_t identity = OBJ_k_Id_AIInstance) {
        auto o = std::make_unique<OBJ_cl_GameObject>();
        // With every field zero, only the identity and instance set below can decide whether a
        // fill takes the object.
        std::memset(static_cast<void*>(o.get()), 0, sizeof(OBJ_cl_GameObject));
        o->m_ulIdentity = identity;
        if (model) {
            o->m_pstAIInstance = AI_fn_pNewInstance(1);
            AI_fn_ucAddModel(o->m_pstAIInstance, model, false);
        }
        // The table must be 7 or 8, as the index is not checked. The raw pointer stays valid when
        // the owner moves into the vector, since only the unique_ptr moves.
        g_worldTables[table - kTableRunsAI].push_back(o.get());
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // Reads the shared pool, so it suits frame lists but not lists with their own storage. The
    // result is a copy and keeps its contents when the list changes later.
    std::vector<OBJ_cl_GameObject*> Entries(uint16_t list) const {
        const AI_st_ObjectList& l = t->m_astLists[list];
        return {t->m_apstPool + l.m_uwStart, t->m_apstPool + l.m_uwStart + l.m_uwCount};
    }
    servicekit::Scoped<AI_st_ObjectServices> services{AI_g_stObjectServices, AI_k_stDefaultObjectServices, AI_st_ObjectServices{.m_pfnForEachObjectInTable = &WalkWorldTable}};
    AI_st_ListTable* t = nullptr;
    AI_st_Model* modelA = nullptr;
    AI_st_Model* modelB = nullptr;
    std::vector<std::unique_ptr<OBJ_cl_GameObject>> objects;
};

TEST_F(ObjectListTest, AFillTakesTheObjectsWhoseInstanceRunsTheModel) {
    OBJ_cl_GameObject* a1 = Add(kTableRunsAI, modelA);
    OBJ_cl_GameObject* b1 = Add(kTableRunsAI, modelB);
    OBJ_cl_GameObject* a2 = Add(kTableRunsAI, modelA, OBJ_k_Id_AIInstance | 0x8);
    Add(kTableRunsAI, modelA, 0x8);   // an instance without the identity flag
    Add(kTableRunsAI, nullptr);       // the flag without an instance
    // This is a1's address with the lowest bit set. The fill must skip it without following it, so
    // the expected lists name a1 only once.
    g_worldTables[0].push_back(reinterpret_cast<OBJ_cl_GameObject*>(reinterpret_cast<uintptr_t>(a1) | 1));
    OBJ_cl_GameObject* a3 = Add(kTableDrivenByAI, modelA);
    OBJ_cl_GameObject* owner = Add(kTableDrivenByAI, modelB);

    struct Case {
        uint32_t key, mask;
        std::vector<OBJ_cl_GameObject*> expected;
    };
    // The order matters: objects of table 7 come before those of table 8. Mask 0 filters nothing,
    // while 0x8 leaves only a2, because the other object with that bit lacks the instance flag.
    const Case cases[] = {
        {kModelA, 0, {a1, a2, a3}},
        {kModelA, 0x8, {a2}},
        {kModelA, 0x10, {}},
        {kModelB, 0, {b1, owner}},
        {kUnloadedModel, 0, {}},
    };
    // Runs through 3, 4, 4, 6 and 6 over the five cases, so an empty list takes a record but no
    // pool words.
    uint32_t used = 0;
    for (const Case& c : cases) {
        const uint16_t list = AI_fn_uwNewFrameList(owner, c.key, c.mask);
        ASSERT_NE(list, AI_k_NoList);
        const AI_st_ObjectList& l = t->m_astLists[list];
        EXPECT_EQ(Entries(list), c.expected) << std::hex << c.key << " mask " << c.mask;
        EXPECT_EQ(l.m_uwStart, used) << "lists follow each other in the pool";
        EXPECT_EQ(l.m_uwCursor, l.m_uwStart);
        EXPECT_EQ(l.m_pstOwner, owner);
        used += static_cast<uint32_t>(c.expected.size());
        EXPECT_EQ(t->m_ulUsedWords, used);
    }
}

TEST_F(ObjectListTest, FrameListsEndWithTheFrame) {
    OBJ_cl_GameObject* a = Add(kTableRunsAI, modelA);
    Add(kTableRunsAI, modelA);
    Add(kTableRunsAI, modelB);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(AI_fn_uwNewFrameList(a, kModelA, 0), 0) << frame;
        EXPECT_EQ(AI_fn_uwNewFrameList(a, kModelB, 0), 1) << frame;
        // The first list holds the two objects of model A, so the second starts at word 2 and its
        // single entry brings the total to 3. Words left over from an earlier frame would shift
        // these numbers.
        EXPECT_EQ(t->m_astLists[1].m_uwStart, 2) << "frame " << frame << " starts at the pool's start";
        EXPECT_EQ(t->m_uwFrameLists, 2);
        EXPECT_EQ(t->m_ulUsedWords, 3u);
        AI_fn_vRunFrame(nullptr);
        EXPECT_EQ(t->m_ulUsedWords, 0u);
        EXPECT_EQ(t->m_uwFrameLists, 0);
        EXPECT_EQ(t->m_astLists[0].m_pstOwner, nullptr) << "the records are free again";
        EXPECT_EQ(t->m_astLists[1].m_pstOwner, nullptr);
    }
    // Every record of one frame taken: the next request is refused, and the
    // next frame has them all again.
    kit::DbgCapture capture;
    // Each of these lists takes a single word, so the records run out long before the pool's 1000
    // words do.
    for (uint16_t i = 0; i < AI_k_ListCount; ++i) ASSERT_EQ(AI_fn_uwNewFrameList(a, kModelB, 0), i);
    EXPECT_EQ(AI_fn_uwNewFrameList(a, kModelB, 0), AI_k_NoList);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no frame list"));
    AI_fn_vRunFrame(nullptr);
    EXPECT_EQ(AI_fn_uwNewFrameList(a, kModelB, 0), 0);
}

TEST_F(ObjectListTest, AFillStopsAtThePoolsEndWithAMessage) {
    // The 300 objects are split evenly between the two tables. Three full fills use 900 words,
    // which leaves 100 for the fourth.
    for (int i = 0; i < 300; ++i) Add(i % 2 ? kTableRunsAI : kTableDrivenByAI, modelA);
    OBJ_cl_GameObject* owner = objects.front().get();
    for (uint16_t i = 0; i < 3; ++i) ASSERT_EQ(AI_fn_uwNewFrameList(owner, kModelA, 0), i);
    EXPECT_EQ(t->m_ulUsedWords, 900u);
    kit::DbgCapture capture;
    const uint16_t cut = AI_fn_uwNewFrameList(owner, kModelA, 0);
    ASSERT_NE(cut, AI_k_NoList);
    EXPECT_EQ(t->m_astLists[cut].m_uwCount, 100) << "the list keeps what fits";
    EXPECT_EQ(t->m_ulUsedWords, AI_k_ListPoolWords);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cut"));
    // A full pool is no reason to refuse: the caller gets a valid, empty list that starts at the
    // pool's end.
    const uint16_t empty = AI_fn_uwNewFrameList(owner, kModelA, 0);
    ASSERT_NE(empty, AI_k_NoList);
    EXPECT_EQ(t->m_astLists[empty].m_uwCount, 0);
    EXPECT_EQ(t->m_astLists[empty].m_uwStart, AI_k_ListPoolWords);
    EXPECT_EQ(t->m_ulUsedWords, AI_k_ListPoolWords);
}

TEST_F(ObjectListTest, ADestroyedInstanceLeavesEveryList) {
    OBJ_cl_GameObject* a1 = Add(kTableRunsAI, modelA);
    OBJ_cl_GameObject* a2 = Add(kTableRunsAI, modelA);
    OBJ_cl_GameObject* a3 = Add(kTableRunsAI, modelA);
    OBJ_cl_GameObject* b = Add(kTableRunsAI, modelB);
    // List 0 holds a1, a2 and a3 and belongs to b; list 1 holds b and belongs to a3. So a3 is both
    // an entry and an owner, and the reset below has to handle both.
    ASSERT_EQ(AI_fn_uwNewFrameList(b, kModelA, 0), 0);
    ASSERT_EQ(AI_fn_uwNewFrameList(a3, kModelB, 0), 1);
    t->m_astLists[0].m_uwCursor = t->m_astLists[0].m_uwStart + 1;   // on a2

    AI_fn_vForgetInstanceInLists(a1->m_pstAIInstance);
    EXPECT_EQ(Entries(0), (std::vector<OBJ_cl_GameObject*>{a2, a3}));
    // Removing a1 moves the later entries down one place, so a cursor past it must move down too.
    // Left where it was, it would stand on a3 and a2 would be skipped.
    EXPECT_EQ(t->m_astLists[0].m_uwCursor, t->m_astLists[0].m_uwStart) << "the cursor stays on a2";
    // Resetting an instance's tracks takes its object out of the lists and
    // frees the lists its object owns.
    AI_fn_vResetTracks(a3->m_pstAIInstance);
    EXPECT_EQ(Entries(0), (std::vector<OBJ_cl_GameObject*>{a2}));
    EXPECT_EQ(t->m_astLists[1].m_pstOwner, nullptr);
    EXPECT_EQ(t->m_uwFrameLists, 1) << "the freed top record is taken again next";
    EXPECT_EQ(AI_fn_uwNewFrameList(b, kModelB, 0), 1);
}

TEST_F(ObjectListTest, FreeingAndResettingGiveBackRecordsAndStorage) {
    OBJ_cl_GameObject* a = Add(kTableRunsAI, modelA);
    for (uint16_t i = 0; i < 3; ++i) ASSERT_EQ(AI_fn_uwNewFrameList(a, kModelA, 0), i);
    // Records 0 to 2 are taken and the count is 3. Freeing 1 leaves a gap under the top; freeing 2
    // then takes the count past both, down to record 0, which is still owned.
    AI_fn_vFreeObjectList(1);
    EXPECT_EQ(t->m_uwFrameLists, 3) << "a record below the top stays counted";
    AI_fn_vFreeObjectList(2);
    EXPECT_EQ(t->m_uwFrameLists, 1) << "the top goes, with the free record below it";

    // Persistent lists lie above the mark, from the last record down; their
    // own storage goes with them.
    auto persistent = [&](uint16_t index) {
        // The record is filled in by hand, with storage for one entry from MEM_fn_pvAlloc. The
        // flag marks that storage as the list's own, which is how it differs from a list in the
        // pool.
        AI_st_ObjectList& l = t->m_astLists[index];
        l.m_pstOwner = a;
        l.m_ppstStorage = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject*)));
        l.m_ppstStorage[0] = a;
        l.m_uwCount = 1;
        l.m_ucFlags = AI_k_ListOwnStorage;
    };
    persistent(99);
    persistent(98);
    // The mark names the next free record from the top down: with 99 and 98 taken it is 97.
    // Freeing 99 alone cannot move it, since 98 is still in use below.
    t->m_uwPersistentMark = 97;
    AI_fn_vFreeObjectList(99);
    EXPECT_EQ(t->m_uwPersistentMark, 97) << "a record above the lowest persistent one stays counted";
    AI_fn_vFreeObjectList(98);
    EXPECT_EQ(t->m_uwPersistentMark, 99) << "the lowest goes, with the free record above it";

    persistent(99);
    t->m_uwPersistentMark = 98;
    // At this point frame list 0 and persistent list 99 are both still owned, so the reset has to
    // clear both ends of the table.
    AI_fn_vResetListTable(t);   // LeakSanitizer sees the storage freed
    EXPECT_EQ(t->m_uwPersistentMark, 99);
    EXPECT_EQ(t->m_uwFrameLists, 0);
    EXPECT_EQ(t->m_ulUsedWords, 0u);
    EXPECT_EQ(t->m_astLists[99].m_pstOwner, nullptr);
    EXPECT_EQ(t->m_astLists[0].m_pstOwner, nullptr);
}

}  // namespace objectlisttest
