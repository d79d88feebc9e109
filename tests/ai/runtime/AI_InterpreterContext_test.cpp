// Nodes that reach the running object's variables and track: instance and
// model variables, the first-call block and the return of a procedure.
#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"

using interpreterkit::AiEngineTest;

namespace {

// The fixture builds an instance with one track and a derived model on a base model by hand, and
// hangs them in the engine record e. Each test writes nodes with AiNodeWriter, runs them, and
// checks the values left on the stack, the stop and fault marks and the blocks written to. The
// track names model slot 2, which selects the instance block, while an offset into model variables
// selects the base's or the derived model's block. The track and the engine record keep their
// state between runs, so tests with several runs set back what the last one changed.
class AiContextTest : public AiEngineTest {
protected:
    void SetUp() override {
        // Must come first, since it provides the engine record that is filled in below.
        AiEngineTest::SetUp();
        // The records are plain members and not made by their creation functions, so clearing them
        // is what makes every pointer not set below null.
        std::memset(&m_stInstance, 0, sizeof(m_stInstance));
        std::memset(&m_stBase, 0, sizeof(m_stBase));
        std::memset(&m_stDerived, 0, sizeof(m_stDerived));
        std::memset(m_aucInstanceBlock, 0, sizeof(m_aucInstanceBlock));
        m_stInstance.m_apucBlocks[2] = m_aucInstanceBlock;
        // The size is what the interpreter checks offsets against; it must agree with the real
        // array or the fault test loses its meaning.
        m_stInstance.m_aulBlockSizes[2] = sizeof(m_aucInstanceBlock);
        m_stTrack = {};
        m_stTrack.m_ucModel = 2;
        m_stInstance.m_ucTrackCount = 1;
        m_stInstance.m_pstTracks = &m_stTrack;
        m_stBase.m_pucGlobalBlock = m_aucBaseBlock;
        m_stBase.m_ulGlobalBlockSize = 8;
        m_stDerived.m_pucGlobalBlock = m_aucDerivedBlock;
        m_stDerived.m_ulGlobalBlockSize = 16;
        m_stDerived.m_pstBase = &m_stBase;
        std::memset(m_aucBaseBlock, 0, sizeof(m_aucBaseBlock));
        std::memset(m_aucDerivedBlock, 0, sizeof(m_aucDerivedBlock));
        e->m_pstOwnerInstance = e->m_pstCurrentInstance = &m_stInstance;
        e->m_pstOwnerModel = e->m_pstCurrentModel = &m_stDerived;
        // No slot is given here, so block 2 has to be found through the track's m_ucModel.
        e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = 0xFF;
        e->m_ucTrackIndex = 0;
        e->m_pstTrackSlot = &m_stTrack;
    }

