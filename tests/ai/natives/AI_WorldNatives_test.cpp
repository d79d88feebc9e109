// The world natives called by id over a started project: request codes while
// another request is pending, the current world's keys, lists and object
// slots, its fog and day time, the restart request and the deletion of its
// objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/ManagerKit.h"
#include "tests/kit/NativeKit.h"

namespace {

using namespace managerkit;
using nativekit::Call;

// Float arguments and results travel as words; these two convert between a float and its word.
AI_Word WorF(float f) { return AI_fn_ulFloatWord(f); }
float WorFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// Adds an engine record and a handle table to the manager fixture, made after its SetUp and
// removed before its TearDown. The project itself is not started here: each test calls Start, or
// Open when it wants no current world.
class AiWorldNativesTest : public Manager {
protected:
    void SetUp() override {
        Manager::SetUp();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    }
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        Manager::TearDown();
    }
    // An array of elements of the size holding the values.
    static AI_Handle Array(uint16_t size, const std::vector<int32_t>& values) {
        // The handle starts with room for the values but a count of 0. Each value is written at
        // the current count, which has to grow by one with each write, so {7, 8, 9} lands at 0, 1
        // and 2.
        const AI_Handle h = AI_fn_hAllocObjectHandle(size, int32_t(values.size()), size == 4 ? 0x06 : 0x02, 0, 0);
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        for (int32_t v : values) AI_fn_vArraySetAt(a, a->m_lCount, AI_Word(v));
        return h;
    }
    static std::vector<uint32_t> Values(AI_Handle h) {
        AI_st_Array* a = AI_fn_pObjectFromHandle(h);
        std::vector<uint32_t> values;
        // A handle that yields no array gives an empty list, so an empty result alone does not
        // tell an emptied array from a missing one.
        for (int32_t i = 0; a && i < a->m_lCount; ++i) values.push_back(AI_fn_ulArrayGetAt(a, i));
        return values;
    }
    static std::vector<uint32_t> Keys(const BAS_st_Array<uint32_t>& list) {
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < list.m_ulCount; ++i) keys.push_back(*BAS_fn_pGetElement(&list, i));
        return keys;
    }
};

// The same request again is taken (0); another world's meets the pending
// one. The switch refuses any request while one runs (2), as the manager
// answers before it looks at the switch target.
TEST_F(AiWorldNativesTest, RequestsWhileAnotherIsPendingGiveThePendingCodes) {
    Start();
    LoadSubWorld(kSub0);
    LoadSubWorld(kSub1);
    LoadSubWorld(kSub2);
    // A request is only recorded here and is carried out by WOR_fn_vProcessRequests. Until then
    // asking for the same key again gives Ok, while another key gives the pending code.
    EXPECT_EQ(Call(0x452, {kSub0}), uint32_t(WOR_k_ResultOk));
    EXPECT_EQ(Call(0x452, {kSub0}), uint32_t(WOR_k_ResultOk));
    EXPECT_EQ(Call(0x452, {kSub1}), uint32_t(WOR_k_ResultIncludePending));
    EXPECT_EQ(Call(0x44D), 0u) << "a request is pending";
    WOR_fn_vProcessRequests();
    EXPECT_EQ(Call(0x44D), 1u);
    // After the pass 0x453 answers 1 for the included world and 0 for one that is merely loaded.
    EXPECT_EQ(Call(0x453, {kSub0}), 1u);
    EXPECT_EQ(Call(0x453, {kSub1}), 0u);

    EXPECT_EQ(Call(0x454, {kSub0}), uint32_t(WOR_k_ResultOk));
    EXPECT_EQ(Call(0x454, {kSub0}), uint32_t(WOR_k_ResultOk));
    // The passes finish the request for kSub0 before the unload below is asked for; otherwise that
    // one would meet a pending request.
    WOR_fn_vProcessRequests();
    WOR_fn_vProcessRequests();

    EXPECT_EQ(Call(0x451, {kSub1}), uint32_t(WOR_k_ResultOk));
    EXPECT_EQ(Call(0x451, {kSub1}), uint32_t(WOR_k_ResultOk));
    EXPECT_EQ(Call(0x451, {kSub2}), uint32_t(WOR_k_ResultUnloadPending));
    // A target that is not loaded is told apart even during the unload: kMainB gives NotLoaded,
    // while kMainA, which is there, gives Waiting.
    EXPECT_EQ(Call(0x450, {kMainB, 0, 0}), uint32_t(WOR_k_ResultNotLoaded));
    EXPECT_EQ(Call(0x450, {kMainA, 0, 0}), uint32_t(WOR_k_ResultWaiting));
    // A restart is ignored while the unload runs.
    Call(0x42E, {kMainA});
    EXPECT_EQ(m->m_poRestartWorld, nullptr);
    EXPECT_EQ(m->m_ulRequestState, uint32_t(WOR_k_RequestUnload));
    // Runs the unload to its end, with at most 10 passes so that an unload that never finishes
    // cannot hang the test.
    for (int i = 0; i < 10 && m->m_poUnloadWorld; ++i) WOR_fn_vProcessRequests();

    // A load while another load is outstanding (code 9) is not taken; a
    // world already there is.
    m->m_ucLoadPending = 1;
    EXPECT_EQ(Call(0x44E, {kMainB, 0}), 0u);
    EXPECT_EQ(Call(0x44E, {kSub2, 0}), 1u);
    m->m_ucLoadPending = 0;
    EXPECT_EQ(Call(0x44E, {kSub1, 0}), 1u);
    LOA_fn_vFlush();
    EXPECT_EQ(Call(0x46A), 1u);

    // Keys the bigfile lacks.
    EXPECT_EQ(Call(0x44E, {kAbsent, 0}), 0u);
    EXPECT_EQ(Call(0x451, {kAbsent}), uint32_t(WOR_k_ResultNoKey));
    EXPECT_EQ(Call(0x44F, {kNoKey}), 0u);
}

