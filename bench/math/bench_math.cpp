// Matrix products, point transforms and quaternion interpolation: ours
// against the same operations written plainly in double precision and
// against glm; each pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/foundation/math/MATH.h"

namespace {

// Number of elements handled per timed iteration. The inputs and outputs are sized from it and the
// item counts multiply by it, so the peers of a pair do equal work.
constexpr size_t k_Count = 1024;

// Inputs shared by the three variants of each operation. Of these arrays the timed loops write
// just out and blended, and those from our own routines; the peers write to local buffers.
struct Data {
    std::vector<MATH_st_Matrix> a, b, out;
    std::vector<MATH_st_Vector> points;
    std::vector<MATH_st_Quaternion> from, to, blended;
    std::vector<float> t;
};

// Four independent normal samples, once normalized, point in a uniformly random direction in four
// dimensions, which makes the rotations uniform too. Uniform samples from a cube would favour its
// corners.
MATH_st_Quaternion randomRotation(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    MATH_st_Quaternion q = {n(rng), n(rng), n(rng), n(rng)};
    MATH_fn_vNormalizeQuaternionInPlace(&q);
    return q;
}

// The set is built on the first call and then returned by reference. Callers fetch it before their
// timed loop, so that construction is not measured.
Data& data() {
    static Data d = [] {
        Data d;
        // The seed is fixed, so every variant and every run of the same build works on the same
        // numbers.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-10.0f, 10.0f), t(0.0f, 1.0f);
        for (size_t i = 0; i < k_Count; ++i) {
            MATH_st_Matrix m;
            MATH_st_Quaternion q = randomRotation(rng);
            MATH_fn_vQuaternionToMatrix(&m, &q, 1);
            // Assigned after the conversion, so the translation ends up random whatever the
            // conversion leaves in m.
            m.T = {u(rng), u(rng), u(rng)};
            d.a.push_back(m);
            q = randomRotation(rng);
            MATH_fn_vQuaternionToMatrix(&m, &q, 1);
            m.T = {u(rng), u(rng), u(rng)};
            d.b.push_back(m);
            d.points.push_back({u(rng), u(rng), u(rng)});
            MATH_st_Quaternion f = randomRotation(rng), g = randomRotation(rng);
            // Half of the pairs close together, where the blend turns linear.
            if (i % 2) {
                // Adding a hundredth of a unit quaternion turns f by at most about 0.01 radians.
                // With g at right angles to f the sum is 1.00005 long and, once normalized below,
                // their dot product is 0.99995, above the 0.999 limit in BM_Slerp_Double.
                g = {f.x + 0.01f * g.x, f.y + 0.01f * g.y, f.z + 0.01f * g.z, f.w + 0.01f * g.w};
                MATH_fn_vNormalizeQuaternionInPlace(&g);
            }
            d.from.push_back(f);
            d.to.push_back(g);
            d.t.push_back(t(rng));
        }
        // The timed loops store by index, so both outputs need their full size beforehand.
        d.out.resize(k_Count);
        d.blended.resize(k_Count);
        return d;
    }();
    return d;
}

// ---- Matrix products -------------------------------------------------------------------

void BM_MatrixProduct_Ours(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) MATH_fn_vMulMatrixAffine(&d.out[i], &d.a[i], &d.b[i]);
        benchmark::ClobberMemory();
    }
    // One item is one product: 10 iterations count as 10,240 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

// Writes all sixteen elements with 64 multiplications, taking no shortcut for affine matrices.
void BM_MatrixProduct_Double(benchmark::State& state) {
    const Data& d = data();
    std::vector<double> out(16 * k_Count);
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) {
            const float* a = MATH_fn_pfMatrix(&d.a[i]);
            const float* b = MATH_fn_pfMatrix(&d.b[i]);
            double* o = &out[16 * i];
            // Row r of a times column c of b, both stored row by row. For r = 3 and c = 0 this is
            // a[12]*b[0] + a[13]*b[4] + a[14]*b[8] + a[15]*b[12]. Each left factor is widened
            // first, so the products are formed in double.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    o[4 * r + c] = double(a[4 * r]) * b[c] + double(a[4 * r + 1]) * b[4 + c] + double(a[4 * r + 2]) * b[8 + c] +
                                   double(a[4 * r + 3]) * b[12 + c];
        }
        // Passing the pointer out makes the local buffer visible to the outside; the clobber after
        // it then forces the stores to happen. Without the pair the compiler could drop the whole
        // loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

