// The condition-watch natives: a float stage, a watch registered for the
// current object, and the current watch's id.
#include <gtest/gtest.h>

#include <memory>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/NativeKit.h"

namespace {

// Native ids as nativekit::Call takes them. The tests below also pass other native ids as plain
// numbers.
constexpr uint32_t kAddWatch = 0x578, kStageFloats2 = 0x57C, kGetWatchId = 0x586;

// Every test gets its own engine record, menu context and current object, so the watch table
// starts empty and the first registration gets id 1. The two globals are borrowed: SetUp saves
// them and TearDown puts them back.
class WatchNatives : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedEngine = AI_g_pstEngine;
        m_savedContext = AI_g_pstMenuContext;
        m_engine = std::make_unique<AI_st_Engine>();
        AI_g_pstEngine = m_engine.get();
        AI_g_pstMenuContext = AI_fn_pNewMenuContext();
        m_instance = AI_fn_pNewInstance(2);
        // kAddWatch works for the current object and refuses when there is none, so the object is
        // given an AI identity and instance before the engine points at it.
        m_object.m_ulIdentity = OBJ_k_Id_AIInstance;
        m_object.m_pstAIInstance = m_instance;
        m_engine->m_pstCurrentObject = &m_object;
    }
    void TearDown() override {
        // The test's context has to be freed while the global still points to it; restoring the
        // saved pointer first would free the wrong one. The engine record goes later, with the
        // fixture, when the global no longer refers to it.
        AI_fn_vDeleteInstance(m_instance);
        AI_fn_vFreeMenuContext(AI_g_pstMenuContext);
        AI_g_pstMenuContext = m_savedContext;
        AI_g_pstEngine = m_savedEngine;
    }
    static AI_Word F(float f) { return AI_fn_ulFloatWord(f); }

    std::unique_ptr<AI_st_Engine> m_engine;
    AI_st_Engine* m_savedEngine = nullptr;
    AI_st_MenuContext* m_savedContext = nullptr;
    AI_st_Instance* m_instance = nullptr;
    OBJ_cl_GameObject m_object{};
};

TEST_F(WatchNatives, TwoAbsentFloatsStageOneAndAWatchTakesTheStage) {
    // A reference into the live context, so the later checks see what each call leaves in the
    // stage.
    const AI_st_MenuParams& stage = AI_g_pstMenuContext->m_stStage;
    // -1.0f is the absent float. Both are absent, yet the count is 1, since the first argument is
    // kept whatever it is. Staging again replaces: the next call gives 2, not 3.
    nativekit::Call(kStageFloats2, {F(-1.0f), F(-1.0f)});
    EXPECT_EQ(stage.m_ucFloatCount, 1);
    nativekit::Call(kStageFloats2, {F(0.0f), F(2.5f)});
    EXPECT_EQ(stage.m_ucFloatCount, 2);

    // Procedure 3, a timer, no time-out, 3 repeats, flags 1.
    EXPECT_EQ(int32_t(nativekit::Call(kAddWatch, {3, 1, F(0.0f), 3, 1})), 1);
    ASSERT_EQ(AI_g_pstMenuContext->m_lEntryCount, 1);
    const AI_st_MenuEntry& e = AI_g_pstMenuContext->m_astEntries[0];
    EXPECT_EQ(e.m_pOwner, &m_object);
    EXPECT_EQ(e.m_ucProcedure, 3);
    EXPECT_EQ(e.m_ulCondition, 1u);
    EXPECT_EQ(e.m_wFires, 3);
    EXPECT_EQ(e.m_ucFlags, 1);
    // The floats have moved: the entry holds both and the stage is back to 0, so the next watch
    // does not inherit them.
    EXPECT_EQ(e.m_ucFloatCount, 2);
    EXPECT_EQ(stage.m_ucFloatCount, 0);

    // Refused: a condition without a function, no current AI object.
    EXPECT_EQ(int32_t(nativekit::Call(kAddWatch, {3, 11, F(0.0f), 3, 0})), -1);
    m_engine->m_pstCurrentObject = nullptr;
    EXPECT_EQ(int32_t(nativekit::Call(kAddWatch, {3, 1, F(0.0f), 3, 0})), -1);
    EXPECT_EQ(AI_g_pstMenuContext->m_lEntryCount, 1);
}

TEST_F(WatchNatives, TheWatchIdIsTheCurrentEntrysAndMinusOneOutside) {
    EXPECT_EQ(int32_t(nativekit::Call(kGetWatchId)), -1);
    nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0});
    // Ids count from 1 while entries count from 0, so id 2 sits at index 1.
    ASSERT_EQ(int32_t(nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0})), 2);
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    // Plays a firing by hand. The index and the entry pointer describe the same watch and are set,
    // and later reset, together.
    c->m_lCurrentIndex = 1;
    c->m_pstCurrentEntry = &c->m_astEntries[1];
    EXPECT_EQ(int32_t(nativekit::Call(kGetWatchId)), 2);
    c->m_lCurrentIndex = -1;
    c->m_pstCurrentEntry = &c->m_stNoEntry;
}