TEST_F(AiWorldNativesTest, TheRunningWorldIsNotMerelyLoaded) {
    Start();
    // 0x44F answers 0 for the running world although it is in memory, and 1 for a sub-world that
    // is loaded but not running.
    EXPECT_EQ(Call(0x44F, {kMainA}), 0u);
    LoadSubWorld(kSub0);
    EXPECT_EQ(Call(0x44F, {kSub0}), 1u);
    EXPECT_EQ(Call(0x474, {kMainA}), AI_fn_ulPointerWord(WOR_g_pstCurrentWorld));
    EXPECT_EQ(Call(0x474, {kAbsent}), 0u);
    // The expected location is looked up through the bigfile's own key table, so the test does not
    // depend on where the world lies in the file.
    EXPECT_EQ(Call(0x433), BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kMainA)].m_ulLocation);
}

TEST_F(AiWorldNativesTest, RestartRecordsTheKeyAndItsReloadByte) {
    Start();
    // 0x475 restarts the current world and records its argument, which 0x42F reads back. The
    // restart counts as a pending request, so 0x44D stays 0 until the next pass.
    Call(0x475, {0x1234});
    EXPECT_EQ(m->m_poRestartWorld, WOR_g_pstCurrentWorld);
    EXPECT_EQ(m->m_ucRestartFlag, 0);
    EXPECT_EQ(Call(0x42F), 0x1234u);
    EXPECT_EQ(Call(0x44D), 0u);
    Call(0x42E, {0x5678});
    EXPECT_EQ(Call(0x42F), 0x1234u) << "the second restart waits for the first";
    WOR_fn_vProcessRequests();
    EXPECT_EQ(Call(0x44D), 1u);
}

TEST_F(AiWorldNativesTest, KeyListsAliasKeyAndIncludedWorlds) {
    Start();
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    // Element sizes 1 and 2 are sign-extended, 4 taken as they are.
    const AI_Handle bytes = Array(1, {-1, 5});
    const AI_Handle words = Array(4, {int32_t(kSub1), int32_t(kSub2)});
    Call(0x443, {bytes, words});
    EXPECT_EQ(Keys(w->m_stIncludeKeys), (std::vector<uint32_t>{kNoKey, 5u}));
    EXPECT_EQ(Keys(w->m_stPreloadKeys), (std::vector<uint32_t>{kSub1, kSub2}));

    // Starts with three values so that the test can see the native replace the contents: first
    // with nothing, later with exactly one key.
    const AI_Handle out = Array(4, {7, 8, 9});
    Call(0x442, {out});
    EXPECT_TRUE(Values(out).empty()) << "no included world: the array is emptied";
    LoadSubWorld(kSub0);
    ASSERT_EQ(Call(0x452, {kSub0}), 0u);
    WOR_fn_vProcessRequests();
    Call(0x442, {out});
    EXPECT_EQ(Values(out), (std::vector<uint32_t>{kSub0}));
    Call(0x477, {out});
    // The expected list is built from the world's own kept sub-worlds, in their order, so the
    // native must give the same keys in the same order.
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < w->m_stKeptSubWorlds.m_ulCount; ++i)
        kept.push_back((*BAS_fn_pGetElement(&w->m_stKeptSubWorlds, i))->m_ulKey);
    EXPECT_EQ(Values(out), kept);

    EXPECT_EQ(Call(0x43D), kMainA);
    // The alias covers the world's real key without changing it: setting kNoKey takes the alias
    // away and kMainA shows again.
    Call(0x43E, {kSub2});
    EXPECT_EQ(Call(0x43D), kSub2);
    Call(0x43E, {kNoKey});
    EXPECT_EQ(Call(0x43D), kMainA);
}

