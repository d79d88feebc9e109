// The particle batch draws: the depth-sorted table of the drawn systems (its
// limit, its order and when it is rebuilt), the gathering of sprite records
// into a dust buffer (full buffer, post-chain systems, view masks, mesh
// systems) and the mesh pass's walk over the particles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/renderer/detail/GDRV_ParticleBatches.h"
#include "engine/foundation/math/MATH.h"
#include "tests/kit/ParticleKit.h"

namespace {

// A bare context holding a drawn list of components, the sorted table and a view.
struct Batches : ::testing::Test {
    // The previous renderer pointer is kept here and put back by TearDown, so that other tests see
    // it unchanged.
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_st_RendererContext* context = nullptr;
    // Two views, because the table remembers which view it was sorted for and the tests need
    // another address to switch to.
    GFX_st_View views[2] = {};
    // The drawn list holds pointers into these vectors, so they must not be resized while the list
    // is in use.
    std::vector<PAR_st_ParticleComponent> components;
    std::vector<PAR_cl_ParticleSystemInstance> instances;

    void SetUp() override {
        // The context is raw zeroed memory and no constructor runs, so the arrays are initialised
        // by hand and the block is released with free.
        context = static_cast<GDRV_st_RendererContext*>(std::calloc(1, sizeof(GDRV_st_RendererContext)));
        BAS_fn_vInitArray(&context->m_stDustGathered);
        BAS_fn_vInitArray(&context->m_stDustDrawn);
        // With the identity view, a system's depth is simply its world height, apart from the draw
        // order's share.
        context->m_stViewMatrix = MATH_g_stIdentityMatrix;
        context->m_pstCurrentView = &views[0];
        GDRV_g_pstRenderer = context;
        GDRV_fn_vAllocSortedSystems();
    }
    void TearDown() override {
        GDRV_fn_vFreeSortedSystems();
        // The arrays have storage of their own, which must go before the context that holds them.
        BAS_fn_vFreeArray(&context->m_stDustGathered);
        BAS_fn_vFreeArray(&context->m_stDustDrawn);
        std::free(context);
        GDRV_g_pstRenderer = saved;
    }
    // n drawn systems; system i stands at height heights(i) with draw order 0.
    void push(PAR_st_ParticleComponent* c) {
        void* entry = c;
        BAS_fn_ulPushValue(&context->m_stDustDrawn, &entry);
    }
    template <class Height>
    void drawn(uint32_t n, Height height) {
        // Both vectors get their full size before any address is taken. A second call in the same
        // test would leave the entries already pushed pointing at replaced elements.
        components.assign(n, PAR_st_ParticleComponent{});
        instances.assign(n, PAR_cl_ParticleSystemInstance{});
        for (uint32_t i = 0; i < n; ++i) {
            instances[i].m_stWorldPos[1] = height(i);
            components[i].m_pstInstance = &instances[i];
            push(&components[i]);
        }
    }
    const GDRV_st_SortedSystem* table() const {
        return static_cast<const GDRV_st_SortedSystem*>(GDRV_g_pvRendererScratchB);
    }
    // Turns each sorted entry back into its system's number by pointer subtraction. This holds
    // only while each entry has an instance from this vector, so a table with a null instance must
    // be checked directly.
    std::vector<int> order() const {
        std::vector<int> v;
        for (int32_t i = 0; i < GDRV_g_lSortedSystemCount; ++i) v.push_back(int(table()[i].m_pstInstance - instances.data()));
        return v;
    }
};

TEST(SortedSystemTable, ComparisonSortsByDescendingKey) {
    struct Case {
        float a, b;
        // A positive result puts a behind b: for keys 1 and 2 the result is 1, so the larger key,
        // the farther system, comes first.
        int expected;
    } cases[] = {{1.0f, 2.0f, 1}, {2.0f, 1.0f, -1}, {3.0f, 3.0f, 0}, {-1.0f, 0.0f, 1}};
    for (const Case& c : cases) {
        const GDRV_st_SortedSystem a = {nullptr, c.a}, b = {nullptr, c.b};
        EXPECT_EQ(GDRV_fn_lCompareSystemDepth(&a, &b), c.expected) << c.a << " " << c.b;
    }
}

TEST_F(Batches, OnlyTheFirst2047DrawnSystemsAreSortedFarthestFirst) {
    // Heights rise along the list, so the last of the first 2047 is the farthest.
    drawn(3000, [](uint32_t i) { return float(i); });
    GDRV_fn_vSortParticleSystems(context);
    ASSERT_EQ(GDRV_g_lSortedSystemCount, 2047);
    std::vector<int> got = order();
    // System 2046 leads although systems 2047 to 2999 are farther away, so the cut is made by list
    // position before the sort and not by depth.
    EXPECT_EQ(got.front(), 2046);
    EXPECT_EQ(got.back(), 0);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(table()[i - 1].m_fKey, table()[i].m_fKey);
    for (int index : got) EXPECT_LT(index, 2047);
}

TEST_F(Batches, DepthKeyUsesTheViewsSecondAxisAndTheDrawOrder) {
    drawn(3, [](uint32_t) { return 0.0f; });
    // The view's second axis is the world's x here: only x decides the depth.
    context->m_stViewMatrix.X = {0.0f, 1.0f, 0.0f};
    // With row vectors the view's second coordinate becomes x + 5: each unit of world x adds 1
    // through X.y, world y adds nothing, and the translation adds 5.
    context->m_stViewMatrix.Y = {-1.0f, 0.0f, 0.0f};
    context->m_stViewMatrix.T = {0.0f, 5.0f, 0.0f};
    instances[0].m_stWorldPos[0] = 2.0f;
    instances[1].m_stWorldPos[0] = 2.0f;
    instances[1].m_ulDrawSequence = 10;   // same place, later in the draw order: nearer
    instances[2].m_stWorldPos[0] = 3.0f;
    // At x = 3 this system would have had key 8 and come first; without an instance it falls to
    // the end.
    components[2].m_pstInstance = nullptr;   // without instance: key 0
    GDRV_fn_vSortParticleSystems(context);
    ASSERT_EQ(GDRV_g_lSortedSystemCount, 3);
    EXPECT_FLOAT_EQ(table()[0].m_fKey, 7.0f);
    // Both systems stand at x = 2 and so start from 2 + 5 = 7. The draw sequence of 10 takes 0.001
    // off, enough to order systems at the same place.
    EXPECT_FLOAT_EQ(table()[1].m_fKey, 7.0f - 0.001f);
    EXPECT_EQ(table()[2].m_pstInstance, nullptr);
    EXPECT_EQ(table()[2].m_fKey, 0.0f);
}

TEST_F(Batches, TableIsRebuiltOnlyWhenTheCountOrTheViewChanges) {
    drawn(3, [](uint32_t i) { return float(i); });
    GDRV_fn_vSortParticleSystems(context);
    EXPECT_EQ(order(), (std::vector<int>{2, 1, 0}));
    // Systems that move keep their places while count and view stay.
    instances[0].m_stWorldPos[1] = 10.0f;
    GDRV_fn_vSortParticleSystems(context);
    // System 0 at height 10 is now the farthest, yet it stays last because neither the count nor
    // the view has changed.
    EXPECT_EQ(order(), (std::vector<int>{2, 1, 0}));
    // Another view sorts again.
    context->m_pstCurrentView = &views[1];
    GDRV_fn_vSortParticleSystems(context);
    // The new sort sees the heights 10, 1 and 2 for systems 0, 1 and 2, which gives 0, 2, 1.
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(GDRV_g_pstSortedView, &views[1]);
    // So does another count.
    instances[1].m_stWorldPos[1] = 20.0f;
    // Pushing a component that is already listed is enough, as only the count has to differ. The
    // new sort then also picks up system 1 at height 20.
    push(&components[2]);
    GDRV_fn_vSortParticleSystems(context);
    EXPECT_EQ(GDRV_g_lSortedSystemCount, 4);
    EXPECT_EQ(order().front(), 1);
    // An empty list keeps only the count.
    BAS_fn_vClearArray(&context->m_stDustDrawn);
    GDRV_fn_vSortParticleSystems(context);
    EXPECT_EQ(GDRV_g_lSortedSystemCount, 0);
}

TEST_F(Batches, HandingOverANewDrawnListForcesANewSort) {
    drawn(2, [](uint32_t i) { return float(i); });
    GDRV_fn_vSortParticleSystems(context);
    ASSERT_EQ(order(), (std::vector<int>{1, 0}));
    // The same count of other systems: without the hand-over's reset the table
    // would still name the old ones.
    instances[0].m_stWorldPos[1] = 5.0f;
    DFX_fn_vCopyDustFX();   // the gathered list is empty: the drawn list empties
    EXPECT_EQ(GDRV_g_lSortedSystemCount, 0);
    EXPECT_EQ(GDRV_g_pstSortedView, nullptr);
    // Count and view are again those of the first sort, so only the reset can cause a new one. The
    // heights 5 and 1 now put system 0 first, where a kept table would still say 1, 0.
    push(&components[0]);
    push(&components[1]);
    GDRV_fn_vSortParticleSystems(context);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
}

TEST_F(Batches, FreeingTheTableClearsItAndSortingWithoutOneIsHarmless) {
    GDRV_fn_vFreeSortedSystems();
    EXPECT_EQ(GDRV_g_pvRendererScratchB, nullptr);
    drawn(2, [](uint32_t i) { return float(i); });
    GDRV_fn_vSortParticleSystems(context);
    // Two systems are drawn, but without a table to write to the count stays at zero.
    EXPECT_EQ(GDRV_g_lSortedSystemCount, 0);
    // Allocating again checks that the table can come back after being freed, and leaves one for
    // TearDown to free.
    GDRV_fn_vAllocSortedSystems();
    EXPECT_NE(GDRV_g_pvRendererScratchB, nullptr);
}

// Real systems with live particles: the gathering into a 200-record buffer.
struct Gather : ::testing::Test {
    // The models borrow this material. TearDown takes the pointer out of each model before
    // releasing it, so the release never sees a member of the fixture as its own material.
    MAT_st_Material material = {};
    GFX_st_View view = {};
    std::vector<PAR_st_SystemModel*> models;
    std::vector<PAR_st_ParticleComponent*> components;
    PAR_st_DrawRecord buffer[200];

