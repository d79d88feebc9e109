// The particle systems' two hot loops against their arithmetic alone:
// - the advance of 4,096 live particles by 7 ticks (the key search and the
//   lerps of size, colour, intensity, alpha and spin, the velocity blend, the
//   integration and the frame transform), against a plain structure-of-arrays
//   loop doing that arithmetic per particle per tick;
// - the spawn of 4,096 particles, against a plain loop taking the same
//   random draws and doing the same lerps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Runs the engine's advance and spawn over one shared BenchSystem, and the same arithmetic over
// PlainParticles arrays, then hands main's name pairs to the ratio reporter. The curve keys, the
// system matrix and the start times are written out in both structs, so a change to one has to be
// made in the other or the two sides stop doing equal work. The spawn benchmark reinitialises the
// very slots that the advance benchmark moves, while each plain loop builds a PlainParticles of
// its own. Setup happens on the first call of each benchmark, outside the timed loops.
constexpr int32_t kParticles = 4096;
// The plain loop runs this count directly, but the engine gets its ticks from the length of kStep,
// so the two must change together. The step is 0.211 rather than 0.21 so that rounding can't lose
// the seventh boundary.
constexpr uint32_t kTicks = 7;
// A step that crosses exactly seven tick boundaries from age 0.
constexpr float kStep = 7.0f * 0.03f + 0.001f;
// Long enough that no particle reaches the end of its life within a step. The last one starts at
// 1000 * 4095 / 4096, about 999.76, and seven ticks bring it to about 999.97. A lifetime under
// about 864 would let it run past the end.
constexpr float kLifetime = 1000.0f;

// Both keys of table i of the model: (a) at time 0, (b) at time 1.
void SetTable(PAR_st_SystemModel* m, uint32_t i, const float (&a)[4], const float (&b)[4]) {
    PAR_st_KeyTable& t = m->m_astKeyTables[i];
    // The old keys are released before the table is set up again. The reference t points into the
    // model, so everything below changes the model itself.
    PAR_fn_vFreeKeyTable(&t);
    PAR_fn_vInitKeyTable(&t, 1);
    PAR_fn_vSetDefaultKeys(&t, a[0], a[1], a[2], a[3]);
    // Only the four values of the second key are written. Its time stays as the calls above left
    // it, and the table must already have room for two keys here.
    t.m_pstKeys[1].x = b[0];
    t.m_pstKeys[1].y = b[1];
    t.m_pstKeys[1].z = b[2];
    t.m_pstKeys[1].w = b[3];
}

