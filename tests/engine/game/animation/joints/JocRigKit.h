#pragma once
// Game objects with a skeleton, a visual's bone matrices and an animation
// component, built in memory for the controller-set tests; the natives are
// called through the library's registration list with the object current.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/game/animation/joints/detail/JOC_Manager.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ObjectSlotKit.h"

namespace jocrig {

// A node of the rig: its parent and its model matrix's translation; ids are
// 100 + the node index.
struct Node {
    uint8_t parent;
    MATH_st_Vector at;
};

// Rotation of a matrix about its own origin: the axis rows turned by the
// angle about x, y or z (row-vector convention, p × M).
inline MATH_st_Matrix Rotation(uint32_t axis, float angle, MATH_st_Vector at = {0.0f, 0.0f, 0.0f}) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    const float c = std::cos(angle), s = std::sin(angle);
    const uint32_t a = (axis + 1) % 3, b = (axis + 2) % 3;
    float* f = MATH_fn_pfMatrix(&m);
    f[4 * a + a] = c;
    f[4 * a + b] = s;
    f[4 * b + a] = -s;
    f[4 * b + b] = c;
    m.T = at;
    return m;
}

inline bool Finite(const MATH_st_Matrix& m) {
    const float* f = MATH_fn_pfMatrix(&m);
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

inline float MaxDifference(const MATH_st_Matrix& a, const MATH_st_Matrix& b) {
    float d = 0.0f;
    for (int i = 0; i < 16; ++i) d = std::fmax(d, std::fabs(MATH_fn_pfMatrix(&a)[i] - MATH_fn_pfMatrix(&b)[i]));
    return d;
}

class Rig {
public:
    Rig(std::initializer_list<Node> nodes) : Rig(std::vector<Node>(nodes)) {}
    explicit Rig(const std::vector<Node>& nodes, uint8_t boneCount = 0) : object(objectslotkit::NewObject()) {
        skeleton_ = GRO_fn_pstCreateSkeleton(static_cast<uint8_t>(nodes.size()), 0, 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            GRO_st_SkeletonNode& n = skeleton_->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ulId = 100 + static_cast<uint32_t>(i);
            n.m_ucParent = nodes[i].parent;
            n.m_fScale = 1.0f;
        }
        bones.assign(nodes.size(), MATH_g_stIdentityMatrix);
        for (size_t i = 0; i < nodes.size(); ++i) bones[i].T = nodes[i].at;
        std::memset(static_cast<void*>(&model_), 0, sizeof model_);
        model_.m_pstSkeleton = skeleton_;
        std::memset(&instance_, 0, sizeof instance_);
        instance_.m_ucBoneCount = boneCount ? boneCount : static_cast<uint8_t>(nodes.size());
        instance_.m_pstBones = bones.data();
        std::memset(static_cast<void*>(&visual_), 0, sizeof visual_);
        visual_.m_ulFlags = 0x10;
        visual_.m_pstModel = &model_;
        visual_.m_pstInstance = &instance_;
        std::memset(static_cast<void*>(&ext_), 0, sizeof ext_);
        ext_.pstAnimation = ACT_fn_pNewAnimComponent();
        std::memset(static_cast<void*>(&object), 0, sizeof object);
        // Enough references that the releases of a test never free it.
        object.m_uwReferenceCount = 100;
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_Animation |
                              OBJ_k_Id_Extended;
        world[0] = world[1] = MATH_g_stIdentityMatrix;
        object.m_pvTransform = world;
        object.m_pstVisual = &visual_;
        object.m_pstExtended = &ext_;
        object.m_ucRuntimeFlags = 0x01;
        SetEvaluated(true);
    }
    ~Rig() {
        if (Set()) JOC_fn_vDeleteControllerSet(JOC_g_pstManager, Set());
        ext_.pstAnimation->m_pstGroup = nullptr;
        ACT_fn_vDeleteAnimComponent(ext_.pstAnimation);
        GRO_fn_vDestroySkeleton(skeleton_);
        objectslotkit::DeleteObject(object);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    ACT_st_AnimComponent* Component() { return ext_.pstAnimation; }
    JOC_st_ControllerSet* Set() { return static_cast<JOC_st_ControllerSet*>(ext_.pstAnimation->m_pvControllerSet); }
    // The pose was evaluated this frame (or not).
    void SetEvaluated(bool on) {
        ACT_st_AnimComponent* c = Component();
        if (on) {
            c->m_ucOutputFlags |= ACT_k_OutputBones;
            c->m_uwStateFlags |= ACT_k_StateAnimated;
        } else {
            c->m_uwStateFlags &= static_cast<uint16_t>(~ACT_k_StateAnimated);
        }
    }
    // A set of n slots made the way the set native makes it.
    JOC_st_ControllerSet* MakeSet(uint8_t slots) {
        JOC_st_ControllerSet* set = JOC_fn_pstNewControllerSet(JOC_g_pstManager);
        JOC_fn_vInitControllerSet(set, &object, slots);
        Component()->m_pvControllerSet = set;
        return set;
    }
    // Relocation step of what the rig keeps on the engine heap: its
    // component (with the set behind it) and its skeleton.
    void Relocate() {
        MEM_fn_vRelocate(ext_.pstAnimation);
        ACT_fn_vRelocateAnimComponent(ext_.pstAnimation);
        MEM_fn_vRelocate(skeleton_);
        model_.m_pstSkeleton = skeleton_;
    }
    void Place(uint32_t slot, JOC_cl_Controller* controller) {
        ASSERT_TRUE(JOC_fn_bPlaceController(&object, slot, controller, "test"));
    }

    // A slot of the object table when the test opened it (natives take only
    // live objects as arguments), else an object of its own.
    OBJ_cl_GameObject& object;
    MATH_st_Matrix world[2];
    std::vector<MATH_st_Matrix> bones;

private:
    GRO_st_Skeleton* skeleton_;
    GRO_st_Model model_;
    GFX_st_VisualInstance instance_;
    GFX_st_Visual visual_;
    OBJ_st_Extended ext_;
};

// The manager and an AI engine record whose current object the natives act on.
class JointTest : public ::testing::Test {
protected:
    void SetUp() override {
        JOC_fn_vStartModule();
        OBJ_fn_vInitObjectTable();
        engine_ = AI_fn_pNewEngineRecord();
        saved_ = AI_g_pstEngine;
        AI_g_pstEngine = engine_;
    }
    void TearDown() override {
        AI_g_pstEngine = saved_;
        AI_fn_vDeleteEngineRecord(engine_);
        OBJ_fn_vCloseObjectTable();
        JOC_fn_vStopModule();
    }
    AI_Word Call(OBJ_cl_GameObject* current, uint16_t id, std::initializer_list<AI_Word> words = {}) {
        engine_->m_pstCurrentObject = current;
        return nativekit::Call(id, words);
    }
    static AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
    static AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
    static uint32_t LiveSets() {
        return JOC_g_pstManager->m_stSets.m_ulCount - JOC_g_pstManager->m_stSets.m_ulHoleCount;
    }

private:
    AI_st_Engine* engine_ = nullptr;
    AI_st_Engine* saved_ = nullptr;
};

}  // namespace jocrig
