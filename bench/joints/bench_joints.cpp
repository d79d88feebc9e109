// One "Joint control" update of 200 objects of 64 bones, each with a look-at,
// a two-bone IK and a delay, against the same number of 4×4 affine products
// and rigid inverses the update needs, written with glm.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cstring>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Builds one static scene on first use and times JOC_fn_vUpdateAll over it, while the glm
// benchmark takes its amount of work from the same scene. During construction, CountWork runs the
// controllers of object 0 once on a separate workspace and counts the bone flags they leave. The
// scene is therefore built even when only the glm benchmark is selected. main passes both names to
// the ratio reporter, which divides the first time by the second.
constexpr int kObjects = 200;
constexpr int kBones = 64;

// A binary tree of bones (parent of i is (i - 1) / 2), each half a unit from
// its parent; the chain 3 -> 7 -> 15 is bent by the IK.
struct BenchObject {
    OBJ_cl_GameObject object;
    OBJ_st_Extended ext;
    GRO_st_Model model;
    GFX_st_VisualInstance instance;
    GFX_st_Visual visual;
    MATH_st_Matrix world[2];
    std::vector<MATH_st_Matrix> bones;
    GRO_st_Skeleton* skeleton;
};

// The records point into their own BenchObject (transform, visual, model, bones), so it must stay
// at one address; the unique_ptr keeps it there while the scene's vector grows.
std::unique_ptr<BenchObject> NewObject(int index, OBJ_cl_GameObject* lookTarget) {
    auto o = std::make_unique<BenchObject>();
    std::memset(static_cast<void*>(&o->object), 0, sizeof o->object);
    std::memset(static_cast<void*>(&o->ext), 0, sizeof o->ext);
    std::memset(static_cast<void*>(&o->model), 0, sizeof o->model);
    std::memset(&o->instance, 0, sizeof o->instance);
    std::memset(static_cast<void*>(&o->visual), 0, sizeof o->visual);
    o->skeleton = GRO_fn_pstCreateSkeleton(kBones, 0, 0);
    o->bones.assign(kBones, MATH_g_stIdentityMatrix);
    for (int i = 0; i < kBones; ++i) {
        GRO_st_SkeletonNode& n = o->skeleton->pstNodes()[i];
        std::memset(static_cast<void*>(&n), 0, sizeof n);
        n.m_ucParent = i == 0 ? GRO_C_NoNode : static_cast<uint8_t>((i - 1) / 2);
        if (i > 0) {
            // A parent's index is below its child's, so its position is already final here. Bone
            // 15 descends through 7, 3 and 1, all odd, and ends at x 0.4, z 2.0.
            o->bones[i].T = o->bones[n.m_ucParent].T;
            o->bones[i].T.z += 0.5f;
            o->bones[i].T.x += (i % 2) ? 0.1f : -0.1f;
        }
    }
    o->model.m_pstSkeleton = o->skeleton;
    o->instance.m_ucBoneCount = kBones;
    o->instance.m_pstBones = o->bones.data();
    o->visual.m_ulFlags = 0x10;
    o->visual.m_pstModel = &o->model;
    o->visual.m_pstInstance = &o->instance;
    o->ext.pstAnimation = ACT_fn_pNewAnimComponent();
    o->ext.pstAnimation->m_ucOutputFlags |= ACT_k_OutputBones;
    o->ext.pstAnimation->m_uwStateFlags |= ACT_k_StateAnimated;
    o->object.m_uwReferenceCount = 1000;
    o->object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_Animation | OBJ_k_Id_Extended;
    o->world[0] = o->world[1] = MATH_g_stIdentityMatrix;
    // Twenty objects to a row, two units apart: index 45 stands at x 10, y 4.
    o->world[0].T = {static_cast<float>(index % 20) * 2.0f, static_cast<float>(index / 20) * 2.0f, 0.0f};
    o->object.m_pvTransform = o->world;
    o->object.m_pstVisual = &o->visual;
    o->object.m_pstExtended = &o->ext;
    o->object.m_ucRuntimeFlags = 0x01;

    JOC_st_ControllerSet* set = JOC_fn_pstNewControllerSet(JOC_g_pstManager);
    // CountWork calls through the slots without a null test, so each of the three must be filled
    // below.
    JOC_fn_vInitControllerSet(set, &o->object, 3);
    o->ext.pstAnimation->m_pvControllerSet = set;
    auto* look = new JOC_cl_LookAt();
    look->m_ucBone = 5;
    look->SetWeight(1.0f, 0.0f);
    JOC_fn_vSetLookAtObject(look, 0, lookTarget, false);
    JOC_fn_vSetLookAtPoint(look, 0, &o->world[0].T, false);
    set->m_ppoSlots[0] = look;
    auto* ik = new JOC_cl_Ik2Bones();
    ik->m_ucRoot = 3;
    ik->m_ucMid = 7;
    ik->m_ucEnd = 15;
    ik->m_stGoal = MATH_g_stIdentityMatrix;
    // Bone 3 rests at x 0.2, z 1.0 from the object's origin, about 0.28 from this goal, while the
    // two links are about 0.51 each: the goal is within reach, but only with a bent chain.
    ik->m_stGoal.T = {o->world[0].T.x + 0.4f, o->world[0].T.y, 1.2f};
    ik->SetWeight(1.0f, 0.0f);
    set->m_ppoSlots[1] = ik;
    auto* delay = new JOC_cl_Delay();
    // Bone 20 hangs from 9, 4 and 1, and bone 5 from 2, so no controller's bone is an ancestor of
    // another controller's.
    delay->m_ucBone = 20;
    delay->m_fLagRest = 0.5f;
    delay->m_fLagMoving = 0.8f;
    delay->m_fSpeedRange = 0.1f;
    delay->SetWeight(1.0f, 0.0f);
    set->m_ppoSlots[2] = delay;
    return o;
}

