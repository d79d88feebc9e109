// Effect particles against their peers: PAR_fn_vAdvanceQuads96 and
// PAR_fn_vAdvancePoints64 over 4,096 records (ageing, radial and random
// acceleration, wind, drag, integration and the compaction of the dead: one
// record in eight dies each run) against a plain structure-of-arrays loop of
// the same arithmetic; PAR_fn_vWritePointSprites against memcpy of the same
// 32 bytes per particle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"

namespace {

// Runs particle kernels and plain loops over identical starting data. Setup encodes the particles
// as byte records and keeps an untouched copy; AdvanceEngine restores that copy before each kernel
// call, while Arrays decodes it into separate fields for AdvancePlain, which restores its own
// arrays the same way. Restoring matters because an advance changes the particles and drops the
// dead, so a second run on its output would have less to do. The sprite pair times writing only
// and advances nothing.
constexpr uint32_t kCount = 4096;
constexpr float kStep = 1.0f / 60.0f;
// A life code is a byte centred on 127: code 127 adds nothing to the emitter's lifetime, 0 takes
// 60 off and 254 adds 60.
constexpr float kLifeUnit = 60.0f / 127.0f;
// Turns an acceleration code into a value: a random code of 0 gives -30, 127 gives 0 and 255 about
// 30.2. The radial code is signed and has no offset, so there 0 means none.
constexpr float kAccelUnit = 30.0f / 127.0f;

// A sphere emitter with drag, random acceleration and wind: every term of
// the kernel runs.
struct Setup {
    // The emitter points at params and at the storage of records inside the same object, so a
    // Setup must stay where it was built: a copy's emitter would still use the source's data.
    PAR_st_EffectParticleParams params{};
    PAR_st_EffectEmitter emitter{};
    std::vector<uint8_t> initial, records;

    // The stride must be the record size of the kernel that will run, since it sets both the
    // spacing of the records and the render kind. The live count is left to reset(), which has to
    // be called before a kernel uses the emitter.
    explicit Setup(uint32_t stride) {
        params.m_ucShapeKind = PAR_k_ShapeSphere;
        params.m_ucRenderKind = stride == PAR_k_RecordBytes96 ? PAR_k_RenderOrientedQuads : PAR_k_RenderPoints;
        params.m_fDrag = 0.5f;
        params.m_fRadialAccel = 1.0f;
        params.m_afAccelBases[2] = -2.0f;
        params.m_ucColourKeyCount = 2;
        params.m_ucSizeKeyCount = 2;
        params.m_afSizeKeyTimes[1] = 0.5f;
        params.m_afSizeKeyTimes[2] = 0.75f;
        emitter.m_pstParams = &params;
        emitter.m_uwFlags = PAR_k_EmitDrag | PAR_k_EmitRandomAccel;
        emitter.m_fStep = kStep;
        emitter.m_fLifetime = 2.0f;
        emitter.m_fScale = 1.0f;
        emitter.m_fSizeScale = 1.0f;
        emitter.m_stWind = {0.5f, 0.0f, 0.0f};
        emitter.m_stMatrix.Y = {0.0f, 0.0f, 1.0f};
        initial.assign(size_t(kCount) * stride, 0);
        for (uint32_t i = 0; i < kCount; ++i) {
            uint8_t* r = initial.data() + size_t(i) * stride;
            const float p[3] = {std::sin(float(i)), std::cos(float(i)), float(i % 13) * 0.1f};
            const float v[3] = {0.1f, 0.2f, float(i % 7)};
            std::memcpy(r, p, sizeof p);
            std::memcpy(r + PAR_k_RecVelocity, v, sizeof v);
            // One record in eight is past its life at the next step.
            const float age = (i % 8 == 0) ? 3.0f : float(i % 100) * 0.01f;
            std::memcpy(r + PAR_k_RecAge, &age, 4);
            // Code 127 leaves the life at exactly 2.0. A record with age 3.0 is therefore dead at
            // the next step, while the others reach at most 0.99 + 1/60 and live on: 512 of the
            // 4,096 die and 3,584 stay.
            r[PAR_k_RecLifeCode] = 127;
            // The cast wraps modulo 256, which spreads the codes over the byte range: for i = 37,
            // 259 becomes 3.
            r[PAR_k_RecAccelCodes] = uint8_t(i * 7);
            r[PAR_k_RecAccelCodes + 1] = uint8_t(i * 11);
            r[PAR_k_RecAccelCodes + 2] = uint8_t(i * 13);
            r[PAR_k_RecRadialCode] = uint8_t(i * 3);
            r[PAR_k_RecColourTimeA] = 100;
            r[PAR_k_RecColourTimeB] = 200;
        }
        records = initial;
        emitter.m_pvBuffer = records.data();
    }
    void reset() {
        // Copies into the existing storage, so the emitter's buffer pointer stays valid.
        std::memcpy(records.data(), initial.data(), records.size());
        emitter.m_uwLiveCount = kCount;
    }
};

void AdvanceEngine(benchmark::State& state, uint32_t stride, void (*kernel)(PAR_st_EffectEmitter*)) {
    Setup s(stride);
    for (auto _ : state) {
        // Restoring the records is kept out of the measured time. AdvancePlain pauses at the same
        // point, so both sides of the ratio carry the same cost of pausing.
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        kernel(&s.emitter);
        benchmark::DoNotOptimize(s.emitter.m_uwLiveCount);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCount));
}

