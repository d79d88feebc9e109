// The root motion an animation node of the action graph plays: each frame
// the part of the walk between the node's last time and its new one is
// accumulated and reaches the component's velocity, across the loop too.
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/game/animation/detail/ACT_PoseOutput.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/game/animation/AnimModuleKit.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/PoseTestKit.h"
#include "tests/engine/game/animation/SetListKit.h"

namespace {

using namespace posekit;

class GraphRootMotionTest : public animkit::ModuleTest {
protected:
    void SetUp() override {
        animkit::OpenModule();
        // A 30-frame walk whose root moves one unit along x a frame, in a set
        // played at 30 frames a second whose successor (action 100) is itself.
        PkAnimPtr walk = animation(30, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, ramp(29, 0.0f, 29.0f)}}}});
        ASSERT_NE(walk, nullptr);
        walk->m_uwReferenceCount = 1;   // the set's
        auto* set = static_cast<ACT_st_AnimSet*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimSet) + sizeof(ACT_st_AnimSetEntry)));
        std::memset(static_cast<void*>(set), 0, sizeof(ACT_st_AnimSet) + sizeof(ACT_st_AnimSetEntry));
        set->m_uwReferenceCount = 1;   // the list's
        set->m_ucCount = 1;
        set->m_ucSetByte = 0;
        set->Entries()[0] = {1, 30, ACT_k_EndOfChain, 0, 0, walk.release()};
        ACT_fn_vComputeSetDuration(set);

        m_pstComponent = ACT_fn_pNewAnimComponent();
        m_pstComponent->m_pstList = setlistkit::NewList(100, 0, {set});
        m_stExtended.pstAnimation = m_pstComponent;
        m_stObject.m_ulIdentity = OBJ_k_Id_Animation | OBJ_k_Id_Extended;
        m_stObject.m_pstExtended = &m_stExtended;
        ACT_fn_vCollectAnimComponents(&m_stView, &m_stObject);
        m_pstWorkspace = ACT_fn_pNewPlayerWorkspace(nullptr);
        m_pstContext = ACT_fn_pNewEvalContext(m_pstWorkspace);
        ACT_fn_vPlayDefaultAction(m_pstComponent);
        ASSERT_NE(m_pstComponent->m_stBinding.m_ulGraph, 0xFFFFu);
    }
    void TearDown() override {
        ACT_fn_vClearSelection();
        ACT_fn_vDeleteAnimComponent(m_pstComponent);
        ACT_fn_vDeleteEvalContext(m_pstContext);
        ACT_fn_vDeletePlayerWorkspace(m_pstWorkspace);
        animkit::CloseModule();
    }
    // One animation step of the object, as the frame's per-object step runs it.
    void step(float dt) {
        m_pstComponent->m_uwStateFlags |= ACT_k_StateAnimated;
        ACT_fn_vBindWorkspaceContext(&m_stView, m_pstWorkspace);
        m_pstWorkspace->m_stInputs.m_fStepTime = dt;
        ACT_fn_vAnimateGraph(m_pstContext, &m_pstComponent->m_stBinding, dt);
        ACT_fn_vApplyPose(m_pstWorkspace);
        ACT_fn_vDetachEvalContext(m_pstContext);
    }

    ACT_st_AnimComponent* m_pstComponent = nullptr;
    OBJ_st_Extended m_stExtended{};
    OBJ_cl_GameObject m_stObject{};
    ACT_st_AnimView m_stView{};
    ACT_st_PlayerWorkspace* m_pstWorkspace = nullptr;
    ACT_st_EvalContext* m_pstContext = nullptr;
};

TEST_F(GraphRootMotionTest, EachStepPlaysItsPartOfTheWalk) {
    // 0.1 s is three frames, three units: 30 units a second. The ninth and
    // tenth steps cross the end of the walk and go on from its start.
    for (int frame = 1; frame <= 15; ++frame) {
        step(0.1f);
        const ACT_st_RootSlot& root = m_pstWorkspace->m_stOutput.m_stRoot;
        ASSERT_TRUE(root.m_ulFlags & ACT_k_RootTranslation) << frame;
        EXPECT_NEAR(root.m_stMotionTranslation.x, 3.0f, 1e-3f) << "step " << frame;
        EXPECT_NEAR(m_pstComponent->m_stLinearVelocity.x, 30.0f, 1e-2f) << "step " << frame;
        EXPECT_NEAR(m_pstComponent->m_stLinearVelocity.y, 0.0f, 1e-6f) << "step " << frame;
    }
}

TEST_F(GraphRootMotionTest, APausedStepMovesNothing) {
    step(0.1f);
    step(0.0f);
    EXPECT_NEAR(m_pstWorkspace->m_stOutput.m_stRoot.m_stMotionTranslation.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m_pstComponent->m_stLinearVelocity.x, 0.0f);
    EXPECT_NEAR(m_pstComponent->m_stRootTranslation.x, 3.0f, 1e-3f);
}

}  // namespace
