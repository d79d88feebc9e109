// The world-state snapshot a save carries and what reading it restores.
#include "tests/engine/game/saveload/SaveTestKit.h"

namespace {

using savekit::AIWorld;
using savekit::kRefs;
using savekit::kSaved;
using savekit::ParseSnapshot;
namespace fs = std::filesystem;

// The AI world writes its bigfile under the fixture's root and works through global engine state,
// so it is built after SaveFixture::SetUp and destroyed before SaveFixture::TearDown deletes that
// folder. Tests compare two views of a save: the records parsed from the file, and the live blocks
// after ReadSave.
class SnapshotTest : public savekit::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        ai = std::make_unique<AIWorld>(root / "world.big");
    }
    void TearDown() override {
        ai.reset();
        SaveFixture::TearDown();
    }
    // The snapshot of the last save written.
    std::vector<savekit::SnapObject> savedSnapshot(const char* name) {
        // A save starts with a 4-byte name size, the UTF-16 name with its terminator, and a 4-byte
        // data size; the save data follows at 8 + n. For "empty", n is 5 * 2 + 2 = 12, so the data
        // starts at byte 20. Reading the low size byte alone is enough while the name takes fewer
        // than 256 bytes, and the file must exist, so callers assert WriteSave first.
        const std::string bytes = savekit::ReadAll(folder() / (std::string(name) + ".KPX"));
        const uint32_t n = static_cast<uint8_t>(bytes[0]);
        return ParseSnapshot(reinterpret_cast<const uint8_t*>(bytes.data()) + 8 + n + SAL_k_SnapshotAt);
    }
    std::unique_ptr<AIWorld> ai;
};

// The one variable lacks kSaved, so its object has nothing to store and gets no record. What
// remains of the snapshot is the object count, a single 32-bit zero, which is why both size checks
// expect 4.
TEST_F(SnapshotTest, AWorldWithoutSavedVariablesWritesNoObject) {
    AI_st_Model* model = ai->Model(0, {{1, 4, 0, 0}}, 8);
    ai->Object(0, {model});
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"empty", 0, 0, 0), 0);
    EXPECT_TRUE(savedSnapshot("empty").empty());
    uint32_t size = 0;
    // Called directly, the writer hands back the area and also records it in the current world as
    // an owned block. The release therefore goes through the world and must leave its pointer
    // null.
    void* area = SAL_fn_vWriteWorldSnapshot(nullptr, &size);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(SAL_fn_ulGetSnapshotSize(area, SAL_k_SnapshotBytes), 4u);
    EXPECT_EQ(WOR_g_pstCurrentWorld->m_pvOwnedBlock, area);
    EXPECT_EQ(WOR_g_pstCurrentWorld->m_ucOwnsBlock, 1);
    SAL_fn_vReleaseWorldSnapshot(WOR_g_pstCurrentWorld);
    EXPECT_EQ(WOR_g_pstCurrentWorld->m_pvOwnedBlock, nullptr);
}

// Instance variables belong to an object and are written under each saved one; model variables
// belong to the shared model and appear under the first object alone. Id 2 is not marked kSaved,
// so one instance block per model is expected although the model describes two variables.
TEST_F(SnapshotTest, ASharedModelWritesItsModelVariablesOnce) {
    AI_st_Model* model = ai->Model(0, {{1, 4, 0, kSaved}, {2, 4, 4, 0}}, 8, {{9, 4, 0, kSaved}}, 4);
    OBJ_cl_GameObject* a = ai->Object(0, {model});
    OBJ_cl_GameObject* b = ai->Object(1, {model});
    ai->Object(2, {model}, true);  // made at run time: never saved
    AIWorld::SetWord(a->m_pstAIInstance->m_apucBlocks[0], 11);
    AIWorld::SetWord(b->m_pstAIInstance->m_apucBlocks[0], 22);
    // The model's own block is one piece of memory for the three objects, unlike the instance
    // blocks set above.
    AIWorld::SetWord(model->m_pucGlobalBlock, 99);
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"shared", 0, 0, 0), 0);
    const auto objects = savedSnapshot("shared");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].key, AIWorld::kObjectKey);
    EXPECT_EQ(objects[1].key, AIWorld::kObjectKey + 1);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(objects[i].models.size(), 1u);
        const savekit::SnapModel& sm = objects[i].models[0];
        EXPECT_EQ(sm.key, AIWorld::kModelKey);
        ASSERT_EQ(sm.instanceBlocks.size(), 1u);
        EXPECT_EQ(sm.instanceBlocks[0].id, 1u);
        EXPECT_EQ(AIWorld::Word(sm.instanceBlocks[0].bytes.data()), i == 0 ? 11u : 22u);
        // The second record of the model still lists the model, with a model block count of zero.
        EXPECT_EQ(sm.modelBlocks.size(), i == 0 ? 1u : 0u);
    }
    EXPECT_EQ(AIWorld::Word(objects[0].models[0].modelBlocks[0].bytes.data()), 99u);
}