TEST_F(AiWorldNativesTest, LoadWorldWithKeysHandsItsListsToTheNextWorld) {
    Start();
    // Two-byte elements are sign-extended on reading, so this round trip works only for a key that
    // fits a signed 16-bit value. A key of 0x8000 would come back as 0xFFFF8000.
    const AI_Handle first = Array(2, {int16_t(kSub1)});
    const AI_Handle second = Array(4, {int32_t(kSub2)});
    // The arguments are the world's key, the include list, the preload list and the first
    // sub-world's key. The lists wait in request globals until the loaded world takes them over.
    EXPECT_EQ(Call(0x444, {kMainB, first, second, kSub0}), 1u);
    LOA_fn_vFlush();
    WOR_cl_World* b = Loaded(kMainB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Keys(b->m_stIncludeKeys), (std::vector<uint32_t>{kSub1}));
    EXPECT_EQ(Keys(b->m_stPreloadKeys), (std::vector<uint32_t>{kSub2}));
    EXPECT_EQ(b->m_ulFirstSubWorldKey, kSub0);
    // The globals are empty once the world has its lists, so a later load does not inherit them.
    EXPECT_EQ(WOR_g_stIncludeRequestKeys.m_ulCount, 0u);
    EXPECT_EQ(WOR_g_ulFirstWorldRequestKey, kNoKey);
}

TEST_F(AiWorldNativesTest, ObjectSlotsAndTheFirstPair) {
    Start();
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    // The test's own reference, given back by the release at the end.
    OBJ_fn_vAddReference(o);
    OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Position);
    const MATH_st_Vector at{1.0f, 2.0f, 3.0f};
    OBJ_fn_vSetPosition(o, &at);
    // A pair without an object but with a value, so the test can see that only the object half is
    // filled in.
    const WOR_st_ObjectValue pair{nullptr, 7.0f};
    BAS_fn_ulPushValue(&w->m_stObjectValuesA, &pair);

    // Index 8 names no slot: the object goes into the first pair, whose value stays 7. Reading has
    // no such path, so 0x431 with 8 answers 0 even though the pair holds the object.
    Call(0x430, {AI_fn_ulPointerWord(o), 8});
    for (OBJ_cl_GameObject* slot : w->m_apoAIObjectSlots) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->poObject, o);
    EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->fValue, 7.0f);

    Call(0x430, {AI_fn_ulPointerWord(o), 3});
    EXPECT_EQ(Call(0x431, {3}), AI_fn_ulPointerWord(o));
    EXPECT_EQ(Call(0x431, {8}), 0u);
    // Starts at -1 so that a native that writes nothing cannot pass for one that writes a
    // position.
    MATH_st_Vector p{-1.0f, -1.0f, -1.0f};
    Call(0x434, {AI_fn_ulPointerWord(&p), 3});
    EXPECT_EQ(std::memcmp(&p, &at, sizeof p), 0);
    Call(0x434, {AI_fn_ulPointerWord(&p), 4});
    EXPECT_FLOAT_EQ(p.x + p.y + p.z, 0.0f) << "an empty slot gives the zero vector";

    // The world's slot and pair still point at the object, so both are cleared before it is
    // released.
    w->m_apoAIObjectSlots[3] = nullptr;
    BAS_fn_vClearArray(&w->m_stObjectValuesA);
    OBJ_fn_vReleaseGameObject(o, 0);
}

TEST_F(AiWorldNativesTest, FogAndDayTimeActOnTheCurrentEnvironment) {
    Start();
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    ASSERT_NE(w->m_stSettings.pstCurrentHolder, nullptr);
    // Halfway from black to blue: the blue channel is 255 x 0.5 = 127.5, cut down to 0x7F. The
    // result is written to the environment's first fog key, where 0x470 reads it.
    Call(0x471, {0xFF000000u, 0xFF0000FFu, WorF(0.5f)});
    EXPECT_EQ(w->m_stSettings.pstCurrentHolder->m_pstEnvironment->astFogKeys[0].ulColour, 0xFF00007Fu);
    EXPECT_EQ(Call(0x470), 0xFF00007Fu);
    Call(0x471, {0x00FF8040u, 0x00000000u, WorF(7.0f)});
    EXPECT_EQ(Call(0x470), 0xFF000000u) << "t clamped to 1, alpha always opaque";

    // 10 + (20 - 10) x 0.25 = 12.5.
    Call(0x46E, {WorF(10.0f), WorF(20.0f), WorF(0.25f)});
    EXPECT_FLOAT_EQ(WorFloat(Call(0x46D)), 12.5f);
    Call(0x445, {WorF(0.75f)});
    EXPECT_FLOAT_EQ(WorFloat(Call(0x446)), 0.75f);

    struct Case {
        float in, stored;
    };
    // The value is clamped to 0..1 when stored: 2 becomes 1, -1 becomes 0 and 0.3 is kept.
    for (const Case& c : {Case{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.3f, 0.3f}}) {
        Call(0x473, {WorF(c.in)});
        EXPECT_FLOAT_EQ(WorFloat(Call(0x476)), c.stored);
    }
}