    AI_st_Instance m_stInstance;
    AI_st_TrackSlot m_stTrack;
    AI_st_Model m_stBase, m_stDerived;
    uint8_t m_aucInstanceBlock[16];
    uint8_t m_aucBaseBlock[8];
    uint8_t m_aucDerivedBlock[16];
};

TEST_F(AiContextTest, InstanceVariablesUseTheRunningTracksModelSlot) {
    AiNodeWriter w;
    w.Assign(1, AI_k_TypeS32);
    w.Node(AI_k_TypeS32, 8, 4);      // address of the instance variable at 4
    w.Int(77);
    w.Node(AI_k_TypeS32, 3, 4);      // its value
    w.Node(AI_k_TypeS32, 3, 0x7FFF); // the escape form
    w.Word(4);
    const std::vector<AI_Word> out = Run(w);
    ASSERT_FALSE(stoppedOnFault);
    int32_t stored;
    std::memcpy(&stored, m_aucInstanceBlock + 4, 4);
    EXPECT_EQ(stored, 77);
    // The assignment leaves nothing on the stack; the two reads leave one value each.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(int32_t(out[0]), 77);
    EXPECT_EQ(int32_t(out[1]), 77);
    // Past the block: a fault, not a stray read.
    kit::DbgCapture capture;
    AiNodeWriter bad;
    // Four bytes from offset 14 end at 18, past the block's 16, although the offset itself lies
    // inside.
    bad.Node(AI_k_TypeS32, 3, 14);
    Run(bad);
    EXPECT_TRUE(stoppedOnFault);
}

TEST_F(AiContextTest, ModelVariablesBelowTheBaseSizeLiveInTheBase) {
    AiNodeWriter w;
    w.Assign(1, AI_k_TypeS32);
    w.Node(AI_k_TypeS32, 9, 4);     // offset 4 < base size 8: the base's block
    w.Int(5);
    w.Assign(1, AI_k_TypeS32);
    w.Node(AI_k_TypeS32, 9, 12);    // offset 12: the derived model's own block
    w.Int(6);
    Run(w);
    ASSERT_FALSE(stoppedOnFault);
    int32_t v;
    std::memcpy(&v, m_aucBaseBlock + 4, 4);
    EXPECT_EQ(v, 5);
    std::memcpy(&v, m_aucDerivedBlock + 12, 4);
    EXPECT_EQ(v, 6);
    // The derived block keeps room for the base's 8 bytes, since offset 12 lands at its byte 12,
    // but those first bytes are not written.
    std::memcpy(&v, m_aucDerivedBlock + 4, 4);
    EXPECT_EQ(v, 0);
}

TEST_F(AiContextTest, FirstCallBlockRunsOncePerEntry) {
    // Bit 0x80 marks a procedure just entered; the low bits belong to the wait and must survive.
    m_stTrack.m_ucWait = 0x80 | 0x0F;
    // The first pass runs the block and clears the mark, so the second pass finds it gone and
    // jumps over the block.
    for (int pass = 0; pass < 2; ++pass) {
        AiNodeWriter w;
        const size_t block = w.Node(0, 33);
        w.Int(1);
        // The jump can be filled in only now that the end of the block is known.
        w.PatchJump(block, w.Here());
        const std::vector<AI_Word> out = Run(w);
        EXPECT_EQ(out.size(), pass == 0 ? 1u : 0u);
        EXPECT_EQ(m_stTrack.m_ucWait, 0x0F);
    }
}

TEST_F(AiContextTest, ReturnEndsTheProcedureForThisFrame) {
    AiNodeWriter w;
    w.Int(1);
    w.Node(0, 25);
    w.Int(2);
    const std::vector<AI_Word> out = Run(w);
    EXPECT_FALSE(stoppedOnFault);
    // A return uses the same stop mark as a fault, but without the fault; the constant 2 after it
    // is not evaluated.
    EXPECT_EQ(e->m_ucStop, 1);
    ASSERT_EQ(out.size(), 1u);
}

// The wait's argument arrives in word 0 of its cell; true lets the run go on, false suspends the
// track.
bool WaitUntilOne(uint8_t, AI_st_WaitCell* cell) { return cell->m_aulWords[0] == 1; }

TEST_F(AiContextTest, WaitContinuesWhenSatisfiedAndSuspendsOtherwise) {
    // Index 3 is the number the wait node below carries.
    e->m_apfnWaits[3] = WaitUntilOne;
    m_stTrack.m_ucWait = 0x0F;
    m_stTrack.m_wPendingWait = -1;
    // The satisfied wait goes first because it leaves the track as it was; the suspended one
    // leaves a wait pending.
    for (int32_t argument : {1, 0}) {
        AiNodeWriter w;
        w.Word(0);   // procedure header: frame size 0, no leave section
        w.Word(0);
        const size_t wait = w.Node(1, 20, 3);
        w.Int(argument);
        const size_t after = w.Here();
        w.Int(9);
        // The procedure points into the writer's words, so nothing may be added to w from here on.
        AI_st_Procedure procedure{uint32_t(w.Words().size()), 0, nullptr, w.Words().data(), 0};
        // The resume offset counts words from the start of this procedure's image, header
        // included, which is why it can be compared with w.Here().
        e->m_pstProcedure = &procedure;
        // Run the procedure's nodes in place.
        e->m_pulFrameBase = e->m_pulStackTop = e->m_pulStackBase;
        e->m_ucStop = 0;
        AI_fn_vBeginRun(e, w.Words().data(), w.Words().data() + w.Words().size());
        // Starts past the two header words, which are not nodes.
        const uint32_t* node = w.Words().data() + wait;
        while (!e->m_ucStop && node != w.Words().data() + w.Words().size()) node = AI_fn_pEvaluateStatement(e, node);
        ASSERT_FALSE(e->m_ucFault);
        // The run went on to the constant 9, the one value on the stack.
        if (argument == 1) {
            EXPECT_EQ(e->m_pulStackTop - e->m_pulStackBase, 1);
            EXPECT_EQ(m_stTrack.m_wPendingWait, -1);
            EXPECT_EQ(m_stTrack.m_ucWait & 0x0F, 0x0F);
        } else {
            EXPECT_EQ(e->m_ucStop, 1);
            EXPECT_EQ(m_stTrack.m_wPendingWait, 3);
            // The track resumes at the node after the wait, so the wait's argument is not
            // evaluated again.
            EXPECT_EQ(m_stTrack.m_uwResumeOffset, after);
        }
    }
}

TEST_F(AiContextTest, ChangeOfProcedureNowOrNextFrame) {
    AiNodeWriter target;
    target.Word(2);   // frame of two words
    target.Word(0);
    target.Int(5);
    target.Node(0, 25);
    AI_st_Procedure procedures[2] = {{0, 0, nullptr, nullptr, 0},
                                     {uint32_t(target.Words().size()), 0, nullptr, target.Words().data(), 0}};
    // Index 1 is the target; index 0 has no image and stands for the procedure being left.
    AI_st_Procedure* table[2] = {&procedures[0], &procedures[1]};
    m_stDerived.m_ppstProcedures = table;
    m_stDerived.m_ucProcedureCount = 2;
    for (bool nextFrame : {false, true}) {
        e->m_pstProcedure = nullptr;
        // The pass before left the track on procedure 1, which would hide a change that did not
        // happen.
        m_stTrack.m_ucProcedure = 0;
        m_stTrack.m_ucWait = 0x0F;
        AiNodeWriter w;
        w.Int(77);
        // The third argument is the procedure's index, the last one tells whether to wait for the
        // next frame.
        w.Node2(0, 17, 1, nextFrame ? 1 : 0);
        Run(w);
        EXPECT_FALSE(stoppedOnFault);
        EXPECT_EQ(e->m_ucStop, 1);
        EXPECT_EQ(m_stTrack.m_ucProcedure, 1);
        // The change sets the entry mark that a first-call block looks for.
        EXPECT_EQ(m_stTrack.m_ucWait & 0x80, 0x80);
        EXPECT_EQ(e->m_pstProcedure, &procedures[1]);
        if (!nextFrame) {
            // Ran at once on an emptied stack: its constant sits above its frame.
            EXPECT_EQ(int32_t(e->m_pulStackBase[2]), 5);
            EXPECT_EQ(e->m_pulStackTop - e->m_pulStackBase, 1);
        }
    }
    // A procedure the model does not have stops the run.
    AiNodeWriter bad;
    // Index 9 lies beyond the count of 2.
    bad.Node2(0, 17, 9, 0);
    Run(bad);
    EXPECT_TRUE(stoppedOnFault);
}

TEST_F(AiContextTest, FunctionCallPassesArgumentsAndKeepsItsResult) {
    // Function 0: frame of one word; returns the square of its argument,
    // which lies below the three words of the return frame.
    AiNodeWriter square;
    square.Word(1);
    // Returns with a value: the product of the two locals that follow.
    square.Node2(0, 25, 1, 1);
    square.Binary(3, AI_k_TypeS32, AI_k_TypeS32);
    // The argument is pushed before the call and three return words follow it, so seen from the
    // frame base it lies four words down.
    square.Local(AI_k_TypeS32, -4 * int32_t(sizeof(AI_Word)));
    square.Local(AI_k_TypeS32, -4 * int32_t(sizeof(AI_Word)));
    // Function 1 calls itself without end.
    AiNodeWriter endless;
    endless.Word(0);
    endless.Node(0, 16, 1);
    AI_st_Function functions[2] = {};
    functions[0].m_ulWordCount = uint32_t(square.Words().size());
    functions[0].m_pulImage = square.Words().data();
    functions[1].m_ulWordCount = uint32_t(endless.Words().size());
    functions[1].m_pulImage = endless.Words().data();
    AI_st_Function* table[2] = {&functions[0], &functions[1]};
    m_stDerived.m_ppstFunctions = table;
    m_stDerived.m_uwFunctionCount = 2;
    m_stDerived.m_pstBase = nullptr;
    // The fixture leaves the instance's model slots null, and the call needs the model in the
    // track's slot 2.
    m_stInstance.m_apstModels[2] = &m_stDerived;
    AI_st_Procedure procedure{};
    e->m_pstProcedure = &procedure;
    // An arbitrary index, so that the check after the calls shows it was put back.
    e->m_ucProcedureIndex = 4;

    AiNodeWriter w;
    // The low bits give one argument and 0x80 keeps the result: 7 gives 49. The second call has no
    // 0x80, so its 9 is dropped and 100 follows 49 directly.
    w.Node(0x80 | 1, 16, 0);
    w.Int(7);
    w.Node(1, 16, 0);   // result dropped
    w.Int(3);
    w.Int(100);
    const std::vector<AI_Word> out = Run(w);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(int32_t(out[0]), 49);
    EXPECT_EQ(int32_t(out[1]), 100);
    // After the calls the engine record must name the procedure again and no function, with the
    // frame back at the stack's base.
    EXPECT_EQ(e->m_pstFunction, nullptr);
    EXPECT_EQ(e->m_wFunctionIndex, -1);
    EXPECT_EQ(e->m_ucProcedureIndex, 4);
    EXPECT_EQ(e->m_pulFrameBase, e->m_pulStackBase);

    kit::DbgCapture capture;
    AiNodeWriter recursive;
    // The depth of calls is limited: a function that calls itself without end stops with a fault.
    recursive.Node(0, 16, 1);
    Run(recursive);
    EXPECT_TRUE(stoppedOnFault);
    AiNodeWriter again;
    again.Node(0x80 | 1, 16, 0);
    again.Int(5);
    // The fault cut the calls off before they could return, so the function and the models are set
    // back by hand before the next run.
    e->m_pstFunction = nullptr;
    e->m_pstOwnerModel = e->m_pstCurrentModel = &m_stDerived;
    const std::vector<AI_Word> after = Run(again);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(int32_t(after[0]), 25);
}

TEST_F(AiContextTest, PeriodicBlockRunsInTheFrameWhereThePhaseWraps) {
    TIM_st_Timer timer{};
    TIM_st_Timer* saved = TIM_g_pstTimer;
    // The global points at a local timer, so it has to be put back before the test ends.
    TIM_g_pstTimer = &timer;
    m_stInstance.m_ucPhase = 0;
    // Must equal the step of the game time below, since the wrap is judged over one frame.
    timer.m_fFrameDelta = 0.1f;
    int runs = 0;
    for (int frame = 1; frame <= 20; ++frame) {
        timer.m_dGameTime = frame * 0.1 + 0.03;   // away from the exact wrap
        AiNodeWriter w;
        const size_t block = w.Node(0, 32);
        w.Float(0.5f);   // every half second
        w.Int(1);
        w.PatchJump(block, w.Here());
        // The body leaves one constant when it runs, so the number of values left counts the runs.
        runs += int(Run(w).size());
        ASSERT_FALSE(stoppedOnFault);
    }
    // Time goes from 0.13 to 2.03 and passes 0.5, 1.0, 1.5 and 2.0 once each; the first run is in
    // frame 5, between 0.43 and 0.53.
    EXPECT_EQ(runs, 4);
    TIM_g_pstTimer = saved;
}

}  // namespace