// The low two flag bits select independently: 1 brings back the game-state word (40), 2 the object
// variable (400), 3 both, and 0 neither while ReadSave still returns 0.
TEST_F(SnapshotTest, FlagsChooseWhatIsRestored) {
    AI_st_Model* model = ai->Model(0, {{1, 4, 0, kSaved}}, 4);
    OBJ_cl_GameObject* o = ai->Object(0, {model});
    uint8_t* variable = o->m_pstAIInstance->m_apucBlocks[0];
    auto* m = manager();
    m->EnumerateSaves();
    AI_fn_vWriteGameStateWord(4, 40);
    AIWorld::SetWord(variable, 400);
    ASSERT_EQ(m->WriteSave(u"flags", 0, 0, 0), 0);
    struct Case {
        uint32_t flags;
        uint32_t progress, object;
    };
    const Case cases[] = {{1, 40, 0}, {2, 0, 400}, {3, 40, 400}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Both values are cleared before each read, so a value seen afterwards can only come from
        // this read and not from the case before it.
        AI_fn_vResetGameStateBlock(AI_g_pstGameState);
        AIWorld::SetWord(variable, 0);
        ASSERT_EQ(m->ReadSave(0, 0, 0, c.flags), 0);
        EXPECT_EQ(AI_fn_ulReadGameStateWord(4), c.progress);
        EXPECT_EQ(AIWorld::Word(variable), c.object);
        // After a read the world must not be left holding a snapshot block, whichever flags were
        // given.
        EXPECT_EQ(WOR_g_pstCurrentWorld->m_pvOwnedBlock, nullptr);
    }
}

// The pointer marks are set after the save is written, so they can vanish only if loading clears
// the map. The word itself must survive that clearing, and the next free position comes back as 4,
// just past the single 4-byte word written.
TEST_F(SnapshotTest, LoadingTheGameStateClearsItsPointerMap) {
    auto* m = manager();
    m->EnumerateSaves();
    AI_fn_vWriteGameStateWord(2, 7);
    ASSERT_EQ(m->WriteSave(u"map", 0, 0, 0), 0);
    AI_fn_vMarkGameStatePointer(0);
    AI_fn_vMarkGameStatePointer(64);
    ASSERT_EQ(m->ReadSave(0, 0, 0, SAL_k_RestoreGameState), 0);
    const uint8_t* map = AI_g_pstGameState->m_aucPointerMap;
    EXPECT_TRUE(std::all_of(map, map + sizeof(AI_g_pstGameState->m_aucPointerMap), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(AI_fn_ulReadGameStateWord(2), 7u);
    EXPECT_EQ(AI_g_pstGameState->m_wNextFree, 4);
}

// A saved block is matched by id and must agree in size and still be marked as saved; otherwise
// its bytes are passed over and the walk goes on with the next block. Ids 3 and 9 come after a
// skipped block, so their values show that the walk stayed aligned.
TEST_F(SnapshotTest, AResizedVariableIsSkippedAndTheNextOnesRestored) {
    AI_st_Model* model = ai->Model(0, {{1, 4, 0, kSaved}, {2, 4, 4, kSaved}, {3, 4, 12, kSaved}}, 16,
                                   {{8, 4, 0, kSaved}, {9, 4, 4, kSaved}}, 8);
    OBJ_cl_GameObject* o = ai->Object(0, {model});
    uint8_t* block = o->m_pstAIInstance->m_apucBlocks[0];
    // The words become 10, 11, 12 and 13. The third, at offset 8, belongs to no variable: it is
    // the gap that lets id 2 grow to 8 bytes without reaching id 3 at offset 12.
    for (uint32_t i = 0; i < 4; ++i) AIWorld::SetWord(block + 4 * i, 10 + i);
    AIWorld::SetWord(model->m_pucGlobalBlock, 80);
    AIWorld::SetWord(model->m_pucGlobalBlock + 4, 90);
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"sizes", 0, 0, 0), 0);
    std::memset(block, 0, 16);
    std::memset(model->m_pucGlobalBlock, 0, 8);
    model->m_pstInstanceDescriptor->m_pstEntries[1].m_ulSize = 8;   // id 2 grew
    model->m_pstGlobalDescriptor->m_pstEntries[0].m_uwFlags = 0;    // id 8 no longer saved
    ASSERT_EQ(m->ReadSave(0, 0, 0, SAL_k_RestoreSnapshot), 0);
    EXPECT_EQ(AIWorld::Word(block), 10u);
    EXPECT_EQ(AIWorld::Word(block + 4), 0u);
    EXPECT_EQ(AIWorld::Word(block + 12), 13u);
    EXPECT_EQ(AIWorld::Word(model->m_pucGlobalBlock), 0u);
    EXPECT_EQ(AIWorld::Word(model->m_pucGlobalBlock + 4), 90u);
}