// A system of 4,096 particles whose curves all change over the life: the
// model's curves, and the particles spawned at spread life times.
struct BenchSystem {
    // The steps depend on each other: the curves are in place before the model is finished, the
    // instance is read after the component has its model, and the slots are given their spread
    // times after the particles are emitted.
    BenchSystem() {
        model = PAR_fn_pstNewSystemModel();
        // The loops index slots 0 to 4,095 directly, so the model's capacity has to cover
        // kParticles.
        model->m_lParticleCount = model->m_lStoredParticleCount = kParticles;
        model->m_ulRate = model->m_ulBurstMax = 10;
        // Equal minimum and maximum make the lifetime the same whatever random number is drawn;
        // the start delay below is fixed at 0 in the same way.
        model->m_fLifeMin = model->m_fLifeMax = kLifetime;
        model->m_fStartDelayMin = model->m_fStartDelayMax = 0.0f;
        model->m_ulFlags = 0;
        model->m_ucRenderState = 1;
        // SetTable takes four values whatever the curve needs. Size uses two, velocity three, and
        // intensity, alpha and spin one, with zeros in the rest.
        SetTable(model, PAR_k_CurveColourMin, {1, 0.5f, 0.25f, 1}, {0.2f, 0.3f, 0.4f, 0.5f});
        SetTable(model, PAR_k_CurveColourMax, {0.9f, 0.8f, 0.7f, 1}, {0.1f, 0.2f, 0.3f, 0.2f});
        SetTable(model, PAR_k_CurveSizeMin, {0.1f, 0.2f, 0, 0}, {1, 2, 0, 0});
        SetTable(model, PAR_k_CurveSizeMax, {0.3f, 0.4f, 0, 0}, {2, 3, 0, 0});
        SetTable(model, PAR_k_CurveIntensityMin, {1, 0, 0, 0}, {0.5f, 0, 0, 0});
        SetTable(model, PAR_k_CurveIntensityMax, {2, 0, 0, 0}, {0.2f, 0, 0, 0});
        SetTable(model, PAR_k_CurveAlphaMin, {1, 0, 0, 0}, {0, 0, 0, 0});
        SetTable(model, PAR_k_CurveAlphaMax, {0.8f, 0, 0, 0}, {0.1f, 0, 0, 0});
        SetTable(model, PAR_k_CurveVelocityMin, {0, 0, 1, 0}, {0.5f, 0, 2, 0});
        SetTable(model, PAR_k_CurveVelocityMax, {0, 1, 2, 0}, {0, 0.5f, 4, 0});
        SetTable(model, PAR_k_CurveSpinMin, {0.1f, 0, 0, 0}, {1, 0, 0, 0});
        SetTable(model, PAR_k_CurveSpinMax, {0.2f, 0, 0, 0}, {2, 0, 0, 0});
        PAR_fn_vFinishSystemModel(model);
        // Counts the pointer kept in this struct as a reference of its own, before the component
        // is given the model.
        ++model->m_uwRefCount;
        component = PAR_fn_pstNewParticleComponent(nullptr);
        PAR_fn_vSetComponentModel(component, model);
        instance = component->m_pstInstance;
        matrix = MATH_g_stIdentityMatrix;
        matrix.T = {1.0f, 2.0f, 3.0f};
        for (int32_t i = 0; i < kParticles; ++i)
            PAR_fn_vEmitParticle(instance, nullptr, &matrix, 0.0f, nullptr, 1.0f, 1.0f, 1.0f);
        times.resize(kParticles);
        // Particle i starts i / 4096 of the way through its life: i = 1024 gets 250, a quarter.
        // The curves are thus read along their whole length. The times are also kept aside,
        // because each timed pass moves them on and has to put them back.
        for (int32_t i = 0; i < kParticles; ++i) {
            PAR_st_ParticleSlot& p = instance->m_pstSlots[i];
            p.m_fLifetime = kLifetime;
            p.m_fTime = times[size_t(i)] = kLifetime * float(i) / float(kParticles);
        }
        // The step length reaches PAR_fn_vAdvanceParticle through this context; the call itself
        // takes only a slot and the instance.
        PAR_fn_vSetSimContext(instance, &matrix, 1.0f, kStep, model, instance);
    }
    PAR_st_SystemModel* model = nullptr;
    PAR_st_ParticleComponent* component = nullptr;
    PAR_cl_ParticleSystemInstance* instance = nullptr;
    MATH_st_Matrix matrix;
    std::vector<float> times;
};

// Both engine benchmarks get the same object, built on the first call and kept until the process
// ends.
BenchSystem& System() {
    static BenchSystem* s = new BenchSystem();
    return *s;
}

void BM_Advance_Engine(benchmark::State& state) {
    BenchSystem& s = System();
    PAR_st_ParticleSlot* slots = s.instance->m_pstSlots;
    for (auto _ : state) {
        for (int32_t i = 0; i < kParticles; ++i) {
            // Back to the same age and life time: every call runs seven ticks.
            slots[i].m_fAge = 0.0f;
            // Without this reset the last particle would pass its lifetime in the second pass.
            // Positions are not reset, here or in the plain loop, so they keep integrating from
            // pass to pass.
            slots[i].m_fTime = s.times[size_t(i)];
            PAR_fn_vAdvanceParticle(&slots[i], s.instance);
        }
        benchmark::ClobberMemory();
    }
    // Slot 7 stands as a sample. A dead particle would skip the work being measured, so the run is
    // marked as failed instead of giving a time.
    if (!(slots[7].m_ucFlags & PAR_k_SlotLive)) state.SkipWithError("the particles died");
    state.SetItemsProcessed(state.iterations() * int64_t(kParticles) * kTicks);
}

// ---- The plain loops ------------------------------------------------------------------

// A curve of two keys, stride values then the time, as the packed slots hold it.
struct PlainCurve {
    // Also the index of the key's time: a curve of width 1 keeps its time in keys[n][1], one of
    // width 4 in keys[n][4], which is why a key has five floats.
    uint32_t width;
    float keys[2][5];
};

