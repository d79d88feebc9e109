// The copy of a vegetation object's visible instances into its instance
// buffer: 10,000 mode-0 instances from 100 cells spread over the four
// distance bands, switched into the batch's next buffer and copied (16 of
// each 24-byte instance), against the limit of that per-cell layout: the
// same 160,000 bytes, already packed, in 100 blocks allocated one beside each
// cell, copied in the same band order with one memcpy per cell into a locked
// buffer of the same device. A cell keeps 24-byte instances and they lie
// apart in the heap, so no copy from the cells can do better than one
// contiguous run per cell.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "bench/kit/RendererBench.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"

namespace {

constexpr uint32_t kBvgCells = 100;
constexpr uint32_t kBvgPerCell = 100;
constexpr uint32_t kBvgInstances = kBvgCells * kBvgPerCell;
constexpr uint32_t kBvgBytes = kBvgInstances * GRO_k_InstanceSizeMode0;

struct BvgScene {
    GRO_st_VegetationObject* object = nullptr;
    std::vector<VGT_st_Cell*> cells;
    GDRV_st_BufferHandle* peerBuffer = nullptr;
    // The peer's packed runs, one per cell, in the order the copy visits
    // the cells (band by band).
    std::vector<std::vector<uint8_t>> peerRuns[GRO_k_VegetationBands];
};

BvgScene& Scene() {
    static BvgScene* scene = [] {
        benchkit::StartRenderer("bench_vegetation", KOLM_CLASSIC_BIN_DIR);
        auto* s = new BvgScene;
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
        mesh->m_ucVertexSize = 32;
        GRO_st_Model* model = GRO_fn_pstCreateModel(1, 1);
        GRO_fn_vAddModelRef(model);
        GRO_fn_vInitModelElement(GRO_fn_pstModelElement(model, 0), mesh, 0);
        s->object = GRO_fn_pstNewVegetationObject();
        GRO_st_VegetationBatch* batch = GRO_fn_pstNewVegetationBatch(model, 0, nullptr, kBvgInstances, 1, 0, 0, 0xFFFF);
        GRO_fn_vAddVegetationBatch(s->object, batch);
        const MATH_st_Vector origin = {0.0f, 0.0f, 0.0f};
        for (uint32_t c = 0; c < kBvgCells; ++c) {
            VGT_st_Cell* cell = VGT_fn_poNewCell(&origin, c % 10, c / 10, 1);
            for (uint32_t i = 0; i < kBvgPerCell; ++i) {
                VGT_st_Instance instance{};
                for (uint32_t k = 0; k < 6; ++k) instance.afValues[k] = float(c * kBvgPerCell + i + k);
                BAS_fn_ulPushValue(&cell->pstSlots()[0].stInstances, &instance);
            }
            BAS_fn_ulPushValue(&batch->m_astBandCells[c % GRO_k_VegetationBands], &cell);
            s->cells.push_back(cell);
            // The same 16 bytes of each instance, packed, allocated right
            // after the cell's own instances.
            std::vector<uint8_t> run(size_t(kBvgPerCell) * GRO_k_InstanceSizeMode0);
            const auto* instances = static_cast<const VGT_st_Instance*>(cell->pstSlots()[0].stInstances.m_pvData);
            for (uint32_t i = 0; i < kBvgPerCell; ++i)
                std::memcpy(run.data() + size_t(i) * GRO_k_InstanceSizeMode0, &instances[i],
                            GRO_k_InstanceSizeMode0);
            s->peerRuns[c % GRO_k_VegetationBands].push_back(std::move(run));
        }
        s->peerBuffer = GDRV_fn_pstCreateVertexBuffer(kBvgBytes, 0x03);
        GDRV_fn_vAddBufferRef(s->peerBuffer);
        return s;
    }();
    return *scene;
}

void BM_Vegetation_Copy(benchmark::State& st) {
    GRO_st_VegetationObject* object = Scene().object;
    for (auto _ : st) GRO_fn_vSwapDynamicBuffers(object);
    st.SetBytesProcessed(int64_t(st.iterations()) * kBvgBytes);
}

void BM_Vegetation_CellRuns(benchmark::State& st) {
    BvgScene& s = Scene();
    for (auto _ : st) {
        void* data = nullptr;
        if (!GDRV_fn_bLockVertexBufferHolder(s.peerBuffer, &data, 0, 0, 0)) continue;
        auto* to = static_cast<uint8_t*>(data);
        for (const auto& band : s.peerRuns)
            for (const std::vector<uint8_t>& run : band) {
                std::memcpy(to, run.data(), run.size());
                to += run.size();
            }
        GDRV_fn_vUnlockVertexBufferHolder(s.peerBuffer);
        benchmark::DoNotOptimize(data);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * kBvgBytes);
}

BENCHMARK(BM_Vegetation_Copy);
BENCHMARK(BM_Vegetation_CellRuns);

}  // namespace

int main(int argc, char** argv) {
    Scene();
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {{"vegetation copy of 10,000 instances from 100 cells over one memcpy per cell of the same bytes",
          "BM_Vegetation_Copy", "BM_Vegetation_CellRuns"}});
    std::printf("bench_vegetation: %u instances copied\n", GDRV_g_stDrawReport.m_ulVegetationInstancesCopied.load());
    return result;
}
