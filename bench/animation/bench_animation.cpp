// Channel evaluation of a 128-bone animation, frame after frame: per bone a
// Hermite float channel, a linear vector channel and a packed-rotation
// channel (decode and normalised blend), each sought incrementally. Against
// the same math written with glm on keys already unpacked into floats.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/animation/ACT_Curve.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

constexpr int kBones = 128;
constexpr int kFrames = 120;
constexpr int kStep = 4;  // a key every four frames

struct Bone {
    w::Bytes hermite, linear, packed;
    // The peer's unpacked keys.
    std::vector<float> frames, values, outTangents, inTangents;
    std::vector<glm::vec3> vectors;
    std::vector<glm::quat> rotations;
};

const std::vector<Bone>& bones() {
    static const std::vector<Bone> all = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Bone> out(kBones);
        for (Bone& b : out) {
            std::vector<w::HermiteKey> h;
            std::vector<std::pair<uint16_t, MATH_st_Vector>> lin;
            std::vector<std::pair<uint16_t, MATH_st_Quaternion>> rot;
            for (int f = 0; f < kFrames; f += kStep) {
                const bool last = f + kStep >= kFrames;
                const uint16_t frame = static_cast<uint16_t>(last ? kFrames - 1 : f);
                const float v = u(rng), ti = u(rng), to = u(rng);
                h.push_back({frame, v, static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(last ? 1 : 0), ti, to});
                b.frames.push_back(frame);
                b.values.push_back(v);
                b.inTangents.push_back(last ? 0.0f : ti);
                b.outTangents.push_back(last ? 0.0f : to);
                const MATH_st_Vector vec = {u(rng), u(rng), u(rng)};
                lin.push_back({frame, vec});
                b.vectors.push_back({vec.x, vec.y, vec.z});
                glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
                rot.push_back({frame, {q.x, q.y, q.z, q.w}});
                // The peer holds what the packed key decodes to.
                const w::Bytes packed = w::packedBytes(w::packRotation({q.x, q.y, q.z, q.w}, 9, frame));
                const MATH_st_Quaternion d = ACT_fn_vDecodePackedRotation(packed.data(), 9);
                b.rotations.push_back(glm::quat(d.w, d.x, d.y, d.z));
                if (last) break;
            }
            b.hermite = w::curve(0, w::hermiteData(h));
            b.linear = w::curve(8, w::linearVectorData(lin));
            b.packed = w::curve(9, w::packedKeys(rot));
        }
        return out;
    }();
    return all;
}

const ACT_st_Curve* asCurve(const w::Bytes& b) { return reinterpret_cast<const ACT_st_Curve*>(b.data()); }

void BM_Channels_Ours(benchmark::State& state) {
    const std::vector<Bone>& all = bones();
    std::vector<uint16_t> cursors(kBones * 3, 0);
    float sum = 0;
    int frame = 0;
    for (auto _ : state) {
        const float t = frame + 0.5f;
        for (int i = 0; i < kBones; ++i) {
            const Bone& b = all[i];
            ACT_fn_vSeekCurve(asCurve(b.hermite), &cursors[3 * i], frame);
            ACT_fn_vSeekCurve(asCurve(b.linear), &cursors[3 * i + 1], frame);
            ACT_fn_vSeekCurve(asCurve(b.packed), &cursors[3 * i + 2], frame);
            sum += ACT_fn_fEvalFloatCurve(asCurve(b.hermite), cursors[3 * i], t);
            MATH_st_Vector v = {0, 0, 0};
            ACT_fn_vEvalVectorCurve(asCurve(b.linear), cursors[3 * i + 1], t, &v);
            MATH_st_Quaternion q;
            ACT_fn_pEvalRotationCurve(asCurve(b.packed), cursors[3 * i + 2], t, &q);
            sum += v.x + q.w;
        }
        frame = (frame + 1) % (kFrames - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

void BM_Channels_Glm(benchmark::State& state) {
    const std::vector<Bone>& all = bones();
    std::vector<size_t> keys(kBones, 0);
    float sum = 0;
    int frame = 0;
    for (auto _ : state) {
        const float t = frame + 0.5f;
        for (int i = 0; i < kBones; ++i) {
            const Bone& b = all[i];
            size_t& k = keys[i];
            while (k > 0 && b.frames[k] > frame) --k;
            while (k + 1 < b.frames.size() && b.frames[k + 1] <= frame) ++k;
            const size_t n = k + 1 < b.frames.size() ? k + 1 : k;
            const float inv = n != k ? 1.0f / (b.frames[n] - b.frames[k]) : 0.0f;
            const float u = (t - b.frames[k]) * inv;
            const float y0 = b.values[k], y1 = b.values[n], m0 = b.outTangents[k], m1 = b.inTangents[n];
            const float d = y1 - y0;
            sum += y0 + u * (m0 + u * ((3 * d - 2 * m0 - m1) + u * (m0 - 2 * d + m1)));
            const glm::vec3 v = glm::mix(b.vectors[k], b.vectors[n], u);
            glm::quat a = b.rotations[k];
            const glm::quat& c = b.rotations[n];
            if (glm::dot(a, c) <= 0.0f) a = -a;
            const glm::quat q = glm::normalize(a + (c - a) * u);
            sum += v.x + q.w;
        }
        frame = (frame + 1) % (kFrames - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

BENCHMARK(BM_Channels_Ours);
BENCHMARK(BM_Channels_Glm);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(
        argc, argv, {{"animation channels, 128 bones (glm)", "BM_Channels_Ours", "BM_Channels_Glm"}});
}