// For floats that are not negative, the bit patterns taken as unsigned integers sort in the same
// order as the values. Evaluate relies on this for its key search, so key times must not be
// negative.
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Finds the pair of keys around t and interpolates width values into out. At t = 0.25 the first
// key lies before t and the second doesn't, so n = 1 and f = 0.25; the first size curve then gives
// x = 0.1 + 0.25 * 0.9 = 0.325.
inline void Evaluate(const PlainCurve& c, float t, float* out) {
    const uint32_t bits = Bits(t);
    uint32_t n = 0;
    while (n < 2 && Bits(c.keys[n][c.width]) < bits) ++n;
    // Past the last key the last pair is used, and at or before the first key the first pair is.
    // Since f is not clamped, a t outside the keys extends the line.
    if (n >= 2) n = 1;
    if (n == 0) n = 1;
    const float* a = c.keys[n - 1];
    const float* b = c.keys[n];
    // The two key times must differ. Here they are 0 and 1, so f equals t.
    const float f = (t - a[c.width]) / (b[c.width] - a[c.width]);
    for (uint32_t i = 0; i < c.width; ++i) out[i] = a[i] + f * (b[i] - a[i]);
}

inline float Lerp(float a, float b, float f) { return a + f * (b - a); }

struct PlainParticles {
    PlainParticles() {
        auto curve = [](uint32_t width, const float (&a)[4], const float (&b)[4]) {
            PlainCurve c{width, {}};
            for (uint32_t i = 0; i < width; ++i) {
                c.keys[0][i] = a[i];
                c.keys[1][i] = b[i];
            }
            c.keys[0][width] = 0.0f;
            c.keys[1][width] = 1.0f;
            return c;
        };
        colour[0] = curve(4, {1, 0.5f, 0.25f, 1}, {0.2f, 0.3f, 0.4f, 0.5f});
        colour[1] = curve(4, {0.9f, 0.8f, 0.7f, 1}, {0.1f, 0.2f, 0.3f, 0.2f});
        size[0] = curve(2, {0.1f, 0.2f, 0, 0}, {1, 2, 0, 0});
        size[1] = curve(2, {0.3f, 0.4f, 0, 0}, {2, 3, 0, 0});
        intensity[0] = curve(1, {1, 0, 0, 0}, {0.5f, 0, 0, 0});
        intensity[1] = curve(1, {2, 0, 0, 0}, {0.2f, 0, 0, 0});
        alpha[0] = curve(1, {1, 0, 0, 0}, {0, 0, 0, 0});
        alpha[1] = curve(1, {0.8f, 0, 0, 0}, {0.1f, 0, 0, 0});
        velocity[0] = curve(3, {0, 0, 1, 0}, {0.5f, 0, 2, 0});
        velocity[1] = curve(3, {0, 1, 2, 0}, {0, 0.5f, 4, 0});
        spin[0] = curve(1, {0.1f, 0, 0, 0}, {1, 0, 0, 0});
        spin[1] = curve(1, {0.2f, 0, 0, 0}, {2, 0, 0, 0});
        for (std::vector<float>* v : {&time, &life, &sizeBlend, &colourBlend, &spinBlend, &spinOut})
            v->assign(kParticles, 0.0f);
        for (std::vector<float>* v : {&velocityBlend, &local, &position, &previous, &velocityOut})
            v->assign(3 * kParticles, 0.0f);
        sizeOut.assign(2 * kParticles, 0.0f);
        colourOut.assign(4 * kParticles, 0.0f);
        localFrame.assign(9 * kParticles, 0.0f);
        frame.assign(9 * kParticles, 0.0f);
        for (int32_t i = 0; i < kParticles; ++i) {
            life[size_t(i)] = kLifetime;
            // The blends come from the random table and not from draws, and the modulo wraps the
            // index when there are more particles than entries. Intensity and alpha have no blend
            // of their own and share the colour's.
            sizeBlend[size_t(i)] = MATH_g_afRandom[i % MATH_k_RandomCount];
            colourBlend[size_t(i)] = MATH_g_afRandom[(i + 1) % MATH_k_RandomCount];
            spinBlend[size_t(i)] = MATH_g_afRandom[(i + 2) % MATH_k_RandomCount];
            for (int k = 0; k < 3; ++k) velocityBlend[size_t(3 * i + k)] = MATH_g_afRandom[(i + 3) % MATH_k_RandomCount];
            // Indices 0, 4 and 8 of the nine are the diagonal, so each local frame starts as the
            // identity.
            for (int k = 0; k < 3; ++k) localFrame[size_t(9 * i + 4 * k)] = 1.0f;
        }
        start.resize(kParticles);
        for (int32_t i = 0; i < kParticles; ++i) start[size_t(i)] = kLifetime * float(i) / float(kParticles);
        M = MATH_g_stIdentityMatrix;
        M.T = {1.0f, 2.0f, 3.0f};
    }
    PlainCurve colour[2], size[2], intensity[2], alpha[2], velocity[2], spin[2];
    // Arrays hold one, two, three, four or nine floats per particle, so value k of particle u lies
    // at stride * u + k.
    std::vector<float> time, life, start, sizeBlend, colourBlend, spinBlend, velocityBlend, local, position, previous,
        sizeOut, colourOut, velocityOut, spinOut, localFrame, frame;
    MATH_st_Matrix M;
};