    void SetUp() override {
        PAR_fn_vInstallQuadBuilders();
        // This bit matches the default view mask of system(), so systems are gathered for this
        // view unless a test passes another mask.
        view.m_uwEffectMask = 0x1;
    }
    void TearDown() override {
        // Components go before the models they were created from.
        for (PAR_st_ParticleComponent* c : components) PAR_fn_vDeleteParticleComponent(c);
        for (PAR_st_SystemModel* m : models) {
            m->m_pstMaterial = nullptr;
            PAR_fn_vReleaseSystemModel(m);
        }
    }
    // A system with live particles drawn as sprites.
    PAR_cl_ParticleSystemInstance* system(int particles, uint32_t extra = 0, uint32_t viewMask = 1) {
        PAR_st_SystemModel* m = particlekit::newModel(64);
        m->m_pstMaterial = &material;
        // The flag is added to those the kit's model already has, rather than replacing them.
        m->m_ulExtraFlags |= extra;
        m->m_ulViewMask = viewMask;
        models.push_back(m);
        PAR_st_ParticleComponent* c = particlekit::newComponent(m);
        components.push_back(c);
        PAR_cl_ParticleSystemInstance* in = c->m_pstInstance;
        for (int i = 0; i < particles; ++i)
            PAR_fn_vEmitParticle(in, nullptr, &MATH_g_stIdentityMatrix, 1.0f, nullptr, 1, 1, 1);
        PAR_fn_vUpdateSystem(in, 0, &MATH_g_stIdentityMatrix, 1.05f, 0.05f, true, nullptr, nullptr);
        // The instance belongs to its component, which TearDown deletes, so callers must not free
        // it.
        return in;
    }
};

TEST_F(Gather, ASystemThatWouldStartWithFourFreeRecordsEndsTheGathering) {
    std::vector<GDRV_st_SortedSystem> table = {{system(49), 0}, {system(1), 0}, {system(1), 0}};
    // Gathered directly, 49 particles give 196 records, four for each particle. The range numbers
    // in these tests follow from that.
    ASSERT_EQ(PAR_fn_lGatherDrawRecords(table[0].m_pstInstance, buffer, 200), 196);
    GDRV_st_ParticleRange ranges[3];
    uint32_t post = 0;
    // After 196 records four are free, just what the second system needs, yet the gathering stops.
    // It goes on only while more than four records are free.
    EXPECT_EQ(GDRV_fn_lGatherParticleRanges(table.data(), 3, &view, buffer, 200, false, ranges, &post), 196);
    EXPECT_EQ(ranges[0].m_lFirst, 0);
    EXPECT_EQ(ranges[0].m_lEnd, 196);
    // A first record of -1 marks a system the gathering never reached, unlike a skipped system,
    // which gets an empty range.
    EXPECT_EQ(ranges[1].m_lFirst, -1);
    EXPECT_EQ(ranges[2].m_lFirst, -1);

    // With five free records the next system still gets its four.
    table[0].m_pstInstance = system(48);
    // 48 particles fill 192 records, and a limit of 197 leaves five. The second system takes 192
    // to 196, and the one record left ends the gathering before the third.
    EXPECT_EQ(GDRV_fn_lGatherParticleRanges(table.data(), 3, &view, buffer, 197, false, ranges, &post), 196);
    EXPECT_EQ(ranges[1].m_lFirst, 192);
    EXPECT_EQ(ranges[1].m_lEnd, 196);
    EXPECT_EQ(ranges[2].m_lFirst, -1);
}

TEST_F(Gather, PostChainSystemsAreCountedBySpritePassAndDrawnOnlyByThePostPass) {
    const GDRV_st_SortedSystem table[] = {
        {system(2, PAR_k_ExtraPostPass), 0},   // the post chain's
        {system(3), 0},                        // plain sprites
        {system(5, 0, 0x2), 0},                // another view's
        {nullptr, 0},                          // no instance
        {system(1, PAR_k_ExtraPostPass), 0},
    };
    GDRV_st_ParticleRange ranges[5];
    uint32_t post = 0;
    // Only the plain system adds records here: 3 particles * 4 = 12. The two post-chain systems
    // are merely counted.
    EXPECT_EQ(GDRV_fn_lGatherParticleRanges(table, 5, &view, buffer, 200, false, ranges, &post), 12);
    EXPECT_EQ(post, 2u);
    struct Expected {
        int32_t first, end;
    } sprite[] = {{0, 0}, {0, 12}, {12, 12}, {12, 12}, {12, 12}};
    // A skipped system gets an empty range at the current fill position: 0 before the plain system
    // and 12 after it. First and end are therefore equal, and a draw over the range covers
    // nothing.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ranges[i].m_lFirst, sprite[i].first) << i;
        EXPECT_EQ(ranges[i].m_lEnd, sprite[i].end) << i;
    }
    // The counter is cleared so that the zero below shows the post pass does not count these
    // systems itself.
    post = 0;
    EXPECT_EQ(GDRV_fn_lGatherParticleRanges(table, 5, &view, buffer, 200, true, ranges, &post), 12);
    EXPECT_EQ(post, 0u);
    // Now the two post-chain systems supply the records: 2 particles fill 0 to 8 and 1 particle
    // fills 8 to 12. The plain system between them gets an empty range.
    const Expected postPass[] = {{0, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 12}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ranges[i].m_lFirst, postPass[i].first) << i;
        EXPECT_EQ(ranges[i].m_lEnd, postPass[i].end) << i;
    }
}