void BM_AdvanceQuads96_Engine(benchmark::State& state) {
    AdvanceEngine(state, PAR_k_RecordBytes96, PAR_fn_vAdvanceQuads96);
}
void BM_AdvancePoints64_Engine(benchmark::State& state) {
    AdvanceEngine(state, PAR_k_RecordBytes64, PAR_fn_vAdvancePoints64);
}

// The same particles as arrays of their fields.
struct Arrays {
    std::vector<float> px, py, pz, vx, vy, vz, age;
    std::vector<uint8_t> lifeCode, ax, ay, az;
    std::vector<int8_t> radial;
    explicit Arrays(const Setup& s, uint32_t stride) {
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint8_t* r = s.initial.data() + size_t(i) * stride;
            float f[8];
            // Relies on the record's layout: position in floats 0 to 2, age in float 3 and
            // velocity in floats 4 to 6. PAR_k_RecAge and PAR_k_RecVelocity, through which Setup
            // writes, must agree with that.
            std::memcpy(f, r, 32);
            px.push_back(f[0]), py.push_back(f[1]), pz.push_back(f[2]), age.push_back(f[3]);
            vx.push_back(f[4]), vy.push_back(f[5]), vz.push_back(f[6]);
            lifeCode.push_back(r[PAR_k_RecLifeCode]);
            // The three random codes are read in the order z, y, x.
            az.push_back(r[PAR_k_RecAccelCodes]), ay.push_back(r[PAR_k_RecAccelCodes + 1]);
            ax.push_back(r[PAR_k_RecAccelCodes + 2]);
            radial.push_back(int8_t(r[PAR_k_RecRadialCode]));
        }
    }
};