void BM_MatrixProduct_Glm(benchmark::State& state) {
    const Data& d = data();
    std::vector<glm::mat4> a(k_Count), b(k_Count), out(k_Count);
    for (size_t i = 0; i < k_Count; ++i) {
        // make_mat4 takes the sixteen floats in order, so our row r becomes glm's column r.
        // Conversion stays outside the timed loop.
        a[i] = glm::make_mat4(MATH_fn_pfMatrix(&d.a[i]));
        b[i] = glm::make_mat4(MATH_fn_pfMatrix(&d.b[i]));
    }
    for (auto _ : state) {
        // Column-major storage of our rows: B * A is our A x B.
        for (size_t i = 0; i < k_Count; ++i) out[i] = b[i] * a[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

// ---- Point transforms --------------------------------------------------------------------

// Both sides move points between two arrays of their own, so that neither
// loop runs on storage the compiler must assume may overlap.
void BM_TransformPoints_Ours(benchmark::State& state) {
    const Data& d = data();
    const MATH_st_Matrix M = d.a[0];
    std::vector<MATH_st_Vector> in(d.points), out(k_Count);
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) MATH_fn_vTransformPoint(&out[i], &M, &in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

void BM_TransformPoints_Double(benchmark::State& state) {
    const Data& d = data();
    const float* m = MATH_fn_pfMatrix(&d.a[0]);
    double M[16];
    // The matrix is widened once ahead of the loop, while the coordinates are widened for each
    // point as part of the timed work.
    for (int i = 0; i < 16; ++i) M[i] = m[i];
    std::vector<double> out(3 * k_Count);
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) {
            double x = d.points[i].x, y = d.points[i].y, z = d.points[i].z;
            // Row vector times matrix with an implied w of 1, so elements 12 to 14 are added as
            // the translation. For c = 1: x*M[1] + y*M[5] + z*M[9] + M[13].
            for (int c = 0; c < 3; ++c) out[3 * i + c] = x * M[c] + y * M[4 + c] + z * M[8 + c] + M[12 + c];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

void BM_TransformPoints_Glm(benchmark::State& state) {
    const Data& d = data();
    const glm::mat4 M = glm::make_mat4(MATH_fn_pfMatrix(&d.a[0]));
    std::vector<glm::vec3> in(k_Count), out(k_Count);
    for (size_t i = 0; i < k_Count; ++i) in[i] = {d.points[i].x, d.points[i].y, d.points[i].z};
    for (auto _ : state) {
        // The w of 1 brings in the translation; the conversion to vec3 drops the resulting w
        // without dividing by it.
        for (size_t i = 0; i < k_Count; ++i) out[i] = glm::vec3(M * glm::vec4(in[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

// ---- Quaternion interpolation ---------------------------------------------------------------

void BM_Slerp_Ours(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) MATH_fn_vSlerpQuaternionSSE(&d.blended[i], &d.from[i], &d.to[i], &d.t[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

void BM_Slerp_Double(benchmark::State& state) {
    const Data& d = data();
    std::vector<double> out(4 * k_Count);
    for (auto _ : state) {
        for (size_t i = 0; i < k_Count; ++i) {
            const MATH_st_Quaternion &f = d.from[i], &g = d.to[i];
            double dot = double(f.x) * g.x + double(f.y) * g.y + double(f.z) * g.z + double(f.w) * g.w;
            // q and -q are the same rotation, so a negative dot product is handled by flipping one
            // end. Working with its absolute value keeps the angle within 90 degrees and blends
            // along the shorter arc.
            double s = dot < 0 ? -1.0 : 1.0, c = std::fabs(dot), t = d.t[i], ka, kb;
            // Near 1 the sine below approaches zero, and rounding can push c past 1, where acos
            // gives NaN. Linear weights avoid both. The result is not normalized again: at c =
            // 0.999 and t = 0.5 its length is about 0.99975.
            if (c > 0.999) {
                ka = 1.0 - t;
                kb = t;
            } else {
                // For c = 0.5 and t = 0.5, theta is 60 degrees, inv is 1.1547 and both weights
                // come to 0.577.
                double theta = std::acos(c), inv = 1.0 / std::sin(theta);
                ka = std::sin((1.0 - t) * theta) * inv;
                kb = std::sin(t * theta) * inv;
            }
            // The flip goes on the weight of f, so t = 1 gives g itself, while t = 0 gives -f when
            // the dot product is negative.
            ka *= s;
            double* o = &out[4 * i];
            o[0] = ka * f.x + kb * g.x;
            o[1] = ka * f.y + kb * g.y;
            o[2] = ka * f.z + kb * g.z;
            o[3] = ka * f.w + kb * g.w;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

void BM_Slerp_Glm(benchmark::State& state) {
    const Data& d = data();
    std::vector<glm::quat> f(k_Count), g(k_Count), out(k_Count);
    for (size_t i = 0; i < k_Count; ++i) {
        // This glm constructor takes w first, unlike the x, y, z, w order of our struct.
        f[i] = glm::quat(d.from[i].w, d.from[i].x, d.from[i].y, d.from[i].z);
        g[i] = glm::quat(d.to[i].w, d.to[i].x, d.to[i].y, d.to[i].z);
    }
    for (auto _ : state) {
        // glm turns linear only within float epsilon of 1, so a close pair with a dot product of
        // 0.99995 still takes its sine path.
        for (size_t i = 0; i < k_Count; ++i) out[i] = glm::slerp(f[i], g[i], d.t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_Count);
}

// The function names registered here are the run names that main pairs up, so a rename has to be
// made in both places.
BENCHMARK(BM_MatrixProduct_Ours);
BENCHMARK(BM_MatrixProduct_Double);
BENCHMARK(BM_MatrixProduct_Glm);
BENCHMARK(BM_TransformPoints_Ours);
BENCHMARK(BM_TransformPoints_Double);
BENCHMARK(BM_TransformPoints_Glm);
BENCHMARK(BM_Slerp_Ours);
BENCHMARK(BM_Slerp_Double);
BENCHMARK(BM_Slerp_Glm);

}  // namespace

// Each entry holds a label, our run and its peer, in that order; swapping the two names would
// invert the ratio.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"matrix product (plain double)", "BM_MatrixProduct_Ours", "BM_MatrixProduct_Double"},
        {"matrix product (glm)", "BM_MatrixProduct_Ours", "BM_MatrixProduct_Glm"},
        {"point transform (plain double)", "BM_TransformPoints_Ours", "BM_TransformPoints_Double"},
        {"point transform (glm)", "BM_TransformPoints_Ours", "BM_TransformPoints_Glm"},
        {"quaternion slerp (plain double)", "BM_Slerp_Ours", "BM_Slerp_Double"},
        {"quaternion slerp (glm)", "BM_Slerp_Ours", "BM_Slerp_Glm"},
    });
}
