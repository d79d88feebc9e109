// Whole AI frames run through the tests' module: the root's frame first,
// every running track's procedure through its model's module object with
// the state it keeps, a wait set through the callback object, and never the
// interpreter.
#include "tests/ai/module/ModuleKit.h"

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeScript.h"

using modulekit::AIModuleTest;

namespace {

constexpr uint32_t kWalker = 0xC100;

class AIModuleFrameTest : public AIModuleTest {
protected:
    void Frame(std::vector<OBJ_cl_GameObject*> objects) {
        AI_st_WorldTables w{nullptr, 0, objects.data(), static_cast<uint32_t>(objects.size()), 0, &m_ulWorldFrames};
        AI_fn_vRunFrame(&w);
    }
    uint32_t m_ulWorldFrames = 0;
};

TEST_F(AIModuleFrameTest, AFrameRunsTheModulesProceduresAndNotTheInterpreter) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kWalker, modulekit::ThreeProcedures())}));
    // Loaded with their code, as if the module had come later: the
    // interpreter could run them, so only the module's branch keeps it out.
    AI_g_bInterpretedModels = 1;
    AI_st_Model* m = LoadModel(kWalker);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    ASSERT_NE(m->m_pDLLModel, nullptr);
    // The walker walks every frame; the waiter walks, then waits two frames
    // (wait slot 5, set through the callback object).
    OBJ_cl_GameObject* walker = NewObject(m, {AI_k_TestProcWalk});
    OBJ_cl_GameObject* waiter = NewObject(m, {AI_k_TestProcWalkThenWait});
    AI_st_TrackSlot* walking = &walker->m_pstAIInstance->m_pstTracks[0];
    AI_st_TrackSlot* waiting = &waiter->m_pstAIInstance->m_pstTracks[0];

    Frame({walker, waiter});
    EXPECT_EQ(r->m_ulBeginFrames, 1u);
    EXPECT_EQ(r->m_ulRuns, 2u);
    EXPECT_FLOAT_EQ(X(walker), 1.0f);
    EXPECT_FLOAT_EQ(X(waiter), 1.0f);
    EXPECT_TRUE(modulekit::Logged().empty()) << "the interpreter ran a procedure";
    EXPECT_EQ(r->m_pstLastOwner, waiter);
    EXPECT_TRUE(r->m_bLastFresh);
    EXPECT_EQ(r->m_ucLastEntry, 0);
    EXPECT_EQ(r->m_lLastState, -1) << "no state yet";
    // The state the module left (-1 + 1) stays in the slot for the next run.
    EXPECT_EQ(walking->m_ucModel >> 4, 0);
    EXPECT_EQ(waiting->m_wPendingWait, 5);
    uint32_t runs;
    std::memcpy(&runs, walker->m_pstAIInstance->m_apucBlocks[0], 4);
    EXPECT_EQ(runs, 1u) << "the module counted in the instance's block";
    EXPECT_EQ(AI_g_pstEngine->m_pulStackTop, AI_g_pstEngine->m_pulStackBase) << "each frame was closed";

    // The wait holds the waiter for two frames, then it walks again.
    const float walkerX[] = {2.0f, 3.0f, 4.0f}, waiterX[] = {1.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        Frame({walker, waiter});
        EXPECT_FLOAT_EQ(X(walker), walkerX[i]) << i;
        EXPECT_FLOAT_EQ(X(waiter), waiterX[i]) << i;
    }
    EXPECT_EQ(waiting->m_wPendingWait, 5) << "waiting again";
    EXPECT_EQ(r->m_ulBeginFrames, 4u);
    EXPECT_EQ(walking->m_ucModel >> 4, 3) << "the state went -1, 0, 1, 2, 3";
    EXPECT_EQ(m_ulWorldFrames, 4u);
    EXPECT_TRUE(modulekit::Logged().empty());
}

TEST_F(AIModuleFrameTest, ChangeProcedureFromTheModuleRunsTheLeaveSectionThroughIt) {
    AITestModuleReport* r = StartWithModule();
    // Every procedure has a leave section (at word 2 of its image).
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kWalker, modulekit::ThreeProcedures(2))}));
    AI_st_Model* m = LoadModel(kWalker);
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    OBJ_cl_GameObject* o = NewObject(m, {AI_k_TestProcChange});
    AI_st_TrackSlot* t = &o->m_pstAIInstance->m_pstTracks[0];
    t->m_ucWait &= 0x7F;
    Frame({o});
    EXPECT_EQ(r->m_ulLeaveRuns, 1u) << "the leave section of the procedure left";
    EXPECT_EQ(r->m_ulRuns, 2u);
    EXPECT_EQ(t->m_ucProcedure, AI_k_TestProcWalk);
    EXPECT_TRUE(t->m_ucWait & 0x80) << "the new procedure's first call is due";
    Frame({o});
    EXPECT_FLOAT_EQ(X(o), 1.0f) << "the new procedure runs next frame";
}

// Watch parameters left staged in the menu context are dropped after each
// procedure run, however the procedure ran.
TEST_F(AIModuleFrameTest, MenuRequestsLeftByAnInterpretedProcedureAreDropped) {
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kWalker, modulekit::ThreeProcedures())}));
    OBJ_cl_GameObject* o = NewObject(LoadModel(kWalker), {0});
    AI_g_pstMenuContext->m_stStage.m_ucFloatCount = 1;
    Frame({o});
    EXPECT_EQ(AI_g_pstMenuContext->m_stStage.m_ucFloatCount, 0);
    EXPECT_EQ(modulekit::Logged(), (std::vector<uint32_t>{0}));
}

TEST_F(AIModuleFrameTest, MenuRequestsLeftByAModuleProcedureAreDropped) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kWalker, modulekit::ThreeProcedures())}));
    AI_st_Model* m = LoadModel(kWalker);
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    OBJ_cl_GameObject* o = NewObject(m, {0});
    AI_g_pstMenuContext->m_stStage.m_ucIntCount = 1;
    Frame({o});
    EXPECT_EQ(AI_g_pstMenuContext->m_stStage.m_ucIntCount, 0);
    EXPECT_EQ(r->m_ulRuns, 1u);
}

}  // namespace