void AdvancePlain(benchmark::State& state, uint32_t stride) {
    const Setup s(stride);
    const Arrays initial(s, stride);
    Arrays a = initial;
    const PAR_st_EffectParticleParams& p = s.params;
    const MATH_st_Vector c = s.emitter.m_stMatrix.T, w = s.emitter.m_stWind;
    for (auto _ : state) {
        state.PauseTiming();
        // The arrays keep their full length during compaction, so this assignment fits the storage
        // already there.
        a = initial;
        state.ResumeTiming();
        uint32_t kept = 0;
        for (uint32_t i = 0; i < kCount; ++i) {
            const float life = s.emitter.m_fLifetime + (float(a.lifeCode[i]) - 127.0f) * kLifeUnit;
            const float age = a.age[i] + kStep;
            // Survivors have life >= age, and age is at least kStep, so the division by life
            // further down cannot meet zero.
            if (life < age) continue;
            float x = a.px[i], y = a.py[i], z = a.pz[i];
            float dx = x - c.x, dy = y - c.y, dz = z - c.z;
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A particle exactly at the emitter's centre has no direction; it keeps a zero vector
            // and gets no radial push instead of a division by zero.
            if (len > 0.0f) dx /= len, dy /= len, dz /= len;
            const float k = (float(a.radial[i]) * kAccelUnit + p.m_fRadialAccel) * kStep;
            float vx = a.vx[i] + k * dx + w.x * kStep, vy = a.vy[i] + k * dy + w.y * kStep,
                  vz = a.vz[i] + k * dz + w.z * kStep;
            // Drag grows with the share of life used up. With age 0.5 before the step and life 2,
            // it is 0.5 * (0.5167 / 2) / 60, about 0.00215. As age / life is at most 1 here, the
            // cap of 1 is not reached with a drag of 0.5.
            const float drag = std::fmin(p.m_fDrag * (age / life), 1.0f) * kStep;
            // Drag pulls the position back and leaves the velocity alone. It uses the velocity
            // after the radial push and wind but before the random acceleration, so moving these
            // lines changes the result.
            x -= drag * vx, y -= drag * vy, z -= drag * vz;
            vx += ((float(a.ax[i]) - 127.0f) * kAccelUnit + p.m_afAccelBases[0]) * kStep;
            vy += ((float(a.ay[i]) - 127.0f) * kAccelUnit + p.m_afAccelBases[1]) * kStep;
            vz += ((float(a.az[i]) - 127.0f) * kAccelUnit + p.m_afAccelBases[2]) * kStep;
            // Compacts in place: kept never passes i, so a write cannot overwrite a particle still
            // to be read. The order of the survivors is preserved.
            a.px[kept] = x + vx * kStep, a.py[kept] = y + vy * kStep, a.pz[kept] = z + vz * kStep;
            a.vx[kept] = vx, a.vy[kept] = vy, a.vz[kept] = vz, a.age[kept] = age;
            a.lifeCode[kept] = a.lifeCode[i], a.radial[kept] = a.radial[i];
            a.ax[kept] = a.ax[i], a.ay[kept] = a.ay[i], a.az[kept] = a.az[i];
            ++kept;
        }
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCount));
}

void BM_AdvanceQuads96_PlainLoop(benchmark::State& state) { AdvancePlain(state, PAR_k_RecordBytes96); }
void BM_AdvancePoints64_PlainLoop(benchmark::State& state) { AdvancePlain(state, PAR_k_RecordBytes64); }

void BM_WritePointSprites_Engine(benchmark::State& state) {
    Setup s(PAR_k_RecordBytes64);
    s.reset();
    // Holds exactly one pass of kCount vertices.
    std::vector<uint8_t> vertices(size_t(kCount) * PAR_k_PointVertexBytes);
    GDRV_st_StreamGeometry streams{};
    streams.m_pvLockedA = vertices.data();
    streams.m_ulLockedSizeA = uint32_t(vertices.size());
    GDRV_st_StreamBatch entry{};
    for (auto _ : state) {
        // Each pass starts at the front again, as the buffer has no room for a second one.
        streams.m_ulWriteOffsetA = 0;
        PAR_fn_vWritePointSprites(kCount, &s.emitter, &entry, s.records.data(), &streams);
        benchmark::ClobberMemory();
    }
    // Checks the entry as the last pass left it.
    if (entry.m_aulData[PAR_k_EntryPointCount] != kCount) state.SkipWithError("not every particle was written");
    state.SetBytesProcessed(state.iterations() * int64_t(vertices.size()));
}

void BM_WritePointSprites_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kCount) * PAR_k_PointVertexBytes, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}

BENCHMARK(BM_AdvanceQuads96_Engine);
BENCHMARK(BM_AdvanceQuads96_PlainLoop);
BENCHMARK(BM_AdvancePoints64_Engine);
BENCHMARK(BM_AdvancePoints64_PlainLoop);
BENCHMARK(BM_WritePointSprites_Engine);
BENCHMARK(BM_WritePointSprites_Memcpy);

}  // namespace

int main(int argc, char** argv) {
    // The strings repeat the names under which BENCHMARK registers the functions, so renaming a
    // function means changing its string here too.
    return RunBenchmarksWithRatios(argc, argv, {
        {"the advance of 4,096 96-byte records against a structure-of-arrays loop",
         "BM_AdvanceQuads96_Engine", "BM_AdvanceQuads96_PlainLoop"},
        {"the advance of 4,096 64-byte records against a structure-of-arrays loop",
         "BM_AdvancePoints64_Engine", "BM_AdvancePoints64_PlainLoop"},
        {"4,096 point sprites written against memcpy of their 131,072 bytes", "BM_WritePointSprites_Engine",
         "BM_WritePointSprites_Memcpy"},
    });
}
