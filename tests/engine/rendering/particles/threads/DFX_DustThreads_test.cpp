// "Dust FX" runs on one worker thread while other tasks (a script's burst,
// a loader making and freeing systems) spawn particles on theirs: both draw
// from the unit random table and move the particle memory counters, and
// neither may race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/detail/DFX_DustTask.h"
#include "engine/rendering/particles/detail/DFX_ForceFields.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/rendering/particles/detail/PAR_SystemInstance.h"
#include "engine/rendering/particles/detail/PAR_SystemModel.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/ParticleKit.h"

namespace {

WOR_cl_World* g_world;
TIM_st_Timer g_timer;

// The object layer's step, as the program's service runs it: the object's
// matrix, the game time, the frame step.
void StepSystem(OBJ_cl_GameObject* o) {
    PAR_fn_vUpdateSystem(o->m_pstExtended->pstParticles->m_pstInstance, 0, OBJ_fn_pstMatrix(o),
                         float(g_timer.m_dGameTime), g_timer.m_fRawFrameDelta, false, nullptr, nullptr);
}

TEST(DustThreads, DustFXRunsWhileAnotherThreadSpawnsAndMakesSystems) {
    // A world of one force field and two particle systems that react to it.
    PAR_st_SystemModel* model = particlekit::newModel(64, 200, 0.5f);
    model->m_ulFlags |= PAR_k_FlagDynamic;
    model->m_ulExtraFlags |= PAR_k_ExtraForceFields;
    struct Object {
        OBJ_cl_GameObject record{};
        OBJ_st_Extended extended{};
        MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    } objects[3];
    for (Object& o : objects) {
        o.record.m_pvTransform = &o.matrix;
        o.record.m_pstExtended = &o.extended;
    }
    objects[0].record.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_ViewComponent | OBJ_k_Id_Extended;
    objects[0].extended.pstView = GFX_fn_pstNewViewComponent();
    objects[0].extended.pstView->m_ucLoop = 1;
    objects[0].matrix.T = {3.0f, 0.0f, 0.0f};
    for (int i = 1; i < 3; ++i) {
        objects[i].record.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Particles;
        ++model->m_uwRefCount;
        objects[i].extended.pstParticles = particlekit::newComponent(model);
    }
    OBJ_cl_GameObject* block[3] = {&objects[0].record, &objects[1].record, &objects[2].record};
    auto* world = new WOR_cl_World{};
    world->m_stCategoryBuckets.ppoBlock = block;
    world->m_stCategoryBuckets.aulStart[WOR_k_CatViews] = 0;
    world->m_stCategoryBuckets.aulCount[WOR_k_CatViews] = 1;
    world->m_stCategoryBuckets.aulStart[WOR_k_CatParticles] = 1;
    world->m_stCategoryBuckets.aulCount[WOR_k_CatParticles] = 2;
    g_world = world;
    g_timer = {};
    g_timer.m_fRawFrameDelta = 0.02f;
    TIM_st_Timer* savedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &g_timer;
    PAR_g_stServices = PAR_k_stDefaultServices;
    PAR_g_stServices.m_pfnCurrentWorld = [] { return g_world; };
    PAR_g_stServices.m_pfnStepDustParticles = &StepSystem;
    DFX_g_stDustReport = {};

    const uint32_t spawnsBefore = PAR_g_ulSpawnCount.load();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> rounds{0};
    uint32_t otherSpawns = 0;
    std::thread other([&] {
        // Bursts into a system of its own, and systems made and freed.
        PAR_st_SystemModel* own = particlekit::newModel(32, 50, 0.2f);
        PAR_st_ParticleComponent* mine = particlekit::newComponent(own);
        float time = 0.0f;
        while (!done.load(std::memory_order_acquire)) {
            for (int i = 0; i < 8; ++i, ++otherSpawns)
                PAR_fn_vEmitParticle(mine->m_pstInstance, nullptr, &MATH_g_stIdentityMatrix, time, nullptr, 1, 1, 1);
            PAR_fn_vUpdateSystem(mine->m_pstInstance, 0, &MATH_g_stIdentityMatrix, time, 0.05f, false, nullptr,
                                 nullptr);
            PAR_st_ParticleComponent* passing = particlekit::newComponent(own);
            PAR_fn_vDeleteParticleComponent(passing);
            time += 0.05f;
            rounds.fetch_add(1, std::memory_order_release);
        }
        PAR_fn_vDeleteParticleComponent(mine);
        PAR_fn_vReleaseSystemModel(own);
    });
    // The frames start once the other thread runs, and go on (at least 300)
    // until it has done a few rounds beside them, however the threads are
    // scheduled.
    while (rounds.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    uint32_t frames = 0;
    for (; frames < 300 || rounds.load(std::memory_order_acquire) < 20; ++frames) {
        DFX_fn_vDustFXTask();
        g_timer.m_dGameTime += g_timer.m_fRawFrameDelta;
    }
    done.store(true, std::memory_order_release);
    other.join();

    EXPECT_EQ(DFX_g_stDustReport.m_ulSystemsUpdated, 2 * frames);
    EXPECT_EQ(DFX_g_stDustReport.m_ulMostFields, 1u);
    EXPECT_GT(DFX_g_stDustReport.m_ulMostLive, 0u);
    EXPECT_GT(otherSpawns, 0u);
    EXPECT_GT(PAR_g_ulSpawnCount.load() - spawnsBefore, DFX_g_stDustReport.m_ulMostLive);

    PAR_g_stServices = PAR_k_stDefaultServices;
    TIM_g_pstTimer = savedTimer;
    DFX_g_ulForceFieldCount = 0;
    g_world = nullptr;
    for (int i = 1; i < 3; ++i) {
        PAR_fn_vDeleteParticleComponent(objects[i].extended.pstParticles);
        PAR_fn_vReleaseSystemModel(model);
    }
    PAR_fn_vReleaseSystemModel(model);
    GFX_fn_vDeleteViewComponent(objects[0].extended.pstView);
    delete world;
}

}  // namespace
