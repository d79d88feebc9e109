// A particle system follows a real heap compaction (in a child process: a
// compaction moves every block): the model with its compiled curves, key
// tables and child model, the component, the instance with its slots, and
// the child system whose particles name their parents. The system then runs
// on with the same particles.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/particles/detail/PAR_SystemModel.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/ParticleKit.h"

namespace {

// Global because the callback handed to the compaction takes only a number. ParRelocateAll updates
// it in place, and the checks afterwards start again from it.
PAR_st_ParticleComponent* g_pstComponent;

void ParRelocateAll(uint32_t) {
    // The pointer goes first: the component's own relocation then works on the block at its new
    // address, not the one it left.
    MEM_fn_vRelocate(g_pstComponent);
    PAR_fn_vRelocateParticleComponent(g_pstComponent);
}

bool ParCompactAndCheck() {
    // Taken before the models and the component are allocated, and handed to compactThroughHole
    // further down.
    void* hole = compactionkit::takeCompactionHole();
    PAR_st_SystemModel* model = particlekit::newModel(8, 100, 5.0f);
    PAR_st_SystemModel* child = particlekit::newModel(8, 0, 5.0f);
    PAR_fn_vSetChildModel(model, 3, child);
    // The child fires once at each parent particle's birth.
    model->m_astChildren[3].m_ulFlags = PAR_k_ChildAtThreshold;
    PAR_fn_vSetDefaultKeys(&model->m_astChildren[3].m_stRateA, 1.0f, 0, 0, 0);
    // Minimum and maximum are equal, so each particle moves along +z at 1 and the final test that
    // z grows does not depend on a random value.
    particlekit::setTable(model, PAR_k_TableVelocityMin, 0.0f, 0.0f, 1.0f);
    particlekit::setTable(model, PAR_k_TableVelocityMax, 0.0f, 0.0f, 1.0f);
    PAR_st_KeyTable& shared = model->m_astChildren[3].m_stRateB;
    // The entry's own array is freed before the pointer is replaced, or nothing would name it any
    // more. The count of 2 matches the two keys of the default table.
    PAR_fn_vFreeKeyTable(&shared);
    shared.m_pstKeys = PAR_k_DefaultKeyTable;   // shared, never moved
    shared.m_ucCount = 2;
    g_pstComponent = particlekit::newComponent(model);
    PAR_cl_ParticleSystemInstance* instance = g_pstComponent->m_pstInstance;
    // Four steps of 0.05 s, at times 1.0 to 1.15. Each is longer than the 0.03 s emission tick, so
    // the parent spawns and its births set off the child.
    for (int i = 0; i < 4; ++i)
        PAR_fn_vUpdateSystem(instance, 0, &MATH_g_stIdentityMatrix, 1.0f + 0.05f * i, 0.05f, false, nullptr, nullptr);
    KIT_CHECK(instance->m_lLiveCount > 0, "the parent lives");
    PAR_cl_ParticleSystemInstance* sub = instance->m_apstChildren[3]->m_pstInstance;
    KIT_CHECK(sub->m_lLiveCount > 0, "the child lives");
    const int32_t parentLive = instance->m_lLiveCount, childLive = sub->m_lLiveCount;
    const float z = instance->m_pstSlots[0].m_stPosition[2];
    const uint8_t* oldCurveBlock = model->m_pvCurveBlock;
    const PAR_st_ParticleSlot* oldSlots = instance->m_pstSlots;
    // Kept as an index, because the parent's address changes with the move while its place in the
    // slot array does not.
    const ptrdiff_t parentIndex = sub->m_pstSlots[0].m_pstParent - instance->m_pstSlots;

    compactionkit::compactThroughHole(hole, ParRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    PAR_st_ParticleComponent* c = g_pstComponent;
    // The addresses read before the compaction are out of date, so instance, model and sub are
    // looked up again through the relocated component.
    instance = c->m_pstInstance;
    model = c->m_pstModel;
    sub = instance->m_apstChildren[3]->m_pstInstance;
    KIT_CHECK(instance->m_pstSlots != oldSlots, "the slots moved");
    KIT_CHECK(model->m_pvCurveBlock != oldCurveBlock, "the curve block moved");
    KIT_CHECK(instance->m_pstOwner == c && instance->m_pstModel == model, "the instance names its owner and model");
    KIT_CHECK(sub->m_pstRoot == instance, "the child's root followed");
    // The default table is a constant outside the moved heap. Relocating its pointer like that of
    // an owned array would send it to a wrong address.
    KIT_CHECK(model->m_astChildren[3].m_stRateB.m_pstKeys == PAR_k_DefaultKeyTable, "the shared table stays");
    KIT_CHECK(model->m_astChildren[3].m_stRateA.m_pstKeys[1].x == 1.0f, "the rate table followed");
    KIT_CHECK(PAR_fn_fEvaluateCurve(&model->m_astCurves[PAR_k_CurveAlphaMin], 0.5f) == 1.0f, "curves readable");
    KIT_CHECK(sub->m_pstSlots[0].m_pstParent == instance->m_pstSlots + parentIndex, "parent references followed");
    KIT_CHECK(instance->m_lLiveCount == parentLive && sub->m_lLiveCount == childLive, "the same particles");
    KIT_CHECK(instance->m_pstSlots[0].m_stPosition[2] == z, "in the same places");

    // Another 0.1 s at speed 1 must raise z, which shows that the moved curves and slots can still
    // be simulated and not only read.
    PAR_fn_vUpdateSystem(instance, 0, &MATH_g_stIdentityMatrix, 1.3f, 0.1f, false, nullptr, nullptr);
    KIT_CHECK(instance->m_pstSlots[0].m_stPosition[2] > z, "and they move on");

    PAR_fn_vDeleteParticleComponent(c);
    PAR_fn_vReleaseSystemModel(child);
    PAR_fn_vReleaseSystemModel(model);
    return compactionkit::checksHeld();
}

TEST(ParticleSystemRelocation, ModelInstanceAndChildrenFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(ParCompactAndCheck); }

}  // namespace