// Only objects that are neither always active nor inactive, below the
// limit's activation table, not visible and (with the byte) static are
// asked for deletion; the world's deletion pass then takes them out.
TEST_F(AiWorldNativesTest, DeleteObjectsAsksOnlyForTheListedObjects) {
    Start();
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    // The deleted field is the answer expected when the static byte is 0. With the byte set, an
    // object must be static as well.
    struct Case {
        const char* name;
        OBJ_fl_Status status;
        bool deleted;
    };
    const Case cases[] = {
        {"plain", 0, true},
        {"always active", OBJ_k_St_AlwaysActive, false},
        {"inactive", OBJ_k_St_Inactive, false},
        {"static", OBJ_k_St_Static, true},
    };
    std::vector<OBJ_cl_GameObject*> objects;
    for (const Case& c : cases) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Position);
        // Overwrites the whole status, so each object has just the flags of its row.
        o->m_uwStatus = c.status;
        WOR_fn_vAddGameObject(w, o, 0, 0);
        WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        // The objects are read again after the world has dropped them, so the test holds a
        // reference of its own to each.
        OBJ_fn_vAddReference(o);
        objects.push_back(o);
    }
    Call(0x440, {0, 0});
    for (OBJ_cl_GameObject* o : objects) EXPECT_FALSE(o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested) << "limit 0";
    // With the byte set only the static object is asked for; the plain one, otherwise eligible,
    // stays.
    Call(0x440, {14, 1});
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Both bits of 0x18 have to be set, hence the comparison with the mask instead of a plain
        // non-zero test.
        EXPECT_EQ((objects[i]->m_ucRuntimeFlags & 0x18) == 0x18, cases[i].deleted && (cases[i].status & OBJ_k_St_Static));
    }
    // The marks of the previous call are not cleared, so the static object is marked already. The
    // plain one is what shows the effect of the byte being 0.
    Call(0x440, {14, 0});
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ((objects[i]->m_ucRuntimeFlags & 0x18) == 0x18, cases[i].deleted);
    }
    // The world's passes take the requested ones out of its tables.
    for (int frame = 0; frame < 3; ++frame) WOR_fn_vActivationStep(w);
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // An object that left the world has no membership left; the two that were not asked for
        // are still members after the same passes.
        EXPECT_EQ(objects[i]->m_ucWorldMember == 0, cases[i].deleted);
    }
}

TEST_F(AiWorldNativesTest, WithoutAWorldTheNativesAnswerTheirNeutralValues) {
    // Open without Start leaves the project without a current world, which the assertion below
    // makes sure of.
    Open();
    ASSERT_EQ(WOR_g_pstCurrentWorld, nullptr);
    EXPECT_EQ(Call(0x43D), kNoKey);
    EXPECT_EQ(Call(0x470), kNoKey);
    EXPECT_EQ(WorFloat(Call(0x46D)), 0.0f);
    EXPECT_EQ(WorFloat(Call(0x446)), 0.0f);
    EXPECT_EQ(WorFloat(Call(0x476)), 0.0f);
    EXPECT_EQ(Call(0x472), 0u);
    EXPECT_EQ(Call(0x431, {0}), 0u);
    EXPECT_EQ(Call(0x433), kNoKey);
    EXPECT_EQ(Call(0x45C), 0u);
    EXPECT_EQ(Call(0x45D, {0}), kNoKey);
    EXPECT_EQ(Call(0x468, {0}), 0u);
    EXPECT_EQ(Call(0x469, {0, 0, kNoKey}), 0u);
    EXPECT_EQ(Call(0x44D), 1u);
    // These are called for their effect, so no result is checked. The test passes if each returns
    // when there is no world to act on.
    for (uint32_t id : {0x430u, 0x43Eu, 0x440u, 0x442u, 0x443u, 0x448u, 0x449u, 0x44Au, 0x44Bu, 0x44Cu, 0x46Cu, 0x46Fu,
                        0x471u, 0x473u, 0x43Bu, 0x42Eu})
        Call(id, {1, 1, 1});
}

}  // namespace