struct BenchScene {
    std::vector<std::unique_ptr<BenchObject>> objects;
    OBJ_cl_GameObject target;
    MATH_st_Matrix targetWorld[2];
    uint32_t products = 0;   // per object and update
    uint32_t inverses = 0;

    BenchScene() {
        JOC_fn_vStartModule();
        std::memset(static_cast<void*>(&target), 0, sizeof target);
        target.m_uwReferenceCount = 1000;
        target.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix;
        targetWorld[0] = targetWorld[1] = MATH_g_stIdentityMatrix;
        targetWorld[0].T = {20.0f, 40.0f, 3.0f};
        target.m_pvTransform = targetWorld;
        // Comes after the module start and the target's set-up, because NewObject takes a
        // controller set from the manager and hands the target to its look-at.
        for (int i = 0; i < kObjects; ++i) objects.push_back(NewObject(i, &target));
        CountWork();
    }
    ~BenchScene() {
        // The sets go while the objects and animation components they were attached to still
        // exist; the module stops last.
        JOC_fn_vDeleteAllControllerSets();
        for (auto& o : objects) {
            ACT_fn_vDeleteAnimComponent(o->ext.pstAnimation);
            GRO_fn_vDestroySkeleton(o->skeleton);
        }
        JOC_fn_vStopModule();
    }
    // The products and inverses of one object's update, counted on a
    // workspace run the way the update runs it.
    void CountWork() {
        // One object can stand for all: they share the same tree, controllers and weights, and
        // differ only in where they stand.
        BenchObject& o = *objects[0];
        auto* set = static_cast<JOC_st_ControllerSet*>(o.ext.pstAnimation->m_pvControllerSet);
        auto w = std::make_unique<JOC_st_PoseWorkspace>();
        // The trial run writes its result into the object's bones, so they are put back at the end
        // and the timed updates start from the rest pose.
        const std::vector<MATH_st_Matrix> saved = o.bones;
        JOC_fn_vBindPoseWorkspace(&o.object, w.get());
        for (uint32_t i = 0; i < set->m_ucSlotCount; ++i) set->m_ppoSlots[i]->MarkBones(JOC_g_pstManager, w.get());
        JOC_fn_vLoadPoseWorkspace(w.get());
        for (int i = 0; i < kBones; ++i) {
            if (w->m_aucFlags[i] & JOC_k_BoneInverse) ++inverses;
            // The root has no parent matrix to multiply by. A bone that is loaded and later
            // modified counts twice, once here and once after the write.
            if ((w->m_aucFlags[i] & JOC_k_BoneLoaded) && o.skeleton->pstNodes()[i].m_ucParent != GRO_C_NoNode) ++products;
        }
        for (uint32_t i = 0; i < set->m_ucSlotCount; ++i) set->m_ppoSlots[i]->Apply(JOC_g_pstManager, w.get());
        JOC_fn_vWritePoseWorkspace(w.get());
        for (int i = 0; i < kBones; ++i)
            if ((w->m_aucFlags[i] & JOC_k_BoneModified) && o.skeleton->pstNodes()[i].m_ucParent != GRO_C_NoNode) ++products;
        // The world-to-object inverse of the set.
        ++inverses;
        o.bones = saved;
    }
};

