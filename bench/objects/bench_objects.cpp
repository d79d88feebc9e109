// A frame's churn of game objects: 16,000 objects created with a full
// matrix, moved once and released, through the object module (slot table,
// transform block on the engine heap, release of every component), against
// the same records kept in a plain std::vector with the matrix inline; the
// pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cstdint>
#include <vector>

#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

constexpr uint32_t k_Objects = 16000;  // nearly the whole table of 16,384 slots
constexpr OBJ_fl_Identity k_Identity = OBJ_k_Id_Position | OBJ_k_Id_Matrix;

// Where each object goes in its frame: the same steps for both sides.
const std::vector<MATH_st_Vector>& steps() {
    static const std::vector<MATH_st_Vector> s = [] {
        std::vector<MATH_st_Vector> v(k_Objects);
        for (uint32_t i = 0; i < k_Objects; ++i)
            v[i] = {0.25f * float(i % 97), 0.5f * float(i % 13), -0.125f * float(i % 31)};
        return v;
    }();
    return s;
}

void BM_Objects_Module(benchmark::State& state) {
    OBJ_fn_vStartModule();
    const std::vector<MATH_st_Vector>& step = steps();
    std::vector<OBJ_cl_GameObject*> objects(k_Objects);
    for (auto _ : state) {
        for (uint32_t i = 0; i < k_Objects; ++i) {
            OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
            OBJ_fn_vChangeIdentityFlags(o, k_Identity);
            OBJ_fn_vAddReference(o);  // the owner's reference, as a loader takes it
            objects[i] = o;
        }
        // Moving writes the matrix's translation row, as the engine's
        // position writers do.
        for (uint32_t i = 0; i < k_Objects; ++i) {
            MATH_st_Matrix* m = static_cast<MATH_st_Matrix*>(OBJ_fn_pGetTransform(objects[i]));
            m->T = {m->T.x + step[i].x, m->T.y + step[i].y, m->T.z + step[i].z};
        }
        benchmark::ClobberMemory();
        for (uint32_t i = 0; i < k_Objects; ++i) OBJ_fn_vReleaseGameObject(objects[i], 0);
    }
    if (OBJ_g_stObjectTable.m_ulLiveCount != 0) state.SkipWithError("objects left in the table");
    OBJ_fn_vStopModule();
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Objects);
}

struct PlainObject {
    OBJ_fl_Identity identity;
    MATH_st_Matrix matrix;
};

void BM_Objects_Vector(benchmark::State& state) {
    constexpr MATH_st_Matrix k_Unit = {{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 1};
    const std::vector<MATH_st_Vector>& step = steps();
    std::vector<PlainObject> objects;
    for (auto _ : state) {
        for (uint32_t i = 0; i < k_Objects; ++i) objects.push_back({k_Identity, k_Unit});
        for (uint32_t i = 0; i < k_Objects; ++i) {
            MATH_st_Matrix& m = objects[i].matrix;
            m.T = {m.T.x + step[i].x, m.T.y + step[i].y, m.T.z + step[i].z};
        }
        benchmark::ClobberMemory();
        objects.clear();  // the storage stays, as the module's table does
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Objects);
}

BENCHMARK(BM_Objects_Module)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Objects_Vector)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"16,000 objects created, moved, released (std::vector)", "BM_Objects_Module", "BM_Objects_Vector"},
    });
}