void BM_Advance_PlainLoop(benchmark::State& state) {
    // The library may call a benchmark several times while it settles the iteration count; the
    // static keeps the arrays from being rebuilt each time.
    static PlainParticles* plain = new PlainParticles();
    PlainParticles& q = *plain;
    const float s = 0.03f;
    // Read as rows of four floats: the axes start at 0, 4 and 8, the translation at 12.
    const float* m = MATH_fn_pfMatrix(&q.M);
    for (auto _ : state) {
        for (int32_t i = 0; i < kParticles; ++i) {
            const size_t u = size_t(i);
            q.time[u] = q.start[u];
            for (uint32_t tick = 0; tick < kTicks; ++tick) {
                q.time[u] += s;
                const float t = q.time[u] / q.life[u];
                float a0[4], a1[4];
                Evaluate(q.alpha[0], t, a0);
                Evaluate(q.alpha[1], t, a1);
                const float alpha = Lerp(a0[0], a1[0], q.colourBlend[u]);
                // Has to come before the new position is written at the end of the tick, or the
                // previous position would equal the current one.
                for (int k = 0; k < 3; ++k) q.previous[3 * u + k] = q.position[3 * u + k];
                Evaluate(q.size[0], t, a0);
                Evaluate(q.size[1], t, a1);
                for (int k = 0; k < 2; ++k) q.sizeOut[2 * u + k] = Lerp(a0[k], a1[k], q.sizeBlend[u]);
                float i0, i1;
                Evaluate(q.intensity[0], t, &i0);
                Evaluate(q.intensity[1], t, &i1);
                const float intensity = Lerp(i0, i1, q.colourBlend[u]);
                Evaluate(q.colour[0], t, a0);
                Evaluate(q.colour[1], t, a1);
                for (int k = 0; k < 4; ++k) q.colourOut[4 * u + k] = Lerp(a0[k], a1[k], q.colourBlend[u]) * intensity;
                // Replaces the fourth channel that the loop above has just filled, so alpha
                // follows its own curves and is not scaled by intensity.
                q.colourOut[4 * u + 3] = alpha;
                Evaluate(q.velocity[0], t, a0);
                Evaluate(q.velocity[1], t, a1);
                float v[3];
                for (int k = 0; k < 3; ++k) v[k] = q.velocityOut[3 * u + k] = Lerp(a0[k], a1[k], q.velocityBlend[3 * u + k]);
                // The particle frame: its local frame times the system's.
                const float* L = &q.localFrame[9 * u];
                float* F = &q.frame[9 * u];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        F[3 * r + c] = L[3 * r] * m[c] + L[3 * r + 1] * m[4 + c] + L[3 * r + 2] * m[8 + c];
                float* l = &q.local[3 * u];
                // Velocity moves the particle in its local space, and the transform below then
                // places it, so the stored position already includes this tick's move.
                for (int k = 0; k < 3; ++k) l[k] += s * v[k];
                for (int c = 0; c < 3; ++c)
                    q.position[3 * u + c] = l[0] * F[c] + l[1] * F[3 + c] + l[2] * F[6 + c] + m[12 + c];
                Evaluate(q.spin[0], t, a0);
                Evaluate(q.spin[1], t, a1);
                q.spinOut[u] = Lerp(a0[0], a1[0], q.spinBlend[u]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticles) * kTicks);
}

void BM_Spawn_Engine(benchmark::State& state) {
    BenchSystem& s = System();
    PAR_st_ParticleSlot* slots = s.instance->m_pstSlots;
    const MATH_st_Vector at = {0.5f, 0.25f, 0.0f};
    // Added to the position above, this gives the local point (0.5, 0.25, 1) that the plain loop
    // writes out directly.
    const float offset[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (auto _ : state) {
        for (int32_t i = 0; i < kParticles; ++i)
            PAR_fn_vInitParticle(&slots[i], &s.matrix, offset, &at, 1.0f, s.model, s.instance, nullptr, 1.0f, 1.0f,
                                 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
}

// What a spawn computes, in plain arrays: its random draws (period, blends,
// angle offset, pivot, life, delay, rate blend) and the lerps of the first
// keys, the frame product and the placed and previous positions.
void BM_Spawn_PlainLoop(benchmark::State& state) {
    static PlainParticles* plain = new PlainParticles();
    PlainParticles& q = *plain;
    std::vector<float> extra(8 * kParticles);
    const float* m = MATH_fn_pfMatrix(&q.M);
    // Each particle takes eleven draws. A draw added to or dropped from this loop changes the cost
    // being compared, even where its result is a constant.
    auto R = [] { return MATH_fn_fTakeRandom(); };
    for (auto _ : state) {
        for (int32_t i = 0; i < kParticles; ++i) {
            const size_t u = size_t(i);
            float* x = &extra[8 * u];
            x[0] = Lerp(0.5f, 1.0f, R());   // frame period
            float* L = &q.localFrame[9 * u];
            for (int k = 0; k < 9; ++k) L[k] = (k % 4 == 0) ? 1.0f : 0.0f;
            float* F = &q.frame[9 * u];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    F[3 * r + c] = L[3 * r] * m[c] + L[3 * r + 1] * m[4 + c] + L[3 * r + 2] * m[8 + c];
            float* l = &q.local[3 * u];
            l[0] = 0.5f;
            l[1] = 0.25f;
            l[2] = 1.0f;
            for (int c = 0; c < 3; ++c)
                q.position[3 * u + c] = l[0] * F[c] + l[1] * F[3 + c] + l[2] * F[6 + c] + m[12 + c];
            const float vb = R();
            float v[3];
            for (int k = 0; k < 3; ++k) {
                q.velocityBlend[3 * u + k] = vb;
                // A new particle is at the start of its life, so the first keys serve without a
                // search. With a blend of 0.5 the velocity is (0, 0.5, 1.5).
                v[k] = q.velocityOut[3 * u + k] = Lerp(q.velocity[0].keys[0][k], q.velocity[1].keys[0][k], vb);
            }
            q.sizeBlend[u] = R();
            for (int k = 0; k < 2; ++k)
                q.sizeOut[2 * u + k] = Lerp(q.size[0].keys[0][k], q.size[1].keys[0][k], q.sizeBlend[u]);
            const float cb = q.colourBlend[u] = R();
            const float intensity = Lerp(q.intensity[0].keys[0][0], q.intensity[1].keys[0][0], cb);
            for (int k = 0; k < 4; ++k)
                q.colourOut[4 * u + k] = Lerp(q.colour[0].keys[0][k], q.colour[1].keys[0][k], cb) * (k < 3 ? intensity : 1.0f);
            q.spinBlend[u] = R();
            q.spinOut[u] = Lerp(q.spin[0].keys[0][0], q.spin[1].keys[0][0], q.spinBlend[u]);
            // Both ends are 0, so the result is 0 for every draw; the draw and the lerp are kept
            // because they are part of the work compared.
            x[1] = Lerp(0.0f, 0.0f, R()) * 0.017452778f;   // angle offset
            x[2] = Lerp(0.0f, 0.0f, R());                  // pivot
            x[3] = Lerp(0.0f, 0.0f, R());
            q.life[u] = Lerp(kLifetime, kLifetime, R());
            q.time[u] = -Lerp(0.0f, 0.0f, R());
            x[4] = R();   // rate blend
            for (int k = 0; k < 3; ++k) {
                // Steps back along the velocity, turned by the frame, for 0.016 of time. The
                // velocity (0, 0.5, 1.5) puts the previous position 0.008 behind in y and 0.024 in
                // z.
                const float back = 0.016f * (v[0] * F[k] + v[1] * F[3 + k] + v[2] * F[6 + k]);
                q.previous[3 * u + k] = q.position[3 * u + k] - back;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
}

BENCHMARK(BM_Advance_Engine);
BENCHMARK(BM_Advance_PlainLoop);
BENCHMARK(BM_Spawn_Engine);
BENCHMARK(BM_Spawn_PlainLoop);

}  // namespace

// The pairs find their benchmarks by name, so these strings must match the registered functions.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"the advance of 4,096 live particles by 7 ticks against a plain structure-of-arrays loop of its arithmetic",
         "BM_Advance_Engine", "BM_Advance_PlainLoop"},
        {"the spawn of 4,096 particles against a plain loop of the same draws and lerps", "BM_Spawn_Engine",
         "BM_Spawn_PlainLoop"},
    });
}
