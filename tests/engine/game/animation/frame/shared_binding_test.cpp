// Two players on two threads starting the same shared animation on objects of
// one model: the morph channels' targets the binding writes into the
// animation are the same for both, written and read without a data race
// (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

// Builds a one-element model and an animation with two morph channels, then lets two threads
// start, reset and evaluate that animation for 200 rounds. The threads share the model and the
// animation, while each has its own player workspace and play state. Each round checks the morph
// list in the thread's own layer, and the main thread reads the mismatch counts after both joins.
TEST(SharedBinding, PlayersOnTwoThreadsBindOneAnimation) {
    // One element whose mesh has morph targets with parameter ids 0x51, 0x52.
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    model->pstElements()[0].m_ulElementId = 0x500;
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(0);
    mesh->m_pstMorphTargets = GRO_fn_pstCreateMorphTargetSet(2, 0);
    mesh->m_pstMorphTargets->m_astTargets[0].m_ulKey = 0x51;
    mesh->m_pstMorphTargets->m_astTargets[1].m_ulKey = 0x52;
    GRO_fn_vAddMeshRef(mesh);
    model->pstElements()[0].m_pstMesh = mesh;
    GRO_fn_vAddModelRef(model);

    w::Animation a;
    a.length = 2;
    // The channels name the mesh's targets in reverse, so a list in plain target order would fail
    // the check. Channel 0 asks for 0x52, which is target 1, and channel 1 asks for 0x51, which is
    // target 0, hence the expected {1, 0}.
    a.tracks.push_back({0x500, ACT_k_TrackMorph,
                        {{0x52, w::curve(ACT_k_CurveConstantFloat, w::floats({0.5f}))},
                         {0x51, w::curve(ACT_k_CurveConstantFloat, w::floats({0.25f}))}}});
    const w::Bytes body = w::animationBody(a);
    ACT_st_Animation* animation = ACT_fn_pReadAnimation(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_NE(animation, nullptr);

    constexpr int kRounds = 200;
    std::atomic<int> ready{0};
    // Each thread counts in its own element, so plain ints need no lock.
    std::vector<int> wrong(2, 0);
    auto player = [&](int index) {
        ACT_st_PlayerWorkspace* ws = ACT_fn_pNewPlayerWorkspace(nullptr);
        ws->m_stInputs.m_ucAnimated = 1;
        ws->m_stInputs.m_ucHasVisual = 1;
        ws->m_stInputs.m_ucElementCount = 1;
        ws->m_stInputs.m_pstModel = model;
        ACT_st_PlayState* state = nullptr;
        ready.fetch_add(1);
        // Spins until both threads have arrived, so that neither begins its rounds before the
        // other is ready and the first bindings can overlap.
        while (ready.load() < 2) {
        }
        for (int r = 0; r < kRounds; ++r) {
            ACT_fn_vStartLayer(animation, &state, &ws->m_stInputs, nullptr, false, false, nullptr);
            ACT_fn_vResetPose(&ws->m_stLayer);
            ACT_fn_vEvaluateAnimation(ws, &ws->m_stLayer, animation, state);
            const ACT_st_MorphList& list = ws->m_stLayer.m_astMorphs[0];
            if (list.m_ucCount != 2 || list.m_aucTarget[0] != 1 || list.m_aucTarget[1] != 0) ++wrong[index];
        }
        ACT_fn_vDeletePlayState(state);
        ACT_fn_vDeletePlayerWorkspace(ws);
    };
    std::thread first(player, 0), second(player, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);

    // Freed after both joins, when neither player can still be reading it.
    ACT_fn_vFreeAnimation(animation);
    GRO_fn_vReleaseModel(model);
}

}  // namespace
