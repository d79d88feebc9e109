// Channel evaluation of a 128-bone animation, frame after frame: per bone a
// Hermite float channel, a linear vector channel and a packed-rotation
// channel (decode and normalised blend), each sought incrementally. Against
// the same math written with glm on keys already unpacked into floats. And a
// whole frame of a 128-bone object playing four layers, against glm.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

constexpr int kBones = 128;
// Keys fall on 0, 4, ... 112, and the one that would be at 116 is moved to 119, the last frame.
// That makes 30 keys, with a final interval of 7 frames instead of 4.
constexpr int kFrames = 120;
constexpr int kStep = 4;  // a key every four frames

// One bone's keys in two forms: encoded curves for the engine, and plain arrays for glm. The
// arrays run in parallel, so index k means the same key in each of them.
struct Bone {
    w::Bytes hermite, linear, packed;
    // The peer's unpacked keys.
    std::vector<float> frames, values, outTangents, inTangents;
    std::vector<glm::vec3> vectors;
    std::vector<glm::quat> rotations;
};

// Built once, on the first call, from a fixed seed, so both benchmarks read the same keys. Both
// call it before their timing loop, which keeps the building out of the measurement.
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
                // The last key carries 1 in both type bytes, and the peer's copy has zero tangents
                // there.
                h.push_back({frame, v, static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(last ? 1 : 0), ti, to});
                b.frames.push_back(frame);
                b.values.push_back(v);
                b.inTangents.push_back(last ? 0.0f : ti);
                b.outTangents.push_back(last ? 0.0f : to);
                const MATH_st_Vector vec = {u(rng), u(rng), u(rng)};
                lin.push_back({frame, vec});
                b.vectors.push_back({vec.x, vec.y, vec.z});
                glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
                // The engine's quaternion lists x, y, z, w, whereas glm's constructor takes w
                // first, as the conversion back a few lines below does.
                rot.push_back({frame, {q.x, q.y, q.z, q.w}});
                // The peer holds what the packed key decodes to.
                const w::Bytes packed = w::packedBytes(w::packRotation({q.x, q.y, q.z, q.w}, 9, frame));
                const MATH_st_Quaternion d = ACT_fn_vDecodePackedRotation(packed.data(), 9);
                b.rotations.push_back(glm::quat(d.w, d.x, d.y, d.z));
                if (last) break;
            }
            // The number given to curve() has to suit the key layout beside it. The 9 of the
            // packed curve is also the number passed to packRotation and to the decoder, so the
            // three must change together.
            b.hermite = w::curve(0, w::hermiteData(h));
            b.linear = w::curve(8, w::linearVectorData(lin));
            b.packed = w::curve(9, w::packedKeys(rot));
        }
        return out;
    }();
    return all;
}

// Only views the bytes as a curve and copies nothing, so the buffer must outlive the pointer.
// Those of bones() are static.
const ACT_st_Curve* asCurve(const w::Bytes& b) { return reinterpret_cast<const ACT_st_Curve*>(b.data()); }