BenchScene& Scene() {
    static BenchScene scene;
    return scene;
}

void BM_JointControl_Ours(benchmark::State& state) {
    BenchScene& scene = Scene();
    for (auto _ : state) JOC_fn_vUpdateAll(1.0f / 30.0f);
    benchmark::DoNotOptimize(scene.objects[0]->bones[15]);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    state.counters["products"] = scene.products;
    state.counters["inverses"] = scene.inverses;
}

// Valid only for a rotation plus a translation: the transpose inverts the rotation, and the
// translation becomes -(rt * t). With no rotation, (0.1, 0.5, 0.2) gives (-0.1, -0.5, -0.2). Scale
// or shear would make the result wrong.
glm::mat4 BenchRigidInverse(const glm::mat4& m) {
    glm::mat3 r(m);
    glm::mat3 rt = glm::transpose(r);
    glm::vec3 t = -(rt * glm::vec3(m[3]));
    glm::mat4 out(rt);
    out[3] = glm::vec4(t, 1.0f);
    return out;
}

void BM_JointControl_Glm(benchmark::State& state) {
    BenchScene& scene = Scene();
    std::vector<glm::mat4> mats(kObjects * kBones, glm::mat4(1.0f)), out(kObjects * kBones);
    // The rotation part stays the identity, which keeps these matrices valid input for
    // BenchRigidInverse.
    for (int i = 0; i < kObjects * kBones; ++i) mats[i][3] = glm::vec4(0.1f * (i % 7), 0.5f, 0.2f * (i % 5), 1.0f);
    const uint32_t products = scene.products, inverses = scene.inverses;
    for (auto _ : state) {
        for (int o = 0; o < kObjects; ++o) {
            const glm::mat4* m = &mats[o * kBones];
            glm::mat4* r = &out[o * kBones];
            for (uint32_t k = 0; k < inverses; ++k) r[k % kBones] = BenchRigidInverse(m[k % kBones]);
            for (uint32_t k = 0; k < products; ++k) {
                // Cycles through bones 1 to 63, skipping the root: k = 62 gives 63 and k = 63
                // gives 1 again. Both factors come from the input, so no product waits for an
                // earlier one.
                const uint32_t i = 1 + k % (kBones - 1);
                r[i] = m[(i - 1) / 2] * m[i];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

BENCHMARK(BM_JointControl_Ours);
BENCHMARK(BM_JointControl_Glm);

}  // namespace

int main(int argc, char** argv) {
    // The two names must match the registered functions, or no ratio is printed; the label must
    // begin with an entry of the reporter's goal table to be held to a goal.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"joint control, 200 objects of 64 bones (glm)", "BM_JointControl_Ours",
                                     "BM_JointControl_Glm"}});
}