TEST_F(Gather, MeshSystemsAreLeftToTheMeshPass) {
    PAR_cl_ParticleSystemInstance* in = system(2);
    in->m_pstModel->m_pstMesh = reinterpret_cast<GRO_cl_Mesh*>(&material);   // only its presence is read
    const GDRV_st_SortedSystem table[] = {{in, 0}};
    GDRV_st_ParticleRange ranges[1];
    // The post counter is optional: a null pointer is accepted when the caller does not want the
    // number.
    EXPECT_EQ(GDRV_fn_lGatherParticleRanges(table, 1, &view, buffer, 200, false, ranges, nullptr), 0);
    EXPECT_EQ(ranges[0].m_lEnd, ranges[0].m_lFirst);
    // The borrowed address is removed before TearDown, so that releasing the model does not treat
    // the material as a mesh.
    in->m_pstModel->m_pstMesh = nullptr;
}

TEST_F(Gather, MeshParticlesOfSizeZeroAreNotDrawn) {
    PAR_cl_ParticleSystemInstance* in = system(3);
    // The live slots are looked up by their flag, so the test does not depend on which slots the
    // particles were given.
    std::vector<int32_t> live;
    for (int32_t s = 0; s < in->m_lSlotCount; ++s)
        if (in->m_pstSlots[s].m_ucFlags & PAR_k_SlotLive) live.push_back(s);
    ASSERT_EQ(live.size(), 3u);
    for (int32_t s : live) in->m_pstSlots[s].m_afSize[0] = 2.0f;
    // The middle particle differs from its neighbours in size alone, so its absence from the walk
    // can only come from the zero.
    in->m_pstSlots[live[1]].m_afSize[0] = 0.0f;
    in->m_pstSlots[live[0]].m_stPosition[0] = 7.0f;
    in->m_pstSlots[live[0]].m_fSpin = 0.0f;
    in->m_pstSlots[live[0]].m_fAngle = 0.0f;
    in->m_pstSlots[live[0]].m_fAngleOffset = 0.0f;
    std::vector<int32_t> walked;
    MATH_st_Matrix world;
    // The walk returns the slot of the next particle to draw and fills in its world matrix, or
    // returns a negative number at the end. Resuming at k + 1 is what moves it on; passing k again
    // would find the same particle.
    for (int32_t k = GDRV_fn_lNextMeshParticle(in, 0, 0.0f, &world); k >= 0;
         k = GDRV_fn_lNextMeshParticle(in, k + 1, 0.0f, &world)) {
        walked.push_back(k);
        if (k == live[0]) {
            // No spin: the size scales the identity, the particle's position places it.
            EXPECT_FLOAT_EQ(world.X.x, 2.0f);
            EXPECT_FLOAT_EQ(world.Y.y, 2.0f);
            EXPECT_FLOAT_EQ(world.T.x, 7.0f);
        }
    }
    // The first and third particles are visited and the second is missing, so a zero size skips a
    // particle without ending the walk.
    EXPECT_EQ(walked, (std::vector<int32_t>{live[0], live[2]}));
}