TEST_F(WatchNatives, EachKindStagesUpToItsLastPresentArgument) {
    const AI_st_MenuParams& stage = AI_g_pstMenuContext->m_stStage;
    // The last present argument is the third, so three integers are staged and the -1 between them
    // stays as a value.
    nativekit::Call(0x57A, {5, AI_Word(-1), 7, AI_Word(-1)});
    EXPECT_EQ(stage.m_ucIntCount, 3);
    EXPECT_EQ(stage.m_alInts[0], 5);
    EXPECT_EQ(stage.m_alInts[1], -1);
    EXPECT_EQ(stage.m_alInts[2], 7);
    nativekit::Call(0x579, {AI_Word(-1), AI_Word(-1)});
    EXPECT_EQ(stage.m_ucIntCount, 1) << "the first argument is always kept";
    EXPECT_EQ(stage.m_ucFloatCount, 0) << "a kind's staging leaves the other kinds";
}

TEST_F(WatchNatives, VectorsAndExtraWordsTakeTheirSlotsAndReadBackAsStaged) {
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    const float first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    nativekit::Call(0x579, {9, 8});
    nativekit::Call(0x583, {AI_fn_ulPointerWord(first), AI_fn_ulPointerWord(second)});
    nativekit::Call(0x598, {77, 0});
    // Taken after staging and before the registration, so the difference is this watch's slots
    // alone: 2 + 3 x 2 + 1 = 9.
    const int32_t before = c->m_lHighWater;
    const int32_t id = int32_t(nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0}));
    ASSERT_GT(id, 0);
    EXPECT_EQ(c->m_lHighWater - before, 2 + 7) << "two integers, then 3 x 2 vector slots and one extra word";

    c->m_lCurrentIndex = 0;
    c->m_pstCurrentEntry = &c->m_astEntries[0];
    EXPECT_EQ(nativekit::Call(0x599), 2u);
    EXPECT_EQ(nativekit::Call(0x59B), 2u);
    EXPECT_EQ(nativekit::Call(0x59D), 1u);
    EXPECT_EQ(nativekit::Call(0x588, {1}), 8u);
    // Filled with -9 so that a component the native does not write shows up.
    float out[3] = {-9, -9, -9};
    nativekit::Call(0x58A, {AI_fn_ulPointerWord(out), 1});
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[2], 6.0f);
    EXPECT_EQ(nativekit::Call(0x59E, {0}), 77u);
    // Past the count, and negative indexes, read the absent value of the kind.
    EXPECT_EQ(int32_t(nativekit::Call(0x588, {2})), -1);
    EXPECT_EQ(int32_t(nativekit::Call(0x588, {AI_Word(-1)})), -1);
    EXPECT_EQ(AI_fn_fWordFloat(nativekit::Call(0x589, {AI_Word(-3)})), -1.0f);
    nativekit::Call(0x58A, {AI_fn_ulPointerWord(out), AI_Word(-1)});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(nativekit::Call(0x59E, {5}), 0u);
    c->m_lCurrentIndex = -1;
    c->m_pstCurrentEntry = &c->m_stNoEntry;

    // Outside a firing: the empty watch.
    EXPECT_EQ(int32_t(nativekit::Call(0x587)), -1);
    for (uint32_t count : {0x599u, 0x59Au, 0x59Bu, 0x59Cu, 0x59Du}) EXPECT_EQ(nativekit::Call(count), 0u) << count;
}

TEST_F(WatchNatives, RegistrationsStopAtTheTableAndIdsKeepGrowing) {
    for (int i = 0; i < 512; ++i) ASSERT_GT(int32_t(nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0})), 0) << i;
    EXPECT_EQ(int32_t(nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0})), -1) << "the 513th";
    EXPECT_EQ(nativekit::Call(0x596, {7}), 1u);
    EXPECT_EQ(nativekit::Call(0x596, {7}), 0u) << "already gone";
    // The refused 513th call used up no id: 1 to 512 were given out, one entry was removed, and
    // the next is 513.
    EXPECT_EQ(int32_t(nativekit::Call(kAddWatch, {0, 12, F(0.0f), 0, 0})), 513) << "ids are not reused";
    nativekit::Call(0x597);
    EXPECT_EQ(AI_g_pstMenuContext->m_lEntryCount, 0) << "every watch of the current object";
}

}  // namespace
