// Frames on real worker threads: the vegetation update marks the object and
// rewrites its cells' instances, "VegetationVtxUpdate" copies them into the
// batch's next instance buffer on another thread, and "Draw" reads that
// buffer on a third, after it in the task graph. Under ThreadSanitizer a
// copy not finished before the draw reads it shows up as a race; the
// values show it too.
#include <gtest/gtest.h>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "tests/engine/program/frame/SchedulerKit.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

constexpr uint32_t kFrames = 120;
constexpr uint32_t kPerCell = 3;
constexpr MATH_st_Vector kOrigin = {0.0f, 0.0f, 0.0f};

struct VegetationFrames {
    GRO_st_VegetationObject* object = nullptr;
    GRO_st_VegetationBatch* batch = nullptr;
    VGT_st_Cell* cells[2] = {};
    uint32_t frame = 0;        // the main thread's, between frames
    uint32_t wrongDraws = 0;   // Draw's
    uint32_t drawn = 0;        // Draw's
};
VegetationFrames g_vf;

// The vegetation update: new instances in band 0 and band 2, and the mark.
int32_t VfPreUpdate(int32_t) {
    for (VGT_st_Cell* c : g_vf.cells) {
        BAS_st_Array<VGT_st_Instance>& instances = c->pstSlots()[0].stInstances;
        for (uint32_t i = 0; i < instances.m_ulCount; ++i) BAS_fn_pGetElement(&instances, i)->afValues[0] = float(g_vf.frame);
    }
    g_vf.object->m_ucUpdate = 1;
    return 0;
}
int32_t VfVertexUpdate(int32_t) {
    if (g_vf.object->m_ucUpdate) GRO_fn_vSwapDynamicBuffers(g_vf.object);
    g_vf.object->m_ucUpdate = 0;
    return 0;
}
int32_t VfDraw(int32_t) {
    GRO_st_VegetationBatch* b = g_vf.batch;
    if (b->m_aulBandCounts[0] != kPerCell || b->m_aulBandCounts[2] != kPerCell || b->m_aulBandOffsets[2] != 16 * kPerCell)
        ++g_vf.wrongDraws;
    GDRV_st_BufferHandle* buffer = b->m_apstBuffers[b->m_ulCurrentBuffer];
    void* data = nullptr;
    if (!GDRV_fn_bLockVertexBufferHolder(buffer, &data, 0, 0, 1)) return 0;
    const auto* values = static_cast<const float*>(data);
    for (uint32_t i = 0; i < 2 * kPerCell; ++i)
        if (values[4 * i] != float(g_vf.frame)) ++g_vf.wrongDraws;
    GDRV_fn_vUnlockVertexBufferHolder(buffer);
    ++g_vf.drawn;
    return 0;
}

class VegetationThreads : public driverkit::DriverTest {};

TEST_F(VegetationThreads, TheCopyIsFinishedBeforeDrawReadsIt) {
    ASSERT_TRUE(create());
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    mesh->m_ucVertexSize = 32;
    GRO_st_Model* model = GRO_fn_pstCreateModel(1, 1);
    GRO_fn_vAddModelRef(model);
    GRO_fn_vInitModelElement(GRO_fn_pstModelElement(model, 0), mesh, 0);
    g_vf = VegetationFrames{};
    g_vf.object = GRO_fn_pstNewVegetationObject();
    g_vf.batch = GRO_fn_pstNewVegetationBatch(model, 0, nullptr, 2 * kPerCell, 1, 0, 0, 0xFFFF);
    GRO_fn_vAddVegetationBatch(g_vf.object, g_vf.batch);
    ASSERT_TRUE(g_vf.batch->m_ucEnabled);
    for (uint32_t i = 0; i < 2; ++i) {
        g_vf.cells[i] = VGT_fn_poNewCell(&kOrigin, i, 0, 1);
        for (uint32_t k = 0; k < kPerCell; ++k) {
            VGT_st_Instance instance{};
            BAS_fn_ulPushValue(&g_vf.cells[i]->pstSlots()[0].stInstances, &instance);
        }
        BAS_fn_ulPushValue(&g_vf.batch->m_astBandCells[2 * i], &g_vf.cells[i]);
    }

    ENG_st_Task table[4] = {};
    schedulerkit::SetTask(&table[0], "VegetationPreUpdate", VfPreUpdate, 3, {});
    schedulerkit::SetTask(&table[1], "VegetationVtxUpdate", VfVertexUpdate, 2, {VfPreUpdate});
    schedulerkit::SetTask(&table[2], "Draw", VfDraw, 1, {VfVertexUpdate});
    {
        schedulerkit::SchedulerScope scheduler(4, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            g_vf.frame = frame;
            THR_fn_vDispatchFrameJobs();
        }
    }
    EXPECT_EQ(g_vf.drawn, kFrames);
    EXPECT_EQ(g_vf.wrongDraws, 0u);
    GRO_fn_vReleaseGraphicObject(g_vf.object);
    for (VGT_st_Cell* c : g_vf.cells) VGT_fn_vFreeCell(1, c);
    GRO_fn_vReleaseModel(model);
    g_vf = VegetationFrames{};
}

}  // namespace