TEST_F(Gather, MeshParticleSpinAdvancesWithTheStepAndStopsWhenStuck) {
    PAR_cl_ParticleSystemInstance* in = system(1);
    PAR_st_ParticleSlot* slot = nullptr;
    for (int32_t s = 0; s < in->m_lSlotCount; ++s)
        if (in->m_pstSlots[s].m_ucFlags & PAR_k_SlotLive) slot = &in->m_pstSlots[s];
    ASSERT_NE(slot, nullptr);
    // The size must not be zero, or the walk would pass over the particle and leave its angle
    // alone.
    slot->m_afSize[0] = 1.0f;
    slot->m_fSpin = 0.5f;
    slot->m_fAngle = 0.0f;
    MATH_st_Matrix world;
    GDRV_fn_lNextMeshParticle(in, 0, 0.0f, &world);   // paused: no step
    EXPECT_FLOAT_EQ(slot->m_fAngle, 0.0f);
    GDRV_fn_lNextMeshParticle(in, 0, 0.1f, &world);
    // The angle grows by spin * step * 6.283, here 0.5 * 0.1 * 6.283 = 0.31415.
    EXPECT_NEAR(slot->m_fAngle, 0.5f * 0.1f * 6.283f, 1e-5f);
    slot->m_ucFlags |= PAR_k_SlotStuck;
    in->m_pstModel->m_ulExtraFlags |= PAR_k_ExtraStuckStopsSpin;
    GDRV_fn_lNextMeshParticle(in, 0, 0.1f, &world);
    // Once stuck, the particle's angle goes back to 0 instead of staying at 0.31415, and the
    // matrix below is unrotated again.
    EXPECT_EQ(slot->m_fAngle, 0.0f);
    EXPECT_FLOAT_EQ(world.X.x, 1.0f);
}

}  // namespace