// A variable marked kRefs holds pointers, which mean nothing in a later run. The save stores the
// key of each record instead, and loading turns each key into the address the record has at that
// time.
TEST_F(SnapshotTest, PointerListsComeBackAsLoadedRecordsOrNull) {
    AI_st_Model* model = ai->Model(0, {{5, 12, 0, uint16_t(kSaved | kRefs)}}, 12);
    OBJ_cl_GameObject* o = ai->Object(0, {model});
    uint8_t* block = o->m_pstAIInstance->m_apucBlocks[0];
    // Plain integers serve as records because only their addresses matter here. The third is never
    // bound to a key, so it is written as 0xFFFFFFFF and comes back as null.
    int recordA = 0, recordB = 0, unkeyed = 0;
    AIWorld::SetAddress(AIWorld::kRecordKey, &recordA);
    AIWorld::SetAddress(AIWorld::kRecordKey + 1, &recordB);
    AI_fn_vStorePointerWord(block, &recordA);
    AI_fn_vStorePointerWord(block + 4, &recordB);
    AI_fn_vStorePointerWord(block + 8, &unkeyed);
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"refs", 0, 0, 0), 0);
    const auto objects = savedSnapshot("refs");
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<uint8_t>& keys = objects[0].models[0].instanceBlocks[0].bytes;
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_EQ(AIWorld::Word(keys.data()), AIWorld::kRecordKey);
    EXPECT_EQ(AIWorld::Word(keys.data() + 4), AIWorld::kRecordKey + 1);
    EXPECT_EQ(AIWorld::Word(keys.data() + 8), 0xFFFFFFFFu);

    AIWorld::SetAddress(AIWorld::kRecordKey + 1, nullptr);  // no longer loaded
    std::memset(block, 0, 12);
    ASSERT_EQ(m->ReadSave(0, 0, 0, SAL_k_RestoreSnapshot), 0);
    EXPECT_EQ(AI_fn_pLoadPointerWord(block), &recordA);
    EXPECT_EQ(AI_fn_pLoadPointerWord(block + 4), nullptr);
    EXPECT_EQ(AI_fn_pLoadPointerWord(block + 8), nullptr);
}

// Records are found again by key, so an object or a model whose key has no address is stepped
// over. In object 0 the missing model comes first: its slot stays 0, while the slot of the kept
// model after it still gets its 2.
TEST_F(SnapshotTest, RecordsOfObjectsAndModelsThatAreGoneAreSkipped) {
    AI_st_Model* kept = ai->Model(0, {{1, 4, 0, kSaved}}, 4);
    AI_st_Model* gone = ai->Model(1, {{1, 4, 0, kSaved}}, 4);
    OBJ_cl_GameObject* a = ai->Object(0, {gone, kept});
    OBJ_cl_GameObject* b = ai->Object(1, {kept});
    AIWorld::SetWord(a->m_pstAIInstance->m_apucBlocks[0], 1);
    AIWorld::SetWord(a->m_pstAIInstance->m_apucBlocks[1], 2);
    AIWorld::SetWord(b->m_pstAIInstance->m_apucBlocks[0], 3);
    auto* m = manager();
    m->EnumerateSaves();
    ASSERT_EQ(m->WriteSave(u"gone", 0, 0, 0), 0);
    // Zeroing each slot first makes any value found later the work of ReadSave. The objects keep
    // their instances; what goes away below is the address behind two keys.
    for (OBJ_cl_GameObject* o : {a, b})
        for (uint32_t s = 0; s < o->m_pstAIInstance->m_ucModelSlotCount; ++s)
            AIWorld::SetWord(o->m_pstAIInstance->m_apucBlocks[s], 0);
    AIWorld::SetAddress(AIWorld::kModelKey + 1, nullptr);   // model 1 unloaded
    AIWorld::SetAddress(AIWorld::kObjectKey + 1, nullptr);  // object 1 unloaded
    ASSERT_EQ(m->ReadSave(0, 0, 0, SAL_k_RestoreSnapshot), 0);
    EXPECT_EQ(AIWorld::Word(a->m_pstAIInstance->m_apucBlocks[0]), 0u);
    EXPECT_EQ(AIWorld::Word(a->m_pstAIInstance->m_apucBlocks[1]), 2u);
    EXPECT_EQ(AIWorld::Word(b->m_pstAIInstance->m_apucBlocks[0]), 0u);
}

// The variable alone fills the area, and the counts, keys, id and size around it take 25 more
// bytes: 4 + 4 + 1 + 4 + 2 + 2 + 4 + 4. The refusal must leave no file, no counted save and no
// block owned by the world.
TEST_F(SnapshotTest, ASnapshotPastItsAreaRefusesTheSave) {
    const uint32_t big = SAL_k_SnapshotBytes;  // with its headers it cannot fit
    AI_st_Model* model = ai->Model(0, {{1, big, 0, kSaved}}, big);
    ai->Object(0, {model});
    auto* m = manager();
    m->EnumerateSaves();
    EXPECT_EQ(m->WriteSave(u"big", 0, 0, 0), SAL_k_Failed);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(m->GetSaveCount(), 0);
    EXPECT_EQ(WOR_g_pstCurrentWorld->m_pvOwnedBlock, nullptr);
    // Starting at 1 shows that the failing writer sets the size to 0 itself.
    uint32_t size = 1;
    EXPECT_EQ(SAL_fn_vWriteWorldSnapshot(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(WOR_g_pstCurrentWorld->m_pvOwnedBlock, nullptr);
}

}  // namespace