void BM_Channels_Ours(benchmark::State& state) {
    const std::vector<Bone>& all = bones();
    // Three cursors per bone, at 3 * i, 3 * i + 1 and 3 * i + 2. They keep their values from frame
    // to frame, so each seek starts from the key found last time.
    std::vector<uint16_t> cursors(kBones * 3, 0);
    float sum = 0;
    int frame = 0;
    for (auto _ : state) {
        // Halfway between two frames, so the time never falls exactly on a key and each evaluation
        // has to interpolate.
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
            // Adding to a sum that is consumed after the loop keeps the evaluations from being
            // dropped as unused.
            sum += v.x + q.w;
        }
        // Frames run from 0 to 118, so the latest time is 118.5, still before the last key at 119.
        // The wrap to 0 makes the cursors go back from the last interval to the first.
        frame = (frame + 1) % (kFrames - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

void BM_Channels_Glm(benchmark::State& state) {
    const std::vector<Bone>& all = bones();
    // A bone's three channels have their keys on the same frames, so one key index serves them
    // all.
    std::vector<size_t> keys(kBones, 0);
    float sum = 0;
    int frame = 0;
    for (auto _ : state) {
        const float t = frame + 0.5f;
        for (int i = 0; i < kBones; ++i) {
            const Bone& b = all[i];
            // The first loop steps back after the wrap to frame 0, the second steps forward, so k
            // ends at the last key that is not after the frame.
            size_t& k = keys[i];
            while (k > 0 && b.frames[k] > frame) --k;
            while (k + 1 < b.frames.size() && b.frames[k + 1] <= frame) ++k;
            const size_t n = k + 1 < b.frames.size() ? k + 1 : k;
            // At the last key n equals k, and a factor of 0 holds that key's value instead of
            // dividing by zero.
            const float inv = n != k ? 1.0f / (b.frames[n] - b.frames[k]) : 0.0f;
            // For frame 5 the keys are at 4 and 8, so t = 5.5 gives u = 1.5 * 0.25 = 0.375.
            const float u = (t - b.frames[k]) * inv;
            const float y0 = b.values[k], y1 = b.values[n], m0 = b.outTangents[k], m1 = b.inTangents[n];
            const float d = y1 - y0;
            // The Hermite cubic in nested form. At u = 0 it gives y0; at u = 1 the tangent terms
            // cancel and leave y0 + d = y1. The tangents are taken per interval, not per frame.
            sum += y0 + u * (m0 + u * ((3 * d - 2 * m0 - m1) + u * (m0 - 2 * d + m1)));
            const glm::vec3 v = glm::mix(b.vectors[k], b.vectors[n], u);
            glm::quat a = b.rotations[k];
            const glm::quat& c = b.rotations[n];
            // q and -q are the same rotation. Flipping one when the dot product is not positive
            // makes the blend take the shorter way round, and keeps the sum away from zero before
            // it is normalised.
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

// ---- One frame of a 128-bone object with four layers ------------------------------------
// Per layer: the bone tracks' cursors sought one frame on, each bone's
// translation (linear vector keys) and rotation (packed keys) evaluated and
// blended at weight 0.25; then the completion towards the rest pose and the
// bone matrices, parents first. The peer does the same products with glm on
// keys already unpacked into floats.
constexpr int kLayers = 4;
// The four weights add up to exactly 1, so a full set of layers leaves nothing for the rest pose
// to fill.
constexpr float kLayerWeight = 1.0f / kLayers;

MATH_st_Vector restOf(int /*bone*/) { return {0.0f, 1.0f, 0.0f}; }
// Lays the bones out as a binary tree: bones 1 and 2 hang from 0, bones 3 and 4 from 1, and bone
// 127 from 63. A parent's index is always lower than its child's, so one ascending pass can build
// the matrices. 0xFF marks the root, which has no parent.
uint8_t parentOf(int bone) { return bone == 0 ? 0xFF : static_cast<uint8_t>((bone - 1) / 2); }

// All bones of a layer share one list of key frames, so the peer seeks once per layer and not once
// per bone.
struct LayerKeys {
    std::vector<float> frames;
    std::vector<std::vector<glm::vec3>> translations;   // [bone][key]
    std::vector<std::vector<glm::quat>> rotations;
};

// Entry l of both vectors describes the same layer: the engine's animation and the peer's unpacked
// keys. An animation pointer is null if the reader refused the data, which the engine's benchmark
// checks before using it.
struct FrameData {
    std::vector<ACT_st_Animation*> animations;
    std::vector<LayerKeys> keys;
};

const FrameData& frameData() {
    static const FrameData data = [] {
        FrameData d;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int layer = 0; layer < kLayers; ++layer) {
            w::Animation a;
            a.length = kFrames;
            LayerKeys k;
            k.translations.resize(kBones);
            k.rotations.resize(kBones);
            for (int f = 0; f < kFrames; f += kStep) k.frames.push_back(static_cast<float>(f + kStep >= kFrames ? kFrames - 1 : f));
            for (int b = 0; b < kBones; ++b) {
                std::vector<std::pair<uint16_t, MATH_st_Vector>> lin;
                std::vector<std::pair<uint16_t, MATH_st_Quaternion>> rot;
                for (float frame : k.frames) {
                    const uint16_t f = static_cast<uint16_t>(frame);
                    const MATH_st_Vector v = {u(rng), u(rng), u(rng)};
                    lin.push_back({f, v});
                    k.translations[b].push_back({v.x, v.y, v.z});
                    const glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
                    rot.push_back({f, {q.x, q.y, q.z, q.w}});
                    const w::Bytes packed = w::packedBytes(w::packRotation({q.x, q.y, q.z, q.w}, 9, f));
                    const MATH_st_Quaternion dq = ACT_fn_vDecodePackedRotation(packed.data(), 9);
                    // The peer gets the decoded rotation, not the original one, so both sides
                    // blend values with the same packing loss.
                    k.rotations[b].push_back(glm::quat(dq.w, dq.x, dq.y, dq.z));
                }
                // The id 1000 + b is the one given to the skeleton node of the same bone in
                // BM_Frame4Layers_Ours; the two have to agree.
                a.tracks.push_back({static_cast<uint32_t>(1000 + b), ACT_k_TrackBone,
                                    {{ACT_k_ChannelTranslation, w::curve(8, w::linearVectorData(lin))},
                                     {ACT_k_ChannelRotation, w::curve(9, w::packedKeys(rot))}}});
            }
            const w::Bytes body = w::animationBody(a);
            d.animations.push_back(ACT_fn_pReadAnimation(body.data(), static_cast<uint32_t>(body.size())));
            d.keys.push_back(std::move(k));
        }
        return d;
    }();
    return data;
}

void BM_Frame4Layers_Ours(benchmark::State& state) {
    const FrameData& data = frameData();
    for (ACT_st_Animation* a : data.animations)
        if (!a) {
            // Returns before anything is created, so there is nothing to release on this path.
            state.SkipWithError("an animation was refused");
            return;
        }
    GRO_st_Skeleton* skeleton = GRO_fn_pstCreateSkeleton(kBones, 0, 0);
    for (int b = 0; b < kBones; ++b) {
        GRO_st_SkeletonNode& n = skeleton->pstNodes()[b];
        // Clears the node first, so the fields not set below are zero.
        std::memset(static_cast<void*>(&n), 0, sizeof n);
        n.m_ulId = static_cast<uint32_t>(1000 + b);
        n.m_ucParent = parentOf(b);
        n.m_stLocalPosition = restOf(b);
        n.m_fScale = 1.0f;
        n.m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
    component->m_uwStateFlags |= ACT_k_StateAnimated;
    component->m_ucBonesToEvaluate = kBones;
    OBJ_cl_GameObject object{};
    ACT_st_AnimView view{};
    view.m_pvObject = &object;
    view.m_pstComponent = component;
    view.m_pstVisual = visual;
    view.m_pstSkeleton = skeleton;
    // The workspace is made from the view, which points at the object, component, visual and
    // skeleton. All of them are therefore kept until the workspace has been deleted at the end.
    ACT_st_PlayerWorkspace* ws = ACT_fn_pNewPlayerWorkspace(&view);
    ws->m_stInputs.m_fStepTime = 1.0f / 30.0f;
    alignas(16) ACT_st_ChannelBlock weights;
    ACT_fn_vLayoutFullChannelBlock(&weights);
    // Each channel gets the same weight, 0.25, and the one block serves all four layers.
    ACT_fn_vFillChannelValues(&weights, kLayerWeight);
    std::vector<ACT_st_PlayState*> states(kLayers, nullptr);
    // The states start as null and are filled in through the pointer. They are created once,
    // outside the timed loop, and deleted after it.
    for (int l = 0; l < kLayers; ++l)
        ACT_fn_vStartLayer(data.animations[l], &states[l], &ws->m_stInputs, nullptr, false, false, nullptr);
    const uint32_t seek = ACT_k_SeekAllTracks | ACT_k_SeekPose;
    for (auto _ : state) {
        // The layers blend into this one output pose, so it has to be emptied before the first
        // layer of each frame.
        ACT_fn_vResetPose(&ws->m_stOutput);
        for (int l = 0; l < kLayers; ++l) {
            // Passed by pointer, so each layer gets its own fresh step of 1.
            float step = 1.0f;
            if (!ACT_fn_bAdvanceLayer(data.animations[l], states[l], &ws->m_stInputs, nullptr, &step, kLayerWeight,
                                      nullptr, seek, nullptr))
                ACT_fn_vResetLayerCursors(data.animations[l], states[l], nullptr, false, false, nullptr);
            ACT_fn_vEvaluateLayer(ws, states[l], data.animations[l], &weights, nullptr);
        }
        // Comes after the last layer, because what the rest pose has to fill is known only once
        // all weights are in, and before the matrices, which are built from the finished pose.
        ACT_fn_vCompletePose(kBones, skeleton, &ws->m_stOutput);
        ACT_fn_vOutputBoneMatrices(ws, &MATH_g_stIdentityMatrix);
        benchmark::DoNotOptimize(visual->m_pstInstance->m_pstBones[kBones - 1].T.x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
    for (ACT_st_PlayState* p : states) ACT_fn_vDeletePlayState(p);
    ACT_fn_vDeletePlayerWorkspace(ws);
    ACT_fn_vDeleteAnimComponent(component);
    GFX_fn_vDestroyVisual(visual);
    GRO_fn_vDestroySkeleton(skeleton);
}

void BM_Frame4Layers_Glm(benchmark::State& state) {
    const FrameData& data = frameData();
    // The flags say whether a layer has written the slot in this frame. Only they are cleared per
    // frame; t, q and weight keep old values until the first layer overwrites them.
    struct Slot {
        glm::vec3 t;
        glm::quat q;
        float weight;
        bool hasT, hasQ;
    };
    std::vector<Slot> out(kBones);
    std::vector<glm::mat4> world(kBones);
    std::vector<size_t> keys(kLayers, 0);
    int frame = 0;
    const glm::quat rest(1.0f, 0.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        for (Slot& s : out) s.hasT = s.hasQ = false;
        for (int l = 0; l < kLayers; ++l) {
            const LayerKeys& k = data.keys[l];
            size_t& key = keys[l];
            while (key > 0 && k.frames[key] > frame) --key;
            while (key + 1 < k.frames.size() && k.frames[key + 1] <= frame) ++key;
            const size_t next = key + 1 < k.frames.size() ? key + 1 : key;
            // Sampled on whole frames, unlike the channel benchmark. Frame 6 lies between the keys
            // at 4 and 8 and gives u = 0.5; a frame that falls on a key gives 0.
            const float u = next != key ? (frame - k.frames[key]) / (k.frames[next] - k.frames[key]) : 0.0f;
            for (int b = 0; b < kBones; ++b) {
                const glm::vec3 t = glm::mix(k.translations[b][key], k.translations[b][next], u);
                glm::quat a = k.rotations[b][key];
                const glm::quat& c = k.rotations[b][next];
                if (glm::dot(a, c) < 0.0f) a = -a;
                const glm::quat q = glm::normalize(a + (c - a) * u);
                Slot& s = out[b];
                const glm::vec3 r(restOf(b).x, restOf(b).y, restOf(b).z);
                if (!s.hasT) {
                    s.t = r;
                    s.hasT = true;
                }
                // Adds a weighted offset from the rest position, so weights totalling less than 1
                // leave the remainder at rest. With four layers at 0.25 the result is the plain
                // average of their translations.
                s.t += kLayerWeight * (t - r);
                if (!s.hasQ) {
                    s.q = q;
                    s.weight = kLayerWeight;
                    s.hasQ = true;
                } else {
                    const float total = s.weight + kLayerWeight;
                    // Each new layer enters with its share of the weight so far: 1/2 for the
                    // second, 1/3 for the third and 1/4 for the fourth. The first layer needs no
                    // blend, as it simply sets the slot.
                    s.q = glm::slerp(s.q, q, kLayerWeight / total);
                    s.weight = total;
                }
            }
        }
        for (int b = 0; b < kBones; ++b) {
            Slot& s = out[b];
            // Fills missing weight with the rest rotation. Four times 0.25 is exactly 1 in a
            // float, so with these constants only the test itself costs time.
            if (std::fabs(s.weight - 1.0f) > 1e-6f) s.q = glm::slerp(s.q, rest, 1.0f - s.weight);
            glm::mat4 local = glm::mat4_cast(s.q);
            local[3] = glm::vec4(s.t, 1.0f);
            // Ascending order means the parent's matrix is already this frame's. The root is
            // handled apart because its parent index, 0xFF, lies outside the array.
            world[b] = b == 0 ? local : world[parentOf(b)] * local;
        }
        benchmark::DoNotOptimize(world[kBones - 1][3].x);
        frame = (frame + 1) % (kFrames - 1);
    }
    // Counts bones per frame, not bones per layer: 128 items for each pass over the four layers.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

BENCHMARK(BM_Frame4Layers_Ours);
BENCHMARK(BM_Frame4Layers_Glm);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the functions registered with BENCHMARK, since they are given here as
    // strings.
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"animation channels, 128 bones (glm)", "BM_Channels_Ours", "BM_Channels_Glm"},
         {"animation frame, 4 layers of 128 bones: evaluation, blend, completion, bone matrices (glm)",
          "BM_Frame4Layers_Ours", "BM_Frame4Layers_Glm"}});
}
