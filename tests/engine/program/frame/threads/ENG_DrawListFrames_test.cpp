// Frames on real worker threads in which the AI task empties the world's
// live draw list and appends to it every frame, as the draw natives do,
// while "Draw" runs the copy of the list that the store took before the AI:
// what the AI appends in frame n is drawn in frame n + 1, each screen quad
// from a block of the copy's own (the live one is freed by the next frame's
// AI), and the copies give their material references back. Under
// ThreadSanitizer a list read while the AI writes it shows up as a race.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/frame/detail/THR_Scheduler.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/engine/program/frame/SchedulerKit.h"

namespace {

constexpr uint32_t kDlfFrames = 120;
constexpr uintptr_t kDlfNone = ~uintptr_t(0);

struct DlfState {
    WOR_cl_World* world = nullptr;
    MAT_st_Material* material = nullptr;
    uint32_t frame = 0;
    // Draw's: for each frame the stamp of the marker command it ran (kDlfNone
    // without one), and the quads whose block did not carry that stamp.
    std::vector<uintptr_t> drawn;
    uint32_t wrongQuads = 0;
};
DlfState g_dlf;

// The marker command: its third argument is the frame that appended it.
uint8_t DlfMarker(WOR_cl_World*, GFX_st_DrawCommand* command, uint8_t input) {
    g_dlf.drawn[g_dlf.frame] = command->aulArguments[2];
    return input;
}
// Checks the quad of the object-call command that follows the marker.
uint8_t DlfQuadCheck(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t input) {
    const GFX_st_DrawCommand* quadCommand = command + 1;
    const auto* quad = static_cast<const GFX_st_DrawQuadRecord*>(GFX_fn_pGetDrawCommandObject(quadCommand));
    if (!quad || quad->m_pstMaterial != g_dlf.material || quad->m_afColour[0] != float(command->aulArguments[2]))
        ++g_dlf.wrongQuads;
    return input;
}

int32_t DlfReset(int32_t) {
    SAF_fn_vResetBuffer();
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}
int32_t DlfStore(int32_t) {
    SAF_g_lThreadReadsSafeData = -1;
    SAF_fn_vStoreSafeData(g_dlf.world);
    GFX_fn_vTakeDrawListCopy(SAF_fn_poGetWorldCopy());
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}
// What a frame of draw natives does: the list emptied (its quads released),
// then a marker, a check and a quad of this frame.
int32_t DlfAI(int32_t) {
    WOR_cl_World* w = g_dlf.world;
    GFX_fn_vFreeStaleDrawRecords(w);
    for (GFX_tdpfn_DrawCommand callback : {DlfMarker, DlfQuadCheck}) {
        GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
        c->pfnCallback = callback;
        c->aulArguments[2] = g_dlf.frame;
    }
    auto* quad = static_cast<GFX_st_DrawQuadRecord*>(MEM_fn_pvAlloc(sizeof(GFX_st_DrawQuadRecord)));
    *quad = GFX_st_DrawQuadRecord{};
    quad->m_pstMaterial = g_dlf.material;
    ++g_dlf.material->m_uwRefCount;
    quad->m_afColour[0] = float(g_dlf.frame);
    GFX_fn_pstPushObjectCallCommand(w, nullptr, reinterpret_cast<MAT_st_Material**>(quad));
    return 0;
}
int32_t DlfDraw(int32_t) {
    SAF_g_lThreadReadsSafeData = -1;
    if (WOR_cl_World* copy = SAF_fn_poGetWorldCopy()) GFX_fn_vRunWorldDrawLists(copy);
    GFX_fn_vReleaseDrawListCopy();
    SAF_fn_vEndDraw();
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}

class DrawListFrames : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DrawListFrames, WhatTheAIAppendsIsDrawnFromTheNextFrameOnTheCopy) {
    SAF_fn_vCreateBuffer();
    g_dlf = DlfState{};
    g_dlf.world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    g_dlf.material = MAT_fn_pCreateMaterial(0);
    g_dlf.material->m_uwRefCount = 1;
    g_dlf.drawn.assign(kDlfFrames, kDlfNone);

    // As in the engine's graph: the store before the AI, Draw after it, on
    // other threads.
    ENG_st_Task table[5] = {};
    schedulerkit::SetTask(&table[0], "Reset", DlfReset, 0, {});
    schedulerkit::SetTask(&table[1], "Store", DlfStore, 1, {DlfReset});
    schedulerkit::SetTask(&table[2], "AI", DlfAI, 2, {DlfStore});
    schedulerkit::SetTask(&table[3], "Draw", DlfDraw, 3, {DlfAI, DlfStore});
    {
        schedulerkit::SchedulerScope scheduler(GetParam(), true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        for (uint32_t frame = 0; frame < kDlfFrames; ++frame) {
            g_dlf.frame = frame;
            THR_fn_vDispatchFrameJobs();
        }
    }
    EXPECT_EQ(g_dlf.drawn[0], kDlfNone) << "the first frame's copy was taken before anything was appended";
    for (uint32_t frame = 1; frame < kDlfFrames; ++frame)
        EXPECT_EQ(g_dlf.drawn[frame], frame - 1) << "frame " << frame;
    EXPECT_EQ(g_dlf.wrongQuads, 0u);
    // The live list holds the last frame's quad; the copies gave theirs back.
    EXPECT_EQ(g_dlf.material->m_uwRefCount, 2);
    GFX_fn_vFreeStaleDrawRecords(g_dlf.world);
    EXPECT_EQ(g_dlf.material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(g_dlf.material);
    BAS_fn_vFreeArray(&g_dlf.world->m_stDrawCommands);
    SAF_fn_vDestroyBuffer();
    std::free(g_dlf.world);
    g_dlf = DlfState{};
}

INSTANTIATE_TEST_SUITE_P(Threads, DrawListFrames, ::testing::Values(2u, 4u, 8u));

}  // namespace
